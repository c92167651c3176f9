#include "support/launcher_pages.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "files/archive_format.h"
#include "support/png_writer.h"

namespace kestrune {

bool StandInBrowser::Create(int width, int, std::span<const platform::Rect> shape,
                            const platform::Rect& area) {
    mWidth = width;
    mShape.assign(shape.begin(), shape.end());
    mBrowserArea = area;
    return mbCanCreate;
}

// The window's own navigations come before whatever the test has queued.
void StandInBrowser::Navigate(std::string_view address) {
    if (mFirstPage.empty()) mFirstPage = address;
    GoTo(address, mShowing);
    mEvents.push_front(mEvents.back());
    mEvents.pop_back();
}

void StandInBrowser::GoTo(std::string_view address, std::string source) {
    std::string target(address);
    if (target.starts_with("?")) target = mShowing.substr(0, mShowing.find('?')) + target;
    if (target.starts_with("/")) target = mFirstPage.substr(0, mFirstPage.rfind('/')) + target;
    const std::uint64_t request = mNextRequest++;
    mPending[request] = target;
    platform::BrowserEvent event{platform::BrowserEvent::Kind::eNavigation, target,
                                 source.empty() ? mShowing : source, request};
    mEvents.push_back(event);
}

void StandInBrowser::Paint(std::span<const std::uint8_t> bgr, std::span<const platform::WindowLabel> labels) {
    ++mPaints;
    const std::uint32_t pixel = bgr.size() < 3 ? 0 : std::uint32_t(bgr[2]) << 16 | bgr[1] << 8 | bgr[0];
    mPainted.emplace_back(pixel, labels.empty() ? 0 : labels.front().mColour);
}

void StandInBrowser::Click(int x, int y, bool later) {
    for (const auto kind :
         {platform::BrowserEvent::Kind::eMouseDown, platform::BrowserEvent::Kind::eMouseUp}) {
        platform::BrowserEvent event{kind};
        event.mX = x;
        event.mY = y;
        (later ? mLaterEvents : mEvents).push_back(event);
    }
}

void StandInBrowser::RunPageScript(std::string_view script) {
    mScripts.emplace_back(script);
    const auto actions = mScriptActions.find(std::string(script));
    if (actions != mScriptActions.end()) RunActions(actions->second);
}

void StandInBrowser::AnswerNavigation(std::uint64_t request, bool proceed) {
    const std::string address = mPending.at(request);
    mPending.erase(request);
    (proceed ? mAllowed : mCancelled).push_back(address);
    if (!proceed) return;
    mShowing = address;
    const std::string page = address.substr(address.rfind('/') + 1);
    const auto actions = mPageActions.find(page);
    if (actions != mPageActions.end()) RunActions(actions->second);
}

void StandInBrowser::RunActions(const std::vector<std::string>& actions) {
    for (const std::string& action : actions) GoTo(action);
}

std::optional<platform::BrowserEvent> StandInBrowser::WaitEvent(int) {
    if (!mEvents.empty()) {
        platform::BrowserEvent event = mEvents.front();
        mEvents.pop_front();
        return event;
    }
    if (!mLaterEvents.empty()) {
        // A condition that never comes true holds them back only for a while.
        if (!mLaterWhen || mLaterWhen() || ++mLaterWaits > 100000) mEvents.swap(mLaterEvents);
        return std::nullopt;
    }
    // A page that never closes the launcher ends the test's run.
    if (++mIdleWaits > 40) {
        if (!mbEndsWhenIdle) ADD_FAILURE() << "the launcher's pages never closed it";
        return platform::BrowserEvent{};
    }
    return std::nullopt;
}

namespace {

std::vector<std::uint32_t> HitMap(int scale) {
    std::vector<std::uint32_t> colours;
    for (int row = 0; row < 30 * scale; ++row) {
        for (int column = 0; column < 40 * scale; ++column) {
            const int x = column / scale, y = row / scale;
            std::uint32_t colour = 0x0000FF;
            if (y < 5) colour = x >= 35 ? 0xFF0000 : x >= 30 ? 0x00FFFF : 0xFFFF00;
            if (x == 0) colour = 0x00FF00;
            colours.push_back(colour);
        }
    }
    return colours;
}

std::string Text(const Bytes& bytes) {
    return std::string(AsText(bytes));
}

}  // namespace

Bytes LauncherGame::MakeArchive(std::vector<std::pair<std::string, std::string>> pages, bool withList,
                                int scale, std::span<const std::string> leftOut) {
    const std::pair<const char*, std::uint32_t> skins[] = {{"main_up.png", 0x101010},
                                                           {"main_over.png", 0x303030},
                                                           {"main_down.png", 0x505050},
                                                           {"main_inactive.png", 0x707070}};
    const auto kept = [&](std::string_view name) {
        return std::ranges::find(leftOut, name) == leftOut.end();
    };
    std::string list;
    for (const auto& [name, colour] : skins) {
        if (!kept(name)) continue;
        pages.emplace_back(name,
                           Text(EncodeRgbPng(40 * scale, 30 * scale,
                                             std::vector<std::uint32_t>(1200 * scale * scale, colour))));
        list += std::string("Pages_PNG\\Main\\") + name + "\r\n";
    }
    if (kept("main_map.png")) {
        pages.emplace_back("main_map.png", Text(EncodeRgbPng(40 * scale, 30 * scale, HitMap(scale))));
        list += "pages_png\\main\\MAIN_MAP.png\n";
    }
    ArchiveBuilder builder(ArchiveHeader::ePlain, false);
    for (const auto& [name, content] : pages) {
        if (!name.ends_with(".png")) list += name + "\r\n";
        builder.Add(name, AsBytes(content));
    }
    if (withList) builder.Add("files.txt", AsBytes(list));
    return *std::move(builder).Build();
}

void LauncherGame::Mount(std::vector<std::pair<std::string, std::string>> pages, bool withList) {
    mGame.Write("pages.ksarch", MakeArchive(std::move(pages), withList, mScale, mSkinLeftOut));
    ASSERT_TRUE(mArchive.Open(mGame.PathOf("pages.ksarch")));
    FileSysBase::Get()->AddDirectory(mArchive);
}

namespace {

// Lends the launcher a browser that outlives its run.
class LentBrowser final : public platform::BrowserWindow {
public:
    explicit LentBrowser(platform::BrowserWindow& browser) : mBrowser(browser) {}

    bool Create(int width, int height, std::span<const platform::Rect> shape,
                const platform::Rect& area) override {
        return mBrowser.Create(width, height, shape, area);
    }
    void Paint(std::span<const std::uint8_t> bgr, std::span<const platform::WindowLabel> labels) override {
        mBrowser.Paint(bgr, labels);
    }
    void Navigate(std::string_view address) override { mBrowser.Navigate(address); }
    void RunPageScript(std::string_view script) override { mBrowser.RunPageScript(script); }
    void Reload() override { mBrowser.Reload(); }
    void AnswerNavigation(std::uint64_t request, bool proceed) override {
        mBrowser.AnswerNavigation(request, proceed);
    }
    void BeginMove() override { mBrowser.BeginMove(); }
    void Minimise() override { mBrowser.Minimise(); }
    std::optional<platform::BrowserEvent> WaitEvent(int milliseconds) override {
        return mBrowser.WaitEvent(milliseconds);
    }

private:
    platform::BrowserWindow& mBrowser;
};

}  // namespace

LauncherGame::LauncherGame(GameFolder& game) : mGame(game) {
    Launcher::SetBrowserFactory([this]() -> std::unique_ptr<platform::BrowserWindow> {
        ++mBrowsersMade;
        if (mFactory) return mFactory();
        mpBrowser = std::make_unique<StandInBrowser>();
        if (mSetUp) mSetUp(*mpBrowser);
        return std::make_unique<LentBrowser>(*mpBrowser);
    });
}

LauncherGame::~LauncherGame() {
    // A later run must not reach this game, nor start the system's browser.
    Launcher::SetBrowserFactory([] { return nullptr; });
    KSArchive::ReleaseGlobalArchives();
}

bool LauncherGame::Run(LauncherMode mode) {
    return Launcher::Run(mode);
}

}  // namespace kestrune
