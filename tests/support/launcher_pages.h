#pragma once

#include <deque>
#include <map>

#include "files/archive.h"
#include "launcher/launcher.h"
#include "support/game_folder.h"

namespace kestrune {

// A browser that shows no pages: each page is the list of addresses that its script goes to once it has
// loaded, and each command it is given is recorded.
class StandInBrowser final : public platform::BrowserWindow {
public:
    // Keyed by the page's file name.
    std::map<std::string, std::vector<std::string>> mPageActions;
    // Page script that the window runs, such as an answer; a script's own actions follow it.
    std::map<std::string, std::vector<std::string>> mScriptActions;
    std::deque<platform::BrowserEvent> mEvents;
    // Delivered once the events before them, and what they set off, have all been handled.
    std::deque<platform::BrowserEvent> mLaterEvents;
    // And once this holds, when it is set.
    std::function<bool()> mLaterWhen;
    std::vector<std::string> mScripts;
    std::vector<std::string> mAllowed;
    std::vector<std::string> mCancelled;
    std::string mShowing;
    std::vector<platform::Rect> mShape;
    platform::Rect mBrowserArea;
    int mWidth = 0;
    int mReloads = 0;
    int mPaints = 0;
    // Of each paint, the first pixel and the colour of the first label.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> mPainted;
    int mMinimised = 0;
    int mMoves = 0;
    bool mbCanCreate = true;
    // Otherwise a run whose pages never close it fails the test.
    bool mbEndsWhenIdle = false;

    bool Create(int width, int height, std::span<const platform::Rect> shape,
                const platform::Rect& area) override;
    void Paint(std::span<const std::uint8_t> bgr, std::span<const platform::WindowLabel> labels) override;
    void Navigate(std::string_view address) override;
    void RunPageScript(std::string_view script) override;
    void Reload() override { ++mReloads; }
    void AnswerNavigation(std::uint64_t request, bool proceed) override;
    void BeginMove() override { ++mMoves; }
    void Minimise() override { ++mMinimised; }
    std::optional<platform::BrowserEvent> WaitEvent(int) override;

    // The page goes to the address, which is resolved against the page that is showing: a query alone
    // against its address, and one from a "/" on against the folder of the first page that the window went
    // to.
    void GoTo(std::string_view address, std::string source = {});
    void Click(int x, int y, bool later = false);

private:
    void RunActions(const std::vector<std::string>& actions);

    std::map<std::uint64_t, std::string> mPending;
    std::string mFirstPage;
    std::uint64_t mNextRequest = 1;
    int mIdleWaits = 0;
    int mLaterWaits = 0;
};

// A game whose archive holds launcher pages: the list, the five skin images of a 40 by 30 window and pages.
// On the hit map's 40 by 30 grid, column 0 lies outside, the top five rows hold the title (x below 30), the
// close button (30 to 34) and the minimise button (35 to 39); the rest is the browser.
// While it lives, every run of the launcher shows its pages in the browser below; once it has gone, none.
class LauncherGame {
public:
    explicit LauncherGame(GameFolder& game);
    ~LauncherGame();

    // An archive of the pages and the skin, with "files.txt" unless told otherwise.
    [[nodiscard]] static Bytes MakeArchive(std::vector<std::pair<std::string, std::string>> pages,
                                           bool withList = true, int scale = 1,
                                           std::span<const std::string> leftOut = {});
    void Mount(std::vector<std::pair<std::string, std::string>> pages, bool withList = true);

    // Runs the launcher.
    bool Run(LauncherMode mode);

    // The browser of the last run.
    std::unique_ptr<StandInBrowser> mpBrowser;
    std::function<void(StandInBrowser&)> mSetUp;
    int mBrowsersMade = 0;
    // The skin's pixels are this many screen pixels wide and high.
    int mScale = 1;
    // Skin images, such as "main_map.png", that the next archive mounted leaves out.
    std::vector<std::string> mSkinLeftOut;
    // Wraps the browser of each run; the stand-in by default.
    std::function<std::unique_ptr<platform::BrowserWindow>()> mFactory;

private:
    GameFolder& mGame;
    KSArchive mArchive;
};

}  // namespace kestrune
