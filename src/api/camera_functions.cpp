// The group "LuaCamera": which camera each scene looks through, and the optics of a camera. A camera argument
// is an agent argument; an agent without a camera on its node is reported and left alone.

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "core/console.h"
#include "scene/camera.h"
#include "scene/scene.h"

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
    const Camera* camera = CameraArgument(call);
    const Vector3 point = call.Vector(2);
    return camera ? call.Return(camera->WorldToScreen(point)) : call.Return(Nil{});
}

ScriptFunctionEntry gFunctions[] = {
    {"CameraActivate", Bind<OnScene<Camera*, &Scene::SetOnlyCamera>>},
    {"CameraPush", Bind<OnScene<Camera*, &Scene::PushCamera>>},
    {"CameraPop", Bind<OnScene<const Camera*, &Scene::RemoveCamera>>},
    {"CameraGetFOV", Bind<CameraGetFOV>},
    {"CameraSetFOV", Bind<CameraSetFOV>},
    {"CameraGetScreenPosFromWorldPos", Bind<CameraGetScreenPosFromWorldPos>},
};

}  // namespace

ScriptFunctionGroup gLuaCamera{"LuaCamera", gFunctions};

}  // namespace kestrune
