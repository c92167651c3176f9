#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/preference_keys.h"
#include "resource/handle_types.h"
#include "support/meta_fixture.h"

#include <cstdlib>
#include <limits>

namespace kestrune {
namespace {

using Kind = platform::WindowEvent::Kind;

// What the window's events asked of the layers above.
struct Asked {
    int mToggles = 0;
    std::vector<bool> mMutes;
    int mRefreshes = 0;
};

Asked gAsked;

// No window exists, so nothing but the events' own effects can happen.
TEST(GameWindowEvents, AltAndEnterTheFocusAndANewSizeReachTheirHooks) {
    gAsked = {};
    GameWindow::SetEventHooks({.mpToggleFullScreen = [] { ++gAsked.mToggles; },
                               .mpMuteSound = [](bool mute) { gAsked.mMutes.push_back(mute); },
                               .mpResized = [] { ++gAsked.mRefreshes; }});
    GameWindow window;
    window.HandleEvent({.mKind = Kind::eKeyDown, .mKey = 13});
    EXPECT_EQ(gAsked.mToggles, 0) << "Enter alone is the game's";
    window.HandleEvent({.mKind = Kind::eKeyDown, .mKey = 13, .mbAlt = true});
    EXPECT_EQ(gAsked.mToggles, 1);
    EXPECT_FALSE(IsQuitMessagePending());
    window.HandleEvent({.mKind = Kind::eKeyDown, .mKey = 115, .mbAlt = true});
    EXPECT_EQ(TakeQuitMessage(), 1);
    EXPECT_EQ(gAsked.mToggles, 1);

    window.HandleEvent({.mKind = Kind::eAppInactive});
    EXPECT_FALSE(GameWindow::IsApplicationActive());
    window.HandleEvent({.mKind = Kind::eFocusLost});
    window.HandleEvent({.mKind = Kind::eAppActive});
    EXPECT_TRUE(GameWindow::IsApplicationActive());
    EXPECT_EQ(gAsked.mMutes, (std::vector<bool>{true, false})) << "the window's own focus mutes nothing";

    window.HandleEvent({.mKind = Kind::eMoved});
    EXPECT_EQ(gAsked.mRefreshes, 0);
    window.HandleEvent({.mKind = Kind::eResized});
    EXPECT_EQ(gAsked.mRefreshes, 1);
    GameWindow::SetEventHooks({});
}

// Preferences written on a larger display may name a place that this one shows none of: the window then
// stands at (10, 10), where a window dropped off the desktop is remembered, and any other place is kept.
class GameWindowPlace : public MetaFixture {};

TEST_F(GameWindowPlace, AStoredPlaceThatTheDesktopDoesNotShowPutsTheWindowNearItsCorner) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    EngineState& state = GameEngine::CreateState();
    state.mhPreferences = state.mObjCacheMgr.CacheObject("prefs.prop", std::make_unique<PropertySet>());
    GameWindow window;
    ASSERT_TRUE(window.Create("Test", Rect{.left = 0, .right = 800, .top = 0, .bottom = 450}));
    const platform::WindowRect desktop = platform::GetDesktopRect();
    struct Case {
        int mLeft, mTop, mPlacedLeft, mPlacedTop;
    };
    for (const Case& place :
         {Case{desktop.mRight + 2000, desktop.mBottom + 800, 10, 10},
          {desktop.mLeft - 800, 40, 10, 10},
          {100, desktop.mTop - 450, 10, 10},
          {100, desktop.mBottom, 10, 10},
          {desktop.mRight - 1, desktop.mBottom - 1, desktop.mRight - 1, desktop.mBottom - 1},
          {desktop.mLeft - 799, 60, desktop.mLeft - 799, 60},
          {std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 100, 10, 10},
          {std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), 10, 10}}) {
        SCOPED_TRACE(testing::Message() << place.mLeft << ", " << place.mTop);
        GameEngine::GetPreferenceSet()->Set(
            kGameWindowPosition, Rect{.left = place.mLeft, .right = 1, .top = place.mTop, .bottom = 1});
        window.ApplyStoredPosition();
        const platform::WindowRect placed = window.GetPlatformWindow().GetWindowRect();
        EXPECT_EQ(std::pair(placed.mLeft, placed.mTop), std::pair(place.mPlacedLeft, place.mPlacedTop));
        EXPECT_EQ(std::pair(placed.mRight - placed.mLeft, placed.mBottom - placed.mTop), std::pair(800, 450));
    }
    window.Destroy();
    GameEngine::DestroyState();
}

}  // namespace
}  // namespace kestrune
