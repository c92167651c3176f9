// The group "LuaPlaybackController": playing, pausing, fading, timing, naming and waiting for the controllers
// of everything that plays. Every function but ControllerFind takes the controller first; without one it
// does nothing and answers its default.

#include "anim/playback_controller.h"
#include "api/controller_script.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "chore/chore_inst.h"
#include "core/math/scalar.h"
#include "meta/callback.h"
#include "meta/describe.h"
#include "resource/obj_cache_mgr.h"
#include "scene/scene.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

PlaybackController* Controller(ScriptCall& call) {
    return ControllerOf(call.Object(1));
}

// Functions that set a flag from a Boolean.
template <std::uint32_t kFlag>
int SetFlag(ScriptCall& call) {
    PlaybackController* controller = Controller(call);
    const bool on = call.Bool(2);
    if (controller) controller->mFlags.Set(kFlag, on);
    return call.Return();
}

// Functions that call one operation of the controller with one number, or none.
template <void (PlaybackController::*kOperation)()>
int Apply(ScriptCall& call) {
    if (PlaybackController* controller = Controller(call)) (controller->*kOperation)();
    return call.Return();
}

template <void (PlaybackController::*kOperation)(float)>
int ApplyNumber(ScriptCall& call) {
    PlaybackController* controller = Controller(call);
    const float number = call.Number(2);
    if (controller) (controller->*kOperation)(number);
    return call.Return();
}

// ControllerWait(controller) returns once the controller has ended; at once when it does not play.
int ControllerWait(ScriptCall& call) {
    PlaybackController* controller = Controller(call);
    call.Return();
    if (!controller || !(controller->IsRootPlaying() || controller->mFlags.Has(PlaybackController::kStarted)))
        return 0;
    return WaitForController(call.GetState(), *controller, &PlaybackController::mEndCallbacks);
}

// ControllerFadeTo(controller, seconds, contribution) starts from the weight that it has now.
int ControllerFadeTo(ScriptCall& call) {
    PlaybackController* controller = Controller(call);
    const float seconds = call.Number(2);
    const float target = call.Number(3);
    if (controller) controller->StartFade(seconds, controller->GetContribution(), target);
    return call.Return();
}

// ControllerKill(controller) ends it at once, waking whoever waits; the script object no longer names it.
int ControllerKill(ScriptCall& call) {
    ScriptObject* object = call.Object(1);
    PlaybackController* controller = ControllerOf(object);
    call.Return();
    if (!controller) return 0;
    const Ptr<PlaybackController> held(controller);
    ScriptManager::ReleaseScriptObject(object);
    controller->CallEndCallbacks();
    controller->Complete();
    return 0;
}

// ControllerGetLength(controller) -> seconds, or nil
int ControllerGetLength(ScriptCall& call) {
    const PlaybackController* controller = Controller(call);
    return controller ? call.Return(controller->mLength) : call.Return(Nil{});
}

// ControllerIsPlaying(controller) -> whether it plays or has been started
int ControllerIsPlaying(ScriptCall& call) {
    const PlaybackController* controller = Controller(call);
    return call.Return(controller &&
                       (controller->IsRootPlaying() || controller->mFlags.Has(PlaybackController::kStarted)));
}

// ControllerIsPaused(controller) -> whether it or a controller above it is paused
int ControllerIsPaused(ScriptCall& call) {
    const PlaybackController* controller = Controller(call);
    return call.Return(controller && controller->IsRootPaused());
}

// ControllerSetVolume and ControllerSetContribution write the one weight, without a fade.
int SetContribution(ScriptCall& call) {
    PlaybackController* controller = Controller(call);
    const float contribution = call.Number(2);
    if (controller) controller->mContribution = contribution;
    return call.Return();
}

// ControllerGetTime(controller) -> its time in seconds; 0 without one
int ControllerGetTime(ScriptCall& call) {
    const PlaybackController* controller = Controller(call);
    return call.Return(controller ? controller->GetTime() : 0.0f);
}

// ControllerSetTime(controller, seconds): the time stays where it is set, against the frame's own advance
int ControllerSetTime(ScriptCall& call) {
    PlaybackController* controller = Controller(call);
    const float time = call.Number(2);
    if (controller) {
        controller->SetTime(time);
        controller->mFlags.Set(PlaybackController::kTimeSetExplicitly);
    }
    return call.Return();
}

// ControllerGetContribution(controller) -> how much it counts, from 0 to 1; 0 without one
int ControllerGetContribution(ScriptCall& call) {
    const PlaybackController* controller = Controller(call);
    return call.Return(controller ? controller->GetContribution() : 0.0f);
}

// ControllerSetPriority(controller, priority): the higher priority wins where controllers blend
int ControllerSetPriority(ScriptCall& call) {
    PlaybackController* controller = Controller(call);
    const int priority = call.Int(2);
    if (controller) controller->SetPriority(priority);
    return call.Return();
}

// ControllerSetName(controller, name)
int ControllerSetName(ScriptCall& call) {
    const String name = call.Text(2);
    PlaybackController* controller = Controller(call);
    if (controller) controller->SetName(name);
    return call.Return();
}

// ControllerSetScene(controller, scene): the root controller follows the scene's time scale
int ControllerSetScene(ScriptCall& call) {
    Scene* scene = LuaToScene(call.GetState(), 2);
    PlaybackController* controller = Controller(call);
    if (controller && scene) controller->SetScene(WeakPtr<Scene>(scene));
    return call.Return();
}

// ControllerFind(name) -> the controller of that name made last, or nil
int ControllerFind(ScriptCall& call) {
    const String name = call.Text(1);
    PlaybackController* found = nullptr;
    PlaybackController::GetAll().ForEach([&](PlaybackController& controller) {
        if (controller.mName == name) found = &controller;
    });
    if (!found) return call.Return(Nil{});
    const Ptr<PlaybackController> held(found);
    return call.Return(ScriptManager::GetScriptObject(found, FindType<PlaybackController>()));
}

// ControllerGetChore(controller) -> the chore that it plays, or nil; nothing for a chore in no cache
int ControllerGetChore(ScriptCall& call) {
    PlaybackController* controller = Controller(call);
    const ChoreInst* instance = controller ? controller->GetObject<ChoreInst>() : nullptr;
    const Chore* chore = instance ? instance->GetChore() : nullptr;
    if (!chore) return call.Return(Nil{});
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    const HandleBase record = cache ? cache->FindObjectInfoByObject(chore) : HandleBase();
    call.BeginResults();
    if (record.IsSet()) ScriptManager::PushObject(call.GetState(), record);
    return call.GetResultCount();
}

ScriptFunctionEntry gFunctions[] = {
    // ControllerPlay(controller)
    {"ControllerPlay", Bind<Apply<&PlaybackController::Play>>},
    // ControllerPause(controller): it holds its time until it plays again
    {"ControllerPause", Bind<Apply<&PlaybackController::Pause>>},
    // ControllerStop(controller)
    {"ControllerStop", Bind<Apply<&PlaybackController::Stop>>},
    {"ControllerWait", Bind<ControllerWait>},
    // ControllerFadeIn(controller, seconds): it plays, its contribution rising from 0 to what it was over
    // that time, so that one faded to less rises only that far
    {"ControllerFadeIn", Bind<ApplyNumber<&PlaybackController::FadeIn>>},
    // ControllerFadeOut(controller, seconds): its contribution falls to nothing, and it stops; without a time
    // at once
    {"ControllerFadeOut", Bind<ApplyNumber<&PlaybackController::FadeOut>>},
    {"ControllerFadeTo", Bind<ControllerFadeTo>},
    {"ControllerKill", Bind<ControllerKill>},
    {"ControllerGetLength", Bind<ControllerGetLength>},
    // ControllerSetLength(controller, seconds)
    {"ControllerSetLength", Bind<ApplyNumber<&PlaybackController::SetLength>>},
    {"ControllerIsPlaying", Bind<ControllerIsPlaying>},
    {"ControllerIsPaused", Bind<ControllerIsPaused>},
    // ControllerSetVolume(controller, volume): the same weight as the contribution, set at once, without a
    // fade
    {"ControllerSetVolume", Bind<SetContribution>},
    // ControllerSetLooping(controller, on): at its end it starts again
    {"ControllerSetLooping", Bind<SetFlag<PlaybackController::kLooping>>},
    // ControllerSetEndPause(controller, on): at its end it pauses instead of completing
    {"ControllerSetEndPause", Bind<SetFlag<PlaybackController::kEndPause>>},
    {"ControllerGetTime", Bind<ControllerGetTime>},
    {"ControllerSetTime", Bind<ControllerSetTime>},
    // ControllerSetTimePercent(controller, fraction): the time at that fraction of its length
    {"ControllerSetTimePercent", Bind<ApplyNumber<&PlaybackController::SetTimePercent>>},
    {"ControllerGetContribution", Bind<ControllerGetContribution>},
    // ControllerSetContribution(controller, weight): how much it counts, set at once, without a fade
    {"ControllerSetContribution", Bind<SetContribution>},
    // ControllerDisableTimeSync(controller, on): it advances by the real frame time, not the game's
    {"ControllerDisableTimeSync", Bind<SetFlag<PlaybackController::kTimeSyncDisabled>>},
    // ControllerSetVoice(controller, on): it counts as a voice
    {"ControllerSetVoice", Bind<SetFlag<PlaybackController::kVoice>>},
    // ControllerSetMusic(controller, on): it counts as music
    {"ControllerSetMusic", Bind<SetFlag<PlaybackController::kMusic>>},
    // ControllerSetAmbient(controller, on): it counts as ambient sound
    {"ControllerSetAmbient", Bind<SetFlag<PlaybackController::kAmbient>>},
    // ControllerSetLanguage(controller, on): sets the voice flag, since a line's language and its voice are
    // one
    {"ControllerSetLanguage", Bind<SetFlag<PlaybackController::kVoice>>},
    {"ControllerSetName", Bind<ControllerSetName>},
    {"ControllerFind", Bind<ControllerFind>},
    // ControllerDrift(controller, on): a drifting controller is never reported as left over
    {"ControllerDrift", Bind<SetFlag<PlaybackController::kDrift>>},
    {"ControllerSetPriority", Bind<ControllerSetPriority>},
    {"ControllerSetScene", Bind<ControllerSetScene>},
    {"ControllerGetChore", Bind<ControllerGetChore>},
};

}  // namespace

ScriptFunctionGroup gLuaPlaybackController{"LuaPlaybackController", gFunctions};

}  // namespace kestrune
