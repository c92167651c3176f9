// An engine callback that calls a Lua function with the value it is given, under the host's threaded-calls
// rule. Every one is on one list, so that a shutdown of the script host can forget their references.

#pragma once

#include "core/linked_list.h"
#include "meta/callback.h"

struct lua_State;

namespace kestrune {

class LUAFunction final : public FunctionBase, public ListNode<LUAFunction, 1> {
public:
    LUAFunction();
    // The function at the index of the calling state's stack.
    LUAFunction(lua_State* state, int index);
    explicit LUAFunction(std::string_view name);
    ~LUAFunction() override;

    // The global of that name; an empty name clears the function.
    void SetFunction(std::string_view name);
    void Call(ValueRef value) override;
    [[nodiscard]] bool IsSameCallback(const FunctionBase& other) const override;
    [[nodiscard]] int GetCallbackKey() const { return mKey; }
    // 0 for none, and after the host has forgotten every function.
    [[nodiscard]] int GetReference() const { return mReference; }

    // Forgets every function, without releasing the references of the state that is going.
    static void ResetAll();

private:
    int mKey = 0;
    int mReference = 0;
};

}  // namespace kestrune
