#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

#include "app/game_engine.h"
#include "engine/engine_options.h"
#include "engine/preferences.h"
#include "files/file_system.h"
#include "props/property_set.h"
#include "support/console_capture.h"
#include "support/launcher_pages.h"
#include "support/temp_folder.h"

namespace kestrune {
namespace {

using testing::HasSubstr;
using testing::Not;

// The real start-up and shutdown, in a game folder of the test's own, with a home of its own and no display.
class Startup : public testing::Test {
protected:
    Startup() : mWorkingFolder(std::filesystem::current_path()) {
        mFolder.MakeFolder("home");
        setenv("HOME", mFolder.GetHostPath("home").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_CONFIG_HOME");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    ~Startup() override {
        GameEngine::Shutdown();
        std::filesystem::current_path(mWorkingFolder);
    }

    void Start() {
        std::filesystem::current_path(mFolder.GetHostPath("game"));
        ASSERT_TRUE(GameEngine::Initialize(""));
    }

    static std::string ReadText(std::string_view name) {
        const std::optional<Bytes> bytes = GetFileSystem().ReadFile(name);
        return bytes ? std::string(AsText(*bytes)) : std::string();
    }

    TempFolder mFolder;
    ConsoleCapture mConsole;
    std::filesystem::path mWorkingFolder;
};

TEST_F(Startup, ALocalizationPackStandsBeforeTheDataOnceItIsOpen) {
    mFolder.Write("game/Pack/x.txt", "root");
    mFolder.Write("game/Pack/Localized/french/x.txt", "french");
    Start();
    EXPECT_EQ(ReadText("x.txt"), "root");
    EXPECT_THAT(mConsole.GetText(), Not(HasSubstr("Enabled localization")));

    GameEngine::SetLocalizationEnabled("French", true);
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Enabled localization: \"french\"\n"));
    EXPECT_EQ(ReadText("x.txt"), "french");

    GameEngine::SetLocalizationEnabled("french", false);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(ReadText("x.txt"), "root");
}

TEST_F(Startup, TheLauncherDecidesWhetherTheGameStarts) {
    mFolder.Write("game/Pack/pages.ksarch",
                  LauncherGame::MakeArchive({{"success.html", "x"}, {"finish.html", "y"}}));
    for (const char* command : {"close", "launch"}) {
        int windows = 0;
        Launcher::SetBrowserFactory([&]() -> std::unique_ptr<platform::BrowserWindow> {
            ++windows;
            auto browser = std::make_unique<StandInBrowser>();
            browser->mPageActions["success.html"] = {std::string("?command=") + command};
            browser->mPageActions["finish.html"] = {"?command=close"};
            return browser;
        });
        std::filesystem::current_path(mFolder.GetHostPath("game"));
        const bool started = GameEngine::Initialize("");
        EXPECT_EQ(started, std::string_view(command) == "launch");
        EXPECT_EQ(GameEngine::IsLauncherShown(), started);
        GameEngine::Shutdown();
        // Shutdown shows the finish pages only after a game that started.
        EXPECT_EQ(windows, started ? 2 : 1);
    }
}

}  // namespace
}  // namespace kestrune
