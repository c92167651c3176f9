#include <gmock/gmock.h>

#include <optional>
#include <tuple>

#include "anim/playback_controller.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "engine/game_window.h"
#include "input/input_mapper.h"
#include "platform/presented_frame.h"
#include "render/cursor.h"
#include "render/mesh_render_object.h"
#include "render/render_device.h"
#include "render/render_property_types.h"
#include "render/text/text_render_object.h"
#include "scene/selectable.h"
#include "scene/skeleton_instance.h"
#include "support/display_limits.h"
#include "support/needs.h"
#include "support/render_assets.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"
#include "support/virtual_display.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

// The agent, cursor, rollover and text groups over one active scene, "room.scene", whose camera Cam stands at
// the origin and looks along +Z at an 800 x 600 view. The class "box" has the selectable module's unit cube;
// "label" has the text module with a font of 8 x 16 glyphs, and its scene record the text colour red.
class WorldFunctions : public ScriptFixture {
protected:
    WorldFunctions() : ScriptFixture(GetScriptFunctionGroups()) {
        RegisterRenderTypes();
        InstallAgentHooks();
        Camera::SetScreenAreaHook([]() -> std::optional<Camera::ScreenArea> {
            return Camera::ScreenArea{0, 0, 800, 600};
        });
        AgentModules::FillDefaults(AgentModules::kSelectable, Module(AgentModules::kSelectable));
        AgentModules::FillDefaults(AgentModules::kText, Module(AgentModules::kText));
        AgentModules::FillDefaults(AgentModules::kRollover, Module(AgentModules::kRollover));
        ClassOf("box.prop", {AgentModules::kSelectable});
        ClassOf("label.prop", {AgentModules::kText, AgentModules::kRollover})
            .GetObject()
            ->Set(kTextFontKey, mCache.CacheObject("test.font", std::make_unique<Font>(MakeFont())));
        mhRoom = CacheNew<Scene>("room.scene");
        mhRoom.GetObject()->mName = "room.scene";
        mhRoom.GetObject()->Activate();
        Run("cam = AgentCreate('Cam', 'camera_class') CameraPush('Cam')");
        Run("label = AgentCreate('Label', 'label')");
        Run("AgentSetSceneProperty(label, 'Text Color', {r = 1, g = 0, b = 0, a = 1})");
        PropertySet::ProcessModifiedList();
    }
    ~WorldFunctions() override {
        Scene::RemoveAll();
        PlaybackController::CompleteAll();
    }

    static PropertySet& Module(AgentModules::Slot slot) { return *AgentModules::GetHandle(slot).GetObject(); }

    Handle<PropertySet> ClassOf(std::string_view name, std::initializer_list<AgentModules::Slot> slots) {
        Handle<PropertySet> handle = CacheNew<PropertySet>(name);
        for (const AgentModules::Slot slot : slots)
            handle.GetObject()->AddParent(AgentModules::GetHandle(slot));
        return handle;
    }

    // Runs a command, then the modification pass.
    std::vector<String> Step(std::string_view text) {
        std::vector<String> results = Run(text);
        PropertySet::ProcessModifiedList();
        return results;
    }

    [[nodiscard]] bool Logged(std::string_view text) const {
        return mConsole.GetText().find(text) != std::string::npos;
    }

    SceneModules mModules{mCache};
    Handle<Scene> mhRoom;
};

TEST_F(WorldFunctions, ScreenPositionsAndBoxesOfAgents) {
    Step(
        "a = AgentCreate('A', 'box', {x = 0, y = 0, z = 10}) b = AgentCreate('B', 'box', {x = 1, y = 0, z = "
        "10})");
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"AgentGetScreenPos(a).x, AgentGetScreenPos(a).y, AgentGetScreenPos(a).z", {"0.5", "0.5", "10"}},
        {"math.floor(AgentGetScreenPos(b).x * 10000 + 0.5)", {"4095"}},
        {"AgentGetScreenPos('nobody')", {"nil"}},
        {"AgentGetCorner(a, 0).x, AgentGetCorner(a, 7).x", {"0.5", "-0.5"}},
        {"AgentGetCorner(cam, 0).x", {"0"}},
        {"AgentGetSelectionCenter(b, true).x, AgentGetSelectionCenter(b, true, 1).x", {"1", "0"}},
        {"AgentGetSelectionCenter(cam)", {"nil"}},
        {"AgentGetPixelScale('nobody')", {"1"}},
        {"AgentIsOnScreen(a), AgentIsOnScreen(cam)", {"true", "false"}},
        // Boxes of two units collide when they touch and not beyond; the first argument contains.
        {"AgentCollide(a, b), AgentCollide(a, cam), AgentCollide(a, 'nobody')", {"true", "false", "false"}},
        {"AgentContaining(a, a), AgentContaining(a, b)", {"true", "false"}},
        {"AgentGetWorldPosFromScreenPos(a, {x = 0.5, y = 0.5}, 10)", {"nil"}},
    };
    for (const auto& [command, expected] : cases) EXPECT_EQ(Run(command), expected) << command;
    Step("AgentSetProperty(b, 'Extents Min', {x = -1, y = -1, z = -1})");
    EXPECT_THAT(Run("AgentCollide(a, b), AgentContaining(b, a)"), ElementsAre("true", "false"));
    Step("AgentSetPos(b, {x = 1.5001, y = 0, z = 10})");
    EXPECT_THAT(Run("AgentCollide(a, b)"), ElementsAre("false"));
}

// A text's layout reads its font, which the cache may have let go, and the font's load may run the loading
// call, whose script may remove the agent with its text object: the measures are those of no text.
TEST_F(WorldFunctions, AFontWhoseLoadRemovesTheAgentMeasuresNothing) {
    WriteResource("test.font", *Handle<Font>("test.font").GetObject());
    const std::pair<const char*, const char*> cases[] = {
        {"TextGetNumPages(label)", "nil"}, {"TextGetWidth(label)", "0"},
        {"TextGetHeight(label)", "0"},     {"TextGetNumLines(label)", "0"},
        {"TextGetLineHeight(label)", "0"}, {"TextAdvancePage(label)", "false"},
    };
    for (const auto& [call, result] : cases) {
        if (!mhRoom.GetObject()->mbActive) mhRoom.GetObject()->Activate();
        Run("if not AgentExists('Label') then label = AgentCreate('Label', 'label') end TextSet(label, 'a b "
            "c')");
        PropertySet::ProcessModifiedList();
        Run("Unload('test.font') removed = nil");
        const LoadingCallScope loading(mCache, "SceneRemoveAll() removed = true");
        EXPECT_THAT(Run(fmt::format("return {}, removed", call)), ElementsAre(result, "true")) << call;
    }
}

TEST_F(WorldFunctions, TextsFollowTheirKeysAfterTheModificationPass) {
    EXPECT_THAT(Run("TextGet(label)"), ElementsAre(""));
    Run("TextSet(label, 'abcd')");
    // The object hears of the change only in the modification pass, unless the text is passed along.
    EXPECT_THAT(Run("TextGetWidth(label), TextGetWidth(label, 'ab\\ncdef')"), ElementsAre("0", "16"));
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(Run("TextGet(label), TextGetWidth(label)"), ElementsAre("abcd", "32"));
    EXPECT_THAT(Run("TextGetHeight(label), TextGetLineHeight(label), TextGetNumLines(label)"),
                ElementsAre("16", "16", "1"));
    EXPECT_THAT(Run("TextGetWidth('nobody'), TextGetNumPages('nobody')"), ElementsAre("0", "nil"));

    Step("TextSet(label, 'a\\nb\\nc\\nd') AgentSetProperty(label, 'Text Max Lines To Display', 1)");
    EXPECT_THAT(Run("TextGetNumPages(label)"), ElementsAre("4"));
    Run("TextSetCurPage(label, 1.9)");
    EXPECT_THAT(Run("TextGetCurPage(label)"), ElementsAre("1"));
    Run("TextSetCurPage(label, 4)");
    EXPECT_THAT(Run("TextGetCurPage(label)"), ElementsAre("1"));
    EXPECT_THAT(Run("TextAdvancePage(label)"), ElementsAre("false"));

    EXPECT_THAT(Run("type(TextCreatePlaybackController(label))"), ElementsAre("table"));
    const Agent* label = Agent::FindAgent("Label");
    const PlaybackController* controller =
        label->GetNode()->GetObject<RenderObject_Text>()->GetPlaybackController();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->mName, "ScriptTextPBC_Label");
    EXPECT_EQ(controller->mLength, 0.0f);

    // A second a character: at 3 s the second page, of "b\n", shows, whatever page was set; the next page
    // starts at 4 s, and the last page's end is the end.
    Run("text = TextCreatePlaybackController(label) ControllerSetLength(text, 7) ControllerSetTime(text, 3)");
    const std::pair<const char*, const char*> advances[] = {
        {"TextSetCurPage(label, 0) return TextAdvancePage(label), ControllerGetTime(text)", "4"},
        {"return TextAdvancePage(label), ControllerGetTime(text)", "6"},
        {"return TextAdvancePage(label), ControllerGetTime(text)", "7"},
    };
    for (const auto& [command, time] : advances)
        EXPECT_THAT(Run(command), ElementsAre("true", time)) << command;
}

// An agent without a text object answers the defaults; a font that does not load changes nothing, and another
// text is measured as it would be shown.
TEST_F(WorldFunctions, TextFunctionsOfAnAgentWithoutATextAnswerTheirDefaults) {
    Step("box = AgentCreate('Box', 'box')");
    EXPECT_THAT(
        Run("TextGet(box), TextGetCurPage(box), TextGetNumPages(box), TextCreatePlaybackController(box)"),
        ElementsAre("nil", "nil", "nil", "nil"));
    EXPECT_THAT(Run("TextAdvancePage(box), TextGetHeight(box), TextGetWidth(box), TextGetNumLines(box)"),
                ElementsAre("false", "0", "0", "0"));
    Step("TextSetFont(label, 'missing') TextSet(label, 'abcd')");
    EXPECT_EQ(Agent::FindAgent("Label")->GetProps()->Get<Handle<Font>>(kTextFontKey).GetObjectName(),
              "test.font");
    EXPECT_THAT(Run("TextGetHeight(label, 'a\\nb\\nc\\nd'), TextGetHeight(label)"), ElementsAre("32", "16"));
}

// Mesh render objects build their instances at their first draw, or sooner when a script asks.
TEST_F(WorldFunctions, MeshesPrepareWhenAScriptAsks) {
    CacheNew<K3Texture>("cube.d3dtx");
    const Handle<D3DMesh> cube = mCache.CacheObject("cube.d3dmesh", MakeCubeMesh());
    ClassOf("crate.prop", {AgentModules::kRenderable}).GetObject()->Set(Symbol("D3D Mesh"), cube);
    const auto prepared = [](std::string_view name) {
        return Agent::FindAgent(name)->GetNode()->GetObject<RenderObject_Mesh>()->IsPreparedToDraw();
    };
    Step("AgentCreate('First', 'crate') AgentCreate('Second', 'crate')");
    ASSERT_FALSE(prepared("First"));
    for (const char* command : {"AgentPreLoad('Label')", "AgentPreLoad('nobody')", "AgentPreLoad()"})
        Run(command);
    EXPECT_FALSE(prepared("First"));
    Run("AgentPreLoad('First')");
    EXPECT_TRUE(prepared("First"));
    EXPECT_FALSE(prepared("Second"));

    Run("ScenePrepareToRender('elsewhere')");
    Run("ScenePrepareToRender()");
    EXPECT_FALSE(prepared("Second"));
    Run("ScenePrepareToRender('ROOM')");
    EXPECT_TRUE(prepared("Second"));
    // Once per scene: an agent that comes later waits for its first draw.
    Step("AgentCreate('Third', 'crate')");
    Run("ScenePrepareToRender('room')");
    EXPECT_FALSE(prepared("Third"));
}

// A texture's load may run the loading call, whose script may read the mesh again as it is prepared: the next
// preparation is for the mesh that was read.
TEST_F(WorldFunctions, AMeshThatTheLoadingCallReadsAgainIsPreparedAsItWasRead) {
    WriteResource("cube.d3dtx", MakeTexture(2, 2, [](int, int) { return Texel{255, 255, 255, 255}; }));
    WriteResource("cube.d3dmesh", *MakeCubeMesh());
    ClassOf("crate.prop", {AgentModules::kRenderable})
        .GetObject()
        ->Set(Symbol("D3D Mesh"), Handle<D3DMesh>("cube.d3dmesh"));
    Step("AgentCreate('First', 'crate')");
    {
        const LoadingCallScope loading(mCache, "reverted = Revert('cube.d3dmesh')");
        EXPECT_THAT(Run("AgentPreLoad('First') return reverted"), ElementsAre("true"));
    }
    Run("AgentPreLoad('First')");
    EXPECT_TRUE(Agent::FindAgent("First")->GetNode()->GetObject<RenderObject_Mesh>()->IsPreparedToDraw());
}

// The debugging swap: each call gives "Test Agent" the other pair of mesh and skeleton.
// A bone of an agent's skeleton is a node of the agent's that the placement functions reach by its name, in
// its place in the world; the agent takes another skeleton when a script asks.
TEST_F(WorldFunctions, TheBonesOfAnAgentsSkeletonArePlacedAndTurnedByName) {
    const auto skeletonOf = [&](std::string_view name, float height) {
        Handle<Skeleton> skeleton = CacheNew<Skeleton>(name);
        for (const auto& [joint, parent] : {std::pair{"pelvis", -1}, std::pair{"head", 0}}) {
            Skeleton::Entry& entry = skeleton.GetObject()->mEntries.Append({});
            entry.mJointName = joint;
            entry.mParentIndex = parent;
            entry.mLocalPos = {0.0f, height, 0.0f};
        }
        return skeleton;
    };
    const Handle<Skeleton> low = skeletonOf("low.skl", 1.0f);
    const Handle<Skeleton> high = skeletonOf("high.skl", 2.0f);
    ClassOf("walker.prop", {AgentModules::kSkeleton}).GetObject()->Set(kSkeletonFileSymbol, low);
    Step("walker = AgentCreate('Walker', 'walker', {x = 5, y = 0, z = 0})");
    EXPECT_THAT(Run("AgentGetPos(walker, 'head').y, AgentGetWorldPos(walker, 'head').x,"
                    " AgentGetWorldPos(walker, 'head').y"),
                ElementsAre("1", "5", "2"));
    Run("AgentSetRot(walker, {x = 0, y = 90, z = 0}, 'head')");
    EXPECT_THAT(Run("math.floor(AgentGetRot(walker, 'head').y + 0.5)"), ElementsAre("90"));
    EXPECT_THAT(Run("AgentGetWorldPos(walker, 'tail')"), ElementsAre("nil"));
    EXPECT_TRUE(Logged("Unable to find node named \"tail\"\n"));

    Run("AgentResetSkeletonHomogenousInfo(walker, 'high')");
    const SkeletonInstance* instance = Agent::FindAgent("Walker")->GetNode()->GetObject<SkeletonInstance>();
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->GetSkeleton(), high.GetObject());
    Run("AgentResetSkeletonHomogenousInfo(walker, 'missing')");
    EXPECT_EQ(instance->GetSkeleton(), high.GetObject());
}

TEST_F(WorldFunctions, TestSwapsTheMeshAndSkeletonOfTheTestAgent) {
    Run("Test()");
    EXPECT_FALSE(Logged("test skeleton")) << "without the agent nothing happens";
    std::vector<Handle<Skeleton>> skeletons;
    for (const char* name : {"start.skl", "test_1.skl", "test_2.skl"}) {
        skeletons.push_back(CacheNew<Skeleton>(name));
        Skeleton::Entry& entry = skeletons.back().GetObject()->mEntries.Append({});
        entry.mJointName = "pelvis";
        entry.mParentIndex = -1;
        entry.mLocalPos = {0.0f, float(skeletons.size()), 0.0f};
    }
    ClassOf("tester.prop", {AgentModules::kSkeleton}).GetObject()->Set(kSkeletonFileSymbol, skeletons[0]);
    Step("AgentCreate('Test Agent', 'tester')");
    const Agent* agent = Agent::FindAgent("Test Agent");
    const SkeletonInstance* instance = agent->GetNode()->GetObject<SkeletonInstance>();
    ASSERT_TRUE(instance);
    const auto meshName = [&] {
        return agent->GetProps()->Get<Handle<D3DMesh>>(Symbol("D3D Mesh")).GetObjectName();
    };
    // The swap's turn lives for the process: a first call gives the first pair unless a call before this
    // test gave it already.
    const struct {
        int skeleton;
        const char* mesh;
        const char* message;
    } pairs[] = {{1, "test_1.d3dmesh", "test skeleton 1\n"}, {2, "test_2.d3dmesh", "test skeleton 2\n"}};
    mConsole.Clear();
    Run("Test()");
    const int first = mConsole.GetText() == pairs[1].message ? 1 : 0;
    for (int call = 0; call < 3; ++call) {
        const auto& pair = pairs[(first + call) % 2];
        if (call > 0) {
            mConsole.Clear();
            Run("Test()");
        }
        EXPECT_EQ(instance->GetSkeleton(), skeletons[pair.skeleton].GetObject()) << pair.mesh;
        EXPECT_EQ(meshName(), pair.mesh);
        EXPECT_EQ(mConsole.GetText(), pair.message);
    }
}

TEST_F(WorldFunctions, TextKeysAndRolloverColours) {
    Step("TextSetColor(label, {r = 0, g = 1, b = 0, a = 1}) TextSetBackgroundColor(label, 5)");
    EXPECT_TRUE(Logged(" Color parameter is not a lua table!"));
    EXPECT_THAT(Run("TextGetBackgroundColor(label).a, TextGetBackgroundColor(label).r"),
                ElementsAre("1", "0"));
    Step("AgentSetProperty(label, 'Rollover Text Color', {r = 0, g = 0, b = 1, a = 1})");
    Step("RolloverEnableTextColor(label, true)");
    EXPECT_THAT(Run("AgentGetProperty(label, 'Text Color').b"), ElementsAre("1"));
    // Off restores the colour of the agent's scene record, not the one it had before.
    Step("RolloverEnableTextColor(label, false)");
    EXPECT_THAT(Run("AgentGetProperty(label, 'Text Color').r"), ElementsAre("1"));
    // Without its flag it switches off too.
    Step("RolloverEnableTextColor(label, true) RolloverEnableTextColor(label)");
    EXPECT_THAT(Run("AgentGetProperty(label, 'Text Color').r"), ElementsAre("1"));
    EXPECT_THAT(Run("RolloverGetText(label), RolloverGetText('nobody')"), ElementsAre("", "nil"));
    Step("box = AgentCreate('Box', 'box') RolloverEnableRolloverMesh(box, true)");
    EXPECT_THAT(Run("AgentHasProperty(box, 'D3D Mesh')"), ElementsAre("false"));
    EXPECT_THAT(Run("TextGetMinWidth(label)"), ElementsAre("0"));
}

// The letterboxed view of a wide back buffer starts 320 pixels in, and 1118481 views lie just short of the
// largest int.
TEST_F(WorldFunctions, ScreenPositionsFarOutsideTheViewFindNobody) {
    const auto [width, height] = RenderDevice::GetBackBufferSize();
    RenderDevice::SetBackBufferSize(2560, 1080);
    RenderDevice::SetLetterbox(true);
    EXPECT_THAT(Run("AgentAtScreenPos({x = 1118481, y = 0}), AgentAtScreenPos({x = 0/0, y = -1e30})"),
                ElementsAre("nil", "nil"));
    RenderDevice::SetLetterbox(false);
    RenderDevice::SetBackBufferSize(width, height);
}

// Each corner as far off as it may be, the rectangle's width still fits an int.
TEST_F(WorldFunctions, TheCursorConfinesToCornersFarOutsideTheView) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GameWindow window;
    ASSERT_TRUE(window.Create("Test", Rect{.left = 0, .right = 800, .top = 0, .bottom = 600}));
    Run("CursorConfine({x = 0/0, y = 0}, {x = 1, y = 1})");
    Run("CursorConfine({x = -1e30, y = -1e30}, {x = 1e30, y = 1e30})");
    window.Destroy();
}

// A point of the view beyond the window's side is taken at that side, and the agent is moved there.
TEST_F(WorldFunctions, AScreenPositionBeyondTheWindowIsTakenAtItsSide) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    EXPECT_THAT(Run("AgentGetWorldPosFromScreenPos(cam, {x = 0.5, y = 0.5}, 10)"), ElementsAre("nil"))
        << "without a window";
    // Whatever an earlier test left of the letterbox and the back buffer goes back afterwards.
    const struct ViewAfterwards {
        bool mbLetterbox = RenderDevice::IsLetterbox();
        std::pair<int, int> mSize = RenderDevice::GetBackBufferSize();
        ~ViewAfterwards() {
            RenderDevice::SetLetterbox(mbLetterbox);
            RenderDevice::SetBackBufferSize(mSize.first, mSize.second);
        }
    } afterwards;
    RenderDevice::SetLetterbox(false);
    RenderDevice::SetBackBufferSize(800, 600);
    GameWindow window;
    ASSERT_TRUE(window.Create("Test", Rect{.left = 0, .right = 800, .top = 0, .bottom = 600}));
    EXPECT_THAT(Run("local beyond = AgentGetWorldPosFromScreenPos(cam, {x = -0.5, y = 0.5}, 10)"
                    " local side = AgentGetWorldPosFromScreenPos(cam, {x = 0, y = 0.5}, 10)"
                    " local middle = AgentGetWorldPosFromScreenPos(cam, {x = 0.5, y = 0.5}, 10)"
                    " return beyond.x == side.x, side.x ~= middle.x, middle.x, middle.z"),
                ElementsAre("true", "true", "0", "10"));
    Run("AgentSetWorldPosFromScreenPos(label, {x = 2, y = 0.5}, 10)");
    EXPECT_THAT(
        Run("AgentGetWorldPos(label).x == AgentGetWorldPosFromScreenPos(cam, {x = 1, y = 0.5}, 10).x"),
        ElementsAre("true"));
    window.Destroy();
}

// The cursor is held in the window, or in the view while it is letterboxed, or in a rectangle of fractions of
// the view, wherever the window stands on the desktop; false frees it, and arguments of other kinds change
// nothing.
TEST_F(WorldFunctions, TheCursorIsConfinedToTheWindowOrToFractionsOfItsView) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GameWindow window;
    ASSERT_TRUE(window.Create("Test", Rect{.left = 100, .right = 900, .top = 50, .bottom = 650}));
    const auto [width, height] = RenderDevice::GetBackBufferSize();
    RenderDevice::SetBackBufferSize(800, 600);
    using Confinement = std::optional<std::tuple<int, int, int, int>>;
    const auto confinement = [&]() -> Confinement {
        const auto rect = window.GetPlatformWindow().GetCursorConfinement();
        if (!rect) return std::nullopt;
        return std::tuple(rect->mLeft, rect->mTop, rect->mRight, rect->mBottom);
    };
    struct Case {
        const char* mCall;
        bool mLetterbox;
        Confinement mConfinement;
    };
    const Confinement wholeWindow = std::tuple(100, 50, 900, 650);
    const Confinement aQuarter = std::tuple(300, 350, 700, 650);
    const Case cases[] = {
        {"CursorConfine()", false, wholeWindow},
        {"CursorConfine(false)", false, std::nullopt},
        {"CursorConfine(true)", false, wholeWindow},
        {"CursorConfine({x = 0.25, y = 0.5}, {x = 0.75, y = 1})", false, aQuarter},
        {"CursorConfine(1)", false, aQuarter},
        {"CursorConfine('true')", false, aQuarter},
        {"CursorConfine({x = 0, y = 0}, 1)", false, aQuarter},
        {"CursorConfine(1, {x = 1, y = 1})", false, aQuarter},
        {"CursorConfine(false, true, false)", false, aQuarter},
        // A view of 16:9 in 800 x 600 starts 75 down and is 449 high, as the letterbox's factor cuts it.
        {"CursorConfine()", true, std::tuple(100, 125, 900, 574)},
        {"CursorConfine(true)", true, std::tuple(100, 125, 900, 574)},
        {"CursorConfine({x = 0.5, y = 0}, {x = 1, y = 0.5})", true, std::tuple(500, 125, 900, 349)},
        {"CursorConfine(false)", true, std::nullopt},
    };
    for (const Case& test : cases) {
        RenderDevice::SetLetterbox(test.mLetterbox);
        Run(test.mCall);
        EXPECT_EQ(confinement(), test.mConfinement) << test.mCall << (test.mLetterbox ? " letterboxed" : "");
    }
    RenderDevice::SetLetterbox(false);
    RenderDevice::SetBackBufferSize(width, height);
    window.Destroy();
}

// A texture drawn over the screen at once fills the whole of it, or with the letterbox a band of 16:9 across
// its middle; the flag counts only as the second of exactly two arguments.
TEST_F(WorldFunctions, AFullScreenTextureIsLetterboxedOnlyByTheSecondOfTwoArguments) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_TRUE(RenderDevice::Initialize(nullptr, 800, 600, 0)) << mConsole.GetText();
    // Settings that a script of an earlier test changed are taken in first; then the screen is the device's
    // whole back buffer, without its own letterbox.
    RenderDevice::ApplyChangedSettings();
    RenderDevice::SetLetterbox(false);
    RenderDevice::SetBackBufferSize(800, 600);
    mCache.CacheObject("white.d3dtx", std::make_unique<K3Texture>(MakeTexture(2, 2, [](int, int) {
                           return Texel{255, 255, 255, 255};
                       })));
    // The bands of 450 rows leave 75 above and below.
    const std::pair<const char*, bool> cases[] = {
        {"RenderFullscreenTexture('white')", false},
        {"RenderFullscreenTexture('white', true)", true},
        {"RenderFullscreenTexture('white', false)", false},
        {"RenderFullscreenTexture('white', true, true)", false},
    };
    for (const auto& [call, letterboxed] : cases) {
        Run(call);
        const platform::Image* shown = platform::GetPresentedFrame();
        ASSERT_TRUE(shown) << call;
        const auto red = [&](int y) { return int(shown->GetLevel(0).GetRow(y)[2]); };
        EXPECT_EQ(red(300), 255) << call;
        EXPECT_EQ(red(70), letterboxed ? 0 : 255) << call;
        EXPECT_EQ(red(530), letterboxed ? 0 : 255) << call;
    }
    RenderDevice::Shutdown();
}

// A display of 1024 x 768 that also lists 800 x 600, at two rates, and 640 x 480 names each size once, in the
// display's order; a size is a resolution only in a game window, and only as the display lists it.
TEST_F(WorldFunctions, TheDisplaysResolutionsAreEachOfItsSizesOnce) {
    KESTRUNE_NEEDS(RunToEnd({"sh", "-c", "command -v Xvfb >/dev/null"}), "Xvfb");
    const DisplayOfThreeSizes display;
    KESTRUNE_NEEDS(display.IsOpen(), "running Xvfb");
    EXPECT_THAT(
        Run("local sizes = RenderGetDisplayResolutions() local text = '' "
            "for i = 1, table.getn(sizes) do text = text .. sizes[i].x .. 'x' .. sizes[i].y .. ' ' end "
            "return text"),
        ElementsAre("1024x768 800x600 640x480 "));
    EXPECT_THAT(Run("TestResolution(800, 600)"), ElementsAre("false"));
    GameWindow window;
    ASSERT_TRUE(window.Create("Test", Rect{.left = 0, .right = 320, .top = 0, .bottom = 240}));
    EXPECT_THAT(Run("TestResolution(800, 600), TestResolution(800, 768), TestResolution(1024, 768)"),
                ElementsAre("true", "false", "true"));
    window.Destroy();
}

// A size that names no window leaves the window and the preferences as they were.
TEST_F(WorldFunctions, TheScreenSizeTakesOnlyTwoSizesOfAtLeastAPixel) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GameWindow window;
    ASSERT_TRUE(window.Create("Test", Rect{.left = 0, .right = 800, .top = 0, .bottom = 600}));
    const Vector2 windowSize = RenderDevice::GetWindowSize(),
                  fullscreenSize = RenderDevice::GetFullscreenSize();
    Run("RenderSetScreenSize(640, 480)");
    for (const char* call :
         {"RenderSetScreenSize()", "RenderSetScreenSize(1024)", "RenderSetScreenSize(0, 768)",
          "RenderSetScreenSize(1024, 0)", "RenderSetScreenSize(1024, 'tall')"}) {
        SCOPED_TRACE(call);
        Run(call);
        EXPECT_EQ(RenderDevice::GetWindowSize(), (Vector2{640, 480}));
        EXPECT_EQ(RenderDevice::GetFullscreenSize(), (Vector2{640, 480}));
    }
    RenderDevice::SetWindowSize(windowSize);
    RenderDevice::SetFullscreenSize(fullscreenSize);
    window.Destroy();
}

// A call without its argument withdraws a screenshot that was asked for and the letterbox.
TEST_F(WorldFunctions, RenderRequestsWithoutTheirArgumentAreWithdrawn) {
    Run("ScreenShot('shot.png') RenderForce_16_by_9_AspectRatio(true)");
    EXPECT_EQ(RenderDevice::GetScreenshotName(), "shot.png");
    EXPECT_TRUE(RenderDevice::IsLetterbox());
    Run("ScreenShot() RenderForce_16_by_9_AspectRatio()");
    EXPECT_EQ(RenderDevice::GetScreenshotName(), "");
    EXPECT_FALSE(RenderDevice::IsLetterbox());
}

std::uint32_t gAgentUnderCursor = 0;

// An agent of the empty name is as much an agent as any other: the cursor comes onto it once and leaves it
// once, and its events carry it.
TEST_F(WorldFunctions, AnAgentOfTheEmptyNameRollsOverOnceAndIsNamedInItsEvents) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    RegisterInputTypes();
    GameWindow window;
    ASSERT_TRUE(window.Create("Test", Rect{.left = 0, .right = 800, .top = 0, .bottom = 600}));
    window.mbActive = true;
    SetPickHooks({.mpAgentAt = [](int, int, bool) { return gAgentUnderCursor; }});
    Step(
        "nameless = AgentCreate('', 'box') seen = '' "
        "function OnRoll(e) seen = seen .. e.type .. (e.agent and ':agent ' or ':none ') end "
        "Create('roll.imap', false, true) InputMapperAddEvent('roll.imap', 800, 0, 'OnRoll') "
        "InputMapperAddEvent('roll.imap', 800, 1, 'OnRoll') InputMapperActivate('roll.imap')");
    const Agent* nameless = Agent::FindAgent("");
    ASSERT_NE(nameless, nullptr);
    InputMapper::SetInputEnabled(true);
    InputMapper::UpdateAll();
    gAgentUnderCursor = nameless->GetWeakPointerID();
    for (int frame = 0; frame < 3; ++frame) InputMapper::UpdateAll();
    gAgentUnderCursor = 0;
    InputMapper::UpdateAll();
    EXPECT_THAT(Run("seen"), ElementsAre("0:agent 1:agent "));
    // After a reset the agent that stays under the cursor comes on again, with no leave before.
    gAgentUnderCursor = nameless->GetWeakPointerID();
    InputMapper::UpdateAll();
    Run("seen = '' RolloverResetStatus()");
    InputMapper::UpdateAll();
    EXPECT_THAT(Run("seen"), ElementsAre("0:agent "));
    gAgentUnderCursor = 0;
    InputMapper::UpdateAll();
    // An event that a script queues names the agent that it gives.
    Run("seen = '' InputMapperQueueEvent(800, 1, nameless) InputMapperQueueEvent(800, 1)");
    InputMapper::UpdateAll();
    EXPECT_THAT(Run("seen"), ElementsAre("1:agent 1:none "));
    InputMapper::DeactivateAll();
    InputMapper::SetInputEnabled(false);
    SetPickHooks({});
    window.Destroy();
}

TEST_F(WorldFunctions, TheCursorsFlagsAndRaysWithoutAWindow) {
    EXPECT_THAT(Run("CursorHide(true) return CursorHidden()"), ElementsAre("true"));
    EXPECT_THAT(Run("CursorHide() return CursorHidden()"), ElementsAre("false"));
    EXPECT_THAT(Run("CursorEnable() return CursorIsEnabled()"), ElementsAre("false"));
    Run("CursorEnable(true)");
    Run("CursorConfine(1, 2, 3, 4)");
    EXPECT_TRUE(Logged("Too many arguments:  4\n"));
    // Nor is there a window to hold the cursor in.
    Run("CursorConfine() CursorConfine(false) CursorConfine({x = 0, y = 0}, {x = 1, y = 1})");
    // The offscreen display lists no sizes.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    EXPECT_THAT(Run("select('#', RenderGetDisplayResolutions())"), ElementsAre("0"));
    EXPECT_THAT(Run("CursorGet3DOrigin('nowhere').z, CursorGet3DDirection('nowhere').z"),
                ElementsAre("0", "1"));
    EXPECT_THAT(Run("CursorGetAgent(), CursorGetPointOnAgent('Cam').x"), ElementsAre("nil", "0"));
    EXPECT_THAT(Run("CursorGetPos().x"), ElementsAre("0"));
    // Nor does the middle of a view without a window take the cursor.
    SetCursorEnabled(false);
    SetCursorPosition(10, 12);
    Run("CursorSetAtScreenCenter()");
    EXPECT_EQ(GetCursorPosition(), std::pair(10, 12));
    SetCursorEnabled(true);
}

// Pushing the current camera again changes nothing, a camera deeper in the stack gets a second entry, and a
// pop takes the camera's entry nearest the top. Each acts on the stack of the camera agent's own scene, and
// an activation leaves the camera alone there and skips the next frame.
TEST_F(WorldFunctions, TheCameraFunctionsStackTheCamerasOfTheCameraAgentsOwnScene) {
    Handle<Scene> other = CacheNew<Scene>("other.scene");
    other.GetObject()->mName = "other.scene";
    other.GetObject()->Activate();
    Run("a = AgentCreate('A', 'camera_class') b = AgentCreate('B', 'camera_class')");
    Run("o = AgentCreate('O', 'camera_class', nil, nil, 'other.scene')");
    const auto cameras = [] {
        return Run("AgentGetName(SceneGetCamera('room.scene')), AgentGetName(SceneGetCamera('other.scene'))");
    };
    Run("CameraPush(a) CameraPush(a) CameraPush(b) CameraPush(a)");
    EXPECT_THAT(cameras(), ElementsAre("A", ""));
    const std::pair<const char*, const char*> pops[] = {
        {"CameraPop(a)", "B"}, {"CameraPop(b)", "A"}, {"CameraPop(a)", "Cam"}, {"CameraPop(a)", "Cam"}};
    for (const auto& [pop, current] : pops)
        EXPECT_THAT(Run(fmt::format("{} return AgentGetName(SceneGetCamera('room.scene'))", pop)),
                    ElementsAre(current))
            << pop;
    Run("CameraPush(o)");
    EXPECT_THAT(cameras(), ElementsAre("Cam", "O"));

    RenderDevice::ClearPresentSkips();
    Run("CameraPush(a) CameraPush(b) CameraActivate(a) CameraPop(a)");
    EXPECT_GE(RenderDevice::GetPresentSkipCount(), 1);
    RenderDevice::ClearPresentSkips();
    EXPECT_THAT(cameras(), ElementsAre("", "O"));

    Run("CameraSetFOV(a, 45) CameraSetFOV(label, 45)");
    EXPECT_THAT(Run("CameraGetFOV(a), CameraGetFOV(cam)"), ElementsAre("45", "60"));
    // Straight ahead of the camera, at the middle of the view; no position for an agent that is no camera.
    EXPECT_THAT(Run("CameraGetScreenPosFromWorldPos(cam, {x = 0, y = 0, z = 5}).x, "
                    "CameraGetScreenPosFromWorldPos(cam, {x = 0, y = 0, z = 5}).y, "
                    "CameraGetScreenPosFromWorldPos(label, {})"),
                ElementsAre("0.5", "0.5", "nil"));
    EXPECT_TRUE(Logged("Agent \"Label\" is not a camera.\n"));
}

// The cursor stands at the middle of the view, so its ray runs along the camera's forward: it enters a box
// ahead at its near face, starts at the camera inside one, and meets nothing of a box that may not be
// selected.
TEST_F(WorldFunctions, TheCursorsRayStartsAtItsCameraAndEntersTheBoxesAhead) {
    SetCursorEnabled(false);
    SetCursorPosition(400, 300);
    Step("rig = AgentCreate('Rig', 'box', {x = 0, y = 2, z = 0}) AgentAttach(cam, rig, false)");
    Step(
        "ahead = AgentCreate('Ahead', 'box', {x = 0, y = 2, z = 10}) "
        "around = AgentCreate('Around', 'box', {x = 0, y = 2.2, z = 0.3}) "
        "AgentCreate('Aside', 'box', {x = 0, y = 2, z = 20})");
    Step("AgentSetProperty('Aside', 'Game Selectable', false)");
    const std::pair<const char*, const char*> cases[] = {
        {"At(CursorGetPointOnAgent(ahead))", "0.000 2.000 9.500"},
        {"At(CursorGetPointOnAgent(around))", "0.000 2.000 0.000"},
        {"At(CursorGetPointOnAgent('Aside'))", "0.000 0.000 0.000"},
        {"At(CursorGet3DOrigin())", "0.000 2.000 0.000"},
        {"At(CursorGet3DOrigin('nowhere', 'room.scene'))", "0.000 2.000 0.000"},
        {"At(CursorGet3DDirection('room.scene'))", "0.000 0.000 1.000"},
    };
    Run("function At(v) return string.format('%.3f %.3f %.3f', v.x, v.y, v.z) end");
    for (const auto& [command, expected] : cases) EXPECT_THAT(Run(command), ElementsAre(expected)) << command;
    SetCursorEnabled(true);
}

// A texture or a cursor set that does not load leaves the look as it was.
TEST_F(WorldFunctions, TheCursorKeepsItsLookForResourcesThatDoNotLoad) {
    const float size = RenderDevice::GetCursorSize();
    EXPECT_THAT(Run("CursorGetTexture()"), ElementsAre("nil"));
    CacheNew<K3Texture>("arrow.d3dtx");
    Run("CursorSetTexture('arrow') CursorSetTexture('missing')");
    EXPECT_EQ(RenderDevice::GetCursorTexture().GetObjectName(), "arrow.d3dtx");
    PropertySet& look = *CacheNew<PropertySet>("look.prop").GetObject();
    look.Set(Symbol("Cursor Size"), 3.0f);
    Run("CursorSet('look') CursorSet('missing') CursorSetSize(5) CursorReset()");
    EXPECT_EQ(RenderDevice::GetCursorSize(), 3.0f);
    Run("CursorConfine(1, 2, 3)");
    EXPECT_TRUE(Logged("Too many arguments:  3\n"));
    Cursor::Shutdown();
    RenderDevice::SetCursorTexture(HandleLock<K3Texture>());
    RenderDevice::SetCursorSize(size);

    // Colours as they come, and offsets across and down.
    const Color color = RenderDevice::GetCursorColor();
    const Vector2 offset = RenderDevice::GetCursorOffset();
    Run("CursorSetColor(2, 0.5, 0.25, 0.125) CursorSetOffset(3, 4)");
    EXPECT_EQ(RenderDevice::GetCursorColor(), (Color{2, 0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(RenderDevice::GetCursorOffset(), (Vector2{3, 4}));
    RenderDevice::SetCursorColor(color);
    RenderDevice::SetCursorOffset(offset.x, offset.y);
}

// The functions named for rolling on and off take the place of the cursor's change of look, each for its own
// way; after a reset the agent under the cursor is forgotten without a roll-off, and no name brings the looks
// back.
TEST_F(WorldFunctions, TheRolloverFunctionsHearTheirOwnWayAndAResetForgetsTheAgent) {
    const bool threaded = ScriptManager::IsThreadedCalls();
    ScriptManager::SetThreadedCalls(false);
    Run("heard = '' function On(agent) heard = heard .. 'on ' .. AgentGetName(agent) .. ' ' end "
        "function Off(agent) heard = heard .. 'off ' .. AgentGetName(agent) .. ' ' end "
        "RolloverSetRolledOnCallback('On') RolloverSetRolledOffCallback('Off')");
    Agent* label = Agent::FindAgent("Label");
    Cursor::RollOn(label);
    Cursor::RollOff();
    Cursor::RollOn(label);
    Run("RolloverResetStatus()");
    Cursor::RollOff();
    EXPECT_THAT(Run("heard"), ElementsAre("on Label off Label on Label "));
    Run("heard = '' RolloverSetRolledOnCallback() RolloverSetRolledOffCallback('')");
    Cursor::RollOn(label);
    Cursor::RollOff();
    EXPECT_THAT(Run("heard"), ElementsAre(""));
    ScriptManager::SetThreadedCalls(threaded);
}

// A text to measure given as a number becomes a text, which may run a finalizer of the script's that removes
// every scene: no agent that went is measured.
TEST_F(WorldFunctions, AFinalizerThatRemovesEverySceneAsATextToMeasureBecomesOneMeasuresNoAgentThatWent) {
    for (const char* command : {"return TextGetHeight(label, 5)", "return TextGetWidth(label, 5)"}) {
        Scene& room = *mhRoom.GetObject();
        if (!room.mbActive) room.Activate();
        Step("if not AgentExists('Label') then label = AgentCreate('Label', 'label') end");
        EXPECT_TRUE(RunsTheFinalizer("SceneRemoveAll()", command)) << command;
    }
}

}  // namespace
}  // namespace kestrune
