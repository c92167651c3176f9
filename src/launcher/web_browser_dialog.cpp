#include "launcher/web_browser_dialog.h"

#include "core/console.h"
#include "platform/clock.h"

namespace kestrune {
namespace {

constexpr int kTimerMilliseconds = 500;

}  // namespace

WebBrowserDialogRgn::WebBrowserDialogRgn(LauncherMode mode, std::string launcherFolder,
                                         platform::BrowserWindow& browser,
                                         const platform::EndingSignalWatch& endingSignals)
    : mMode(mode), mFolder(std::move(launcherFolder)), mBrowser(browser), mEndingSignals(endingSignals) {}

void WebBrowserDialogRgn::LoadSkin() {
    const std::string skin = mFolder + "pages_png\\main\\";
    // Each load sets the size; a missing image keeps what the others gave.
    for (const auto& [name, bitmap] : {std::pair{"main_up.png", &mNormal},
                                       {"main_over.png", &mHover},
                                       {"main_down.png", &mPressed},
                                       {"main_inactive.png", &mInactive}}) {
        if (Rgn::LoadBitmap(skin + name, *bitmap)) {
            mWidth = bitmap->mWidth;
            mHeight = bitmap->mHeight;
        }
    }
    SkinBitmap map;
    if (Rgn::LoadBitmap(skin + "main_map.png", map))
        Rgn::Build(map, mRegions, kOutsideKey, KeyByteOrder::eColourRef);
    const std::uint32_t keys[4] = {kCloseKey, kMinimiseKey, kBrowserKey, kTitleKey};
    for (std::uint32_t i = 0; i < 4; ++i) {
        SkinButton& button = mButtons[i];
        button.mId = i + 1;
        button.mpRegion = Rgn::GetRegion(mRegions, keys[i]);
        button.mRect = button.mpRegion ? button.mpRegion->GetBox() : platform::Rect{};
        button.mpNormal = &mNormal;
        button.mpHover = &mHover;
        button.mpPressed = &mPressed;
        button.mNormalColour = 0xFFFF00;
        button.mHoverColour = 0x000000;
        button.mPressedColour = 0xFFFFFF;
    }
}

bool WebBrowserDialogRgn::Create() {
    LoadSkin();
    if (mWidth <= 0 || mHeight <= 0) {
        Log("The launcher's skin images cannot be read from {}.\n", mFolder);
        return false;
    }
    // Without an outline colour the window is a rectangle.
    const Region* outline = Rgn::GetRegion(mRegions, kOutsideKey);
    const std::vector<platform::Rect> whole{{0, 0, mWidth, mHeight}};
    if (!mBrowser.Create(mWidth, mHeight, outline ? outline->GetRects() : whole,
                         mButtons[eBrowser - 1].mRect)) {
        Log("The launcher window cannot be created.\n");
        return false;
    }
    mpPage = std::make_unique<WebBrowserWindow>(mBrowser, mFolder);
    mpPage->mResultCode = mMode;
    mpPage->Create(mMode);
    Paint(std::nullopt);
    return true;
}

int WebBrowserDialogRgn::Run() {
    std::uint32_t lastTick = platform::GetMilliseconds();
    while (!mbClosed) {
        const std::uint32_t elapsed = platform::GetMilliseconds() - lastTick;
        const int wait = elapsed >= kTimerMilliseconds ? 0 : int(kTimerMilliseconds - elapsed);
        if (std::optional<platform::BrowserEvent> event = mBrowser.WaitEvent(wait)) {
            Handle(*event);
        } else {
            lastTick = platform::GetMilliseconds();
            mpPage->OnTimer([this] { return Pump(); });
        }
        RunPageCommands();
        if (mbCloseRequested) CloseDialog();
    }
    return mExitCode;
}

bool WebBrowserDialogRgn::Pump() {
    while (std::optional<platform::BrowserEvent> event = mBrowser.WaitEvent(0)) Handle(*event);
    // A close or launch among the commands cancels the download.
    RunPageCommands();
    return !mbCloseRequested;
}

void WebBrowserDialogRgn::RunPageCommands() {
    mpPage->RunPageCommands();
    WebBrowserWindow::DialogRequest request = mpPage->TakeDialogRequest();
    // An ending signal, from the desktop's session or a terminal, closes the window as the player would.
    if (mEndingSignals.HasArrived()) request = WebBrowserWindow::DialogRequest::eClose;
    switch (request) {
    case WebBrowserWindow::DialogRequest::eClose:
        mpPage->mResultCode = 0;
        [[fallthrough]];
    case WebBrowserWindow::DialogRequest::eLaunch:
        mbCloseRequested = true;
        break;
    case WebBrowserWindow::DialogRequest::eNone:
        break;
    }
}

void WebBrowserDialogRgn::Handle(const platform::BrowserEvent& event) {
    using Kind = platform::BrowserEvent::Kind;
    switch (event.mKind) {
    case Kind::eNavigation:
        mpPage->OnNavigation(event);
        break;
    case Kind::eTitle:
        mTitle = event.mText;
        Paint(std::nullopt);
        break;
    case Kind::eMouseDown:
        OnLButtonDown(event.mX, event.mY);
        break;
    case Kind::eMouseUp:
        OnLButtonUp(event.mX, event.mY);
        break;
    case Kind::eMouseMove:
        OnMouseMove(event.mX, event.mY);
        break;
    case Kind::eActivation:
        mbActive = event.mX != 0;
        Paint(std::nullopt);
        break;
    case Kind::eGone:
        Log("The launcher's browser has ended.\n");
        mbCloseRequested = true;
        break;
    }
}

// The background and the title, and with a pointer the state of each button.
void WebBrowserDialogRgn::Paint(std::optional<std::pair<int, int>> pointer) {
    SkinCanvas canvas{
        SkinBitmap{mWidth, mHeight, std::vector<std::uint8_t>(std::size_t(mWidth) * mHeight * 3)}};
    Rgn::BlitBitmapArea(canvas, mbActive ? &mNormal : &mInactive, {0, 0, mWidth, mHeight});
    const platform::Rect& title = mButtons[eTitle - 1].mRect;
    Rgn::DrawLabel(canvas, mTitle, mTitleFont, mbActive ? 0xFFFFFF : 0xB4B4B4, title, true);
    if (pointer && mbActive) {
        for (int i = 0; i < 3; ++i)
            Rgn::PaintButtonState(mButtons[i], canvas, pointer->first, pointer->second, mPressedButton,
                                  mbMouseDown, false);
    }
    mBrowser.Paint(canvas.mPixels.mBgr, canvas.mLabels);
}

void WebBrowserDialogRgn::OnMouseMove(int x, int y) {
    if (x > mWidth - 20 || y > mHeight - 20 || x < 20 || y < 20) mbMouseDown = false;
    Paint(std::pair{x, y});
}

void WebBrowserDialogRgn::OnLButtonDown(int x, int y) {
    mbMouseDown = true;
    mPressedButton = -1;
    for (const Zone zone : {eClose, eMinimise}) {
        if (mButtons[zone - 1].Contains(x, y)) mPressedButton = zone;
    }
    if (mPressedButton == -1) {
        mBrowser.BeginMove();
        return;
    }
    Paint(std::pair{x, y});
}

void WebBrowserDialogRgn::OnLButtonUp(int x, int y) {
    mbMouseDown = false;
    const int pressed = std::exchange(mPressedButton, -1);
    if (pressed == eClose && mButtons[eClose - 1].Contains(x, y)) {
        if (WebBrowserWindow::sbRequestClose) {
            mBrowser.RunPageScript("requestClose();");
        } else {
            mpPage->mResultCode = 0;
            mbCloseRequested = true;
        }
        return;
    }
    if (pressed == eMinimise && mButtons[eMinimise - 1].Contains(x, y)) mBrowser.Minimise();
    Paint(std::pair{x, y});
}

void WebBrowserDialogRgn::CloseDialog() {
    mExitCode = mpPage ? mpPage->mResultCode : 1;
    mpPage.reset();
    mbClosed = true;
}

}  // namespace kestrune
