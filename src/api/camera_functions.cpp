// The group "LuaCamera": which camera each scene looks through, the optics of a camera, and the settings of a
// navigation camera. A camera argument is an agent argument; an agent without a camera on its node is
// reported and left alone.

#include <span>

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "core/console.h"
#include "scene/camera.h"
#include "scene/nav_cam.h"
#include "scene/scene.h"
#include "script/conversion.h"

namespace kestrune {
namespace {

// The camera of the agent; none, with a line, for an agent that carries none.
Camera* CameraArgument(ScriptCall& call) {
    const Agent* agent = LuaToAgent(call.GetState(), 1);
    if (!agent) return nullptr;
    Camera* camera = agent->GetNode()->GetObject<Camera>();
    if (!camera) Log(Channel::kScriptError, "Agent \"{}\" is not a camera.\n", agent->GetName());
    return camera;
}

// The stack operations act on the camera agent's own scene.
template <class Argument, void (Scene::*kOperation)(Argument)>
int OnScene(ScriptCall& call) {
    Camera* camera = CameraArgument(call);
    call.Return();
    Scene* scene = camera && camera->GetAgent() ? camera->GetAgent()->GetScene() : nullptr;
    if (scene) (scene->*kOperation)(camera);
    return 0;
}

// CameraGetFOV(camera) -> the field of view in degrees; 0 without a camera
int CameraGetFOV(ScriptCall& call) {
    const Camera* camera = CameraArgument(call);
    return call.Return(camera ? camera->GetFieldOfViewDegrees() : 0.0f);
}

// CameraSetFOV(camera, degrees) changes the camera, not its key
int CameraSetFOV(ScriptCall& call) {
    Camera* camera = CameraArgument(call);
    const float degrees = call.Number(2);
    if (camera) camera->SetFieldOfView(degrees);
    return call.Return();
}

// CameraGetScreenPosFromWorldPos(camera, point) -> x and y as fractions of the view, z the depth
int CameraGetScreenPosFromWorldPos(ScriptCall& call) {
    const Vector3 point = call.Vector(2);
    const Camera* camera = CameraArgument(call);
    return camera ? call.Return(camera->WorldToScreen(point)) : call.Return(Nil{});
}

// The navigation settings are keys of the camera agent, written whether or not it is navigated yet.
template <class T>
void SetNavigationKey(ScriptCall& call, Symbol key, const T& value) {
    if (const Agent* agent = LuaToAgent(call.GetState(), 1))
        if (PropertySet* props = agent->GetProps()) props->Set(key, value);
}

NavCam* NavCamArgument(ScriptCall& call) {
    const Agent* agent = LuaToAgent(call.GetState(), 1);
    return agent ? agent->GetNode()->GetObject<NavCam>() : nullptr;
}

// CameraActivate(camera): the only camera of its scene's base layer, and the frame that follows is not shown
int CameraActivate(ScriptCall& call) {
    OnScene<Camera*, &Scene::SetOnlyCamera>(call);
    RaiseFrameSkipCount(1);
    return 0;
}

// CameraSetNavMode(camera, name): one of the modes "eNone", "eLookAt", "eOrbit", "eAnimation_Track",
// "eAnimation_Time" and "eAnimation_Pos_ProceduralLookAt", by its exact name; any other name changes nothing
int CameraSetNavMode(ScriptCall& call) {
    const String name = call.Text(2);
    for (const auto& [text, mode] : std::span(NavCam::kModeNames).first(NavCam::kScriptModeCount)) {
        if (name == text) SetNavigationKey(call, kNavCamMode, NavCam::EnumMode(mode));
    }
    return call.Return();
}

// CameraSetNavTarget(camera, target agent)
int CameraSetNavTarget(ScriptCall& call) {
    if (const Agent* target = LuaToAgent(call.GetState(), 2))
        SetNavigationKey(call, kNavCamTargetAgent, target->GetName());
    return call.Return();
}

// CameraSetNavTargetOffset(camera, x, y, z) and CameraSetNavHome(camera, x, y, z)
template <const Symbol& kKey>
int SetNavigationPoint(ScriptCall& call) {
    SetNavigationKey(call, kKey, Vector3{call.Number(2), call.Number(3), call.Number(4)});
    return call.Return();
}

// CameraSetNavResetOnActivate(camera, reset)
int CameraSetNavResetOnActivate(ScriptCall& call) {
    SetNavigationKey(call, kNavCamResetOnActivate, call.Bool(2));
    return call.Return();
}

// CameraSetNavChore(camera, chore): a chore that cannot be had clears what the camera follows
int CameraSetNavChore(ScriptCall& call) {
    AnimOrChore animation;
    animation.SetChore(LuaToHandle<Chore>(call.GetState(), 2, kDefaultExtensionMarker));
    SetNavigationKey(call, kNavCamAnimation, animation);
    return call.Return();
}

// CameraSettle(camera [, settle]): the flag is read only from a call of exactly two arguments
int CameraSettle(ScriptCall& call) {
    const bool settle = call.GetArgumentCount() == 2 ? call.Bool(2) : true;
    if (NavCam* camera = NavCamArgument(call)) camera->Settle(settle);
    return call.Return();
}

// CameraGetSettled(camera) -> false only for a navigated camera on its way
int CameraGetSettled(ScriptCall& call) {
    const NavCam* camera = NavCamArgument(call);
    return call.Return(!camera || !camera->IsMoving());
}

ScriptFunctionEntry gFunctions[] = {
    {"CameraActivate", Bind<CameraActivate>},
    // CameraPush(camera): the camera goes on top of its own scene's stack and shows the scene
    {"CameraPush", Bind<OnScene<Camera*, &Scene::PushCamera>>},
    // CameraPop(camera): the camera leaves its own scene's stack, wherever it stands in it
    {"CameraPop", Bind<OnScene<const Camera*, &Scene::RemoveCamera>>},
    {"CameraGetFOV", Bind<CameraGetFOV>},
    {"CameraSetFOV", Bind<CameraSetFOV>},
    {"CameraGetScreenPosFromWorldPos", Bind<CameraGetScreenPosFromWorldPos>},
    {"CameraSetNavMode", Bind<CameraSetNavMode>},
    {"CameraSetNavTarget", Bind<CameraSetNavTarget>},
    // CameraSetNavTargetOffset(camera, x, y, z): where the camera looks, against its target
    {"CameraSetNavTargetOffset", Bind<SetNavigationPoint<kNavCamTargetOffset>>},
    // CameraSetNavHome(camera, x, y, z): the place that the camera goes back to
    {"CameraSetNavHome", Bind<SetNavigationPoint<kNavCamHomePosition>>},
    {"CameraSetNavResetOnActivate", Bind<CameraSetNavResetOnActivate>},
    {"CameraSetNavChore", Bind<CameraSetNavChore>},
    {"CameraSettle", Bind<CameraSettle>},
    {"CameraGetSettled", Bind<CameraGetSettled>},
};

}  // namespace

ScriptFunctionGroup gLuaCamera{"LuaCamera", gFunctions};

}  // namespace kestrune
