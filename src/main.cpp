// The engine. Its working folder is the game's folder; the arguments form its command line.

#include "api/script_groups.h"
#include "app/commands.h"
#include "app/game_engine.h"
#include "core/blowfish.h"
#include "engine/engine_options.h"
#include "platform/user_folders.h"

int main(int argc, char** argv) {
    using namespace kestrune;
    StartScriptStopwatch();
    (void)GetEngineCipher();
    GameEngine::SetExecutablePath(platform::GetExecutablePath());
    return GameEngine::Main(GameEngine::JoinArguments({argv + 1, static_cast<std::size_t>(argc - 1)}));
}
