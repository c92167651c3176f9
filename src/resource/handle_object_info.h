// The record behind every handle to one resource: its name, its class, its object while it has one, and who
// holds it. A record outlives its objects, and is freed by the first sweep that finds no handle on it; so
// hold a handle, not a bare record, across anything that may load. For the main thread only.

#pragma once

#include "core/frame_clock.h"
#include "core/linked_list.h"
#include "meta/operation.h"

namespace kestrune {

class HandleBase;

class HandleObjectInfo : public ListNode<HandleObjectInfo>, public ListNode<HandleObjectInfo, 1> {
public:
    enum : std::uint32_t {
        kNonPurgable = 0x1,
        kCached = 0x2,
        kLoadNotAttempted = 0x1000,
        kLoadFailed = 0x2000,
        kLoaded = 0x4000,
        kUnloaded = 0x8000,
        kLoading = 0x10000,
    };

    // A record that is no entry of the cache. The first form only points at an object that lives elsewhere,
    // whose owner must call ForgetObject before it goes; the second deletes the object with the record.
    [[nodiscard]] static HandleBase Create(std::string_view name, ObjectRef object);
    [[nodiscard]] static HandleBase Create(std::string_view name, OwnedObject object);

    HandleObjectInfo(const HandleObjectInfo&) = delete;
    HandleObjectInfo& operator=(const HandleObjectInfo&) = delete;

    [[nodiscard]] const String& GetName() const { return mObjectName; }
    // An entry of the cache leaves it, and must be added again under its new name.
    void SetName(std::string_view name);

    // Null only in the cache's null record.
    [[nodiscard]] const MetaClassDescription* GetClassDescription() const { return mpType; }
    [[nodiscard]] std::uint64_t GetCreationOrder() const { return mCreationOrder; }

    // Loads on demand, but does not retry a failure.
    [[nodiscard]] void* GetObject() {
        Touch();
        return mpObject ? mpObject : LoadOnDemand();
    }
    // Loads nothing.
    [[nodiscard]] void* PeekObject() const { return mpObject; }
    [[nodiscard]] bool OwnsObject() const { return mpOwnedObject != nullptr; }

    // The record counts as loaded from here on, and takes the object's class. An old object of its own is
    // deleted once the new one is in place.
    void SetObject(OwnedObject object);
    void ForgetObject();

    // An empty file name means the record's own. False at once while the record is being loaded.
    bool Load(std::string_view fileName = {});
    // Loads anew. When that fails, the old object stays.
    bool Revert(std::string_view fileName = {});
    void MarkLoadNotAttempted();
    // Refused for a record that is locked or non-purgable, or whose object is not its own.
    bool Unload();

    // Writes the object over the file that it was found in. An entry of a packed archive in a folder is
    // refused, since the archive takes no writes; one of an archive that stands in the search list itself
    // goes by its bare name, and is written as a file of that name in the game's data. On false, the file is
    // untouched.
    bool QuickSave();
    // For a resource that QuickSave cannot simply serialise, such as the preferences.
    void SetSaveFunction(bool (*save)()) { mpSaveFunction = save; }

    // Whether the file is at hand without waiting.
    [[nodiscard]] bool RequestFile(int priority = 0) const;

    int ModifyHandleCount(int delta) {
        mHandleCount += delta;
        if (mHandleCount <= 1) NoteIfUnused();
        return mHandleCount;
    }
    // The first lock runs the class's ResourceLock, and the last one to go its ResourceUnlock.
    void ModifyLockCount(int delta);
    // A script lock counts as a handle too.
    void ScriptLock();
    void ScriptUnlock();

    [[nodiscard]] int GetHandleCount() const { return mHandleCount; }
    [[nodiscard]] int GetLockCount() const { return mLockCount; }
    [[nodiscard]] int GetScriptLockCount() const { return mScriptLockCount; }

    void Touch() { mLastUsedFrame = GetFrameClock().GetFrameNumber(); }
    [[nodiscard]] int GetLastUsedFrame() const { return mLastUsedFrame; }
    [[nodiscard]] int GetLoadFrame() const { return mLoadFrame; }
    [[nodiscard]] int GetUnloadFrame() const { return mUnloadFrame; }

    [[nodiscard]] Flags GetFlags() const { return mFlags; }
    void SetNonPurgable(bool nonPurgable);
    [[nodiscard]] bool IsNonPurgable() const { return mFlags.Has(kNonPurgable); }
    [[nodiscard]] bool IsCached() const { return mFlags.Has(kCached); }
    [[nodiscard]] bool IsLoading() const { return mFlags.Has(kLoading); }
    [[nodiscard]] bool IsCachedNonPurgable() const { return IsCached() && IsNonPurgable(); }
    [[nodiscard]] bool IsFailedCacheEntry() const { return IsPurgableEntry() && mFlags.Has(kLoadFailed); }
    // Not loaded, and held by the cache alone.
    [[nodiscard]] bool IsIdleCacheEntry() const {
        return IsPurgableEntry() && !mFlags.Has(kLoaded) && mHandleCount == 1;
    }
    // An entry with an object that the cache may drop.
    [[nodiscard]] bool IsReclaimable() const { return IsPurgableEntry() && mLockCount <= 0 && mpObject; }

    // Every record, cached or not.
    [[nodiscard]] static const LinkedList<HandleObjectInfo>& GetAll();

    // The sweep.
    static void FreeUnreferenced();

    // Moves the reclaimable records of the class (null: of any) to the head, least recently used first.
    static void OrderForReclaim(const MetaClassDescription* type);

private:
    friend class ObjCacheMgr;
    friend void Describe(TypeBuilder<HandleObjectInfo>& type);

    static constexpr std::uint32_t kLoadState = kLoadNotAttempted | kLoadFailed | kLoaded | kUnloaded;

    HandleObjectInfo(std::string_view name, ObjectRef object);
    ~HandleObjectInfo() = default;

    // A record that was idle at some time since the last call; null when there are no more.
    [[nodiscard]] static HandleObjectInfo* TakeIdleCandidate();

    [[nodiscard]] bool IsPurgableEntry() const { return IsCached() && !IsNonPurgable(); }
    [[nodiscard]] ObjectRef GetRef() const { return {mpObject, mpType}; }
    void SetLoadState(std::uint32_t state);
    void* LoadOnDemand();
    bool Read(std::string_view fileName);
    bool Write(std::string_view path);
    void DeleteObject();
    void NoteIfUnused();

    String mObjectName;
    void* mpObject;
    const MetaClassDescription* mpType;
    Flags mFlags;
    int mHandleCount = 0;
    int mLockCount = 0;
    int mScriptLockCount = 0;
    int mLastUsedFrame = -1;
    int mLoadFrame = 0;
    int mUnloadFrame = -1;
    std::uint64_t mCreationOrder;
    OwnedObject mpOwnedObject;
    bool (*mpSaveFunction)() = nullptr;
};

KESTRUNE_REFLECT(class, HandleObjectInfo);

namespace Meta {

// Tells an object which entry of the cache holds it. The record outlives the object, which may keep the
// address; a handle in its place would keep the entry for ever.
inline constexpr MetaOperation<HandleObjectInfo&> AddToCache{MetaOperationId::AddToCache,
                                                             MetaResult::eNotHandled};

}  // namespace Meta

}  // namespace kestrune
