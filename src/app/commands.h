// The command line is a small language: its first word names a command, and the other words are its
// arguments. With no command line the engine runs "LoadScript _boot.lua".

#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/string.h"

namespace kestrune {

class GameEngineCommand {
public:
    virtual ~GameEngineCommand() = default;
    virtual bool Execute(const std::vector<String>& arguments) = 0;

    // The game runs its command on a thread of its own when this is set.
    bool mbRunOnOwnThread = false;
    std::vector<String> mOutputLines;
};

namespace GameEngine {

inline constexpr std::string_view kDefaultCommandLine = "LoadScript _boot.lua";

// "Run", "LoadScript" and "SetLanguageDatabase", in that order.
void RegisterCommandBuilders();
void ClearCommandBuilders();
// The command named exactly by the first word, or none.
[[nodiscard]] std::unique_ptr<GameEngineCommand> CreateCommand(std::string_view name);

[[nodiscard]] bool CommandRunsOnThread(const std::optional<String>& commandLine);
// False for an empty text and for a command that fails; a first word that names no command is ignored.
bool ExecuteCommandLine(const std::optional<String>& commandLine, std::vector<String>& outputLines);

// Words are cut at blanks, tabs and line ends, and may be quoted with either quote.
[[nodiscard]] std::vector<String> SplitCommandLine(std::string_view text);

// One text of the arguments of a program: those that hold a separator are quoted.
[[nodiscard]] String JoinArguments(std::span<char* const> arguments);

}  // namespace GameEngine

}  // namespace kestrune
