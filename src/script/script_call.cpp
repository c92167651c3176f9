#include "script/script_call.h"

#include "core/math/scalar.h"
#include "script/conversion.h"
#include "script/push_value.h"
#include "script/script_host.h"

namespace kestrune {

ScriptCall::ScriptCall(lua_State* state) : mpState(state), mArgumentCount(lua_gettop(state)) {}

bool ScriptCall::IsNil(int index) const {
    return Has(index) && lua_isnil(mpState, index);
}

bool ScriptCall::IsString(int index) const {
    return Has(index) && lua_isstring(mpState, index);
}

bool ScriptCall::IsNumber(int index) const {
    return Has(index) && lua_isnumber(mpState, index);
}

bool ScriptCall::IsFunction(int index) const {
    return Has(index) && lua_isfunction(mpState, index);
}

bool ScriptCall::IsTable(int index) const {
    return Has(index) && lua_istable(mpState, index);
}

float ScriptCall::Number(int index) const {
    return Has(index) ? static_cast<float>(lua_tonumber(mpState, index)) : 0.0f;
}

int ScriptCall::Int(int index) const {
    return TruncateToInt(Number(index));
}

bool ScriptCall::Bool(int index, bool fallback) const {
    return Has(index) ? lua_toboolean(mpState, index) != 0 : fallback;
}

String ScriptCall::Text(int index) const {
    return IsString(index) ? LuaToText(mpState, index) : String();
}

ScriptObject* ScriptCall::Object(int index, bool quiet) const {
    return LuaToScriptObject(mpState, index, quiet);
}

Vector3 ScriptCall::Vector(int index, Vector3 preset) const {
    LuaToVector3(mpState, index, preset);
    return preset;
}

Vector2 ScriptCall::Vector2D(int index, Vector2 preset) const {
    LuaToVector2(mpState, index, preset);
    return preset;
}

Color ScriptCall::ColorArgument(int index, Color preset) const {
    LuaToColor(mpState, index, preset);
    return preset;
}

HandleBase ScriptCall::Resource(int index, const MetaClassDescription& type,
                                std::optional<std::string_view> extension) const {
    return LuaToHandle(mpState, index, type, extension);
}

void ScriptCall::ClearArguments() {
    if (std::exchange(mbCleared, true)) return;
    lua_settop(mpState, mbKeepArguments ? mArgumentCount : 0);
}

// A function may give more results than the room that the interpreter keeps for each call, and the collector
// may shrink the stack as they are pushed. Past the largest stack, results are left out. A result takes its
// slot, and a table the two of each field that goes into it.
bool ScriptCall::MakeRoom() {
    constexpr int kRoomForAResult = 3;
    return lua_checkstack(mpState, kRoomForAResult) != 0;
}

void ScriptCall::Push(Nil) {
    if (!MakeRoom()) return;
    lua_pushnil(mpState);
}

void ScriptCall::Push(bool value) {
    if (!MakeRoom()) return;
    lua_pushboolean(mpState, value);
}

void ScriptCall::Push(int value) {
    if (!MakeRoom()) return;
    lua_pushnumber(mpState, static_cast<float>(value));
}

void ScriptCall::Push(float value) {
    if (!MakeRoom()) return;
    lua_pushnumber(mpState, value);
}

void ScriptCall::Push(std::string_view text) {
    if (!MakeRoom()) return;
    lua_pushlstring(mpState, text.data(), text.size());
}

void ScriptCall::Push(const Vector3& vector) {
    if (!MakeRoom()) return;
    PushVector3(mpState, vector);
}

void ScriptCall::Push(const Vector2& vector) {
    if (!MakeRoom()) return;
    PushVector2(mpState, vector);
}

void ScriptCall::Push(const Color& color) {
    if (!MakeRoom()) return;
    PushColor(mpState, color);
}

void ScriptCall::Push(ScriptObject* object) {
    if (!MakeRoom()) return;
    if (object) {
        object->PushTable(mpState);
    } else {
        lua_pushnil(mpState);
    }
}

void ScriptCall::Push(const HandleBase& handle) {
    if (MakeRoom()) ScriptManager::PushObject(mpState, handle);
}

int ScriptCall::GetResultCount() const {
    return lua_gettop(mpState);
}

}  // namespace kestrune
