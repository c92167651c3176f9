#include "logic/runtime_game_logic.h"

#include "engine/engine_state.h"

namespace kestrune::RuntimeGameLogic {
namespace {

Handle<PropertySet>& GetHandle() {
    static Handle<PropertySet> handle;
    return handle;
}

}  // namespace

const Handle<PropertySet>& GetProps() {
    return GetHandle();
}

void Initialize() {
    GetHandle() = GetOrCreatePropertySet(kRuntimeSetName);
    const String name = GetDefaultPropsName();
    Set(name.empty() ? Handle<PropertySet>() : Handle<PropertySet>(name));
}

void Shutdown() {
    GetHandle().Clear();
}

void Set(const Handle<PropertySet>& parent) {
    PropertySet* runtime = GetHandle().GetObject();
    if (runtime && !parent.IsEmpty() && runtime->IsMyParent(parent)) return;
    Clear();
    if (runtime && parent.GetObject()) runtime->AddParent(parent);
}

void Clear() {
    if (PropertySet* runtime = GetHandle().GetObject()) {
        runtime->ClearParents();
        runtime->ClearKeys(true);
    }
}

void SetProps(const Handle<PropertySet>& props) {
    if (!props.IsEmpty()) GetHandle() = props;
}

String GetDefaultPropsName() {
    PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!preferences) return {};
    preferences->SetIfAbsent(kDefaultGameLogicProperties, String());
    return preferences->Get<String>(kDefaultGameLogicProperties);
}

Handle<PropertySet> GetAllDialogStateProps() {
    return GetOrCreatePropertySet(kDialogStateSetName);
}

}  // namespace kestrune::RuntimeGameLogic
