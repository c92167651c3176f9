// How engine values become Lua values: numbers, booleans and texts as themselves, small math types as tables
// with named fields, and anything else as the table of its script object. A property set's table reads and
// writes its keys. In text mode, values go to scripts as their text.

#pragma once

#include "core/math/color.h"
#include "core/math/polar.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "core/range.h"
#include "meta/class_description.h"
#include "props/property_set.h"

struct lua_State;

namespace kestrune {

// Pushes one value; in text mode a number, a flag or a small math value as its text.
void PushValue(lua_State* state, ObjectRef value);
// Pushes an element of a container as PushValue does. A script that holds it as an object holds none once the
// container moves or frees the element.
void PushElement(lua_State* state, ObjectRef element);

// Each answers the stack index of what it pushed.
int PushVector2(lua_State* state, const Vector2& value);
int PushVector3(lua_State* state, const Vector3& value);
int PushQuaternion(lua_State* state, const Quaternion& value);
int PushColor(lua_State* state, const Color& value);
int PushPolar(lua_State* state, const Polar& value);
int PushRange(lua_State* state, const TRange<float>& value);

// Pushes the key's value, or nil.
void LuaPushPropertyValue(lua_State* state, const PropertySet& set, Symbol key);
void LuaGetProperty(lua_State* state, const Handle<PropertySet>& handle, Symbol key);
// Sets the key from the value at the index, converted to the key's type.
void LuaSetPropertyValue(lua_State* state, PropertySet& set, Symbol key, int index);
void LuaSetProperty(lua_State* state, const Handle<PropertySet>& handle, Symbol key, int index);

// The metamethods of property-set and symbol tables.
int PropertySetIndexHandler(lua_State* state);
int PropertySetNewIndexHandler(lua_State* state);
int SymbolEqualHandler(lua_State* state);

}  // namespace kestrune
