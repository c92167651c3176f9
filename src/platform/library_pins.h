// Keeps every shared library that is loaded now loaded until the process ends. Graphics drivers that are
// unloaded when their last context goes take with them the globals that still point at what they allocated,
// and a leak checker then blames the engine; pinned, they stay as a running game has them.

#pragma once

namespace kestrune::platform {

void PinLoadedLibraries();

}  // namespace kestrune::platform
