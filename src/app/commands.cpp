#include "app/commands.h"

#include <functional>

#include "app/game_engine.h"
#include "engine/engine_state.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

constexpr std::string_view kSeparators = " \t\n\r";

class Cmd_GameEngineRun final : public GameEngineCommand {
public:
    bool Execute(const std::vector<String>&) override {
        GameEngine::Run(std::nullopt);
        return true;
    }
};

class Cmd_LoadScript final : public GameEngineCommand {
public:
    bool Execute(const std::vector<String>& arguments) override {
        if (arguments.empty()) return false;
        ScriptManager::SetPendingScript(arguments.front());
        GameEngine::Run(std::nullopt);
        return true;
    }
};

// The name reaches the script function as a value, never as script text.
class Cmd_SetLanguageDatabase final : public GameEngineCommand {
public:
    bool Execute(const std::vector<String>& arguments) override {
        if (arguments.empty()) return false;
        if (!ScriptManager::IsRunning()) ScriptManager::Init();
        ScriptManager::CallFunctionWithString("LanguageSetDatabase", arguments.front());
        return true;
    }
};

struct CommandBuilder {
    String mName;
    std::function<std::unique_ptr<GameEngineCommand>()> mCreate;
};

std::vector<CommandBuilder>& GetBuilders() {
    static std::vector<CommandBuilder> builders;
    return builders;
}

template <class Command>
CommandBuilder MakeBuilder(std::string_view name) {
    return {String(name), [] { return std::make_unique<Command>(); }};
}

String Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSeparators);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kSeparators);
    return String(text.substr(first, last - first + 1));
}

}  // namespace

namespace GameEngine {

void RegisterCommandBuilders() {
    GetBuilders().push_back(MakeBuilder<Cmd_GameEngineRun>("Run"));
    GetBuilders().push_back(MakeBuilder<Cmd_LoadScript>("LoadScript"));
    GetBuilders().push_back(MakeBuilder<Cmd_SetLanguageDatabase>("SetLanguageDatabase"));
}

void ClearCommandBuilders() {
    GetBuilders().clear();
}

std::unique_ptr<GameEngineCommand> CreateCommand(std::string_view name) {
    for (const CommandBuilder& builder : GetBuilders())
        if (builder.mName == name) return builder.mCreate();
    return nullptr;
}

bool CommandRunsOnThread(const std::optional<String>& commandLine) {
    if (!commandLine) return false;
    const std::unique_ptr<GameEngineCommand> command =
        CreateCommand(commandLine->substr(0, commandLine->find(' ')));
    return command && command->mbRunOnOwnThread;
}

bool ExecuteCommandLine(const std::optional<String>& commandLine, std::vector<String>& outputLines) {
    outputLines.clear();
    if (!commandLine || commandLine->empty()) return false;
    std::vector<String> words = SplitCommandLine(*commandLine);
    if (words.empty()) return true;
    for (String& word : words) word.ReplaceForwardSlashes();

    std::unique_ptr<GameEngineCommand> command = CreateCommand(words.front());
    if (!command) return true;
    const bool done = command->Execute({words.begin() + 1, words.end()});
    outputLines = command->mOutputLines;
    return done;
}

std::vector<String> SplitCommandLine(std::string_view text) {
    std::vector<String> words;
    std::size_t position = 0;
    while (true) {
        position = text.find_first_not_of(kSeparators, position);
        if (position == std::string_view::npos) break;
        const char first = text[position];
        if (first == '"' || first == '\'') {
            const std::size_t closing = text.find(first, position + 1);
            if (closing == std::string_view::npos) {
                // An opening quote without a closing one stays in the word.
                if (String word = Trimmed(text.substr(position)); !word.empty()) words.push_back(word);
                break;
            }
            String word = Trimmed(text.substr(position + 1, closing - position - 1));
            if (first == '"' || !word.empty()) words.push_back(std::move(word));
            position = closing + 1;
            continue;
        }
        const std::size_t end = text.find_first_of(kSeparators, position + 1);
        if (String word = Trimmed(text.substr(position, end - position)); !word.empty())
            words.push_back(word);
        if (end == std::string_view::npos) break;
        position = end + 1;
    }
    return words;
}

String JoinArguments(std::span<char* const> arguments) {
    String text;
    for (const char* argument : arguments) {
        const std::string_view word(argument);
        if (!text.empty()) text += ' ';
        if (word.empty() || word.find_first_of(kSeparators) != std::string_view::npos) {
            text += '"' + String(word) + '"';
        } else {
            text += word;
        }
    }
    return text;
}

}  // namespace GameEngine

}  // namespace kestrune
