// The languages that the engine knows, by their fixed lower-case names, and their numbers in the lowest byte
// of a LocalizeInfo. Number 0 is no language.

#pragma once

#include <string_view>

#include "core/string.h"

namespace kestrune {

inline constexpr std::string_view kCzech = "czech";
inline constexpr std::string_view kDutch = "dutch";
inline constexpr std::string_view kEnglish = "english";
inline constexpr std::string_view kFrench = "french";
inline constexpr std::string_view kGerman = "german";
inline constexpr std::string_view kHungarian = "hungarian";
inline constexpr std::string_view kItalian = "italian";
inline constexpr std::string_view kJapanese = "japanese";
inline constexpr std::string_view kKorean = "korean";
inline constexpr std::string_view kPolish = "polish";
inline constexpr std::string_view kPortuguese = "portuguese";
inline constexpr std::string_view kRussian = "russian";
inline constexpr std::string_view kSimpleChinese = "simple chinese";
inline constexpr std::string_view kSpanish = "spanish";
inline constexpr std::string_view kTraditionalChinese = "traditional chinese";

// The preference key that names the localisation register.
inline constexpr std::string_view kLanguageRegisterName = "Language Register Name";

// Exact names only: "English" is 0. An index that names no language gives the empty text.
[[nodiscard]] int GetLanguageIndex(std::string_view name);
[[nodiscard]] const String& GetLanguageName(int index);

}  // namespace kestrune
