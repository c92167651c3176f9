#include "engine/engine_state.h"

#include <cstdlib>

#include "platform/message_box.h"

namespace kestrune::GameEngine {
namespace {

std::unique_ptr<EngineState>& GetSlot() {
    static std::unique_ptr<EngineState> state;
    return state;
}

}  // namespace

EngineState* GetState() {
    return GetSlot().get();
}

EngineState& CreateState() {
    GetSlot() = std::make_unique<EngineState>();
    return *GetSlot();
}

void DestroyState() {
    GetSlot().reset();
}

const Handle<PropertySet>& GetPreferences() {
    static const Handle<PropertySet> none;
    return GetState() ? GetState()->mhPreferences : none;
}

PropertySet* GetPreferenceSet() {
    return GetPreferences().GetObject();
}

void SetChoreAgentGroupFilter(bool includeNonskeleton) {
    if (EngineState* state = GetState()) state->mbChoreAgentGroupFilter = includeNonskeleton;
}

bool GetChoreAgentGroupFilter() {
    return !GetState() || GetState()->mbChoreAgentGroupFilter;
}

FileSys_Directory& AdoptDirectory(std::unique_ptr<FileSys_Directory> directory) {
    return *GetState()->mOwnedDirectories.emplace_back(std::move(directory));
}

void FatalStartupError(FatalError kind) {
    static constexpr const char* kTexts[] = {
        "Could not initialize Direct3D.\nMake sure you have current video drivers and\nclose any other "
        "applications that might be running.\n",
        "Could not initialize Audio Hardware.\nMake sure you have current audio drivers and\nclose any other "
        "applications that might be running.\n",
        "Could not load game data!\nMake sure you are running the application from the\ndirectory it was "
        "installed to.\n",
    };
    using platform::MessageBoxKind;
    platform::ShowMessageBox("Error", kTexts[static_cast<int>(kind)], MessageBoxKind::eError);
    platform::ShowMessageBox("Error", "Unfortunately, this error cannot be recovered.",
                             MessageBoxKind::eError);
    std::_Exit(1);
}

}  // namespace kestrune::GameEngine
