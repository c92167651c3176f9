#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>

#include "acting/idle_player.h"
#include "anim/playback_controller.h"
#include "app/commands.h"
#include "app/game_engine.h"
#include "chore/chore.h"
#include "core/blowfish.h"
#include "core/frame_clock.h"
#include "dlg/nodes/dlg_node_logic.h"
#include "dlg/nodes/dlg_node_wait.h"
#include "dlg/run/dlg_manager.h"
#include "engine/engine_options.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/hardware_exit.h"
#include "engine/preference_keys.h"
#include "engine/preferences.h"
#include "files/file_system.h"
#include "language/language_database.h"
#include "logic/runtime_game_logic.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "props/property_set.h"
#include "scene/scene.h"
#include "script/script_manager.h"
#include "support/console_capture.h"
#include "support/engine_start.h"
#include "support/full_disk.h"
#include "support/launcher_pages.h"
#include "support/media_files.h"
#include "support/stream_files.h"
#include "support/temp_folder.h"
#include "support/without_reading_everything.h"

namespace kestrune {
namespace {

using testing::HasSubstr;
using testing::Not;

class Startup : public EngineStartTest {
protected:
    static std::string ReadText(std::string_view name) {
        const std::optional<Bytes> bytes = GetFileSystem().ReadFile(name);
        return bytes ? std::string(AsText(*bytes)) : std::string();
    }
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

    // A script's switch opens or closes the pack at once, and asks whether it is open.
    ScriptManager::Update(0.01f);
    EXPECT_EQ(ScriptManager::ExecuteCommand("return LocalizationGetEnabled('french')"),
              (std::vector<String>{"false"}));
    EXPECT_EQ(ScriptManager::ExecuteCommand("LocalizationSetEnabled('French', true) "
                                            "return LocalizationGetEnabled('french')"),
              (std::vector<String>{"true"}));
    EXPECT_EQ(ReadText("x.txt"), "french");
    EXPECT_EQ(ScriptManager::ExecuteCommand("LocalizationClearAll() return LocalizationGetEnabled('french')"),
              (std::vector<String>{"false"}));
    EXPECT_EQ(ReadText("x.txt"), "root");
    EXPECT_TRUE(GameEngine::GetPreferenceSet()->Get<Set<String>>(kOpenLocalizations).empty())
        << "nor does the next start open it";
}

// The machine's registry value "Language" under the executable's name chooses the language database when the
// game has one of that name, and only it of the game's databases is then an open localisation.
TEST_F(Startup, TheSystemLanguageChoosesTheDatabaseOfItsName) {
    const struct PathAfterwards {
        String mPath = GameEngine::GetExecutablePath();
        ~PathAfterwards() { GameEngine::SetExecutablePath(mPath); }
    } afterwards;
    GameEngine::SetExecutablePath("z:\\games\\kestrune");
    mFolder.Write("game/Pack/german.langdb", "");
    mFolder.Write("game/Pack/french.langdb", "");
    const std::string key = "Software\\Kestrune Games\\kestrune";
    for (const auto& [language, chosen] : {std::pair{"german", true}, std::pair{"dutch", false}}) {
        ASSERT_TRUE(
            platform::WriteRegistryValue(platform::RegistryRoot::eMachine, key, "Language", language));
        Start();
        const PropertySet& preferences = *GameEngine::GetPreferenceSet();
        if (chosen) {
            EXPECT_THAT(mConsole.GetText(), HasSubstr("Enabling language database \"german.langdb\" to match "
                                                      "system language setting \"german\".\n"));
            EXPECT_EQ(preferences.Get<String>(kGameLanguageDatabase), "german.langdb");
            EXPECT_EQ(preferences.Get<Set<String>>(kOpenLocalizations), Set<String>{"german"});
        } else {
            EXPECT_THAT(mConsole.GetText(),
                        HasSubstr("Warning, unable to find language database \"dutch.langdb\" "
                                  "to match system language setting \"dutch\".\n"));
            EXPECT_NE(preferences.Get<String>(kGameLanguageDatabase), "dutch.langdb");
        }
        GameEngine::Shutdown();
        mConsole.Clear();
    }
}

// The stored preferences are the user's: a "prefs.prop" of the game's data gives the first values, and the
// player's changes go to the user folder, where the next start finds them.
TEST_F(Startup, ThePreferencesThatTheGameShipsStayAsTheyAre) {
    mFolder.MakeFolder("game/Pack");
    Start();
    PropertySet shipped;
    shipped.Set(kVolumeMusic, 0.25f);
    const Bytes file = WriteStreamFile(RefTo(shipped));
    GameEngine::Shutdown();
    ASSERT_TRUE(std::filesystem::remove(mFolder.GetHostPath("home/Documents/Kestrune Games/game/prefs.prop")))
        << "the first start made the player's own";
    mFolder.Write("game/Pack/prefs.prop", file);

    Start();
    EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<float>(kVolumeMusic), 0.25f);
    GameEngine::GetPreferenceSet()->Set(kVolumeMusic, 0.75f);
    GameEngine::Shutdown();
    EXPECT_EQ(mFolder.Read("game/Pack/prefs.prop"), file);

    Start();
    EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<float>(kVolumeMusic), 0.75f);
}

// The pace of timed text that the game ships, or that it set while it ran, holds at the next start too; where
// nothing gave a pace, the defaults are stored.
TEST_F(Startup, TheStoredPaceOfTimedTextOutlivesTheShutdown) {
    struct Case {
        std::optional<float> mShipped, mSetWhileRunning;
        float mNextStart;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0.075f},
        {std::nullopt, 0.2f, 0.2f},
        {0.05f, std::nullopt, 0.05f},
        {0.05f, 0.2f, 0.2f},
    };
    mFolder.MakeFolder("game/Pack");
    for (const Case& pace : cases) {
        SCOPED_TRACE(pace.mShipped.value_or(-1.0f));
        SCOPED_TRACE(pace.mSetWhileRunning.value_or(-1.0f));
        Start();
        PropertySet shipped;
        if (pace.mShipped) {
            shipped.Set(kTimedTextSecondsPerLetter, *pace.mShipped);
            shipped.Set(kTimedTextMinSeconds, *pace.mShipped * 40);
        }
        const Bytes file = WriteStreamFile(RefTo(shipped));
        GameEngine::Shutdown();
        std::filesystem::remove_all(mFolder.GetHostPath("home"));
        mFolder.MakeFolder("home");
        mFolder.Write("game/Pack/prefs.prop", file);

        Start();
        if (pace.mSetWhileRunning) {
            GameEngine::GetPreferenceSet()->Set(kTimedTextSecondsPerLetter, *pace.mSetWhileRunning);
            GameEngine::GetPreferenceSet()->Set(kTimedTextMinSeconds, *pace.mSetWhileRunning * 40);
        }
        GameEngine::Shutdown();
        Start();
        EXPECT_EQ(GameEngine::GetTimedTextSecondsPerLetter(), pace.mNextStart);
        EXPECT_EQ(GameEngine::GetTimedTextMinSeconds(),
                  pace.mShipped || pace.mSetWhileRunning ? pace.mNextStart * 40 : 1.0f);
        EXPECT_TRUE(GameEngine::GetPreferenceSet()->ExistKey(kTimedTextMinSeconds));
        GameEngine::Shutdown();
    }
}

// A count of launches or shutdowns that has reached the largest int stays there, and the next start finds it;
// the total time of play grows by each run's.
TEST_F(Startup, UsageCountsAtTheirLimitStayThere) {
    mFolder.MakeFolder("game/Pack");
    Start();
    PropertySet stored;
    stored.Set(kUsageLaunchCount, std::numeric_limits<int>::max());
    stored.Set(kUsageShutdownCount, std::numeric_limits<int>::max());
    stored.Set(kUsageTotalExecutionTime, 100.0f);
    const Bytes file = WriteStreamFile(RefTo(stored));
    GameEngine::Shutdown();
    mFolder.Write("home/Documents/Kestrune Games/game/prefs.prop", file);

    Start();
    EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<int>(kUsageLaunchCount), std::numeric_limits<int>::max());
    GameEngine::Shutdown();
    Start();
    EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<int>(kUsageShutdownCount), std::numeric_limits<int>::max());
    EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<int>(kUsageLaunchCount), std::numeric_limits<int>::max());
    EXPECT_GE(GameEngine::GetPreferenceSet()->Get<float>(kUsageTotalExecutionTime), 100.0f);
}

// A game's preferences may name a script of its own, which every start runs before the command line.
TEST_F(Startup, TheScriptThatThePreferencesNameRunsAtTheStart) {
    const std::string_view text = "projectStarts = (projectStarts or 0) + 1";
    Bytes script(text.begin(), text.end());
    GetEngineCipher().EncryptWholeBlocks(script);
    mFolder.Write("game/Pack/project.lenc", script);
    Start();
    PropertySet stored;
    stored.Set(kProjectScript, String("project.lua"));
    const Bytes file = WriteStreamFile(RefTo(stored));
    GameEngine::Shutdown();
    mFolder.Write("home/Documents/Kestrune Games/game/prefs.prop", file);

    Start();
    EXPECT_EQ(ScriptManager::ExecuteCommand("return projectStarts"), std::vector<String>{"1"});
}

// The preferences that back options of the engine set them as they change, and a stored value sets them at
// the start; a restart keeps what the last game set.
TEST_F(Startup, ThePreferencesSetTheEnginesOptionsAsTheyChange) {
    mFolder.MakeFolder("game/Pack");
    Start();
    PropertySet& preferences = *GameEngine::GetPreferenceSet();
    GameEngine::EngineOptions& options = GameEngine::GetOptions();
    const GameEngine::EngineOptions before = options;
    EXPECT_TRUE(GameEngine::GetChoreAgentGroupFilter());
    preferences.Set(kEnableSubtitles, false);
    preferences.Set(kCompressAnimations, true);
    preferences.Set(kEncryptMetaStreams, true);
    preferences.Set(kChoreAgentGroupFilterIncludesNonskeleton, false);
    preferences.Set(kVolumeMusic, 0.125f);
    PropertySet::ProcessModifiedList();
    EXPECT_FALSE(options.mbSubtitlesEnabled);
    EXPECT_TRUE(options.mbCompressAnimations);
    EXPECT_TRUE(options.mbEncryptMetaStreams);
    EXPECT_EQ(options.mMusicVolume, 0.125f);
    EXPECT_FALSE(GameEngine::GetChoreAgentGroupFilter());
    GameEngine::Shutdown();
    EXPECT_TRUE(GameEngine::GetChoreAgentGroupFilter()) << "nor is there an engine to filter";

    options = before;
    Start();
    EXPECT_FALSE(options.mbSubtitlesEnabled) << "the stored preference";
    EXPECT_TRUE(options.mbEncryptMetaStreams);
    EXPECT_FALSE(GameEngine::GetChoreAgentGroupFilter());
    GameEngine::Shutdown();
    options = before;
}

// The command line's language database becomes the game's and the preference's; its name reaches the
// scripts as a value, so that a name that reads as script runs nothing.
TEST_F(Startup, TheCommandLinesLanguageDatabaseIsTheGamesAndRunsNoScript) {
    mFolder.Write("game/Pack/french.langdb", WriteStreamFile(RefTo(LanguageDatabase())));
    Start();
    std::vector<String> output;
    ASSERT_TRUE(GameEngine::ExecuteCommandLine(String("SetLanguageDatabase french.langdb"), output));
    EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<String>(kGameLanguageDatabase), "french.langdb");
    ASSERT_TRUE(GameEngine::ExecuteCommandLine(
        String("SetLanguageDatabase \"x') injected = true LanguageSetDatabase('y\""), output));
    EXPECT_EQ(ScriptManager::ExecuteCommand("return injected"), std::vector<String>{"nil"});
    EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<String>(kGameLanguageDatabase), "french.langdb");
}

// The system script that the preferences name runs at each start of the scripts, before anything else of
// theirs; one that fails writes its error and leaves the scripts running.
TEST_F(Startup, TheSystemScriptRunsAtEachStartOfTheScripts) {
    const std::pair<const char*, std::string_view> scripts[] = {
        {"system.lenc", "systemRuns = (systemRuns or 0) + 1"},
        {"failing.lenc", "systemRuns = 'partly' error2()"}};
    for (const auto& [name, text] : scripts) {
        Bytes script(text.begin(), text.end());
        GetEngineCipher().EncryptWholeBlocks(script);
        mFolder.Write(std::string("game/Pack/") + name, script);
    }
    for (const auto& [name, runs] : {std::pair{"system.lua", "1"}, std::pair{"failing.lua", "partly"}}) {
        Start();
        PropertySet stored;
        stored.Set(kLUASystemFile, String(name));
        const Bytes file = WriteStreamFile(RefTo(stored));
        GameEngine::Shutdown();
        mFolder.Write("home/Documents/Kestrune Games/game/prefs.prop", file);
        mConsole.Clear();

        Start();
        ScriptManager::Init();
        EXPECT_EQ(ScriptManager::ExecuteCommand("return systemRuns"), std::vector<String>{runs}) << name;
        EXPECT_EQ(mConsole.GetText().find("attempt to call global 'error2'") != std::string::npos,
                  std::string_view(name) == "failing.lua")
            << mConsole.GetText();
        GameEngine::Shutdown();
    }
}

// An idle may be a chore, which the started engine plays as it plays an animation: looping under a controller
// of its own that takes the chore's length.
TEST_F(Startup, AnIdleThatIsAChorePlays) {
    mFolder.MakeFolder("game/Pack");
    Start();
    auto chore = std::make_unique<Chore>();
    chore->mLength = 2.5f;
    const Handle<Chore> hChore = GetObjectCache().CacheObject("idle.chore", std::move(chore));
    AnimOrChore idle;
    idle.SetChore(hChore);
    const Ptr<PlaybackController> controller = IdlePlayer::Play(idle, 0, "", HandleBase(), 0.0f, "test");
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->mLength, 2.5f);
    EXPECT_TRUE(controller->mFlags.Has(PlaybackController::kLooping));
}

// A game may remove every file of the user folder, the preferences among them, and the player the folder
// itself. The game goes on with the preferences that it has, and the next start finds what the player chose
// since.
TEST_F(Startup, ThePreferencesOutliveTheRemovalOfTheUsersFiles) {
    mFolder.MakeFolder("game/Pack");
    const std::string user = mFolder.GetHostPath("home/Documents/Kestrune Games/game");
    for (const bool wholeFolder : {false, true}) {
        SCOPED_TRACE(wholeFolder);
        Start();
        ScriptManager::Update(0.01f);
        if (wholeFolder) {
            ASSERT_TRUE(std::filesystem::remove_all(user));
        } else {
            EXPECT_EQ(ScriptManager::ExecuteCommand("SaveLoadRemoveUserFiles() return 1"),
                      std::vector<String>{"1"});
        }
        EXPECT_FALSE(std::filesystem::exists(user + "/prefs.prop"));
        const float volume = wholeFolder ? 0.25f : 0.75f;
        GameEngine::GetPreferenceSet()->Set(kVolumeMusic, volume);
        GameEngine::Shutdown();

        Start();
        EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<float>(kVolumeMusic), volume);
        GameEngine::Shutdown();
    }
}

// A documents folder that is a file leaves the game no place for the player's files, which start-up says, and
// not only the shutdown that finds no place for the preferences.
TEST_F(Startup, AUserFolderThatCannotBeMadeIsNamed) {
    mFolder.MakeFolder("game/Pack");
    mFolder.Write("home/Documents", "a file");
    Start();
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("/home/Documents/Kestrune Games/\" cannot be made: Not a directory"));
}

// A user folder that a file takes the place of while the game runs leaves the preferences nowhere to go,
// which every write of them says.
TEST_F(Startup, PreferencesThatFindNoFolderAreNamed) {
    mFolder.MakeFolder("game/Pack");
    Start();
    const std::string user = mFolder.GetHostPath("home/Documents/Kestrune Games/game");
    ASSERT_TRUE(std::filesystem::remove_all(user));
    mFolder.Write("home/Documents/Kestrune Games/game", "a file");
    mConsole.Clear();
    EXPECT_FALSE(GameEngine::SavePreferences());
    EXPECT_THAT(mConsole.GetText(), HasSubstr("MetaStream::Open: No folder to write \""));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("prefs.prop\" in.\n"));
    EXPECT_EQ(mFolder.ReadText("home/Documents/Kestrune Games/game"), "a file");
}

// The player's preferences that are there but cannot be read are not written over: the game goes on
// with its own, and the next start that can read the file finds what the player chose.
TEST_F(Startup, ThePlayersPreferencesThatCannotBeReadAreKept) {
    mFolder.MakeFolder("game/Pack");
    Start();
    GameEngine::GetPreferenceSet()->Set(kVolumeMusic, 0.75f);
    PropertySet shipped;
    shipped.Set(kVolumeVoice, 0.5f);
    const Bytes shippedFile = WriteStreamFile(RefTo(shipped));
    GameEngine::Shutdown();
    mFolder.Write("game/Pack/prefs.prop", shippedFile);
    const std::string stored = mFolder.GetHostPath("home/Documents/Kestrune Games/game/prefs.prop");
    ASSERT_EQ(chmod(stored.c_str(), S_IWUSR), 0);
    {
        const WithoutReadingEverything lowered;
        Start();
        EXPECT_NE(GameEngine::GetPreferenceSet()->Get<float>(kVolumeMusic), 0.75f);
        EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<float>(kVolumeVoice), 0.5f);
        GameEngine::GetPreferenceSet()->Set(kVolumeMusic, 0.25f);
        EXPECT_FALSE(GameEngine::SavePreferences());
        GameEngine::Shutdown();
    }
    ASSERT_EQ(chmod(stored.c_str(), S_IRUSR | S_IWUSR), 0);
    Start();
    EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<float>(kVolumeMusic), 0.75f);
}

// A preference of an enumeration that a script defines is read at each start before any script defines it
// again: it outlives such starts, and takes its type once the script does.
TEST_F(Startup, APreferenceOfAScriptsEnumerationOutlivesTheStartsBeforeItIsDefined) {
    mFolder.MakeFolder("game/Pack");
    Start();
    ScriptManager::Init();
    EXPECT_EQ(ScriptManager::ExecuteCommand(
                  "ScriptEnumSetValues('Difficulty', 'easy', 'hard')"
                  " PropertyCreate(GetPreferences(), 'Difficulty', 'ScriptEnum:Difficulty', 'hard')"
                  " return PropertyGet(GetPreferences(), 'Difficulty')"),
              std::vector<String>{"hard"});
    GameEngine::Shutdown();
    for (int start = 0; start < 2; ++start) {
        Start();
        EXPECT_TRUE(GameEngine::GetPreferenceSet()->ExistKey(Symbol("Difficulty"))) << start;
        GameEngine::Shutdown();
    }
    Start();
    ScriptManager::Init();
    EXPECT_EQ(ScriptManager::ExecuteCommand("ScriptEnumSetValues('Difficulty', 'easy', 'hard')"
                                            " return PropertyGet(GetPreferences(), 'Difficulty')"),
              std::vector<String>{"hard"});
}

// Preferences that a full disk leaves no room for are not stored, and the player's file keeps what the last
// write gave it, which the next start finds.
TEST_F(Startup, PreferencesThatTheDiskHasNoRoomForLeaveTheStoredOnes) {
    mFolder.MakeFolder("game/Pack");
    Start();
    GameEngine::GetPreferenceSet()->Set(kVolumeMusic, 0.75f);
    ASSERT_TRUE(GameEngine::SavePreferences());
    const std::string stored = "home/Documents/Kestrune Games/game/prefs.prop";
    const Bytes kept = mFolder.Read(stored);
    GameEngine::GetPreferenceSet()->Set(kVolumeMusic, 0.25f);
    GameEngine::GetPreferenceSet()->Set(Symbol("Journal"), String(100000, 'x'));
    {
        const FullDisk full(50000);
        EXPECT_FALSE(GameEngine::SavePreferences());
        GameEngine::Shutdown();
    }
    EXPECT_EQ(mFolder.Read(stored), kept);
    Start();
    EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<float>(kVolumeMusic), 0.75f);
}

// A damaged file of the player's gives way to the preferences that the game ships, as a missing one does, and
// the shutdown stores a sound file in its place.
TEST_F(Startup, ThePlayersDamagedPreferencesGiveWayToTheGamesOwn) {
    mFolder.MakeFolder("game/Pack");
    Start();
    PropertySet shipped, players;
    shipped.Set(kVolumeMusic, 0.25f);
    players.Set(kVolumeMusic, 0.75f);
    players.Set(kVolumeVoice, 0.5f);
    const Bytes shippedFile = WriteStreamFile(RefTo(shipped));
    const Bytes playersFile = WriteStreamFile(RefTo(players));
    GameEngine::Shutdown();
    mFolder.Write("game/Pack/prefs.prop", shippedFile);
    const std::string stored = "home/Documents/Kestrune Games/game/prefs.prop";
    for (const Bytes& damaged : {Bytes(playersFile.begin(), playersFile.end() - 4), Bytes(40, 0x5a)}) {
        mFolder.Write(stored, damaged);
        Start();
        EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<float>(kVolumeMusic), 0.25f);
        EXPECT_FALSE(GameEngine::GetPreferenceSet()->ExistKey(kVolumeVoice));
        EXPECT_THAT(mConsole.GetText(), HasSubstr("The player's preferences are damaged"));
        GameEngine::Shutdown();
        Start();
        EXPECT_EQ(GameEngine::GetPreferenceSet()->Get<float>(kVolumeMusic), 0.25f)
            << "the stored file is sound";
        GameEngine::Shutdown();
    }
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

// A reset starts the engine again, behind the launcher. A player who quits there leaves the game, and a
// later start holds back the reset and power requests only while it runs, as the first start did.
TEST_F(Startup, QuittingAtTheLauncherAfterAResetEndsTheGame) {
    using GameEngine::HardwareExit;
    mFolder.Write("game/Pack/pages.ksarch",
                  LauncherGame::MakeArchive({{"success.html", "x"}, {"finish.html", "y"}}));
    std::string command;
    Launcher::SetBrowserFactory([&]() -> std::unique_ptr<platform::BrowserWindow> {
        auto browser = std::make_unique<StandInBrowser>();
        browser->mPageActions["success.html"] = {"?command=" + command};
        browser->mPageActions["finish.html"] = {"?command=close"};
        return browser;
    });
    const auto resetRestarts = [] {
        GameEngine::GetHardwareExit(HardwareExit::Kind::eReset).Trigger();
        GameEngine::PollHardwareExits();
        return GameEngine::IsRestarting();
    };
    std::filesystem::current_path(mFolder.GetHostPath("game"));
    command = "launch";
    ASSERT_TRUE(GameEngine::Initialize(""));
    ASSERT_TRUE(resetRestarts());
    GameEngine::Shutdown();

    command = "close";
    EXPECT_FALSE(GameEngine::Initialize(""));
    EXPECT_FALSE(GameEngine::IsRestarting());
    GameEngine::Shutdown();

    // The game is started anew, from its folder.
    std::filesystem::current_path(mFolder.GetHostPath("game"));
    command = "launch";
    ASSERT_TRUE(GameEngine::Initialize(""));
    EXPECT_TRUE(GameEngine::GetHardwareExit(HardwareExit::Kind::ePower).IsEnabled());
    EXPECT_TRUE(resetRestarts());
    GameEngine::SetRestarting(false);
    GameEngine::Shutdown();
}

// The last script code of a shutdown, a finalizer of the game's scripts that runs as their state closes or
// the launcher's finish pages, comes after the controllers have completed and the scene requests have gone:
// what it plays ends with the game rather than playing on into the next start, a scene that it asks for
// does not open there, and a quit or restart that it asks for does not end the next start after its first
// frame.
TEST_F(Startup, WhatTheLastScriptsOfAShutdownAskForEndsWithTheGame) {
    mFolder.Write("game/Pack/tone.wav",
                  EncodeSoundFile(MakeTone(440, 1, 22050), 1, 22050, SoundFileKind::eWav));
    mFolder.Write("game/Pack/pages.ksarch",
                  LauncherGame::MakeArchive({{"success.html", "x"}, {"finish.html", "y"}}));
    const std::string lastWords =
        "SoundPlay('tone.wav') SceneOpen('late.scene') EngineQuit() ResetSystemHardware()";
    for (const bool fromThePages : {false, true}) {
        SCOPED_TRACE(fromThePages);
        Launcher::SetBrowserFactory([&]() -> std::unique_ptr<platform::BrowserWindow> {
            auto browser = std::make_unique<StandInBrowser>();
            browser->mPageActions["success.html"] = {"?command=launch"};
            browser->mPageActions["finish.html"] = {"?command=close"};
            if (fromThePages)
                browser->mPageActions["finish.html"].insert(browser->mPageActions["finish.html"].begin(),
                                                            "?lua=" + lastWords);
            return browser;
        });
        Start();
        ScriptManager::Update(0.01f);
        if (!fromThePages)
            ScriptManager::ExecuteCommand(
                "closing = newproxy(true) getmetatable(closing).__gc = function() " + lastWords + " end");
        GameEngine::Shutdown();
        EXPECT_TRUE(PlaybackController::GetAll().IsEmpty());

        Start();
        ScriptManager::Update(0.01f);
        mConsole.Clear();
        Scene::UpdatePendingOpen();
        EXPECT_THAT(mConsole.GetText(), Not(HasSubstr("late.scene")));
        // What the application step does after each frame.
        GameEngine::PollHardwareExits();
        EXPECT_FALSE(GameEngine::IsRestarting());
        EXPECT_FALSE(TakeQuitMessage());
        GameEngine::SetRestarting(false);
        GameEngine::Shutdown();
    }
}

// A restart begins the game as a start does: a clock stopped, frames held undrawn or a cursor hidden by the
// scripts of the last pass would leave the new one frozen, black or without a pointer. The window stays.
TEST_F(Startup, ARestartBeginsWithTheClockTheFramesAndTheCursorOfAStart) {
    mFolder.MakeFolder("game/Pack");
    Start();
    const GameWindow* window = GameEngine::GetGameWindow();
    ScriptManager::Update(0.01f);
    ScriptManager::ExecuteCommand(
        "SetTimeScale(0) RenderEnable(false) RenderDelay(1000) CursorHide(true) CursorEnable(false)"
        " ResetSystemHardware()");
    GameEngine::PollHardwareExits();
    ASSERT_TRUE(GameEngine::IsRestarting());
    GameEngine::Shutdown();
    ASSERT_EQ(GameEngine::GetGameWindow(), window);
    EXPECT_TRUE(window->HasWindow());
    ASSERT_TRUE(GameEngine::Initialize(""));
    ScriptManager::Update(0.01f);
    EXPECT_EQ(GetFrameClock().GetTimeScale(), 1.0f);
    EXPECT_EQ(ScriptManager::ExecuteCommand("return RenderIsRendering(), CursorHidden(), CursorIsEnabled()"),
              (std::vector<String>{"true", "false", "true"}));
}

// No script starts a node dialog, so game code does: a dialog from the game's data runs in the started
// engine, a node a frame while its wait lasts.
TEST_F(Startup, ANodeDialogOfTheGamesDataRunsFrameByFrame) {
    constexpr Symbol kStep{"dialog step"};
    mFolder.MakeFolder("game/Pack");
    Start();
    Bytes file;
    {
        Dlg dlg(true);
        const auto factory = [](int typeID) { return DlgNodeClassInfo::FindByTypeID(typeID)->mpCreateNode; };
        // Logic nodes that move the step on by one.
        const auto step = [&](DlgNode& node, int from) {
            Rule& rule = static_cast<DlgNodeLogic&>(node).mRule;
            rule.mConditions.GetItem("", true)->Set(kStep, from);
            rule.mActions.GetItem("", true)->Set(kStep, from + 1);
        };
        DlgNode* last = dlg.CreateNode(factory(7), true, DlgObjID::kNull, true);
        step(*last, 0);
        const auto append = [&](int typeID) -> DlgNode& {
            DlgNode& node = *dlg.CreateNode(factory(typeID), false, DlgObjID::kNull, true);
            EXPECT_TRUE(dlg.MoveNodes(node.GetID(), node.GetID(), last->GetID(), DlgObjID::kNull));
            last = &node;
            return node;
        };
        auto time = std::make_unique<DlgConditionTime>();
        time->mSeconds = 0.25f;
        static_cast<DlgNodeWait&>(append(12)).AddCondition(std::move(time));
        step(append(7), 1);
        (void)append(5);
        file = WriteStreamFile(RefTo(dlg));
    }
    GameEngine::Shutdown();
    mFolder.Write("game/Pack/talk.dlog", file);
    Start();

    const Handle<Dlg> hDlg("talk.dlog");
    ASSERT_TRUE(hDlg.GetObject());
    const DlgNode* start = hDlg.GetObject()->FindNodeByName(Symbol("Start"));
    ASSERT_TRUE(start);
    PropertySet& logic = *RuntimeGameLogic::GetProps().GetObject();
    logic.Set(kStep, 0);
    DlgManager& manager = *DlgManager::Get();
    const int id = manager.StartInstance(DlgContext(hDlg, DlgContext::eModeRun), start->GetID(), true);
    ASSERT_NE(id, -1);
    EXPECT_EQ(logic.Get<int>(kStep), 1);
    platform::SetClockStep(100);
    int frames = 0;
    while (manager.GetInstance(id) && frames < 20) {
        (void)GameEngine::Loop();
        ++frames;
    }
    platform::SetClockStep(std::nullopt);
    EXPECT_EQ(logic.Get<int>(kStep), 2);
    EXPECT_GE(frames, 3);
    EXPECT_LT(frames, 20);
}

}  // namespace
}  // namespace kestrune
