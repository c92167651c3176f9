// The one window of the game. Start-up makes the object early and the window later; a restart keeps both.
// The window stores where the player moved it, names itself from the preferences, and says whether the
// desktop cursor is to be seen over it. The cursor services work in client pixels, or in fractions of the
// client size; without a window they answer what the platform gives.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/math/vector.h"
#include "core/range.h"
#include "platform/window.h"

namespace kestrune {

// What the keyboard and the mouse mean at the moment: the window handles its own events and hands the rest to
// its mode. A higher layer supplies the mode at start-up.
class GameWindowMode {
public:
    virtual ~GameWindowMode() = default;
    virtual void EnterMode() = 0;
    virtual void LeaveMode() = 0;
    virtual void RenderOverlay() = 0;
    virtual void BeforeSceneRender() {}
    virtual void AfterPresent() {}
    // Whether the event was used.
    virtual bool HandleEvent(const platform::WindowEvent& event) = 0;
};

// What the window's events ask of higher layers, which the engine fills in at start-up: Alt and Enter switch
// between the full screen and a window, the application's focus silences the sound while it is away, and a
// new size reaches the cameras.
struct WindowEventHooks {
    void (*mpToggleFullScreen)() = nullptr;
    void (*mpMuteSound)(bool mute) = nullptr;
    void (*mpResized)() = nullptr;
};

class GameWindow {
public:
    // Makes the mode of every window that is created from then on; none leaves events unused.
    using ModeFactory = std::unique_ptr<GameWindowMode> (*)();
    static void SetModeFactory(ModeFactory factory) { spModeFactory = factory; }
    static void SetEventHooks(const WindowEventHooks& hooks) { sEventHooks = hooks; }

    static constexpr std::string_view kDefaultTitle = "Kestrune Games";

    GameWindow() = default;
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Makes this the current window. False when the desktop gives no window.
    bool Create(std::string_view title, const Rect& rect);
    [[nodiscard]] bool HasWindow() const { return mWindow.Exists(); }
    // A shown window counts as active until it really loses the focus.
    void Show();
    [[nodiscard]] bool IsVisible() const { return mWindow.IsVisible(); }
    // The current window is none from here on.
    void Destroy();

    // What the window does with an event of the desktop.
    void HandleEvent(const platform::WindowEvent& event);

    void SetTitleAndIcon();
    // Moves the window to the stored "Game Window Position".
    void ApplyStoredPosition();
    void SetSystemCursorVisible(bool visible) { mbShowSystemCursor = visible; }
    void ConfineCursor(bool on);
    void ConfineCursorToRect(int left, int top, int right, int bottom);

    [[nodiscard]] platform::Window& GetPlatformWindow() { return mWindow; }
    // Null while there is no window.
    [[nodiscard]] GameWindowMode* GetMode() const { return mpMode.get(); }

    // Null outside creation and destruction.
    [[nodiscard]] static GameWindow* GetCurrent() { return spCurrent; }
    // Whether any window of the process has the focus.
    [[nodiscard]] static bool IsApplicationActive() { return sbApplicationActive; }

    bool mbShowSystemCursor = true;
    bool mbActive = false;

private:
    void OnExitSizeMove();

    static inline GameWindow* spCurrent = nullptr;
    static inline ModeFactory spModeFactory = nullptr;
    static inline WindowEventHooks sEventHooks;
    static inline bool sbApplicationActive = false;

    platform::Window mWindow;
    std::unique_ptr<GameWindowMode> mpMode;
};

// The quit message of the application loop: the loop ends after the step that finds it.
void PostQuitMessage(int code);
[[nodiscard]] std::optional<int> TakeQuitMessage();
[[nodiscard]] bool IsQuitMessagePending();

// A cursor that stands in for the mouse, such as the one that a game pad moves: while the source gives a
// position, that is the cursor's; setting the cursor tells the sink too. A higher layer fills these in.
struct VirtualCursorHooks {
    std::optional<Vector2> (*mpSource)() = nullptr;
    void (*mpSink)(float x, float y) = nullptr;
};
void SetVirtualCursorHooks(const VirtualCursorHooks& hooks);

// The cursor, in client pixels. While it is disabled, the last position stays.
[[nodiscard]] std::pair<int, int> GetCursorPosition();
void SetCursorPosition(int x, int y);
void SetCursorEnabled(bool enabled);
[[nodiscard]] bool IsCursorEnabled();
[[nodiscard]] Vector2 NormalizeScreenPosition(int x, int y);
// Nothing without a window.
[[nodiscard]] std::optional<std::pair<int, int>> DenormalizeScreenPosition(float x, float y);
[[nodiscard]] Vector2 GetNormalizedCursorPosition();

// Picking belongs to a higher layer, which names agents by their weak-pointer ids and fills these in at
// start-up. Without them nothing is under any point.
struct PickHooks {
    std::uint32_t (*mpAgentAt)(int x, int y, bool gameSelectableOnly) = nullptr;
    bool (*mpIsAgentAt)(std::uint32_t agentId, int x, int y) = nullptr;
};
void SetPickHooks(const PickHooks& hooks);
// The agent under a point of the client area: 0 unless the game window is the active one.
[[nodiscard]] std::uint32_t GetAgentAtScreenPosition(int x, int y, bool gameSelectableOnly);
[[nodiscard]] std::uint32_t GetAgentAtCursor(bool gameSelectableOnly);
// Whether the agent's own box lies under the point, active window or not.
[[nodiscard]] bool IsAgentAtScreenPosition(std::uint32_t agentId, int x, int y);
[[nodiscard]] bool IsAgentUnderCursor(std::uint32_t agentId);

}  // namespace kestrune
