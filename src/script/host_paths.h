// Lua's own file functions take the paths that scripts build from the engine's directories: lower case, with
// backslashes. They reach the host through the one resolver of host paths, like every other path.

#pragma once

struct lua_State;

namespace kestrune {

// Wraps io.open, io.lines, io.input, io.output, os.remove and os.rename of the state.
void RouteFilePathsThroughResolver(lua_State* state);

}  // namespace kestrune
