#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window.h"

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

}  // namespace
}  // namespace kestrune::platform
