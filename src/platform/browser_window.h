// The launcher's window: borderless, shaped, showing the pixels that it is given, with a web browser in one
// rectangle of it. The browser runs in a program of its own, so that the engine neither links nor loads the
// toolkit; the two speak lines of text over a pair of pipes. Every address that the browser is about to load
// is first offered to the engine, which lets it go on or cancels it.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"

namespace kestrune::platform {

struct WindowFont {
    std::string mFace;
    int mHeight = 0;
    bool mbBold = false;
};

// Text drawn over the pixels, in a colour 0x00BBGGRR.
struct WindowLabel {
    std::string mText;
    Rect mRect;
    WindowFont mFont;
    std::uint32_t mColour = 0;
    bool mbCentred = false;
    // Otherwise the text stands on the background 0x3C3C3C.
    bool mbTransparent = true;
};

struct BrowserEvent {
    enum class Kind {
        // An address about to load: answer it with AnswerNavigation. mText is the address as the page wrote
        // it, and mSource the address of the page that is showing.
        eNavigation,
        eTitle,
        eMouseDown,
        eMouseUp,
        eMouseMove,
        // mX is 1 when the window became active, 0 when it became inactive.
        eActivation,
        // The browser program ended.
        eGone,
    };
    Kind mKind = Kind::eGone;
    std::string mText;
    std::string mSource;
    std::uint64_t mRequest = 0;
    int mX = 0;
    int mY = 0;
};

class BrowserWindow {
public:
    virtual ~BrowserWindow() = default;

    // Centred on the screen. The shape lists the window's pixels as rectangles; the browser fills the area.
    // False when no window can be made.
    virtual bool Create(int width, int height, std::span<const Rect> shape, const Rect& browserArea) = 0;
    // 24-bit pixels, blue, green, red, rows top to bottom, of the window's size.
    virtual void Paint(std::span<const std::uint8_t> bgr, std::span<const WindowLabel> labels) = 0;
    virtual void Navigate(std::string_view address) = 0;
    // Runs script text in the page that is showing.
    virtual void RunPageScript(std::string_view script) = 0;
    virtual void Reload() = 0;
    virtual void AnswerNavigation(std::uint64_t request, bool proceed) = 0;
    // Moves the window with the pointer while the button that was just pressed is held.
    virtual void BeginMove() = 0;
    virtual void Minimise() = 0;
    // Nothing when no event came within the time.
    virtual std::optional<BrowserEvent> WaitEvent(int milliseconds) = 0;
};

// The browser program, started beside the engine; null when it cannot start. The program ends with the
// object.
[[nodiscard]] std::unique_ptr<BrowserWindow> StartBrowserProgram(std::string_view hostProgramPath);

// The browser program that is installed beside the running one.
[[nodiscard]] std::string GetBrowserProgramPath();

// A browser percent-encodes quotes, "<", ">" and other bytes in the query of an address; this gives back the
// query as it was written, but for "%20", which stays.
[[nodiscard]] std::string UndoQueryEncoding(std::string_view address);

// A line of the protocol is words between single blanks.
[[nodiscard]] std::vector<std::string_view> SplitProtocolLine(std::string_view line);

// The lines of the protocol carry texts with "%", blanks and line ends escaped.
[[nodiscard]] std::string EscapeProtocolText(std::string_view text);
[[nodiscard]] std::string UnescapeProtocolText(std::string_view text);

}  // namespace kestrune::platform
