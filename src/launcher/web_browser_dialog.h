// The launcher's window: borderless, shaped and skinned by five images, with the browser in one zone and the
// page title in another. It is dragged by any point that is not a button, minimised and closed through its
// own skin buttons, and it ends with an exit code that decides whether the game starts.

#pragma once

#include <memory>

#include "launcher/region.h"
#include "launcher/web_browser_window.h"
#include "platform/diagnostics.h"

namespace kestrune {

class WebBrowserDialogRgn {
public:
    enum Zone : std::uint32_t { eClose = 1, eMinimise = 2, eBrowser = 3, eTitle = 4 };

    // Hit-map colours, 0x00BBGGRR.
    static constexpr std::uint32_t kOutsideKey = 0x00FF00;
    static constexpr std::uint32_t kCloseKey = 0xFFFF00;
    static constexpr std::uint32_t kMinimiseKey = 0x0000FF;
    static constexpr std::uint32_t kBrowserKey = 0xFF0000;
    static constexpr std::uint32_t kTitleKey = 0x00FFFF;

    // The launcher folder holds the pages and "pages_png\main\" the skin images. An ending signal that the
    // watch notes closes the window.
    WebBrowserDialogRgn(LauncherMode mode, std::string launcherFolder, platform::BrowserWindow& browser,
                        const platform::EndingSignalWatch& endingSignals);

    // Shows the window and runs it until it closes: 0 for a close, the mode for a launch. False, with a
    // console line, when the window cannot be made.
    bool Create();
    int Run();

private:
    void LoadSkin();
    void Handle(const platform::BrowserEvent& event);
    void OnMouseMove(int x, int y);
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void Paint(std::optional<std::pair<int, int>> pointer);
    // Keeps the window alive during a download; false once the window is to close.
    bool Pump();
    void RunPageCommands();
    void CloseDialog();

    LauncherMode mMode;
    std::string mFolder;
    platform::BrowserWindow& mBrowser;
    std::unique_ptr<WebBrowserWindow> mpPage;
    int mWidth = 0;
    int mHeight = 0;
    std::string mTitle;
    platform::WindowFont mTitleFont{"Verdana", 16, true};
    int mPressedButton = -1;
    bool mbMouseDown = false;
    bool mbActive = true;
    bool mbCloseRequested = false;
    bool mbClosed = false;
    int mExitCode = 1;
    SkinButton mButtons[4];
    RegionMap mRegions;
    SkinBitmap mInactive, mNormal, mHover, mPressed;
    const platform::EndingSignalWatch& mEndingSignals;
};

}  // namespace kestrune
