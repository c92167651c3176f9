#include "input/input_system.h"

#include "input/game_pad.h"
#include "input/input_mapper.h"
#include "input/platform_input_mapper.h"
#include "input/window_modes.h"

namespace kestrune::InputSystem {
namespace {

// While the joystick option is off, the pad's virtual cursor is the cursor.
std::optional<Vector2> VirtualCursor() {
    return GamePad::IsJoystickEnabled() ? std::nullopt : std::optional<Vector2>(GamePad::GetVirtualCursor());
}

}  // namespace

void Initialize() {
    GamePad::Initialize();
    SetVirtualCursorHooks({.mpSource = VirtualCursor, .mpSink = GamePad::SetVirtualCursor});
    PlatformInputMapper::Initialize();
    GameWindow::SetModeFactory(GameWindowGameMode::Create);
}

void Shutdown() {
    SetVirtualCursorHooks({});
    InputMapper::DeactivateAll();
    PlatformInputMapper::Shutdown();
    GamePad::Shutdown();
}

}  // namespace kestrune::InputSystem
