#include "api/script_groups.h"

namespace kestrune {
namespace {

// One group a line, in the order of registration.
// clang-format off
const ScriptFunctionGroup* const kGroups[] = {
    &gLuaActing,
    &gLuaFile,
    &gLuaInput,
    &gLuaMisc,
    &gLuaPlaybackController,
    &gLuaPropertySet,
    &gLuaResource,
    &gLuaThread,
    &gLuaContainer,
    &gLuaGameLogic,
    &gLuaRules,
    &gLuaDictionary,
    &gLuaDebug,
    &gLuaSQL,
    &gLuaMail,
    &gLuaMath,
    &gLuaInstall,
    &gLuaEngine,
    &gLuaPlatform,
    &gLuaString,
    &gLuaWizard,
    &gLuaXbox,
    &gLuaLanguage,
    &gLuaLocalization,
    &gLuaSound,
    &gLuaAudio,
    &gLuaAgent,
    &gLuaScene,
    &gLuaCamera,
    &gLuaAnimation,
    &gLuaChore,
    &gLuaRender,
    &gLuaMesh,
    &gLuaTexture,
    &gLuaShader,
    &gLuaSkeleton,
    &gLuaCursor,
    &gLuaRollover,
    &gLuaText,
    &gLuaSubtitle,
    &gLuaDialog,
    &gLuaSaveLoad,
    &gLuaPath,
    &gLuaWalkBoxes,
    &gLuaPhysics,
};
// clang-format on

}  // namespace

std::span<const ScriptFunctionGroup* const> GetScriptFunctionGroups() {
    return kGroups;
}

}  // namespace kestrune
