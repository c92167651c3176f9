#include "engine/game_window.h"

#include <algorithm>
#include <limits>

#include "engine/engine_options.h"
#include "engine/engine_state.h"
#include "engine/preference_keys.h"
#include "platform/path.h"

namespace kestrune {
namespace {

// The virtual-key codes of the keys that the window itself answers with Alt.
constexpr int kEnterKey = 13;
constexpr int kF4Key = 115;

struct CursorState {
    VirtualCursorHooks mVirtual;
    PickHooks mPick;
    std::pair<int, int> mStoredPosition{-1, -1};
    bool mbEnabled = true;
    std::optional<int> mQuitCode;
};

CursorState& GetCursorState() {
    static CursorState state;
    return state;
}

// A window that the desktop shows none of is remembered, and placed, at (10, 10) with its size.
platform::WindowRect OnTheDesktop(const platform::WindowRect& window) {
    const platform::WindowRect desktop = platform::GetDesktopRect();
    if (window.mLeft < desktop.mRight && window.mRight > desktop.mLeft && window.mTop < desktop.mBottom &&
        window.mBottom > desktop.mTop)
        return window;
    return {10, 10, 10 + (window.mRight - window.mLeft), 10 + (window.mBottom - window.mTop)};
}

}  // namespace

GameWindow::~GameWindow() {
    Destroy();
}

bool GameWindow::Create(std::string_view title, const Rect& rect) {
    if (!mWindow.Create(title, {rect.left, rect.top, rect.right, rect.bottom})) return false;
    spCurrent = this;
    mWindow.SetTopmost(true);
    SetTitleAndIcon();
    if (spModeFactory && (mpMode = spModeFactory())) mpMode->EnterMode();
    return true;
}

void GameWindow::Show() {
    mWindow.Show();
    mbActive = true;
    sbApplicationActive = true;
}

void GameWindow::Destroy() {
    // The mode goes without leaving first, so input stays as it was.
    mpMode.reset();
    if (spCurrent == this) spCurrent = nullptr;
    mWindow.Destroy();
    mbActive = false;
}

void GameWindow::HandleEvent(const platform::WindowEvent& event) {
    using Kind = platform::WindowEvent::Kind;
    switch (event.mKind) {
    case Kind::eClose:
        Destroy();
        break;
    case Kind::eFocusGained:
        mbActive = true;
        break;
    case Kind::eFocusLost:
        mbActive = false;
        break;
    case Kind::eAppActive:
    case Kind::eAppInactive:
        sbApplicationActive = event.mKind == Kind::eAppActive;
        if (sEventHooks.mpMuteSound) sEventHooks.mpMuteSound(!sbApplicationActive);
        break;
    case Kind::eResized:
        if (sEventHooks.mpResized) sEventHooks.mpResized();
        [[fallthrough]];
    case Kind::eMoved:
        // The full screen is the renderer's, and no place or size of the player's.
        if (!mWindow.IsFullscreen()) OnExitSizeMove();
        break;
    case Kind::eKeyDown:
        // Alt and Enter switches the full screen, Alt and F4 quits; no key pressed with Alt reaches the game.
        if (event.mbAlt) {
            if (event.mKey == kEnterKey && sEventHooks.mpToggleFullScreen) sEventHooks.mpToggleFullScreen();
            if (event.mKey == kF4Key) PostQuitMessage(1);
            return;
        }
        break;
    default:
        break;
    }
    if (mpMode) mpMode->HandleEvent(event);
}

void GameWindow::SetTitleAndIcon() {
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    const String title = preferences ? preferences->Get<String>(kGameWindowName, String(kDefaultTitle))
                                     : String(kDefaultTitle);
    mWindow.SetTitle(title);
    const std::string icon = platform::ToHostPath("GameApp.bmp");
    if (!icon.empty() && platform::PathExists("GameApp.bmp")) mWindow.SetIcon(icon);
}

void GameWindow::ApplyStoredPosition() {
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!preferences) return;
    if (const Rect* position = preferences->GetKeyValuePtr<Rect>(kGameWindowPosition)) {
        // Preferences written on a larger display may name a place that this one does not show. A place so
        // far right or down that the window's far edge passes the largest int stands where that edge is the
        // largest int, which no desktop shows either.
        const platform::WindowRect now = mWindow.GetWindowRect();
        const int width = now.mRight - now.mLeft, height = now.mBottom - now.mTop;
        const int left = std::min(position->left, std::numeric_limits<int>::max() - width);
        const int top = std::min(position->top, std::numeric_limits<int>::max() - height);
        const platform::WindowRect place = OnTheDesktop({left, top, left + width, top + height});
        mWindow.SetPosition(place.mLeft, place.mTop);
        mWindow.SetTopmost(false);
    }
}

void GameWindow::ConfineCursor(bool on) {
    if (!on) {
        mWindow.ConfineCursor(std::nullopt);
        return;
    }
    mWindow.ConfineCursor(mWindow.GetWindowRect());
}

void GameWindow::ConfineCursorToRect(int left, int top, int right, int bottom) {
    mWindow.ConfineCursor(platform::WindowRect{left, top, right, bottom});
}

void GameWindow::OnExitSizeMove() {
    PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!preferences) return;
    const platform::WindowRect window = OnTheDesktop(mWindow.GetWindowRect());
    preferences->Set(kGameWindowPosition,
                     Rect{.left = window.mLeft, .right = 1, .top = window.mTop, .bottom = 1});

    // The renderer resizes its device when the size changes.
    const platform::WindowRect client = mWindow.GetClientRect();
    const Vector2 size{static_cast<float>(client.mRight), static_cast<float>(client.mBottom)};
    if (preferences->Get<Vector2>(kWindowSize) != size) preferences->Set(kWindowSize, size);
}

void PostQuitMessage(int code) {
    GetCursorState().mQuitCode = code;
}

std::optional<int> TakeQuitMessage() {
    return std::exchange(GetCursorState().mQuitCode, std::nullopt);
}

bool IsQuitMessagePending() {
    return GetCursorState().mQuitCode.has_value();
}

void SetVirtualCursorHooks(const VirtualCursorHooks& hooks) {
    GetCursorState().mVirtual = hooks;
}

std::pair<int, int> GetCursorPosition() {
    CursorState& state = GetCursorState();
    if (!state.mbEnabled) return state.mStoredPosition;
    if (state.mVirtual.mpSource) {
        if (const std::optional<Vector2> position = state.mVirtual.mpSource()) {
            state.mStoredPosition = {TruncateToInt(position->x), TruncateToInt(position->y)};
            return state.mStoredPosition;
        }
    }
    const auto [x, y] = platform::GetCursorScreenPosition();
    GameWindow* window = GameWindow::GetCurrent();
    // Kept as answered, so that a disabled cursor answers in client pixels as the mouse and the pad's cursor
    // do.
    state.mStoredPosition = window ? window->GetPlatformWindow().ScreenToClient(x, y) : std::pair{x, y};
    return state.mStoredPosition;
}

void SetCursorPosition(int x, int y) {
    if (const VirtualCursorHooks& hooks = GetCursorState().mVirtual; hooks.mpSink)
        hooks.mpSink(static_cast<float>(x), static_cast<float>(y));
    GameWindow* window = GameWindow::GetCurrent();
    const auto [screenX, screenY] =
        window ? window->GetPlatformWindow().ClientToScreen(x, y) : std::pair{x, y};
    platform::SetCursorScreenPosition(screenX, screenY);
    GetCursorState().mStoredPosition = {x, y};
}

void SetCursorEnabled(bool enabled) {
    GetCursorState().mbEnabled = enabled;
}

bool IsCursorEnabled() {
    return GetCursorState().mbEnabled;
}

Vector2 NormalizeScreenPosition(int x, int y) {
    GameWindow* window = GameWindow::GetCurrent();
    if (!window) return {0, 0};
    const platform::WindowRect client = window->GetPlatformWindow().GetClientRect();
    // A minimised window has no size; its positions count as the origin.
    if (client.mRight <= 0 || client.mBottom <= 0) return {0, 0};
    return {static_cast<float>(x) / client.mRight, static_cast<float>(y) / client.mBottom};
}

std::optional<std::pair<int, int>> DenormalizeScreenPosition(float x, float y) {
    GameWindow* window = GameWindow::GetCurrent();
    if (!window) return std::nullopt;
    const platform::WindowRect client = window->GetPlatformWindow().GetClientRect();
    return std::pair{TruncateToInt(client.mRight * x), TruncateToInt(client.mBottom * y)};
}

Vector2 GetNormalizedCursorPosition() {
    if (!GameWindow::GetCurrent()) return {0, 0};
    const auto [x, y] = GetCursorPosition();
    return NormalizeScreenPosition(x, y);
}

void SetPickHooks(const PickHooks& hooks) {
    GetCursorState().mPick = hooks;
}

std::uint32_t GetAgentAtScreenPosition(int x, int y, bool gameSelectableOnly) {
    const GameWindow* window = GameWindow::GetCurrent();
    const PickHooks& hooks = GetCursorState().mPick;
    if (!window || !window->mbActive || !hooks.mpAgentAt) return 0;
    return hooks.mpAgentAt(x, y, gameSelectableOnly);
}

std::uint32_t GetAgentAtCursor(bool gameSelectableOnly) {
    const auto [x, y] = GetCursorPosition();
    return GetAgentAtScreenPosition(x, y, gameSelectableOnly);
}

bool IsAgentAtScreenPosition(std::uint32_t agentId, int x, int y) {
    const PickHooks& hooks = GetCursorState().mPick;
    return GameWindow::GetCurrent() && agentId && hooks.mpIsAgentAt && hooks.mpIsAgentAt(agentId, x, y);
}

bool IsAgentUnderCursor(std::uint32_t agentId) {
    const auto [x, y] = GetCursorPosition();
    return IsAgentAtScreenPosition(agentId, x, y);
}

}  // namespace kestrune
