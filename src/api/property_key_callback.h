// A key callback that calls a Lua function with the key and the key's current value. Callbacks made from
// the same function name and key are the same one; all that were made from a function value are the same as
// one made without a name.

#pragma once

#include <memory>

#include "props/property_set.h"
#include "script/lua_function.h"

namespace kestrune {

class LUAPropertyKeyCallback final : public FunctionBase {
public:
    // By the global's value at this moment; an empty name gives a callback that calls nothing.
    LUAPropertyKeyCallback(std::string_view functionName, Symbol key, PropertySet& set);
    // By the function value at the index of the calling state.
    LUAPropertyKeyCallback(lua_State* state, int index, Symbol key, PropertySet& set);

    void Call(ValueRef value) override;
    [[nodiscard]] bool IsSameCallback(const FunctionBase& other) const override;
    [[nodiscard]] const MetaClassDescription* GetArgumentClassDescription() const override { return mpType; }
    [[nodiscard]] std::uint32_t GetIdentity() const { return mIdentity; }

private:
    LUAPropertyKeyCallback(std::uint32_t nameHash, Symbol key, PropertySet& set);

    std::unique_ptr<LUAFunction> mpFunction;
    std::uint32_t mIdentity;
    Symbol mKey;
    PropertySet& mSet;
    const MetaClassDescription* mpType;
};

}  // namespace kestrune
