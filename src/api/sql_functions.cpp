// The group "LuaSQL": a database connection that this platform does not have.

#include "api/fixed_answers.h"
#include "api/script_groups.h"

namespace kestrune {
namespace {

// SQLConnect(...) -> false, since there is no database to connect to; its arguments come back first
int SQLConnect(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(false);
}

ScriptFunctionEntry gFunctions[] = {
    {"SQLConnect", Bind<SQLConnect>},
    {"SQLDisconnect", Bind<FixedAnswer::KeepsArguments>},
    {"SQLSetLanguage", Bind<FixedAnswer::Nothing>},
    {"SQLSetProjectName", Bind<FixedAnswer::Nothing>},
};

}  // namespace

ScriptFunctionGroup gLuaSQL{"LuaSQL", gFunctions};

}  // namespace kestrune
