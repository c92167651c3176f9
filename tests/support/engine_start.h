#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/game_engine.h"
#include "support/console_capture.h"
#include "support/temp_folder.h"

namespace kestrune {

// The real start-up and shutdown, in a game folder of the test's own, with a home of its own and no display.
class EngineStartTest : public testing::Test {
protected:
    EngineStartTest() : mWorkingFolder(std::filesystem::current_path()) {
        mFolder.MakeFolder("home");
        setenv("HOME", mFolder.GetHostPath("home").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_CONFIG_HOME");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    ~EngineStartTest() override {
        GameEngine::Shutdown();
        std::filesystem::current_path(mWorkingFolder);
    }

    void Start() {
        std::filesystem::current_path(mFolder.GetHostPath("game"));
        ASSERT_TRUE(GameEngine::Initialize(""));
    }

    TempFolder mFolder;
    ConsoleCapture mConsole;
    std::filesystem::path mWorkingFolder;
};

}  // namespace kestrune
