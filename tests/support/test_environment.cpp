#include "support/test_environment.h"

#include <cstdlib>

namespace kestrune {

void UseTestEnvironment(const TempFolder& home) {
    setenv("HOME", home.GetHostPath().c_str(), 1);
    // The folders that are made from here on lie in the home and go with it, also those whose owner never
    // ends: the run of the program that a death test starts and leaves at once, a fuzz target's fixture.
    setenv("TMPDIR", home.GetHostPath().c_str(), 1);
    setenv("TZ", "UTC", 1);
    // No window of a test has the focus, yet its pads must be heard. The video library reads this once, when
    // the first test of a program opens its pads, so it is set before any test runs.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    // None of the user's settings, nor the desktop's display: a test that needs one starts its own, and one
    // that opens a window without it must find none, whatever an earlier test of the program opened there.
    for (const char* setting : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "KESTRUNE_CIPHER_KEY",
                                "KESTRUNE_FRAME_MS", "DISPLAY", "WAYLAND_DISPLAY"}) {
        unsetenv(setting);
    }
}

}  // namespace kestrune
