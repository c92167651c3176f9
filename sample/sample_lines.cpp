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
// comment that the subtitle leaves out; then the choices of the conversation with him, each with his answer.
constexpr Line kEnglish[] = {
    {1, "Traveller", "So this is the first room.", "hello.wav"},
    {2, "Traveller", "[warmly] Welcome, stranger. Touch the crate, if you dare.", {}},
    {3, {}, "Who are you?", {}},
    {4, "Traveller", "[shrugs] Just a traveller, like you.", {}},
    {5, {}, "What is in the crate?", {}},
    {6, "Traveller", "Nothing, once you have this key. Take it.", {}},
    {7, {}, "Goodbye.", {}},
    {8, "Traveller", "Safe travels, stranger.", {}},
};
constexpr Line kGerman[] = {
    {1, "Traveller", "Das ist also der erste Raum.", "hello.wav"},
    {2, "Traveller", "[herzlich] Willkommen, Fremder. Fass die Kiste an, wenn du dich traust.", {}},
    {3, {}, "Wer bist du?", {}},
    {4, "Traveller", "[zuckt die Achseln] Nur ein Reisender, wie du.", {}},
    {5, {}, "Was ist in der Kiste?", {}},
    {6, "Traveller", "Nichts mehr, wenn du diesen Dietrich hast. Nimm ihn.", {}},
    {7, {}, "Lebe wohl.", {}},
    {8, "Traveller", "Gute Reise, Fremder.", {}},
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
