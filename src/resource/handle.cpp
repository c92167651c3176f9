#include "resource/handle.h"

#include <tuple>

#include "resource/obj_cache_mgr.h"

namespace kestrune {

void HandleBase::SetObject(std::string_view name, const MetaClassDescription* type) {
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    *this = cache ? cache->FindOrCreateObjectInfo(name, type) : HandleBase();
}

void* HandleBase::GetObjectAsBase(const MetaClassDescription* base) const {
    const MetaClassDescription* type = GetClassDescription();
    return type && type->IsDerivedFrom(base) ? type->CastToBase(GetObject(), base) : nullptr;
}

bool HandleBase::IsObjectUncached(const void* object) {
    return !ObjCacheMgr::Get() || !GetObjectCache().FindObjectInfoByObject(object).IsSet();
}

bool operator==(const HandleBase& a, const HandleBase& b) {
    if (a.mpRecord == b.mpRecord) return true;
    return a.mpRecord && b.mpRecord && a.mpRecord->PeekObject() &&
           a.mpRecord->PeekObject() == b.mpRecord->PeekObject();
}

bool operator<(const HandleBase& a, const HandleBase& b) {
    const auto rank = [](const HandleBase& handle) {
        return std::tuple(std::string_view(handle.GetObjectName()),
                          handle.mpRecord ? handle.mpRecord->GetCreationOrder() : 0);
    };
    return rank(a) < rank(b);
}

}  // namespace kestrune
