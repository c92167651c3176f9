#include <gmock/gmock.h>

#include "anim/playback_controller.h"
#include "api/script_groups.h"
#include "app/game_engine.h"
#include "core/frame_clock.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/preference_keys.h"
#include "platform/clock.h"
#include "props/property_set.h"
#include "render/render_device.h"
#include "render/render_property_types.h"
#include "render/scene_drawing_fixture.h"
#include "resource/handle_types.h"
#include "script/script_manager.h"
#include "support/meta_fixture.h"
#include "support/render_assets.h"
#include "support/stream_files.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

// An engine state with its cache, a script state, and a clock that moves only by the gaps of the test.
class EngineFrame : public MetaFixture {
protected:
    EngineFrame() {
        RegisterResourceTypes();
        RegisterPropertyTypes();
        GameEngine::CreateState();
        ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
        ScriptManager::Init();
        platform::SetClockStep(1);
        GetFrameClock().StartFrameClock();
    }
    ~EngineFrame() override {
        PlaybackController::CompleteAll();
        ScriptManager::Shutdown();
        GameEngine::DestroyState();
        platform::SetClockStep(std::nullopt);
    }

    static void RunFrame(int milliseconds) {
        platform::SetClockStep(milliseconds);
        (void)GameEngine::Loop();
    }

    static std::vector<String> Run(std::string_view text) { return ScriptManager::ExecuteCommand(text); }
};

TEST_F(EngineFrame, AFrameOfNoTimeOnlyUpdatesTheCache) {
    Run("steps = 0 ThreadStart(function() while true do steps = steps + 1 Yield() end end)");
    RunFrame(16);
    EXPECT_THAT(Run("steps"), ElementsAre("2"));

    (void)GetObjectCache().FindOrCreateObjectInfo("unused.prop", &TypeOf<PropertySet>());
    ASSERT_TRUE(GetObjectCache().ResourceExists("unused.prop"));
    const int frame = GetFrameClock().GetFrameNumber();
    RunFrame(5001);
    EXPECT_EQ(GetFrameClock().GetFrameNumber(), frame + 1);
    EXPECT_EQ(GetFrameClock().GetFrameTime(), 0.0f);
    EXPECT_THAT(Run("steps"), ElementsAre("2"));
    EXPECT_FALSE(GetObjectCache().ResourceExists("unused.prop"));

    RunFrame(201);
    EXPECT_THAT(Run("steps"), ElementsAre("3"));
}

// Controllers whose time keeps pace with the player's clock take the frame's time without the time scale, but
// held to the longest frame, and a stall moves them no more than it moves the game.
TEST_F(EngineFrame, ControllersOffTheGameClockTakeTheFramesTimeCutAsTheGamesIs) {
    const Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(100.0f);
    controller->mFlags.Set(PlaybackController::kTimeSyncDisabled);
    controller->Play();
    RunFrame(16);
    GetFrameClock().SetTimeScale(0.5f);
    struct Case {
        int mMilliseconds;
        float mAdvance;
    };
    for (const Case& frame : {Case{100, 0.1f}, {1000, 0.2f}, {5001, 0.0f}, {5000, 0.2f}}) {
        const float before = controller->GetTime();
        RunFrame(frame.mMilliseconds);
        EXPECT_NEAR(controller->GetTime() - before, frame.mAdvance, 1e-5f) << frame.mMilliseconds << " ms";
    }
    GetFrameClock().SetTimeScale(1.0f);
}

// The first frames run in a window; on the third, and only then, the window takes the mode of the
// preferences, and the splash screens show. This display lists no modes, so a game that asks for the full
// screen stays in a window and says so.
TEST_F(EngineFrame, TheThirdFrameGivesTheWindowTheModeOfThePreferencesAndShowsTheSplashScreens) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    RegisterRenderTypes();
    EngineState& state = *GameEngine::GetState();
    state.mhPreferences = state.mObjCacheMgr.CacheObject("prefs.prop", std::make_unique<PropertySet>());
    PropertySet& preferences = *GameEngine::GetPreferenceSet();
    GameWindow window;
    ASSERT_TRUE(window.Create("Test", Rect{.left = 0, .right = 800, .top = 0, .bottom = 450}));
    // Nothing draws over the splash screen.
    RenderDevice::SetRenderingEnabled(false);
    const auto refusals = [&] {
        return std::ranges::count(mConsole.GetLines(),
                                  "The display lists no modes, so the game stays in a window.",
                                  &ConsoleLine::mText);
    };
    K3Texture splash = MakeTexture(4, 4, [](int, int) { return Texel{0, 255, 0, 255}; });
    const auto green = [] { return RenderDevice::GetDevice()->ReadBackBuffer().GetLevel(0).GetRow(225)[1]; };
    struct Case {
        std::optional<bool> mWindowed;
        long mRefusals;
        bool mbSplash;
    };
    for (const Case& run : {Case{std::nullopt, 0, false}, {true, 0, false}, {false, 1, true}}) {
        SCOPED_TRACE(run.mWindowed ? (*run.mWindowed ? "windowed" : "full screen") : "no preference");
        if (run.mWindowed) {
            preferences.Set(kWindowed, *run.mWindowed);
        } else {
            preferences.RemoveKey(kWindowed);
        }
        if (run.mbSplash) mGame.Write("ksg_splash.d3dtx", WriteStreamFile(RefTo(splash)));
        // As the start does, before the first frame: the stored preferences are in place when the device
        // starts, and no change of them waits to be taken in.
        PropertySet::ProcessModifiedList();
        GetFrameClock() = FrameClock{};
        ASSERT_TRUE(RenderDevice::InitDevice(&window.GetPlatformWindow(), 0));
        GetFrameClock().StartFrameClock();
        const long before = refusals();
        for (int frame = 1; frame <= 5; ++frame) {
            RunFrame(16);
            EXPECT_EQ(refusals() - before, frame >= 3 ? run.mRefusals : 0) << "frame " << frame;
            EXPECT_EQ(green() == 255, run.mbSplash && frame >= 3) << "frame " << frame;
        }
    }
    RenderDevice::SetRenderingEnabled(true);
    RenderDevice::SetWindowed(true);
    (void)RenderDevice::Shutdown();
    window.Destroy();
}

// Whole frames of the scene that the drawing tests draw, on a clock that moves 16 ms a frame.
class DrawnFrame : public SceneDrawing {
protected:
    DrawnFrame() {
        platform::SetClockStep(16);
        GetFrameClock().StartFrameClock();
    }
    ~DrawnFrame() override { platform::SetClockStep(std::nullopt); }

    static void RunFrame() { (void)GameEngine::Loop(); }
};

// Each scene is drawn over the ones before it, whatever their depths: a quad of a second scene, farther from
// its camera than the first scene's quad is from its own, shows in front of it. A scene whose priority lies
// beyond 10000 either way draws nothing.
TEST_F(DrawnFrame, EachSceneIsDrawnOverTheOnesBefore) {
    const Handle<D3DMesh> mesh = MakeQuadMesh("quad.d3dmesh");
    AddMesh("near", mesh, {0, 0, 5});
    // The red top half of the near quad, where the far quad's blue bottom half also lies.
    constexpr int kX = 400, kY = 215;
    RunFrame();
    ASSERT_TRUE(IsRed(kX, kY));
    for (const int priority : {-1, 1, 10000, 10001}) {
        Scene over;
        over.mName = "over.scene";
        over.SetRenderPriority(priority);
        ShowMeshInScene(over, "far", mesh, {0, 0.5f, 8});
        RunFrame();
        EXPECT_EQ(IsRed(kX, kY), priority < 0 || priority > 10000) << "priority " << priority;
        over.Remove();
    }
}

}  // namespace
}  // namespace kestrune
