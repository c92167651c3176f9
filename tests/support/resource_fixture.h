#pragma once

#include "props/property_set.h"
#include "resource/handle_types.h"
#include "resource/obj_cache_mgr.h"
#include "support/meta_fixture.h"
#include "support/stream_files.h"

namespace kestrune {

// Adds the object cache, handles and property sets. The base of the fixtures of the layers above them.
class ResourceFixture : public MetaFixture {
protected:
    ResourceFixture() {
        RegisterResourceTypes();
        RegisterPropertyTypes();
    }

    // Puts the object's file into the game folder. The cache hears nothing of it.
    template <class T>
    void WriteResource(std::string_view name, const T& object) {
        mGame.Write(name, WriteStreamFile(RefTo(object)));
    }

    // A new, empty object in the cache, without a file.
    template <class T>
    Handle<T> CacheNew(std::string_view name) {
        return mCache.CacheObject(name, std::make_unique<T>());
    }

    ObjCacheMgr mCache;
};

}  // namespace kestrune
