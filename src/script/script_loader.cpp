// Every script comes through one loader: the name with the extension "lenc", found through the file system,
// read whole, deciphered in its whole blocks, and compiled in the older dialect. The loader functions of
// scripts (`dofile`, `loadfile`, `require`, `loadstring` and `load`) go through it too.

#include <cerrno>
#include <cstring>

#include "core/blowfish.h"
#include "core/console.h"
#include "engine/engine_state.h"
#include "engine/preference_keys.h"
#include "files/directory.h"
#include "files/file_system.h"
#include "script/dialect.h"
#include "script/script_host.h"

namespace kestrune {
namespace {

// The file of a script: the extension of its file name, whatever it was, becomes "lenc". The dots of its
// folders are no extension.
String EncipheredName(std::string_view name) {
    const std::size_t fileName = name.find_last_of("\\/") + 1;
    return String(name.substr(0, fileName)) + String(name.substr(fileName)).SetExtension("lenc");
}

std::optional<Bytes> ReadScript(std::string_view name) {
    if (!FileSysBase::Get()) return std::nullopt;
    std::optional<Bytes> bytes = GetFileSystem().ReadFile(EncipheredName(name));
    if (bytes) GetEngineCipher().DecryptWholeBlocks(*bytes);
    return bytes;
}

int LoadString(lua_State* state) {
    std::size_t size = 0;
    const char* text = luaL_checklstring(state, 1, &size);
    const char* chunkName = luaL_optstring(state, 2, text);
    if (ScriptDialect::Load(state, {text, size}, chunkName) == 0) return 1;
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
}

// `load` with a function that gives the chunk in pieces. They gather in the script heap, so that a reader
// that never ends fails as that heap fills.
int LoadPieces(lua_State* state) {
    luaL_checktype(state, 1, LUA_TFUNCTION);
    const char* chunkName = luaL_optstring(state, 2, "=(load)");
    lua_settop(state, 2);
    luaL_Buffer pieces;
    luaL_buffinit(state, &pieces);
    for (;;) {
        lua_pushvalue(state, 1);
        lua_call(state, 0, 1);
        if (lua_isnil(state, -1)) break;
        if (!lua_isstring(state, -1)) return luaL_error(state, "reader function must return a string");
        if (lua_objlen(state, -1) == 0) break;
        luaL_addvalue(&pieces);
    }
    lua_pop(state, 1);
    luaL_pushresult(&pieces);
    std::size_t size = 0;
    const char* chunk = lua_tolstring(state, -1, &size);
    if (ScriptDialect::Load(state, {chunk, size}, chunkName) == 0) return 1;
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
}

int LoadFileFunction(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    if (ScriptManager::LoadFile(state, name) == 0) return 1;
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
}

int DoFile(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    const int top = lua_gettop(state);
    if (ScriptManager::LoadFile(state, name) != 0) return lua_error(state);
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state) - top;
}

// `require` of the older dialect: the patterns of LUA_PATH, the table _LOADED and the global _REQUIREDNAME.
int Require(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    lua_settop(state, 1);
    lua_getglobal(state, "_LOADED");
    if (!lua_istable(state, 2)) {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setglobal(state, "_LOADED");
    }
    lua_getfield(state, 2, name);
    if (lua_toboolean(state, -1)) return 1;
    lua_pop(state, 1);

    lua_getglobal(state, "LUA_PATH");
    const String path = lua_isstring(state, -1) ? String(lua_tostring(state, -1)) : String("?;?.lua");
    lua_pop(state, 1);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == String::npos) end = path.size();
        String candidate = path.substr(start, end - start);
        candidate.ReplaceAll("?", name);
        start = end + 1;
        if (!ScriptManager::HasScript(candidate)) continue;

        if (ScriptManager::LoadFile(state, candidate) != 0) return lua_error(state);
        lua_getglobal(state, "_REQUIREDNAME");
        lua_insert(state, -2);
        lua_pushstring(state, name);
        lua_setglobal(state, "_REQUIREDNAME");
        // The name of the module that required this one comes back also when this one fails.
        const int status = lua_pcall(state, 0, 1, 0);
        lua_insert(state, -2);
        lua_setglobal(state, "_REQUIREDNAME");
        if (status != 0) return lua_error(state);
        if (lua_isnil(state, -1)) {
            lua_pop(state, 1);
            lua_pushboolean(state, 1);
        }
        lua_pushvalue(state, -1);
        lua_setfield(state, 2, name);
        return 1;
    }
    return luaL_error(state, "could not load package `%s' from path `%s'", name, path.c_str());
}

}  // namespace

void InstallLoaderFunctions(lua_State* state) {
    lua_register(state, "loadstring", LoadString);
    lua_register(state, "load", LoadPieces);
    lua_register(state, "loadfile", LoadFileFunction);
    lua_register(state, "dofile", DoFile);
    lua_register(state, "require", Require);
    lua_newtable(state);
    lua_setglobal(state, "_LOADED");
}

// The file system reads a file by its name alone, from whichever folder holds it.
bool ScriptManager::HasScript(std::string_view name) {
    return !name.empty() && FileSysBase::Get() &&
           GetFileSystem().HasFileNamed(GetBareFileName(EncipheredName(name)));
}

int ScriptManager::LoadFile(lua_State* state, std::string_view name) {
    const String chunkName = "@" + String(name);
    std::optional<Bytes> script = ReadScript(name);
    if (!script) {
        lua_pushfstring(state, "cannot read %s: %s", chunkName.c_str() + 1, std::strerror(ENOENT));
        return LUA_ERRFILE;
    }
    return ScriptDialect::Load(state, AsText(*script), chunkName.c_str());
}

bool ScriptManager::DoLoad(std::string_view name) {
    ScriptHost& host = GetScriptHost();
    lua_State* state = host.mpMainState;
    if (!state) return false;
    int status = LUA_ERRRUN;
    RunProtected(state, [&](lua_State* inner) {
        const int top = lua_gettop(inner);
        status = LoadFile(inner, name);
        if (status == 0) status = lua_pcall(inner, 0, LUA_MULTRET, 0);
        if (status != 0) {
            lua_getglobal(inner, "_ALERT");
            lua_pushvalue(inner, -2);
            lua_pcall(inner, 1, 0, 0);
        }
        lua_settop(inner, top);

        lua_getglobal(inner, "OnSetupAgent");
        host.mAgentSetupCallbacks.push_back(MakeReference(inner));
        lua_getglobal(inner, "ksSetErrorOnGlobalCreation");
        if (lua_pcall(inner, 0, 0, 0) != 0) {
            Log(Channel::kScriptError, "{}\n", lua_isstring(inner, -1) ? lua_tostring(inner, -1) : "");
        }
    });

    if (status != 0) {
        Log(Channel::kScriptOutput, "ScriptManager::DoLoad:\"{}\" failed to load.\n", name);
        return false;
    }
    host.mCurrentScript = String(name);
    return true;
}

void ScriptManager::RunSystemFile() {
    lua_State* state = GetLuaState();
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!state || !preferences || !FileSysBase::Get()) return;
    const String name = preferences->Get<String>(kLUASystemFile);
    if (!HasScript(name)) return;
    RunProtected(state, [&](lua_State* inner) {
        lua_getglobal(inner, "ksDoSystemFile");
        lua_pushstring(inner, name.c_str());
        if (lua_pcall(inner, 1, 0, 0) != 0) {
            Log(Channel::kScriptError, "{}\n", lua_isstring(inner, -1) ? lua_tostring(inner, -1) : "");
        }
    });
}

void ScriptManager::StartProjectScript() {
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!preferences) return;
    const String name = preferences->Get<String>(kProjectScript);
    if (name.empty()) return;
    Init();
    DoLoad(name);
}

}  // namespace kestrune
