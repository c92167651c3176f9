#include "api/script_groups.h"

namespace kestrune {
namespace {

const ScriptFunctionGroup* const kGroups[] = {
    &gLuaMisc,
    &gLuaPlaybackController,
    &gLuaThread,
};

}  // namespace

std::span<const ScriptFunctionGroup* const> GetScriptFunctionGroups() {
    return kGroups;
}

}  // namespace kestrune
