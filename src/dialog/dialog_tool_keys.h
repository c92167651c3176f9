// The settings of the dialog tools: the keys of their preferences, "tool_dialog.prop", and of the set in
// which a check of files that conflict keeps the user's answers while the dialog system runs.

#pragma once

#include <string_view>

#include "core/symbol.h"

namespace kestrune {

inline constexpr std::string_view kToolDialogPrefs = "tool_dialog.prop";

// Of the tool preferences.
inline constexpr Symbol kDefaultItemPlaybackMode{"Default Item Playback Mode"};
inline constexpr Symbol kDialogPostfixSoloItems{"Dialog - Postfix Solo Items"};
inline constexpr Symbol kDialogPostfixTextItems{"Dialog - Postfix Text Items"};
inline constexpr Symbol kCutPasteBetweenEditorsWarningOn{"Cut/Paste Between Editors Warning On"};
inline constexpr Symbol kDefaultBranchBackgroundChorePersistAcrossJumps{
    "Default Branch Background Chore Persist Across Jumps"};

// Of the conflict answers, `DialogManager::GetConflictOptions`: whether one answer serves every conflict, and
// that answer, -1 while a new conflict waits for one.
inline constexpr Symbol kApplyConflictToAll{"apply conflict to all"};
inline constexpr Symbol kConflictAction{"conflict action"};

}  // namespace kestrune
