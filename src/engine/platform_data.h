// Small texts that scripts and the launcher keep outside the game's files, one registry key per group under
// the maker's key of the current user.

#pragma once

#include "core/string.h"

namespace kestrune::PlatformGlobalData {

// Texts of up to this many bytes are stored whole; a longer one is refused.
inline constexpr std::size_t kMaxTextLength = 1023;

bool SetString(std::string_view group, std::string_view name, std::string_view text);
// The output changes only when the value is found.
bool GetString(std::string_view group, std::string_view name, String& output);

}  // namespace kestrune::PlatformGlobalData
