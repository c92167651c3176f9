#pragma once

#include <string_view>

#include "language/language_database.h"

namespace kestrune {

// A line of a test's language database, with its id, its text and the actor's prefix.
inline LanguageResource& AddLine(LanguageDatabase& database, int id, std::string_view text,
                                 std::string_view prefix = {}) {
    LanguageResource& line = database.mLanguageResources[id];
    line.mId = id;
    line.mText = String(text);
    line.mPrefix = String(prefix);
    return line;
}

}  // namespace kestrune
