// The group "LuaAnimation": new animation files, their keys, and playing animations on agents through the
// agent's animation manager and a controller of their own. An animation argument is a name (the extension
// "anm" put on) or an animation handle's table.

#include "anim/animation.h"
#include "anim/playback_controller.h"
#include "anim/skeleton.h"
#include "api/controller_script.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "api/typed_object.h"
#include "core/console.h"
#include "files/directory.h"
#include "files/file_system.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "resource/obj_cache_mgr.h"
#include "scene/agent.h"
#include "scene/animation_manager.h"
#include "script/conversion.h"
#include "script/push_value.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

Handle<Animation> AnimationHandle(ScriptCall& call, int index) {
    return Handle<Animation>(call.Resource(index, FindTypeOrBlank<Animation>(), kDefaultExtensionMarker));
}

Animation* AnimationArgument(ScriptCall& call, int index) {
    return AnimationHandle(call, index).GetObject();
}

String NameArgument(ScriptCall& call, int index) {
    return call.IsString(index) ? call.Text(index) : String();
}

// The key mode when the count reaches the index, else stepped.
int KeyMode(ScriptCall& call, int index) {
    return call.GetArgumentCount() >= index ? LuaToKeyMode(call.GetState(), index) : 1;
}

// AnimationCreate(name) -> whether a new, empty animation was written; an existing file is kept
int AnimationCreate(ScriptCall& call) {
    String name = call.Text(1);
    call.BeginResults();
    if (name.empty() || !FindType<Animation>()) return call.Return(false);
    name.SetExtension("anm");
    String folder = name.Directory();
    const String fileName = name.FileName();
    FileSysBase* files = FileSysBase::Get();
    if (!files || fileName.empty()) return call.Return(false);
    folder.ReplaceForwardSlashes();
    // The folder that is tested is the one that is written to.
    if (folder.empty()) folder = files->GetDirectoryName(DirectoryIndex::eGameData) + "Animations\\";
    FileSys_Directory* directory = files->CreateDirectoryTree(folder);
    if (!directory || directory->HasFile(fileName)) return call.Return(false);
    files->SetCurrentDirectory(directory);

    Animation animation;
    animation.mName = Symbol(fileName);
    MetaStream stream;
    const String target = folder + fileName;
    const bool written = stream.Open(target, MetaStream::eWrite) &&
                         Meta::Serialize(RegisteredRef(animation), stream) != MetaResult::eFailed &&
                         stream.Close();
    if (!written) {
        stream.Discard();
        return call.Return(false);
    }
    Log("Created: \"{}\".\n", target);
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) cache->RetryFailedLoad(fileName);
    return call.Return(true);
}

// AnimationGetName(animation) -> its name as a symbol, which SymbolStringCompare compares with a text, or nil
// without an animation
int AnimationGetName(ScriptCall& call) {
    const Animation* animation = AnimationArgument(call, 1);
    call.BeginResults();
    if (animation) {
        PushValue(call.GetState(), RegisteredRef(animation->mName));
    } else {
        call.Push(Nil{});
    }
    return call.GetResultCount();
}

// AnimationGetLength(animation) -> its length in seconds; 0 without one
int AnimationGetLength(ScriptCall& call) {
    const Animation* animation = AnimationArgument(call, 1);
    return call.Return(animation ? animation->mLength : 0.0f);
}

// AnimationClear(animation) -> whether there was one to empty; its length becomes 0
int AnimationClear(ScriptCall& call) {
    Animation* animation = AnimationArgument(call, 1);
    if (animation) {
        animation->Clear();
        animation->mLength = 0.0f;
    }
    return call.Return(animation != nullptr);
}

// AnimationFinalize(animation) -> whether there was one; its keys then begin at 0, and its length spans them
int AnimationFinalize(ScriptCall& call) {
    Animation* animation = AnimationArgument(call, 1);
    if (animation) animation->Finalize();
    return call.Return(animation != nullptr);
}

// AnimationHomogenize(animation, skeleton) -> whether both were there to make the tracks fit the skeleton
int AnimationHomogenize(ScriptCall& call) {
    const Handle<Animation> handle = AnimationHandle(call, 1);
    const Handle<Skeleton> skeleton(call.Resource(2, FindTypeOrBlank<Skeleton>(), kDefaultExtensionMarker));
    // Either load may run the loading call, whose script may read the other again: both are found after.
    (void)handle.GetObject();
    (void)skeleton.GetObject();
    Animation* animation = handle.GetObject();
    if (!animation || !skeleton.GetObject()) return call.Return(false);
    // A skeleton that no agent has used yet has no homogenizing rotations.
    skeleton.GetObject()->ComputeRestPose();
    animation->Homogenize(skeleton);
    return call.Return(true);
}

// AnimationAddPositionKey(animation, node, time, position, mode = stepped) -> whether the key went in
int AnimationAddPositionKey(ScriptCall& call) {
    const Handle<Animation> handle = AnimationHandle(call, 1);
    String name = NameArgument(call, 2);
    const float time = call.Number(3);
    const Vector3 position = call.Vector(4);
    const int mode = KeyMode(call, 5);
    Animation* animation = handle.GetObject();
    return call.Return(animation && animation->AddPositionKey(name, position, time, mode));
}

// AnimationAddQuaternionKey(animation, node, time, rotation, mode = stepped) -> whether the key went in
int AnimationAddQuaternionKey(ScriptCall& call) {
    const Handle<Animation> handle = AnimationHandle(call, 1);
    String name = NameArgument(call, 2);
    const float time = call.Number(3);
    Quaternion rotation;
    LuaToQuaternion(call.GetState(), 4, rotation);
    const int mode = KeyMode(call, 5);
    Animation* animation = handle.GetObject();
    return call.Return(animation && animation->AddQuaternionKey(name, rotation, time, mode));
}

// AnimationAddPositionAndQuaternionKey(...) -> true when both keys were added
int AnimationAddPositionAndQuaternionKey(ScriptCall& call) {
    const Handle<Animation> handle = AnimationHandle(call, 1);
    String name = NameArgument(call, 2);
    const float time = call.Number(3);
    const Vector3 position = call.Vector(4);
    Quaternion rotation;
    LuaToQuaternion(call.GetState(), 5, rotation);
    const int mode = KeyMode(call, 6);
    Animation* animation = handle.GetObject();
    if (!animation) return call.Return(false);
    String rotationName = name;
    const bool added = animation->AddPositionKey(name, position, time, mode) &&
                       animation->AddQuaternionKey(rotationName, rotation, time, mode);
    return call.Return(added);
}

// AnimationAddPropertyKey(animation, key, type, time, value, mode = stepped) -> whether the key went in; the
// value is the key's value as text
int AnimationAddPropertyKey(ScriptCall& call) {
    const Handle<Animation> handle = AnimationHandle(call, 1);
    String key = NameArgument(call, 2);
    const String typeName = NameArgument(call, 3);
    const float time = call.Number(4);
    const String value = NameArgument(call, 5);
    const int mode = KeyMode(call, 6);
    Animation* animation = handle.GetObject();
    return call.Return(animation && animation->AddPropertyKey(key, typeName, time, value, mode));
}

enum class Play { eOnce, eAndWait, eLooping };

// PlayAnimation(agent, animation, priority) -> the controller, or nil; the priority counts only as the third
// and last argument
template <Play kPlay>
int PlayOnAgent(ScriptCall& call) {
    const WeakPtr<Agent> held(LuaToAgent(call.GetState(), 1));
    const Handle<Animation> handle = AnimationHandle(call, 2);
    const int priority = kPlay != Play::eLooping && call.GetArgumentCount() == 3 ? call.Int(3) : 0;
    call.BeginResults();
    // Loaded and held before the agent is taken: the load may run the loading call, whose script may remove
    // the agent or read the animation again.
    const HandleLock<Animation> locked(held.Get() ? handle : Handle<Animation>());
    (void)locked.GetObject();
    Agent* agent = held.Get();
    Animation* animation = agent ? locked.GetObject() : nullptr;
    if (!animation) return call.Return(Nil{});
    AnimationManager& manager = agent->GetNode()->GetOrCreateObject<AnimationManager>();
    manager.SetAgent(agent);
    const Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(animation->mLength);
    if (kPlay != Play::eLooping) controller->SetPriority(priority);
    manager.ApplyAnimation(*controller, *animation, AnimationManager::kApplyAll);
    // A name keeps no text, so the controller's name is empty.
    if (kPlay != Play::eOnce) controller->SetName(String());
    controller->Play();
    if (kPlay == Play::eLooping) controller->mFlags.Set(PlaybackController::kLooping);
    if (kPlay == Play::eAndWait)
        return WaitForController(call.GetState(), *controller, &PlaybackController::mEndCallbacks);
    return call.Return(ScriptManager::GetScriptObject(controller.Get(), FindType<PlaybackController>()));
}

ScriptFunctionEntry gFunctions[] = {
    {"AnimationCreate", Bind<AnimationCreate>},
    {"AnimationGetName", Bind<AnimationGetName>},
    {"AnimationGetLength", Bind<AnimationGetLength>},
    {"AnimationClear", Bind<AnimationClear>},
    {"AnimationFinalize", Bind<AnimationFinalize>},
    {"AnimationHomogenize", Bind<AnimationHomogenize>},
    {"AnimationAddPositionKey", Bind<AnimationAddPositionKey>},
    {"AnimationAddQuaternionKey", Bind<AnimationAddQuaternionKey>},
    {"AnimationAddPositionAndQuaternionKey", Bind<AnimationAddPositionAndQuaternionKey>},
    {"AnimationAddPropertyKey", Bind<AnimationAddPropertyKey>},
    // PlayAnimationAndWait(agent, animation, priority): PlayAnimation, and the thread waits until it has
    // ended
    {"PlayAnimationAndWait", Bind<PlayOnAgent<Play::eAndWait>>},
    {"PlayAnimation", Bind<PlayOnAgent<Play::eOnce>>},
    // PlayAnimationLooping(agent, animation) -> the controller, which plays the animation over and over, or
    // nil
    {"PlayAnimationLooping", Bind<PlayOnAgent<Play::eLooping>>},
};

}  // namespace

ScriptFunctionGroup gLuaAnimation{"LuaAnimation", gFunctions};

}  // namespace kestrune
