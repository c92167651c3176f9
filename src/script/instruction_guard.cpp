// Stops a script that runs on without calling or returning from a Lua function. The guard is a count hook
// that looks every few thousand instructions; only once it has looked does it arm the call and return hooks,
// which end the count. So it costs next to nothing, never fires within the limit after a call, a return or
// a resume, and fires by one step after it. A script's own debug hook is called from it, so that no script
// can remove the guard.

#include <algorithm>

#include "script/script_host.h"

namespace kestrune {
namespace {

constexpr const char* kUserHookKey = "kestrune.userhook";

struct UserHook {
    int mMask = 0;
    int mCount = 0;
    int mCounted = 0;
};

UserHook& GetUserHook() {
    static UserHook hook;
    return hook;
}

// The guard looks every few thousand instructions, or as often as a script's own count hook asks.
void SetMask(lua_State* state, bool armed) {
    const UserHook& user = GetUserHook();
    int mask = LUA_MASKCOUNT | (user.mMask & (LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE));
    if (armed) mask |= LUA_MASKCALL | LUA_MASKRET;
    const int step = user.mCount > 0 ? std::min(user.mCount, ScriptHost::kGuardStep) : ScriptHost::kGuardStep;
    lua_sethook(state, lua_gethook(state), mask, step);
}

bool CallUserHook(lua_State* state, lua_Debug* info) {
    static constexpr const char* kEvents[] = {"call", "return", "line", "count", "tail return"};
    lua_getfield(state, LUA_REGISTRYINDEX, kUserHookKey);
    if (!lua_isfunction(state, -1)) {
        lua_pop(state, 1);
        return false;
    }
    lua_pushstring(state, kEvents[info->event]);
    if (info->event == LUA_HOOKLINE) {
        lua_pushinteger(state, info->currentline);
    } else {
        lua_pushnil(state);
    }
    lua_call(state, 2, 0);
    return true;
}

void Hook(lua_State* state, lua_Debug* info) {
    ScriptHost& host = GetScriptHost();
    UserHook& user = GetUserHook();
    if (info->event == LUA_HOOKCOUNT) {
        // The instructions since the last look, which a coroutine made before the script's count took counts
        // by the step it was made with.
        const int step = lua_gethookcount(state);
        if (user.mCount > 0 && (user.mCounted += step) >= user.mCount) {
            user.mCounted = 0;
            CallUserHook(state, info);
        }
        if (host.mGuardCount == 0) {
            host.mGuardCount = 1;
            SetMask(state, true);
        } else if ((host.mGuardCount += step) > ScriptHost::kGuardLimit) {
            host.mGuardCount = 0;
            SetMask(state, false);
            luaL_error(state, "LUA infinite loop detected!");
        }
        return;
    }
    if (info->event != LUA_HOOKLINE && host.mGuardCount > 0) {
        // Calls of C functions do not count.
        lua_getinfo(state, "S", info);
        if (info->what[0] != 'C') {
            host.mGuardCount = 0;
            SetMask(state, false);
        }
    }
    // A tail return is heard with the returns.
    const int event = info->event == LUA_HOOKTAILRET ? LUA_HOOKRET : info->event;
    if (user.mMask & (1 << event)) CallUserHook(state, info);
}

// debug.sethook and debug.gethook of scripts: the guard stays, and calls the script's hook. A thread given
// first takes the events; the guard of the one that calls is left as it is.
int SetHook(lua_State* state) {
    UserHook& user = GetUserHook();
    lua_State* target = lua_isthread(state, 1) ? lua_tothread(state, 1) : state;
    int argument = target == state ? 1 : 2;
    if (lua_isnoneornil(state, argument)) {
        lua_pushnil(state);
        lua_setfield(state, LUA_REGISTRYINDEX, kUserHookKey);
        user = {};
    } else {
        luaL_checktype(state, argument, LUA_TFUNCTION);
        const char* mask = luaL_optstring(state, argument + 1, "");
        user.mMask = 0;
        for (const char* c = mask; *c; ++c) {
            if (*c == 'c') user.mMask |= LUA_MASKCALL;
            if (*c == 'r') user.mMask |= LUA_MASKRET;
            if (*c == 'l') user.mMask |= LUA_MASKLINE;
        }
        user.mCount = LuaOptInt(state, argument + 2, 0);
        user.mCounted = 0;
        lua_pushvalue(state, argument);
        lua_setfield(state, LUA_REGISTRYINDEX, kUserHookKey);
    }
    SetMask(target, target == state && GetScriptHost().mGuardCount > 0);
    return 0;
}

// The hook, its mask and its count, so that a script can put back the hook that it found.
int GetHook(lua_State* state) {
    const UserHook& user = GetUserHook();
    lua_getfield(state, LUA_REGISTRYINDEX, kUserHookKey);
    if (lua_isnil(state, -1)) return 1;
    char mask[4] = {};
    int length = 0;
    if (user.mMask & LUA_MASKCALL) mask[length++] = 'c';
    if (user.mMask & LUA_MASKRET) mask[length++] = 'r';
    if (user.mMask & LUA_MASKLINE) mask[length++] = 'l';
    lua_pushlstring(state, mask, static_cast<std::size_t>(length));
    lua_pushinteger(state, user.mCount);
    return 3;
}

}  // namespace

void InstallInstructionGuard(lua_State* state) {
    GetUserHook() = {};
    GetScriptHost().mGuardCount = 0;
    lua_sethook(state, Hook, LUA_MASKCOUNT, ScriptHost::kGuardStep);
}

void ResetInstructionGuard() {
    GetScriptHost().mGuardCount = 0;
}

void InstallDebugHooks(lua_State* state) {
    SetTableFunctions(state, "debug", {{"sethook", SetHook}, {"gethook", GetHook}});
}

}  // namespace kestrune
