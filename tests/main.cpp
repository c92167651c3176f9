// Gives every test program a fresh home folder and none of the user's settings.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_folder.h"

int main(int argc, char** argv) {
    const kestrune::TempFolder home;
    setenv("HOME", home.GetHostPath().c_str(), 1);
    setenv("TZ", "UTC", 1);
    for (const char* setting :
         {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "KESTRUNE_CIPHER_KEY", "KESTRUNE_FRAME_MS"}) {
        unsetenv(setting);
    }

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
