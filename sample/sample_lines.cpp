#include "sample_lines.h"

#include "language/language_database.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

struct Line {
    int mId;
    std::string_view mPrefix;
    std::string_view mText;
    // Empty for a line that lasts as timed text does.
    std::string_view mVoice;
};

// The character's line in the cutscene, voiced by "hello.wav", and the traveller's greeting, with a director's
// comment that the subtitle leaves out.
constexpr Line kEnglish[] = {
    {1, "Traveller", "So this is the first room.", "hello.wav"},
    {2, "Traveller", "[warmly] Welcome, stranger. Touch the crate, if you dare.", {}},
};
constexpr Line kGerman[] = {
    {1, "Traveller", "Das ist also der erste Raum.", "hello.wav"},
    {2, "Traveller", "[herzlich] Willkommen, Fremder. Fass die Kiste an, wenn du dich traust.", {}},
};

bool WriteDatabase(const std::function<bool(std::string_view, ValueRef)>& write, std::string_view name,
                   std::span<const Line> lines) {
    LanguageDatabase database;
    database.SetName(name);
    for (const Line& line : lines) {
        LanguageResource& resource = database.mLanguageResources[line.mId];
        resource.SetId(line.mId);
        resource.mPrefix = String(line.mPrefix);
        resource.SetText(line.mText);
        if (!line.mVoice.empty()) resource.SetVoiceData(Handle<SoundData>(line.mVoice));
    }
    return write(name, RefTo(database));
}

}  // namespace

bool WriteSampleLines(const std::function<bool(std::string_view name, ValueRef value)>& write) {
    return WriteDatabase(write, "english.langdb", kEnglish) && WriteDatabase(write, "german.langdb", kGerman);
}

}  // namespace kestrune
