#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "anim/animated_value_types.h"
#include "platform/clock.h"
#include "scene/agent_modules.h"
#include "scene/animation_manager.h"
#include "scene/camera.h"
#include "scene/mover.h"
#include "scene/nav_cam.h"
#include "scene/scene.h"
#include "support/anim_fixture.h"

namespace kestrune {

// The scene layer for a test: every module file empty but the camera's, a camera class, a plain class, and
// an 800 x 450 screen. Every scene leaves play when it ends.
class SceneModules {
public:
    explicit SceneModules(ObjCacheMgr& cache) {
        RegisterAnimationTypes();
        RegisterSceneTypes();
        for (int slot = 0; slot < AgentModules::kSlotCount; ++slot)
            cache.CacheObject(AgentModules::kFileNames[slot], std::make_unique<PropertySet>());
        AgentModules::Initialize();
        PropertySet& camera = *AgentModules::GetHandle(AgentModules::kCamera).GetObject();
        camera.Set(Symbol("Field of View"), 60.0f);
        camera.Set(Symbol("Clip Plane - Near"), 0.01f);
        camera.Set(Symbol("Clip Plane - Far"), 200.0f);
        camera.Set(Symbol("Camera Push"), false);
        mhCameraClass = cache.CacheObject("camera_class.prop", std::make_unique<PropertySet>());
        mhCameraClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kCamera));
        mhPlain = cache.CacheObject("plain.prop", std::make_unique<PropertySet>());
        Camera::SetScreenAreaHook([]() -> std::optional<Camera::ScreenArea> {
            return Camera::ScreenArea{0, 0, 800, 450};
        });
    }
    SceneModules(const SceneModules&) = delete;
    ~SceneModules() {
        Camera::SetScreenAreaHook(nullptr);
        Scene::RemoveAll();
        Scene::ClearRequests();
        AgentModules::Shutdown();
    }

    Handle<PropertySet> mhCameraClass, mhPlain;
};

// While it lives, each load of the cache first removes the agents of these names from the scene, as the
// script of a game's loading call may; the cache has no loading hook once it goes.
class AgentsRemovedAtLoad {
public:
    AgentsRemovedAtLoad(ObjCacheMgr& cache, Scene& scene, std::initializer_list<std::string_view> names)
        : mCache(cache) {
        sScene = &scene;
        sNames.assign(names.begin(), names.end());
        cache.SetLoadingProgressHook(&Remove);
    }
    AgentsRemovedAtLoad(const AgentsRemovedAtLoad&) = delete;
    AgentsRemovedAtLoad& operator=(const AgentsRemovedAtLoad&) = delete;
    ~AgentsRemovedAtLoad() {
        mCache.SetLoadingProgressHook(nullptr);
        sScene = nullptr;
    }

private:
    static void Remove() {
        for (const std::string_view name : sNames) {
            if (Agent* agent = sScene ? Agent::FindAgent(name) : nullptr) {
                sScene->QueueAgentDestroy(agent);
                sScene->ProcessAgentDestroys();
            }
        }
    }

    ObjCacheMgr& mCache;
    static inline Scene* sScene = nullptr;
    static inline std::vector<std::string_view> sNames;
};

// A class of navigated cameras, over the camera class and the navigation camera's module with its defaults.
inline Handle<PropertySet> MakeNavigatedCameraClass(ObjCacheMgr& cache,
                                                    const Handle<PropertySet>& cameraClass) {
    NavCam::FillDefaults(*AgentModules::GetHandle(AgentModules::kNavCam).GetObject());
    Handle<PropertySet> navClass = cache.CacheObject("nav_class.prop", std::make_unique<PropertySet>());
    navClass.GetObject()->AddParent(cameraClass);
    navClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kNavCam));
    return navClass;
}

// Frames of 0.1 s of the steps that move cameras, while it lives.
class CameraFrames {
public:
    CameraFrames() {
        platform::SetClockStep(100);
        // At the game's own pace, whatever a script of an earlier test set.
        GetFrameClock().SetTimeScale(1.0f);
        GetFrameClock().StartFrameClock();
    }
    ~CameraFrames() { platform::SetClockStep(std::nullopt); }
    CameraFrames(const CameraFrames&) = delete;
    CameraFrames& operator=(const CameraFrames&) = delete;

    static void Frame() {
        GetFrameClock().UpdateFrameTimer();
        const float dt = GetFrameClock().GetFrameTime();
        PlaybackController::UpdateAll(dt, dt);
        PropertySet::ProcessModifiedList();
        AnimationManager::UpdateAll(AnimationManager::kFrameMask);
        NavCam::UpdateAll();
        Mover::UpdateAll(dt);
    }
};

// The scenes that MakeScene makes end with the fixture.
class SceneFixture : public AnimFixture {
protected:
    ~SceneFixture() override {
        Scene::RemoveAll();
        mScenes.clear();
    }

    Scene& MakeScene(const String& name, int priority = 0) {
        Scene& scene = *mScenes.emplace_back(std::make_unique<Scene>());
        scene.mName = name;
        scene.SetRenderPriority(priority);
        return scene;
    }

    SceneModules mModules{mCache};
    std::vector<std::unique_ptr<Scene>> mScenes;
    Handle<PropertySet>& mhCameraClass = mModules.mhCameraClass;
    Handle<PropertySet>& mhPlain = mModules.mhPlain;
};

}  // namespace kestrune
