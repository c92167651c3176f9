#include "platform/game_pad.h"

#include <SDL.h>

namespace kestrune::platform {
namespace {

constexpr SDL_GameControllerButton kPadButtons[GamePadState::kButtonCount] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
};

SDL_GameController* AsController(void* controller) {
    return static_cast<SDL_GameController*>(controller);
}

// The controller's axes run from -32768 to 32767; the pad's from 0 to 255.
std::uint8_t ToByte(Sint16 value) {
    return static_cast<std::uint8_t>((static_cast<int>(value) + 32768) >> 8);
}

int ToHat(bool up, bool down, bool left, bool right) {
    if (up && right) return 4500;
    if (down && right) return 13500;
    if (down && left) return 22500;
    if (up && left) return 31500;
    if (up) return 0;
    if (right) return 9000;
    if (down) return 18000;
    if (left) return 27000;
    return GamePadState::kHatCentred;
}

}  // namespace

bool GamePad::Open() {
    Close();
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return false;
    SDL_GameControllerUpdate();
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        mpController = SDL_GameControllerOpen(i);
        if (mpController) return true;
    }
    return false;
}

void GamePad::Close() {
    if (mpController) SDL_GameControllerClose(AsController(mpController));
    mpController = nullptr;
}

const char* GamePad::GetName() const {
    const char* name = mpController ? SDL_GameControllerName(AsController(mpController)) : nullptr;
    return name ? name : "";
}

std::optional<GamePadState> GamePad::Read() {
    if (!mpController) return std::nullopt;
    SDL_GameControllerUpdate();
    SDL_GameController* controller = AsController(mpController);
    if (!SDL_GameControllerGetAttached(controller)) {
        Close();
        return std::nullopt;
    }

    static constexpr SDL_GameControllerAxis kAxes[GamePadState::eAxisCount] = {
        SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
        SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
    };

    GamePadState state;
    for (int i = 0; i < GamePadState::kButtonCount; ++i)
        state.mButtons[i] = SDL_GameControllerGetButton(controller, kPadButtons[i]) ? 0x80 : 0;
    for (int i = 0; i < GamePadState::eAxisCount; ++i)
        state.mAxes[i] = ToByte(SDL_GameControllerGetAxis(controller, kAxes[i]));
    const auto held = [&](SDL_GameControllerButton button) {
        return SDL_GameControllerGetButton(controller, button) != 0;
    };
    state.mHat = ToHat(held(SDL_CONTROLLER_BUTTON_DPAD_UP), held(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                       held(SDL_CONTROLLER_BUTTON_DPAD_LEFT), held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    return state;
}

}  // namespace kestrune::platform

namespace kestrune::platform {
namespace {

// The virtual device's buttons are the controller's, numbered as SDL numbers them.
constexpr int kVirtualButtonCount = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;

}  // namespace

VirtualGamePad::VirtualGamePad() {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = kVirtualButtonCount;
    desc.button_mask = (1u << kVirtualButtonCount) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Kestrune test pad";
    mIndex = SDL_JoystickAttachVirtualEx(&desc);
    if (mIndex >= 0) mpJoystick = SDL_JoystickOpen(mIndex);
    if (!mpJoystick) {
        if (mIndex >= 0) SDL_JoystickDetachVirtual(mIndex);
        mIndex = -1;
        return;
    }
    // The axes start in the middle, and the triggers at rest.
    for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis)
        SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(mpJoystick), axis, 0);
    SDL_JoystickUpdate();
}

VirtualGamePad::~VirtualGamePad() {
    if (!mpJoystick) return;
    auto* joystick = static_cast<SDL_Joystick*>(mpJoystick);
    // The index may have moved; the virtual device is found by its instance, so that other pads stay.
    const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickIsVirtual(i) && SDL_JoystickGetDeviceInstanceID(i) == instance) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    SDL_JoystickUpdate();
}

void VirtualGamePad::SetButton(int button, bool held) {
    if (!mpJoystick || button < 0 || button >= GamePadState::kButtonCount) return;
    SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(mpJoystick), kPadButtons[button], held ? 1 : 0);
    SDL_JoystickUpdate();
}

void VirtualGamePad::SetAxis(GamePadState::Axis axis, int value) {
    if (!mpJoystick) return;
    const int clamped = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
    SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(mpJoystick), axis, static_cast<Sint16>(clamped));
    SDL_JoystickUpdate();
}

void VirtualGamePad::SetDirections(bool up, bool down, bool left, bool right) {
    if (!mpJoystick) return;
    auto* joystick = static_cast<SDL_Joystick*>(mpJoystick);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, up);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, down);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, left);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, right);
    SDL_JoystickUpdate();
}

}  // namespace kestrune::platform
