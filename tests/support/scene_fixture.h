#pragma once

#include "anim/animated_value_types.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "support/anim_fixture.h"

namespace kestrune {

// Adds the scene layer: every module file empty but the camera's, a camera class, a plain class, and an
// 800 x 450 screen. The scenes that MakeScene makes end with the fixture.
class SceneFixture : public AnimFixture {
protected:
    SceneFixture() {
        RegisterSceneTypes();
        for (int slot = 0; slot < AgentModules::kSlotCount; ++slot)
            CacheNew<PropertySet>(AgentModules::kFileNames[slot]);
        AgentModules::Initialize();
        PropertySet& camera = *AgentModules::GetHandle(AgentModules::kCamera).GetObject();
        camera.Set(Symbol("Field of View"), 60.0f);
        camera.Set(Symbol("Clip Plane - Near"), 0.01f);
        camera.Set(Symbol("Clip Plane - Far"), 200.0f);
        camera.Set(Symbol("Camera Push"), false);
        mhCameraClass = CacheNew<PropertySet>("camera_class.prop");
        mhCameraClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kCamera));
        mhPlain = CacheNew<PropertySet>("plain.prop");
        Camera::SetScreenAreaHook([]() -> std::optional<Camera::ScreenArea> {
            return Camera::ScreenArea{0, 0, 800, 450};
        });
    }
    ~SceneFixture() override {
        Camera::SetScreenAreaHook(nullptr);
        Scene::RemoveAll();
        mScenes.clear();
        AgentModules::Shutdown();
    }

    Scene& MakeScene(const String& name, int priority = 0) {
        Scene& scene = *mScenes.emplace_back(std::make_unique<Scene>());
        scene.mName = name;
        scene.SetRenderPriority(priority);
        return scene;
    }

    std::vector<std::unique_ptr<Scene>> mScenes;
    Handle<PropertySet> mhCameraClass, mhPlain;
};

}  // namespace kestrune
