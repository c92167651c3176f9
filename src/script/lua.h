// The interpreter's interface. The library is built as C++, so that its errors unwind through destructors;
// no other exception may cross it, and no bound function catches everything.

#pragma once

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <initializer_list>

#include "core/math/scalar.h"

namespace kestrune {

// Whole numbers of the libraries, toward zero, as every number that a script gives: what does not fit in an
// int, or is no number, gives the lowest int. The check and the option raise the library's own errors.
inline int LuaToInt(lua_State* state, int index) {
    return TruncateToInt(lua_tonumber(state, index));
}
inline int LuaCheckInt(lua_State* state, int index) {
    return TruncateToInt(luaL_checknumber(state, index));
}
inline int LuaOptInt(lua_State* state, int index, int fallback) {
    return lua_isnoneornil(state, index) ? fallback : LuaCheckInt(state, index);
}

// Puts the functions into the global table of that name, over any of their names that it holds.
inline void SetTableFunctions(lua_State* state, const char* table,
                              std::initializer_list<luaL_Reg> functions) {
    lua_getglobal(state, table);
    for (const luaL_Reg& function : functions) {
        lua_pushcfunction(state, function.func);
        lua_setfield(state, -2, function.name);
    }
    lua_pop(state, 1);
}

}  // namespace kestrune
