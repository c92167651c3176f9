#include "script/lua_function.h"

#include "script/push_value.h"
#include "script/script_host.h"

namespace kestrune {
namespace {

LinkedList<LUAFunction, 1>& GetFunctions() {
    static LinkedList<LUAFunction, 1> functions;
    return functions;
}

}  // namespace

LUAFunction::LUAFunction() {
    GetFunctions().PushBack(this);
}

LUAFunction::LUAFunction(lua_State* state, int index) : LUAFunction() {
    if (!ScriptManager::GetLuaState()) return;
    lua_pushvalue(state, index);
    mReference = ScriptManager::MakeReference(state);
    mKey = mReference;
}

LUAFunction::LUAFunction(std::string_view name) : LUAFunction() {
    SetFunction(name);
}

LUAFunction::~LUAFunction() {
    ScriptManager::ReleaseReference(mReference);
}

void LUAFunction::SetFunction(std::string_view name) {
    ScriptManager::ReleaseReference(mReference);
    mKey = name.empty() ? 0 : static_cast<int>(String(name).Crc32(true));
    lua_State* state = ScriptManager::GetLuaState();
    if (name.empty() || !state) return;
    ScriptManager::RunProtected(state, [&](lua_State* inner) {
        lua_getglobal(inner, String(name).c_str());
        mReference = ScriptManager::MakeReference(inner);
    });
}

void LUAFunction::Call(ValueRef value) {
    lua_State* state = ScriptManager::GetLuaState();
    if (!state || mReference <= 0) return;
    const int reference = mReference;
    ScriptManager::RunProtected(state, [&](lua_State* inner) {
        if (!lua_checkstack(inner, 4)) return;
        const int top = lua_gettop(inner);
        ScriptManager::PushReference(inner, reference);
        PushValue(inner, RefTo(value));
        ScriptManager::CallWithArguments(inner, top + 1);
    });
}

bool LUAFunction::IsSameCallback(const FunctionBase& other) const {
    const auto* same = dynamic_cast<const LUAFunction*>(&other);
    return same && same->mKey == mKey;
}

void LUAFunction::ResetAll() {
    GetFunctions().ForEach([](LUAFunction& function) {
        function.mReference = 0;
        function.mKey = 0;
    });
}

}  // namespace kestrune
