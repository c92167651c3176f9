#include "api/script_groups.h"

namespace kestrune {
namespace {

const ScriptFunctionGroup* const kGroups[] = {
    &gLuaFile,   &gLuaInput,      &gLuaMisc,   &gLuaPropertySet, &gLuaThread, &gLuaGameLogic,
    &gLuaRules,  &gLuaDictionary, &gLuaDebug,  &gLuaSQL,         &gLuaMath,   &gLuaInstall,
    &gLuaEngine, &gLuaPlatform,   &gLuaString, &gLuaWizard,      &gLuaXbox,
};

}  // namespace

std::span<const ScriptFunctionGroup* const> GetScriptFunctionGroups() {
    return kGroups;
}

}  // namespace kestrune
