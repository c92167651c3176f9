// Key callbacks and the modification pass. Any callback may destroy the set, its keys or its entries, so
// whatever calls one holds a weak reference to the set and a share of the entry and the key.

#include <algorithm>
#include <utility>

#include "props/property_set.h"

namespace kestrune {
namespace {

// Of callbacks that change the keys of their own set.
constexpr int kMaxRounds = 10;

// Of sets that are marked during one ProcessModifiedList. Callbacks that mark each other's sets would
// otherwise hold up the frame for ever; what is left waits for the next call.
constexpr int kMaxChainedSets = 10'000;

// Never destroyed: sets may outlive every static.
LinkedList<PropertySet>& GetModifiedList() {
    static auto& list = *new LinkedList<PropertySet>;
    return list;
}

class PropertyKeyFunction final : public FunctionBase {
public:
    PropertyKeyFunction(PropertySet& set, Symbol key) : mpSet(set), mKey(key) {}

    void Call(ValueRef value) override {
        if (mpSet) mpSet->SetKeyValue(mKey, value);
    }

private:
    PropertySet::WeakRef mpSet;
    Symbol mKey;
};

}  // namespace

struct PropertySet::KeyCallbackEntry {
    Symbol mKey;
    // The key has changed since the last call.
    bool mbPending = false;
    // A call for one object has taken the change, and the other callbacks have yet to hear of it.
    bool mbOwedToOthers = false;
    CallbackList mCallbacks;
};

CallbackPtr PropertySet::CreateKeyFunction(Symbol key) {
    return std::make_unique<PropertyKeyFunction>(*this, key);
}

PropertySet::KeyCallbackEntry* PropertySet::FindEntry(Symbol key) const {
    const auto found = mKeyCallbackIndex.find(key);
    return found != mKeyCallbackIndex.end() ? found->second : nullptr;
}

void PropertySet::AddKeyCallback(Symbol key, CallbackPtr callback) {
    KeyCallbackEntry* entry = FindEntry(key);
    if (!entry) {
        entry = mKeyCallbacks.emplace_back(std::make_shared<KeyCallbackEntry>()).get();
        entry->mKey = key;
        mKeyCallbackIndex.emplace(key, entry);
    }
    entry->mCallbacks.Add(std::move(callback));
}

void PropertySet::RemoveKeyCallback(Symbol key, const FunctionBase& probe) {
    if (KeyCallbackEntry* entry = FindEntry(key)) entry->mCallbacks.Remove(probe);
}

void PropertySet::RemoveKeyCallbacks(Symbol key) {
    if (KeyCallbackEntry* entry = FindEntry(key)) entry->mCallbacks.Clear();
}

void PropertySet::RemoveAllCallbacks(const void* object) {
    for (const EntryPtr& entry : std::vector(mKeyCallbacks)) entry->mCallbacks.RemoveAllOf(object);
}

void PropertySet::ClearKeyCallbackEntries() {
    mKeyCallbackIndex.clear();
    for (const EntryPtr& entry : std::exchange(mKeyCallbacks, {})) entry->mCallbacks.Clear();
}

int PropertySet::CallAllCallbacks(const void* object) {
    return RunKeyCallbacks(true, object);
}

int PropertySet::RunKeyCallbacks(bool startWithAll, const void* object) {
    const WeakRef self(*this);
    int rounds = 0;
    for (bool called = true; called && self && rounds < kMaxRounds; ++rounds) {
        called = false;
        // A round in which no entry is marked would call nothing.
        if (!std::exchange(mbEntriesMarked, false) && !(startWithAll && rounds == 0)) continue;
        const std::size_t count = mKeyCallbacks.size();
        for (std::size_t i = 0; self && i < std::min(count, mKeyCallbacks.size()); ++i) {
            const KeyCallbackEntry& entry = *mKeyCallbacks[i];
            if ((startWithAll && rounds == 0) || entry.mbPending || (entry.mbOwedToOthers && !object)) {
                called |= RunEntry(mKeyCallbacks[i], object);
            } else if (entry.mbOwedToOthers) {
                mbEntriesMarked = true;
            }
        }
    }
    return rounds;
}

// Answers whether anything was called. The mark is cleared after the calls, so a callback that corrects its
// own key is not called again for that.
bool PropertySet::RunEntry(EntryPtr entry, const void* object) {
    const WeakRef self(*this);
    bool called = false, passedOver = false;
    entry->mCallbacks.ForEach([&](FunctionBase& callback) {
        if (object && callback.GetObject() != object) {
            passedOver = true;
        } else if (KeyInfo* info = self ? GetKeyInfo(entry->mKey) : nullptr; info && info->GetType()) {
            const std::shared_ptr<KeyInfo> keep = info->shared_from_this();
            called = true;
            callback.Call(info->GetValue());
        }
    });
    if (called || entry->mCallbacks.IsEmpty()) {
        entry->mbOwedToOthers = passedOver && (entry->mbPending || entry->mbOwedToOthers);
        entry->mbPending = false;
    }
    if (self && (entry->mbPending || entry->mbOwedToOthers)) mbEntriesMarked = true;
    return called;
}

void PropertySet::MarkModified(std::uint32_t reasons) {
    if (!IsModified()) GetModifiedList().PushBack(this);
    mModifiedReasons.Set(reasons);
}

bool PropertySet::IsModified() const {
    return GetModifiedList().Contains(this);
}

// A mark that is set already says nothing of the children, which may have been processed since.
void PropertySet::NotifyKeyChanged(const PropertySet& origin, Symbol key, std::uint64_t notice,
                                   int generation) {
    if (std::exchange(mLastNotice, notice) == notice) return;
    if (this != &origin) {
        const KeyInfo* info = GetKeyInfo(key);
        if (!info || &info->GetOwner() != &origin) return;
    }

    KeyCallbackEntry* entry = FindEntry(key);
    if (entry) entry->mbPending = mbEntriesMarked = true;
    if (entry || !mChangeCallbacks.IsEmpty()) MarkModified(kValueChanged);

    if (generation == kMaxGenerations) return;
    // By index, because a child's search may load a set that becomes another child.
    ++mChildWalks;
    for (std::size_t i = 0; i < mChildren.size(); ++i) {
        if (PropertySet* child = mChildren[i]) child->NotifyKeyChanged(origin, key, notice, generation + 1);
    }
    --mChildWalks;
    CloseChildHoles();
}

// Answers whether the set still lives.
bool PropertySet::RunModificationPass() {
    const WeakRef self(*this);
    const ValueRef argument{this, &FindTypeOrBlank<PropertySet>()};

    if (mModifiedReasons.Has(kKeyRemoved)) {
        for (const Symbol key : std::exchange(mRemovedKeys, {})) {
            const auto found = mKeyMap.find(key);
            if (found != mKeyMap.end() && found->second->IsRemoved()) mKeyMap.erase(found);
        }
    }
    if (mModifiedReasons.Has(kKeyCreated | kKeyRemoved)) mKeySetCallbacks.Call(argument);
    if (self) RunKeyCallbacks(false, nullptr);
    if (self && mModifiedReasons.Has(kValueChanged | kKeyCreated | kKeyRemoved))
        mChangeCallbacks.Call(argument);
    return self != nullptr;
}

void PropertySet::ProcessModified(bool recurseIntoChildren) {
    if (recurseIntoChildren) return ProcessWithDescendants(NextMark(), 0);
    if (std::exchange(mbProcessing, true) || !RunModificationPass()) return;
    mbProcessing = false;
    GetModifiedList().Remove(this);
    mModifiedReasons = 0;
}

void PropertySet::ProcessWithDescendants(std::uint64_t pass, int generation) {
    if (std::exchange(mLastPass, pass) == pass) return;
    const WeakRef self(*this);
    ProcessModified(false);
    if (!self || mbProcessing || generation == kMaxGenerations) return;

    std::vector<WeakRef> children;
    for (PropertySet* child : GetChildren()) children.emplace_back(*child);
    for (const WeakRef& child : children) {
        if (child) child->ProcessWithDescendants(pass, generation + 1);
    }
}

void PropertySet::ProcessModifiedList() {
    int allowance = GetModifiedList().GetSize() + kMaxChainedSets;
    GetModifiedList().ForEach([&](PropertySet& set) {
        if (allowance-- > 0) set.ProcessModified();
    });
}

}  // namespace kestrune
