// Whole frames of a scene of 500 small lit meshes with 10 textures in a 320 x 180 view, each frame waited
// for: the engine's scene drawing with the new rendering system, against a bare OpenGL loop that issues the
// same draws with the same program as a careful hand would: uniforms looked up once, what a frame shares set
// once, and the draws sorted by mesh.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <fmt/core.h>

#include <cstdlib>

#include "anim/animated_value_types.h"
#include "engine/game_window.h"
#include "meta/registry/core_types.h"
#include "render/mesh_render_object.h"
#include "render/render_caps.h"
#include "render/render_device.h"
#include "render/render_property_types.h"
#include "resource/handle_types.h"
#include "resource/obj_cache_mgr.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "support/render_assets.h"

namespace kestrune {
namespace {

using P = ShaderPrograms;

constexpr int kWidth = 320, kHeight = 180;
constexpr int kMeshCount = 500, kTextureCount = 10;

Vector3 PlaceOf(int i) {
    // All inside the view.
    return {float(i % 25) * 0.45f - 5.4f, float(i / 25 % 20) * 0.4f - 3.8f, 14.0f + float(i % 7)};
}

// The engine, a scene with a camera, a light and the meshes, and what the baseline needs of it.
struct World {
    World() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        RegisterCoreTypes();
        RegisterResourceTypes();
        RegisterPropertyTypes();
        RegisterAnimationTypes();
        RegisterSceneTypes();
        RegisterRenderTypes();
        mpCache = std::make_unique<ObjCacheMgr>();
        for (int slot = 0; slot < AgentModules::kSlotCount; ++slot)
            mpCache->CacheObject(AgentModules::kFileNames[slot], std::make_unique<PropertySet>());
        AgentModules::Initialize();
        for (const auto slot : {AgentModules::kCamera, AgentModules::kRenderable, AgentModules::kLight})
            AgentModules::FillDefaults(slot, *AgentModules::GetHandle(slot).GetObject());
        mWindow.Create("bench", Rect{.left = 0, .right = kWidth, .top = 0, .bottom = kHeight});
        mbReady = RenderDevice::Initialize(nullptr, kWidth, kHeight, 0);
        GetRenderCaps().mbUseNewRenderingSystem = true;
        GetRenderCaps().mbNewRenderingSupported = true;

        for (int t = 0; t < kTextureCount; ++t) {
            const std::string name = fmt::format("t{}.d3dtx", t);
            auto texture = std::make_unique<K3Texture>(MakeTexture(32, 32, [t](int x, int y) {
                return Texel{std::uint8_t(x * 8), std::uint8_t(y * 8), std::uint8_t(t * 25), 255};
            }));
            mTextures.push_back(mpCache->CacheObject(name, std::move(texture)));
            std::unique_ptr<D3DMesh> mesh = MakeCubeMesh();
            mesh->mName = fmt::format("m{}.d3dmesh", t);
            mesh->mTriangleSets[0].mhDiffuseMap = Handle<K3Texture>(name);
            mesh->mTriangleSets[0].mAlphaMode = RenderDevice::kBlendNormal;
            mesh->UpdateDerivedState(false);
            const String meshName = mesh->mName;
            mMeshes.push_back(mpCache->CacheObject(std::string_view(meshName), std::move(mesh)));
        }
        const auto classOf = [this](std::string_view name, AgentModules::Slot slot) {
            Handle<PropertySet> handle = mpCache->CacheObject(name, std::make_unique<PropertySet>());
            handle.GetObject()->AddParent(AgentModules::GetHandle(slot));
            return handle;
        };
        const Handle<PropertySet> camera = classOf("cam.prop", AgentModules::kCamera);
        const Handle<PropertySet> mesh = classOf("mesh.prop", AgentModules::kRenderable);
        const Handle<PropertySet> light = classOf("light.prop", AgentModules::kLight);
        mScene.mName = "bench.scene";
        mScene.Activate();
        Agent* eye = mScene.CreateAgent("cam", camera, {}, {}, true);
        mScene.CreateAgent("lamp", light, {0, 0, 10}, {}, true)
            ->GetProps()
            ->Set(Symbol("Light Max Distance"), 30.0f);
        for (int i = 0; i < kMeshCount; ++i) {
            Agent* agent = mScene.CreateAgent(fmt::format("a{}", i), mesh, PlaceOf(i), {}, true);
            agent->GetProps()->Set(Symbol("D3D Mesh"), mMeshes[std::size_t(i % kTextureCount)]);
            agent->GetProps()->Set(Symbol("Render Global Scale"), 0.2f);
        }
        PropertySet::ProcessModifiedList();
        mScene.PushCamera(eye->GetNode()->GetObject<Camera>());
        mpCamera = eye->GetNode()->GetObject<Camera>();
    }

    ~World() {
        mScene.Remove();
        AgentModules::Shutdown();
        RenderDevice::Shutdown();
        mWindow.Destroy();
    }

    void DrawEngineFrame() {
        RenderDevice::ResetFrameStatistics();
        RenderDevice::ClearFrame();
        if (RenderDevice::BeginScene()) {
            mScene.Render(false, 0);
            RenderDevice::EndScene();
        }
        glFinish();
    }

    GameWindow mWindow;
    std::unique_ptr<ObjCacheMgr> mpCache;
    Scene mScene;
    Camera* mpCamera = nullptr;
    std::vector<Handle<K3Texture>> mTextures;
    std::vector<Handle<D3DMesh>> mMeshes;
    bool mbReady = false;
};

World& GetWorld() {
    static World world;
    return world;
}

void Engine(benchmark::State& state) {
    World& world = GetWorld();
    if (!world.mbReady) {
        state.SkipWithError("no device");
        return;
    }
    world.DrawEngineFrame();
    for (auto _ : state) world.DrawEngineFrame();
    state.counters["draws"] = float(RenderDevice::GetFrameStatistics().mDraws);
}

// The state that the baseline changes behind the engine's back, put back as the engine left it when the
// baseline ends: the engine keeps the vertex array it bound last and the rest as it last sent it, the values
// of its programs' uniforms too, which the device is told to forget.
class KeptState {
public:
    KeptState() {
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &mArray);
        glGetIntegerv(GL_CURRENT_PROGRAM, &mProgram);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &mUnit);
        glActiveTexture(GL_TEXTURE0 + P::kUnitDiffuse);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &mTexture);
        glActiveTexture(GLenum(mUnit));
        glGetIntegerv(GL_DEPTH_FUNC, &mDepthFunc);
        glGetIntegerv(GL_CULL_FACE_MODE, &mCullFace);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mDepthMask);
        mbDepthTest = glIsEnabled(GL_DEPTH_TEST);
        mbCull = glIsEnabled(GL_CULL_FACE);
        mbBlend = glIsEnabled(GL_BLEND);
    }
    KeptState(const KeptState&) = delete;
    KeptState& operator=(const KeptState&) = delete;
    ~KeptState() {
        glBindVertexArray(GLuint(mArray));
        glUseProgram(GLuint(mProgram));
        RenderDevice::GetDevice()->ForgetUniforms();
        glActiveTexture(GL_TEXTURE0 + P::kUnitDiffuse);
        glBindTexture(GL_TEXTURE_2D, GLuint(mTexture));
        glActiveTexture(GLenum(mUnit));
        glDepthFunc(GLenum(mDepthFunc));
        glCullFace(GLenum(mCullFace));
        glDepthMask(mDepthMask);
        (mbDepthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
        (mbCull ? glEnable : glDisable)(GL_CULL_FACE);
        (mbBlend ? glEnable : glDisable)(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

private:
    GLint mArray = 0, mProgram = 0, mUnit = 0, mTexture = 0, mDepthFunc = 0, mCullFace = 0;
    GLboolean mDepthMask = GL_TRUE, mbDepthTest = GL_FALSE, mbCull = GL_FALSE, mbBlend = GL_FALSE;
};

// The same draws: the engine's buffers and textures as the device uploaded them, its rigid mesh program and
// the uniforms of the lit mode, those of the frame set once, and the draws of each mesh together.
void Baseline(benchmark::State& state) {
    World& world = GetWorld();
    if (!world.mbReady) {
        state.SkipWithError("no device");
        return;
    }
    world.DrawEngineFrame();
    const KeptState kept;
    const ShaderPrograms& programs = RenderDevice::GetPrograms();
    const auto at = [&](P::Uniform uniform) { return programs.Location(P::eMeshRigid, uniform); };
    struct Mesh {
        GLuint mArray = 0;
        std::vector<GLuint> mBuffers;
        GLuint mTexture = 0;
        int mIndexCount = 0;
    };
    std::vector<Mesh> meshes;
    const auto upload = [](GLenum target, std::span<const std::uint8_t> bytes) {
        GLuint id = 0;
        glGenBuffers(1, &id);
        glBindBuffer(target, id);
        glBufferData(target, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
        return id;
    };
    for (std::size_t t = 0; t < world.mMeshes.size(); ++t) {
        D3DMesh& mesh = *world.mMeshes[t].GetObject();
        Mesh m;
        glGenVertexArrays(1, &m.mArray);
        glBindVertexArray(m.mArray);
        const std::pair<D3DMesh::Slot, int> streams[] = {
            {D3DMesh::ePositions, 0}, {D3DMesh::eTexCoords0, 1}, {D3DMesh::eNormals, 2}};
        for (const auto& [slot, attribute] : streams) {
            K3VertexBuffer& buffer = *mesh.GetVertexBuffer(slot);
            m.mBuffers.push_back(upload(GL_ARRAY_BUFFER, buffer.GetData()));
            glEnableVertexAttribArray(GLuint(attribute));
            glVertexAttribPointer(GLuint(attribute), buffer.mVertSize / 4, GL_FLOAT, GL_FALSE,
                                  buffer.mVertSize, nullptr);
        }
        glVertexAttrib4f(6, 1, 0, 0, 1);
        m.mBuffers.push_back(upload(GL_ELEMENT_ARRAY_BUFFER, mesh.GetIndexBuffer()->GetData()));
        m.mIndexCount = mesh.GetIndexBuffer()->mNumIndicies;
        m.mTexture = RenderDevice::GetDeviceTexture(world.mTextures[t].GetObject());
        meshes.push_back(m);
    }
    glBindVertexArray(0);
    const Matrix4 view = world.mpCamera->GetViewMatrix(), projection = world.mpCamera->GetProjectionMatrix();
    const auto matrix = [](GLint location, const Matrix4& value) {
        glUniformMatrix4fv(location, 1, GL_FALSE, &value.m[0][0]);
    };
    const ShaderLights lights = ChooseShaderLights(&world.mScene, "default", {0, 0, 14});
    std::vector<Matrix4> places(kMeshCount);
    for (int i = 0; i < kMeshCount; ++i)
        places[std::size_t(i)] = BuildTransformMatrix(PlaceOf(i), {}, {0.2f, 0.2f, 0.2f});

    const auto setFrameConstants = [&] {
        matrix(at(P::uView), view);
        matrix(at(P::uProjection), projection);
        matrix(at(P::uTextureMatrix), Matrix4());
        glUniform3f(at(P::uEyePosition), 0, 0, 0);
        glUniform1i(at(P::uFeatures), P::kFeatureDiffuse);
        glUniform1i(at(P::uAlphaTest), 0);
        glUniform4f(at(P::uSpecularColor), 0, 0, 0, 1);
        glUniform1f(at(P::uEccentricity), 0);
        glUniform4f(at(P::uAmbientColor), 0, 0, 0, 1);
        glUniform1f(at(P::uReflectivity), 0);
        glUniform1f(at(P::uBumpHeight), 1);
        glUniform1f(at(P::uGlowIntensity), 0);
        glUniform1i(at(P::uPointCount), lights.mPointCount);
        glUniform3f(at(P::uPointPosition), lights.mPoints[0].mPosition.x, lights.mPoints[0].mPosition.y,
                    lights.mPoints[0].mPosition.z);
        glUniform3f(at(P::uPointColor), lights.mPoints[0].mColor.r, lights.mPoints[0].mColor.g,
                    lights.mPoints[0].mColor.b);
        glUniform1f(at(P::uPointReach), lights.mPoints[0].mReach);
        glUniform1f(at(P::uPointOnLightMap), 0);
        glUniform1i(at(P::uHasDirectional), 0);
        glUniform3f(at(P::uSceneAmbient), 0, 0, 0);
    };
    const auto drawAll = [&](int mode) {
        glUniform1i(at(P::uMode), mode);
        for (int t = 0; t < kTextureCount; ++t) {
            const Mesh& m = meshes[std::size_t(t)];
            glBindTexture(GL_TEXTURE_2D, m.mTexture);
            glBindVertexArray(m.mArray);
            for (int i = t; i < kMeshCount; i += kTextureCount) {
                matrix(at(P::uWorld), places[std::size_t(i)]);
                glDrawElements(GL_TRIANGLES, m.mIndexCount, GL_UNSIGNED_SHORT, nullptr);
            }
        }
    };
    const auto frame = [&] {
        RenderDevice::ClearFrame();
        glUseProgram(programs.GetProgram(P::eMeshRigid));
        setFrameConstants();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        // The faces that the engine keeps: its pictures are upside down in the framebuffer.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        glDisable(GL_BLEND);
        glActiveTexture(GL_TEXTURE0 + P::kUnitDiffuse);
        // The depth pre-pass, then the lit pass, as the engine draws pass 0.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        drawAll(P::eModeDepthOnly);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        drawAll(P::eModeLit);
        glBindVertexArray(0);
        glFinish();
    };
    for (auto _ : state) frame();
    // The same counter as the engine's, which the reports of interleaved runs need on both.
    state.counters["draws"] = float(2 * kMeshCount);
    for (const Mesh& m : meshes) {
        glDeleteVertexArrays(1, &m.mArray);
        glDeleteBuffers(GLsizei(m.mBuffers.size()), m.mBuffers.data());
    }
}

BENCHMARK(Engine)->Name("DrawScene/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline)->Name("DrawScene/baseline")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrune
