// A handle names a resource; the cache owns it. The object is loaded when it is first asked for and may be
// unloaded between frames, so keep the handle and ask again, or keep a HandleLock.
//
//     Handle<Chore> hChore("wave.chore");
//     if (Chore* chore = hChore.GetObject()) ...
//
// T may be incomplete. A source file that describes a handle member includes "resource/handle_types.h".

#pragma once

#include <utility>

#include "resource/handle_object_info.h"
#include "resource/resource_classes.h"

namespace kestrune {

// Handles have no move operations, which would carry a record out of a HandleLock without its lock.
class HandleBase {
public:
    constexpr HandleBase() = default;
    explicit HandleBase(HandleObjectInfo* record) { SetObject(record); }
    // Without a class, the name's extension gives it.
    explicit HandleBase(std::string_view name, const MetaClassDescription* type = nullptr) {
        SetObject(name, type);
    }
    HandleBase(const HandleBase& other) : HandleBase(other.mpRecord) {}
    HandleBase& operator=(const HandleBase& other) {
        SetObject(other.mpRecord);
        return *this;
    }
    ~HandleBase() { Clear(); }

    void Clear() { SetObject(nullptr); }
    void SetObject(HandleObjectInfo* record) {
        if (record) record->ModifyHandleCount(+1);
        if (HandleObjectInfo* old = std::exchange(mpRecord, record)) old->ModifyHandleCount(-1);
    }
    // An entry that exists wins over the class, and so does the kind whose own extension the name has
    // (ObjCacheMgr::FindOrCreateObjectInfo). An empty name, or one of no known class, gives the cache's null
    // record; without a cache the handle becomes empty.
    void SetObject(std::string_view name, const MetaClassDescription* type);

    // Null for an empty handle.
    [[nodiscard]] HandleObjectInfo* GetRecord() const { return mpRecord; }
    [[nodiscard]] bool IsEmpty() const { return !mpRecord; }
    // Neither empty nor on the null record.
    [[nodiscard]] bool IsSet() const { return GetClassDescription() != nullptr; }

    // These load on demand, and answer null when there is no object.
    [[nodiscard]] void* GetObject() const { return mpRecord ? mpRecord->GetObject() : nullptr; }
    [[nodiscard]] ObjectRef GetObjectRef() const { return {GetObject(), GetClassDescription()}; }
    // Also null, and nothing is loaded, unless the resource is a T or derives from one.
    template <class T>
    [[nodiscard]] T* As() const {
        const MetaClassDescription* wanted = FindType<T>();
        return static_cast<T*>(GetClassDescription() == wanted ? GetObject() : GetObjectAsBase(wanted));
    }

    // In lower case for an entry of the cache; empty for an empty handle.
    [[nodiscard]] const String& GetObjectName() const {
        return mpRecord ? mpRecord->GetName() : String::EmptyString;
    }
    [[nodiscard]] const MetaClassDescription* GetClassDescription() const {
        return mpRecord ? mpRecord->GetClassDescription() : nullptr;
    }

    // All false for an empty handle. A record outside the cache always counts as loaded.
    [[nodiscard]] bool IsLoaded() const {
        return mpRecord && (!IsCached() || Has(HandleObjectInfo::kLoaded));
    }
    [[nodiscard]] bool IsCached() const { return Has(HandleObjectInfo::kCached); }
    [[nodiscard]] bool HasLoadFailed() const { return Has(HandleObjectInfo::kLoadFailed); }
    [[nodiscard]] bool WasLoadAttempted() const {
        return mpRecord && !Has(HandleObjectInfo::kLoadNotAttempted);
    }
    // Whether the object is there, so that asking for it loads nothing and runs no script.
    [[nodiscard]] bool HoldsObject() const { return mpRecord && mpRecord->PeekObject(); }
    // Whether there is an object to be had. It loads to find out, but trusts a resource that was unloaded.
    [[nodiscard]] bool IsAvailable() const { return Has(HandleObjectInfo::kUnloaded) || GetObject(); }
    [[nodiscard]] bool IsLoadedAnd(bool condition) const { return IsAvailable() && condition; }

    // The record's operations, which do nothing on an empty handle.
    bool QuickSave() const { return mpRecord && mpRecord->QuickSave(); }
    bool Revert(std::string_view fileName = {}) const { return mpRecord && mpRecord->Revert(fileName); }
    bool Unload() const { return mpRecord && mpRecord->Unload(); }
    void SetNonPurgable(bool nonPurgable) const {
        if (mpRecord) mpRecord->SetNonPurgable(nonPurgable);
    }
    void ModifyLockCount(int delta) const {
        if (mpRecord) mpRecord->ModifyLockCount(delta);
    }

    [[nodiscard]] static bool IsObjectUncached(const void* object);

    // The same record, or two that hold the same object.
    friend bool operator==(const HandleBase& a, const HandleBase& b);
    // By name; records of one name, by age.
    friend bool operator<(const HandleBase& a, const HandleBase& b);

private:
    [[nodiscard]] bool Has(std::uint32_t flag) const { return mpRecord && mpRecord->GetFlags().Has(flag); }
    [[nodiscard]] void* GetObjectAsBase(const MetaClassDescription* base) const;

    HandleObjectInfo* mpRecord = nullptr;
};

KESTRUNE_REFLECT(class, HandleBase);

template <class T>
class Handle : public HandleBase {
public:
    constexpr Handle() = default;
    explicit Handle(std::string_view name) : HandleBase(name, &FindTypeOrBlank<T>()) {}
    // These take a record of any class.
    explicit Handle(HandleObjectInfo* record) : HandleBase(record) {}
    explicit Handle(const HandleBase& other) : HandleBase(other) {}

    // Null when the resource cannot be loaded, or is no T.
    [[nodiscard]] T* GetObject() const { return As<T>(); }
};

// The object that a handle held when it was taken. A script may read the resource again, and the cache may
// let it go and load it anew: the handle then holds another object, and what was taken from the old one went
// with it, which HasChanged tells.
template <class T>
class TakenObject {
public:
    // The handle's object; null, and nothing watched, when it has none.
    T* Take(const Handle<T>& handle) {
        mpObject = handle.GetObject();
        mhResource = mpObject ? handle : Handle<T>();
        return mpObject;
    }
    void Clear() { Take(Handle<T>()); }
    // This loads on demand.
    [[nodiscard]] bool HasChanged() const {
        return !mhResource.IsEmpty() && mhResource.GetObject() != mpObject;
    }

private:
    Handle<T> mhResource;
    T* mpObject = nullptr;
};

// A handle that keeps its resource from being unloaded; it does not load it. Never change one through a
// reference to its base. A `HandleLock<void>` locks a resource of any class.
template <class T>
class HandleLock : public Handle<T> {
public:
    constexpr HandleLock() = default;
    explicit HandleLock(std::string_view name) : HandleLock(Handle<T>(name)) {}
    explicit HandleLock(const HandleBase& handle) : Handle<T>(handle) { this->ModifyLockCount(+1); }
    HandleLock(const HandleLock& other) : HandleLock(static_cast<const HandleBase&>(other)) {}
    ~HandleLock() { Clear(); }

    // The new resource is locked before the old one is let go.
    HandleLock& operator=(const HandleBase& handle) {
        if (handle.GetRecord() == this->GetRecord()) return *this;
        if (this->IsEmpty()) {
            HandleBase::operator=(handle);
            this->ModifyLockCount(+1);
            return *this;
        }
        const HandleBase old = *this;
        HandleBase::operator=(handle);
        this->ModifyLockCount(+1);
        old.ModifyLockCount(-1);
        return *this;
    }
    HandleLock& operator=(const HandleLock& other) { return *this = static_cast<const HandleBase&>(other); }

    void Clear() { *this = HandleBase(); }

private:
    using HandleBase::SetObject;
};

}  // namespace kestrune
