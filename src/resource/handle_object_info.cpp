#include "resource/handle_object_info.h"

#include <algorithm>

#include "core/console.h"
#include "files/file_system.h"
#include "meta/describe.h"
#include "resource/obj_cache_mgr.h"

namespace kestrune {
namespace {

// A record joins one of the two short lists as it becomes idle or unreferenced, so that neither the flush
// before each load nor the sweep has to look at all of them. It may have been taken up again since.
struct Records {
    LinkedList<HandleObjectInfo> mAll;
    LinkedList<HandleObjectInfo, 1> mIdle;
    LinkedList<HandleObjectInfo, 1> mUnreferenced;
    std::uint64_t mCreatedCount = 0;
};

// Never destroyed: handles may outlive every static.
Records& GetRecords() {
    static auto& records = *new Records;
    return records;
}

int GetFrame() {
    return GetFrameClock().GetFrameNumber();
}

}  // namespace

HandleObjectInfo::HandleObjectInfo(std::string_view name, ObjectRef object)
    : mObjectName(name),
      mpObject(object.mpObject),
      mpType(object.mpType),
      mCreationOrder(++GetRecords().mCreatedCount) {
    GetRecords().mAll.PushBack(this);
}

HandleBase HandleObjectInfo::Create(std::string_view name, ObjectRef object) {
    return HandleBase(new HandleObjectInfo(name, object));
}

HandleBase HandleObjectInfo::Create(std::string_view name, OwnedObject object) {
    const HandleBase handle = Create(name, ObjectRef{object.get(), object.get_deleter().mpType});
    handle.GetRecord()->mpOwnedObject = std::move(object);
    return handle;
}

void HandleObjectInfo::SetName(std::string_view name) {
    if (IsCached()) GetObjectCache().RemoveObjectInfo(HandleBase(this));
    mObjectName = String(name);
}

void HandleObjectInfo::SetObject(OwnedObject object) {
    if (!object) return;
    const OwnedObject old = std::exchange(mpOwnedObject, std::move(object));
    mpObject = mpOwnedObject.get();
    mpType = mpOwnedObject.get_deleter().mpType;
    SetLoadState(kLoaded);
    if (!IsCached()) return;

    // A lock that AddToCache itself takes has run the operation already.
    const bool wasLocked = mLockCount > 0;
    Meta::AddToCache(GetRef(), *this);
    if (wasLocked && mLockCount > 0) Meta::ResourceLock(GetRef());
}

void HandleObjectInfo::ForgetObject() {
    if (OwnsObject()) return;
    mpObject = nullptr;
    SetLoadState(0);
}

void HandleObjectInfo::DeleteObject() {
    mpObject = nullptr;
    mpOwnedObject.reset();
}

void HandleObjectInfo::SetLoadState(std::uint32_t state) {
    mFlags.Clear(kLoadState);
    mFlags.Set(state);
    NoteIfUnused();
}

void HandleObjectInfo::MarkLoadNotAttempted() {
    SetLoadState(kLoadNotAttempted);
}

void HandleObjectInfo::SetNonPurgable(bool nonPurgable) {
    mFlags.Set(kNonPurgable, nonPurgable);
    NoteIfUnused();
}

void* HandleObjectInfo::LoadOnDemand() {
    if (!mObjectName.empty() && mFlags.Has(kLoadNotAttempted | kUnloaded)) Load();
    return mpObject;
}

bool HandleObjectInfo::Load(std::string_view fileName) {
    if (mFlags.Has(kLoading | kLoadFailed)) return false;
    return mFlags.Has(kLoaded) || Read(fileName);
}

bool HandleObjectInfo::Revert(std::string_view fileName) {
    return !IsLoading() && Read(fileName);
}

bool HandleObjectInfo::Read(std::string_view fileName) {
    if (!mpType) return false;
    const HandleBase keep(this);
    Meta::LoadInfo info{fileName.empty() ? mObjectName : String(fileName)};

    mFlags.Set(kLoading);
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) cache->ManageMemory();
    ObjCacheMgr::UpdateLoadingProgress();
    Meta::Load(ObjectRef{nullptr, mpType}, info);

    const bool borrowed = info.mbLoaded && !info.mpObject && info.mBorrowedObject.mpObject;
    const bool loaded = info.mbLoaded && (info.mpObject || borrowed);
    if (borrowed) {
        DeleteObject();
        mpObject = info.mBorrowedObject.mpObject;
        mpType = info.mBorrowedObject.mpType;
        SetLoadState(kLoaded);
    } else if (loaded) {
        SetObject(std::move(info.mpObject));
        if (!fileName.empty()) Meta::SetObjectName(GetRef(), mObjectName);
        Log(Channel::kCache.AtLevel(2), "Loaded: {}\n", mObjectName);
    } else {
        SetLoadState(mpObject ? kLoaded : kLoadFailed);
        Log(Channel::kCache.AtLevel(1), "Failed to load: {}\n", mObjectName);
    }
    mFlags.Clear(kLoading);
    mLoadFrame = GetFrame();
    return loaded;
}

bool HandleObjectInfo::Unload() {
    if (!OwnsObject() || mLockCount > 0) return false;
    if (mFlags.Has(kNonPurgable | kLoadNotAttempted | kLoadFailed | kLoading)) return false;

    Log(Channel::kNone.AtLevel(2), "HandleObjectInfo::Unload : Unloading: {} ({} frames old.)\n", mObjectName,
        GetFrame() - mLastUsedFrame);
    const HandleBase keep(this);
    SetLoadState(kUnloaded | kLoadNotAttempted);
    Touch();
    DeleteObject();
    mUnloadFrame = GetFrame();
    return true;
}

bool HandleObjectInfo::QuickSave() {
    const HandleBase keep(this);
    if (IsCached()) Load();

    String path = mObjectName;
    if (!FileSysBase::Get() || !GetFileSystem().IsQualifiedPathName(path)) {
        Log(Channel::kFileSystem, "HandleObjectInfo::QuickSave: No file named \"{}\" could be found!\n",
            mObjectName);
        return false;
    }
    if (!mpSaveFunction) return Write(path);
    if (!mpSaveFunction()) return false;
    Log(Channel::kFileSystem, "HandleObjectInfo::QuickSave: Saved to \"{}\".\n", mObjectName);
    return true;
}

bool HandleObjectInfo::Write(std::string_view path) {
    MetaStream stream;
    if (!GetObject() || !stream.Open(path, MetaStream::eWrite)) return false;

    // An object that declines to be stored would leave an empty file.
    if (Meta::Serialize(GetRef(), stream) == MetaResult::eDone) return stream.Close();
    stream.Discard();
    return false;
}

bool HandleObjectInfo::RequestFile(int priority) const {
    if (mFlags.Has(kLoaded | kLoadFailed)) return mFlags.Has(kLoaded);
    return FileSysBase::Get() && GetFileSystem().RequestFile(mObjectName, priority);
}

void HandleObjectInfo::ModifyLockCount(int delta) {
    const int old = std::exchange(mLockCount, mLockCount + delta);
    if (!mpObject) return;
    if (old == 0 && mLockCount > 0) {
        Meta::ResourceLock(GetRef());
    } else if (old > 0 && mLockCount == 0) {
        Meta::ResourceUnlock(GetRef());
    }
}

void HandleObjectInfo::ScriptLock() {
    ++mScriptLockCount;
    ModifyHandleCount(+1);
}

void HandleObjectInfo::ScriptUnlock() {
    --mScriptLockCount;
    ModifyHandleCount(-1);
}

void HandleObjectInfo::NoteIfUnused() {
    if (mHandleCount == 0) {
        GetRecords().mUnreferenced.PushBack(this);
    } else if (IsIdleCacheEntry()) {
        GetRecords().mIdle.PushBack(this);
    }
}

HandleObjectInfo* HandleObjectInfo::TakeIdleCandidate() {
    return GetRecords().mIdle.PopFront();
}

const LinkedList<HandleObjectInfo>& HandleObjectInfo::GetAll() {
    return GetRecords().mAll;
}

void HandleObjectInfo::FreeUnreferenced() {
    while (HandleObjectInfo* record = GetRecords().mUnreferenced.PopFront()) {
        if (record->mHandleCount != 0) continue;
        if (record->OwnsObject()) {
            // The object's destructor may use the record, which comes up again when this handle goes.
            const HandleBase keep(record);
            record->DeleteObject();
        } else {
            delete record;
        }
    }
}

void HandleObjectInfo::OrderForReclaim(const MetaClassDescription* type) {
    LinkedList<HandleObjectInfo>& all = GetRecords().mAll;
    std::vector<HandleObjectInfo*> records;
    for (HandleObjectInfo& record : all) {
        if (record.IsReclaimable()) records.push_back(&record);
    }
    std::ranges::stable_sort(records, std::greater(), &HandleObjectInfo::GetLastUsedFrame);
    for (HandleObjectInfo* record : records) {
        all.Insert(!type || record->mpType == type ? all.GetHead() : nullptr, record);
    }
}

void Describe(TypeBuilder<HandleObjectInfo>& type) {
    type.Refuse(LifeCycle::kAll)
        .Member("mObjectName", &HandleObjectInfo::mObjectName)
        .Member("mFlags", &HandleObjectInfo::mFlags)
        .Member("mHandleCount", &HandleObjectInfo::mHandleCount)
        .Member("mLockCount", &HandleObjectInfo::mLockCount);
    type.On(Meta::ScriptLock, &HandleObjectInfo::ScriptLock)
        .On(Meta::ScriptUnlock, &HandleObjectInfo::ScriptUnlock)
        .On(Meta::ToString, [](const HandleObjectInfo& record, String& text) { text = record.GetName(); });
    type.On(Meta::GetObjectName, [](const HandleObjectInfo& record, String& name) {
        name = "Cached Object: " + record.GetName();
    });
}

}  // namespace kestrune
