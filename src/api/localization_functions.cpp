// The group "LuaLocalization": the packs under the game data's "Localized\" folder, and the preference that
// lists those to open at start-up. Each change opens the packs of the list anew, and closes the others.

#include "api/script_groups.h"
#include "engine/engine_state.h"
#include "engine/preference_keys.h"
#include "engine/preferences.h"
#include "files/directory.h"
#include "files/file_system.h"
#include "meta/containers/map.h"
#include "props/property_set.h"
#include "script/script_call.h"

namespace kestrune {
namespace {

// LocalizationGetEnabled(name) -> whether the pack of that name, as it stands, is there and open
int LocalizationGetEnabled(ScriptCall& call) {
    const String name = call.Text(1);
    const FileSysBase* files = FileSysBase::Get();
    const FileSys_Directory* pack =
        files ? files->FindDirectory(files->GetDirectoryName(DirectoryIndex::eGameData) + "Localized\\" +
                                     name + '\\')
              : nullptr;
    return call.Return(pack && !pack->IsDisabled());
}

void EnablePreferredPacks() {
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    const Set<String> open = preferences ? preferences->Get<Set<String>>(kOpenLocalizations) : Set<String>();
    GameEngine::EnableLocalization({open.begin(), open.end()});
}

// LocalizationSetEnabled(name, enable) keeps the lower-case name in the preference, or takes it out.
int LocalizationSetEnabled(ScriptCall& call) {
    const String name = call.Text(1);
    const bool enable = call.Bool(2);
    GameEngine::SetLocalizationEnabled(name, enable);
    EnablePreferredPacks();
    return call.Return();
}

// LocalizationClearAll(): closes every localization, also in the preferences
int LocalizationClearAll(ScriptCall& call) {
    call.KeepArguments();
    if (PropertySet* preferences = GameEngine::GetPreferenceSet())
        preferences->Set(kOpenLocalizations, Set<String>());
    GameEngine::EnableLocalization({});
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"LocalizationGetEnabled", Bind<LocalizationGetEnabled>},
    {"LocalizationSetEnabled", Bind<LocalizationSetEnabled>},
    {"LocalizationClearAll", Bind<LocalizationClearAll>},
};

}  // namespace

ScriptFunctionGroup gLuaLocalization{"LuaLocalization", gFunctions};

}  // namespace kestrune
