// The groups "LuaString", paths and symbols as texts, and "LuaWizard", which has no function.

#include "api/script_groups.h"
#include "script/conversion.h"

namespace kestrune {
namespace {

// StringPath(name) -> the folder part of a file name, with its closing separator
int StringPath(ScriptCall& call) {
    return call.Return(call.Text(1).Directory());
}

// StringFilename(name) -> the file name without its folders
int StringFilename(ScriptCall& call) {
    return call.Return(call.Text(1).FileName());
}

// SymbolStringCompare(symbol, text) -> whether they name the same symbol, whatever the case of A to Z
int SymbolStringCompare(ScriptCall& call) {
    const Symbol symbol = LuaToSymbol(call.GetState(), 1);
    const Symbol text(call.Text(2));
    return call.Return(symbol == text);
}

ScriptFunctionEntry gFunctions[] = {
    {"StringPath", Bind<StringPath>},
    {"StringFilename", Bind<StringFilename>},
    {"SymbolStringCompare", Bind<SymbolStringCompare>},
};

}  // namespace

ScriptFunctionGroup gLuaString{"LuaString", gFunctions};
ScriptFunctionGroup gLuaWizard{"LuaWizard", {}};

}  // namespace kestrune
