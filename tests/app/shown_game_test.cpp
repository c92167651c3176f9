#include <SDL.h>
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "anim/playback_controller.h"
#include "app/game_engine.h"
#include "audio/sound_system.h"
#include "engine/engine_options.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/hardware_exit.h"
#include "engine/preference_keys.h"
#include "input/game_pad.h"
#include "input/input_mapper.h"
#include "language/language_database.h"
#include "language/subtitle.h"
#include "platform/mixer.h"
#include "props/property_set.h"
#include "render/render_device.h"
#include "scene/agent.h"
#include "scene/camera.h"
#include "script/script_manager.h"
#include "support/engine_start.h"

namespace kestrune {
namespace {

// The started engine with its window shown, whose focus the test moves as the desktop would.
class ShownGame : public EngineStartTest {
protected:
    void StartShown() {
        mFolder.MakeFolder("game/Pack");
        Start();
        GameEngine::GetGameWindow()->Show();
        Application::PumpMessages();
    }

    static void MoveFocus(std::initializer_list<SDL_WindowEventID> events) {
        const std::uint32_t id = GameEngine::GetGameWindow()->GetPlatformWindow().GetId();
        for (const SDL_WindowEventID kind : events) {
            SDL_Event event{};
            event.window = {.type = SDL_WINDOWEVENT, .windowID = id, .event = Uint8(kind)};
            SDL_PushEvent(&event);
        }
        Application::PumpMessages();
    }

    static bool IsMuted() { return SoundSystem::GetMixer() && SoundSystem::GetMixer()->IsMasterMuted(); }

    // Runs the application loop to its end, and answers whether it ended without an event of the desktop to
    // wake it: a loop that waits for one is woken after a few seconds.
    static bool RunsToItsEndAtOnce() {
        std::atomic<bool> ended = false, woken = false;
        std::thread watch([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!ended && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!ended) {
                woken = true;
                SDL_Event event{};
                event.type = SDL_USEREVENT;
                SDL_PushEvent(&event);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        Application::Run();
        ended = true;
        watch.join();
        return !woken;
    }
};

// A game that the player leaves for another program goes quiet, and is heard again when the player comes
// back; a reset made meanwhile leaves the new game as quiet as the old one was.
TEST_F(ShownGame, GoesQuietInTheBackgroundUntilTheFocusComesBackAlsoAcrossARestart) {
    StartShown();
    MoveFocus({SDL_WINDOWEVENT_FOCUS_GAINED});
    ASSERT_TRUE(GameWindow::IsApplicationActive());
    EXPECT_FALSE(IsMuted());
    MoveFocus({SDL_WINDOWEVENT_FOCUS_LOST});
    EXPECT_FALSE(GameWindow::IsApplicationActive());
    EXPECT_TRUE(IsMuted());
    MoveFocus({SDL_WINDOWEVENT_FOCUS_GAINED});
    EXPECT_FALSE(IsMuted());

    MoveFocus({SDL_WINDOWEVENT_FOCUS_LOST});
    ScriptManager::Update(0.01f);
    ScriptManager::ExecuteCommand("ResetSystemHardware()");
    GameEngine::PollHardwareExits();
    ASSERT_TRUE(GameEngine::IsRestarting());
    GameEngine::Shutdown();
    ASSERT_TRUE(GameEngine::Initialize(""));
    EXPECT_TRUE(IsMuted()) << "the restarted game is still in the background";
    MoveFocus({SDL_WINDOWEVENT_FOCUS_GAINED});
    EXPECT_FALSE(IsMuted());
}

// A quit or a reset that a script asks for while the game is in the background, where the loop waits for the
// desktop between frames, ends the loop without waiting for the player to come back.
TEST_F(ShownGame, AQuitOrAResetAskedInTheBackgroundEndsTheLoopAtOnce) {
    for (const std::string_view ask : {"EngineQuit()", "ResetSystemHardware()"}) {
        SCOPED_TRACE(ask);
        StartShown();
        MoveFocus({SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST});
        ASSERT_FALSE(GameEngine::GetGameWindow()->mbActive);
        ASSERT_FALSE(GameWindow::IsApplicationActive());
        ScriptManager::Update(0.01f);
        ScriptManager::ExecuteCommand(ask);
        EXPECT_TRUE(RunsToItsEndAtOnce());
        EXPECT_EQ(GameEngine::IsRestarting(), ask != "EngineQuit()");
        GameEngine::Shutdown();
        GameEngine::SetRestarting(false);
    }
}

// A new size of the window, as the player drags its edge, is the size that the preferences keep and the back
// buffer takes, and the cameras see as wide as the window now is.
TEST_F(ShownGame, ANewSizeOfTheWindowReachesThePreferencesTheBackBufferAndTheCameras) {
    StartShown();
    Camera camera;
    camera.SetFieldOfView(60.0f);
    const std::optional<Camera::ScreenArea> before = Camera::GetScreenArea();
    ASSERT_TRUE(before);
    const int width = before->mRight - before->mLeft, height = before->mBottom - before->mTop;
    ASSERT_GT(height, 0);
    // A point well beyond the side of the view at this size, and well inside it at twice the width.
    const float halfHeight = std::tan(camera.GetFieldOfView()->second / 2);
    const Vector3 aside{5.0f * halfHeight * width / height * 1.5f, 0.0f, 5.0f};
    EXPECT_FALSE(camera.IsSphereVisible({aside, 0.0f}, {}, {1, 1, 1}));

    GameEngine::GetGameWindow()->GetPlatformWindow().SetClientSize(2 * width, height);
    Application::PumpMessages();
    EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<Vector2>(kWindowSize),
              (Vector2{static_cast<float>(2 * width), static_cast<float>(height)}));
    EXPECT_TRUE(camera.IsSphereVisible({aside, 0.0f}, {}, {1, 1, 1}));
    PropertySet::ProcessModifiedList();
    (void)GameEngine::Loop();
    EXPECT_EQ(RenderDevice::GetBackBufferSize(), (std::pair{2 * width, height}));
    // The renderer keeps the size for the windows that the process makes next.
    GameEngine::GetGameWindow()->GetPlatformWindow().SetClientSize(width, height);
    Application::PumpMessages();
}

// Over the active window the desktop's cursor shows where the game asks for it, and the game's own cursor
// stands in for it elsewhere; anywhere else, and over a window in the background, the desktop's shows.
TEST_F(ShownGame, TheDesktopsCursorHidesOnlyOverTheActiveWindowWhereTheGameAsks) {
    StartShown();
    GameWindow& window = *GameEngine::GetGameWindow();
    MoveFocus({SDL_WINDOWEVENT_FOCUS_GAINED});
    const platform::WindowRect client = window.GetPlatformWindow().GetClientRect();
    const int width = client.mRight, height = client.mBottom;
    // The pad's cursor is the cursor, which the test places where the desktop's cannot be moved.
    const bool joystick = GamePad::IsJoystickEnabled();
    GamePad::SetJoystickEnabled(false);
    struct Case {
        int mX, mY;
        bool mbShownByTheGame, mbActive;
        bool mbShown;
    };
    const Case cases[] = {
        {10, 10, false, true, false},       {10, 10, true, true, true},
        {0, 0, false, true, false},         {width, height, false, true, false},
        {-1, 10, false, true, true},        {10, height + 1, false, true, true},
        {width + 1, 10, false, true, true}, {10, 10, false, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.mX << ", " << test.mY << (test.mbActive ? "" : " behind"));
        window.SetSystemCursorVisible(test.mbShownByTheGame);
        window.mbActive = test.mbActive;
        SetCursorPosition(test.mX, test.mY);
        ASSERT_EQ(GetCursorPosition(), (std::pair{test.mX, test.mY}));
        // A step in the background waits for an event of the desktop.
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        SDL_PushEvent(&event);
        Application::Step();
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, test.mbShown);
    }
    GamePad::SetJoystickEnabled(joystick);
}

// What the last frame before a reset asked of the input mappers is the old game's: the next game's first
// frame hears none of it.
using Restart = EngineStartTest;

TEST_F(Restart, AnEventQueuedBeforeAResetReachesNoMapperOfTheNextGame) {
    mFolder.MakeFolder("game/Pack");
    Start();
    ScriptManager::Update(0.01f);
    ScriptManager::ExecuteCommand("InputMapperQueueEvent(65, 0) ResetSystemHardware()");
    ASSERT_EQ(InputMapper::GetQueuedEventCount(), 1u);
    GameEngine::PollHardwareExits();
    ASSERT_TRUE(GameEngine::IsRestarting());
    GameEngine::Shutdown();
    ASSERT_TRUE(GameEngine::Initialize(""));
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 0u);
}

// A subtitle that is showing when the game resets goes with the game that showed it, and its controller with
// it: the next game's frames find none.
TEST_F(Restart, ASubtitleShownAtAResetGoesWithTheOldGame) {
    mFolder.MakeFolder("game/Pack");
    Start();
    {
        Ptr<PlaybackController> controller = new PlaybackController();
        controller->SetLength(5.0f);
        controller->Play();
        ASSERT_TRUE(Subtitle::Create(Handle<LanguageResource>("42.langres"), *controller));
    }
    GameEngine::SetRestarting(true);
    GameEngine::Shutdown();
    ASSERT_TRUE(GameEngine::Initialize(""));
    EXPECT_TRUE(Subtitle::GetAll().IsEmpty());
    (void)GameEngine::Loop();
}

}  // namespace
}  // namespace kestrune
