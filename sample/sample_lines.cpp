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

// The traveller's line in the opening cutscene, voiced by "hello.wav", and the innkeeper's greeting, with a
// director's comment that the subtitle leaves out; the choices of the conversation with her, each with her
// answer; the traveller's line in the ending, voiced by "goodnight.wav", the words that end the game, and what
// he says when he first comes into the garden; and the choice that the conversation offers once he has the key,
// with her answer. The German texts are in Latin-1, as the font is.
constexpr Line kEnglish[] = {
    {1, "Traveller", "So this is the inn at the end of the road.", "hello.wav"},
    {2, "Innkeeper", "[warmly] Welcome, traveller. Talk to me if you need a bed.", {}},
    {3, {}, "Who are you?", {}},
    {4, "Innkeeper", "[smiles] I keep this inn, and the garden behind it.", {}},
    {5, {}, "What is in the crate?", {}},
    {6, "Innkeeper", "Your blankets for the night. But I lost its key in the garden.", {}},
    {7, {}, "Goodbye.", {}},
    {8, "Innkeeper", "Mind the dark out there.", {}},
    {9, "Traveller", "Blankets, and a bed at last. Good night.", "goodnight.wav"},
    {10, {}, "The end", {}},
    {11, "Traveller", "A garden. The key must lie somewhere on the grass.", {}},
    {12, {}, "I found your key in the garden.", {}},
    {13, "Innkeeper", "Then the crate is yours to open. Sleep well.", {}},
};
constexpr Line kGerman[] = {
    {1, "Traveller", "Das ist also das Gasthaus am Ende des Weges.", "hello.wav"},
    {2, "Innkeeper", "[herzlich] Willkommen, Reisender. Sprich mit mir, wenn du ein Bett suchst.", {}},
    {3, {}, "Wer bist du?", {}},
    {4, "Innkeeper", "[l\xe4" "chelt] Ich bin die Wirtin, und der Garten hinter dem Haus ist auch meiner.", {}},
    {5, {}, "Was ist in der Kiste?", {}},
    {6, "Innkeeper", "Deine Decken f\xfc" "r die Nacht. Aber den Schl\xfc" "ssel habe ich im Garten verloren.", {}},
    {7, {}, "Lebe wohl.", {}},
    {8, "Innkeeper", "Pass drau\xdf" "en im Dunkeln gut auf.", {}},
    {9, "Traveller", "Decken, und endlich ein Bett. Gute Nacht.", "goodnight.wav"},
    {10, {}, "Ende", {}},
    {11, "Traveller", "Ein Garten. Irgendwo im Gras muss der Schl\xfc" "ssel liegen.", {}},
    {12, {}, "Ich habe deinen Schl\xfc" "ssel im Garten gefunden.", {}},
    {13, "Innkeeper", "Dann \xf6" "ffne die Kiste. Schlaf gut.", {}},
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
