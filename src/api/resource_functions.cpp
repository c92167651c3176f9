// The group "LuaResource": new resource files and in-memory resources, loading, pinning, reverting, saving
// and deleting them, and manifests of every name that the cache knows.

#include "api/fixed_answers.h"
#include "api/script_groups.h"
#include "api/typed_object.h"
#include "api/user_storage_access.h"
#include "core/console.h"
#include "engine/engine_state.h"
#include "engine/preferences.h"
#include "files/directory.h"
#include "files/file_system.h"
#include "meta/containers/map.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "resource/obj_cache_mgr.h"
#include "script/conversion.h"
#include "script/loading_call.h"
#include "script/lua.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

// Where a new file goes: the user directory, the folder that the name gives, or the game data.
FileSys_Directory* ChooseDirectory(FileSysBase& files, const String& folder, bool inUserDirectory) {
    if (inUserDirectory) {
        files.SetCurrentDirectory(DirectoryIndex::eUser);
        return files.GetDirectory(DirectoryIndex::eUser);
    }
    if (!folder.empty()) return files.CreateDirectoryTree(folder);
    files.SetCurrentDirectory(DirectoryIndex::eGameData);
    return files.GetDirectory(DirectoryIndex::eGameData);
}

// Create(name, inUserDirectory, inMemoryOnly) -> whether the resource was made; a file that exists is kept
int Create(ScriptCall& call) {
    const int count = call.GetArgumentCount();
    String name = call.Text(1);
    const bool inUserDirectory = (count == 2 || count == 3) && call.Bool(2);
    const bool inMemoryOnly = count == 3 && call.Bool(3);
    call.BeginResults();

    name.ReplaceForwardSlashes();
    const String fileName = name.FileName();
    const String folder = name.Directory();
    FileSysBase* files = FileSysBase::Get();
    const MetaClassDescription* type = MetaClassDescription::FindByExtension(fileName.Extension());
    FileSys_Directory* directory = files ? ChooseDirectory(*files, folder, inUserDirectory) : nullptr;
    if (!directory || !type || fileName.empty()) return call.Return(false);

    // The file that is written is the one that is tested.
    const String fullName = inUserDirectory || folder.empty() ? directory->GetName() + fileName : name;
    if (directory->HasFile(fileName)) {
        Log(Channel::kScriptError, "File \"{}\" already exists!\n", fullName);
        return call.Return(false);
    }
    OwnedObject object = type->New();
    if (!object) return call.Return(false);
    Meta::SetObjectName(ObjectRef{object.get(), type}, fileName);

    ObjCacheMgr& cache = GetObjectCache();
    if (inMemoryOnly) {
        // A resource of the name stays, with what scripts hold of it; a name that failed to load gets the new
        // object in its own entry, so that what named it before, a set whose parent it is say, has it too.
        if (HandleBase old = cache.FindObjectInfo(fileName); old.IsSet()) {
            if (!old.GetObject()) old.GetRecord()->SetObject(std::move(object));
            return call.Return(true);
        }
        cache.CreateObjectInfo(String(fileName).ToLower(), std::move(object));
        return call.Return(true);
    }
    MetaStream stream;
    if (!stream.Open(fullName, MetaStream::eWrite)) return call.Return(false);
    const bool written =
        Meta::Serialize(ObjectRef{object.get(), type}, stream) != MetaResult::eFailed && stream.Close();
    if (!written) {
        stream.Discard();
        return call.Return(false);
    }
    Log(Channel::kFileSystem, "Created: \"{}\"\n", fullName);
    cache.RetryFailedLoad(fileName);
    return call.Return(true);
}

// ResourceExists(name) -> whether the cache holds an entry of that name: one that something has asked for,
// loaded or not. The files are not looked at, so a resource that nothing has asked for yet is not one; a
// resource's table is one
int ResourceExists(ScriptCall& call) {
    if (call.IsTable(1)) {
        const ScriptObject* object = call.Object(1);
        return call.Return(object && object->IsLive());
    }
    if (!call.IsString(1)) return call.Return(false);
    const ObjCacheMgr* cache = ObjCacheMgr::Get();
    return call.Return(cache && cache->ResourceExists(String(call.Text(1)).ToLower()));
}

int LoadResource(ScriptCall& call, bool preload) {
    lua_State* state = call.GetState();
    if (call.IsTable(1)) {
        if (ScriptObject* object = call.Object(1)) {
            call.BeginResults();
            object->PushTable(state);
        }
        call.KeepArguments();
        return call.Return();
    }
    if (!call.IsString(1)) return call.Return(Nil{});
    const String name = call.Text(1);
    call.BeginResults();
    const UserStorageAccess counted;
    const MetaClassDescription* type = MetaClassDescription::FindByExtension(name.Extension());
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    const HandleBase handle = cache && type ? cache->FindOrCreateObjectInfo(name, type) : HandleBase();
    if (handle.GetObject()) {
        if (preload && !Succeeded(Meta::LoadDependantResources(RegisteredRef(handle))))
            Log("\"{}\": Failed to load all dependant resources.\n", name);
        ScriptManager::PushObject(state, handle);
    } else {
        Log("{}: Failed to {} \"{}\"\n", ScriptManager::GetScriptLocation(state),
            preload ? "preload" : "load", name);
        call.Push(Nil{});
    }
    return call.GetResultCount();
}

// Load(name) -> the resource, loaded, or nil with a line; a resource's table comes back as it is
int Load(ScriptCall& call) {
    return LoadResource(call, false);
}

// PreLoad(name) -> the resource, loaded with all that it refers to, or nil with a line
int PreLoad(ScriptCall& call) {
    return LoadResource(call, true);
}

// UnloadAll(): unloads every resource that can go
int UnloadAll(ScriptCall& call) {
    call.KeepArguments();
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) cache->FlushAll();
    return call.Return();
}

HandleBase ResourceArgument(ScriptCall& call) {
    return LuaToHandleBase(call.GetState(), 1);
}

// Unload(resource)
int Unload(ScriptCall& call) {
    ResourceArgument(call).Unload();
    return call.Return();
}

// ResourceSetNonPurgable(resource, on): a resource so marked stays loaded when the cache makes room
int ResourceSetNonPurgable(ScriptCall& call) {
    const HandleBase handle = ResourceArgument(call);
    const bool on = call.Bool(2);
    handle.SetNonPurgable(on);
    return call.Return();
}

// Revert(resource, file) -> whether the resource loaded again
int Revert(ScriptCall& call) {
    const HandleBase handle = ResourceArgument(call);
    const String file = call.GetArgumentCount() == 2 ? call.Text(2) : String();
    const UserStorageAccess counted;
    return call.Return(!handle.IsEmpty() && handle.Revert(file));
}

// Save(resource) -> whether it was written over the file that it came from
int Save(ScriptCall& call) {
    const HandleBase handle = ResourceArgument(call);
    const UserStorageAccess counted;
    return call.Return(handle.QuickSave());
}

// SavePrefs(): writes the preferences
int SavePrefs(ScriptCall& call) {
    call.KeepArguments();
    GameEngine::SavePreferences();
    return call.Return();
}

// ResourceSetLoadingCall(function): the function of that name is called while long loads run
int ResourceSetLoadingCall(ScriptCall& call) {
    LoadingCall::SetLoadingCall(call.Text(1));
    return call.Return();
}

// ResourceDelete(resource) -> false when a file of that name remains
int ResourceDelete(ScriptCall& call) {
    HandleBase handle = ResourceArgument(call);
    if (handle.IsEmpty()) return call.Return(false);
    const String name = handle.GetObjectName();
    handle.Unload();
    // The record goes at once, so that a game that deletes its files again and again keeps none of them.
    ScriptManager::ReleaseScriptObject(ScriptManager::FindScriptObject(handle.GetRecord()));
    handle.SetNonPurgable(false);
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) cache->FlushHandle(handle);
    FileSysBase* files = FileSysBase::Get();
    if (!files || name.empty() || !files->FileExists(name)) return call.Return(true);
    const UserStorageAccess counted;
    files->DeleteFile(name);
    return call.Return(!files->FileExists(name));
}

// ResourceGetName(resource) -> its file name; "" for anything else
int ResourceGetName(ScriptCall& call) {
    const ScriptObject* object = call.Object(1);
    if (!object || object->GetClassDescription() != FindType<HandleObjectInfo>() || !object->GetObject())
        return call.Return("");
    return call.Return(static_cast<const HandleObjectInfo*>(object->GetObject())->GetName());
}

// ResourceSaveManifest(file): writes the names of all resources that the cache knows to the file
int ResourceSaveManifest(ScriptCall& call) {
    const String file = call.Text(1);
    call.BeginResults();
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    FileSysBase* files = FileSysBase::Get();
    if (!cache || !files) return call.GetResultCount();
    Set<String> names;
    for (const String& name : cache->GetResourceNames()) names.insert(name);
    files->SetCurrentDirectory(DirectoryIndex::eGameData);
    MetaStream stream;
    if (stream.Open(file, MetaStream::eWrite) &&
        Meta::Serialize(RegisteredRef(names), stream) != MetaResult::eFailed)
        stream.Close();
    return call.GetResultCount();
}

// ResourceLoadManifest(file): loads each resource named in a file that ResourceSaveManifest wrote
int ResourceLoadManifest(ScriptCall& call) {
    const String file = call.Text(1);
    call.BeginResults();
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    FileSysBase* files = FileSysBase::Get();
    if (!cache || !files) return call.GetResultCount();
    files->SetCurrentDirectory(DirectoryIndex::eGameData);
    Set<String> names;
    MetaStream stream;
    if (!stream.Open(file, MetaStream::eRead) ||
        Meta::Serialize(RegisteredRef(names), stream) == MetaResult::eFailed)
        return call.GetResultCount();
    stream.Close();
    for (const String& name : names) {
        const MetaClassDescription* type = MetaClassDescription::FindByExtension(name.Extension());
        const HandleBase handle = type ? cache->FindOrCreateObjectInfo(name, type) : HandleBase();
        if (handle.GetObject() && !Succeeded(Meta::LoadDependantResources(RegisteredRef(handle))))
            Log("\"{}\": Failed to load all dependant resources.\n", name);
    }
    return call.GetResultCount();
}

ScriptFunctionEntry gFunctions[] = {
    {"Create", Bind<Create>},
    {"ResourceExists", Bind<ResourceExists>},
    {"Load", Bind<Load>},
    {"PreLoad", Bind<PreLoad>},
    {"UnloadAll", Bind<UnloadAll>},
    {"Unload", Bind<Unload>},
    {"ResourceSetNonPurgable", Bind<ResourceSetNonPurgable>},
    {"Revert", Bind<Revert>},
    {"Save", Bind<Save>},
    {"SavePrefs", Bind<SavePrefs>},
    {"ResourceSetLoadingCall", Bind<ResourceSetLoadingCall>},
    {"ResourceDelete", Bind<ResourceDelete>},
    {"ResourceGetName", Bind<ResourceGetName>},
    {"ResourceSaveManifest", Bind<ResourceSaveManifest>},
    {"ResourceLoadManifest", Bind<ResourceLoadManifest>},
    {"ResourcePurge", Bind<FixedAnswer::Nothing>},
    {"ResourcePurgeUnreferencedObjects", Bind<FixedAnswer::Nothing>},
    {"ResourcePurgeToCeiling", Bind<FixedAnswer::Nothing>},
};

}  // namespace

ScriptFunctionGroup gLuaResource{"LuaResource", gFunctions};

}  // namespace kestrune
