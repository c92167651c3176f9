// The script API is a set of tables, one for each group, of global names and the functions bound to them.
// The host registers them into every fresh state, in the order of the group list.
//
//     ScriptFunctionEntry gThreadFunctions[] = {{"Yield", Bind<Yield>}, ...};

#pragma once

#include <span>
#include <string_view>

#include "script/script_call.h"

namespace kestrune {

using ScriptCFunction = int (*)(lua_State*);

struct ScriptFunctionEntry {
    const char* mName;
    ScriptCFunction mFunction;
    // Set and cleared by the script function `Trace`; nothing depends on it.
    bool mbTrace = false;
};

struct ScriptFunctionGroup {
    std::string_view mName;
    std::span<ScriptFunctionEntry> mFunctions;
};

// The Lua function of a function that reads its arguments and writes its results through a ScriptCall.
template <int (*Function)(ScriptCall&)>
int Bind(lua_State* state) {
    ScriptCall call(state);
    return Function(call);
}

}  // namespace kestrune
