#include "input/input_system.h"

#include "input/game_pad.h"
#include "input/input_mapper.h"
#include "input/platform_input_mapper.h"
#include "input/window_modes.h"

namespace kestrune::InputSystem {

void Initialize() {
    GamePad::Initialize();
    PlatformInputMapper::Initialize();
    GameWindow::SetModeFactory(GameWindowGameMode::Create);
}

void Shutdown() {
    InputMapper::DeactivateAll();
    PlatformInputMapper::Shutdown();
    GamePad::Shutdown();
}

}  // namespace kestrune::InputSystem
