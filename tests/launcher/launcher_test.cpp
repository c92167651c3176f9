#include "launcher/launcher.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/platform_data.h"
#include "platform/path.h"
#include "support/console_capture.h"
#include "support/launcher_pages.h"
#include "support/script_fixture.h"
#include "support/temp_folder.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

TEST(LauncherFileList, AcceptsEveryLineEnd) {
    EXPECT_THAT(Launcher::ParseFileList("index.html\r\npages_png\\main\\main_up.png\r\n"),
                ElementsAre("index.html", "pages_png\\main\\main_up.png"));
    EXPECT_THAT(Launcher::ParseFileList("a\nb\rc\r\n\r\n\nd"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(Launcher::ParseFileList(""), IsEmpty());
}

class LauncherRun : public ScriptFixture {
protected:
    LauncherRun() : ScriptFixture({}) {}

    // The folder that the pages were shown from, as a host path.
    std::string ShownFolder() const {
        const std::string& page = mLauncher.mpBrowser->mAllowed.at(0);
        return page.substr(7, page.rfind('/') - 7);
    }

    ConsoleCapture mConsole;
    LauncherGame mLauncher{mGame};
};

TEST_F(LauncherRun, ThePageDecidesWhetherTheGameStarts) {
    mLauncher.Mount({{"success.html", "<script>location = '?command=launch'</script>"},
                     {"finish.html", "<script>location = '?command=close'</script>"}});
    mLauncher.mSetUp = [](StandInBrowser& browser) {
        browser.mPageActions["success.html"] = {"?command=launch"};
        browser.mPageActions["finish.html"] = {"?command=CLOSE"};
    };
    EXPECT_TRUE(mLauncher.Run(eLauncherStart));
    // The skin sets the window's size and shape, and the browser's zone.
    StandInBrowser& browser = *mLauncher.mpBrowser;
    EXPECT_EQ(browser.mWidth, 40);
    EXPECT_EQ(browser.mShape.front().mLeft, 1);
    EXPECT_EQ(std::tuple(browser.mBrowserArea.mLeft, browser.mBrowserArea.mTop, browser.mBrowserArea.mBottom),
              std::tuple(1, 5, 30));
    const std::string folder = ShownFolder();
    EXPECT_TRUE(folder.ends_with("/launcher")) << folder;
    EXPECT_FALSE(platform::PathExists(platform::ToEngineFolder(folder)));
    EXPECT_THAT(browser.mCancelled, ElementsAre(HasSubstr("success.html?command=launch")));

    EXPECT_FALSE(mLauncher.Run(eLauncherFinish));
    EXPECT_THAT(mLauncher.mpBrowser->mAllowed, ElementsAre(HasSubstr("/launcher/finish.html")));
    // The finish page's script state is closed once the page has gone.
    EXPECT_FALSE(ScriptManager::IsRunning());
}

TEST_F(LauncherRun, AGameWithoutAListShowsNoWindow) {
    mLauncher.Mount({{"success.html", "x"}}, false);
    EXPECT_TRUE(mLauncher.Run(eLauncherStart));
    EXPECT_EQ(mLauncher.mBrowsersMade, 0);
    // A loose list is no list: the first holder must be an archive.
    mGame.Write("files.txt", "success.html\r\n");
    EXPECT_TRUE(mLauncher.Run(eLauncherStart));
    EXPECT_EQ(mLauncher.mBrowsersMade, 0);
}

TEST_F(LauncherRun, WithoutAWindowTheGameGoesOn) {
    mLauncher.Mount({{"success.html", "x"}});
    mLauncher.mSetUp = [](StandInBrowser& browser) { browser.mbCanCreate = false; };
    EXPECT_TRUE(mLauncher.Run(eLauncherStart));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("cannot be created"));
    Launcher::SetBrowserFactory([] { return nullptr; });
    EXPECT_TRUE(Launcher::Run(eLauncherStart));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("cannot run here"));
}

// Pages without their skin show no window, and the game goes on; a skin without its hit map makes the window
// the whole rectangle of its images.
TEST_F(LauncherRun, TheSkinSetsTheWindowOrNoneIsShown) {
    mLauncher.mSkinLeftOut = {"main_up.png", "main_over.png", "main_down.png", "main_inactive.png"};
    mLauncher.Mount({{"success.html", "x"}});
    EXPECT_TRUE(mLauncher.Run(eLauncherStart));
    EXPECT_EQ(mLauncher.mBrowsersMade, 1);
    EXPECT_EQ(mLauncher.mpBrowser->mWidth, 0);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("The launcher's skin images cannot be read from"));

    mLauncher.mSkinLeftOut = {"main_map.png"};
    mLauncher.Mount({{"success.html", "x"}});
    mLauncher.mSetUp = [](StandInBrowser& browser) {
        browser.mPageActions["success.html"] = {"?command=launch"};
    };
    EXPECT_TRUE(mLauncher.Run(eLauncherStart));
    const StandInBrowser& browser = *mLauncher.mpBrowser;
    EXPECT_EQ(browser.mWidth, 40);
    ASSERT_EQ(browser.mShape.size(), 1u);
    const platform::Rect& shape = browser.mShape.front();
    EXPECT_EQ(std::tuple(shape.mLeft, shape.mTop, shape.mRight, shape.mBottom), std::tuple(0, 0, 40, 30));
    EXPECT_THAT(browser.mAllowed, ElementsAre(HasSubstr("/launcher/success.html")));
}

TEST_F(LauncherRun, EntriesThatLeaveTheFolderAreSkipped) {
    TempFolder outside;
    LauncherFileList list;
    const std::string temporary = outside.GetEnginePath() + "t\\";
    for (const std::string entry :
         {"..\\..\\evil.txt", "\\etc\\evil.txt", "z:\\evil.txt", "a\\..\\..\\evil.txt", "a\\.\\b",
          "%2e%2e\\%2E.\\evil.txt", "a\\%2e\\b", "images\\", "a\\\\b"})
        Launcher::ExtractFile(list, temporary, entry);
    EXPECT_THAT(list, IsEmpty());
    EXPECT_THAT(mConsole.GetText(), HasSubstr("leaves its folder"));
    Launcher::ExtractFile(list, temporary, "Images\\Logo.PNG");
    Launcher::ExtractFile(list, temporary, "Sounds/Click.WAV");
    EXPECT_THAT(list, ElementsAre(std::pair(String("logo.png"), temporary + "launcher\\images"),
                                  std::pair(String("click.wav"), temporary + "launcher\\sounds")));
}

TEST_F(LauncherRun, TheLauncherKeepsItsId) {
    mLauncher.Mount({{"success.html", "x"}});
    mLauncher.mSetUp = [](StandInBrowser& browser) {
        browser.mPageActions["success.html"] = {"?command=launch"};
    };
    EXPECT_TRUE(Launcher::MakeId());
    String first, second;
    ASSERT_TRUE(PlatformGlobalData::GetString("Launcher", "id", first));
    EXPECT_THAT(std::string(first), testing::MatchesRegex("[0-9A-F]{32}"));
    mLauncher.Run(eLauncherStart);
    EXPECT_TRUE(Launcher::MakeId());
    ASSERT_TRUE(PlatformGlobalData::GetString("Launcher", "id", second));
    EXPECT_EQ(first, second);
}

TEST_F(LauncherRun, TheCloseButtonAsksThePageFirst) {
    mLauncher.Mount({{"success.html", "x"}});
    // (32, 2) is on the close button, (36, 2) on the minimise button, (10, 20) in the browser.
    mLauncher.mSetUp = [](StandInBrowser& browser) {
        WebBrowserWindow::sbRequestClose = true;
        browser.mScriptActions["requestClose();"] = {"?command=disableRequestClose"};
        // A press on the button with a release elsewhere does nothing.
        platform::BrowserEvent down{platform::BrowserEvent::Kind::eMouseDown};
        platform::BrowserEvent up{platform::BrowserEvent::Kind::eMouseUp};
        down.mX = 32, down.mY = 2, up.mX = 10, up.mY = 20;
        browser.mEvents.push_back(down);
        browser.mEvents.push_back(up);
        browser.Click(36, 2);
        browser.Click(32, 2);
        // Once the page has answered, the same click closes.
        browser.Click(32, 2, true);
    };
    EXPECT_FALSE(mLauncher.Run(eLauncherStart));
    StandInBrowser& browser = *mLauncher.mpBrowser;
    EXPECT_THAT(browser.mScripts, ElementsAre("requestClose();"));
    EXPECT_EQ(browser.mMinimised, 1);
    EXPECT_FALSE(WebBrowserWindow::sbRequestClose);
    EXPECT_EQ(browser.mMoves, 0);

    // A page may also ask to be asked again.
    mLauncher.mSetUp = [](StandInBrowser& again) {
        again.mPageActions["success.html"] = {"?command=enableRequestClose"};
        again.mScriptActions["requestClose();"] = {"?command=close"};
        again.Click(32, 2, true);
    };
    mLauncher.Run(eLauncherStart);
    EXPECT_THAT(mLauncher.mpBrowser->mScripts, ElementsAre("requestClose();"));
    WebBrowserWindow::sbRequestClose = true;
}

// An ending signal while the pages show closes them as the player would and acts once their folder has gone,
// where before the window library is up it ended the engine at once and left the folder.
TEST_F(LauncherRun, AnEndingSignalClosesThePagesAndActsOnceTheirFolderHasGone) {
    mLauncher.Mount({{"success.html", "x"}});
    static volatile std::sig_atomic_t sArrived;
    for (const int signal : {SIGTERM, SIGINT}) {
        sArrived = 0;
        struct sigaction recorded {
        }, earlier{};
        recorded.sa_handler = [](int arrived) { sArrived = arrived; };
        sigaction(signal, &recorded, &earlier);
        mLauncher.mSetUp = [signal](StandInBrowser& browser) {
            browser.mLaterEvents.push_back({platform::BrowserEvent::Kind::eTitle});
            browser.mLaterWhen = [signal] {
                std::raise(signal);
                EXPECT_EQ(sArrived, 0) << "held while the pages show";
                return true;
            };
        };
        EXPECT_FALSE(mLauncher.Run(eLauncherStart)) << signal;
        EXPECT_EQ(sArrived, signal);
        EXPECT_FALSE(platform::PathExists(platform::ToEngineFolder(ShownFolder()))) << signal;
        sigaction(signal, &earlier, nullptr);
    }
}

TEST_F(LauncherRun, AnInactiveWindowShowsItsInactiveImageAndAGreyTitle) {
    mLauncher.Mount({{"success.html", "x"}});
    mLauncher.mSetUp = [](StandInBrowser& browser) {
        for (const int active : {0, 1}) {
            platform::BrowserEvent activation{platform::BrowserEvent::Kind::eActivation};
            activation.mX = active;
            browser.mEvents.push_back(activation);
        }
        browser.mbEndsWhenIdle = true;
    };
    mLauncher.Run(eLauncherStart);
    const auto& painted = mLauncher.mpBrowser->mPainted;
    ASSERT_GE(painted.size(), 3u);
    EXPECT_EQ(painted[painted.size() - 2], std::pair(0x707070u, 0xB4B4B4u));
    EXPECT_EQ(painted.back(), std::pair(0x101010u, 0xFFFFFFu));
}

class PageCommands : public LauncherRun {
protected:
    // Runs the start page, which goes to the addresses and then launches.
    std::vector<std::string> Scripts(std::vector<std::string> addresses, std::string source = {}) {
        mLauncher.mSetUp = [=](StandInBrowser& browser) {
            std::vector<std::string> actions = addresses;
            actions.push_back("?command=launch");
            browser.mPageActions["success.html"] = actions;
            if (!source.empty()) {
                browser.mPageActions["success.html"] = {};
                browser.mPageActions["remote.html"] = actions;
            }
        };
        if (!source.empty()) {
            mLauncher.mSetUp = [=, setUp = mLauncher.mSetUp](StandInBrowser& browser) {
                setUp(browser);
                browser.mPageActions["success.html"] = {source};
                browser.mPageActions["remote.html"] = addresses;
                browser.mPageActions["remote.html"].push_back("?command=launch");
            };
        }
        mLauncher.Run(eLauncherStart);
        return mLauncher.mpBrowser->mScripts;
    }

    void SetUp() override { mLauncher.Mount({{"success.html", "x"}}); }
};

TEST_F(PageCommands, AnswerThePageWithQuotedValues) {
    EXPECT_THAT(Scripts({"?set_reg_cu=My%20Game/Opts|a|1|b|it's\\x", "?get_reg_cu=My%20Game/Opts|a|b",
                         "?lua=1+1,%20'x'", "?lua=return 'a\"b', '?lua=os.exit()'", "?lua=nonsense(",
                         // The value ends where the address does; the last field is kept.
                         "?set_reg_cu=Game|name|value", "?get_reg_cu=Game|name",
                         // Without a domain to look up under, the answer is "0".
                         "?command=is_online"}),
                ElementsAre("fromRegistry(\"1\", \"it\\x27s/x\");", "luaResult(\"2\", \"x\");",
                            "luaResult(\"a\\x22b\", \"?lua=os.exit()\");", "luaResult(\"FAILED\");",
                            "fromRegistry(\"value\", \"\");", "onlineCheck(\"0\");"));
    String stored;
    EXPECT_TRUE(PlatformGlobalData::GetString("My Game\\Opts", "b", stored));
    EXPECT_EQ(stored, "it's\\x");
}

TEST_F(PageCommands, OnlyTheLaunchersOwnPagesGiveCommands) {
    // A remote page, and a remote frame inside a local page; neither can close the launcher either.
    mLauncher.mSetUp = [](StandInBrowser& browser) {
        browser.mbEndsWhenIdle = true;
        browser.mPageActions["success.html"] = {"http://127.0.0.1:1/remote.html"};
        browser.mPageActions["remote.html"] = {"?lua=1", "?command=close"};
    };
    EXPECT_TRUE(mLauncher.Run(eLauncherStart));
    EXPECT_THAT(mLauncher.mpBrowser->mScripts, IsEmpty());
    EXPECT_THAT(mConsole.GetText(), HasSubstr("was refused"));
    mLauncher.mSetUp = [](StandInBrowser& browser) {
        browser.mbEndsWhenIdle = true;
        browser.mPageActions["success.html"] = {};
        browser.mPageActions["frame.html"] = {"?lua=1"};
        browser.GoTo("http://127.0.0.1:1/frame.html", "");
    };
    mLauncher.Run(eLauncherStart);
    EXPECT_THAT(mLauncher.mpBrowser->mScripts, IsEmpty());
    EXPECT_THAT(mLauncher.mpBrowser->mCancelled, testing::Contains(HasSubstr("frame.html?lua=1")));

    // Nor can a remote page with an address of a local one, nor a local page with an address that leads out
    // of the launcher's folder and in again, plainly or percent-encoded; a local page's own address can.
    const std::tuple<std::string, bool, bool> cases[] = {
        {"/success.html?lua=1", false, true},
        {"/success.html?lua=1", true, false},
        {"/../launcher/success.html?lua=1", false, false},
        {"/./success.html?lua=1", false, false},
        {"/%2E%2E/launcher/success.html?lua=1", false, false}};
    for (const auto& [address, fromRemote, obeyed] : cases) {
        SCOPED_TRACE(address + (fromRemote ? " from a remote page" : ""));
        mConsole.Clear();
        mLauncher.mSetUp = [&page = address, remote = fromRemote](StandInBrowser& browser) {
            browser.mbEndsWhenIdle = true;
            browser.mPageActions["success.html"] = {remote ? "http://127.0.0.1:1/remote.html" : page};
            browser.mPageActions["remote.html"] = {page};
        };
        mLauncher.Run(eLauncherStart);
        EXPECT_EQ(mLauncher.mpBrowser->mScripts.size(), obeyed ? 1u : 0u);
        EXPECT_EQ(mConsole.GetText().find("was refused") == std::string::npos, obeyed);
    }
}

TEST_F(PageCommands, NamesMatchExactlyAndCommandValuesInAnyCase) {
    // Unregistered and empty commands are ordinary navigations.
    mLauncher.mSetUp = [](StandInBrowser& browser) {
        browser.mPageActions["success.html"] = {"?Download=http://x/a.txt", "?lua=", "?command=Launch"};
    };
    EXPECT_TRUE(mLauncher.Run(eLauncherStart));
    EXPECT_THAT(mLauncher.mpBrowser->mAllowed,
                ElementsAre(HasSubstr("success.html"), HasSubstr("?Download="), HasSubstr("?lua=")));
}

// The page goes on while the document that it asked for opens, however long its program runs.
TEST_F(PageCommands, BrowseOpensWithoutWaiting) {
    TempFolder tools;
    tools.Write("xdg-open", "#!/bin/sh\nsleep 3\necho \"$1\" > \"$(dirname \"$0\")/opened\"\n");
    std::filesystem::permissions(tools.GetHostPath("xdg-open"), std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH");
    setenv("PATH", (tools.GetHostPath() + ":" + path).c_str(), 1);

    const auto start = std::chrono::steady_clock::now();
    Scripts({"?browse=https://example.invalid/manual.html"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    setenv("PATH", path.c_str(), 1);
    for (int i = 0; i < 100 && !tools.Has("opened"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(tools.ReadText("opened"), "https://example.invalid/manual.html\n");
}

TEST(PageCommand, TheValueIsEverythingAfterTheFirstEquals) {
    const std::optional<PageCommand> command =
        RecognisePageCommand("file:///a/page.html?download=http://host/a.zip?v=1&w=2");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->mName, "download");
    EXPECT_EQ(command->mValue, "http://host/a.zip?v=1&w=2");
    EXPECT_FALSE(RecognisePageCommand("file:///a/page.html?lua"));
    EXPECT_FALSE(RecognisePageCommand("file:///a/page.html"));
}

TEST(PageCommand, DownloadsKeepTheBareFileName) {
    const std::pair<const char*, std::optional<String>> cases[] = {
        {"http://host/folder/sub/file.zip", String("file.zip")},
        {"HTTPS://host/file.zip?v=1#top", String("file.zip")},
        {"http://host/file.zip", String("file.zip")},
        {"http://host/", std::nullopt},
        {"http://host", std::nullopt},
        {"http://host/a/..", std::nullopt},
        {"http://host/a/.", std::nullopt},
        {"http://host/a\\b", std::nullopt},
        {"ftp://host/a.zip", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
    };
    for (const auto& [address, name] : cases) EXPECT_EQ(DownloadFileName(address), name) << address;
}

TEST(PageCommand, QuotedValuesCannotLeaveTheirString) {
    EXPECT_EQ(QuoteForPageScript("a'b\"c\\d\n</script>"), "\"a\\x27b\\x22c\\x5Cd\\x0A\\x3C/script\\x3E\"");
    EXPECT_EQ(QuoteForPageScript("\xE2\x80\xA8\xC3\xA9"), "\"\\u2028\xC3\xA9\"");
}

}  // namespace
}  // namespace kestrune
