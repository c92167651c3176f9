// The table of named resources: one record for each name, whatever its case. It knows only the names that
// were asked for, and never consults the file system. An entry without an object goes when nothing else holds
// it; a loaded one stays until it is flushed or unloaded. For the main thread only.

#pragma once

#include <set>
#include <vector>

#include "meta/callback.h"
#include "resource/handle.h"
#include "resource/handle_table.h"

namespace kestrune {

// There is at most one. Handles may outlive it; their records are then no longer cached.
class ObjCacheMgr {
public:
    static constexpr int kAllHeaps = -1;

    ObjCacheMgr();
    ~ObjCacheMgr();
    ObjCacheMgr(const ObjCacheMgr&) = delete;
    ObjCacheMgr& operator=(const ObjCacheMgr&) = delete;

    // Null before start-up and after shutdown.
    [[nodiscard]] static ObjCacheMgr* Get() { return spInstance; }

    // Looking up. Where there is no entry the answer is a handle on the null record, which is not IsSet.
    [[nodiscard]] HandleBase FindObjectInfo(std::string_view name) const;
    [[nodiscard]] HandleBase FindObjectInfoByObject(const void* object) const;
    [[nodiscard]] bool ResourceExists(std::string_view name) const { return FindObjectInfo(name).IsSet(); }
    // A new entry loads on first use. Its class is the name's kind, unless the class asked for is a kind of
    // that; otherwise the class asked for, or else the one that the extension names.
    [[nodiscard]] HandleBase FindOrCreateObjectInfo(std::string_view name,
                                                    const MetaClassDescription* type = nullptr);
    // The kind whose own extension the name has; null for a name without one, or with one of the sound
    // formats, which belong to no one kind.
    [[nodiscard]] static const MetaClassDescription* FindKindOfName(std::string_view name);

    // Adding. When the name is an entry already, that entry stays and is answered.
    HandleBase AddObjectInfo(const HandleBase& handle);
    HandleBase CreateObjectInfo(std::string_view name, OwnedObject object);
    template <class T>
    Handle<T> CacheObject(std::string_view name, std::unique_ptr<T> object) {
        return Handle<T>(CreateObjectInfo(name, OwnedObject(object.release(), {&TypeOf<T>()})));
    }

    // Listing. The order is that of save games: by the top byte of the name's CRC, then by name.
    [[nodiscard]] int GetEntryCount() const { return mEntries.GetCount(); }
    [[nodiscard]] std::vector<HandleBase> GetEntries() const;
    [[nodiscard]] std::set<String> GetResourceNames() const;
    // The same one by one, from the first entry that has not failed to load; the null record ends it.
    [[nodiscard]] HandleBase GetFirstObjectInfo();
    [[nodiscard]] HandleBase GetNextObjectInfo();

    // Takes the record out of the table and leaves its object alone.
    void RemoveObjectInfo(const HandleBase& handle);
    // Unloads the record if it may be, and takes it out of the table in any case.
    void FlushCachedObject(const HandleBase& handle);
    // The same, and empties the handle.
    void FlushHandle(HandleBase& handle);
    // A file was just written under the name: an entry whose load failed before looks for it again.
    void RetryFailedLoad(std::string_view name);
    // Whether the cache alone holds the record, and may drop its object if it has one.
    [[nodiscard]] static bool IsFlushable(const HandleObjectInfo& record);

    // Answers how many objects went.
    int UnloadAllUnloadable();
    // Unloads until nothing more can go, and answers how many idle entries it then flushed.
    int FlushAll();
    void ClearNonPurgable();

    // Runs before every load.
    void ManageMemory();
    // Unloads the least recently used objects (of one class, if given). True when more than that was freed.
    bool ReclaimMemory(std::uint32_t bytes, int heap, const MetaClassDescription* type = nullptr);
    bool ReclaimMemoryAbove(std::uint32_t limit, int heap, const MetaClassDescription* type = nullptr);

    // Once a frame.
    void Update();

    // Called by whatever does long work, loads and flushes among it. It calls the listeners with the int 0,
    // and then the hook, through which the game keeps its loading display alive. Safe without a cache.
    static void UpdateLoadingProgress();
    [[nodiscard]] CallbackList& GetProgressListeners() { return mProgressListeners; }
    void SetLoadingProgressHook(void (*hook)()) { mpProgressHook = hook; }

private:
    int FlushIdleEntries();
    void FreeMemoryIfShort();

    static inline ObjCacheMgr* spInstance = nullptr;

    // An entry's record keeps its name in lower case.
    HandleTable mEntries;
    HandleBase mhNull;
    // The names that GetNextObjectInfo has yet to answer, the next one last.
    std::vector<String> mCursor;
    CallbackList mProgressListeners;
    void (*mpProgressHook)() = nullptr;
    bool mbManagingMemory = false;
};

// For code that runs only between start-up and shutdown.
[[nodiscard]] inline ObjCacheMgr& GetObjectCache() {
    return *ObjCacheMgr::Get();
}

}  // namespace kestrune
