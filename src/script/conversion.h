// How arguments become engine values. A converter never raises a Lua error: a bad argument writes one line on
// "ScriptError", which begins with the calling script's location, and gives an empty or unchanged result.

#pragma once

#include <optional>

#include "core/math/color.h"
#include "core/math/polar.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "core/range.h"
#include "core/symbol.h"
#include "resource/handle.h"

struct lua_State;

namespace kestrune {

class ScriptObject;

// A handle converter takes an extension, none (the name stays), or the marker of the type's own.
using ExtensionChoice = std::optional<std::string_view>;
inline constexpr std::string_view kDefaultExtensionMarker =
    "\x01"
    "default";

[[nodiscard]] ScriptObject* LuaToScriptObject(lua_State* state, int index, bool quiet = false);

// A name, with its extension replaced when one is given (kDefaultExtensionMarker: the type's), or the
// record of a handle's table when it is of the type. Nothing is loaded.
[[nodiscard]] HandleBase LuaToHandle(lua_State* state, int index, const MetaClassDescription& type,
                                     ExtensionChoice extension);
template <class T>
[[nodiscard]] Handle<T> LuaToHandle(lua_State* state, int index, ExtensionChoice extension) {
    const MetaClassDescription* type = FindType<T>();
    return type ? Handle<T>(LuaToHandle(state, index, *type, extension)) : Handle<T>();
}
// The class comes from the name's own extension.
[[nodiscard]] HandleBase LuaToHandleBase(lua_State* state, int index);

[[nodiscard]] Symbol LuaToSymbol(lua_State* state, int index);
// 1 to 4 for the numbers 0 to 3; otherwise 0, with a line.
[[nodiscard]] int LuaToKeyMode(lua_State* state, int index);

// Each leaves the value as it is, with a line, for an argument that it cannot read.
void LuaToVector2(lua_State* state, int index, Vector2& value);
void LuaToVector3(lua_State* state, int index, Vector3& value);
void LuaToQuaternion(lua_State* state, int index, Quaternion& value);
void LuaToColor(lua_State* state, int index, Color& value);
void LuaToPolar(lua_State* state, int index, Polar& value);
void LuaToRange(lua_State* state, int index, TRange<float>& value);

// A string or a number.
[[nodiscard]] bool LuaIsString(lua_State* state, int index);
// All of its bytes, also past a zero byte, and a number as the "C" locale writes it; empty for what is no
// string or number.
[[nodiscard]] String LuaToText(lua_State* state, int index);
// Nil, and not missing.
[[nodiscard]] bool LuaIsNil(lua_State* state, int index);

}  // namespace kestrune
