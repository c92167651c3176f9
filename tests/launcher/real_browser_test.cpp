// The launcher with the real browser program in a virtual display: a page's command arrives as the page wrote
// it, a click on the close button asks the page, and a screenshot shows the skin around the page. The
// program's end is the engine's to collect also where the engine was started with the child-ended signal
// ignored.

#include <signal.h>
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/launcher_pages.h"
#include "support/needs.h"
#include "support/png_writer.h"
#include "support/script_fixture.h"
#include "support/temp_folder.h"
#include "support/virtual_display.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

constexpr int kScale = 5;
constexpr int kWidth = 40 * kScale;
constexpr int kHeight = 30 * kScale;

// Hands the real browser to the launcher and keeps the titles that the page shows.
class WatchedBrowser final : public platform::BrowserWindow {
public:
    explicit WatchedBrowser(std::unique_ptr<platform::BrowserWindow> browser)
        : mpBrowser(std::move(browser)) {}

    bool Create(int width, int height, std::span<const platform::Rect> shape,
                const platform::Rect& area) override {
        return mpBrowser->Create(width, height, shape, area);
    }
    void Paint(std::span<const std::uint8_t> bgr, std::span<const platform::WindowLabel> labels) override {
        mpBrowser->Paint(bgr, labels);
    }
    void Navigate(std::string_view address) override { mpBrowser->Navigate(address); }
    void RunPageScript(std::string_view script) override { mpBrowser->RunPageScript(script); }
    void Reload() override { mpBrowser->Reload(); }
    void AnswerNavigation(std::uint64_t request, bool proceed) override {
        mpBrowser->AnswerNavigation(request, proceed);
    }
    void BeginMove() override { mpBrowser->BeginMove(); }
    void Minimise() override { mpBrowser->Minimise(); }
    std::optional<platform::BrowserEvent> WaitEvent(int milliseconds) override {
        // A run that goes wrong still ends.
        if (std::chrono::steady_clock::now() > mDeadline) return platform::BrowserEvent{};
        std::optional<platform::BrowserEvent> event = mpBrowser->WaitEvent(std::min(milliseconds, 100));
        if (event && event->mKind == platform::BrowserEvent::Kind::eTitle) {
            const std::lock_guard lock(mMutex);
            mTitles.push_back(event->mText);
        }
        if (event && event->mKind == platform::BrowserEvent::Kind::eNavigation) {
            const std::lock_guard lock(mMutex);
            mNavigations.push_back(event->mText);
        }
        return event;
    }

    bool WaitForTitle(std::string_view title) {
        for (int i = 0; i < 300; ++i) {
            {
                const std::lock_guard lock(mMutex);
                if (!mTitles.empty() && mTitles.back() == title) return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::vector<std::string> GetNavigations() {
        const std::lock_guard lock(mMutex);
        return mNavigations;
    }

private:
    std::unique_ptr<platform::BrowserWindow> mpBrowser;
    const std::chrono::steady_clock::time_point mDeadline = std::chrono::steady_clock::now() + 60s;
    std::mutex mMutex;
    std::vector<std::string> mTitles;
    std::vector<std::string> mNavigations;
};

constexpr const char* kPage =
    R"(<html><head><title>start</title><style>body { background: #ffffff; margin: 0 }</style>
<script>
function luaResult(text) { document.title = 'result ' + text; }
function requestClose() { location = '?command=disableRequestClose'; document.title = 'asked'; }
window.onload = function () { location = '?lua=string.upper("a b")'; };
</script></head><body><div style="background: #ff8000; width: 100%; height: 2000px"></div></body></html>)";

class RealBrowser : public ScriptFixture {
protected:
    RealBrowser() : ScriptFixture({}) {}
};

TEST_F(RealBrowser, ShowsThePagesInTheSkinAndObeysTheirCommands) {
    KESTRUNE_NEEDS(RunToEnd({"sh", "-c", "command -v Xvfb >/dev/null && command -v xdotool >/dev/null"}),
                   "Xvfb or xdotool");
    VirtualDisplay display(kWidth, kHeight);
    KESTRUNE_NEEDS(display.IsOpen(), "running Xvfb");
    setenv("DISPLAY", display.GetName().c_str(), 1);
    // Scroll bars that always show, as a desktop may ask for, rather than ones that show only while
    // scrolling.
    setenv("GTK_OVERLAY_SCROLLING", "0", 1);

    LauncherGame launcher(mGame);
    launcher.mScale = kScale;
    launcher.Mount({{"success.html", kPage}});
    // Set on this thread and read on the user's.
    std::atomic<WatchedBrowser*> watched = nullptr;
    launcher.mFactory = [&]() -> std::unique_ptr<platform::BrowserWindow> {
        std::unique_ptr<platform::BrowserWindow> browser =
            platform::StartBrowserProgram(KESTRUNE_BROWSER_PROGRAM);
        if (!browser) return nullptr;
        auto wrapper = std::make_unique<WatchedBrowser>(std::move(browser));
        watched = wrapper.get();
        return wrapper;
    };
    WebBrowserWindow::sbRequestClose = true;
    std::atomic<bool> reachedEnd = false;
    std::vector<std::uint32_t> screenshot;
    std::vector<std::string> navigations;
    std::thread user([&] {
        WatchedBrowser* browser = nullptr;
        while (!(browser = watched)) std::this_thread::sleep_for(20ms);
        if (!browser->WaitForTitle("result A B")) return;
        std::this_thread::sleep_for(500ms);
        screenshot = display.Screenshot();
        // The close button is at (32, 2) of the grid: a press there with the release elsewhere does nothing.
        const std::string close = std::to_string(32 * kScale + 2) + " " + std::to_string(2 * kScale);
        RunToEnd({"sh", "-c", "xdotool mousemove " + close + " mousedown 1 mousemove 100 100 mouseup 1"});
        std::this_thread::sleep_for(500ms);
        RunToEnd({"sh", "-c", "xdotool mousemove " + close + " click 1"});
        if (!browser->WaitForTitle("asked")) return;
        std::this_thread::sleep_for(500ms);
        reachedEnd = true;
        navigations = browser->GetNavigations();
        RunToEnd({"sh", "-c", "xdotool mousemove " + close + " click 1"});
    });
    const bool goOn = launcher.Run(eLauncherStart);
    user.join();
    unsetenv("DISPLAY");
    unsetenv("GTK_OVERLAY_SCROLLING");

    ASSERT_TRUE(reachedEnd) << "the page never answered";
    EXPECT_FALSE(goOn);
    // The browser encoded the quotes and the blank; the engine got the address as the page wrote it.
    EXPECT_THAT(navigations,
                testing::Contains(testing::EndsWith("success.html?lua=string.upper(\"a%20b\")")));
    ASSERT_EQ(screenshot.size(), std::size_t(kWidth) * kHeight);
    // The skin's normal look around the page, which fills the browser's zone.
    EXPECT_EQ(screenshot[2 * kScale * kWidth + 10 * kScale], 0x101010u);
    EXPECT_EQ(screenshot[20 * kScale * kWidth + 20 * kScale], 0xFF8000u);
    // The page is longer than the browser, which shows no scroll bar at its right edge.
    EXPECT_EQ(screenshot[20 * kScale * kWidth + kWidth - 3], 0xFF8000u);
}

// Where the browser program finds no display it says so and ends, and the game goes on without the pages.
TEST_F(RealBrowser, WithoutADisplayTheGameGoesOn) {
    LauncherGame launcher(mGame);
    launcher.Mount({{"success.html", kPage}});
    launcher.mFactory = [] { return platform::StartBrowserProgram(KESTRUNE_BROWSER_PROGRAM); };
    std::vector<std::pair<const char*, std::string>> kept;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
        unsetenv(name);
    }
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const bool goOn = launcher.Run(eLauncherStart);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string said = testing::internal::GetCapturedStderr();
    for (const auto& [name, value] : kept) setenv(name, value.c_str(), 1);
    EXPECT_TRUE(goOn);
    EXPECT_LT(took, 20s);
    EXPECT_THAT(said, testing::HasSubstr("kestrune-browser: no display"));
}

// A skin wider than the drawing library's pictures leaves the window undrawn, and the program goes on to
// answer for the pages.
TEST(BrowserProgram, APictureTooLargeToDrawIsSkipped) {
    KESTRUNE_NEEDS(RunToEnd({"sh", "-c", "command -v Xvfb >/dev/null"}), "Xvfb");
    VirtualDisplay display(kWidth, kHeight);
    KESTRUNE_NEEDS(display.IsOpen(), "running Xvfb");
    setenv("DISPLAY", display.GetName().c_str(), 1);
    const std::unique_ptr<platform::BrowserWindow> browser =
        platform::StartBrowserProgram(KESTRUNE_BROWSER_PROGRAM);
    unsetenv("DISPLAY");
    ASSERT_NE(browser, nullptr);
    constexpr int kWide = 40000;
    const std::vector<platform::Rect> whole{{0, 0, kWide, 1}};
    ASSERT_TRUE(browser->Create(kWide, 1, whole, {0, 0, 10, 1}));
    browser->Paint(std::vector<std::uint8_t>(std::size_t(kWide) * 3), {});
    browser->Navigate("about:blank");
    using Kind = platform::BrowserEvent::Kind;
    std::optional<platform::BrowserEvent> event;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(event && (event->mKind == Kind::eNavigation || event->mKind == Kind::eGone)) &&
           std::chrono::steady_clock::now() < deadline)
        event = browser->WaitEvent(100);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->mKind, Kind::eNavigation);
}

// With the signal ignored the system collects an ended child by itself and its number is free for another
// program. The engine waited in vain for the end and then sent the kill signal to that number.
TEST(BrowserProgram, EndsAsItsInputClosesAlsoWithChildEndsIgnored) {
    const TempFolder folder;
    folder.Write("program", "#!/bin/sh\nexec cat >/dev/null\n");
    const std::string program = folder.GetHostPath("program");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    struct sigaction before {};
    sigaction(SIGCHLD, &ignored, &before);
    std::unique_ptr<platform::BrowserWindow> browser = platform::StartBrowserProgram(program);
    ASSERT_NE(browser, nullptr);
    const auto start = std::chrono::steady_clock::now();
    browser.reset();
    const auto closing = std::chrono::steady_clock::now() - start;
    sigaction(SIGCHLD, &before, nullptr);
    EXPECT_LT(closing, 500ms);
}

}  // namespace
}  // namespace kestrune
