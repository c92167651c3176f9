#include <functional>

#include "anim/animation.h"
#include "api/script_groups.h"
#include "scene/animation_manager.h"
#include "scene_drawing_fixture.h"
#include "script/script_manager.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr Symbol kLightGroups{"Light Groups"};
constexpr Symbol kLightingGroups{"Render Lighting Groups"};
using Groups = Map<String, String>;

// Two agents that show one quad, the first left of the middle and the second right of it, and the script
// functions to change them.
class ShaderFunctions : public SceneDrawing {
protected:
    ShaderFunctions() {
        *CacheNew<K3Texture>("green.d3dtx").GetObject() = MakeTexture(4, 4, [](int, int) {
            return Texel{0, 255, 0, 255};
        });
        const Handle<D3DMesh> mesh = MakeQuadMesh("quad.d3dmesh");
        mpFirst = AddMesh("first", mesh, {1.5f, 0, 5});
        mpSecond = AddMesh("second", mesh, {-1.5f, 0, 5});
        ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
        ScriptManager::Init();
    }
    ~ShaderFunctions() override { ScriptManager::Shutdown(); }

    static std::vector<String> Run(std::string_view text) {
        std::vector<String> results = ScriptManager::ExecuteCommand(text);
        PropertySet::ProcessModifiedList();
        return results;
    }

    // The colour of the red top half of each quad: 'r', 'g', or '-' for neither.
    std::string Picture() {
        Draw();
        std::string picture;
        for (const int x : {262, 538}) {
            const Texel texel = ReadPixel(x, 200);
            picture += texel[2] > 200 ? 'r' : texel[1] > 200 ? 'g' : '-';
        }
        return picture;
    }

    static RenderObject_Mesh::TextureInstance& InstanceOf(Agent* agent, int index = 0) {
        return *agent->GetNode()->GetObject<RenderObject_Mesh>()->GetTextureInstance(index);
    }

    Agent* mpFirst = nullptr;
    Agent* mpSecond = nullptr;
};

TEST_F(ShaderFunctions, TextureReplacementsChangeOneAgentAndComeBackFromTheirTable) {
    EXPECT_EQ(Picture(), "rr");
    EXPECT_THAT(Run("names = ShaderOverrideAllTextures('first', 'green') return names[1], #names"),
                ElementsAre("halves.d3dtx", "1"));
    EXPECT_EQ(Picture(), "gr") << "the second agent shows the same mesh unchanged";
    Run("ShaderRestoreAllTexturesFromTable('first', names)");
    EXPECT_EQ(Picture(), "rr");

    Run("ShaderOverrideTexture('second', 'halves', 'green')");
    EXPECT_EQ(Picture(), "rg");
    Run("ShaderSwapTexture('second', 'green', 'halves')");
    EXPECT_EQ(Picture(), "rr");
    Run("ShaderSwapTexture('second', 'halves', 'missing')");
    EXPECT_EQ(Picture(), "rr") << "a texture that does not load";
    EXPECT_THAT(Run("return #ShaderOverrideAllTextures('first', 'nothing')"), ElementsAre("0"));

    Run("ShaderHideTexture('first', 'halves', true)");
    EXPECT_EQ(Picture(), "-r");
}

// A texture that the mesh takes shows on every agent of it, and an agent's replacement stays while the mesh
// keeps the texture that it replaces.
TEST_F(ShaderFunctions, ADiffuseTextureOfTheMeshShowsOnEveryAgentOfIt) {
    EXPECT_EQ(Picture(), "rr");
    Run("MeshSetDiffuseTexture('quad', 'green')");
    EXPECT_EQ(Picture(), "gg");
    Run("MeshSetDiffuseTexture('quad', 'halves')");
    EXPECT_EQ(Picture(), "rr");
    Run("ShaderOverrideTexture('second', 'halves', 'green')");
    Run("MeshSetDiffuseTexture('quad', 'halves')");
    EXPECT_EQ(Picture(), "rg");
}

// A texture that stands in for the mesh's own is sampled by its own flags, on both roads of drawing: here
// unfiltered, so that no pixel of the first quad mixes its red and green halves, and then with its mip
// chain turned off, so that level 0, all red, shows rather than the green of the levels below it.
TEST_F(ShaderFunctions, AReplacementTextureIsSampledByItsOwnFlags) {
    K3Texture& sharp = *CacheNew<K3Texture>("sharp.d3dtx").GetObject();
    sharp = MakeTexture(2, 2, [](int x, int) {
        return x == 0 ? Texel{0, 0, 255, 255} : Texel{0, 255, 0, 255};
    });
    sharp.mbIsFiltered = false;
    K3Texture& chain = *CacheNew<K3Texture>("chain.d3dtx").GetObject();
    const auto allRed = [](int, int) { return Texel{0, 0, 255, 255}; };
    chain = MakeTexture(512, 512, allRed, platform::PixelFormat::eA8R8G8B8, true);
    for (unsigned level = 1; level < chain.GetLevelCount(); ++level) {
        std::vector<std::uint8_t>& bytes = chain.GetImage()->GetLevel(int(level)).mBytes;
        for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i + 1] = 255, bytes[i + 2] = 0;
    }
    chain.GetImage()->Touch();
    for (const bool effects : {false, true}) {
        UseEffects(effects);
        Run("ShaderSwapTexture('first', 'halves', 'sharp')");
        Draw();
        int mixed = 0, red = 0, green = 0;
        for (int x = 150; x < 375; ++x) {
            const Texel texel = ReadPixel(x, 225);
            mixed += texel[1] > 60 && texel[2] > 60;
            red += texel[2] > 200 && texel[1] < 60;
            green += texel[1] > 200 && texel[2] < 60;
        }
        EXPECT_EQ(mixed, 0) << "effects " << effects;
        EXPECT_GT(red, 10);
        EXPECT_GT(green, 10);

        Run("ShaderSwapTexture('first', 'sharp', 'chain')");
        Draw();
        EXPECT_GT(ReadPixel(262, 225)[1], 200) << "the quad is small enough for a lower level";
        Run("TextureSetMipMapping('chain', false)");
        Draw();
        EXPECT_TRUE(IsRed(262, 225)) << "effects " << effects;
        Run("TextureSetMipMapping('chain', true) ShaderSwapTexture('first', 'chain', 'halves')");
    }
}

TEST_F(ShaderFunctions, TextureSettingsReachOnlyTheInstancesOfTheTexture) {
    Run("ShaderSetMoveU('first', 'green', 0.5)");
    EXPECT_EQ(InstanceOf(mpFirst).mXlateU, 0.0f) << "the mesh does not use the texture";
    Run("ShaderSetMoveU('first', 'halves', 0.5) ShaderSetMoveV('first', 'halves', 0.25) "
        "ShaderSetScaleU('first', 'halves', 2) ShaderSetScaleV('first', 'halves', 3) "
        "ShaderSetRotate('first', 'halves', 90) "
        "ShaderSetRenderScale('first', 'halves', {x = 1, y = 2, z = 3})");
    const RenderObject_Mesh::TextureInstance& instance = InstanceOf(mpFirst);
    EXPECT_EQ(instance.mXlateU, 0.5f);
    EXPECT_EQ(instance.mXlateV, 0.25f);
    EXPECT_EQ(instance.mScaleU, 2.0f);
    EXPECT_EQ(instance.mScaleV, 3.0f);
    EXPECT_EQ(instance.mRotate, 90.0f);
    EXPECT_EQ(instance.mShaderScale, (Vector3{1, 2, 3}));
    EXPECT_EQ(InstanceOf(mpSecond).mXlateU, 0.0f);
    Run("ShaderSetRenderScale('first', 'green', {x = 5, y = 5, z = 5})");
    EXPECT_EQ(instance.mShaderScale, (Vector3{1, 2, 3}));
}

TEST_F(ShaderFunctions, AlphaBuffersArePaintedAroundAWorldPoint) {
    EXPECT_THAT(Run("return string.format('%.3f', ShaderGetAverageAlphaBuffer('nobody')), "
                    "ShaderGetAverageAlphaBuffer('first')"),
                ElementsAre("0.900", "1"));
    // The quad's corner (1, 1) in its own space lies at (2.5, 1, 5) in the world; the mesh has eight
    // vertices, the other seven a unit or more away.
    Run("ShaderAdjustAlphaBuffer('first', {x = 2.5, y = 1, z = 5}, 0, -1)");
    EXPECT_THAT(Run("return ShaderGetAverageAlphaBuffer('first')"), ElementsAre("1")) << "radius 0";
    Run("ShaderAdjustAlphaBuffer('first', {x = 2.5, y = 1, z = 5}, 1, -4)");
    EXPECT_THAT(Run("return ShaderGetAverageAlphaBuffer('first')"), ElementsAre("0.875"))
        << "one vertex of eight";
    Run("ShaderAdjustAlphaBuffer('first', {x = 2.5, y = 1, z = 5}, 1, 9)");
    EXPECT_THAT(Run("return ShaderGetAverageAlphaBuffer('first')"), ElementsAre("1"));

    Run("ShaderSetAlphaBuffer('first', 0.5) ShaderSetAlphaBuffer('nobody', 0.5)");
    EXPECT_EQ(mpFirst->GetProps()->Get<float>(Symbol("Render Constant Alpha"), 0.0f), 0.5f);
    const Agent* lamp = mScene.CreateAgent("lamp", mhLightClass, {0, 0, 3}, {}, true);
    Run("ShaderSetAlphaBuffer('lamp', 0.5)");
    EXPECT_FALSE(lamp->GetProps()->ExistKey(Symbol("Render Constant Alpha"), KeyScope::eLocal)) << "no mesh";

    // The second quad turned a quarter about the vertical has its corner (1, 1) at (-1.5, 1, 4).
    Run("AgentSetRot('second', {x = 0, y = 90, z = 0})");
    Run("ShaderAdjustAlphaBuffer('second', {x = -1.5, y = 1, z = 4}, 1, -4)");
    EXPECT_THAT(Run("return ShaderGetAverageAlphaBuffer('second')"), ElementsAre("0.875"));
}

// The first alpha buffer of an object makes every set of its mesh blend with alpha, keeping what else the
// set's mode does.
TEST_F(ShaderFunctions, AlphaBuffersMakeEachSetOfTheMeshBlendWithAlpha) {
    const std::pair<int, int> modes[] = {
        {RenderDevice::kBlendNormal, RenderDevice::kBlendAlpha},
        {RenderDevice::kBlendAlpha, RenderDevice::kBlendAlpha},
        {RenderDevice::kBlendAlphaTest, RenderDevice::kBlendAlphaAlphaTest},
        {RenderDevice::kBlendAlphaAlphaTest, RenderDevice::kBlendAlphaAlphaTest},
        {RenderDevice::kBlendAdd, RenderDevice::kBlendAlphaAdd},
        {RenderDevice::kBlendAlphaAdd, RenderDevice::kBlendAlphaAdd},
        {RenderDevice::kBlendAlphaSubtract, RenderDevice::kBlendAlphaSubtract},
        {RenderDevice::kBlendInvAlphaTest, RenderDevice::kBlendAlpha},
        {RenderDevice::kBlendMultiply, RenderDevice::kBlendAlpha},
        {RenderDevice::kBlendInvMultiply, RenderDevice::kBlendAlpha},
    };
    for (const auto& [stored, blended] : modes) {
        SCOPED_TRACE(stored);
        const String name = String("fading") + std::to_string(stored);
        const Handle<D3DMesh> mesh = MakeQuadMesh(name + ".d3dmesh");
        mesh.GetObject()->mTriangleSets[0].mAlphaMode = stored;
        AddMesh(name, mesh, {0, 0, 5});
        Run("ShaderGetAverageAlphaBuffer('" + name + "')");
        EXPECT_EQ(mesh.GetObject()->mTriangleSets[0].mAlphaMode, blended);
    }
}

TEST_F(ShaderFunctions, ToonOutlineColoursComeBackFromTheirTable) {
    D3DMesh::TriangleSet& set =
        mpFirst->GetNode()->GetObject<RenderObject_Mesh>()->GetD3DMesh().GetObject()->mTriangleSets[0];
    set.mToonOutlineColor = {0.5f, 0.25f, 0, 1};
    EXPECT_THAT(Run("old = ShaderOverrideAllToonOutlineColors('first', {r = 0, g = 1, b = 0, a = 1}) return "
                    "old[1].r"),
                ElementsAre("0.5"));
    EXPECT_EQ(set.mToonOutlineColor, (Color{0, 1, 0, 1}));
    Run("ShaderRestoreAllToonOutlineColorsFromTable('first', old)");
    EXPECT_EQ(set.mToonOutlineColor, (Color{0.5f, 0.25f, 0, 1}));
    Run("ShaderSetToonOutlineColor('second', 'halves', {r = 0, g = 0, b = 1, a = 1})");
    EXPECT_EQ(set.mToonOutlineColor, (Color{0, 0, 1, 1})) << "the mesh is shared";
}

// The quad's two triangles as two triangle sets, the first drawn with "halves" and the second with "green":
// the mesh's texture names are "green.d3dtx" and "halves.d3dtx", in that order.
TEST_F(ShaderFunctions, EachTriangleSetAndTextureOfAMeshTakesItsOwnEntry) {
    const Handle<D3DMesh> mesh = MakeQuadMesh("pair.d3dmesh");
    D3DMesh& pair = *mesh.GetObject();
    pair.mTriangleSets[0].mNumPrimitives = 1;
    D3DMesh::TriangleSet& second = pair.mTriangleSets.Append();
    second = pair.mTriangleSets[0];
    second.mStartIndex = 3;
    second.mhDiffuseMap = Handle<K3Texture>("green.d3dtx");
    pair.UpdateDerivedState(false);
    Agent* third = AddMesh("third", mesh, {0, 0, 50});
    const auto textures = [&] {
        std::vector<String> names;
        for (int i : {0, 1}) names.push_back(InstanceOf(third, i).mhTexture.GetObjectName());
        return names;
    };

    EXPECT_THAT(Run("names = ShaderOverrideAllTextures('third', 'halves') return #names"), ElementsAre("2"));
    EXPECT_THAT(textures(), ElementsAre("halves.d3dtx", "halves.d3dtx"));
    Run("ShaderRestoreAllTexturesFromTable('third', names)");
    EXPECT_THAT(textures(), ElementsAre("green.d3dtx", "halves.d3dtx"));

    const Color blue{0, 0, 1, 1}, red{1, 0, 0, 1}, black{0, 0, 0, 1};
    const Color first = pair.mTriangleSets[0].mToonOutlineColor;
    Run("ShaderSetToonOutlineColor('third', 'green', {r = 0, g = 0, b = 1, a = 1})");
    EXPECT_EQ(pair.mTriangleSets[0].mToonOutlineColor, first);
    EXPECT_EQ(pair.mTriangleSets[1].mToonOutlineColor, blue);
    Run("red = {r = 1, g = 0, b = 0, a = 1} ShaderRestoreAllToonOutlineColorsFromTable('third', {red, red, "
        "red})");
    EXPECT_EQ(pair.mTriangleSets[0].mToonOutlineColor, red);
    EXPECT_EQ(pair.mTriangleSets[1].mToonOutlineColor, red) << "and a third colour has no set to go to";
    Run("ShaderSetToonOutlineColor('third', 'green')");
    EXPECT_EQ(pair.mTriangleSets[1].mToonOutlineColor, black) << "without a colour";
}

// The texture's load may run the loading call, whose script may read the mesh again: the mesh is found after.
TEST_F(ShaderFunctions, AToonOutlineColourFindsTheMeshAfterTheTextureLoads) {
    WriteResource("quad.d3dmesh", *Handle<D3DMesh>("quad.d3dmesh").GetObject());
    WriteResource("blue.d3dtx", MakeTexture(2, 2, [](int, int) { return Texel{255, 0, 0, 255}; }));
    const LoadingCallScope loading(mCache, "reverted = Revert('quad.d3dmesh')");
    EXPECT_THAT(
        Run("ShaderSetToonOutlineColor('first', 'blue', {r = 0, g = 0, b = 1, a = 1}) return reverted"),
        ElementsAre("true"));
}

// The texture's load may run the loading call, whose script may read the mesh again: the mesh that was read
// takes the texture.
TEST_F(ShaderFunctions, ADiffuseTextureGoesToTheMeshThatTheLoadingCallReadsAgainAsTheTextureLoads) {
    WriteResource("quad.d3dmesh", *Handle<D3DMesh>("quad.d3dmesh").GetObject());
    WriteResource("blue.d3dtx", MakeTexture(2, 2, [](int, int) { return Texel{255, 0, 0, 255}; }));
    {
        const LoadingCallScope loading(mCache, "reverted = Revert('quad.d3dmesh')");
        EXPECT_THAT(Run("MeshSetDiffuseTexture('quad', 'blue') return reverted"), ElementsAre("true"));
    }
    EXPECT_EQ(Handle<D3DMesh>("quad.d3dmesh").GetObject()->mTriangleSets[0].mhDiffuseMap.GetObjectName(),
              "blue.d3dtx");
}

// The textures' load may run the loading call, whose script may remove the agents with their mesh objects:
// nothing is replaced.
TEST_F(ShaderFunctions, ATextureWhoseLoadRemovesTheAgentReplacesNothing) {
    WriteResource("blue.d3dtx", MakeTexture(2, 2, [](int, int) { return Texel{255, 0, 0, 255}; }));
    for (const char* call :
         {"ShaderSwapTexture('first', 'halves', 'blue')", "ShaderOverrideTexture('first', 'halves', 'blue')",
          "ShaderOverrideAllTextures('first', 'blue')", "ShaderHideTexture('first', 'blue', true)"}) {
        if (!mScene.mbActive) mScene.Activate();
        if (!Agent::FindAgent("first")) AddMesh("first", Handle<D3DMesh>("quad.d3dmesh"), {1.5f, 0, 5});
        Run("Unload('blue.d3dtx') removed = nil");
        const LoadingCallScope loading(mCache, "SceneRemoveAll() removed = true");
        EXPECT_THAT(Run(std::string(call) + " return removed, AgentExists('first')"),
                    ElementsAre("true", "false"))
            << call;
    }
    // The same for the mesh that a scale, a light group, a replacement of textures or an alpha buffer loads;
    // the average alpha is that of an agent without a mesh.
    WriteResource("quad.d3dmesh", *Handle<D3DMesh>("quad.d3dmesh").GetObject());
    for (const char* call :
         {"ShaderSetRenderScale('first', 'halves', {x = 2, y = 2, z = 2})",
          "ShaderSetLightGroup('first', 'warm')", "ShaderOverrideTexture('first', 'halves', 'blue')",
          "ShaderOverrideAllTextures('first', 'blue')",
          "ShaderRestoreAllTexturesFromTable('first', {'blue'})",
          "assert(string.format('%.1f', ShaderGetAverageAlphaBuffer('first')) == '0.9')",
          "ShaderAdjustAlphaBuffer('first', {x = 2.5, y = 1, z = 5}, 1, -4)"}) {
        if (!mScene.mbActive) mScene.Activate();
        AddMesh("first", Handle<D3DMesh>("quad.d3dmesh"), {1.5f, 0, 5});
        Run("Unload('quad.d3dmesh') removed = nil");
        const LoadingCallScope loading(mCache, "SceneRemoveAll() removed = true");
        EXPECT_THAT(Run(std::string(call) + " return removed"), ElementsAre("true")) << call;
    }
}

// The same for the loads of a mesh object: its mesh's key, its map of texture overrides, an animated swap of
// a texture and a draw that finds a texture let go each load, and the object is left alone once the loading
// call has removed the agent with it. An agent that the call keeps takes the overrides.
TEST_F(ShaderFunctions, AMeshObjectWhoseLoadRemovesItsAgentIsLeftAlone) {
    WriteResource("halves.d3dtx", *Handle<K3Texture>("halves.d3dtx").GetObject());
    WriteResource("quad.d3dmesh", *Handle<D3DMesh>("quad.d3dmesh").GetObject());
    const auto overrides = [](Agent& agent, const char* texture) {
        agent.GetProps()->Set(Symbol("Render Texture Overrides"),
                              Map<String, String>{{"green.d3dtx", ""}, {"halves.d3dtx", texture}});
        PropertySet::ProcessModifiedList();
    };
    // The first draws while the scene stands as it was made; the others need only the instances.
    const std::pair<const char*, std::function<void(Agent&)>> loads[] = {
        {"a draw", [&](Agent&) { (void)Picture(); }},
        {"a draw of a mesh let go",
         [&](Agent&) {
             Run("Unload('quad.d3dmesh')");
             (void)Picture();
         }},
        {"the mesh's key",
         [](Agent& agent) {
             agent.GetProps()->Set(kMeshKey, Handle<D3DMesh>("other.d3dmesh"));
             PropertySet::ProcessModifiedList();
         }},
        {"the overrides", [&](Agent& agent) { overrides(agent, "blue.d3dtx"); }},
        {"an animated swap",
         [](Agent& agent) {
             auto animation = std::make_shared<Animation>();
             String name("halves.d3dtx:Override");
             (void)animation->AddPropertyKey(name, "String", 0.0f, "blue.d3dtx", 0);
             animation->mLength = 1.0f;
             const Ptr<PlaybackController> controller = new PlaybackController;
             controller->SetLength(1.0f);
             controller->Play();
             AnimationManager& manager = agent.GetNode()->GetOrCreateObject<AnimationManager>();
             manager.SetAgent(&agent);
             manager.ApplyAnimation(*controller, *animation, AnimationManager::kApplyAll);
             manager.Update(AnimationManager::kApplyMesh);
         }},
    };
    for (const auto& [load, make] : loads) {
        WriteResource("other.d3dmesh", *Handle<D3DMesh>("quad.d3dmesh").GetObject());
        WriteResource("blue.d3dtx", MakeTexture(2, 2, [](int, int) { return Texel{255, 0, 0, 255}; }));
        if (!mScene.mbActive) mScene.Activate();
        Agent* agent = Agent::FindAgent("first");
        if (!agent) agent = AddMesh("first", Handle<D3DMesh>("quad.d3dmesh"), {1.5f, 0, 5});
        (void)InstanceOf(agent);
        Run("Unload('other.d3dmesh') Unload('blue.d3dtx') Unload('halves.d3dtx') removed = nil");
        const LoadingCallScope loading(mCache, "SceneRemoveAll() removed = true");
        make(*agent);
        EXPECT_THAT(Run("return removed, AgentExists('first')"), ElementsAre("true", "false")) << load;
    }

    mScene.Activate();
    Agent* kept = AddMesh("kept", Handle<D3DMesh>("quad.d3dmesh"), {1.5f, 0, 5});
    (void)InstanceOf(kept);
    Run("Unload('blue.d3dtx')");
    {
        const LoadingCallScope loading(mCache, "called = true");
        overrides(*kept, "blue.d3dtx");
    }
    EXPECT_THAT(Run("return called"), ElementsAre("true"));
    EXPECT_EQ(InstanceOf(kept).mhTexture.GetObjectName(), "blue.d3dtx");
}

// A texture that the cache let go loads again as the mesh draws, and the load may remove the camera's agent
// alone: the mesh is left undrawn, on both roads of drawing, and its agent stays.
TEST_F(ShaderFunctions, AMeshWhoseLoadRemovesTheCameraIsLeftUndrawn) {
    WriteResource("halves.d3dtx", *Handle<K3Texture>("halves.d3dtx").GetObject());
    static Scene* sRemoving = nullptr;
    sRemoving = &mScene;
    for (const bool effects : {false, true}) {
        UseEffects(effects);
        if (!Agent::FindAgent("cam")) {
            Agent* camera = mScene.CreateAgent("cam", mhCameraClass, {}, {}, true);
            PropertySet::ProcessModifiedList();
            mScene.PushCamera(camera->GetNode()->GetObject<Camera>());
        }
        Run("Unload('halves.d3dtx')");
        mCache.SetLoadingProgressHook([] {
            if (Agent* agent = Agent::FindAgent("cam"); agent && sRemoving) {
                sRemoving->QueueAgentDestroy(agent);
                sRemoving->ProcessAgentDestroys();
            }
        });
        (void)Picture();
        mCache.SetLoadingProgressHook(nullptr);
        EXPECT_FALSE(Agent::FindAgent("cam")) << effects;
        EXPECT_TRUE(Agent::FindAgent("first")) << effects;
    }
}

// A texture that the cache let go loads again as the mesh draws, and the load may run the loading call, whose
// script may read the mesh again: the mesh that was read is drawn.
TEST_F(ShaderFunctions, AMeshThatTheLoadingCallReadsAgainAsItDrawsIsDrawnAsItWasRead) {
    WriteResource("quad.d3dmesh", *Handle<D3DMesh>("quad.d3dmesh").GetObject());
    WriteResource("halves.d3dtx", *Handle<K3Texture>("halves.d3dtx").GetObject());
    EXPECT_EQ(Picture(), "rr");
    Run("Unload('halves.d3dtx')");
    {
        const LoadingCallScope loading(mCache, "reverted = Revert('quad.d3dmesh')");
        (void)Picture();
        EXPECT_THAT(Run("return reverted"), ElementsAre("true"));
    }
    EXPECT_EQ(Picture(), "rr");
}

// A shown scene's texture that the cache let go loads again as the scene draws, and the load may run the
// loading call, whose script may read the scene again, which deletes it: the draw stops with the scene, on
// both roads of drawing.
TEST_F(ShaderFunctions, ASceneThatTheLoadingCallReadsAgainAsItDrawsStopsDrawing) {
    Scene file;
    file.mName = "hall.scene";
    WriteResource("hall.scene", file);
    WriteResource("halves.d3dtx", *Handle<K3Texture>("halves.d3dtx").GetObject());
    for (const bool effects : {false, true}) {
        UseEffects(effects);
        Handle<Scene> hall("hall.scene");
        ASSERT_TRUE(hall.GetObject());
        Scene* scene = hall.GetObject();
        ShowMeshInScene(*scene, "hall", Handle<D3DMesh>("quad.d3dmesh"), {0, 0, 5});
        Run("Unload('halves.d3dtx') reverted = nil");
        const LoadingCallScope loading(mCache, "reverted = Revert('hall.scene')");
        RenderDevice::ClearFrame();
        ASSERT_TRUE(RenderDevice::BeginScene());
        scene->Render(false, 0);
        RenderDevice::EndScene();
        EXPECT_THAT(Run("return reverted, AgentExists('hall')"), ElementsAre("true", "false")) << effects;
    }
}

// Each agent's texture stands in for the mesh's own, and the one that the cache let go loads again as its
// agent draws; the load may run the loading call, whose script may read the mesh again while what the other
// agent queued for the effects points into it: the mesh that was read is drawn at the next frame.
TEST_F(ShaderFunctions, AMeshThatTheLoadingCallReadsAgainWhileItsDrawsWaitIsDrawnAsItWasRead) {
    WriteResource("quad.d3dmesh", *Handle<D3DMesh>("quad.d3dmesh").GetObject());
    for (const char* name : {"blue1.d3dtx", "blue2.d3dtx"})
        WriteResource(name, MakeTexture(2, 2, [](int, int) { return Texel{255, 0, 0, 255}; }));
    UseEffects(true);
    Run("ShaderOverrideTexture('first', 'halves', 'blue1') ShaderOverrideTexture('second', 'halves', "
        "'blue2')");
    for (const char* letGo : {"blue1", "blue2"}) {
        EXPECT_EQ(Picture(), "--");
        Run(fmt::format("Unload('{}.d3dtx') reverted = nil", letGo));
        {
            const LoadingCallScope loading(mCache, "reverted = Revert('quad.d3dmesh')");
            (void)Picture();
            EXPECT_THAT(Run("return reverted"), ElementsAre("true")) << letGo;
        }
        EXPECT_EQ(Picture(), "--") << letGo;
    }
}

// The load of a texture that a set names may run the loading call, whose script may let go of one loaded
// before it, and a later run, as the draw loads that one again, may read the mesh again: the mesh is drawn at
// the next frame, as it was read.
TEST_F(ShaderFunctions, ATextureThatTheLoadingCallLetsGoBeforeTheDrawIsLoadedForTheNextFrame) {
    WriteResource("dark.d3dtx", MakeTexture(2, 2, [](int, int) { return Texel{0, 0, 0, 255}; }));
    WriteResource("halves.d3dtx", *Handle<K3Texture>("halves.d3dtx").GetObject());
    for (const bool effects : {false, true}) {
        UseEffects(effects);
        // A texture that is not there loads only once, and so runs the call only once.
        D3DMesh mesh = *Handle<D3DMesh>("quad.d3dmesh").GetObject();
        mesh.mTriangleSets[0].mhSpecularColorMap = Handle<K3Texture>("dark.d3dtx");
        mesh.mTriangleSets[0].mhAmbientMap = Handle<K3Texture>(effects ? "none1.d3dtx" : "none0.d3dtx");
        WriteResource("quad.d3dmesh", mesh);
        Run("Revert('quad.d3dmesh') Load('dark.d3dtx') letGo = nil reverted = nil");
        {
            const LoadingCallScope loading(mCache,
                                           "if letGo then reverted = Revert('quad.d3dmesh') else "
                                           "Unload('dark.d3dtx') letGo = true end",
                                           LoadingCallScope::kAtEveryLoad);
            (void)Picture();
            EXPECT_THAT(Run("return reverted"), ElementsAre("true")) << effects;
        }
        EXPECT_EQ(Picture(), "rr") << effects;
    }
}

// A finalizer of the script's that the collector runs as the table of old colours or names is made, and that
// unloads the mesh, reads it again or removes the agent with its mesh object, leaves the table whole.
TEST_F(ShaderFunctions, AFinalizerThatUnloadsTheMeshLeavesWhatTheMeshGaveWhole) {
    WriteResource("quad.d3dmesh", *Handle<D3DMesh>("quad.d3dmesh").GetObject());
    const auto placeFirst = [&] {
        if (!mScene.mbActive) mScene.Activate();
        if (!Agent::FindAgent("first")) AddMesh("first", Handle<D3DMesh>("quad.d3dmesh"), {1.5f, 0, 5});
    };
    // One finalizer for every row, which runs the row's action.
    ArmFinalizer("act()");
    for (const char* action : {"SceneRemoveAll()", "Revert('quad.d3dmesh')", "Unload('quad.d3dmesh')"}) {
        placeFirst();
        Run(fmt::format("function act() {} end", action));
        // The first finalizer comes as the table is made, the second with the first colour or name.
        EXPECT_THAT(Run("local green = {r = 0, g = 1, b = 0, a = 1}"
                        " armed = 2 old = ShaderOverrideAllToonOutlineColors('first', green)"
                        " return armed, old[1] ~= nil"),
                    ElementsAre("false", "true"))
            << action;
        placeFirst();
        EXPECT_THAT(
            Run("armed = 2 local names = ShaderOverrideAllTextures('first', 'green') return armed, names[1]"),
            ElementsAre("false", "halves.d3dtx"))
            << action;
    }
}

// A texture or a scale given as a number becomes a text, which may run a finalizer of the script's that
// removes every scene: the mesh of the agent is found after.
TEST_F(ShaderFunctions, ANumberIsReadBeforeTheMeshThatItIsFor) {
    const Handle<D3DMesh> mesh("quad.d3dmesh");
    CacheNew<K3Texture>("5.d3dtx");
    Run("numbers = {5}");
    for (const char* command :
         {"ShaderSetToonOutlineColor('first', 5)", "ShaderSetRenderScale('first', 'halves', 5)",
          "ShaderRestoreAllTexturesFromTable('first', numbers)", "ShaderSetMoveU('first', 5, 1)",
          "ShaderHideTexture('first', 5, true)", "ShaderSwapTexture('first', 'green', 5)",
          "ShaderOverrideTexture('first', 'halves', 5)", "ShaderOverrideAllTextures('first', 5)"}) {
        if (!mScene.mbActive) mScene.Activate();
        if (!Agent::FindAgent("first")) AddMesh("first", mesh, {1.5f, 0, 5});
        EXPECT_TRUE(RunsTheFinalizer("SceneRemoveAll()", command)) << command;
    }
}

TEST_F(ShaderFunctions, LightGroupsOfLightsAndMeshes) {
    mConsole.Clear();
    Run("LightAddGroup('first', 'warm') LightAddGroup('first', 'warm') LightRemoveGroup('first', 'cold')");
    EXPECT_EQ(mpFirst->GetProps()->Get<Set<String>>(kLightGroups), (Set<String>{"warm"}));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("light agent name in  LightAddGroup  is: first\n"
                                              "light group name in  LightAddGroup  is: warm\n"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("light group name in  LightRemoveGroup is: cold\n"));
    Run("LightRemoveGroup('first', 'warm') LightRemoveGroup('second', 'cold')");
    EXPECT_TRUE(mpFirst->GetProps()->Get<Set<String>>(kLightGroups).empty());
    EXPECT_FALSE(mpSecond->GetProps()->ExistKey(kLightGroups, KeyScope::eLocal)) << "nothing to take away";

    // By default the agent's first parent set takes the map, here its set in the scene, also when a flag
    // comes among more than three arguments; a group set again replaces the one before.
    const Handle<PropertySet> extra = CacheNew<PropertySet>("extra.prop");
    mpFirst->GetProps()->AddParent(extra);
    Run("ShaderSetLightGroup('first', 'cold') ShaderSetLightGroup('first', 'warm', false, 1)");
    EXPECT_FALSE(extra.GetObject()->ExistKey(kLightingGroups, KeyScope::eLocal));
    const Groups warm{{"halves.d3dtx", "warm"}};
    const std::vector<Handle<PropertySet>> parents = mpFirst->GetProps()->GetParents();
    ASSERT_FALSE(parents.empty());
    EXPECT_EQ(parents.front().GetObject()->GetKeyValue<Groups>(kLightingGroups, KeyScope::eLocal), warm);
    EXPECT_FALSE(mpFirst->GetProps()->ExistKey(kLightingGroups, KeyScope::eLocal));
    EXPECT_EQ(InstanceOf(mpFirst).mLightingGroup, "warm");
    Run("ShaderSetLightGroup('second', 'cold', false)");
    EXPECT_EQ(mpSecond->GetProps()->GetKeyValue<Groups>(kLightingGroups, KeyScope::eLocal),
              (Groups{{"halves.d3dtx", "cold"}}));
    EXPECT_EQ(InstanceOf(mpSecond).mLightingGroup, "cold");
    EXPECT_EQ(InstanceOf(mpFirst).mLightingGroup, "warm");
}

}  // namespace
}  // namespace kestrune
