// A bag of typed values under keys. What a set does not hold it inherits from its parents, in their order and
// depth first. A key keeps the type of its first value.
//
//     props.Set(kBrightnessKey, 0.5f);
//     const float brightness = props.Get<float>(kBrightnessKey, 1.0f);
//
// A change calls nobody at once: it marks the sets that see it, and ProcessModifiedList runs their callbacks.
// A callback may do anything, down to destroying the set. To tie an object to keys, see "key_bindings.h". For
// the main thread only.

#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "meta/callback.h"
#include "meta/containers/list.h"
#include "props/typed_value.h"
#include "resource/handle.h"

namespace kestrune {

// Whether an operation looks at the set alone, or at its ancestors too.
enum class KeyScope { eLocal, eInherited };

class PropertySet : public ListNode<PropertySet>, public ListNode<PropertySet, 1> {
public:
    // Bits of mPropertyFlags. All but the last two are stored.
    enum : std::uint32_t {
        kAgentSceneProperties = 0x1,
        // The set stands for its parents: a scene's record of an agent of that class takes them instead.
        kStandsForParents = 0x2,
        kRuntime = 0x10,
        kLogicItem = 0x20,
        kActorAgentMap = 0x40,
        kSaveInSaveGames = 0x100,
        kDontSaveInSaveGames = 0x200,
        kHasEmbeddedSet = 0x400,
        kNotSerialized = 0x800,
        kAwaitsPostLoad = 0x1000,
        kHoldsPostLoadLock = 0x2000,
    };

    // Why a set is on the modified list.
    enum : std::uint32_t { kValueChanged = 0x10, kKeyCreated = 0x20, kKeyRemoved = 0x40 };

    // What becomes of the local keys that override those of a parent which is being removed.
    enum class Overrides { eKeep, eRemove };

    // One local key. It lasts until the modification pass that follows its removal.
    class KeyInfo : public std::enable_shared_from_this<KeyInfo> {
    public:
        KeyInfo(PropertySet& owner, Symbol key) : mOwner(owner), mKey(key) {}
        KeyInfo(const KeyInfo&) = delete;

        [[nodiscard]] Symbol GetKey() const { return mKey; }
        [[nodiscard]] PropertySet& GetOwner() const { return mOwner; }
        [[nodiscard]] bool IsRemoved() const { return mbRemoved; }

        // Null until the first value. Whoever changes the value in place calls NotifyKeyChanged.
        [[nodiscard]] ObjectRef GetValue() const { return mValue.Get(); }
        [[nodiscard]] const MetaClassDescription* GetType() const { return GetValue().mpType; }

        // A type without an object stores a default value. False when the key refuses the type.
        bool SetValue(ValueRef value);

        // For a value that someone changes in place: RemoveRedundantKeys leaves the key alone.
        void Keep() { mbKeep = true; }

    private:
        friend PropertySet;

        PropertySet& mOwner;
        Symbol mKey;
        TypedValue mValue;
        bool mbRemoved = false;
        bool mbKeep = false;
    };

    // Points at a set for as long as it lives, and is null afterwards.
    class WeakRef {
    public:
        WeakRef() = default;
        WeakRef(PropertySet& set);

        [[nodiscard]] PropertySet* Get() const { return mpSlot ? *mpSlot : nullptr; }
        operator PropertySet*() const { return Get(); }
        PropertySet* operator->() const { return Get(); }

    private:
        std::shared_ptr<PropertySet*> mpSlot;
    };

    PropertySet();
    // A copy is empty and assignment changes nothing. To copy a set, call ImportKeyValues.
    PropertySet(const PropertySet&);
    PropertySet& operator=(const PropertySet&) { return *this; }
    ~PropertySet();

    // Typed access. T is a registered type and must be exactly the key's. A key of another type hides the
    // ancestors of the set that holds it, but not that set's siblings.
    template <class T>
    [[nodiscard]] T* GetKeyValuePtr(Symbol key, KeyScope scope = KeyScope::eInherited) const {
        return static_cast<T*>(FindValueOfType(key, FindType<T>(), scope));
    }
    template <class T>
    [[nodiscard]] std::optional<T> GetKeyValue(Symbol key, KeyScope scope = KeyScope::eInherited) const {
        const T* value = GetKeyValuePtr<T>(key, scope);
        return value ? std::optional<T>(*value) : std::nullopt;
    }
    template <class T>
    [[nodiscard]] T Get(Symbol key, const T& fallback = T()) const {
        const T* value = GetKeyValuePtr<T>(key);
        return value ? *value : fallback;
    }

    // Stores into the local key, which is created if need be. False when it holds another type.
    template <class T>
    bool Set(Symbol key, const T& value) {
        return SetKeyValue(key, {&value, FindType<T>()});
    }
    bool Set(Symbol key, const char* text) { return Set(key, String(text)); }
    // Does nothing when the set or an ancestor has the key.
    template <class T>
    void SetIfAbsent(Symbol key, const T& value) {
        if (!ExistKey(key)) Set(key, value);
    }

    // Access by run-time type. A key that was removed is still found until the next modification pass.
    [[nodiscard]] KeyInfo* GetKeyInfo(Symbol key, KeyScope scope = KeyScope::eInherited) const;
    // The local key. A new one has no value yet.
    KeyInfo& GetOrCreateKeyInfo(Symbol key);
    [[nodiscard]] bool ExistKey(Symbol key, KeyScope scope = KeyScope::eInherited) const {
        return GetKeyInfo(key, scope) != nullptr;
    }
    // Both halves are null when there is no value.
    [[nodiscard]] ObjectRef GetKeyValueRef(Symbol key, KeyScope scope = KeyScope::eInherited) const;
    [[nodiscard]] const MetaClassDescription* GetKeyType(Symbol key) const;
    bool SetKeyValue(Symbol key, ValueRef value);

    [[nodiscard]] std::set<Symbol> GetKeys(KeyScope scope) const;
    // Whether each local key of the other set has a value here.
    [[nodiscard]] bool HasAllKeysOf(const PropertySet& other) const;
    // The local keys that override nothing.
    [[nodiscard]] int CountOwnKeys() const;
    // The set whose value the key takes here, and the one that first defined it. Empty without the key.
    [[nodiscard]] Handle<PropertySet> FindKeyHolder(Symbol key) const;
    [[nodiscard]] Handle<PropertySet> FindKeyOrigin(Symbol key) const;

    // A default value, in place of any local key of that name.
    void CreateKey(Symbol key, const MetaClassDescription& type);
    // Copies an inherited key into this set.
    void MakeLocal(Symbol key);
    // Both answer whether the key is local. A removed key lasts until the next modification pass.
    bool RemoveKey(Symbol key);
    bool RestoreKey(Symbol key);
    // Removes the local key at once; whoever looks for it next finds it gone. Answers whether it was local.
    bool EraseKey(Symbol key);
    // Removes the keys that only repeat what the set would inherit.
    void RemoveRedundantKeys();
    // Copies the keys in scope and, when asked, adds the parents in scope. With a filter, only the keys that
    // the filter has are copied, and no parent but the filter is added.
    void ImportKeyValues(const PropertySet& source, KeyScope scope = KeyScope::eLocal,
                         bool importParents = true, const Handle<PropertySet>& filter = {});
    // These two notify nobody of the keys. Clear also drops the parents, the children and the key callbacks.
    void ClearKeys(bool alsoKeyCallbacks = false);
    void Clear();

    // A set outside the cache gets an anonymous record, whose object becomes null when the set goes.
    [[nodiscard]] Handle<PropertySet> GetHandle();
    // The first record that a set is told of stays its own.
    void SetHandleObjectInfo(HandleObjectInfo& record);

    // A set takes keys from its ancestors up to this many generations above it, and its changes reach its
    // descendants as far down. No game's sets come near; a longer chain, which a script can make, would
    // exhaust the stack of every walk and the time of every change.
    static constexpr int kMaxGenerations = 256;

    // Parents. One that cannot be loaded is passed over; one that has children is locked.
    // Refuses, with a console line, the set itself, an ancestor, a descendant and a parent whose ancestors
    // reach kMaxGenerations above it. With `notify`, the parent's keys count as changed.
    void AddParent(const Handle<PropertySet>& parent, bool notify = false);
    void RemoveParent(const Handle<PropertySet>& parent, Overrides overrides = Overrides::eKeep);
    void ClearParents();
    // Drops the parents that name nothing, as a stored handle to an anonymous set reads back.
    void RemoveUnnamedParents();
    // A set counts as its own parent.
    [[nodiscard]] bool IsMyParent(const Handle<PropertySet>& handle,
                                  KeyScope scope = KeyScope::eInherited) const;
    // In the order of their names.
    [[nodiscard]] std::vector<Handle<PropertySet>> GetParents(KeyScope scope = KeyScope::eLocal) const;
    // In the order of the search.
    [[nodiscard]] const List<Handle<PropertySet>>& GetParentList() const { return mParentList; }
    // Makes a set that was read from a stream the child of the parents that it names.
    void RegisterWithParents();
    // Moves the set through the stream as if it had no parents, and keeps those it has: a save game stores
    // the keys alone, and a set read back keeps its live parents, since reading a list appends to it.
    MetaResult SerializeWithoutParents(MetaStream& stream);

    [[nodiscard]] bool IsChild(const PropertySet& set) const;
    // In the order in which they were linked.
    [[nodiscard]] std::vector<PropertySet*> GetChildren() const;
    void DetachChildren();

    // Key callbacks get the key's value, converted to their parameter's type where that can be done.
    void AddKeyCallback(Symbol key, CallbackPtr callback);
    template <class Arg>
    void AddKeyCallback(Symbol key, void (*function)(Arg)) {
        AddKeyCallback(key, MakeCallback(function));
    }
    void RemoveKeyCallback(Symbol key, const FunctionBase& probe);
    template <class Arg>
    void RemoveKeyCallback(Symbol key, void (*function)(Arg)) {
        RemoveKeyCallback(key, Function1<Arg>(function));
    }
    void RemoveKeyCallbacks(Symbol key);
    // The key callbacks that are bound to the object.
    void RemoveAllCallbacks(const void* object);
    // Stays true after the key's last callback is gone.
    [[nodiscard]] bool HasKeyCallback(Symbol key) const { return FindEntry(key) != nullptr; }
    // Gives every key callback, or those of one object, the current values now. Answers the rounds begun.
    int CallAllCallbacks(const void* object = nullptr);

    // These are called with the set: when keys were created or removed, and when anything changed.
    [[nodiscard]] CallbackList& GetKeySetCallbacks() { return mKeySetCallbacks; }
    [[nodiscard]] CallbackList& GetChangeCallbacks() { return mChangeCallbacks; }

    // A callback that stores what it is given into the key.
    [[nodiscard]] CallbackPtr CreateKeyFunction(Symbol key);

    // The modification pass
    void MarkModified(std::uint32_t reasons);
    [[nodiscard]] bool IsModified() const;
    // Marks this set, and each descendant that takes the key from it.
    void NotifyKeyChanged(Symbol key) { NotifyKeyChanged(*this, key, NextMark(), 0); }
    // Does nothing from inside this set's own pass, which takes up what its callbacks change.
    void ProcessModified(bool recurseIntoChildren = false);
    static void ProcessModifiedList();

    // Makes the type of stored keys that no registered type answers, from the symbol and the version CRC that
    // the file gives it; null when it cannot. So a file read before a script defines its types again keeps
    // their keys.
    using StoredTypeMaker = const MetaClassDescription* (*)(Symbol type, std::uint32_t versionCrc);
    static void SetStoredTypeMaker(StoredTypeMaker maker);

    Flags mPropertyFlags;

private:
    friend void Describe(TypeBuilder<PropertySet>& type);
    friend class PropertySetFile;

    struct KeyCallbackEntry;
    using EntryPtr = std::shared_ptr<KeyCallbackEntry>;
    enum class Step { eGoOn, eSkipParents, eStop };
    struct Trail;

    template <class Visitor>
    bool Walk(KeyScope scope, Visitor&& visit, const Trail* trail = nullptr) const;
    // Tells one walk over the sets from the others, so that each set is visited once in it.
    static std::uint64_t NextMark() { return ++sLastMark; }

    [[nodiscard]] KeyInfo* FindLocalKey(Symbol key) const;
    [[nodiscard]] KeyInfo* FindInheritedKey(Symbol key) const;
    template <class Predicate>
    [[nodiscard]] ObjectRef FindValue(Symbol key, KeyScope scope, Predicate isWanted) const;
    [[nodiscard]] void* FindValueOfType(Symbol key, const MetaClassDescription* type, KeyScope scope) const;
    [[nodiscard]] PropertySet* FindOrigin(Symbol key) const;
    void KeepInCache();

    [[nodiscard]] bool InheritsFrom(const PropertySet& set) const;
    [[nodiscard]] bool HasLastGeneration() const;
    void AddChild(PropertySet& child, const HandleBase& handleOfThis);
    void RemoveChild(PropertySet& child);
    void HandChildrenToSuccessor();

    [[nodiscard]] KeyCallbackEntry* FindEntry(Symbol key) const;
    void ClearKeyCallbackEntries();
    // Each set is told once, however many ways lead to it.
    void NotifyKeyChanged(const PropertySet& origin, Symbol key, std::uint64_t notice, int generation);
    void ProcessWithDescendants(std::uint64_t pass, int generation);
    int RunKeyCallbacks(bool startWithAll, const void* object);
    bool RunEntry(EntryPtr entry, const void* object);
    bool RunModificationPass();

    int mPropVersion = 0;
    // Shared only with a running callback, whose argument must outlive the key.
    std::map<Symbol, std::shared_ptr<KeyInfo>> mKeyMap;
    // The keys removed since the last pass, which erases those that are still removed then.
    std::vector<Symbol> mRemovedKeys;

    List<Handle<PropertySet>> mParentList;
    // A parent that has this set among its children, and the slot of its list that holds this set.
    struct ParentLink {
        PropertySet* mpParent;
        std::size_t mSlot;
    };
    [[nodiscard]] ParentLink* FindParentLink(const PropertySet& parent);
    [[nodiscard]] int CountChildren() const { return static_cast<int>(mChildren.size()) - mChildHoles; }
    void CloseChildHoles();

    // The sets that have this one among their children. A handle can come to mean another object.
    std::vector<ParentLink> mLinkedParents;
    // In the order in which they were linked. A child that goes leaves a hole, so that a set with thousands
    // of children lets go of each in constant time; the holes close once they outnumber the children, and
    // never while a walk over the children runs, so that a walk by index misses none.
    std::vector<PropertySet*> mChildren;
    int mChildHoles = 0;
    int mChildWalks = 0;

    HandleObjectInfo* mpRecord = nullptr;
    // Set unless the record owns this set, and so outlives it anyway.
    HandleBase mhRecord;

    // In the order in which their keys first had a callback, and by key.
    std::vector<EntryPtr> mKeyCallbacks;
    std::map<Symbol, KeyCallbackEntry*> mKeyCallbackIndex;
    // Some entry may be pending or owed to others: unset, a pass need not look at them.
    bool mbEntriesMarked = false;
    CallbackList mKeySetCallbacks;
    CallbackList mChangeCallbacks;
    Flags mModifiedReasons;
    bool mbProcessing = false;
    std::shared_ptr<PropertySet*> mpWeakSlot;

    static inline std::uint64_t sLastMark = 0;
    // The marks of the last walk, notice and pass that came here.
    mutable std::uint64_t mLastWalk = 0;
    std::uint64_t mLastNotice = 0;
    std::uint64_t mLastPass = 0;
};

KESTRUNE_REFLECT(class, PropertySet);
KESTRUNE_TYPE_NAME(class, PropertySet::KeyInfo);

// The cached set of that name, or else a new, empty runtime set that the cache never drops. A file that
// nobody has asked for does not count. Empty for the name or the entry of another kind of resource.
Handle<PropertySet> GetOrCreatePropertySet(std::string_view name);

// After RegisterResourceTypes.
void RegisterPropertyTypes();

}  // namespace kestrune
