#include "logic/rule.h"

#include "core/console.h"
#include "logic/note.h"
#include "logic/runtime_game_logic.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "resource/handle_types.h"
#include "script/loading_call.h"

namespace kestrune {

// The state set of a rule read from "dir\bar.rules" under the name "a.b" is "bar:  ab".
String StateSetName(std::string_view fileName, std::string_view ruleName) {
    String base = String(fileName).FileName();
    const std::size_t dot = base.rfind('.');
    if (dot != String::npos) base.resize(dot);
    String name = String(ruleName);
    name.RemoveChars(".\\/");
    return base.append(":  ").append(name);
}

MetaResult SerializeRule(Rule& rule, MetaStream& stream) {
    rule.mConditions.ClearGameLogicParents();
    rule.mActions.ClearGameLogicParents();
    Meta::Serialize.Default(rule, stream);

    bool fixed = false;
    rule.mConditions.FixUp(fixed);
    if (fixed) Log("Fixing conditions for rule named {}\n", rule.mName);
    fixed = false;
    rule.mActions.FixUp(fixed);
    if (fixed) Log("Fixing actions for rule named {}\n", rule.mName);

    if (stream.IsReading()) rule.BindState(stream.GetFileName());
    rule.SetLogicProps(RuntimeGameLogic::GetProps());
    return MetaResult::eDone;
}

void Rule::BindState(std::string_view fileName) {
    mhStateProps = GetOrCreatePropertySet(StateSetName(fileName, mName));
    if (PropertySet* state = mhStateProps.GetObject(); state && !state->ExistKey(kInactiveKey))
        state->Set(kInactiveKey, false);
}

MetaResult SerializeRules(Rules& rules, MetaStream& stream) {
    Meta::Serialize.Default(rules, stream);
    {
        const MetaStream::Block block(stream);
        Set<String> names;
        if (stream.IsWriting())
            for (const auto& [name, rule] : rules.mRuleMap) names.insert(name);
        Meta::Serialize(names, stream);
        for (const String& name : names) {
            if (stream.HasFailed()) break;
            std::unique_ptr<Rule>& rule = rules.mRuleMap[name];
            if (!rule) rule = std::make_unique<Rule>();
            Meta::Serialize(*rule, stream);
        }
    }
    rules.mFlags.Set(Rules::kInactive);
    return MetaResult::eDone;
}

void Describe(TypeBuilder<Rule>& type) {
    type.AddFlags(0x804)
        .Member("mName", &Rule::mName)
        .Member("mFlags", &Rule::mFlags)
        .Member("mConditions", &Rule::mConditions)
        .Member("mActions", &Rule::mActions)
        .Member("mElse", &Rule::mElse)
        .Member("mAgentCategory", &Rule::mAgentCategory);
    type.On(Meta::Serialize, SerializeRule)
        .On(Meta::ScriptLock, [](Rule& rule) { ++rule.mScriptLockCount; })
        .On(Meta::ScriptUnlock, [](Rule& rule) { --rule.mScriptLockCount; });
}

void Describe(TypeBuilder<Rules>& type) {
    type.Resource("rules", "Rules File")
        .Member("mFlags", &Rules::mFlags)
        .Member("mhLogicProps", &Rules::mhLogicProps)
        .MemberWithoutStorage<Map<String, Rule*>>("mRuleMap", MemberFlag::kNotSerialized);
    type.On(Meta::Serialize, SerializeRules);
}

void RegisterLogicTypes() {
    RegisterTypes<Rules, Rule, LogicGroup, Handle<Rules>, Handle<Rule>, Set<String>, Map<String, Rule*>>();
    RegisterNoteTypes();
}

Rule::Rule() {
    SetLogicProps(RuntimeGameLogic::GetProps());
}

Rule::Rule(const Rule& other) : mConditions(), mActions(), mElse() {
    *this = other;
}

Rule& Rule::operator=(const Rule& other) {
    if (this == &other) return *this;
    mhLogicProps = other.mhLogicProps;
    mFlags = other.mFlags;
    mName = other.mName;
    mAgentCategory = other.mAgentCategory;
    mConditions = other.mConditions;
    mActions = other.mActions;
    mElse = other.mElse;
    return *this;
}

void Rule::SetLogicProps(const Handle<PropertySet>& logic) {
    mhLogicProps = logic;
    mConditions.SetGameLogicProps(logic);
    mActions.SetGameLogicProps(logic);
}

bool Rule::IsActive() const {
    const PropertySet* state = mhStateProps.GetObject();
    return !state || !state->Get<bool>(kInactiveKey, false);
}

void Rule::SetInactive() {
    if (PropertySet* state = mhStateProps.GetObject()) state->Set(kInactiveKey, true);
}

// The state and logic sets may load as the rule reads or changes them, where the cache let them go. The
// loading call waits for a later load: its script may read again the resource that holds this rule.
bool Rule::EvaluateConditions() {
    const LoadingCall::Held held;
    if (!IsActive()) return false;
    const Handle<PropertySet> logic = mhLogicProps;
    return mConditions.Evaluate(logic);
}

void Rule::PerformActionsOf(LogicGroup& group) {
    const LoadingCall::Held held;
    if (!IsActive()) return;
    const Handle<PropertySet> logic = mhLogicProps;
    if (!group.Apply(logic)) return;
    Log("Executed Rule: \"{}\"\n", mName);
    if (mFlags.Has(kRunOnce)) {
        SetInactive();
        Log("Setting Rule to Inactive: \"{}\"\n", mName);
    }
}

void Rule::Execute() {
    if (EvaluateConditions()) {
        PerformActions();
    } else {
        PerformElseActions();
    }
}

void Rule::ClearLogic() {
    mConditions.Clear();
    mActions.Clear();
}

Rules::Rules(const Rules& other) {
    *this = other;
}

Rules& Rules::operator=(const Rules& other) {
    if (this == &other) return *this;
    mFlags = other.mFlags;
    mhLogicProps = other.mhLogicProps;
    mRuleMap.clear();
    for (const auto& [name, rule] : other.mRuleMap) mRuleMap[name] = std::make_unique<Rule>(*rule);
    return *this;
}

void Rules::SetActive(bool active) {
    mFlags.Set(kInactive, !active);
}

void Rules::SetLogicProps(const Handle<PropertySet>& logic) {
    mhLogicProps = logic;
    for (auto& [name, rule] : mRuleMap) rule->SetLogicProps(logic);
}

void Rules::ExecuteAll() {
    // A rule may run scripts that change this set, so the names are taken first.
    for (const String& name : GetRuleNames()) {
        if (Rule* rule = FindRule(name)) rule->Execute();
    }
}

Rule* Rules::AddRule(std::string_view name) {
    if (Rule* existing = FindRule(name)) {
        Log("Rules::AddRule: A rule name \"{}\" already exists.\n", name);
        return existing;
    }
    auto rule = std::make_unique<Rule>();
    rule->mName = String(name);
    rule->SetLogicProps(mhLogicProps);
    return (mRuleMap[String(name)] = std::move(rule)).get();
}

void Rules::RemoveRule(std::string_view name) {
    if (mRuleMap.erase(String(name)) == 0)
        Log("Rules::RemoveRule: Rule named \"{}\" does not exist.\n", name);
}

void Rules::RenameRule(std::string_view oldName, std::string_view newName) {
    const auto found = mRuleMap.find(String(oldName));
    if (found == mRuleMap.end()) return;
    std::unique_ptr<Rule> rule = std::move(found->second);
    mRuleMap.erase(found);
    rule->mName = String(newName);
    // A rule that had the new name is replaced, and goes.
    mRuleMap[String(newName)] = std::move(rule);
}

void Rules::ToggleRuleRunOnce(std::string_view name) {
    if (Rule* rule = FindRule(name)) rule->ToggleRunOnce();
}

std::set<String> Rules::GetRuleNames() const {
    std::set<String> names;
    for (const auto& [name, rule] : mRuleMap) names.insert(name);
    return names;
}

Rule* Rules::FindRule(std::string_view name) {
    const auto found = mRuleMap.find(String(name));
    return found != mRuleMap.end() ? found->second.get() : nullptr;
}

}  // namespace kestrune
