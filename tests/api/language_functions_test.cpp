#include "anim/animated_value_types.h"
#include "api/script_groups.h"
#include "audio/sound_data.h"
#include "engine/engine_state.h"
#include "engine/preference_keys.h"
#include "language/language_database.h"
#include "language/language_db.h"
#include "support/full_disk.h"
#include "support/language_lines.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The game database "english.langdb", and "german.langdb" beside it.
class LanguageFunctions : public ScriptFixture {
protected:
    LanguageFunctions() : ScriptFixture(GetScriptFunctionGroups()) {
        RegisterAnimationTypes();
        RegisterLanguageTypes();
        RegisterAudioTypes();
        LanguageDatabase english;
        LanguageResource& hello = AddLine(english, 42, "[a] Hi [b] there", "Guide");
        hello.mhVoiceData = Handle<SoundData>("hi.wav");
        hello.mhAnimation = Handle<Animation>("wave.anm");
        AddLine(english, 7, "Bye").mFlags.Set(LanguageRes::kLipsyncIgnoreText);
        WriteResource("english.langdb", english);
        WriteResource("german.langdb", LanguageDatabase());
        LanguageDatabase::SetGameDatabase("english.langdb");
    }
    ~LanguageFunctions() override { LanguageDatabase::Shutdown(); }
};

TEST_F(LanguageFunctions, LinesAreFoundByIdAndByFile) {
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"return LanguageGetCurLanguage()", {"english"}},
        {"return LanguageGetDatabase() ~= nil", {"true"}},
        // Without a setting, director's comments go; the third argument decides when it is there.
        {"return LanguageGetTextFromID('english', 42)", {"Hi  there"}},
        {"return LanguageGetTextFromID('english.langdb', 42, false)", {"[a] Hi [b] there"}},
        {"return LanguageGetTextFromID('english', 42, true)", {"Hi  there"}},
        {"return LanguageGetTextFromID('english', 99), LanguageGetTextFromID('missing', 42)", {"", ""}},
        {"return LanguageGetTextFromFile('english', 'hi.wav')", {"[a] Hi [b] there"}},
        {"return LanguageGetPrefixFromFile('english', 'wave.anm')", {"Guide"}},
        {"return LanguageGetIDFromFile('english', '7_bye.wav'), LanguageGetIDFromFile('english', ' 42')",
         {"7", "42"}},
        {"return LanguageGetIDFromFile('english', 'HI.WAV'), LanguageGetIDFromFile('english', 'x7')",
         {"0", "0"}},
        {"return LanguageGetRecordLipSyncIgnoreText('english', 7), "
         "LanguageGetRecordLipSyncIgnoreText('english', 42)",
         {"true", "false"}},
        {"return type(LanguageGetResource('english', 42)), LanguageGetResource('english', 99)",
         {"table", "nil"}},
    };
    for (const auto& [command, results] : cases) EXPECT_THAT(Run(command), results) << command;

    Run("LanguageSetAnimationFile('english', 7, 'nod') LanguageSetAnimationFile('english', 42, '') "
        "LanguageDatabaseAdd('english', 'new line')");
    LanguageDatabase* english = LanguageDatabase::GetGameDatabase().GetObject();
    ASSERT_TRUE(english);
    EXPECT_EQ(english->GetResource(7)->mhAnimation.GetObjectName(), "nod");
    EXPECT_EQ(english->GetResource(42)->mhAnimation.GetObjectName(), "") << "the empty name clears it";
    EXPECT_EQ(english->mLanguageResources.size(), 2u);

    Run("LanguageSetDatabase('missing')");
    EXPECT_THAT(Run("return LanguageGetCurLanguage()"), ElementsAre("english"));
    Run("LanguageSetDatabase('german')");
    EXPECT_THAT(Run("return LanguageGetCurLanguage()"), ElementsAre("german"));
}

// A game keeps the director's comments by its preferences, or by a set that they inherit; a call that says
// whether to strip goes by what it says.
TEST_F(LanguageFunctions, ThePreferencesKeepTheDirectorsComments) {
    EngineState& state = GameEngine::CreateState();
    state.mhPreferences = state.mObjCacheMgr.CacheObject("prefs.prop", std::make_unique<PropertySet>());
    const Handle<PropertySet> stored =
        state.mObjCacheMgr.CacheObject("stored.prop", std::make_unique<PropertySet>());
    state.mhPreferences.GetObject()->AddParent(stored);
    const struct {
        PropertySet* mHolder;
        bool mStrip;
        const char* mCommand;
        const char* mText;
    } cases[] = {
        {stored.GetObject(), false, "LanguageGetTextFromID('english', 42)", "[a] Hi [b] there"},
        {stored.GetObject(), false, "LanguageGetTextFromID('english', 42, true)", "Hi  there"},
        {state.mhPreferences.GetObject(), true, "LanguageGetTextFromID('english', 42)", "Hi  there"},
        {state.mhPreferences.GetObject(), false, "LanguageGetTextFromID('english', 42)", "[a] Hi [b] there"},
    };
    for (const auto& strip : cases) {
        strip.mHolder->Set(kStripDirectorsComments, strip.mStrip);
        EXPECT_THAT(Run(std::string("return ") + strip.mCommand), ElementsAre(strip.mText)) << strip.mCommand;
    }
    GameEngine::DestroyState();
}

// A file name or an animation name given as a number becomes a text, which may run a finalizer of the
// script's that reads the database again: the database is found after.
TEST_F(LanguageFunctions, ANameGivenAsANumberIsReadBeforeTheDatabase) {
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"return LanguageGetIDFromFile('english', 7)", {"7"}},
        {"return LanguageGetTextFromFile('english', 42)", {"[a] Hi [b] there"}},
        {"LanguageSetAnimationFile('english', 7, 12) return LanguageGetIDFromFile('english', '12')", {"7"}},
    };
    for (const auto& [command, results] : cases) {
        ArmFinalizer("Revert('english.langdb')");
        EXPECT_THAT(Run(std::string("armed = 1 ") + command), results) << command;
        EXPECT_THAT(Run("return armed"), ElementsAre("false")) << command;
    }
}

// The table of a line converts to no object once its database goes, so that a container does not copy it.
TEST_F(LanguageFunctions, ALineThatAScriptKeptIsNoObjectOnceItsDatabaseGoes) {
    const Handle<PropertySet> holder = CacheNew<PropertySet>("holder.prop");
    holder.GetObject()->Set(Symbol("lines"), Map<int, LanguageResource>());
    Run("line = LanguageGetResource('english', 42) lines = PropertyGet('holder.prop', 'lines')");
    EXPECT_THAT(Run("ContainerInsertElement(lines, line, 1) return ContainerGetNumElements(lines)"),
                ElementsAre("1"));
    Run("Revert('english.langdb')");
    EXPECT_THAT(Run("ContainerInsertElement(lines, line, 2) return ContainerGetNumElements(lines)"),
                ElementsAre("1"));
}

// A new database is an empty one in the game data's "Language" folder, which is made when it is missing; an
// existing file is never written over, also one that failed to load.
TEST_F(LanguageFunctions, CreateDatabaseWritesOnlyNewFiles) {
    ASSERT_FALSE(mGame.Has("Language"));
    EXPECT_THAT(Run("return LanguageCreateDatabase('french.txt')"), ElementsAre("true"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Created \"french.langdb\".\n"));
    ASSERT_TRUE(mGame.Has("Language/french.langdb"));
    EXPECT_THAT(Run("return LanguageCreateDatabase('french')"), ElementsAre("false"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("LanguageDatabase \"french.langdb\" already exists!\n"));
    EXPECT_THAT(Run("return LanguageCreateDatabase('english')"), ElementsAre("false"));

    mGame.Write("broken.langdb", "not a database");
    EXPECT_FALSE(Handle<LanguageDatabase>("broken.langdb").GetObject());
    EXPECT_THAT(Run("return LanguageCreateDatabase('broken')"), ElementsAre("false"));
    const Bytes kept = mGame.Read("broken.langdb");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "not a database");

    // Nor by its full name, nor by a name with folders.
    for (const String& name : {mGame.PathOf("Language\\french.langdb"), String("Language\\french")}) {
        mGame.Write("Language/french.langdb", "kept");
        EXPECT_THAT(Run("return LanguageCreateDatabase([[" + name + "]])"), ElementsAre("false")) << name;
        const Bytes french = mGame.Read("Language/french.langdb");
        EXPECT_EQ(std::string(french.begin(), french.end()), "kept") << name;
    }

    // Nor over a database that is only in memory.
    CacheNew<LanguageDatabase>("memory.langdb");
    EXPECT_THAT(Run("return LanguageCreateDatabase('memory')"), ElementsAre("false"));
    EXPECT_FALSE(mGame.Has("Language/memory.langdb"));

    // A name with folders is written where it says; a file that cannot be written whole is none.
    EXPECT_THAT(Run("return LanguageCreateDatabase('Language\\\\italian')"), ElementsAre("true"));
    EXPECT_TRUE(mGame.Has("Language/italian.langdb"));
    EXPECT_THAT((FullDisk(4), Run("return LanguageCreateDatabase('greek')")), ElementsAre("false"));
    EXPECT_FALSE(mGame.Has("Language/greek.langdb"));

    // A record that looked for the name before now finds the new database.
    const Handle<LanguageDatabase> spanish("spanish.langdb");
    EXPECT_FALSE(spanish.GetObject());
    EXPECT_THAT(Run("return LanguageCreateDatabase('spanish')"), ElementsAre("true"));
    EXPECT_TRUE(spanish.GetObject());
}

}  // namespace
}  // namespace kestrune
