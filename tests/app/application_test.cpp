#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/game_engine.h"
#include "engine/game_window.h"
#include "platform/window.h"

namespace kestrune {
namespace {

struct Heard {
    int mToggles = 0;
    std::vector<int> mKeys;
};

Heard gHeard;

// The game's side of the window: it hears the keys that the window leaves to it.
class KeysMode final : public GameWindowMode {
public:
    void EnterMode() override {}
    void LeaveMode() override {}
    void RenderOverlay() override {}
    bool HandleEvent(const platform::WindowEvent& event) override {
        if (event.mKind == platform::WindowEvent::Kind::eKeyDown) gHeard.mKeys.push_back(event.mKey);
        return true;
    }
};

// A key that the player holds down comes from the desktop as a press and its repeats, and each reaches the
// game once; a key pressed with Alt is the window's, so a held Alt and Enter switches to the full screen
// once and gives the game no Enter.
TEST(ApplicationMessages, AHeldKeyActsOnceAndAKeyWithAltIsTheWindowsOwn) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gHeard = {};
    GameWindow::SetEventHooks({.mpToggleFullScreen = [] { ++gHeard.mToggles; }});
    GameWindow::SetModeFactory(
        []() -> std::unique_ptr<GameWindowMode> { return std::make_unique<KeysMode>(); });
    {
        GameWindow window;
        ASSERT_TRUE(window.Create("Keys", Rect{.left = 0, .right = 64, .top = 0, .bottom = 48}));
        while (platform::PollWindowEvent()) {
        }
        const auto hold = [](SDL_Scancode place, SDL_Keycode key, Uint16 mod) {
            for (const Uint8 repeat : {0, 1, 1}) {
                SDL_Event event{};
                event.key = {.type = SDL_KEYDOWN,
                             .state = SDL_PRESSED,
                             .repeat = repeat,
                             .keysym = {.scancode = place, .sym = key, .mod = mod}};
                SDL_PushEvent(&event);
            }
            SDL_Event release{};
            release.key = {.type = SDL_KEYUP,
                           .state = SDL_RELEASED,
                           .keysym = {.scancode = place, .sym = key, .mod = mod}};
            SDL_PushEvent(&release);
            Application::PumpMessages();
        };
        hold(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
        EXPECT_EQ(gHeard.mToggles, 1);
        hold(SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
        EXPECT_TRUE(gHeard.mKeys.empty());
        hold(SDL_SCANCODE_X, SDLK_x, KMOD_NONE);
        EXPECT_EQ(gHeard.mKeys, std::vector<int>{'X'});
        EXPECT_EQ(gHeard.mToggles, 1);
    }
    GameWindow::SetModeFactory(nullptr);
    GameWindow::SetEventHooks({});
    platform::ShutdownVideo();
}

}  // namespace
}  // namespace kestrune
