#include "logic/logic_group.h"

#include "meta/describe.h"
#include "meta/operations.h"

namespace kestrune {
namespace {

LogicGroup::AgentPropsFinder gpAgentPropsFinder = nullptr;

// Each value by the equivalence of its own type; values of two types are never equal.
bool SameValue(ObjectRef a, ObjectRef b) {
    if (!a.mpObject || !b.mpObject || a.mpType != b.mpType) return false;
    Meta::EquivalenceArgs args{b.mpObject};
    Meta::Equivalence(a, args);
    return args.mResult;
}

bool ShouldStop(bool answer, int op) {
    return (answer && op == LogicGroup::eAny) || (!answer && op == LogicGroup::eAll);
}

}  // namespace

void Describe(TypeBuilder<LogicGroup::LogicItem>& type) {
    type.Base<PropertySet>()
        .Member("mName", &LogicGroup::LogicItem::mName)
        .Member("mKeyNegateList", &LogicGroup::LogicItem::mKeyNegateList);
}

void Describe(TypeBuilder<LogicGroup>& type) {
    type.Member("mOperator", &LogicGroup::mOperator)
        .Member("mItems", &LogicGroup::mItems)
        .Member("mLogicGroups", &LogicGroup::mLogicGroups)
        .Member("mGroupOperator", &LogicGroup::mGroupOperator)
        .Member("mType", &LogicGroup::mType)
        .Member("mName", &LogicGroup::mName);
}

LogicGroup::LogicItem::LogicItem() {
    mPropertyFlags.Set(kLogicItem);
}

LogicGroup::LogicItem::LogicItem(std::string_view name) : LogicItem() {
    mName = String(name);
}

LogicGroup::LogicItem::LogicItem(const LogicItem& other) : LogicItem() {
    *this = other;
}

LogicGroup::LogicItem& LogicGroup::LogicItem::operator=(const LogicItem& other) {
    if (this == &other) return *this;
    ImportKeyValues(other, KeyScope::eLocal, true);
    mName = other.mName;
    mKeyNegateList = other.mKeyNegateList;
    return *this;
}

void LogicGroup::LogicItem::SetFrom(const PropertySet& set) {
    ImportKeyValues(set, KeyScope::eLocal, true);
    for (const Symbol key : set.GetKeys(KeyScope::eLocal)) mKeyNegateList[key] = false;
}

void LogicGroup::LogicItem::SetParent(const Handle<PropertySet>& parent) {
    ClearParents();
    AddParent(parent);
}

PropertySet* LogicGroup::LogicItem::ResolveTarget(const Handle<PropertySet>& logic,
                                                  Handle<PropertySet>& held) const {
    if (mName == kGameLogicName) {
        held = logic;
    } else if (gpAgentPropsFinder) {
        held = gpAgentPropsFinder(mName);
    } else {
        held.Clear();
    }
    return held.GetObject();
}

bool LogicGroup::LogicItem::Evaluate(const Handle<PropertySet>& logic, int op) {
    bool answer = false;
    for (const Symbol key : GetKeys(KeyScope::eLocal)) {
        Handle<PropertySet> held;
        PropertySet* target = ResolveTarget(logic, held);
        if (!target) continue;
        const ObjectRef expected = GetKeyValueRef(key, KeyScope::eLocal);
        const ObjectRef actual = target->GetKeyValueRef(key);
        // A missing key, or one of another type, fails the whole item.
        if (!actual.mpObject || actual.mpType != expected.mpType) return false;
        bool result = SameValue(actual, expected);
        if (mKeyNegateList[key]) result = !result;
        answer = result;
        if (ShouldStop(answer, op)) break;
    }
    return answer;
}

bool LogicGroup::LogicItem::Apply(const Handle<PropertySet>& logic) const {
    bool changed = false;
    for (const Symbol key : GetKeys(KeyScope::eLocal)) {
        Handle<PropertySet> held;
        PropertySet* target = ResolveTarget(logic, held);
        if (!target) continue;
        const ObjectRef value = GetKeyValueRef(key, KeyScope::eLocal);
        const ObjectRef current = target->GetKeyValueRef(key);
        if (!current.mpObject || !value.mpObject || current.mpType != value.mpType) continue;
        if (SameValue(current, value)) continue;
        if (target->GetOrCreateKeyInfo(key).SetValue(value)) changed = true;
    }
    return changed;
}

void LogicGroup::SetAgentPropsFinder(AgentPropsFinder finder) {
    gpAgentPropsFinder = finder;
}

bool LogicGroup::Evaluate(const Handle<PropertySet>& logic) {
    if (logic.IsEmpty() || !logic.GetObject()) return false;
    if (IsEmpty()) return true;
    return EvaluateGroup(logic);
}

bool LogicGroup::EvaluateGroup(const Handle<PropertySet>& logic) {
    bool answer = false;
    if (!mItems.empty()) {
        for (auto& [name, item] : mItems) {
            answer = item.Evaluate(logic, mOperator);
            if (ShouldStop(answer, mOperator)) break;
        }
        return answer;
    }
    for (LogicGroup& group : mLogicGroups) {
        answer = group.EvaluateGroup(logic);
        if (ShouldStop(answer, mGroupOperator)) break;
    }
    return answer;
}

bool LogicGroup::Apply(const Handle<PropertySet>& logic) {
    bool changed = false;
    if (!mItems.empty()) {
        for (const auto& [name, item] : mItems) changed |= item.Apply(logic);
        return changed;
    }
    for (LogicGroup& group : mLogicGroups) changed |= group.Apply(logic);
    return changed;
}

bool LogicGroup::IsEmpty() const {
    if (!mItems.empty()) return false;
    return std::all_of(mLogicGroups.begin(), mLogicGroups.end(),
                       [](const LogicGroup& g) { return g.IsEmpty(); });
}

void LogicGroup::Clear() {
    mType = mGroupOperator = mOperator = 1;
    mItems.clear();
    mLogicGroups.ClearElements();
}

void LogicGroup::FixUp(bool& changed) {
    for (LogicGroup& group : mLogicGroups) {
        bool own = false;
        group.FixUp(own);
        changed |= own;
    }
    if (!mItems.empty() && !mLogicGroups.IsEmpty()) {
        mLogicGroups.ClearElements();
        changed = true;
    }
}

void LogicGroup::SetGameLogicProps(const Handle<PropertySet>& logic) {
    if (LogicItem* item = FindItem(kGameLogicName)) {
        item->SetParent(logic);
        return;
    }
    for (LogicGroup& group : mLogicGroups) group.SetGameLogicProps(logic);
}

void LogicGroup::ClearGameLogicParents() {
    if (LogicItem* item = FindItem(kGameLogicName)) {
        item->ClearParents();
        return;
    }
    for (LogicGroup& group : mLogicGroups) group.ClearGameLogicParents();
}

bool LogicGroup::GameLogicKeysExist(const Handle<PropertySet>& logic) const {
    bool answer = true;
    if (!mItems.empty()) {
        const PropertySet* set = logic.GetObject();
        // An item aims where its own name says, whatever name it is filed under.
        for (const auto& [name, item] : mItems) {
            if (item.mName != kGameLogicName) continue;
            for (const Symbol key : item.GetKeys(KeyScope::eLocal)) answer &= set && set->ExistKey(key);
        }
        return answer;
    }
    for (const LogicGroup& group : mLogicGroups) answer &= group.GameLogicKeysExist(logic);
    return answer;
}

LogicGroup::LogicItem* LogicGroup::FindItem(std::string_view name) {
    return mItems.Find(String(name));
}

LogicGroup::LogicItem* LogicGroup::GetItem(std::string_view name, bool create) {
    const std::string_view key = name.empty() ? kGameLogicName : name;
    if (LogicItem* item = FindItem(key)) return item;
    if (!create) return nullptr;
    SetItem(key, LogicItem(key));
    return FindItem(key);
}

void LogicGroup::SetItem(std::string_view name, const LogicItem& item) {
    mItems[String(name)] = item;
}

void LogicGroup::ImportItem(const PropertySet& set, std::string_view name) {
    if (set.GetKeys(KeyScope::eLocal).empty()) return;
    GetItem(name, true)->SetFrom(set);
}

}  // namespace kestrune
