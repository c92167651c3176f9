// The group "LuaScene": requests to open, add and remove scenes, which the next frame carries out; new scene
// files; and the records, cameras and keys of scenes. A scene argument is a name (the extension "scene" put
// on), a scene handle's table or an agent's table; without a scene a function does nothing.

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "api/typed_object.h"
#include "core/console.h"
#include "files/file_system.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "resource/obj_cache_mgr.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "script/script_manager.h"
#include "walk/walk_boxes.h"

namespace kestrune {
namespace {

constexpr std::string_view kSceneExtension = "scene";

Scene* SceneArgument(ScriptCall& call, int index) {
    return LuaToScene(call.GetState(), index);
}

String SceneName(ScriptCall& call, int index) {
    String name = call.Text(index);
    name.SetExtension(kSceneExtension);
    return name;
}

Handle<PropertySet> SetArgument(ScriptCall& call, int index) {
    return Handle<PropertySet>(call.Resource(index, FindTypeOrBlank<PropertySet>(), kDefaultExtensionMarker));
}

// A start text gets "()" unless it holds a "(" already.
String StartText(ScriptCall& call) {
    if (!call.IsString(2)) return {};
    String text = call.Text(2);
    if (text.find('(') == String::npos) text += "()";
    return text;
}

// SceneOpen(name, start): replaces every active scene next frame, running the start text as SceneAdd does;
// without a start, "name()" runs, the name without its extension
int SceneOpen(ScriptCall& call) {
    const String name = SceneName(call, 1);
    String start = StartText(call);
    if (call.GetArgumentCount() < 2) {
        const std::size_t dot = name.rfind('.');
        start = String(name.substr(0, dot)) + "()";
    }
    Scene::SetPendingOpen(name, start);
    return call.Return();
}

// SceneAdd(scene, start): the scene joins the active ones at the next frame, running the start text, to which
// "()" is added unless it has a "("; unlike SceneOpen, without a start nothing runs
int SceneAdd(ScriptCall& call) {
    const String name = SceneName(call, 1);
    Scene::QueueAdd(name, StartText(call));
    return call.Return();
}

// SceneRemove(scene): the scene and its agents go at the next frame
int SceneRemove(ScriptCall& call) {
    Scene::QueueRemove(SceneName(call, 1));
    return call.Return();
}

// SceneRemoveAll(): every scene goes at once, and the conversations with them
int SceneRemoveAll(ScriptCall& call) {
    call.KeepArguments();
    const int results = call.Return();
    Scene::RemoveAll();
    return results;
}

// ScenePrepareToRender(name): the scene's shown render objects prepare now, once per scene.
int ScenePrepareToRender(ScriptCall& call) {
    if (Scene* scene = Scene::FindScene(SceneName(call, 1))) scene->PrepareToRender();
    return call.Return();
}

// SceneCreate(file, scene agent's set, hidden) -> whether the file was written
int SceneCreate(ScriptCall& call) {
    const int count = call.GetArgumentCount();
    const String fileName = call.Text(1);
    const Handle<PropertySet> properties =
        count < 2 ? Handle<PropertySet>(std::string_view("module_scene.prop")) : SetArgument(call, 2);
    const bool hidden = count > 2 && call.Bool(3);
    call.BeginResults();
    if (!properties.GetObject()) {
        Log(Channel::kScriptError, "Unable to find scene agent properties; failed to create {}.\n",
            fileName.FileName());
        return call.Return(false);
    }
    // A bare name goes to the game data, as new resources do, so that the scene can be opened next.
    const FileSysBase* files = FileSysBase::Get();
    const String target = fileName.Directory().empty() && files
                              ? String(files->GetDirectoryName(DirectoryIndex::eGameData) + fileName)
                              : fileName;
    MetaStream stream;
    if (!stream.Open(target, MetaStream::eWrite)) return call.Return(false);
    Scene scene;
    scene.mName = fileName.FileName();
    Scene::AgentInfo* info = scene.AddAgentInfo(scene.mName, properties, {}, {}, false);
    if (hidden) {
        scene.SetHidden(true);
        if (info) info->mAgentSceneProps.Set(kSceneStartVisibility, false);
    }
    // Reported only once the file is in place.
    if (Meta::Serialize(RegisteredRef(scene), stream) == MetaResult::eFailed || !stream.Close()) {
        stream.Discard();
        return call.Return(false);
    }
    Log(Channel::kFileSystem, "Created \"{}\".\n", fileName);
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) cache->RetryFailedLoad(scene.mName);
    return call.Return(true);
}

// SceneIsActive(name): the name as it stands, any letter case
int SceneIsActive(ScriptCall& call) {
    return call.Return(Scene::IsSceneActive(call.Text(1)));
}

void PushSceneHandle(ScriptCall& call, const Scene* scene) {
    if (!scene || ScriptManager::PushObject(call.GetState(), scene->GetHandle()) == 0) call.Push(Nil{});
}

// SceneFind(scene) -> the scene, loaded on demand but not made active, or nil
int SceneFind(ScriptCall& call) {
    const Scene* scene = SceneArgument(call, 1);
    call.BeginResults();
    PushSceneHandle(call, scene);
    return call.GetResultCount();
}

// SceneGetBottomScene() -> the first active scene that is not hidden, or nil
int SceneGetBottomScene(ScriptCall& call) {
    call.KeepArguments();
    call.BeginResults();
    PushSceneHandle(call, Scene::GetBottomScene());
    return call.GetResultCount();
}

// SceneGetActiveSceneNames() -> the name of each active scene, in list order
int SceneGetActiveSceneNames(ScriptCall& call) {
    call.KeepArguments();
    call.BeginResults();
    // The names are taken first: each that goes into the table may run a script's finalizer, which may remove
    // and unload the scenes.
    std::vector<String> names;
    for (const Scene& scene : Scene::GetActiveScenes()) names.push_back(scene.GetName());
    lua_State* state = call.GetState();
    lua_newtable(state);
    int key = 1;
    for (const String& name : names) {
        lua_pushstring(state, name.c_str());
        lua_rawseti(state, -2, key++);
    }
    return call.GetResultCount();
}

// SceneHide(scene, hidden)
int SceneHide(ScriptCall& call) {
    Scene* scene = SceneArgument(call, 1);
    const bool hidden = call.Bool(2);
    if (scene) scene->SetHidden(hidden);
    return call.Return();
}

// SceneIsHidden(scene) -> whether it is hidden, or nil without the scene
int SceneIsHidden(ScriptCall& call) {
    const Scene* scene = SceneArgument(call, 1);
    return scene ? call.Return(scene->mbHidden) : call.Return(Nil{});
}

// SceneGetCamera(scene) -> the agent of the scene's current camera, or nil
int SceneGetCamera(ScriptCall& call) {
    Scene* scene = SceneArgument(call, 1);
    call.BeginResults();
    Camera* camera = scene ? scene->GetCamera() : nullptr;
    if (!camera) {
        call.Push(Nil{});
    } else if (Agent* agent = camera->GetAgent()) {
        PushAgent(call, agent);
    }
    return call.GetResultCount();
}

// SceneGetReferencedScene(scene, index from 0) -> the referenced scene's own object, or nil
int SceneGetReferencedScene(ScriptCall& call) {
    const Scene* scene = SceneArgument(call, 1);
    const int index = call.Has(2) ? call.Int(2) : 0;
    if (!scene || !scene->GetReferencedScenes().IsValidIndex(index)) return call.Return(Nil{});
    Scene* referenced = scene->GetReferencedScenes()[index].GetObject();
    if (!referenced) return call.Return(Nil{});
    return call.Return(ScriptManager::GetScriptObject(referenced, FindType<Scene>()));
}

// SceneAddReference(scene, other): the scene takes in the agents of the other scene file
int SceneAddReference(ScriptCall& call) {
    const Handle<Scene> referenced(call.Resource(2, FindTypeOrBlank<Scene>(), kDefaultExtensionMarker));
    // Loading the other scene may run the loading call, whose script may read this one again: it is found
    // after.
    const bool loaded = referenced.GetObject() != nullptr;
    Scene* scene = SceneArgument(call, 1);
    if (scene && loaded) scene->AddReferencedScene(referenced);
    return call.Return();
}

// Writes a key of the scene agent's own set; a scene without one is left alone.
template <class T>
void SetSceneKey(Scene* scene, Symbol key, const T& value) {
    const Agent* agent = scene ? scene->GetSceneAgent() : nullptr;
    if (PropertySet* set = agent ? agent->GetProps() : nullptr) set->Set(key, value);
}

// SceneSetRenderPriority(scene, priority): a scene of a higher priority is drawn and picked over the others
int SceneSetRenderPriority(ScriptCall& call) {
    Scene* scene = SceneArgument(call, 1);
    SetSceneKey(scene, kSceneRenderPriorityKey, call.Int(2));
    return call.Return();
}

// SceneSetWalkBoxes(scene, walkBoxes): the floor that the scene's agents walk on
int SceneSetWalkBoxes(ScriptCall& call) {
    const Handle<WalkBoxes> walkBoxes(
        call.Resource(2, FindTypeOrBlank<WalkBoxes>(), kDefaultExtensionMarker));
    // Loading the floor may run the loading call, whose script may read the scene again: it is found after.
    const bool loaded = walkBoxes.GetObject() != nullptr;
    Scene* scene = SceneArgument(call, 1);
    if (loaded) SetSceneKey(scene, kWalkBoxesKey, walkBoxes);
    return call.Return();
}

// SceneGetAgents(scene) -> the live agents of its records, in list order
int SceneGetAgents(ScriptCall& call) {
    const Scene* scene = SceneArgument(call, 1);
    call.BeginResults();
    std::vector<WeakPtr<Agent>> agents;
    if (scene) {
        for (const Scene::AgentInfo& info : scene->GetAgentList()) {
            if (info.mpAgent) agents.emplace_back(info.mpAgent.Get());
        }
    }
    PushAgentList(call.GetState(), agents);
    return call.GetResultCount();
}

// SceneGetAgentNames(scene) -> the names of every record, live or not, in byte order
int SceneGetAgentNames(ScriptCall& call) {
    const Scene* scene = SceneArgument(call, 1);
    call.BeginResults();
    if (!scene) return call.GetResultCount();
    std::vector<String> names = scene->GetAgentNames();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    lua_State* state = call.GetState();
    if (ScriptManager::IsTextMode()) {
        for (const String& name : names) call.Push(name);
        return call.GetResultCount();
    }
    lua_newtable(state);
    int key = 1;
    for (const String& name : names) {
        lua_pushstring(state, name.c_str());
        lua_rawseti(state, -2, key++);
    }
    return call.GetResultCount();
}

// SceneGetSceneAgent(scene) -> the agent that stands for the scene itself, or nil
int SceneGetSceneAgent(ScriptCall& call) {
    const Scene* scene = SceneArgument(call, 1);
    call.BeginResults();
    Agent* agent = scene ? scene->GetSceneAgent() : nullptr;
    if (scene && !agent)
        Log(Channel::kScriptError, "Unable to get scene agent for scene named '{}'.\n", scene->GetName());
    PushAgent(call, agent);
    return call.GetResultCount();
}

// SceneGetAgentSceneProps(scene, agent or name) -> the record's set
int SceneGetAgentSceneProps(ScriptCall& call) {
    String name;
    if (call.IsString(2)) {
        name = call.Text(2);
    } else if (const Agent* agent = ScriptObjectAs<Agent>(call.GetState(), 2)) {
        name = agent->GetName();
    }
    const Scene* scene = SceneArgument(call, 1);
    call.BeginResults();
    const Handle<PropertySet> props =
        scene && scene->FindAgentInfo(name) ? scene->GetAgentSceneProps(name) : Handle<PropertySet>();
    if (ScriptManager::PushObject(call.GetState(), props) == 0) call.Push(Nil{});
    return call.GetResultCount();
}

// SceneAddAgent(scene, name, properties): records an agent of that class in the scene
int SceneAddAgent(ScriptCall& call) {
    const String name = call.Text(2);
    const Handle<PropertySet> properties = SetArgument(call, 3);
    // The set's load may run the loading call, whose script may read the scene again: the scene is found
    // after.
    if (!properties.GetObject()) return call.Return();
    Scene* scene = SceneArgument(call, 1);
    if (scene) scene->AddAgent(name, properties);
    return call.Return();
}

// SceneCaptureAgentInfo(scene, agent, what): the scene records the agent as it is, 1 its placement, 2 its
// visibility, else both
int SceneCaptureAgentInfo(ScriptCall& call) {
    Scene* scene = SceneArgument(call, 1);
    Agent* agent = LuaToAgent(call.GetState(), 2);
    const int read = call.Has(3) ? call.Int(3) : 0;
    const std::uint32_t what = read == 1 || read == 2 ? static_cast<std::uint32_t>(read) : Scene::kAll;
    if (scene && agent) scene->CaptureAgentInfo(agent, what);
    return call.Return();
}

// SceneRestoreAllAgents(scene): every agent goes back to what the scene records of it
int SceneRestoreAllAgents(ScriptCall& call) {
    Scene* scene = SceneArgument(call, 1);
    call.Return();
    if (scene) scene->RestoreAllAgents(Scene::kAll);
    return 0;
}

// Sets a start key of an existing record; no record is made.
template <class T>
void SetStartKey(Scene* scene, const String& name, Symbol key, const T& value) {
    Scene::AgentInfo* info = scene ? scene->FindAgentInfo(name) : nullptr;
    if (info) info->mAgentSceneProps.Set(key, value);
}

// SceneSetAgentStartPosition(scene, agent, x, y, z): where the scene places the agent when it is made
int SceneSetAgentStartPosition(ScriptCall& call) {
    const String name = call.Text(2);
    const Vector3 position{call.Number(3), call.Number(4), call.Number(5)};
    Scene* scene = SceneArgument(call, 1);
    SetStartKey(scene, name, kSceneStartPosition, position);
    return call.Return();
}

// SceneSetAgentStartQuaternion(scene, agent, x, y, z, w): how the scene turns the agent when it is made
int SceneSetAgentStartQuaternion(ScriptCall& call) {
    const String name = call.Text(2);
    const Quaternion rotation{call.Number(3), call.Number(4), call.Number(5), call.Number(6)};
    Scene* scene = SceneArgument(call, 1);
    SetStartKey(scene, name, kSceneStartQuaterion, rotation);
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"SceneOpen", Bind<SceneOpen>},
    {"SceneAdd", Bind<SceneAdd>},
    {"SceneRemove", Bind<SceneRemove>},
    {"SceneRemoveAll", Bind<SceneRemoveAll>},
    {"ScenePrepareToRender", Bind<ScenePrepareToRender>},
    {"SceneCreate", Bind<SceneCreate>},
    {"SceneIsActive", Bind<SceneIsActive>},
    {"SceneFind", Bind<SceneFind>},
    {"SceneGetBottomScene", Bind<SceneGetBottomScene>},
    {"SceneGetActiveSceneNames", Bind<SceneGetActiveSceneNames>},
    {"SceneHide", Bind<SceneHide>},
    {"SceneIsHidden", Bind<SceneIsHidden>},
    {"SceneGetCamera", Bind<SceneGetCamera>},
    {"SceneGetReferencedScene", Bind<SceneGetReferencedScene>},
    {"SceneAddReference", Bind<SceneAddReference>},
    {"SceneSetRenderPriority", Bind<SceneSetRenderPriority>},
    {"SceneGetAgents", Bind<SceneGetAgents>},
    {"SceneGetAgentNames", Bind<SceneGetAgentNames>},
    {"SceneGetSceneAgent", Bind<SceneGetSceneAgent>},
    {"SceneGetAgentSceneProps", Bind<SceneGetAgentSceneProps>},
    {"SceneAddAgent", Bind<SceneAddAgent>},
    {"SceneCaptureAgentInfo", Bind<SceneCaptureAgentInfo>},
    {"SceneRestoreAllAgents", Bind<SceneRestoreAllAgents>},
    {"SceneSetAgentStartPosition", Bind<SceneSetAgentStartPosition>},
    {"SceneSetAgentStartQuaternion", Bind<SceneSetAgentStartQuaternion>},
    {"SceneSetWalkBoxes", Bind<SceneSetWalkBoxes>},
};

}  // namespace

ScriptFunctionGroup gLuaScene{"LuaScene", gFunctions};

}  // namespace kestrune
