// The one window of the game, and the events of the desktop. The engine sees pixels of the client area and
// events of its own kinds; nothing of the windowing system goes past this file. A termination signal arrives
// as a close request, so that the game shuts down as it would when the player closes the window.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

struct WindowEvent {
    enum class Kind {
        eClose,        // the player, or a signal, asks the window to close
        eFocusGained,  // the window takes the keyboard focus
        eFocusLost,    // it really loses it
        eAppActive,    // the first window of the process gains the focus
        eAppInactive,  // the process has no focused window any more
        eMoved,        // the player has moved the window
        eResized,      // the player has resized it
        eKeyDown,      // mKey; mbRepeat for an automatic repeat
        eKeyUp,        // mKey
        eMouseMove,    // mX, mY in client pixels
        eMouseDown,    // mButton, 0 left, 1 right, 2 middle, 3 an extra button; mClicks 2 for a double click
        eMouseUp,      // mButton
        eMouseWheel,   // mY: up is positive
        eMouseEnter,
        eMouseLeave,
    };

    Kind mKind;
    int mKey = 0;  // A virtual-key code of the engine: letters and digits in upper case, 13 return, 115 F4.
    bool mbRepeat = false;
    bool mbAlt = false;
    int mButton = 0;
    int mClicks = 1;
    int mX = 0;
    int mY = 0;
};

struct WindowRect {
    int mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
};

// Creating a window starts the video system; without a display there is none.
class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() { Destroy(); }

    // Hidden until Show. The rectangle is that of the whole window on the desktop.
    bool Create(std::string_view title, const WindowRect& rect);
    void Destroy();
    [[nodiscard]] bool Exists() const { return mpWindow != nullptr; }

    void Show();
    // Above the other windows, with the focus; nothing while hidden, by the desktop too.
    void Raise();
    // Shown, and not destroyed since: a window that the desktop has minimised, which some desktops do by
    // unmapping it, still counts, so that the game stays until it is brought back.
    [[nodiscard]] bool IsVisible() const { return mpWindow && mbShown; }
    void SetTitle(std::string_view title);
    void SetTopmost(bool topmost);
    // With a border and a title, or without.
    void SetBordered(bool bordered);
    // The window's own icon, from an image file; false when there is none.
    bool SetIcon(std::string_view hostPath);

    // The whole display in its mode of exactly that size; false, with the window as it was, when the display
    // lists no such mode. Where no window manager answers the request, the window covers the display itself.
    bool EnterFullscreen(int width, int height);
    // Back to the place and size that the window had before.
    void LeaveFullscreen();
    [[nodiscard]] bool IsFullscreen() const;

    // The frame's rectangle on the desktop, its borders and title included, and the client area's own.
    [[nodiscard]] WindowRect GetWindowRect() const;
    [[nodiscard]] WindowRect GetClientRect() const;
    // Puts the frame's top-left corner there, where GetWindowRect finds it.
    void SetPosition(int left, int top);
    void SetClientSize(int width, int height);

    // Client pixels to desktop pixels and back.
    [[nodiscard]] std::pair<int, int> ClientToScreen(int x, int y) const;
    [[nodiscard]] std::pair<int, int> ScreenToClient(int x, int y) const;

    // Keeps the cursor inside the rectangle of desktop pixels, or frees it; and the rectangle that holds it.
    void ConfineCursor(const std::optional<WindowRect>& rect);
    [[nodiscard]] std::optional<WindowRect> GetCursorConfinement() const;

    // For the graphics context of the renderer.
    [[nodiscard]] void* GetNativeWindow() const { return mpWindow; }
    [[nodiscard]] std::uint32_t GetId() const { return mId; }

private:
    void* mpWindow = nullptr;
    std::uint32_t mId = 0;
    bool mbShown = false;
    // The client area on the desktop before the full screen.
    WindowRect mWindowedPlace;
};

// The next event of any window of the process, without waiting.
[[nodiscard]] std::optional<WindowEvent> PollWindowEvent();
// Waits until an event is there, and leaves it in the queue.
void WaitForWindowEvent();

// The desktop cursor, in desktop pixels.
[[nodiscard]] std::pair<int, int> GetCursorScreenPosition();
void SetCursorScreenPosition(int x, int y);
void ShowSystemCursor(bool show);
[[nodiscard]] WindowRect GetDesktopRect();

// The sizes of the display's modes that can be shown, in the display's order; refresh rates give repeats. A
// mode without a width or a height, as a display without a screen reports, is none.
[[nodiscard]] std::vector<std::pair<int, int>> GetDisplayModes();

// Queues a press and release of the left button at the cursor, as if the player had clicked there. Only this
// process sees it.
void ClickLeftButton();

// Whether a key is held: one of the engine's virtual-key codes (16 shift, 17 control, letters).
[[nodiscard]] bool IsKeyDown(int key);

// Whether a person can see windows and answer them: a desktop, and no offscreen or dummy video.
[[nodiscard]] bool HasInteractiveDisplay();

// Whether the process is exiting with the video system still up, as it does when the display goes away and
// takes its connection with it: windows and contexts are then left to the system, since a call on the lost
// connection would never return.
[[nodiscard]] bool IsProcessEnding();

// Called when the display goes away under the process or refuses one of its requests, after either of which
// the process ends at once, without its shutdown: what must not be lost is written there. Nothing called on a
// window may be done in it.
void SetDisplayLostCallback(void (*callback)());

// Ends the video system, once the renderer has let go of the graphics context.
void ShutdownVideo();

}  // namespace kestrune::platform
