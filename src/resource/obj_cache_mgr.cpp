#include "resource/obj_cache_mgr.h"

#include <algorithm>
#include <tuple>

#include "core/console.h"
#include "core/memory/heap.h"
#include "meta/operations.h"

namespace kestrune {
namespace {

// When less than the first is free, objects are unloaded until the second is.
constexpr std::uint32_t kLowMemory = 2 << 20;
constexpr std::uint32_t kComfortableMemory = 10 << 20;

constexpr int kBucketShift = 24;

std::uint32_t GetFreeBytes() {
    return Heap::GetTotalBytes() - Heap::GetUsedBytes();
}

}  // namespace

ObjCacheMgr::ObjCacheMgr() : mhNull(HandleObjectInfo::Create({}, ObjectRef{})) {
    mhNull.GetRecord()->mFlags = HandleObjectInfo::kNonPurgable | HandleObjectInfo::kLoadFailed;
    spInstance = this;
    Meta::SetSerializeProgressHook(UpdateLoadingProgress);
}

ObjCacheMgr::~ObjCacheMgr() {
    mpProgressHook = nullptr;
    HandleObjectInfo::GetAll().ForEach([&](HandleObjectInfo& record) {
        if (record.IsFailedCacheEntry()) FlushCachedObject(HandleBase(&record));
    });
    ClearNonPurgable();
    FlushAll();

    // What is left is held from outside, and keeps its object for as long as it is locked.
    for (const HandleBase& entry : GetEntries()) RemoveObjectInfo(entry);
    spInstance = nullptr;
    Meta::SetSerializeProgressHook(nullptr);
    mhNull.Clear();
    HandleObjectInfo::FreeUnreferenced();
}

HandleBase ObjCacheMgr::FindObjectInfo(std::string_view name) const {
    const HandleBase* entry = mEntries.Find(name);
    return entry ? *entry : mhNull;
}

HandleBase ObjCacheMgr::FindObjectInfoByObject(const void* object) const {
    for (HandleObjectInfo& record : HandleObjectInfo::GetAll()) {
        if (object && record.IsCached() && record.PeekObject() == object) return HandleBase(&record);
    }
    return mhNull;
}

HandleBase ObjCacheMgr::FindOrCreateObjectInfo(std::string_view name, const MetaClassDescription* type) {
    if (name.empty()) return mhNull;
    if (const HandleBase entry = FindObjectInfo(name); entry.IsSet()) return entry;
    // A name is its kind's as an entry would be, whatever class it is asked for as: a record of another class
    // would keep the resource of that name from ever loading.
    if (const MetaClassDescription* kind = FindKindOfName(name); kind && !(type && type->IsDerivedFrom(kind)))
        type = kind;
    if (!type) type = MetaClassDescription::FindByExtension(String(name).Extension());
    return type ? AddObjectInfo(HandleObjectInfo::Create(name, ObjectRef{nullptr, type})) : mhNull;
}

const MetaClassDescription* ObjCacheMgr::FindKindOfName(std::string_view name) {
    const String extension = String(name).Extension();
    const MetaClassDescription* kind = MetaClassDescription::FindByExtension(extension);
    return kind && IsEqualNoCase(kind->GetExtension(), extension) ? kind : nullptr;
}

HandleBase ObjCacheMgr::CreateObjectInfo(std::string_view name, OwnedObject object) {
    return AddObjectInfo(HandleObjectInfo::Create(name, std::move(object)));
}

HandleBase ObjCacheMgr::AddObjectInfo(const HandleBase& handle) {
    if (!handle.IsSet() || handle.IsCached()) return handle;
    HandleObjectInfo& record = *handle.GetRecord();
    record.mObjectName.ToLower();
    const auto [entry, inserted] = mEntries.Insert(handle);
    if (!inserted) return *entry;

    record.mFlags.Set(HandleObjectInfo::kCached);
    if (record.mpObject) {
        record.SetLoadState(HandleObjectInfo::kLoaded);
        Meta::AddToCache(record.GetRef(), record);
    } else {
        record.mFlags.Set(HandleObjectInfo::kLoadNotAttempted);
    }
    return handle;
}

std::vector<HandleBase> ObjCacheMgr::GetEntries() const {
    std::vector<std::tuple<std::uint32_t, std::string_view, const HandleBase*>> order;
    mEntries.ForEach([&](const HandleBase& entry) {
        const std::string_view name = entry.GetObjectName();
        order.emplace_back(CRC32(0, AsBytes(name)) >> kBucketShift, name, &entry);
    });
    std::ranges::sort(order);

    std::vector<HandleBase> entries;
    for (const auto& [bucket, name, entry] : order) entries.push_back(*entry);
    return entries;
}

std::set<String> ObjCacheMgr::GetResourceNames() const {
    std::set<String> names;
    mEntries.ForEach([&](const HandleBase& entry) { names.emplace(entry.GetObjectName()); });
    return names;
}

HandleBase ObjCacheMgr::GetFirstObjectInfo() {
    mCursor.clear();
    for (const HandleBase& entry : GetEntries()) {
        if (!mCursor.empty() || !entry.HasLoadFailed()) mCursor.push_back(entry.GetObjectName());
    }
    std::ranges::reverse(mCursor);
    return GetNextObjectInfo();
}

HandleBase ObjCacheMgr::GetNextObjectInfo() {
    HandleBase entry = mhNull;
    for (; !entry.IsSet() && !mCursor.empty(); mCursor.pop_back()) entry = FindObjectInfo(mCursor.back());
    return entry;
}

// Only the entry itself is flagged as cached, so an older record cannot remove a newer one of its name.
void ObjCacheMgr::RemoveObjectInfo(const HandleBase& handle) {
    if (!handle.IsCached()) return;
    handle.GetRecord()->mFlags.Clear(HandleObjectInfo::kCached);
    mEntries.Erase(handle.GetObjectName());
}

void ObjCacheMgr::FlushCachedObject(const HandleBase& handle) {
    if (handle.IsEmpty()) return;
    // The handle may lie in the very object that goes.
    const HandleBase keep = handle;
    Log(Channel::kNone.AtLevel(2), "ObjCacheMgr::FlushCachedObject: Flushing \"{}\"\n", keep.GetObjectName());
    keep.Unload();
    RemoveObjectInfo(keep);
    UpdateLoadingProgress();
}

void ObjCacheMgr::FlushHandle(HandleBase& handle) {
    FlushCachedObject(std::exchange(handle, {}));
}

void ObjCacheMgr::RetryFailedLoad(std::string_view name) {
    if (const HandleBase entry = FindObjectInfo(name); entry.IsSet() && entry.HasLoadFailed())
        entry.GetRecord()->MarkLoadNotAttempted();
}

bool ObjCacheMgr::IsFlushable(const HandleObjectInfo& record) {
    return record.IsCached() && record.GetHandleCount() == 1 && (!record.mpObject || record.IsReclaimable());
}

int ObjCacheMgr::UnloadAllUnloadable() {
    int count = 0;
    HandleObjectInfo::GetAll().ForEach([&](HandleObjectInfo& record) {
        if (!record.IsReclaimable()) return;
        if (IsFlushable(record)) {
            FlushCachedObject(HandleBase(&record));
            ++count;
        } else if (record.Unload()) {
            ++count;
        }
    });
    Log(Channel::kNone.AtLevel(2), "ObjCacheMgr::UnloadAllUnloadable : Unloaded {} objects\n", count);
    return count;
}

int ObjCacheMgr::FlushIdleEntries() {
    int count = 0;
    while (HandleObjectInfo* record = HandleObjectInfo::TakeIdleCandidate()) {
        if (!record->IsIdleCacheEntry()) continue;
        FlushCachedObject(HandleBase(record));
        ++count;
    }
    return count;
}

int ObjCacheMgr::FlushAll() {
    // An object that goes, in either way, may have held the last lock on another.
    do {
        HandleObjectInfo::FreeUnreferenced();
    } while (UnloadAllUnloadable() > 0);

    const int count = FlushIdleEntries();
    HandleObjectInfo::FreeUnreferenced();
    return count;
}

void ObjCacheMgr::ClearNonPurgable() {
    for (HandleObjectInfo& record : HandleObjectInfo::GetAll()) {
        if (record.IsCachedNonPurgable()) record.SetNonPurgable(false);
    }
}

void ObjCacheMgr::ManageMemory() {
    if (std::exchange(mbManagingMemory, true)) return;
    FreeMemoryIfShort();
    FlushIdleEntries();
    mbManagingMemory = false;
}

void ObjCacheMgr::FreeMemoryIfShort() {
    if (GetFreeBytes() >= kLowMemory) return;
    Log("ObjCacheMgr::ManageMemory: Freeing memory...\n");
    while (GetFreeBytes() < kComfortableMemory) {
        const std::uint32_t used = Heap::GetUsedBytes();
        // A round that frees nothing would be repeated for ever.
        if (ReclaimMemoryAbove(used - kComfortableMemory, kAllHeaps) || Heap::GetUsedBytes() == used) break;
    }
}

bool ObjCacheMgr::ReclaimMemory(std::uint32_t bytes, int heap, const MetaClassDescription* type) {
    const std::uint32_t before = Heap::GetHeapUsedBytes(heap);
    const std::uint32_t target = before - std::min(before, bytes);

    HandleObjectInfo::OrderForReclaim(type);
    bool reached = false;
    HandleObjectInfo::GetAll().ForEach([&](HandleObjectInfo& record) {
        if (reached || !record.IsReclaimable() || (type && record.GetClassDescription() != type)) return;
        record.Unload();
        reached = Heap::GetHeapUsedBytes(heap) <= target;
    });
    FlushIdleEntries();
    HandleObjectInfo::FreeUnreferenced();

    const std::uint32_t after = Heap::GetHeapUsedBytes(heap);
    Log("Reclaimed {} bytes from heap {} ({} bytes requested) : \n", before - after, heap, bytes);
    if (after > target) Log("Failed to reclaim requested memory!\n");
    return after < target;
}

bool ObjCacheMgr::ReclaimMemoryAbove(std::uint32_t limit, int heap, const MetaClassDescription* type) {
    const std::uint32_t used = Heap::GetHeapUsedBytes(heap);
    return used <= limit || ReclaimMemory(used - limit, heap, type);
}

void ObjCacheMgr::Update() {
    ManageMemory();
    HandleObjectInfo::FreeUnreferenced();
}

void ObjCacheMgr::UpdateLoadingProgress() {
    if (!spInstance) return;
    // Called at every default serialisation, so the usual case, no listener, costs a test.
    if (!spInstance->mProgressListeners.IsEmpty()) {
        const int progress = 0;
        spInstance->mProgressListeners.Call({&progress, &FindTypeOrBlank<int>()});
    }
    if (spInstance->mpProgressHook) spInstance->mpProgressHook();
}

}  // namespace kestrune
