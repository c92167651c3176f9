#pragma once

#include <gmock/gmock.h>

#include <utility>

#include "anim/animated_value_types.h"
#include "anim/playback_controller.h"
#include "device_fixture.h"
#include "engine/game_window.h"
#include "engine/periodic.h"
#include "platform/image_file.h"
#include "render/draw_pass.h"
#include "render/mesh_render_object.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/lights.h"
#include "scene/node.h"
#include "scene/scene.h"

namespace kestrune {

inline constexpr Symbol kMeshKey{"D3D Mesh"};

// A scene with a pushed camera at the origin looking along +Z, drawn into the 800 x 450 back buffer, with the
// module files of the renderable, light and camera modules as the engine writes them.
class SceneDrawing : public DeviceFixture {
protected:
    SceneDrawing() {
        RegisterAnimationTypes();
        RegisterSceneTypes();
        for (int slot = 0; slot < AgentModules::kSlotCount; ++slot)
            CacheNew<PropertySet>(AgentModules::kFileNames[slot]);
        AgentModules::Initialize();
        for (const auto slot : {AgentModules::kCamera, AgentModules::kRenderable, AgentModules::kLight})
            ApplyDefaults(slot);
        mWindow.Create("Test", Rect{.left = 0, .right = kWidth, .top = 0, .bottom = kHeight});
        mhCameraClass = ClassOf("camera_class.prop", AgentModules::kCamera);
        mhMeshClass = ClassOf("mesh_class.prop", AgentModules::kRenderable);
        mhLightClass = ClassOf("light_class.prop", AgentModules::kLight);
        mScene.mName = "room.scene";
        mScene.Activate();
        Agent* camera = mScene.CreateAgent("cam", mhCameraClass, {}, {}, true);
        PropertySet::ProcessModifiedList();
        mScene.PushCamera(camera->GetNode()->GetObject<Camera>());
    }
    // As the engine's shutdown: the controllers that the scene's agents held last go with them.
    ~SceneDrawing() override {
        mScene.Remove();
        PlaybackController::CompleteAll();
        AgentModules::Shutdown();
        mWindow.Destroy();
    }

    // The defaults that kestrune-pack writes, straight into the cached module set.
    static void ApplyDefaults(AgentModules::Slot slot) {
        AgentModules::FillDefaults(slot, *AgentModules::GetHandle(slot).GetObject());
    }

    Handle<PropertySet> ClassOf(std::string_view name, AgentModules::Slot slot) {
        Handle<PropertySet> handle = CacheNew<PropertySet>(name);
        handle.GetObject()->AddParent(AgentModules::GetHandle(slot));
        return handle;
    }

    // A self-illuminated quad of two units in its z = 0 plane, facing -Z, with v = 0 at its top; its
    // texture's top half is red and its bottom half blue.
    Handle<D3DMesh> MakeQuadMesh(std::string_view name) {
        if (mTextures.empty()) {
            mTextures.push_back(CacheNew<K3Texture>("halves.d3dtx"));
            *mTextures.back().GetObject() = MakeTexture(8, 8, [](int, int y) {
                return y < 4 ? Texel{0, 0, 255, 255} : Texel{255, 0, 0, 255};
            });
        }
        std::unique_ptr<D3DMesh> mesh = MakeCubeMesh();
        const int quad[] = {0, 1, 2, 0, 2, 3};
        SetTriangles(*mesh, quad);
        constexpr float positions[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        constexpr float coordinates[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        K3VertexBuffer& position = *mesh->GetVertexBuffer(D3DMesh::ePositions);
        K3VertexBuffer& coordinate = *mesh->GetVertexBuffer(D3DMesh::eTexCoords0);
        K3VertexBuffer& normal = *mesh->GetVertexBuffer(D3DMesh::eNormals);
        EXPECT_TRUE(position.Lock() && coordinate.Lock() && normal.Lock());
        for (int v = 0; v < 4; ++v) {
            position.SetFloat(v, 0, positions[v][0]);
            position.SetFloat(v, 1, positions[v][1]);
            position.SetFloat(v, 2, 0);
            coordinate.SetFloat(v, 0, coordinates[v][0]);
            coordinate.SetFloat(v, 1, coordinates[v][1]);
            for (int axis = 0; axis < 3; ++axis) normal.SetFloat(v, axis, axis == 2 ? -1.0f : 0.0f);
        }
        position.Unlock();
        coordinate.Unlock();
        normal.Unlock();
        mesh->mName = String(name);
        D3DMesh::TriangleSet& set = mesh->mTriangleSets[0];
        set.mhDiffuseMap = Handle<K3Texture>("halves.d3dtx");
        set.mbSelfIlluminated = true;
        set.mAlphaMode = RenderDevice::kBlendNormal;
        set.mBoundingBox = {{-1, -1, 0}, {1, 1, 0}};
        set.mBoundingSphere = {{0, 0, 0}, 1.5f};
        mesh->mBoundingBox = set.mBoundingBox;
        mesh->UpdateDerivedState(false);
        return mCache.CacheObject(name, std::move(mesh));
    }

    // The texture "map.d3dtx", of (96, 64, 32) throughout, for the maps of a set.
    void MakeMapTexture() {
        *CacheNew<K3Texture>("map.d3dtx").GetObject() = MakeTexture(4, 4, [](int, int) {
            return Texel{32, 64, 96, 255};
        });
    }

    Agent* AddMesh(const String& name, const Handle<D3DMesh>& mesh, const Vector3& position) {
        Agent* agent = mScene.CreateAgent(name, mhMeshClass, position, {}, true);
        agent->GetProps()->Set(kMeshKey, mesh);
        PropertySet::ProcessModifiedList();
        return agent;
    }

    // Activates a scene of the test's own and shows in it, as the fixture's scene does, a pushed camera at
    // the origin looking along +Z, "<name> cam", and the agent of the mesh at the position.
    Agent* ShowMeshInScene(Scene& scene, const String& name, const Handle<D3DMesh>& mesh,
                           const Vector3& position) {
        if (!scene.mbActive) scene.Activate();
        Agent* camera = scene.CreateAgent(name + " cam", mhCameraClass, {}, {}, true);
        PropertySet::ProcessModifiedList();
        scene.PushCamera(camera->GetNode()->GetObject<Camera>());
        Agent* agent = scene.CreateAgent(name, mhMeshClass, position, {}, true);
        agent->GetProps()->Set(kMeshKey, mesh);
        PropertySet::ProcessModifiedList();
        return agent;
    }

    // A quad of the grey of no texture that only lights show, at z = 5, and in front of it at z = 3 a red
    // lamp "lamp" with a reach of ten.
    std::pair<Agent*, Agent*> AddLitQuad(std::string_view meshName) {
        const Handle<D3DMesh> mesh = MakeQuadMesh(meshName);
        mesh.GetObject()->mTriangleSets[0].mbSelfIlluminated = false;
        mesh.GetObject()->mTriangleSets[0].mhDiffuseMap = Handle<K3Texture>();
        mesh.GetObject()->UpdateDerivedState(false);
        Agent* quad = AddMesh("lit", mesh, {0, 0, 5});
        Agent* light = mScene.CreateAgent("lamp", mhLightClass, {0, 0, 3}, {}, true);
        light->GetProps()->Set(Symbol("Light Color"), Color{1, 0, 0, 1});
        light->GetProps()->Set(Symbol("Light Max Distance"), 10.0f);
        return {quad, light};
    }

    // The frame drawn after the keys and the lights have been brought up to date: the middle of the picture,
    // where the lit quad shows.
    Texel DrawLitQuad() {
        PropertySet::ProcessModifiedList();
        Periodic::CallAll();
        Draw();
        return ReadPixel(400, 225);
    }

    // The fixture's window again, of the fixture's width and another height, with a back buffer of its size.
    void UseWindowOfHeight(int height) {
        mWindow.Destroy();
        ASSERT_TRUE(mWindow.Create("Test", Rect{.left = 0, .right = kWidth, .top = 0, .bottom = height}));
        RenderDevice::SetBackBufferSize(kWidth, height);
    }

    void Draw() {
        RenderDevice::ClearFrame();
        ASSERT_TRUE(RenderDevice::BeginScene());
        mScene.Render(false, 0);
        RenderDevice::EndScene();
    }

    // Whether the pixel shows the quad's red half.
    [[nodiscard]] static bool IsRed(int x, int y) {
        const Texel texel = ReadPixel(x, y);
        return texel[2] > 200 && texel[0] < 50;
    }

    static void UseEffects(bool on) {
        GetRenderCaps().mbUseNewRenderingSystem = on;
        GetRenderCaps().mbNewRenderingSupported = true;
    }

    GameWindow mWindow;
    Scene mScene;
    Handle<PropertySet> mhCameraClass, mhMeshClass, mhLightClass;
    std::vector<Handle<K3Texture>> mTextures;
};

}  // namespace kestrune
