// The application loop: one engine frame per step, then the hardware exits, the cursor and the messages of
// the desktop. While neither the window nor the application is active, a step waits for the next message.

#include "app/game_engine.h"
#include "engine/engine_options.h"
#include "engine/game_window.h"
#include "engine/hardware_exit.h"
#include "platform/window.h"

namespace kestrune::Application {
namespace {

struct State {
    bool mbInitialized = false;
    bool mbShutDown = false;
    bool mbQuit = false;
    bool mbCursorShown = true;
};

State& GetState() {
    static State state;
    return state;
}

void UpdateCursor() {
    GameWindow* window = GameWindow::GetCurrent();
    bool wanted = true;
    if (window && window->mbActive) {
        const Vector2 position = GetNormalizedCursorPosition();
        const bool inside = position.x >= 0 && position.x <= 1 && position.y >= 0 && position.y <= 1;
        wanted = inside ? window->mbShowSystemCursor : true;
    }
    if (wanted != GetState().mbCursorShown) ShowCursor(wanted);
}

}  // namespace

void Init() {
    State& state = GetState();
    state.mbQuit = false;
    if (state.mbInitialized) return;
    state.mbInitialized = true;
    state.mbShutDown = false;
}

int Run() {
    GetState().mbQuit = false;
    while (!GetState().mbQuit) Step();
    return 0;
}

bool Step() {
    if (!GameEngine::Loop() || GameEngine::IsRestarting()) PostQuitMessage(1);
    GameEngine::PollHardwareExits();
    UpdateCursor();
    // A posted quit message or a reset is waiting already, and the next step ends the loop for it.
    GameWindow* window = GameWindow::GetCurrent();
    if (!IsQuitMessagePending() && !GameEngine::IsRestarting() && window && !window->mbActive &&
        !GameWindow::IsApplicationActive())
        platform::WaitForWindowEvent();
    PumpMessages();
    return true;
}

void PumpMessages() {
    if (TakeQuitMessage()) {
        GetState().mbQuit = true;
        return;
    }
    while (std::optional<platform::WindowEvent> event = platform::PollWindowEvent()) {
        // A key that is held gives one press.
        if (event->mKind == platform::WindowEvent::Kind::eKeyDown && event->mbRepeat) continue;
        if (GameWindow* window = GameWindow::GetCurrent()) window->HandleEvent(*event);
        if (TakeQuitMessage()) {
            GetState().mbQuit = true;
            return;
        }
    }
}

bool ShowCursor(bool show) {
    GetState().mbCursorShown = show;
    platform::ShowSystemCursor(show);
    return show;
}

void Shutdown() {
    State& state = GetState();
    if (state.mbShutDown) return;
    GameEngine::SetAssertionReportEnabled(false);
    state.mbInitialized = false;
    state.mbShutDown = true;
}

}  // namespace kestrune::Application
