// The life of the engine in one process: the restart loop, start-up, the run of the command line, the
// application loop with its frames, and shutdown. Start-up, the frame and shutdown are plain lists of calls,
// each layer's in its place.

#pragma once

#include <optional>

#include "core/string.h"

namespace kestrune {

class GameWindow;

namespace GameEngine {

// The restart loop: answers the process's exit code.
int Main(const String& commandLine);

// Every layer's types and agent modules, lowest layer first; start-up calls it, and so do the tools that
// write game data.
void RegisterAllTypes();

// False when the start-up ended early, and no command line runs.
bool Initialize(const String& commandLine);
void Shutdown();

// Runs the game: the command line, or with none the application loop. Answers the run result.
int Run(const std::optional<String>& commandLine);
int RunCommandLine();

void CreateGameWindow();
[[nodiscard]] GameWindow* GetGameWindow();

// One frame; false once no window is shown.
bool Loop();
// Draws and presents; false when nothing was presented.
bool RenderFrame();

}  // namespace GameEngine

namespace Application {

void Init();
// Steps until the quit message comes.
int Run();
bool Step();
void PumpMessages();
bool ShowCursor(bool show);
void Shutdown();

}  // namespace Application

}  // namespace kestrune
