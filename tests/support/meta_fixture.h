#pragma once

#include <gmock/gmock.h>

#include "meta/describe.h"
#include "support/console_capture.h"
#include "support/game_folder.h"

namespace kestrune {

// The core types, a game folder and the console. The base of the fixtures of higher layers.
class MetaFixture : public testing::Test {
protected:
    MetaFixture() {
        RegisterCoreTypes();
        mConsole.Clear();
    }
    ~MetaFixture() override { Meta::ShutdownRegistry(); }

    ConsoleCapture mConsole;
    GameFolder mGame;
};

}  // namespace kestrune
