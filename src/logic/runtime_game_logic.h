// The property set that rules test and change as "Game Logic": an in-memory set whose parent is the game's
// default logic, named by a preference. Reads see the defaults; what rules and scripts store becomes the
// set's own keys. Rules copy the handle when they are made or read.

#pragma once

#include "engine/preference_keys.h"
#include "props/property_set.h"

namespace kestrune::RuntimeGameLogic {

inline constexpr std::string_view kRuntimeSetName = "runtime_game_logic.prop";
inline constexpr std::string_view kDialogStateSetName = "all_dlg_state.prop";

// Empty before start-up and after shutdown.
[[nodiscard]] const Handle<PropertySet>& GetProps();
void Initialize();
void Shutdown();

// Makes the set the only parent, after clearing everything, unless it is an ancestor already.
void Set(const Handle<PropertySet>& parent);
// Drops every parent, key and key callback of whatever set the handle names now.
void Clear();
// From now on the handle names this set, such as an agent's; an empty handle changes nothing.
void SetProps(const Handle<PropertySet>& props);
// The preference, which is created empty when missing.
[[nodiscard]] String GetDefaultPropsName();

// The set that node dialogs keep their state in.
[[nodiscard]] Handle<PropertySet> GetAllDialogStateProps();

}  // namespace kestrune::RuntimeGameLogic
