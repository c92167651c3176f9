// A bound function that takes a vector and answers one, called 10,000 times from a Lua loop: through the
// engine's argument reader and result writer, against a binding written by hand on the bare interface.

#include <benchmark/benchmark.h>

#include "script/lua.h"
#include "script/script_function.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

constexpr const char* kLoop =
    "local v = {x = 1, y = 2, z = 3} for i = 1, 10000 do v = Scale(v) end return v.z";

int ScaleEngine(ScriptCall& call) {
    const Vector3 v = call.Vector(1);
    return call.Return(Vector3{v.x * 0.5f, v.y * 0.5f, v.z + 1.0f});
}

int ScaleByHand(lua_State* state) {
    lua_getfield(state, 1, "x");
    lua_getfield(state, 1, "y");
    lua_getfield(state, 1, "z");
    const auto x = static_cast<float>(lua_tonumber(state, -3));
    const auto y = static_cast<float>(lua_tonumber(state, -2));
    const auto z = static_cast<float>(lua_tonumber(state, -1));
    lua_settop(state, 0);
    lua_createtable(state, 0, 3);
    lua_pushnumber(state, x * 0.5f);
    lua_setfield(state, -2, "x");
    lua_pushnumber(state, y * 0.5f);
    lua_setfield(state, -2, "y");
    lua_pushnumber(state, z + 1.0f);
    lua_setfield(state, -2, "z");
    return 1;
}

ScriptFunctionEntry gFunctions[] = {{"Scale", Bind<ScaleEngine>}};
ScriptFunctionGroup gGroup{"LuaBench", gFunctions};
const ScriptFunctionGroup* const gGroups[] = {&gGroup};

void RunLoop(benchmark::State& state, lua_CFunction scale) {
    ScriptManager::SetFunctionGroups(gGroups);
    ScriptManager::Init();
    lua_State* lua = ScriptManager::GetLuaState();
    if (scale) lua_register(lua, "Scale", scale);
    luaL_loadstring(lua, kLoop);
    const int loop = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, loop);
        if (lua_pcall(lua, 0, 1, 0) != 0 || lua_tonumber(lua, -1) <= 3) state.SkipWithError("no result");
        lua_settop(lua, 0);
    }
    ScriptManager::Shutdown();
}

void Engine(benchmark::State& state) {
    RunLoop(state, nullptr);
}

void Baseline(benchmark::State& state) {
    RunLoop(state, ScaleByHand);
}

BENCHMARK(Engine)->Name("ScriptCall/engine");
BENCHMARK(Baseline)->Name("ScriptCall/baseline");

}  // namespace
}  // namespace kestrune
