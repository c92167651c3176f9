#include "script/host_paths.h"

#include <string>

#include "platform/path.h"
#include "script/lua.h"

namespace kestrune {
namespace {

// The arguments that name files are resolved; a name that cannot exist here stays as it is, and fails.
int CallWithResolvedPaths(lua_State* state) {
    const int paths = static_cast<int>(lua_tointeger(state, lua_upvalueindex(2)));
    for (int index = 1; index <= paths && index <= lua_gettop(state); ++index) {
        if (lua_type(state, index) != LUA_TSTRING) continue;
        const std::string host = platform::ToHostPath(lua_tostring(state, index));
        if (host.empty()) continue;
        lua_pushlstring(state, host.data(), host.size());
        lua_replace(state, index);
    }
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

void Wrap(lua_State* state, const char* library, const char* function, int paths) {
    lua_getglobal(state, library);
    if (!lua_istable(state, -1)) return lua_pop(state, 1);
    lua_getfield(state, -1, function);
    if (!lua_isfunction(state, -1)) return lua_pop(state, 2);
    lua_pushinteger(state, paths);
    lua_pushcclosure(state, CallWithResolvedPaths, 2);
    lua_setfield(state, -2, function);
    lua_pop(state, 1);
}

}  // namespace

void RouteFilePathsThroughResolver(lua_State* state) {
    Wrap(state, "io", "open", 1);
    Wrap(state, "io", "lines", 1);
    Wrap(state, "io", "input", 1);
    Wrap(state, "io", "output", 1);
    Wrap(state, "os", "remove", 1);
    Wrap(state, "os", "rename", 2);
}

}  // namespace kestrune
