#include "sample_lines.h"

#include "language/language_database.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

struct Line {
    int mId;
    std::string_view mPrefix;
    std::string_view mText;
};

// The traveller's greeting, with a director's comment that the subtitle leaves out.
constexpr Line kEnglish[] = {{1, "Traveller", "[warmly] Welcome, stranger. Touch the crate, if you dare."}};
constexpr Line kGerman[] = {{1, "Traveller", "[herzlich] Willkommen, Fremder. Fass die Kiste an, wenn du dich traust."}};

bool WriteDatabase(const std::function<bool(std::string_view, ValueRef)>& write, std::string_view name,
                   std::span<const Line> lines) {
    LanguageDatabase database;
    for (const Line& line : lines) {
        LanguageResource& resource = database.mLanguageResources[line.mId];
        resource.mId = line.mId;
        resource.mPrefix = String(line.mPrefix);
        resource.SetText(line.mText);
    }
    return write(name, RefTo(database));
}

}  // namespace

bool WriteSampleLines(const std::function<bool(std::string_view name, ValueRef value)>& write) {
    return WriteDatabase(write, "english.langdb", kEnglish) && WriteDatabase(write, "german.langdb", kGerman);
}

}  // namespace kestrune
