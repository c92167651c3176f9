#include "input/window_modes.h"

#include "input/input_codes.h"
#include "input/input_mapper.h"

namespace kestrune {
namespace {

using Kind = platform::WindowEvent::Kind;

constexpr int kAltKey = 18;
constexpr int kF10Key = 121;

void SetSystemCursorVisible(bool visible) {
    if (GameWindow* window = GameWindow::GetCurrent()) window->SetSystemCursorVisible(visible);
}

// Buttons and the wheel name the game-selectable agent under the cursor.
void QueueAtCursor(int code, int type) {
    InputMapper::QueueAtCursor(code, type, GetAgentAtCursor(true));
}

int ButtonCode(int button) {
    switch (button) {
    case 0:
        return InputCode::kMouseLeftButton;
    case 1:
        return InputCode::kMouseRightButton;
    case 2:
        return InputCode::kMouseMiddleButton;
    default:
        return InputCode::kNone;
    }
}

}  // namespace

void GameWindowPlayMode::EnterMode() {
    InputMapper::SetInputEnabled(true);
    SetSystemCursorVisible(false);
}

void GameWindowPlayMode::LeaveMode() {
    InputMapper::SetInputEnabled(false);
    SetSystemCursorVisible(true);
}

bool GameWindowPlayMode::HandleEvent(const platform::WindowEvent& event) {
    switch (event.mKind) {
    case Kind::eFocusGained:
        SetSystemCursorVisible(false);
        return true;
    case Kind::eKeyDown:
    case Kind::eKeyUp: {
        // Alt, F10 and keys pressed with Alt are the desktop's; a key that the game heard pressed is released
        // to the game also while Alt is held, so that it does not stay down.
        if (event.mKey == InputCode::kNone || event.mKey == kAltKey || event.mKey == kF10Key) return false;
        const bool press = event.mKind == Kind::eKeyDown;
        const bool tracked = event.mKey > 0 && static_cast<std::size_t>(event.mKey) < mHeldKeys.size();
        if (event.mbAlt && (press || !tracked || !mHeldKeys[event.mKey])) return false;
        if (event.mbRepeat) return true;
        if (tracked) mHeldKeys[event.mKey] = press && InputMapper::IsInputEnabled();
        InputMapper::QueueEvent(event.mKey, press ? InputMapper::eBegin : InputMapper::eEnd, 0.0f, 0.0f, 0,
                                -1, nullptr);
        return true;
    }
    case Kind::eMouseDown: {
        const int code = ButtonCode(event.mButton);
        if (code == InputCode::kNone) return false;
        // The second press of a double click is the double click.
        if (code == InputCode::kMouseLeftButton && event.mClicks == 2) {
            QueueAtCursor(InputCode::kMouseDoubleLeftButton, InputMapper::eEnd);
        } else {
            QueueAtCursor(code, InputMapper::eBegin);
        }
        return true;
    }
    case Kind::eMouseUp: {
        const int code = ButtonCode(event.mButton);
        if (code == InputCode::kNone) return false;
        QueueAtCursor(code, InputMapper::eEnd);
        return true;
    }
    case Kind::eMouseWheel:
        if (event.mY == 0) return false;
        QueueAtCursor(event.mY > 0 ? InputCode::kMouseWheelUp : InputCode::kMouseWheelDown,
                      InputMapper::eEnd);
        return true;
    case Kind::eMouseMove: {
        const GameWindow* window = GameWindow::GetCurrent();
        if (!window || !window->mbActive) return false;
        const Vector2 position = NormalizeScreenPosition(event.mX, event.mY);
        InputMapper::QueueEvent(InputCode::kMouseMove, InputMapper::eBegin, position.x, position.y, 0, -1,
                                nullptr);
        SetSystemCursorVisible(false);
        return true;
    }
    case Kind::eMouseLeave:
        InputMapper::QueueEvent(InputCode::kMouseMove, InputMapper::eEnd, 0.0f, 0.0f, 0, -1, nullptr);
        SetSystemCursorVisible(true);
        return true;
    default:
        return false;
    }
}

void GameWindowSystemMessageMode::EnterMode() {
    InputMapper::SetInputEnabled(false);
}

void GameWindowSystemMessageMode::LeaveMode() {
    InputMapper::SetInputEnabled(true);
}

bool GameWindowSystemMessageMode::HandleEvent(const platform::WindowEvent& event) {
    return event.mKind == Kind::eKeyUp;
}

GameWindowGameMode::GameWindowGameMode() {
    mSubModes[ePlay] = std::make_unique<GameWindowPlayMode>();
    mSubModes[eSystemMessage] = std::make_unique<GameWindowSystemMessageMode>();
}

void GameWindowGameMode::EnterMode() {
    if (GameWindowMode* mode = Current()) mode->EnterMode();
}

void GameWindowGameMode::LeaveMode() {
    if (GameWindowMode* mode = Current()) mode->LeaveMode();
}

void GameWindowGameMode::RenderOverlay() {
    if (GameWindowMode* mode = Current()) mode->RenderOverlay();
}

void GameWindowGameMode::AfterPresent() {
    if (GameWindowMode* mode = Current()) mode->AfterPresent();
}

bool GameWindowGameMode::HandleEvent(const platform::WindowEvent& event) {
    GameWindowMode* mode = Current();
    return mode && mode->HandleEvent(event);
}

void GameWindowGameMode::SetSubMode(SubMode mode) {
    if (mode == mCurrent) return;
    if (GameWindowMode* old = Current()) old->LeaveMode();
    mCurrent = mode;
    if (GameWindowMode* fresh = Current()) fresh->EnterMode();
}

std::unique_ptr<GameWindowMode> GameWindowGameMode::Create() {
    return std::make_unique<GameWindowGameMode>();
}

}  // namespace kestrune
