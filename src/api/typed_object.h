// The object of a script-object argument, when it is of the wanted class: the object itself, or the object
// of a resource of that class, loaded on demand. A resource of another class writes the type-mismatch line;
// any other object gives null silently.

#pragma once

#include "meta/class_description.h"

struct lua_State;

namespace kestrune {

[[nodiscard]] void* ScriptObjectAs(lua_State* state, int index, const MetaClassDescription& type);

template <class T>
[[nodiscard]] T* ScriptObjectAs(lua_State* state, int index) {
    const MetaClassDescription* type = FindType<T>();
    return type ? static_cast<T*>(ScriptObjectAs(state, index, *type)) : nullptr;
}

// A value with its registered type, for a source file that does not describe the type.
template <class T>
[[nodiscard]] ObjectRef RegisteredRef(const T& value) {
    return {const_cast<T*>(&value), FindType<T>()};
}

}  // namespace kestrune
