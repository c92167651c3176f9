// A locale whose decimal mark is a comma, as a player's desktop may set or a game's script may ask for.

#pragma once

#include <clocale>

namespace kestrune {

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

// Puts the "C" locale back when it ends, whatever the test set in between.
struct ClassicLocaleAfterwards {
    ClassicLocaleAfterwards() = default;
    ClassicLocaleAfterwards(const ClassicLocaleAfterwards&) = delete;
    ClassicLocaleAfterwards& operator=(const ClassicLocaleAfterwards&) = delete;
    ~ClassicLocaleAfterwards() { std::setlocale(LC_ALL, "C"); }
};

}  // namespace kestrune
