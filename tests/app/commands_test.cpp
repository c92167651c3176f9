#include <gmock/gmock.h>

#include "app/commands.h"
#include "engine/engine_options.h"
#include "engine/hardware_exit.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(CommandLine, SplitsIntoWords) {
    using GameEngine::SplitCommandLine;
    EXPECT_THAT(SplitCommandLine("LoadScript \"a b/c.lua\" '' x"),
                ElementsAre("LoadScript", "a b/c.lua", "x"));
    EXPECT_THAT(SplitCommandLine("  Run\t\n"), ElementsAre("Run"));
    EXPECT_THAT(SplitCommandLine("a \"\" b"), ElementsAre("a", "", "b"));
    EXPECT_THAT(SplitCommandLine("a 'open ended"), ElementsAre("a", "'open ended"));
    EXPECT_THAT(SplitCommandLine(" \t "), IsEmpty());
}

TEST(CommandLine, RunsTheNamedCommand) {
    std::vector<String> output;
    GameEngine::RegisterCommandBuilders();
    EXPECT_FALSE(GameEngine::ExecuteCommandLine(String(), output));
    EXPECT_FALSE(GameEngine::ExecuteCommandLine(String("LoadScript"), output));
    EXPECT_FALSE(GameEngine::ExecuteCommandLine(String("SetLanguageDatabase"), output));
    EXPECT_TRUE(GameEngine::ExecuteCommandLine(String("loadscript x"), output));
    EXPECT_TRUE(GameEngine::ExecuteCommandLine(String(" \t"), output));
    EXPECT_FALSE(GameEngine::CommandRunsOnThread(String("Run")));
    GameEngine::ClearCommandBuilders();
}

TEST(CommandLine, JoinsArgumentsOfTheProgram) {
    char a[] = "LoadScript", b[] = "my game.lua";
    char* arguments[] = {a, b};
    EXPECT_EQ(GameEngine::JoinArguments(arguments), "LoadScript \"my game.lua\"");
}

TEST(HardwareExits, AResetWaitsUntilItIsEnabled) {
    using GameEngine::HardwareExit;
    HardwareExit& reset = GameEngine::GetHardwareExit(HardwareExit::Kind::eReset);
    GameEngine::EnableStartupHardwareExits(false);
    GameEngine::SetResetCode(GameEngine::kResetCodeReset);
    reset.Trigger();
    GameEngine::PollHardwareExits();
    EXPECT_FALSE(GameEngine::IsRestarting());
    GameEngine::EnableStartupHardwareExits(true);
    GameEngine::PollHardwareExits();
    EXPECT_TRUE(GameEngine::IsRestarting());
    EXPECT_FALSE(reset.IsTriggered());
    EXPECT_EQ(GameEngine::GetResetCode(), 2);
    GameEngine::SetRestarting(false);
    GameEngine::SetResetCode(GameEngine::kResetCodeStart);

    GameEngine::SetResetUserBit(3, true);
    GameEngine::SetResetUserBit(8, true);
    EXPECT_TRUE(GameEngine::GetResetUserBit(3));
    EXPECT_FALSE(GameEngine::GetResetUserBit(8));
    // The word lives for the process: its low bits may hold a sub-project set before this test.
    EXPECT_EQ(GameEngine::GetOptionWord() & ~0xFu, 0x810u);
    // The sub-project, 1 to 15, takes the low bits alone.
    for (const int index : {3, 5, 0, 16}) GameEngine::SetSubProjectIndex(index);
    EXPECT_EQ(GameEngine::GetOptionWord(), 0x815u);
}

}  // namespace
}  // namespace kestrune
