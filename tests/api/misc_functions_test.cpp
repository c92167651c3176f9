#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>

#include "anim/animated_value_types.h"
#include "anim/playback_controller.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "core/frame_clock.h"
#include "core/random.h"
#include "logic/note.h"
#include "scene/scene.h"
#include "script/lua.h"
#include "script/script_manager.h"
#include "support/console_capture.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"
#include "support/temp_folder.h"
#include "walk/walk_boxes.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

class MiscFunctions : public ScriptFixture {
protected:
    MiscFunctions() : ScriptFixture(GetScriptFunctionGroups()) {}
    ~MiscFunctions() override { GetFrameClock().SetTimeScale(1.0f); }

    static constexpr std::array kMostOfTheRange{-2, -1, 0, 1, 2, 3};

    // The distinct results of many runs of the command.
    static std::set<int> Outcomes(std::string_view command) {
        std::set<int> outcomes;
        for (int i = 0; i < 3000; ++i) outcomes.insert(std::stoi(Run(command).at(0)));
        return outcomes;
    }
};

TEST_F(MiscFunctions, AnswerExactlyTheirResults) {
    const std::pair<const char*, std::vector<String>> cases[] = {
        // Functions without arguments answer those that they are given ahead of their own.
        {"select('#', GetFrameNumber(5, 6))", {"3"}},
        {"PerfReset(7)", {"7"}},
        {"select('#', PerfElapsed(1, 2))", {"3"}},
        {"GarbageCollect(1)", {"1"}},
        {"Print('x')", {}},
        {"RandomInt(3, 3)", {"3"}},
        {"RandomInt(5, 2)", {"2"}},
        {"RandomInt()", {"0"}},
        {"RandomFloat()", {"0"}},
        {"RandomFloat(2, 2)", {"2"}},
        {"VectorNormalize({x = 3, y = 0, z = 4}, 10).x", {"6"}},
        {"VectorNormalize({x = 3, y = 0, z = 4}, 10).z", {"8"}},
        {"VectorNormalize({x = 0, y = 0, z = 0}).x", {"0"}},
        {"VectorNormalize('0,0,2').z", {"1"}},
        {"DoString('1 + 2')", {"3"}},
        {"DoString('doStringSet = 5')", {}},
        {"doStringSet", {"5"}},
        {"ValidateK3Object(nil)", {"false"}},
        {"ValidateK3Object({})", {"false"}},
        // Only a function of the script's runs as a thread.
        {"select('#', ThreadStart(5))", {"0"}},
        {"select('#', ThreadStart(print))", {"0"}},
        // Without preferences there is nothing to answer.
        {"GetPreferences()", {}},
        // A name splits at its last backslash, else at its last slash; a symbol ignores the case of A to Z.
        {"StringPath('a/b\\\\c.txt'), StringPath('file.txt')", {"a/b\\", ""}},
        {"StringFilename('a\\\\b/c.txt'), StringFilename('file.txt')", {"b/c.txt", "file.txt"}},
        {"SymbolStringCompare('Hello', 'hELLO'), SymbolStringCompare('Hello', 'World')", {"true", "false"}},
        // Parallel to the plane there is no meeting point; away from it the point lies behind.
        {"MathRayPlaneIntersect({}, {x = 1, y = 0, z = 0}, {}, {x = 0, y = 1, z = 0}).x", {"0"}},
        {"MathRayPlaneIntersect({x = 0, y = 2, z = 0}, {x = 0, y = 1, z = 0}, {}, {x = 0, y = 1, z = 0}).y",
         {"0"}},
        {"MathDoRayAndPlaneIntersect({}, {x = 0, y = -1, z = 0}, {}, {x = 0, y = 1, z = 0}), "
         "MathDoRayAndPlaneIntersect({}, {x = 1, y = 0, z = 0}, {}, {x = 0, y = 1, z = 0})",
         {"true", "false"}},
        // The zero axis and the zero direction turn nothing.
        {"MathRotateAroundAxis({x = 1, y = 2, z = 3}, {}, 180).z", {"3"}},
        {"MathGetEulars({}).x == 0, MathGetEulars({}).y == 0", {"true", "true"}},
    };
    for (const auto& [command, results] : cases)
        EXPECT_THAT(Run(command), ElementsAreArray(results)) << command;
}

// The thread functions tell and change the states of threads alone: an object that is no thread gets a line
// where it is to be killed, and is left as it is.
TEST_F(MiscFunctions, ThreadFunctionsTellAndChangeTheStatesOfThreads) {
    RegisterAnimationTypes();
    const Ptr<PlaybackController> plain = new PlaybackController;
    plain->SetName("plain");
    Run("plain = ControllerFind('plain') "
        "sleeper = ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() woke = true end) "
        "ready = ThreadStart(function() while true do Yield() end end) "
        "ended = ThreadStart(function() end) ThreadKill(ended)");
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"ThreadIsRunning(sleeper), ThreadIsRunning(ready), ThreadIsRunning(ended), ThreadIsRunning(plain)",
         {"true", "true", "false", "false"}},
        {"ThreadIsRunning(ended, plain, sleeper), ThreadIsRunning()", {"true", "false"}},
        {"ThreadIsSleeping(sleeper), ThreadIsSleeping(ready), ThreadIsSleeping(ended)",
         {"true", "false", "false"}},
    };
    for (const auto& [command, results] : cases)
        EXPECT_THAT(Run(std::string("return ") + command), results) << command;
    Run("ThreadSleep(plain) ThreadWake(plain) ThreadKill(plain)");
    EXPECT_THAT(Run("return ThreadIsSleeping(plain)"), ElementsAre("false"));
    EXPECT_EQ(mConsole.GetText().find("Parameter is not a thread!"),
              mConsole.GetText().rfind("Parameter is not a thread!"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Parameter is not a thread!"));

    // The threads after the first that runs are not looked at.
    mConsole.Clear();
    EXPECT_THAT(Run("return ThreadIsRunning(ready, 5)"), ElementsAre("true"));
    EXPECT_THAT(mConsole.GetText(), Not(HasSubstr("is not a valid K3 object")));

    // A thread that may not sleep says so as it yields, and yields all the same; one allowed again does not,
    // and a sleep shorter than a frame says so.
    mConsole.Clear();
    Run("ThreadStart(function() ThreadAllowSleep(GetCurrentThread()) Yield() yielded = true end)");
    EXPECT_THAT(mConsole.GetText(), HasSubstr("This thread is not allowed to sleep!"));
    EXPECT_THAT(Run("return yielded"), ElementsAre("nil"));
    ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("return yielded"), ElementsAre("true"));
    // So does a sleep, which sleeps its time all the same.
    mConsole.Clear();
    Run("slept = nil ThreadStart(function() ThreadAllowSleep(GetCurrentThread()) Sleep(0.25) slept = true "
        "end)");
    EXPECT_THAT(mConsole.GetText(), HasSubstr("This thread is not allowed to sleep!"));
    ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("return slept"), ElementsAre("nil"));
    for (int frame = 0; frame < 3; ++frame) ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("return slept"), ElementsAre("true"));
    mConsole.Clear();
    Run("ThreadStart(function() ThreadAllowSleep(GetCurrentThread(), true) Yield() end) "
        "ThreadStart(function() Sleep(0.05) end) ThreadStart(function() Sleep(0.049) end)");
    const std::string text = mConsole.GetText();
    EXPECT_THAT(text, Not(HasSubstr("This thread is not allowed to sleep!")));
    const std::string_view shortSleep = "Don't sleep threads for less than a frame!";
    EXPECT_NE(text.find(shortSleep), std::string::npos);
    EXPECT_EQ(text.find(shortSleep), text.rfind(shortSleep));
}

// A function's results find room on the stack, however many it gives, also while the collector, at work at
// every step, shrinks the stack under them.
TEST_F(MiscFunctions, AsManyResultsAsTheScriptGivesFindRoom) {
    Run("collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000)");
    EXPECT_THAT(
        Run("return table.getn({DoString('local t = {} for i = 1, 3000 do t[i] = i end return unpack(t)')})"),
        ElementsAre("3000"));
}

// A command that fails to compile says why in the interpreter's words. Deep in the interpreter's depth of
// calls, where a command with nothing wrong in its text fails, that depth is the reason, rather than what
// the text as a statement gives.
TEST_F(MiscFunctions, ACommandThatFailsToCompileSaysWhy) {
    const ConsoleCapture console;
    EXPECT_THAT(Run(")"), ElementsAre("FAILED"));
    EXPECT_THAT(
        console.GetText(),
        HasSubstr("Command \")\" failed to compile.\n[string \")\"]:1: unexpected symbol near ')'\n"));

    Run("function deep(n) if n == 0 then return DoString('1 + 2') end return select(2, pcall(deep, n - 1)) "
        "end");
    EXPECT_THAT(Run("for n = 1, 200 do if deep(n) == 'FAILED' then return n end end"), Not(IsEmpty()));
    EXPECT_THAT(console.GetText(),
                HasSubstr("[string \"return 1 + 2\"]:1: chunk has too many syntax levels\n"));
    EXPECT_THAT(console.GetText(), Not(HasSubstr("near '1'")));
}

TEST_F(MiscFunctions, TheTimeScaleIsClamped) {
    for (const auto& [argument, scale] :
         {std::pair{"-1", 0.0f}, {"25", 10.0f}, {"10", 10.0f}, {"0.5", 0.5f}, {"'x'", 0.0f}}) {
        Run(std::string("SetTimeScale(") + argument + ")");
        EXPECT_EQ(GetFrameClock().GetTimeScale(), scale) << argument;
    }
}

// The pick is truncated toward zero, so that a negative low end comes out only when the generator gives 0.
TEST_F(MiscFunctions, RandomIntegersReachBothEnds) {
    EXPECT_EQ(Outcomes("RandomInt(1.9, 4.9)"), (std::set{1, 2, 3, 4}));
    const std::set<int> outcomes = Outcomes("RandomInt(-3, 3)");
    EXPECT_TRUE(
        std::includes(outcomes.begin(), outcomes.end(), kMostOfTheRange.begin(), kMostOfTheRange.end()));
    EXPECT_GE(*outcomes.begin(), -3);
    EXPECT_LE(*outcomes.rbegin(), 3);

    // The generator's two lowest draws: 0 gives the low end, the next one just above it is truncated up.
    for (const auto& [draw, expected] : {std::pair{0, "-3"}, std::pair{1, "-2"}}) {
        SeedForDraw(draw);
        EXPECT_THAT(Run("RandomInt(-3, 3)"), ElementsAre(expected)) << "draw " << draw;
    }
    // The highest draw gives the high end also where one more is beyond int: the widest range of ints that
    // are floats.
    SeedForDraw(Random::kMax);
    EXPECT_THAT(Run("RandomInt(-2^31, 2^31 - 128)"), ElementsAre("2147483520"));
}

// The width of the widest range of floats is no float, but the picks stay within the range and reach both of
// its ends.
TEST_F(MiscFunctions, RandomFloatsSpanTheWidestRange) {
    const std::pair<int, const char*> cases[] = {
        {0, "RandomFloat(-3e38, 3e38) == -3e38"},
        {Random::kMax, "RandomFloat(-3e38, 3e38) == 3e38"},
        {Random::kMax / 2, "math.abs(RandomFloat(-3e38, 3e38)) < 1e34"},
        {Random::kMax, "RandomFloat(3e38, -3e38) == -3e38"},
    };
    for (const auto& [draw, command] : cases) {
        SeedForDraw(draw);
        EXPECT_THAT(Run(std::string("return ") + command), ElementsAre("true"))
            << command << ", draw " << draw;
    }
}

// Vectors far from unit length, up to the largest floats, keep their directions, although the squares of
// their components are beyond the floats.
TEST_F(MiscFunctions, VectorsOfEverySizeKeepTheirDirections) {
    const char* const cases[] = {
        "VectorNormalize({x = 1e30, y = 0, z = 0}).x == 1",
        "math.abs(VectorNormalize({x = 3e38, y = 3e38, z = 3e38}, 3).z - 3^0.5) < 1e-6",
        "VectorNormalize({x = 0, y = -2e19, z = 0}, 5).y == -5",
        "MathGetEulars({x = 1e30, y = 0, z = 0}).y == 90",
        "MathGetEulars({x = 0, y = 3e38, z = 0}).x == -90",
        "MathGetEulars({x = 1e-30, y = 0, z = 0}).y == 90",
        "math.abs(MathRotateAroundAxis({x = 1, y = 0, z = 0}, {x = 0, y = 1e30, z = 0}, 90).x + 1) < 1e-6",
        "math.abs(MathRotateAroundAxis({x = 1, y = 0, z = 0}, {x = 0, y = 1, z = 0}, 90).z + 1) < 1e-6",
        "MathPointLineDistance({x = 0, y = 1, z = 0}, {x = 0, y = 0, z = 0}, {x = 1e20, y = 0, z = 0}) == 1",
        "MathPointLineDistance({x = 0, y = 0, z = 0}, {x = -3e38, y = 1, z = 0}, {x = 3e38, y = 1, z = 0}) "
        "== 1",
        "MathPointLineDistance({x = 3, y = 4, z = 0}, {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}) == 5",
        "math.abs(MathRayPlaneIntersect({x = 0, y = 0, z = 0}, {x = 0, y = 1, z = 0},"
        " {x = 0, y = 1e20, z = 0}, {x = 0, y = 1e20, z = 0}).y / 1e20 - 1) < 1e-6",
    };
    for (const char* command : cases)
        EXPECT_THAT(Run(std::string("return ") + command), ElementsAre("true")) << command;
}

TEST_F(MiscFunctions, ATextFileIsReadWithoutItsClosingLineEnds) {
    mGame.Write("notes.txt", AsBytes("a\r\nb\r\n\r\n"));
    EXPECT_THAT(Run("GetTextFileContents('notes.txt')"), ElementsAre("a\r\nb"));
    EXPECT_THAT(Run("GetTextFileContents('absent.txt')"), ElementsAre(""));
    EXPECT_THAT(Run("GetTextFileContents()"), ElementsAre(""));
}

TEST_F(MiscFunctions, TheCurrentScriptNameIsKept) {
    Run("ScriptManagerSetCurrentScriptName('room.lua')");
    EXPECT_THAT(Run("ScriptManagerGetCurrentScriptName(1)"), ElementsAre("1", "room.lua"));
}

TEST_F(MiscFunctions, AScriptEnumerationIsDeclaredOnce) {
    Run("ScriptEnumSetValues('Mood', 'happy', 'sad')");
    Run("ScriptEnumSetValues('mood', 'angry')");
    const MetaClassDescription* type = MetaClassDescription::FindBySymbol("ScriptEnum:Mood");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetFullName(), "ScriptEnum:Mood");
    EXPECT_TRUE(type->GetFlags().Has(ClassFlag::kScriptEnum | ClassFlag::kRuntime));
    EXPECT_EQ(type->GetResourceTypeText(), "ScriptEnum");
    ASSERT_EQ(type->GetMembers().size(), 1u);
    const MetaMemberDescription& member = type->GetMembers().front();
    EXPECT_EQ(member.mName, "mCurValue");
    EXPECT_TRUE(member.mFlags.Has(MemberFlag::kScriptEnum | MemberFlag::kRuntime));
    std::vector<String> names;
    for (const MetaNamedValue& value : member.mNamedValues) names.push_back(value.mName);
    EXPECT_THAT(names, ElementsAre("happy", "sad"));

    Run("ScriptEnumSetValues('Empty')");
    ASSERT_NE(MetaClassDescription::FindBySymbol("ScriptEnum:Empty"), nullptr);
    EXPECT_TRUE(
        MetaClassDescription::FindBySymbol("ScriptEnum:Empty")->GetMembers().front().mNamedValues.empty());
}

TEST_F(MiscFunctions, NoteCategoriesAreAddedOnceWithTheirColours) {
    Run("NoteAddCategory('Bugs', {r = 1, g = 0.5, b = 0, a = 1}) NoteAddCategory('bugs', {r = 0})");
    const NoteCategory* bugs = NoteCategory::Find("Bugs");
    ASSERT_TRUE(bugs);
    EXPECT_EQ(bugs->mColor, (Color{1, 0.5f, 0, 1}));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Warning, Note Category with name \"bugs\" already exists"));
    Run("NoteAddCategory('Ideas', 'green') NoteAddCategory('Partial', {g = 1})");
    EXPECT_EQ(NoteCategory::Find("Ideas")->mColor, (Color{0, 0, 0, 1}));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Color parameter is not a lua table!"));
    EXPECT_EQ(NoteCategory::Find("Partial")->mColor, (Color{0, 1, 0, 0})) << "a missing field reads 0";
    NoteCategory::ClearAll();
}

// The registry files in a folder of the test's own, for as long as it lives.
struct ConfigHome {
    ConfigHome() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) mOld = old;
        setenv("XDG_CONFIG_HOME", mFolder.GetHostPath().c_str(), 1);
    }
    ConfigHome(const ConfigHome&) = delete;
    ~ConfigHome() {
        if (mOld) {
            setenv("XDG_CONFIG_HOME", mOld->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }

    TempFolder mFolder;
    std::optional<std::string> mOld;
};

TEST_F(MiscFunctions, InstallValuesComeFromTheMachinesKeyOfTheGame) {
    const ConfigHome home;
    const TempFolder& config = home.mFolder;
    config.Write("kestrune/machine.reg",
                 std::string("Software\\Kestrune Games\\Title\tInstall Location\tC:\\Games\\Title\n"
                             "Software\\Kestrune Games\\Title\tLanguage\tenglish\n"
                             "Software\\Kestrune Games\\Title\tManual\tmanual.pdf\n"
                             "Software\\Kestrune Games\\Title\tReadme\treadme.txt\n"
                             "Software\\Kestrune Games\\Title\tRegistration\tregister.exe\n"
                             "Software\\Kestrune Games\\Title\tUninstaller\tremove.exe\n"
                             "Software\\Kestrune Games\\Blank\tReadme\t\n"
                             "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tool.exe"
                             "\t\tC:\\Apps\\Tool\\tool.exe\n") +
                     // Texts of 1,023 characters, the most that is read, and of one more.
                     "Software\\Kestrune Games\\Most\tManual\t" + std::string(1023, 'm') + "\n" +
                     "Software\\Kestrune Games\\Over\tManual\t" + std::string(1024, 'm') + "\n" +
                     "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\most.exe\t\t" +
                     std::string(1017, 'm') + "\\m.exe\n" +
                     "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\over.exe\t\t" +
                     std::string(1018, 'm') + "\\m.exe\n");
    const std::pair<const char*, const char*> cases[] = {
        {"InstallGetPath('Title')", "C:\\Games\\"},
        {"InstallGetLanguage('Title')", "english"},
        {"InstallGetManual('Title')", "manual.pdf"},
        {"InstallGetReadme('Title')", "readme.txt"},
        {"InstallGetRegistration('Title')", "register.exe"},
        {"InstallGetUninstaller('Title')", "remove.exe"},
        {"tostring(InstallGetReadme('Blank'))", "nil"},
        {"tostring(InstallGetRegistration('Other'))", "nil"},
        // Another program's folder, from its registration.
        {"GetInstallPath('tool.exe')", "C:\\Apps\\Tool\\"},
        {"tostring(GetInstallPath('other.exe'))", "nil"},
        {"string.len(InstallGetManual('Most'))", "1023"},
        {"tostring(InstallGetManual('Over'))", "nil"},
        {"string.len(GetInstallPath('most.exe'))", "1018"},
        {"tostring(GetInstallPath('over.exe'))", "nil"},
    };
    for (const auto& [command, result] : cases) EXPECT_THAT(Run(command), ElementsAre(result)) << command;
}

// The registry functions keep numbers as 4-byte floats, texts, and Booleans as 4-byte words under the maker's
// key of the user; they read back what another program may have left there, as long as it fits.
TEST_F(MiscFunctions, TheRegistryKeepsNumbersTextsAndBooleansUnderTheMakersKey) {
    const ConfigHome config;
    const std::string before =
        "Software\\Kestrune Games\\Old\tSeven\t%07%00%00%00\t4\n"
        "Software\\Kestrune Games\\Old\tZero\t%00%00%00%00\t4\n"
        "Software\\Kestrune Games\\Old\tWide\t%00%00%00%00%00%00%00%00\t11\n"
        "Software\\Kestrune Games\\Old\tLong\t%00%00%00?%00\t3\n"
        "Software\\Kestrune Games\\Old\tCut\tab%00cd\n"
        "Software\\Kestrune Games\\Old\tMost\t" +
        std::string(1023, 'm') + "\nSoftware\\Kestrune Games\\Old\tOver\t" + std::string(1024, 'm') + "\n";
    config.mFolder.Write("kestrune/user.reg", before);
    Run("RegistrySetValue('Game', 'Volume', 0.5) RegistrySetValue('Game', 'Twelve', '12') "
        "RegistrySetValue('Game', 'Flag', true) RegistrySetValue('Game', 'Name', 'abc') "
        "RegistrySetValue('Game', 'Nothing')");
    EXPECT_EQ(config.mFolder.ReadText("kestrune/user.reg"),
              before +
                  "Software\\Kestrune Games\\Game\tVolume\t%00%00%00?\t3\n"
                  "Software\\Kestrune Games\\Game\tTwelve\t%00%00@A\t3\n"
                  "Software\\Kestrune Games\\Game\tFlag\t%01%00%00%00\t4\n"
                  "Software\\Kestrune Games\\Game\tName\tabc\n");
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Unsupported registry value type.\n"));
    const std::pair<const char*, const char*> cases[] = {
        {"RegistryKeyExists('Game')", "true"},
        {"RegistryKeyExists('Missing')", "false"},
        {"RegistryGetValue('Game', 'Volume')", "0.5"},
        {"type(RegistryGetValue('Game', 'Twelve'))", "number"},
        {"RegistryGetValue('Game', 'Flag')", "true"},
        {"RegistryGetValue('Game', 'Name')", "abc"},
        {"RegistryGetValue('Game', 'Nothing')", "nil"},
        {"RegistryGetValue('Old', 'Seven')", "true"},
        {"RegistryGetValue('Old', 'Zero')", "false"},
        {"RegistryGetValue('Old', 'Long')", "nil"},
        {"string.len(RegistryGetValue('Old', 'Cut'))", "2"},
        {"string.len(RegistryGetValue('Old', 'Most'))", "1023"},
        {"RegistryGetValue('Old', 'Over')", "nil"},
    };
    for (const auto& [command, result] : cases) EXPECT_THAT(Run(command), ElementsAre(result)) << command;
    EXPECT_THAT(mConsole.GetText(), Not(HasSubstr("Unable to open registry key")));
    EXPECT_THAT(Run("RegistryGetValue('Old', 'Wide')"), ElementsAre("nil"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Unsupported registry data type.\n"));
    EXPECT_THAT(Run("RegistryGetValue('Missing', 'Volume')"), ElementsAre("nil"));
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Unable to open registry key Software\\Kestrune Games\\Missing\n"));
}

// The platform's data are texts in the registry: a number is kept as its text, a table not at all, and a
// value never written reads as the empty text.
TEST_F(MiscFunctions, ThePlatformsDataAreTextsInTheRegistry) {
    const ConfigHome config;
    const std::pair<const char*, const char*> cases[] = {
        {"PlatformGlobalData_Set('Progress', 'Chapter', 3)", "true"},
        {"PlatformGlobalData_Set('Progress', 'Table', {})", "false"},
        {"type(PlatformGlobalData_Get('Progress', 'Chapter'))", "string"},
        {"PlatformGlobalData_Get('Progress', 'Chapter')", "3"},
        {"PlatformGlobalData_Get('Progress', 'Table')", ""},
        {"PlatformGlobalData_Get('Elsewhere', 'Chapter')", ""},
    };
    for (const auto& [command, result] : cases) EXPECT_THAT(Run(command), ElementsAre(result)) << command;
}

// Every function over one active scene with the agent Hero, and with objects that are gone: an agent
// destroyed, a controller completed and deleted, a scene closed.
// An argument's fields are read through the tables of its metatable, but no function there is called, since a
// script run in the middle of a conversion could take away what the function has read of its other arguments.
TEST_F(MiscFunctions, ArgumentsAreReadWithoutCallingTheFunctionsOfTheirMetatables) {
    const Handle<WalkBoxes> floor = CacheNew<WalkBoxes>("floor.wbox");
    Run("unloading = setmetatable({}, {__index = function() unloaded = true Unload('floor.wbox') end})");
    EXPECT_THAT(Run("WalkBoxesValidatePosition('floor.wbox', unloading)"), ElementsAre("false"));
    EXPECT_THAT(Run("unloaded"), ElementsAre("nil"));
    EXPECT_TRUE(floor.GetRecord()->GetObject());
    EXPECT_THAT(Run("VectorNormalize(setmetatable({}, {__index = setmetatable({}, {__index = {x = 3}})})).x"),
                ElementsAre("1"));
    // The first table of the chain that holds the field gives it, as a class gives it before the class that
    // it derives from.
    EXPECT_THAT(
        Run("VectorNormalize(setmetatable({}, {__index = setmetatable({x = 3}, {__index = {x = -3}})})).x"),
        ElementsAre("1"));
    // An index chain that comes back to its start is followed as far as the interpreter follows one.
    EXPECT_THAT(
        Run("local t = {} local meta = {__index = t} setmetatable(t, meta) return VectorNormalize(t).x"),
        ElementsAre("0"));
}

class AnyArguments : public ScriptFixture {
protected:
    AnyArguments() : ScriptFixture(GetScriptFunctionGroups()) {
        InstallAgentHooks();
        mhRoom = CacheNew<Scene>("room.scene");
        mhRoom.GetObject()->mName = "room.scene";
        mhRoom.GetObject()->Activate();
        Run("hero = AgentCreate('Hero', 'plain', {x = 1, y = 0, z = 0})");
        Run("deadAgent = AgentCreate('Dead', 'plain') AgentDestroy(deadAgent)");

        Ptr<PlaybackController> controller = new PlaybackController;
        controller->SetLength(1.0f);
        Push(controller.Get(), FindType<PlaybackController>(), "doneController");
        controller->Complete();
        controller = nullptr;
        PlaybackController::DeleteUnreferenced();

        Handle<Scene> closed = CacheNew<Scene>("closed.scene");
        closed.GetObject()->mName = "closed.scene";
        closed.GetObject()->Activate();
        Push(closed.GetObject(), FindType<Scene>(), "closedScene");
        Scene::QueueRemove("closed.scene");
        Scene::UpdatePendingOpen();
        // Out of the cache as well, so that nothing is left of it.
        mCache.RemoveObjectInfo(closed);
        closed.Clear();
    }
    ~AnyArguments() override {
        Scene::RemoveAll();
        PlaybackController::CompleteAll();
    }

    static void Push(void* object, const MetaClassDescription* type, const char* global) {
        ScriptManager::GetScriptObject(object, type)->PushTable(State());
        lua_setglobal(State(), global);
    }

    SceneModules mModules{mCache};
    HandleLock<Scene> mhRoom;
};

// Every function, with no arguments, arguments of the wrong kinds, numbers that are no numbers or too large
// for any field, objects that are gone and resources of the wrong class, from a main chunk and from a
// thread, raises no Lua error and leaves the sanitizers nothing to report.
TEST_F(AnyArguments, EveryFunctionTakesAnyArguments) {
    // A failed DialogRunAndWait still yields once, which only a thread outside pcall can do.
    const std::set<std::string_view> skipped = {"EngineQuit", "ResetSystemHardware", "Yield", "Sleep",
                                                "DialogRunAndWait"};
    const char* const argumentLists[] = {
        "",
        "{}, 'x', 1, true, nil",
        "0/0, 0/0, 0/0, 0/0",
        "1e30, -1e30, 2^31, 1/0, -1/0",
        "-2^31, 2^32, -1, 1e30, 0/0",
        "true, {x = 0/0, y = 1/0, z = -1e30}, 'x', {x = 2^31}",
        "deadAgent, deadAgent, deadAgent",
        "hero, deadAgent, 'Dead'",
        "doneController, doneController, 1",
        "closedScene, 'closed.scene', closedScene",
        "hero, closedScene, doneController, deadAgent",
        // Resources that exist, of another class than the one asked for.
        "'plain.prop', 'room.scene', 'plain.prop'",
        "hero, 'plain.prop', 'room.scene', 0/0",
    };
    // The objects are gone or out of play, but the script still holds them.
    EXPECT_THAT(Run("AgentExists('Dead'), type(deadAgent), ValidateK3Object(deadAgent)"),
                ElementsAre("false", "table", "false"));
    EXPECT_THAT(Run("ControllerIsPlaying(doneController), ValidateK3Object(doneController)"),
                ElementsAre("false", "false"));
    EXPECT_FALSE(Scene::FindScene("closed.scene"));
    EXPECT_THAT(Run("type(closedScene)"), ElementsAre("table"));
    int called = 0;
    for (const ScriptFunctionGroup* group : GetScriptFunctionGroups()) {
        for (const ScriptFunctionEntry& entry : group->mFunctions) {
            if (skipped.contains(entry.mName)) continue;
            Run("threadCalls = 0");
            for (const char* arguments : argumentLists) {
                const std::string call = std::string(entry.mName) + "(" + arguments + ")";
                EXPECT_EQ(
                    Run("pcall(" + std::string(entry.mName) + (*arguments ? ", " : "") + arguments + ")")
                        .at(0),
                    "true")
                    << call;
                ASSERT_EQ(luaL_loadstring(State(), ("callOk = pcall(function() " + call + " end)").c_str()),
                          0);
                EXPECT_EQ(lua_pcall(State(), 0, 0, 0), 0) << call;
                EXPECT_THAT(Run("callOk"), ElementsAre("true")) << call;
                Run("ThreadStart(function() " + call + " threadCalls = threadCalls + 1 end)");
            }
            for (int frame = 0; frame < 3; ++frame) ScriptManager::Update(0.1f);
            EXPECT_THAT(Run("threadCalls"), ElementsAre(std::to_string(std::size(argumentLists))))
                << entry.mName << " from a thread";
            ++called;
        }
    }
    EXPECT_GT(called, 700);
    // The thread functions yield, which only a thread can do; each takes the thread's turn of a frame.
    Run("ThreadStart(function() Yield() Yield({}, 1) Yield(0/0) Sleep() Sleep('x') Sleep(0/0) Sleep(-1e30) "
        "yielded = true end)");
    for (int i = 0; i < 8; ++i) ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("yielded"), ElementsAre("true"));
}

}  // namespace
}  // namespace kestrune
