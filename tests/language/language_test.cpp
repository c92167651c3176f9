#include <gmock/gmock.h>

#include "engine/engine_state.h"
#include "engine/preference_keys.h"
#include "language/language_database.h"
#include "language/language_db.h"
#include "language/language_names.h"
#include "support/language_lines.h"
#include "support/resource_fixture.h"

namespace kestrune {
namespace {

using testing::HasSubstr;

class LanguageTest : public ResourceFixture {
protected:
    LanguageTest() { RegisterLanguageTypes(); }
    ~LanguageTest() override { LanguageDatabase::Shutdown(); }

    static LanguageDatabase MakeDatabase(std::initializer_list<std::pair<int, std::string_view>> lines) {
        LanguageDatabase database;
        for (const auto& [id, text] : lines) AddLine(database, id, text);
        return database;
    }
};

TEST(LanguageNames, IndicesAndNames) {
    EXPECT_EQ(GetLanguageIndex("english"), 1);
    EXPECT_EQ(GetLanguageIndex("traditional chinese"), 15);
    EXPECT_EQ(GetLanguageIndex("czech"), 9);
    EXPECT_EQ(GetLanguageIndex("English"), 0);
    EXPECT_EQ(GetLanguageName(2), "german");
    EXPECT_EQ(GetLanguageName(16), "");
    EXPECT_EQ(GetLanguageName(0), "");
}

// A line is the game database's own object, found by the leading number of its name.
TEST_F(LanguageTest, LinesLoadFromTheGameDatabase) {
    WriteResource("game.langdb", MakeDatabase({{42, "Hello"}, {7, "Bye"}}));
    LanguageDatabase::SetGameDatabase("game.langdb");
    LanguageDatabase* database = LanguageDatabase::GetGameDatabase().GetObject();
    ASSERT_TRUE(database);
    EXPECT_EQ(database->GetName(), "game.langdb");

    const Handle<LanguageResource> line("0042.langres");
    ASSERT_EQ(line.GetObject(), database->GetResource(42));
    EXPECT_EQ(line.GetObject()->GetText(), "Hello");
    EXPECT_EQ(line.GetObject()->GetName(), "42.langres");
    float length = 0.0f;
    EXPECT_TRUE(Succeeded(Meta::GetLength(line.GetObjectRef(), length)));
    EXPECT_GT(length, 0.0f);

    EXPECT_FALSE(Handle<LanguageResource>("99.langres").GetObject());
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Warning, attempting to load non-existent language resource with id: 99"));
}

// When the game database goes, or another takes its place, its lines' records let go of them, also of a line
// that a file keeps under a key other than its own id.
TEST_F(LanguageTest, ReplacingTheGameDatabaseReleasesItsLines) {
    LanguageDatabase one = MakeDatabase({{5, "First"}});
    AddLine(one, 6, "Misfiled").mId = 60;
    WriteResource("one.langdb", one);
    WriteResource("two.langdb", MakeDatabase({{5, "Second"}, {6, "Filed"}}));
    LanguageDatabase::SetGameDatabase("one.langdb");
    const Handle<LanguageResource> line("5.langres");
    const Handle<LanguageResource> misfiled("6.langres");
    ASSERT_TRUE(line.GetObject());
    EXPECT_EQ(line.GetObject()->GetText(), "First");
    ASSERT_TRUE(misfiled.GetObject());

    LanguageDatabase::SetGameDatabase("two.langdb");
    EXPECT_FALSE(misfiled.GetRecord()->PeekObject());
    Handle<LanguageDatabase>("one.langdb").Unload();
    ASSERT_TRUE(line.GetObject());
    EXPECT_EQ(line.GetObject()->GetText(), "Second");
    ASSERT_TRUE(misfiled.GetObject());
    EXPECT_EQ(misfiled.GetObject()->GetText(), "Filed");

    LanguageDatabase::Shutdown();
    EXPECT_FALSE(line.GetRecord()->PeekObject());
}

TEST_F(LanguageTest, ReadingALineSetsItsNameAndFindingByFile) {
    LanguageDatabase database = MakeDatabase({{3, "a"}, {12, "b"}, {0, "unnumbered"}});
    database.mLanguageResources[3].mhVoiceData = Handle<SoundData>("line.wav");
    database.mLanguageResources[12].SetText("  one\r\ntwo\rthree ");
    EXPECT_EQ(database.mLanguageResources[12].GetText(), "one\ntwo\nthree");
    LanguageDatabase readBack;
    ASSERT_TRUE(ReadStreamFile(RefTo(readBack), WriteStreamFile(RefTo(database))));
    EXPECT_EQ(readBack.GetResource(12)->GetName(), "12.langres");
    EXPECT_TRUE(readBack.GetResource(12)->GetState().Has(LanguageResource::kIdSet));
    EXPECT_EQ(readBack.FindResourceByFile("line.wav"), readBack.GetResource(3));
    EXPECT_EQ(readBack.FindResourceByFile("12.langres"), readBack.GetResource(12));
    // The number is read as the C library reads one, past any of its blanks and a sign.
    EXPECT_EQ(readBack.FindResourceByFile("\n\v\f\r\t +12.langres"), readBack.GetResource(12));
    // A name without a number names no line, not even one of id 0.
    EXPECT_FALSE(readBack.FindResourceByFile("0.langres"));
    EXPECT_FALSE(readBack.FindResourceByFile(" "));

    // A damaged database fails as a whole.
    Bytes file = WriteStreamFile(RefTo(database));
    file.resize(file.size() - 3);
    EXPECT_FALSE(ReadStreamFile(RefTo(readBack), file));
}

TEST_F(LanguageTest, LocalTextsAndTheBestMatch) {
    LanguageDB database;
    database.mLanguageResources[ULong(1)].mID = 1;
    LanguageRes* line = database.CreateResource();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->mID, 2u);

    LocalizeInfo english;
    english.SetLanguage(GetLanguageIndex("english"));
    LocalizeInfo german;
    german.SetLanguage(GetLanguageIndex("german"));
    LocalizeInfo englishUk = english;
    englishUk.SetLocalization(3);

    line->SetText("  one\r\ntwo\rthree ", english);
    line->SetPrefix(" Guard ", english);
    line->SetText("eins", german);
    ASSERT_EQ(line->mLocalData.GetSize(), 2);
    EXPECT_EQ(line->mLocalData[0].mText, "one\ntwo\nthree");
    EXPECT_EQ(line->mLocalData[0].mPrefix, "Guard");
    EXPECT_TRUE(line->mFlags.Has(LanguageRes::kModified));

    EXPECT_EQ(line->FindBestLocal(german)->mText, "eins");
    EXPECT_EQ(line->FindBestLocal(englishUk)->mText, "one\ntwo\nthree");
    line->SetText("colour", englishUk);
    EXPECT_EQ(line->FindBestLocal(englishUk)->mText, "colour");
    EXPECT_EQ(line->FindBestLocal(english)->mText, "one\ntwo\nthree");
    LocalizeInfo french;
    french.SetLanguage(GetLanguageIndex("french"));
    EXPECT_FALSE(line->FindBestLocal(french));
    // A wish of no language takes a text of any, but none of a localisation that is not open; a text of no
    // language and no localisation suits every wish.
    EXPECT_EQ(line->FindBestLocal(LocalizeInfo())->mText, "one\ntwo\nthree");
    LanguageRes british, neutral;
    british.SetText("colour", englishUk);
    EXPECT_FALSE(british.FindBestLocal(english));
    neutral.SetText("hm", LocalizeInfo());
    EXPECT_EQ(neutral.FindBestLocal(french)->mText, "hm");
    LocalizeInfo beyond;
    beyond.SetLocalization(LocalizeInfo::kLocalizationCount);
    EXPECT_EQ(beyond.mFlags.Get(), 0u);

    // Every live database is searched.
    LanguageDB other;
    other.mLanguageResources[ULong(77)].mID = 77;
    LanguageDB* holder = nullptr;
    EXPECT_EQ(LanguageDB::FindLanguageRes(77, &holder), other.FindResource(77));
    EXPECT_EQ(holder, &other);
    EXPECT_EQ(LanguageDB::FindLanguageRes(2), line);
    EXPECT_FALSE(LanguageDB::FindLanguageRes(1000, &holder));
    EXPECT_FALSE(holder);
}

// The open localisations are lower-cased before they are looked up, so the registry's names match in any
// case; a language name sets the language byte.
TEST_F(LanguageTest, OpenLocalizationsFindRegistryNamesInAnyCase) {
    EngineState& state = GameEngine::CreateState();
    state.mhPreferences = state.mObjCacheMgr.CacheObject("prefs.prop", std::make_unique<PropertySet>());
    Set<String> open;
    for (const char* name : {"French", "Canada", "uk", "Unknown"}) open.insert(name);
    state.mhPreferences.GetObject()->Set(kOpenLocalizations, open);

    LanguageDB database;
    for (const auto& [name, index] : {std::pair{"Canada", 2}, {"UK", 5}, {"uk", 7}})
        database.mRegistry.mFlagIndexMap[String(name)] = index;
    const LocalizeInfo info = database.GetCurrentLocalizeInfo();
    EXPECT_EQ(info.GetLanguage(), GetLanguageIndex("french"));
    // The exact spelling wins over another case.
    EXPECT_EQ(info.GetLocalizations(), (1u << 2) | (1u << 7));
    GameEngine::DestroyState();
}

// The game's database is the one that the preferences name, and "english.langdb" until they name one, as it
// is where they hold the key with a value of another type.
TEST_F(LanguageTest, TheGameDatabaseIsThePreferencesChoice) {
    EngineState& state = GameEngine::CreateState();
    state.mhPreferences = state.mObjCacheMgr.CacheObject("prefs.prop", std::make_unique<PropertySet>());
    EXPECT_EQ(LanguageDatabase::GetGameDatabaseName(), "english.langdb");
    state.mhPreferences.GetObject()->Set(kGameLanguageDatabase, String("german.langdb"));
    EXPECT_EQ(LanguageDatabase::GetGameDatabaseName(), "german.langdb");
    state.mhPreferences = state.mObjCacheMgr.CacheObject("typed.prop", std::make_unique<PropertySet>());
    state.mhPreferences.GetObject()->Set(kGameLanguageDatabase, 3);
    EXPECT_EQ(LanguageDatabase::GetGameDatabaseName(), "english.langdb");
    GameEngine::DestroyState();
}

TEST_F(LanguageTest, OnlyTheLocalisationLineNamesNoAnim) {
    const auto names = [](const MetaClassDescription* type) {
        std::vector<std::string> found;
        for (const MetaMemberDescription& member : type->GetMembers()) {
            if (member.mName != "mFlags") continue;
            for (const MetaNamedValue& value : member.mNamedValues) found.emplace_back(value.mName);
        }
        return found;
    };
    EXPECT_THAT(names(FindType<LanguageRes>()), testing::Contains("No Anim"));
    EXPECT_THAT(names(FindType<LanguageResource>()), testing::Not(testing::Contains("No Anim")));
    EXPECT_THAT(names(FindType<LanguageResource>()), testing::Contains("Is Silent"));
}

}  // namespace
}  // namespace kestrune
