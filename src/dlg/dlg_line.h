// A line of a node dialog holds no text: it names a language resource. A line collection hands out the ids
// of its lines, which are never used twice.

#pragma once

#include "core/uid.h"
#include "language/language_db.h"
#include "meta/containers/map.h"

namespace kestrune {

struct LanguageResProxy {
    // Null when mID is 0 or names no line; the database's localisation is given too.
    [[nodiscard]] LanguageRes* GetLanguageRes(LocalizeInfo* info = nullptr) const;
    // Of the entry that suits the current localisation best; empty when there is none.
    [[nodiscard]] String GetPrefix() const;
    [[nodiscard]] String GetText() const;

    ULong mID = 0;
};

class DlgLine : public UID::Owner {
public:
    virtual ~DlgLine() = default;

    // Whether every acting command between braces in the line's text parses, as said by its speaker; if not,
    // the report lists those that don't.
    bool CheckActingCommands(String& report) const;
    static bool CheckActingCommands(const String& text, const String& speaker, String& report);

    LanguageResProxy mLangResProxy;
};

class DlgLineCollection : public UID::Generator {
public:
    virtual ~DlgLineCollection() = default;

    DlgLine& AddLine();
    [[nodiscard]] DlgLine* GetLine(int id);
    bool RemoveLine(int id) { return mLines.erase(id) != 0; }

    Map<int, DlgLine> mLines;
};

KESTRUNE_REFLECT(class, LanguageResProxy);
KESTRUNE_REFLECT(class, DlgLine);
KESTRUNE_REFLECT(class, DlgLineCollection);

}  // namespace kestrune
