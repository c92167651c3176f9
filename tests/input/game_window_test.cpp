#include <gtest/gtest.h>

#include "engine/game_window.h"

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

}  // namespace
}  // namespace kestrune
