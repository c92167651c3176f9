#include <optional>

#include "api/script_groups.h"
#include "app/game_engine.h"
#include "render/after_effects.h"
#include "render/dim_selection.h"
#include "render/effects.h"
#include "scene_drawing_fixture.h"
#include "script/script_manager.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

constexpr Symbol kSelectable{"Selectable"};
constexpr Symbol kExtentsMin{"Extents Min"};
constexpr Symbol kExtentsMax{"Extents Max"};

// Whole engine frames of a scene with after effects, at the quality that has them.
class FrameEffects : public SceneDrawing {
protected:
    FrameEffects() {
        ApplyDefaults(AgentModules::kAfterEffect);
        mhMarkedClass = ClassOf("marked_class.prop", AgentModules::kAfterEffect);
        mhMarkedClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kRenderable));
        UseEffects(true);
        EXPECT_TRUE(SetQualityIndex(9));
        mScene.SetAfterEffectsEnabled(true);
        // The mask of a selection is the dimming texture: white keeps the picture as it is.
        *CacheNew<K3Texture>("DimSelection.d3dtx").GetObject() = MakeTexture(4, 4, [](int, int) {
            return Texel{255, 255, 255, 255};
        });
    }
    ~FrameEffects() override {
        AfterEffects::SetDimAmount(0.0f);
        UseEffects(false);
        (void)SetQualityIndex(1);
    }

    // A quad whose agent has the after-effect module, marked selectable, with a box around the quad.
    Agent* AddMarkedMesh(const String& name, const Handle<D3DMesh>& mesh, const Vector3& position) {
        Agent* agent = mScene.CreateAgent(name, mhMarkedClass, position, {}, true);
        PropertySet& props = *agent->GetProps();
        props.Set(kMeshKey, mesh);
        props.Set(kSelectable, true);
        props.Set(kExtentsMin, Vector3{-1, -1, -0.1f});
        props.Set(kExtentsMax, Vector3{1, 1, 0.1f});
        PropertySet::ProcessModifiedList();
        return agent;
    }

    // The red of a pixel after one whole frame.
    static int RedAfterFrame(int x, int y) {
        EXPECT_TRUE(GameEngine::RenderFrame());
        return ReadPixel(x, y)[2];
    }

    // Every fourth pixel of a row after one whole frame.
    static std::vector<Texel> RowAfterFrame(int y) {
        EXPECT_TRUE(GameEngine::RenderFrame());
        std::vector<Texel> texels;
        for (int x = 0; x < kWidth; x += 4) texels.push_back(ReadPixel(x, y));
        return texels;
    }

    Handle<PropertySet> mhMarkedClass;
};

TEST_F(FrameEffects, ADimmedSelectionKeepsOnlyTheSelectableAgentsBright) {
    const Handle<D3DMesh> mesh = MakeQuadMesh("quad.d3dmesh");
    Agent* marked = AddMarkedMesh("marked", mesh, {1.5f, 0, 5});
    AddMesh("plain", mesh, {-1.5f, 0, 5});
    ASSERT_TRUE(marked->GetNode()->GetObject<AfterEffect>());
    EXPECT_TRUE(marked->GetNode()->GetObject<AfterEffect>()->mSelectable) << "from the key";
    // The marked quad lies left of the middle, the plain one right of it; both show their red top half.
    constexpr int kMarkedX = 262, kPlainX = 538, kRedY = 200;

    EXPECT_EQ(RedAfterFrame(kMarkedX, kRedY), 255);
    EXPECT_EQ(RedAfterFrame(kPlainX, kRedY), 255) << "without dimming the effects change nothing here";

    AfterEffects::SetDimAmount(0.3f);
    EXPECT_EQ(RedAfterFrame(kMarkedX, kRedY), 255);
    EXPECT_NEAR(RedAfterFrame(kPlainX, kRedY), 178, 2);

    // The script function sets the flag itself, and an agent without the module is left alone.
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    ScriptManager::Init();
    ScriptManager::ExecuteCommand(
        "RenderSetAgentSelectableAE('marked', false) "
        "RenderSetAgentSelectableAE('plain', true)");
    ScriptManager::Shutdown();
    EXPECT_NEAR(RedAfterFrame(kMarkedX, kRedY), 178, 2);
    EXPECT_NEAR(RedAfterFrame(kPlainX, kRedY), 178, 2);

    // Without the quality for them, the scene is drawn plainly.
    EXPECT_TRUE(SetQualityIndex(6));
    EXPECT_EQ(RedAfterFrame(kPlainX, kRedY), 255);
}

// In the letterbox of a window of another shape the bright box of a selection lies where its agent shows,
// below the bar: the marked quad stays bright from its top to its bottom, the plain one is dimmed.
TEST_F(FrameEffects, ADimmedSelectionInTheLetterboxKeepsItsAgentBright) {
    const Handle<D3DMesh> mesh = MakeQuadMesh("quad.d3dmesh");
    AddMarkedMesh("marked", mesh, {1.5f, 0, 5});
    AddMesh("plain", mesh, {-1.5f, 0, 5});
    UseWindowOfHeight(600);
    RenderDevice::SetLetterbox(true);
    AfterEffects::SetDimAmount(0.3f);
    // The quads' red tops and blue bottoms show 75 rows below where they do without the letterbox.
    EXPECT_TRUE(GameEngine::RenderFrame());
    EXPECT_EQ(ReadPixel(262, 75 + 150)[2], 255);
    EXPECT_EQ(ReadPixel(262, 75 + 300)[0], 255) << "the bottom of the box";
    EXPECT_NEAR(ReadPixel(538, 75 + 150)[2], 178, 2);
    EXPECT_NEAR(ReadPixel(538, 75 + 300)[0], 178, 2);
    RenderDevice::SetLetterbox(false);
    UseWindowOfHeight(kHeight);
}

// A marked agent that stands partly left of the picture keeps bright only what shows of it: the plain agent
// beside it, within what the box would reach if it began at the picture's edge, is dimmed as before.
TEST_F(FrameEffects, AMarkedAgentPartlyOutOfThePictureKeepsOnlyItsOwnPartBright) {
    const Handle<D3DMesh> mesh = MakeQuadMesh("quad.d3dmesh");
    AddMarkedMesh("marked", mesh, {4.5f, 0, 5});
    AddMesh("plain", mesh, {2.0f, 0, 5});
    AfterEffects::SetDimAmount(0.3f);
    EXPECT_EQ(RedAfterFrame(10, 200), 255) << "what shows of the marked quad";
    EXPECT_NEAR(RedAfterFrame(150, 200), 178, 2) << "the plain quad";
}

TEST_F(FrameEffects, AGlowingSetBrightensItsSurroundingsUnlessSomethingCoversIt) {
    Handle<D3DMesh> mesh = MakeQuadMesh("glow.d3dmesh");
    AddMesh("glowing", mesh, {0, 0, 5});
    float& glow = mesh.GetObject()->mTriangleSets[0].mGlowIntensity;
    // Just outside the quad's right edge at pixel 509, where it turns from red to blue.
    const auto glowBeside = [] {
        EXPECT_TRUE(GameEngine::RenderFrame());
        const Texel texel = ReadPixel(520, 225);
        return texel[0] + texel[2];
    };
    EXPECT_EQ(glowBeside(), 0);
    glow = 1.0f;
    EXPECT_GT(glowBeside(), 0);

    // A larger opaque quad in front hides the glowing one from the glow source too.
    Agent* front = AddMesh("front", MakeQuadMesh("cover.d3dmesh"), {0, 0, 3});
    front->GetProps()->Set(Symbol("Render Global Scale"), 2.0f);
    PropertySet::ProcessModifiedList();
    const std::vector<Texel> glowing = RowAfterFrame(225);
    glow = 0.0f;
    EXPECT_EQ(RowAfterFrame(225), glowing);
}

// With an anti-aliased picture the scenes of the effects draw into the back buffer itself, which is copied
// for the effects: the frame shows the quad, its glow, and the same picture as without anti-aliasing.
TEST_F(FrameEffects, AnAntiAliasedFrameShowsItsEffectsAsAPlainOneDoes) {
    Handle<D3DMesh> mesh = MakeQuadMesh("glow.d3dmesh");
    AddMesh("glowing", mesh, {0, 0, 5});
    mesh.GetObject()->mTriangleSets[0].mGlowIntensity = 1.0f;
    const auto frame = [] {
        EXPECT_TRUE(GameEngine::RenderFrame());
        return std::pair{ReadPixel(400, 200), ReadPixel(520, 225)};
    };
    const auto [quad, glow] = frame();
    RenderDevice::Shutdown();
    ASSERT_TRUE(RenderDevice::Initialize(&mWindow.GetPlatformWindow(), kWidth, kHeight, 4))
        << mConsole.GetText();
    ASSERT_GT(RenderDevice::GetDevice()->GetSamples(), 1);
    const auto [smoothQuad, smoothGlow] = frame();
    RenderDevice::Shutdown();
    mbDevice = RenderDevice::Initialize(nullptr, kWidth, kHeight, 0);
    EXPECT_EQ(smoothQuad, quad);
    EXPECT_GT(smoothGlow[0] + smoothGlow[2], 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(smoothGlow[i], glow[i], 2) << i;
}

// A glowing set fades with its object: faded out, it leaves no glow where it stood, nor beside it.
TEST_F(FrameEffects, AGlowingSetFadesWithTheAlphaOfItsObject) {
    Handle<D3DMesh> mesh = MakeQuadMesh("glow.d3dmesh");
    Agent* quad = AddMesh("glowing", mesh, {0, 0, 5});
    mesh.GetObject()->mTriangleSets[0].mGlowIntensity = 1.0f;
    const auto glowAt = [&](float alpha, int x, int y) {
        quad->GetProps()->Set(kRenderConstantAlphaKey, alpha);
        PropertySet::ProcessModifiedList();
        EXPECT_TRUE(GameEngine::RenderFrame());
        const Texel texel = ReadPixel(x, y);
        return texel[0] + texel[2];
    };
    EXPECT_GT(glowAt(1.0f, 520, 225), 0);
    EXPECT_EQ(glowAt(0.0f, 520, 225), 0) << "beside it";
    EXPECT_EQ(glowAt(0.0f, 400, 200), 0) << "where it stood";
}

// Effects follow each other: with the camera's depth of field as well, the dimmed quad is dimmed as before,
// as far from its edges as the blur reaches.
TEST_F(FrameEffects, EachEffectTakesThePictureOfTheOneBefore) {
    AddMesh("plain", MakeQuadMesh("quad.d3dmesh"), {0, 0, 5});
    Agent::FindAgent("cam")->GetProps()->Set(Symbol("Depth Of Field Enabled"), true);
    PropertySet::ProcessModifiedList();
    AfterEffects::SetDimAmount(0.3f);
    EXPECT_NEAR(RedAfterFrame(400, 186), 178, 2);
}

// A hidden scene asks for no effects: the depth of field of its camera leaves the shown scene sharp.
TEST_F(FrameEffects, AHiddenSceneAsksForNoEffects) {
    AddMesh("quad", MakeQuadMesh("quad.d3dmesh"), {0, 0, 5});
    const std::vector<Texel> sharp = RowAfterFrame(200);
    Scene hidden;
    hidden.mName = "hidden.scene";
    hidden.Activate();
    Agent* agent = hidden.CreateAgent("far cam", mhCameraClass, {}, {}, true);
    agent->GetProps()->Set(Symbol("Depth Of Field Enabled"), true);
    PropertySet::ProcessModifiedList();
    hidden.PushCamera(agent->GetNode()->GetObject<Camera>());
    hidden.SetAfterEffectsEnabled(true);
    hidden.mbHidden = true;
    EXPECT_EQ(RowAfterFrame(200), sharp);
    hidden.mbHidden = false;
    EXPECT_NE(RowAfterFrame(200), sharp) << "shown, it blurs the picture";
    hidden.Remove();
}

// A scene's texture that the cache let go loads again as the frame draws the scene for its effects, and the
// load may run the loading call, whose script may read the scene again, which deletes it: the frame is drawn
// without the rest of that scene.
TEST_F(FrameEffects, ASceneThatTheLoadingCallReadsAgainAsTheFrameDrawsItIsLeftOut) {
    Scene file;
    file.mName = "hall.scene";
    WriteResource("hall.scene", file);
    const Handle<D3DMesh> mesh = MakeQuadMesh("quad.d3dmesh");
    WriteResource("halves.d3dtx", *Handle<K3Texture>("halves.d3dtx").GetObject());
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    ScriptManager::Init();
    Handle<Scene> hall("hall.scene");
    ASSERT_TRUE(hall.GetObject());
    hall.GetObject()->SetAfterEffectsEnabled(true);
    ShowMeshInScene(*hall.GetObject(), "hall", mesh, {0, 0, 5});
    ScriptManager::ExecuteCommand("Unload('halves.d3dtx')");
    {
        const LoadingCallScope loading(mCache, "reverted = Revert('hall.scene')");
        EXPECT_TRUE(GameEngine::RenderFrame());
    }
    EXPECT_THAT(ScriptManager::ExecuteCommand("return reverted, AgentExists('hall')"),
                testing::ElementsAre("true", "false"));
    ScriptManager::Shutdown();
}

TEST_F(FrameEffects, TheDimmingQuadNeedsTheFlagBothExtentsAndABoxInFrontOfTheCamera) {
    const Handle<D3DMesh> mesh = MakeQuadMesh("quad.d3dmesh");
    Agent* marked = AddMarkedMesh("marked", mesh, {0, 0, 5});
    ASSERT_TRUE(RenderDevice::BeginScene());
    EXPECT_TRUE(DrawAgentDimSelection(marked));
    EXPECT_FALSE(DrawAgentDimSelection(AddMesh("plain", mesh, {0, 0, 5}))) << "no after-effect object";
    EXPECT_FALSE(DrawAgentDimSelection(nullptr));

    marked->GetProps()->Set(kSelectable, false);
    PropertySet::ProcessModifiedList();
    EXPECT_FALSE(DrawAgentDimSelection(marked));
    marked->GetProps()->Set(kSelectable, true);
    PropertySet::ProcessModifiedList();

    // The box reaches behind the camera's plane.
    marked->GetProps()->Set(kExtentsMin, Vector3{-1, -1, -6});
    EXPECT_FALSE(DrawAgentDimSelection(marked));
    marked->GetProps()->RemoveKey(kExtentsMax);
    marked->GetProps()->Set(kExtentsMin, Vector3{-1, -1, -0.1f});
    PropertySet::ProcessModifiedList();
    EXPECT_FALSE(DrawAgentDimSelection(marked)) << "only one of the extents";
    RenderDevice::EndScene();
}

// The letterbox's bars of a plain frame are its clear in the background colour; after the scenes of the
// effects, the plain scenes start with black bars.
TEST_F(SceneDrawing, OnlyTheFrameOfTheEffectsClearsTheBarsBlack) {
    RenderDevice::SetBackBufferSize(800, 600);
    RenderDevice::SetLetterbox(true);
    RenderDevice::SetBackgroundColor({1, 1, 1, 1});
    ASSERT_TRUE(SetQualityIndex(6));
    EXPECT_TRUE(GameEngine::RenderFrame());
    EXPECT_EQ(ReadPixel(5, 5), (Texel{255, 255, 255, 0}));
    EXPECT_EQ(ReadPixel(5, 594), (Texel{255, 255, 255, 0}));

    UseEffects(true);
    ASSERT_TRUE(SetQualityIndex(9));
    EXPECT_TRUE(GameEngine::RenderFrame());
    EXPECT_EQ(ReadPixel(5, 5), (Texel{0, 0, 0, 0}));
    EXPECT_EQ(ReadPixel(5, 594), (Texel{0, 0, 0, 0}));
    EXPECT_EQ(ReadPixel(5, 300), (Texel{255, 255, 255, 0})) << "inside the box";
    UseEffects(false);
    (void)SetQualityIndex(1);
    RenderDevice::SetBackBufferSize(kWidth, kHeight);
}

// What a script may do while the frame draws: ask for a skip, as a camera that changes does, or ask for a
// frame of its own once (`Render`), whose answer is kept.
bool gbSkipWhileDrawing = false;
bool gbRenderWhileDrawing = false;
std::optional<bool> gRenderedWhileDrawing;

class MidFrameMode : public GameWindowMode {
public:
    void EnterMode() override {}
    void LeaveMode() override {}
    void RenderOverlay() override {}
    void BeforeSceneRender() override {
        if (gbSkipWhileDrawing) RaiseFrameSkipCount(1);
        if (std::exchange(gbRenderWhileDrawing, false)) gRenderedWhileDrawing = GameEngine::RenderFrame();
    }
    bool HandleEvent(const platform::WindowEvent&) override { return false; }
};

// The fixture's window again, in the mode above.
class MidFrameDrawing : public SceneDrawing {
protected:
    MidFrameDrawing() {
        mWindow.Destroy();
        GameWindow::SetModeFactory(
            []() -> std::unique_ptr<GameWindowMode> { return std::make_unique<MidFrameMode>(); });
        EXPECT_TRUE(mWindow.Create("Test", Rect{.left = 0, .right = kWidth, .top = 0, .bottom = kHeight}));
        GameWindow::SetModeFactory(nullptr);
    }
};

TEST_F(MidFrameDrawing, ASkipAskedForWhileAFrameDrawsKeepsThatFrameFromTheScreen) {
    gbSkipWhileDrawing = true;
    EXPECT_FALSE(GameEngine::RenderFrame()) << "drawn, but not shown";
    EXPECT_EQ(RenderDevice::GetPresentSkipCount(), 0) << "the pass starts the count afresh";
    gbSkipWhileDrawing = false;
    EXPECT_TRUE(GameEngine::RenderFrame());

    // A skip asked for before the frame skips it and is used up; held frames leave the skips alone.
    RenderDevice::SkipPresents(1);
    RenderDevice::DelayFrames(2);
    EXPECT_FALSE(GameEngine::RenderFrame());
    EXPECT_FALSE(GameEngine::RenderFrame());
    EXPECT_EQ(RenderDevice::GetDelayFrames(), 0);
    EXPECT_EQ(RenderDevice::GetPresentSkipCount(), 1);
    EXPECT_FALSE(GameEngine::RenderFrame());
    EXPECT_EQ(RenderDevice::GetPresentSkipCount(), 0);
    EXPECT_TRUE(GameEngine::RenderFrame());
}

TEST_F(MidFrameDrawing, AFrameAskedForWhileOneDrawsIsRefused) {
    gbRenderWhileDrawing = true;
    EXPECT_TRUE(GameEngine::RenderFrame());
    EXPECT_EQ(gRenderedWhileDrawing, false);
}

TEST(DimSelectionRect, CoversTheProjectedFractionsOfTheView) {
    const RenderDevice::Rect view1280{0, 0, 1280, 720}, letterbox{0, 96, 1024, 671};
    EXPECT_EQ(DimSelectionRect(view1280, {0.25f, 0.5f}, {0.5f, 0.75f}),
              (RenderDevice::Box{320, 360, 320, 180}));
    EXPECT_EQ(DimSelectionRect(letterbox, {0.5f, 0.5f}, {1.0f, 1.0f}),
              (RenderDevice::Box{512, 287, 512, 288}));
    EXPECT_EQ(DimSelectionRect(view1280, {0.5f, 0.5f}, {0.5005f, 0.75f}), std::nullopt) << "under a pixel";
    EXPECT_EQ(DimSelectionRect(view1280, {0.5f, 0.5f}, {0.4f, 0.75f}), std::nullopt);
    // Edges that no pixel count holds, or that are no number, give none.
    EXPECT_EQ(DimSelectionRect(view1280, {-1e30f, 0.5f}, {1e30f, 0.75f}), std::nullopt);
    EXPECT_EQ(DimSelectionRect(view1280, {-2e6f, 0.5f}, {0.5f, 0.75f}), std::nullopt);
    EXPECT_EQ(DimSelectionRect(view1280, {0.25f, std::nanf("")}, {0.5f, 0.75f}), std::nullopt);
}

}  // namespace
}  // namespace kestrune
