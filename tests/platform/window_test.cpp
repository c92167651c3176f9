#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "platform/window.h"
#include "support/needs.h"
#include "support/virtual_display.h"

namespace kestrune::platform {
namespace {

// A real window of the offscreen video driver.
TEST(Window, ASynthesizedClickArrivesAsAPressAndARelease) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    {
        Window window;
        ASSERT_TRUE(window.Create("Click", {.mLeft = 0, .mTop = 0, .mRight = 64, .mBottom = 48}));
        window.Show();
        while (PollWindowEvent()) {
        }
        ClickLeftButton();
        std::vector<WindowEvent::Kind> buttons;
        while (const std::optional<WindowEvent> event = PollWindowEvent()) {
            if (event->mKind == WindowEvent::Kind::eMouseDown ||
                event->mKind == WindowEvent::Kind::eMouseUp) {
                EXPECT_EQ(event->mButton, 0);
                buttons.push_back(event->mKind);
            }
        }
        EXPECT_EQ(buttons, (std::vector{WindowEvent::Kind::eMouseDown, WindowEvent::Kind::eMouseUp}));
    }
    ShutdownVideo();
}

// Every button names itself, an extra one as the fourth; the wheel gives its turn, and the window's close
// asks to close.
TEST(Window, ButtonsTheWheelAndTheCloseArriveAsTheirEvents) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    {
        Window window;
        ASSERT_TRUE(window.Create("Mouse", {.mLeft = 0, .mTop = 0, .mRight = 64, .mBottom = 48}));
        while (PollWindowEvent()) {
        }
        using Kind = WindowEvent::Kind;
        std::vector<std::tuple<Kind, int, int>> heard;
        const auto push = [&](SDL_Event event) {
            SDL_PushEvent(&event);
            while (const std::optional<WindowEvent> translated = PollWindowEvent())
                heard.emplace_back(translated->mKind, translated->mButton, translated->mY);
        };
        for (const Uint8 button : {SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1}) {
            SDL_Event event{};
            event.button = {.type = SDL_MOUSEBUTTONDOWN,
                            .windowID = window.GetId(),
                            .button = button,
                            .state = SDL_PRESSED,
                            .clicks = 1,
                            .y = 7};
            push(event);
        }
        SDL_Event wheel{};
        wheel.wheel = {.type = SDL_MOUSEWHEEL, .windowID = window.GetId(), .y = -1};
        push(wheel);
        SDL_Event close{};
        close.window = {.type = SDL_WINDOWEVENT, .windowID = window.GetId(), .event = SDL_WINDOWEVENT_CLOSE};
        push(close);
        EXPECT_EQ(heard, (std::vector<std::tuple<Kind, int, int>>{{Kind::eMouseDown, 1, 7},
                                                                  {Kind::eMouseDown, 2, 7},
                                                                  {Kind::eMouseDown, 3, 7},
                                                                  {Kind::eMouseWheel, 0, -1},
                                                                  {Kind::eClose, 0, 0}}));
    }
    ShutdownVideo();
}

// Leaving the full screen while in a window leaves the window where it is, and a window made again is hidden
// until it is shown.
TEST(Window, AWindowStaysAsItIsOutOfTheFullScreenAndIsHiddenWhenMadeAgain) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    {
        Window window;
        ASSERT_TRUE(window.Create("Placed", {.mLeft = 30, .mTop = 20, .mRight = 94, .mBottom = 68}));
        window.Show();
        window.LeaveFullscreen();
        EXPECT_EQ(std::pair(window.GetClientRect().mRight, window.GetClientRect().mBottom),
                  std::pair(64, 48));
        EXPECT_EQ(window.ClientToScreen(0, 0), std::pair(30, 20));
        EXPECT_TRUE(window.IsVisible());
        ASSERT_TRUE(window.Create("Again", {.mLeft = 0, .mTop = 0, .mRight = 64, .mBottom = 48}));
        EXPECT_FALSE(window.IsVisible());
    }
    ShutdownVideo();
}

// The process is active from the first of its windows that gains the focus to the last that loses it, however
// the desktop repeats itself.
TEST(Window, TheProcessIsActiveWhileAnyOfItsWindowsHasTheFocus) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    {
        Window first, second;
        ASSERT_TRUE(first.Create("First", {.mLeft = 0, .mTop = 0, .mRight = 64, .mBottom = 48}));
        ASSERT_TRUE(second.Create("Second", {.mLeft = 0, .mTop = 0, .mRight = 64, .mBottom = 48}));
        while (PollWindowEvent()) {
        }
        std::vector<WindowEvent::Kind> kinds;
        for (const auto& [window, event] : {std::pair{&first, SDL_WINDOWEVENT_FOCUS_GAINED},
                                            {&second, SDL_WINDOWEVENT_FOCUS_GAINED},
                                            {&first, SDL_WINDOWEVENT_FOCUS_LOST},
                                            {&second, SDL_WINDOWEVENT_FOCUS_LOST},
                                            {&second, SDL_WINDOWEVENT_FOCUS_LOST}}) {
            SDL_Event focus{};
            focus.window = {.type = SDL_WINDOWEVENT, .windowID = window->GetId(), .event = Uint8(event)};
            SDL_PushEvent(&focus);
            while (const std::optional<WindowEvent> translated = PollWindowEvent())
                kinds.push_back(translated->mKind);
        }
        using Kind = WindowEvent::Kind;
        EXPECT_EQ(kinds,
                  (std::vector{Kind::eFocusGained, Kind::eAppActive, Kind::eFocusGained, Kind::eFocusLost,
                               Kind::eFocusLost, Kind::eAppInactive, Kind::eFocusLost}));
    }
    ShutdownVideo();
}

// The cursor is kept inside a rectangle of the desktop, wherever the window lies on it.
TEST(Window, TheCursorIsConfinedToARectangleOfTheDesktop) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    {
        Window window;
        ASSERT_TRUE(window.Create("Confined", {.mLeft = 100, .mTop = 50, .mRight = 164, .mBottom = 98}));
        window.ConfineCursor(WindowRect{.mLeft = 110, .mTop = 60, .mRight = 140, .mBottom = 80});
        const SDL_Rect* area = SDL_GetWindowMouseRect(SDL_GetWindowFromID(window.GetId()));
        ASSERT_TRUE(area);
        EXPECT_EQ(std::tuple(area->x, area->y, area->w, area->h), std::tuple(10, 10, 30, 20));
        const std::optional<WindowRect> confined = window.GetCursorConfinement();
        ASSERT_TRUE(confined);
        EXPECT_EQ(std::tuple(confined->mLeft, confined->mTop, confined->mRight, confined->mBottom),
                  std::tuple(110, 60, 140, 80));
        window.ConfineCursor(std::nullopt);
        EXPECT_FALSE(SDL_GetWindowMouseRect(SDL_GetWindowFromID(window.GetId())));
        EXPECT_FALSE(window.GetCursorConfinement());
    }
    ShutdownVideo();
}

// A display of 1024 x 768 that also lists 800 x 600, at two rates, and 640 x 480: a window goes full screen
// only in a size that the display lists, and goes back from a second request to where it stood before the
// first.
TEST(Window, FullScreenTakesOnlyAListedSizeAndGoesBackToTheFirstPlace) {
    KESTRUNE_NEEDS(RunToEnd({"sh", "-c", "command -v Xvfb >/dev/null"}), "Xvfb");
    const DisplayOfThreeSizes display;
    KESTRUNE_NEEDS(display.IsOpen(), "running Xvfb");
    std::vector<std::pair<int, int>> listed = GetDisplayModes();
    std::ranges::sort(listed);
    EXPECT_EQ(listed, (std::vector<std::pair<int, int>>{{640, 480}, {800, 600}, {800, 600}, {1024, 768}}));

    Window window;
    ASSERT_TRUE(window.Create("Full", {.mLeft = 50, .mTop = 40, .mRight = 370, .mBottom = 280}));
    window.Show();
    const auto place = [&] {
        const WindowRect rect = window.GetWindowRect();
        return std::tuple(rect.mLeft, rect.mTop, rect.mRight, rect.mBottom);
    };
    const auto windowed = place();
    for (const auto& [width, height] : {std::pair{800, 768}, {1024, 600}, {0, 600}}) {
        EXPECT_FALSE(window.EnterFullscreen(width, height)) << width << " x " << height;
        EXPECT_FALSE(window.IsFullscreen());
    }
    EXPECT_EQ(place(), windowed);
    ASSERT_TRUE(window.EnterFullscreen(800, 600));
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_TRUE(window.EnterFullscreen(640, 480));
    EXPECT_TRUE(window.IsFullscreen());
    window.LeaveFullscreen();
    while (PollWindowEvent()) {
    }
    EXPECT_FALSE(window.IsFullscreen());
    EXPECT_EQ(place(), windowed);
}

// Keys as the video driver reports them: the place of the key, what the layout makes of it when it is pressed
// and when it is let go, and the lock keys that are on. A key is held as the code of its press.
TEST(Window, KeysArriveAsTheCodesOfTheirPlaceAndKeepTheirCodeUntilReleased) {
    struct Case {
        const char* mName;
        SDL_Scancode mPlace;
        SDL_Keycode mPressed;
        SDL_Keycode mReleased;
        Uint16 mPressedLocks;
        Uint16 mReleasedLocks;
        int mCode;
    };
    const Case cases[] = {
        {"a letter of a Latin layout", SDL_SCANCODE_Y, SDLK_z, SDLK_z, KMOD_NUM, KMOD_NUM, 'Z'},
        {"a layout changed while the key is down", SDL_SCANCODE_Z, SDLK_z, SDLK_y, KMOD_NUM, KMOD_NUM, 'Z'},
        {"a Cyrillic letter", SDL_SCANCODE_A, 0x444, 0x444, KMOD_NUM, KMOD_NUM, 'A'},
        {"F13", SDL_SCANCODE_F13, SDLK_F13, SDLK_F13, KMOD_NUM, KMOD_NUM, 124},
        {"F24", SDL_SCANCODE_F24, SDLK_F24, SDLK_F24, KMOD_NUM, KMOD_NUM, 135},
        {"the mute key", SDL_SCANCODE_AUDIOMUTE, SDLK_AUDIOMUTE, SDLK_AUDIOMUTE, KMOD_NUM, KMOD_NUM, 173},
        {"the key beside the left Shift", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, SDLK_LESS, KMOD_NUM,
         KMOD_NUM, 226},
        {"keypad 1 with Num Lock", SDL_SCANCODE_KP_1, SDLK_KP_1, SDLK_KP_1, KMOD_NUM, KMOD_NUM, 97},
        {"keypad 1 without Num Lock", SDL_SCANCODE_KP_1, SDLK_KP_1, SDLK_KP_1, KMOD_NONE, KMOD_NONE, 35},
        {"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, SDLK_KP_5, SDLK_KP_5, KMOD_NONE, KMOD_NONE, 12},
        {"keypad point without Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE,
         KMOD_NONE, 46},
        {"Shift and keypad 1 with Num Lock", SDL_SCANCODE_KP_1, SDLK_KP_1, SDLK_KP_1, KMOD_NUM | KMOD_LSHIFT,
         KMOD_NUM, 35},
        {"Shift and keypad point with Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, SDLK_KP_PERIOD,
         KMOD_NUM | KMOD_RSHIFT, KMOD_NUM | KMOD_RSHIFT, 46},
        {"Shift and keypad plus with Num Lock", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, SDLK_KP_PLUS,
         KMOD_NUM | KMOD_LSHIFT, KMOD_NUM | KMOD_LSHIFT, 107},
        {"Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, SDLK_PAUSE, KMOD_NUM, KMOD_NUM, 19},
        {"Ctrl and Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, SDLK_PAUSE, KMOD_NUM | KMOD_RCTRL, KMOD_NUM, 3},
        {"Num Lock let go while keypad 8 is down", SDL_SCANCODE_KP_8, SDLK_KP_8, SDLK_KP_8, KMOD_NUM,
         KMOD_NONE, 104},
    };
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    {
        Window window;
        ASSERT_TRUE(window.Create("Keys", {.mLeft = 0, .mTop = 0, .mRight = 64, .mBottom = 48}));
        while (PollWindowEvent()) {
        }
        for (const Case& test : cases) {
            // A press, its automatic repeat and the release, and whether the key is held after each.
            std::vector<int> codes;
            std::vector<bool> held;
            for (const Uint8 repeat : {0, 1, 2}) {
                const bool press = repeat < 2;
                SDL_Event event{};
                event.key = {.type = static_cast<Uint32>(press ? SDL_KEYDOWN : SDL_KEYUP),
                             .state = static_cast<Uint8>(press ? SDL_PRESSED : SDL_RELEASED),
                             .repeat = static_cast<Uint8>(repeat == 1),
                             .keysym = {.scancode = test.mPlace,
                                        .sym = press ? test.mPressed : test.mReleased,
                                        .mod = press ? test.mPressedLocks : test.mReleasedLocks}};
                SDL_PushEvent(&event);
                while (const std::optional<WindowEvent> translated = PollWindowEvent()) {
                    if (translated->mKind == WindowEvent::Kind::eKeyDown ||
                        translated->mKind == WindowEvent::Kind::eKeyUp)
                        codes.push_back(translated->mKey);
                }
                held.push_back(IsKeyDown(test.mCode));
            }
            EXPECT_EQ(held, (std::vector{true, true, false})) << test.mName;
            EXPECT_EQ(codes, (std::vector{test.mCode, test.mCode, test.mCode})) << test.mName;
        }
    }
    ShutdownVideo();
}

}  // namespace
}  // namespace kestrune::platform
