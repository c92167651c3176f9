// The groups of script functions, in the order in which a fresh script state registers them.

#pragma once

#include <span>

#include "script/script_function.h"

namespace kestrune {

extern ScriptFunctionGroup gLuaMisc;
extern ScriptFunctionGroup gLuaPlaybackController;
extern ScriptFunctionGroup gLuaThread;

[[nodiscard]] std::span<const ScriptFunctionGroup* const> GetScriptFunctionGroups();

// Sets the mark that the stopwatch functions measure from; the program calls it as it starts.
void StartScriptStopwatch();

}  // namespace kestrune
