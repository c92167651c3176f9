// The group "LuaDebug": aids that convert their arguments and change nothing that anything reads.

#include "api/fixed_answers.h"
#include "api/script_groups.h"
#include "script/conversion.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

// Trace(name, on) sets the trace mark of the functions of that name; nothing reads it.
int Trace(ScriptCall& call) {
    const bool named = call.IsString(1);
    const String name = call.Text(1);
    const bool on = call.Bool(2, false);
    if (named) ScriptManager::SetFunctionTrace(name, on);
    return call.Return();
}

// TrackK3Object(object): the interpreter here has no store tracking, so a tracked object is only converted.
int TrackK3Object(ScriptCall& call) {
    (void)call.Object(1);
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"Trace", Bind<Trace>},
    {"TrackK3Object", Bind<TrackK3Object>},
    {"BreakIntoDebugger", Bind<FixedAnswer::KeepsArguments>},
    {"ValidateMemory", Bind<FixedAnswer::KeepsArguments>},
};

}  // namespace

ScriptFunctionGroup gLuaDebug{"LuaDebug", gFunctions};

}  // namespace kestrune
