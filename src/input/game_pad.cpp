#include "input/game_pad.h"

#include <algorithm>
#include <optional>

#include "core/console.h"
#include "core/frame_clock.h"
#include "core/math/scalar.h"
#include "engine/game_window.h"
#include "input/input_codes.h"
#include "input/input_mapper.h"
#include "input/platform_input_mapper.h"
#include "platform/game_pad.h"

namespace kestrune::GamePad {
namespace {

using platform::GamePadState;

struct PadState {
    platform::GamePad mDevice;
    bool mbFound = false;
    // Set when the device is opened: its first read only sets what counts as unchanged.
    bool mbFreshDevice = false;
    // What the reads of this start-up pass reported last. A new pass starts from nothing, as the first did,
    // so that its scripts hear a stick held across a restart and no press of the last pass makes a double
    // click.
    struct Reports {
        GamePadState mPrevious;
        Vector2 mLastLeft, mLastRight;
        Vector2 mLastCursorReport;
        float mLastAPress = -1.0f;
    } mReports;
    bool mbJoystickEnabled = true;
    float mLeftDeadZone = kDefaultDeadZone;
    float mRightDeadZone = kDefaultDeadZone;
    Vector2 mCursor{640.0f, 480.0f};
    Vector2 mCursorMin{0.0f, 0.0f};
    Vector2 mCursorMax{1280.0f, 960.0f};
};

PadState& GetPad() {
    static PadState pad;
    return pad;
}

float StickValue(std::uint8_t axis) {
    return (static_cast<float>(axis) / 255.0f - 0.5f) * 2.0f;
}

// Buttons and the hat name the game-selectable agent under the cursor, as mouse clicks do.
void QueueAtCursor(int platformCode, int type) {
    const Vector2 cursor = GetNormalizedCursorPosition();
    QueuePlatformEvent(platformCode, type, cursor.x, cursor.y, GetAgentAtCursor(true), -1);
}

void UpdateButton(PadState& pad, const GamePadState& state, int button, int platformCode) {
    if (state.mButtons[button] == pad.mReports.mPrevious.mButtons[button]) return;
    pad.mReports.mPrevious.mButtons[button] = state.mButtons[button];
    const int type = (state.mButtons[button] & 0x80) ? InputMapper::eBegin : InputMapper::eEnd;
    if (platformCode == InputCode::kPadA && type == InputMapper::eBegin) {
        const float now = GetFrameClock().GetTotalTime();
        if (pad.mReports.mLastAPress >= 0.0f && now - pad.mReports.mLastAPress <= kDoubleClickSeconds) {
            const Vector2 cursor = GetNormalizedCursorPosition();
            InputMapper::QueueEvent(InputCode::kMouseDoubleLeftButton, InputMapper::eEnd, cursor.x, cursor.y,
                                    GetAgentAtCursor(true), -1, nullptr);
            pad.mReports.mLastAPress = -1.0f;
            return;
        }
        pad.mReports.mLastAPress = now;
    }
    QueueAtCursor(platformCode, type);
}

struct Directions {
    bool mbUp = false, mbDown = false, mbRight = false, mbLeft = false;
};

Directions DirectionsOf(int hat) {
    return {hat == 0 || hat == 4500 || hat == 31500, hat == 18000 || hat == 13500 || hat == 22500,
            hat == 9000 || hat == 4500 || hat == 13500, hat == 27000 || hat == 22500 || hat == 31500};
}

void UpdateHat(PadState& pad, int hat) {
    if (hat == pad.mReports.mPrevious.mHat) return;
    const Directions before = DirectionsOf(pad.mReports.mPrevious.mHat);
    const Directions after = DirectionsOf(hat);
    const std::pair<bool Directions::*, int> order[] = {{&Directions::mbUp, InputCode::kPadUp},
                                                        {&Directions::mbDown, InputCode::kPadDown},
                                                        {&Directions::mbRight, InputCode::kPadRight},
                                                        {&Directions::mbLeft, InputCode::kPadLeft}};
    for (const auto& [direction, code] : order) {
        if (before.*direction != after.*direction)
            QueueAtCursor(code, after.*direction ? InputMapper::eBegin : InputMapper::eEnd);
    }
    pad.mReports.mPrevious.mHat = hat;
}

void ReportSticks(PadState& pad, Vector2 left, Vector2 right) {
    // Scripts see up as positive.
    if (left != pad.mReports.mLastLeft) {
        InputMapper::QueueEvent(InputCode::kLeftStickMove, InputMapper::eBegin, left.x, -left.y, 0, -1,
                                nullptr);
        pad.mReports.mLastLeft = left;
    }
    if (right != pad.mReports.mLastRight) {
        InputMapper::QueueEvent(InputCode::kRightStickMove, InputMapper::eBegin, right.x, -right.y, 0, -1,
                                nullptr);
        pad.mReports.mLastRight = right;
    }
}

void UpdateSticks(PadState& pad, const GamePadState& state) {
    const Vector2 left{ApplyDeadZone(StickValue(state.mAxes[GamePadState::eLeftX]), pad.mLeftDeadZone),
                       ApplyDeadZone(StickValue(state.mAxes[GamePadState::eLeftY]), pad.mLeftDeadZone)};
    const Vector2 right{ApplyDeadZone(StickValue(state.mAxes[GamePadState::eRightX]), pad.mRightDeadZone),
                        ApplyDeadZone(StickValue(state.mAxes[GamePadState::eRightY]), pad.mRightDeadZone)};
    if (pad.mbJoystickEnabled) {
        ReportSticks(pad, left, right);
        return;
    }
    Vector2& cursor = pad.mCursor;
    cursor.x =
        std::min(std::max(cursor.x + left.x * kCursorPixelsPerFrame, pad.mCursorMin.x), pad.mCursorMax.x);
    cursor.y =
        std::min(std::max(cursor.y + left.y * kCursorPixelsPerFrame, pad.mCursorMin.y), pad.mCursorMax.y);
    if (cursor != pad.mReports.mLastCursorReport) {
        pad.mReports.mLastCursorReport = cursor;
        // Heard as the mouse's moves are, in fractions of the client area, at the pixel that the cursor is.
        const Vector2 position = NormalizeScreenPosition(TruncateToInt(cursor.x), TruncateToInt(cursor.y));
        InputMapper::QueueEvent(InputCode::kMouseMove, InputMapper::eBegin, position.x, position.y, 0, -1,
                                nullptr);
    }
}

void UpdateButtonsAndHat(PadState& pad, const GamePadState& state) {
    static constexpr int kButtonCodes[GamePadState::kButtonCount] = {InputCode::kPadA,
                                                                     InputCode::kPadB,
                                                                     InputCode::kPadX,
                                                                     InputCode::kPadY,
                                                                     InputCode::kPadLeftShoulder,
                                                                     InputCode::kPadRightShoulder,
                                                                     InputCode::kPadBack,
                                                                     InputCode::kPadStart,
                                                                     InputCode::kPadLeftStick,
                                                                     InputCode::kPadRightStick};
    for (int button = 0; button < GamePadState::kButtonCount; ++button)
        UpdateButton(pad, state, button, kButtonCodes[button]);
    UpdateHat(pad, state.mHat);
}

// A pad that goes away lets go of what was held on it, so that no press or stick deflection stays on for
// good; the virtual cursor stays where it is.
void ReleaseHeld(PadState& pad) {
    UpdateButtonsAndHat(pad, GamePadState{});
    if (pad.mbJoystickEnabled) ReportSticks(pad, {}, {});
}

bool OpenDevice(PadState& pad) {
    if (!pad.mDevice.Open()) return false;
    Log("DirectInput - Found gamepad controller\n");
    pad.mbFound = true;
    pad.mbFreshDevice = true;
    return true;
}

}  // namespace

void Initialize() {
    PadState& pad = GetPad();
    pad.mbFound = false;
    pad.mReports = {};
    OpenDevice(pad);
}

void Shutdown() {
    PadState& pad = GetPad();
    pad.mDevice.Close();
    pad.mbFound = false;
}

void Poll() {
    PadState& pad = GetPad();
    if (!pad.mbFound) return;
    if (!pad.mDevice.IsOpen() && !OpenDevice(pad)) return;
    const std::optional<GamePadState> state = pad.mDevice.Read();
    if (!state) {
        Log("DIERR_INPUTLOST\n");
        ReleaseHeld(pad);
        return;
    }
    // The first read of a device reports nothing: what is held then is no change.
    if (std::exchange(pad.mbFreshDevice, false)) {
        Log("DIERR_NOTACQUIRED\n");
        pad.mReports.mPrevious = *state;
        return;
    }

    UpdateSticks(pad, *state);
    UpdateButtonsAndHat(pad, *state);
}

void SetJoystickEnabled(bool enabled) {
    GetPad().mbJoystickEnabled = enabled;
}

bool IsJoystickEnabled() {
    return GetPad().mbJoystickEnabled;
}

void SetJoystickDeadZones(float left, float right) {
    // No number would leave the stick dead for good.
    for (auto [value, zone] : {std::pair{left, &GetPad().mLeftDeadZone}, {right, &GetPad().mRightDeadZone}}) {
        if (std::isnan(value)) {
            Log("Warning, a joystick dead zone that is no number is ignored\n");
        } else {
            *zone = std::clamp(value, 0.0f, 1.0f);
        }
    }
}

Vector2 GetJoystickDeadZones() {
    return {GetPad().mLeftDeadZone, GetPad().mRightDeadZone};
}

void SetCursorLimits(float minX, float minY, float maxX, float maxY) {
    GetPad().mCursorMin = {minX, minY};
    GetPad().mCursorMax = {maxX, maxY};
}

Vector2 GetVirtualCursor() {
    return GetPad().mCursor;
}

void SetVirtualCursor(float x, float y) {
    GetPad().mCursor = {x, y};
}

float ApplyDeadZone(float value, float deadZone) {
    if (deadZone >= 1.0f) return 0.0f;
    if (value > deadZone) return (value - deadZone) / (1.0f - deadZone);
    if (value < -deadZone) return (value + deadZone) / (1.0f - deadZone);
    return 0.0f;
}

}  // namespace kestrune::GamePad
