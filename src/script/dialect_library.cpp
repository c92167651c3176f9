// The library of the older dialect: sizes of arrays come from a field "n" or from a size that was set, and
// otherwise end at the first nil; the collector takes limits in kilobytes; and a few functions answer as they
// used to.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/random.h"
#include "script/dialect.h"
#include "script/lua.h"

namespace kestrune::ScriptDialect {
namespace {

// The sizes set on tables without a field "n", in a table with weak keys.
constexpr const char* kSizesKey = "kestrune.sizes";

void PushSizes(lua_State* state) {
    lua_getfield(state, LUA_REGISTRYINDEX, kSizesKey);
    if (lua_istable(state, -1)) return;
    lua_pop(state, 1);
    lua_newtable(state);
    lua_createtable(state, 0, 1);
    lua_pushliteral(state, "k");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, -2);
    lua_pushvalue(state, -1);
    lua_setfield(state, LUA_REGISTRYINDEX, kSizesKey);
}

int GetN(lua_State* state, int table) {
    lua_pushliteral(state, "n");
    lua_rawget(state, table);
    if (lua_isnumber(state, -1)) {
        const int n = LuaToInt(state, -1);
        lua_pop(state, 1);
        return n;
    }
    lua_pop(state, 1);
    PushSizes(state);
    lua_pushvalue(state, table);
    lua_rawget(state, -2);
    if (lua_isnumber(state, -1)) {
        const int n = LuaToInt(state, -1);
        lua_pop(state, 2);
        return n;
    }
    lua_pop(state, 2);
    int n = 1;
    for (;; ++n) {
        lua_rawgeti(state, table, n);
        const bool end = lua_isnil(state, -1);
        lua_pop(state, 1);
        if (end) break;
    }
    return n - 1;
}

void SetN(lua_State* state, int table, int n) {
    lua_pushliteral(state, "n");
    lua_rawget(state, table);
    const bool hasField = lua_isnumber(state, -1);
    lua_pop(state, 1);
    if (hasField) {
        lua_pushliteral(state, "n");
        lua_pushinteger(state, n);
        lua_rawset(state, table);
        return;
    }
    PushSizes(state);
    lua_pushvalue(state, table);
    lua_pushinteger(state, n);
    lua_rawset(state, -3);
    lua_pop(state, 1);
}

int CheckedN(lua_State* state) {
    luaL_checktype(state, 1, LUA_TTABLE);
    return GetN(state, 1);
}

int TableGetN(lua_State* state) {
    lua_pushinteger(state, CheckedN(state));
    return 1;
}

int TableSetN(lua_State* state) {
    luaL_checktype(state, 1, LUA_TTABLE);
    SetN(state, 1, LuaCheckInt(state, 2));
    return 0;
}

// A shift longer than this moves only the fields that the table holds, since a size that a script set, or a
// position that is no number, may lie some 2^31 indices beyond them.
constexpr long long kDirectShift = 1 << 16;

// The whole-number keys of the table from first to last, in ascending order.
std::vector<int> KeysBetween(lua_State* state, int table, int first, int last) {
    std::vector<int> keys;
    lua_pushnil(state);
    while (lua_next(state, table)) {
        lua_pop(state, 1);
        if (lua_type(state, -1) != LUA_TNUMBER) continue;
        const lua_Number key = lua_tonumber(state, -1);
        if (key >= first && key <= last && key == std::floor(key)) keys.push_back(static_cast<int>(key));
    }
    std::ranges::sort(keys);
    return keys;
}

void MoveField(lua_State* state, int table, int from, int to) {
    lua_rawgeti(state, table, from);
    lua_rawseti(state, table, to);
}

void ClearField(lua_State* state, int table, int index) {
    lua_pushnil(state);
    lua_rawseti(state, table, index);
}

// Moves the fields from first to last - 1 one index up; the field at first is left as it was, or nil.
void ShiftUp(lua_State* state, int table, int first, int last) {
    // Counted from above, so that no index goes past the smallest one.
    if (static_cast<long long>(last) - first <= kDirectShift) {
        for (int i = last; i > first; --i) MoveField(state, table, i - 1, i);
        return;
    }
    const std::vector<int> keys = KeysBetween(state, table, first, last);
    for (std::size_t i = keys.size(); i-- > 0;) {
        const int key = keys[i];
        if (key < last) MoveField(state, table, key, key + 1);
        // Cleared unless the field below it is there, which a later turn moves up into it.
        if (i == 0 || keys[i - 1] + 1 != key) ClearField(state, table, key);
    }
}

// Moves the fields from first + 1 to last one index down, and clears the field at last.
void ShiftDown(lua_State* state, int table, int first, int last) {
    if (static_cast<long long>(last) - first <= kDirectShift) {
        for (int i = first; i < last; ++i) MoveField(state, table, i + 1, i);
        ClearField(state, table, last);
        return;
    }
    const std::vector<int> keys = KeysBetween(state, table, first, last);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int key = keys[i];
        if (key > first) MoveField(state, table, key, key - 1);
        if (i + 1 == keys.size() || keys[i + 1] - 1 != key) ClearField(state, table, key);
    }
}

int TableInsert(lua_State* state) {
    int value = lua_gettop(state);
    const int size = CheckedN(state);
    // A size at the largest index leaves no index to insert at.
    if (size == std::numeric_limits<int>::max()) return luaL_error(state, "table overflow");
    int n = size + 1;
    int position = n;
    if (value != 2) {
        position = LuaCheckInt(state, 2);
        if (position > n) n = position;
        value = 3;
    }
    SetN(state, 1, n);
    ShiftUp(state, 1, position, n);
    lua_pushvalue(state, value);
    lua_rawseti(state, 1, position);
    return 0;
}

int TableRemove(lua_State* state) {
    const int n = CheckedN(state);
    const int position = LuaOptInt(state, 2, n);
    if (n <= 0) return 0;
    SetN(state, 1, n - 1);
    lua_rawgeti(state, 1, position);
    ShiftDown(state, 1, position, n);
    return 1;
}

int TableConcat(lua_State* state) {
    std::size_t separatorLength = 0;
    const char* separator = luaL_optlstring(state, 2, "", &separatorLength);
    luaL_checktype(state, 1, LUA_TTABLE);
    const int first = LuaOptInt(state, 3, 1);
    const int last = lua_isnoneornil(state, 4) ? GetN(state, 1) : LuaCheckInt(state, 4);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    const auto addField = [&](int i) {
        lua_rawgeti(state, 1, i);
        luaL_argcheck(state, lua_isstring(state, -1), 1, "table contains non-strings");
        luaL_addvalue(&buffer);
    };
    // The last field is added after the loop, so that no index is counted past it, the largest among them.
    for (int i = first; i < last; ++i) {
        addField(i);
        luaL_addlstring(&buffer, separator, separatorLength);
    }
    if (first <= last) addField(last);
    luaL_pushresult(&buffer);
    return 1;
}

// Sorts a copy of the counted elements with the interpreter's sort, and puts them back.
int TableSort(lua_State* state) {
    const int n = CheckedN(state);
    const bool hasComparison = !lua_isnoneornil(state, 2);
    lua_settop(state, 2);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_createtable(state, n, 0);
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(state, 1, i);
        lua_rawseti(state, -2, i);
    }
    lua_pushvalue(state, -1);
    lua_insert(state, 3);  // The copy stays below the call.
    if (hasComparison) {
        lua_pushvalue(state, 2);
    } else {
        lua_pushnil(state);
    }
    lua_call(state, 2, 0);
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(state, 3, i);
        lua_rawseti(state, 1, i);
    }
    return 0;
}

int TableForeachi(lua_State* state) {
    const int n = CheckedN(state);
    luaL_checktype(state, 2, LUA_TFUNCTION);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(state, 2);
        lua_pushinteger(state, i);
        lua_rawgeti(state, 1, i);
        lua_call(state, 2, 1);
        if (!lua_isnil(state, -1)) return 1;
        lua_pop(state, 1);
    }
    return 0;
}

int Unpack(lua_State* state) {
    const int n = CheckedN(state);
    const int first = LuaOptInt(state, 2, 1);
    const int last = LuaOptInt(state, 3, n);
    if (first > last) return 0;
    const long long count = static_cast<long long>(last) - first + 1;
    if (count >= std::numeric_limits<int>::max() || !lua_checkstack(state, static_cast<int>(count)))
        return luaL_error(state, "too many results to unpack");
    for (int i = first; i <= last; ++i) lua_rawgeti(state, 1, i);
    return static_cast<int>(count);
}

// The threshold of the host, in kilobytes: it collects when the heap is three quarters full.
int HostThresholdKilobytes(lua_State* state) {
    lua_getfield(state, LUA_REGISTRYINDEX, "kestrune.threshold");
    const int threshold = LuaToInt(state, -1);
    lua_pop(state, 1);
    return threshold;
}

int CollectGarbage(lua_State* state) {
    // The newer options still work.
    if (lua_type(state, 1) == LUA_TSTRING && !lua_isnumber(state, 1)) {
        lua_pushvalue(state, lua_upvalueindex(1));
        lua_insert(state, 1);
        lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
        return lua_gettop(state);
    }
    const int limit = LuaOptInt(state, 1, 0);
    if (limit <= lua_gc(state, LUA_GCCOUNT, 0)) lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}

int GcInfo(lua_State* state) {
    lua_pushinteger(state, lua_gc(state, LUA_GCCOUNT, 0));
    lua_pushinteger(state, HostThresholdKilobytes(state));
    return 2;
}

// What the function of a substitution gives is put in when it is a text or a number; anything else, true or a
// table as well as nil, puts in nothing.
int OrEmpty(lua_State* state) {
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    if (!lua_isstring(state, -1)) {
        lua_pop(state, 1);
        lua_pushliteral(state, "");
    }
    return 1;
}

int GSub(lua_State* state) {
    if (lua_isfunction(state, 3)) {
        lua_pushvalue(state, 3);
        lua_pushcclosure(state, OrEmpty, 1);
        lua_replace(state, 3);
    }
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

int Assert(lua_State* state) {
    luaL_checkany(state, 1);
    if (!lua_toboolean(state, 1))
        return luaL_error(state, "%s", luaL_optstring(state, 2, "assertion failed!"));
    lua_settop(state, 1);
    return 1;
}

double NextFraction() {
    return static_cast<double>(Random::Next() % Random::kMax) / Random::kMax;
}

int MathRandom(lua_State* state) {
    const double r = NextFraction();
    switch (lua_gettop(state)) {
    case 0:
        lua_pushnumber(state, static_cast<float>(r));
        break;
    case 1: {
        const int high = LuaCheckInt(state, 1);
        luaL_argcheck(state, 1 <= high, 1, "interval is empty");
        lua_pushnumber(state, std::floor(r * high) + 1);
        break;
    }
    case 2: {
        const int low = LuaCheckInt(state, 1);
        const int high = LuaCheckInt(state, 2);
        luaL_argcheck(state, low <= high, 2, "interval is empty");
        // In floating point, since the widest interval has more numbers than an int.
        lua_pushnumber(state, std::floor(r * (static_cast<double>(high) - low + 1)) + low);
        break;
    }
    default:
        return luaL_error(state, "wrong number of arguments");
    }
    return 1;
}

// The seed is the low 32 bits of the whole number, so that a count of seconds of the clock, beyond an int
// from 2038 on, still seeds each second apart; what is no number, or endless, seeds as the lowest int.
int MathRandomSeed(lua_State* state) {
    const double low = std::fmod(std::trunc(luaL_checknumber(state, 1)), 4294967296.0);
    Random::Seed(static_cast<std::uint32_t>(std::isfinite(low) ? static_cast<std::int64_t>(low) : INT32_MIN));
    return 0;
}

// A generic `for` over a table walks it with `next`, from the key that its third value gives, or from the
// start without one; the second value is dropped.
int ForIn(lua_State* state) {
    if (lua_istable(state, 1)) {
        lua_settop(state, 3);
        lua_remove(state, 2);
        lua_getglobal(state, "next");
        lua_insert(state, 1);
        return 3;
    }
    return lua_gettop(state);
}

void Wrap(lua_State* state, const char* table, const char* name, lua_CFunction wrapper) {
    lua_getglobal(state, table);
    lua_getfield(state, -1, name);
    lua_pushcclosure(state, wrapper, 1);
    lua_setfield(state, -2, name);
    lua_pop(state, 1);
}

}  // namespace

void OpenLibrary(lua_State* state) {
    lua_pushliteral(state, "Lua 5.0");
    lua_setglobal(state, "_VERSION");

    Wrap(state, "table", "sort", TableSort);
    SetTableFunctions(state, "table",
                      {{"getn", TableGetN},
                       {"setn", TableSetN},
                       {"insert", TableInsert},
                       {"remove", TableRemove},
                       {"concat", TableConcat},
                       {"foreachi", TableForeachi}});
    Wrap(state, "string", "gsub", GSub);
    SetTableFunctions(state, "math", {{"random", MathRandom}, {"randomseed", MathRandomSeed}});

    lua_getglobal(state, "collectgarbage");
    lua_pushcclosure(state, CollectGarbage, 1);
    lua_setglobal(state, "collectgarbage");
    lua_register(state, "gcinfo", GcInfo);
    lua_register(state, "unpack", Unpack);
    lua_register(state, "assert", Assert);
    lua_register(state, kForInFunction, ForIn);

    lua_getglobal(state, "package");
    lua_getfield(state, -1, "loadlib");
    lua_setglobal(state, "loadlib");
    lua_pop(state, 1);
}

}  // namespace kestrune::ScriptDialect
