// How a script thread waits for a controller to end: shared by the groups whose functions play and wait.

#pragma once

struct lua_State;

namespace kestrune {

class PlaybackController;

// Puts the calling thread to sleep until the controller ends, keeping the controller alive meanwhile, and
// answers what the bound function returns. Outside a thread that may sleep it writes the refusal and
// returns at once.
int WaitForControllerEnd(lua_State* state, PlaybackController& controller);

}  // namespace kestrune
