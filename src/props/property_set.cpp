// A set's life, its record and its keys.

#include "props/property_set.h"

#include <algorithm>
#include <utility>

#include "core/console.h"
#include "meta/operations.h"
#include "props/ancestor_walk.h"
#include "resource/obj_cache_mgr.h"

namespace kestrune {

PropertySet::WeakRef::WeakRef(PropertySet& set) {
    if (!set.mpWeakSlot) set.mpWeakSlot = std::make_shared<PropertySet*>(&set);
    mpSlot = set.mpWeakSlot;
}

PropertySet::PropertySet() = default;

PropertySet::PropertySet(const PropertySet&) : PropertySet() {}

PropertySet::~PropertySet() {
    if (mpWeakSlot) *mpWeakSlot = nullptr;
    HandChildrenToSuccessor();
    if (mpRecord && mpRecord->PeekObject() == this) mpRecord->ForgetObject();
    if (mpRecord && mPropertyFlags.Has(kHoldsPostLoadLock)) mpRecord->ModifyLockCount(-1);
    Clear();
}

Handle<PropertySet> PropertySet::GetHandle() {
    if (!mpRecord) {
        SetHandleObjectInfo(
            *HandleObjectInfo::Create({}, ObjectRef{this, FindType<PropertySet>()}).GetRecord());
    }
    return Handle<PropertySet>(mpRecord);
}

void PropertySet::SetHandleObjectInfo(HandleObjectInfo& record) {
    if (mpRecord) return;
    mpRecord = &record;
    const ObjectRef held{record.PeekObject(), record.GetClassDescription()};
    if (!record.OwnsObject() || held.As<PropertySet>() != this) mhRecord.SetObject(&record);
}

// Unloading a changed set would lose the change.
void PropertySet::KeepInCache() {
    if (!mpRecord || !mpRecord->IsCached() || mpRecord->IsNonPurgable()) return;
    Log(Channel::kNone.AtLevel(1), "\"{}\" has been modified, marking it a non-purgable.\n",
        mpRecord->GetName());
    mpRecord->SetNonPurgable(true);
}

bool PropertySet::KeyInfo::SetValue(ValueRef value) {
    const bool stored = mValue.Set(value);
    if (stored) mbRemoved = false;
    mOwner.KeepInCache();
    mOwner.NotifyKeyChanged(mKey);
    return stored;
}

PropertySet::KeyInfo* PropertySet::FindLocalKey(Symbol key) const {
    const auto found = mKeyMap.find(key);
    return found != mKeyMap.end() ? found->second.get() : nullptr;
}

PropertySet::KeyInfo* PropertySet::GetKeyInfo(Symbol key, KeyScope scope) const {
    KeyInfo* info = nullptr;
    Walk(scope, [&](const PropertySet& set) {
        info = set.FindLocalKey(key);
        return info ? Step::eStop : Step::eGoOn;
    });
    return info;
}

// What the set would find if it did not hold the key itself.
PropertySet::KeyInfo* PropertySet::FindInheritedKey(Symbol key) const {
    for (const Handle<PropertySet>& handle : mParentList) {
        const PropertySet* parent = handle.GetObject();
        if (KeyInfo* info = parent ? parent->GetKeyInfo(key) : nullptr) return info;
    }
    return nullptr;
}

PropertySet::KeyInfo& PropertySet::GetOrCreateKeyInfo(Symbol key) {
    if (KeyInfo* info = FindLocalKey(key)) return *info;
    KeyInfo& info = *(mKeyMap[key] = std::make_shared<KeyInfo>(*this, key));
    NotifyKeyChanged(key);
    return info;
}

template <class Predicate>
ObjectRef PropertySet::FindValue(Symbol key, KeyScope scope, Predicate isWanted) const {
    ObjectRef value;
    Walk(scope, [&](const PropertySet& set) {
        const KeyInfo* info = set.FindLocalKey(key);
        if (!info) return Step::eGoOn;
        if (!info->GetType() || !isWanted(info->GetType())) return Step::eSkipParents;
        value = info->GetValue();
        return Step::eStop;
    });
    return value;
}

ObjectRef PropertySet::GetKeyValueRef(Symbol key, KeyScope scope) const {
    return FindValue(key, scope, [](const MetaClassDescription*) { return true; });
}

void* PropertySet::FindValueOfType(Symbol key, const MetaClassDescription* type, KeyScope scope) const {
    return FindValue(key, scope, [&](const MetaClassDescription* held) { return held == type; }).mpObject;
}

const MetaClassDescription* PropertySet::GetKeyType(Symbol key) const {
    const KeyInfo* info = GetKeyInfo(key);
    return info ? info->GetType() : nullptr;
}

bool PropertySet::SetKeyValue(Symbol key, ValueRef value) {
    if (value.mpType) return GetOrCreateKeyInfo(key).SetValue(value);
    Log("A property cannot hold a value of a type that is not registered.\n");
    return false;
}

std::set<Symbol> PropertySet::GetKeys(KeyScope scope) const {
    std::set<Symbol> keys;
    Walk(scope, [&](const PropertySet& set) {
        for (const auto& [key, info] : set.mKeyMap) keys.insert(key);
        return Step::eGoOn;
    });
    return keys;
}

bool PropertySet::HasAllKeysOf(const PropertySet& other) const {
    return std::ranges::all_of(other.mKeyMap,
                               [&](const auto& entry) { return GetKeyValueRef(entry.first).mpObject; });
}

int PropertySet::CountOwnKeys() const {
    return static_cast<int>(
        std::ranges::count_if(mKeyMap, [&](const auto& entry) { return !FindInheritedKey(entry.first); }));
}

Handle<PropertySet> PropertySet::FindKeyHolder(Symbol key) const {
    const KeyInfo* info = GetKeyInfo(key);
    return info ? info->GetOwner().GetHandle() : Handle<PropertySet>();
}

// Follows the key from each set that holds it to the one that it overrides.
PropertySet* PropertySet::FindOrigin(Symbol key) const {
    std::vector<PropertySet*> holders;
    for (const KeyInfo* info = GetKeyInfo(key); info && !std::ranges::count(holders, &info->GetOwner());
         info = info->GetOwner().FindInheritedKey(key)) {
        holders.push_back(&info->GetOwner());
    }
    return holders.empty() ? nullptr : holders.back();
}

Handle<PropertySet> PropertySet::FindKeyOrigin(Symbol key) const {
    PropertySet* origin = FindOrigin(key);
    return origin ? origin->GetHandle() : Handle<PropertySet>();
}

void PropertySet::CreateKey(Symbol key, const MetaClassDescription& type) {
    const auto info = std::make_shared<KeyInfo>(*this, key);
    if (!info->mValue.Set({nullptr, &type})) return;
    mKeyMap[key] = info;
    KeepInCache();
    NotifyKeyChanged(key);
    MarkModified(kKeyCreated);
}

void PropertySet::MakeLocal(Symbol key) {
    const KeyInfo* inherited = FindLocalKey(key) ? nullptr : GetKeyInfo(key);
    if (!inherited) return;
    GetOrCreateKeyInfo(key).SetValue(inherited->GetValue());
    MarkModified(kKeyCreated);
}

bool PropertySet::RemoveKey(Symbol key) {
    KeyInfo* info = FindLocalKey(key);
    if (!info) return false;
    if (!std::exchange(info->mbRemoved, true)) mRemovedKeys.push_back(key);
    // This set joins the list before its children, so that the key is gone when their callbacks look for it.
    MarkModified(kKeyRemoved);
    NotifyKeyChanged(key);
    return true;
}

bool PropertySet::EraseKey(Symbol key) {
    const auto found = mKeyMap.find(key);
    if (found == mKeyMap.end()) return false;
    // Those that see the key are told while it is still there to be found.
    NotifyKeyChanged(key);
    MarkModified(kKeyRemoved);
    // The map no longer holds the key by the time that its value's destructor runs.
    const std::shared_ptr<KeyInfo> gone = std::move(found->second);
    mKeyMap.erase(found);
    return true;
}

bool PropertySet::RestoreKey(Symbol key) {
    KeyInfo* info = FindLocalKey(key);
    if (info) info->mbRemoved = false;
    return info != nullptr;
}

void PropertySet::RemoveRedundantKeys() {
    for (const auto& [key, info] : mKeyMap) {
        if (info->mbKeep || !info->GetType()) continue;
        const KeyInfo* inherited = FindInheritedKey(key);
        if (inherited && !inherited->mbRemoved &&
            Meta::AreEquivalent(info->GetValue(), inherited->GetValue())) {
            RemoveKey(key);
        }
    }
}

void PropertySet::ImportKeyValues(const PropertySet& source, KeyScope scope, bool importParents,
                                  const Handle<PropertySet>& filter) {
    const PropertySet* filterSet = filter.GetObject();
    for (const Symbol key : source.GetKeys(scope)) {
        const ObjectRef value = source.GetKeyValueRef(key);
        if (value.mpObject && (!filterSet || filterSet->ExistKey(key))) SetKeyValue(key, value);
    }
    if (!importParents) return;
    for (const Handle<PropertySet>& parent : source.GetParents(scope)) {
        if ((!filterSet || parent == filter) && !IsMyParent(parent)) AddParent(parent);
    }
}

void PropertySet::ClearKeys(bool alsoKeyCallbacks) {
    // The map is empty by the time that the values' destructors run.
    const auto keys = std::exchange(mKeyMap, {});
    if (alsoKeyCallbacks) ClearKeyCallbackEntries();
}

void PropertySet::Clear() {
    ClearParents();
    DetachChildren();
    ClearKeys(true);
}

Handle<PropertySet> GetOrCreatePropertySet(std::string_view name) {
    if (!ObjCacheMgr::Get()) return {};
    Handle<PropertySet> handle(GetObjectCache().FindObjectInfo(name));
    // Nor is a set made under the name of another kind of resource, which would then never load.
    const MetaClassDescription* kind =
        handle.IsSet() ? handle.GetClassDescription() : ObjCacheMgr::FindKindOfName(name);
    if (kind && !kind->IsDerivedFrom(FindType<PropertySet>())) return {};
    if (handle.IsAvailable() || handle.GetRecord()->IsLoading()) return handle;

    OwnedObject set = FindType<PropertySet>()->New();
    static_cast<PropertySet*>(set.get())->mPropertyFlags.Set(PropertySet::kRuntime);
    if (handle.IsSet()) {
        handle.GetRecord()->SetObject(std::move(set));
    } else {
        handle = Handle<PropertySet>(GetObjectCache().CreateObjectInfo(name, std::move(set)));
    }
    handle.SetNonPurgable(true);
    return handle;
}

}  // namespace kestrune
