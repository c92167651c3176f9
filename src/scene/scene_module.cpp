// The scene layer's modules and types: the scene agent's keys, the camera, the navigation camera and the
// skeleton, with the default keys of their module files, and the registrations.

#include "anim/phoneme_key.h"
#include "anim/phoneme_table.h"
#include "meta/describe.h"
#include "meta/typed/containers.h"
#include "meta/typed/pointers.h"
#include "resource/handle_types.h"
#include "scene/agent_modules.h"
#include "scene/animation_manager.h"
#include "scene/camera.h"
#include "scene/lights.h"
#include "scene/mover.h"
#include "scene/nav_cam.h"
#include "scene/rollover.h"
#include "scene/scene.h"
#include "scene/selectable.h"
#include "scene/skeleton_instance.h"
#include "scene/trigger.h"

namespace kestrune {
namespace {

void SetupSceneModule(Agent& agent, const Handle<PropertySet>& module) {
    if (agent.mbImportedFromReference || !agent.GetScene()) return;
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module)) return;
    agent.GetNode()->AddObject(std::make_unique<SceneInstData>(agent));
}

void SetupCameraModule(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module)) return;
    agent.GetNode()->AddObject(std::make_unique<Camera>())->AttachToAgent(agent);
}

void SceneDefaults(PropertySet& module) {
    module.Set(kAmbientColorKey, Color{0.0f, 0.0f, 0.0f, 1.0f});
    module.Set(kSceneEnableStopMotionKey, false);
    module.Set(kActiveCameraKey, String());
    module.Set(kWalkBoxesKey, Handle<WalkBoxes>());
    module.Set(kSceneRenderPriorityKey, 0);
    module.Set(kExcludeFromSaveGamesKey, false);
    module.Set(kSceneTimeScaleKey, 1.0f);
    module.Set(kSceneInputEnabledKey, true);
    module.Set(kAfterEffectsEnabledKey, false);
    module.Set(kGlowClearColorKey, Color{0.0f, 0.0f, 0.0f, 1.0f});
}

void CameraDefaults(PropertySet& module) {
    module.Set(Symbol("Field of View"), 60.0f);
    module.Set(Symbol("Clip Plane - Near"), 0.01f);
    module.Set(Symbol("Clip Plane - Far"), 200.0f);
    module.Set(Symbol("Camera Push"), false);
    module.Set(Symbol("Cull Objects"), true);
    module.Set(Symbol("Depth Of Field Enabled"), false);
    module.Set(Symbol("Depth Of Field - Near"), 2.0f);
    module.Set(Symbol("Depth Of Field - Far"), 4.0f);
    module.Set(Symbol("Depth Of Field Fall Off - Near"), 1.0f);
    module.Set(Symbol("Depth Of Field Fall Off - Far"), 4.0f);
}

void SkeletonDefaults(PropertySet& module) {
    module.Set(kSkeletonFileSymbol, Handle<Skeleton>());
}

void LipsyncDefaults(PropertySet& module) {
    module.Set(kPhonemeKey, PhonemeKey());
    module.Set(kPhonemeTableKey, Handle<PhonemeTable>());
}

float SceneTimeScale(const WeakPtr<Scene>& scene) {
    const Scene* object = scene.Get();
    return object ? object->mTimeScale : 1.0f;
}

}  // namespace

SceneInstData::SceneInstData(Agent& agent) : mKeys(agent.GetScene()) {
    PropertySet* props = agent.GetProps();
    if (!agent.GetScene() || !props) return;
    mKeys.Attach(*props)
        .Bind(kAmbientColorKey, &Scene::SetAmbientColor)
        .Bind(kSceneEnableStopMotionKey, &Scene::SetStopMotionEnabled)
        .Bind(kActiveCameraKey, &Scene::SetActiveCamera)
        .Bind(kWalkBoxesKey, &Scene::SetWalkBoxes)
        .Bind(kSceneRenderPriorityKey, &Scene::SetRenderPriority)
        .Bind(kExcludeFromSaveGamesKey, &Scene::SetExcludeFromSaveGames)
        .Bind(kSceneTimeScaleKey, &Scene::SetTimeScale)
        .Bind(kSceneInputEnabledKey, &Scene::SetInputEnabled)
        .Bind(kAfterEffectsEnabledKey, &Scene::SetAfterEffectsEnabled)
        .Bind(kGlowClearColorKey, &Scene::SetGlowClearColor)
        .CallAll();
}

void RegisterSceneTypes() {
    RegisterTypes<Scene, Scene::AgentInfo, Agent, Camera, SceneInstData, SkeletonInstance,
                  SkeletonInstance::SklNodeData, AnimationManager, Mover, NavCam, NavCam::EnumMode,
                  Selectable, Rollover, Trigger, Ptr<Agent>, Ptr<Scene>, Ptr<Node>, Ptr<Camera>,
                  Ptr<LightInstance>, Scene::AddSceneInfo>();
    AgentModules::SetSetup(AgentModules::kScene, SetupSceneModule);
    AgentModules::SetSetup(AgentModules::kLight, LightInstance::SetupAgent);
    AgentModules::SetSetup(AgentModules::kCamera, SetupCameraModule);
    AgentModules::SetSetup(AgentModules::kSkeleton, SkeletonInstance::SetupAgent);
    AgentModules::SetSetup(AgentModules::kNavCam, NavCam::SetupAgent);
    AgentModules::SetSetup(AgentModules::kRollover, Rollover::SetupAgent);
    Selectable::InstallModule();
    AgentModules::SetSetup(AgentModules::kTrigger, Trigger::SetupAgent);
    AgentModules::SetDefaults(AgentModules::kTrigger, Trigger::FillModuleDefaults);
    AgentModules::SetDefaults(AgentModules::kScene, SceneDefaults);
    AgentModules::SetDefaults(AgentModules::kLight, LightModuleDefaults);
    AgentModules::SetDefaults(AgentModules::kCamera, CameraDefaults);
    AgentModules::SetDefaults(AgentModules::kSkeleton, SkeletonDefaults);
    AgentModules::SetDefaults(AgentModules::kLipsync, LipsyncDefaults);
    AgentModules::SetDefaults(AgentModules::kNavCam, NavCam::FillDefaults);
    PlaybackController::SetSceneTimeScaleHook(SceneTimeScale);
}

}  // namespace kestrune
