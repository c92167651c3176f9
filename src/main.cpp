// The engine. Its working folder is the game's folder; the arguments form its command line.

#include "api/script_groups.h"
#include "app/commands.h"
#include "app/game_engine.h"
#include "core/blowfish.h"
#include "engine/engine_options.h"
#include "platform/diagnostics.h"
#include "platform/user_folders.h"

#ifdef KESTRUNE_SANITIZE
// The leak checker misreads the bounds of a loaded library's thread-local block that begins 16 bytes into a
// page, as the graphics driver's code generator can have, and its tracer then crashes at the exit. Without
// the interception it leaves those blocks out, which can only make it report more.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv) {
    using namespace kestrune;
    // A log piped to a program that has ended must not end the game, nor a save past the limit on the size of
    // files, and a log that goes nowhere must not go into the first files that the game opens. A closed
    // terminal ends the game as closing its window does.
    platform::OpenMissingStandardStreams();
    platform::IgnoreClosedPipes();
    platform::IgnoreFileSizeLimit();
    platform::EndAtHangUpAsAtTerminate();
    StartScriptStopwatch();
    (void)GetEngineCipher();
    GameEngine::SetExecutablePath(platform::GetExecutablePath());
    return GameEngine::Main(GameEngine::JoinArguments({argv + 1, static_cast<std::size_t>(argc - 1)}));
}
