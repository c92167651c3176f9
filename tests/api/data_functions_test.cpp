// Script functions of the data groups, run in a script state over a game folder.

#include <filesystem>
#include <functional>

#include "anim/animated_value_types.h"
#include "api/script_groups.h"
#include "chore/chore.h"
#include "files/disk_directory.h"
#include "input/input_mapper.h"
#include "logic/rule.h"
#include "logic/runtime_game_logic.h"
#include "platform/disk.h"
#include "platform/path.h"
#include "script/script_manager.h"
#include "support/comma_locale.h"
#include "support/needs.h"
#include "support/resource_fixture.h"
#include "support/script_fixture.h"
#include "support/temp_folder.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class DataFunctions : public ResourceFixture {
protected:
    DataFunctions() {
        RegisterInputTypes();
        RegisterLogicTypes();
        ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
        ScriptManager::Init();
    }
    ~DataFunctions() override { ScriptManager::Shutdown(); }

    static std::vector<String> Run(std::string_view text) { return ScriptManager::ExecuteCommand(text); }

    // The rules file "doors.rules", whose rule "open" opens the door where it is shut, and the same rule
    // under the key "rule" of "holder.prop".
    void WriteDoorRules(Symbol door) {
        Rules rules;
        Rule& open = *rules.AddRule("open");
        open.mConditions.GetItem("", true)->Set(door, false);
        open.mActions.GetItem("", true)->Set(door, true);
        WriteResource("doors.rules", rules);
        PropertySet holder;
        holder.Set(Symbol("rule"), open);
        WriteResource("holder.prop", holder);
    }
};

TEST_F(DataFunctions, TheDictionaryHoldsShortWordsInUpperCase) {
    EXPECT_THAT(Run("DictionaryMatch('CAT'), DictionaryMatchSubString('cat', 0)"),
                ElementsAre("false", "nil"));
    // A header of four bytes that is no record, though it reads like one, then records: a length byte of 200
    // is skipped whole, and the last record is cut short.
    const Bytes words = ByteWriter()
                            .U8(3)
                            .Raw("elk")
                            .U8(3)
                            .Raw("cat")
                            .U8(5)
                            .Raw("HORSE")
                            .U8(2)
                            .Raw("ab")
                            .U8(8)
                            .Raw("giraffe!")
                            .U8(6)
                            .Raw(std::string_view("DOG\0xx", 6))
                            .U8(200)
                            .Raw(std::string(200, 'z'))
                            .U8(4)
                            .Raw("bea")
                            .Get();
    mGame.Write("words.dat", words);
    Run(fmt::format("DictionaryLoad('{}')", String(mGame.PathOf("words.dat")).EscapeBackslashes()));
    EXPECT_THAT(
        Run("DictionaryMatch('CAT'), DictionaryMatch('cat'), DictionaryMatch('AB'), DictionaryMatch('DOG')"),
        ElementsAre("true", "false", "false", "true"));
    EXPECT_THAT(Run("DictionaryMatch('BEA'), DictionaryMatch('GIRAFFE!'), DictionaryMatch('ELK')"),
                ElementsAre("false", "false", "false"));
    EXPECT_THAT(Run("DictionaryMatchSubString('thecatsat', 3), DictionaryMatchSubString('a horse', 3),"
                    "DictionaryMatchSubString('cats', 4), DictionaryMatchSubString('cat', 5),"
                    "DictionaryMatchSubString('', 0), DictionaryMatchSubString('xcatx', -3)"),
                ElementsAre("CAT", "HORSE", "nil", "CAT", "nil", "CAT"));
    // A long text is searched in a time that grows with its length.
    EXPECT_THAT(Run("DictionaryMatchSubString(string.rep('x', 100000) .. 'horse', 3),"
                    "DictionaryMatchSubString(string.rep('x', 100000) .. 'horse', 6)"),
                ElementsAre("HORSE", "nil"));
    // The last record may end with the file; a word may start with a space, where no candidate does.
    mGame.Write("more.dat", ByteWriter().U32(0).U8(3).Raw(" ox").U8(3).Raw("owl").Get());
    Run(fmt::format("DictionaryLoad('{}')", String(mGame.PathOf("more.dat")).EscapeBackslashes()));
    EXPECT_THAT(Run("DictionaryMatch('OWL'), DictionaryMatch(' OX'), DictionaryMatchSubString(' ox', 0)"),
                ElementsAre("true", "true", "nil"));
    // A file that is not there leaves no words.
    Run("DictionaryLoad('missing.dat')");
    EXPECT_THAT(Run("DictionaryMatch('CAT')"), ElementsAre("false"));
}

// The host's search of FileExistsGlobal takes a mask as the file system's own searches do.
TEST_F(DataFunctions, TheHostsSearchTakesTheMasksOfTheFileSearch) {
    mGame.Write("README", "");
    mGame.Write("notes.txt", "");
    Run(fmt::format("FileSetCWD('{}')", String(mGame.GetEnginePath()).EscapeBackslashes()));
    EXPECT_EQ(mConsole.GetText(), "") << "a folder that is there is no failure";
    const std::pair<const char*, const char*> masks[] = {
        {"*.", "true"},    {"READ*.", "true"}, {"*.*", "true"},     {"notes.*", "true"},
        {"*.TXT", "true"}, {"*.lua", "false"}, {"notes.", "false"}, {"README.*", "true"}};
    for (const auto& [mask, found] : masks) {
        EXPECT_THAT(Run(fmt::format("return FileExistsGlobal('{0}'), FileExists('{0}')", mask)),
                    ElementsAre(found, found))
            << mask;
    }
    Run("FileSetCWD('nowhere\\\\deeper')");
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Unable to set current working directory to nowhere\\\\deeper\n"));
    EXPECT_THAT(Run("return FileExistsGlobal('notes.txt')"), ElementsAre("true")) << "the folder stays";
}

// A search names the bare files of one directory, the game data's unless a directory of the search list is
// named, and goes on there whatever pattern the next step gives.
TEST_F(DataFunctions, AFileSearchStartsInTheGameDataAndGoesOnInItsDirectory) {
    mGame.Write("a.lua", "");
    mGame.Write("b.lua", "");
    mGame.Write("notes.txt", "");
    TempFolder other;
    other.Write("c.lua", "");
    DirectoryWin32 otherDirectory{other.GetEnginePath(), false};
    GetFileSystem().AddDirectory(otherDirectory);
    const String otherName = String(other.GetEnginePath()).EscapeBackslashes();
    EXPECT_THAT(Run(fmt::format("return FileFindFirst('*.lua', '{}'), FileFindNext('*.lua')", otherName)),
                ElementsAre("c.lua", "nil"));
    EXPECT_THAT(Run("return FileFindFirst('*.lua'), FileFindNext('*.txt'), FileFindNext('*.lua')"),
                ElementsAre("a.lua", "b.lua", "nil"));
    EXPECT_THAT(Run("return FileFindFirst('*.txt', 'nowhere'), FileFindFirst('*.dat'), FileFindNext('*')"),
                ElementsAre("notes.txt", "nil", "nil"));
    GetFileSystem().RemoveDirectoryA(otherDirectory);
}

// A file is known by its name without folders, wherever the name puts it.
TEST_F(DataFunctions, FilesAreFoundCopiedAndDeletedByTheirNames) {
    mGame.Write("notes.txt", "text");
    EXPECT_THAT(Run("return FileExists('C:\\\\elsewhere\\\\notes.txt'), FileExists('a/b/notes.txt'),"
                    "FileExists('a/b/other.txt')"),
                ElementsAre("true", "true", "false"));
    Run("FileCopy('notes.txt', 'copy.txt')");
    EXPECT_EQ(mGame.ReadText("copy.txt"), "text");
    Run("FileDelete('notes.txt')");
    EXPECT_FALSE(mGame.Has("notes.txt"));
    EXPECT_TRUE(mGame.Has("copy.txt"));

    const auto writeable = [&] {
        return (std::filesystem::status(mGame.GetHostPath("copy.txt")).permissions() &
                std::filesystem::perms::owner_write) != std::filesystem::perms::none;
    };
    Run("FileMakeReadOnly('copy.txt')");
    EXPECT_FALSE(writeable());
    Run("FileMakeWriteable('copy.txt')");
    EXPECT_TRUE(writeable());
}

TEST_F(DataFunctions, CreateWritesOnlyNewFilesAndMakesTheirFolders) {
    const String name = mGame.PathOf("a/b/x.prop");
    const std::string call = fmt::format("Create('{}')", String(name).ReplaceBackslashes());
    EXPECT_THAT(Run(call), ElementsAre("true"));
    EXPECT_TRUE(platform::PathExists(mGame.PathOf("a\\b\\x.prop")));
    EXPECT_THAT(Run(call), ElementsAre("false"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("already exists!"));

    // A name that failed to load before loads once it exists.
    EXPECT_THAT(Run("Load('later.prop')"), ElementsAre("nil"));
    EXPECT_THAT(Run("PreLoad('nothing.prop')"), ElementsAre("nil"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr(": Failed to preload \"nothing.prop\"\n"));
    EXPECT_THAT(Run("Create('later.prop'), Load('later.prop') ~= nil"), ElementsAre("true", "true"));
    EXPECT_THAT(Run("Create('memory.imap', false, true), Load('memory.imap') ~= nil, Create('x.unknown')"),
                ElementsAre("true", "true", "false"));
    EXPECT_THAT(Run("Load('ghost.prop')"), ElementsAre("nil"));
    EXPECT_THAT(Run("Create('ghost.prop', false, true), Load('ghost.prop') ~= nil"),
                ElementsAre("true", "true"));
    // What named it before it was made has it too, a set whose parent it is say.
    const Handle<PropertySet> held("held.prop");
    ASSERT_FALSE(held.GetObject());
    EXPECT_THAT(Run("Create('held.prop', false, true)"), ElementsAre("true"));
    EXPECT_TRUE(held.GetObject());
    // A second resource in memory of a name leaves the first one, and what a script changed in it, in place.
    Run("Create('scratch.prop', false, true) p = Load('scratch.prop') PropertyCreate(p, 'k', 'int', 1)");
    EXPECT_THAT(Run("return Create('scratch.prop', false, true), PropertyGet(Load('scratch.prop'), 'k')"),
                ElementsAre("true", "1"));
}

// The user's flag, given second of two or three, puts the new file in the user folder, whatever folders the
// name gives.
TEST_F(DataFunctions, CreateInTheUserFolderTakesTheNameWithoutItsFolders) {
    TempFolder user;
    DirectoryWin32 userDirectory{user.GetEnginePath(), false};
    GetFileSystem().AddDirectory(userDirectory);
    GetFileSystem().SetDirectory(DirectoryIndex::eUser, userDirectory);
    EXPECT_THAT(Run("return Create('mine.prop', true), Create('sub/theirs.prop', true, false)"),
                ElementsAre("true", "true"));
    EXPECT_TRUE(user.Has("mine.prop"));
    EXPECT_TRUE(user.Has("theirs.prop"));
    EXPECT_FALSE(mGame.Has("mine.prop"));
    EXPECT_FALSE(mGame.Has("sub/theirs.prop"));
    GetFileSystem().RemoveDirectoryA(userDirectory);
}

// Names are taken apart by their last separator or dot; a name with a folder is complete.
TEST_F(DataFunctions, FileNamesAreTakenApartByTheirLastSeparatorOrDot) {
    mGame.Write("notes.txt", "");
    const std::pair<std::string, std::string> cases[] = {
        {"FileGetFileName('a/b\\\\c')", "c"},
        {"FileGetFileName('abc')", "abc"},
        {"FileSetExtention('archive.tar.gz', 'zip')", "archive.tar.zip"},
        {"FileSetExtention('README', 'txt')", "README.txt"},
        {"FileStripExtention('C:\\\\Data.dir\\\\file')", "C:\\Data"},
        {"FileCompleteName('a\\\\notes.txt')", "a\\notes.txt"},
        {"FileCompleteName('notes.txt')", mGame.PathOf("notes.txt")},
        {"FileGetHomeDirectory()", mGame.GetEnginePath()},
        {"FileGetProjectDirectory()", ""},
    };
    for (const auto& [call, result] : cases) EXPECT_THAT(Run("return " + call), ElementsAre(result)) << call;
}

// A key named by a number, and a number kept as a text, are the same under a script's comma locale as under
// "C", and so in a save that is loaded under the other.
TEST_F(DataFunctions, ANumberNamesAndFillsKeysAsUnderCAfterAScriptSetsACommaLocale) {
    const ClassicLocaleAfterwards restore;
    KESTRUNE_NEEDS(Run(fmt::format("os.setlocale('{}')", kCommaLocale)) == std::vector<String>{kCommaLocale},
                   kCommaLocale);
    Run("Create('numbers.prop', false, true) p = Load('numbers.prop') PropertyCreate(p, 0.5, 'int', 1)"
        " PropertyCreate(p, '1.5', 'int', 0) p[1.5] = 2 PropertyCreate(p, 'text', 'String', '')"
        " PropertySet(p, 'text', 0.25)");
    EXPECT_THAT(Run("PropertyGet(p, '0.5'), p[0.5], PropertyGet(p, '1.5'), PropertyGet(p, 'text') == '0.25'"),
                ElementsAre("1", "1", "2", "true"));
}

// A change that was never saved lasts through a flush only while the resource is marked to stay.
TEST_F(DataFunctions, AResourceMarkedToStayKeepsItsChangesThroughAFlush) {
    Run("Create('kept.prop') p = Load('kept.prop') PropertyCreate(p, 'k', 'int', 1)");
    EXPECT_THAT(Run("ResourceSetNonPurgable(p, true) UnloadAll() return PropertyGet(p, 'k')"),
                ElementsAre("1"));
    EXPECT_THAT(Run("ResourceSetNonPurgable(p, false) UnloadAll() return PropertyGet(p, 'k')"),
                ElementsAre("nil"));
}

// A manifest is the set of every name that the cache knows, and loading it loads each of them again.
TEST_F(DataFunctions, AManifestNamesWhatTheCacheKnowsAndLoadsItBack) {
    Run("Create('a.prop') Create('b.prop') Load('a.prop') Load('b.prop') ResourceSaveManifest('all.set')");
    Set<String> names;
    ASSERT_TRUE(ReadStreamFile(RefTo(names), mGame.Read("all.set")));
    EXPECT_TRUE(names.contains("a.prop") && names.contains("b.prop"));

    const auto loaded = [&](std::string_view name) {
        const HandleBase record = mCache.FindObjectInfo(name);
        return record.IsSet() && record.GetRecord()->OwnsObject();
    };
    Run("collectgarbage() UnloadAll()");
    ASSERT_FALSE(loaded("a.prop"));
    Run("ResourceLoadManifest('all.set')");
    EXPECT_TRUE(loaded("a.prop"));
    EXPECT_TRUE(loaded("b.prop"));
}

// A child's keys, and those that its parents show through, each as their functions count them.
TEST_F(DataFunctions, PropertyFunctionsTellTheSetsOwnKeysFromItsParents) {
    Run("for _, name in {'grand', 'parent', 'child', 'other', 'copy'} do Create(name .. '.prop', false, "
        "true) end"
        " g = Load('grand.prop') p = Load('parent.prop') c = Load('child.prop') o = Load('other.prop')"
        " d = Load('copy.prop') PropertyCreate(g, 'old', 'int', 1) PropertyCreate(p, 'a', 'int', 2)"
        " PropertyAddGlobal(p, g) PropertyAddGlobal(c, p) PropertyAddGlobal(o, p) PropertyCreate(c, 'own', "
        "'int', 3)");
    EXPECT_THAT(
        Run("return PropertyExists(c, 'a'), PropertyExists(c, 'a', false), PropertyNumKeys(c),"
            "PropertyNumKeys(c, true), PropertyNumKeys(nil), #PropertyGetGlobals(c), PropertyKeys(nil),"
            "PropertyHasGlobal(c, g), PropertyHasGlobal(c, g, false), PropertyHasGlobal(c, p, false),"
            "#PropertyKeys(c), select('#', PropertyGetKeys(nil))"),
        ElementsAre("true", "false", "1", "3", "nil", "1", "nil", "true", "false", "true", "3", "0"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Property object is nil.\n"));
    EXPECT_THAT(Run("PropertySet(c, 'own') return PropertyGet(c, 'own'), PropertyMakeLocal(c, 'own'),"
                    "PropertyMakeLocal(c, 'nowhere'), PropertyMakeLocal(c, 'a'), PropertyIsLocal(c, 'a'), "
                    "ResourceGetName(PropertyGetKeyPropertySet(c, 'a')),"
                    "ResourceGetName(PropertyGetValuePropertySet(c, 'a'))"),
                ElementsAre("3", "false", "false", "true", "true", "parent.prop", "child.prop"));
    EXPECT_THAT(
        Run("PropertyCreate(c, 'x', 'nosuchtype') return SymbolStringCompare(PropertyGetKeyType(c, 'own'),"
            " 'int'), PropertyGetKeyType(c, 'nothing'), PropertyExists(c, 'x')"),
        ElementsAre("true", "nil", "false"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Type name \"nosuchtype\" is invalid.\n"));
    // An import copies the keys that the source's ancestors give too, and takes the source's parents.
    EXPECT_THAT(Run("PropertyImportKeyValues(d, c) return PropertyGet(d, 'old'), PropertyGet(d, 'own'),"
                    " PropertyIsLocal(d, 'old'), #PropertyGetGlobals(d)"),
                ElementsAre("1", "3", "true", "2"));
    // Without the parent, the child's own copies of its keys go with the frame's step, unless the mode keeps
    // them.
    Run("PropertyMakeLocal(o, 'a') PropertyRemoveGlobal(c, p) PropertyRemoveGlobal(o, p, 1)");
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(Run("return PropertyExists(c, 'a'), PropertyExists(o, 'a'), PropertyExists(o, 'old')"),
                ElementsAre("false", "true", "false"));
}

// A key of a table-valued type takes a table and reads back as one, a field that the table leaves out as 0;
// a text key takes the text of an engine object, and a key of any other type refuses a table with its line.
TEST_F(DataFunctions, KeysOfEveryKindTakeATableByTheirType) {
    Run("Create('typed.prop', false, true) t = Load('typed.prop')");
    const struct {
        const char* mType;
        const char* mValue;
        const char* mRead;
        const char* mExpected;
    } cases[] = {
        {"Polar", "{r = 2, yaw = 0.5, pitch = 0.25}", "v.r .. ' ' .. v.yaw .. ' ' .. v.pitch", "2 0.5 0.25"},
        {"Polar", "{yaw = 1}", "v.r .. ' ' .. v.yaw .. ' ' .. v.pitch", "0 1 0"},
        {"TRange<float>", "{min = -1, max = 3}", "v.min .. ' ' .. v.max", "-1 3"},
        {"Color", "{r = 0.5}", "v.r .. ' ' .. v.g .. ' ' .. v.a", "0.5 0 0"},
        {"String", "t", "v", "typed.prop"},
        {"Handle<PropertySet>", "t", "ResourceGetName(v)", "typed.prop"},
    };
    for (const auto& [type, value, read, expected] : cases) {
        EXPECT_THAT(
            Run(fmt::format("PropertyRemove(t, 'k') PropertyCreate(t, 'k', '{}') PropertySet(t, 'k', {})"
                            " local v = PropertyGet(t, 'k') return {}",
                            type, value, read)),
            ElementsAre(expected))
            << type << " " << value;
    }
    EXPECT_EQ(mConsole.GetText().find("not a supported type"), std::string::npos) << mConsole.GetText();
    for (const auto& [type, value] : {std::pair{"String", "{}"}, std::pair{"int", "{1}"}}) {
        mConsole.Clear();
        EXPECT_THAT(
            Run(fmt::format("PropertyRemove(t, 'k') PropertyCreate(t, 'k', '{}') PropertySet(t, 'k', {})"
                            " return PropertyGet(t, 'k')",
                            type, value)),
            ElementsAre(std::string(type) == "int" ? "0" : ""))
            << type;
        EXPECT_THAT(mConsole.GetText(), HasSubstr(" Property value not a supported type!\n")) << type;
    }
}

// A removal runs the callbacks that wait before it returns, those of the sets below too.
TEST_F(DataFunctions, ARemovalRunsTheWaitingCallbacksOfTheSetsBelowAtOnce) {
    Run("Create('base.prop', false, true) Create('kid.prop', false, true) b = Load('base.prop')"
        " k = Load('kid.prop') PropertyCreate(b, 'a', 'int', 1) PropertyCreate(b, 'c', 'int', 1)"
        " PropertyAddGlobal(k, b) PropertyAddKeyCallback(k, 'c', function(key, value) heard = value end)");
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(Run("heard = nil PropertySet(b, 'c', 5) PropertyRemove(b, 'a') return heard"),
                ElementsAre("5"));
}

// What a script changes in a set marks the set as changed by a script, unless the set is left out of saves;
// an assignment leaves a runtime set unmarked.
TEST_F(DataFunctions, AScriptsChangeMarksTheSetUnlessItIsLeftOutOfSaves) {
    constexpr std::uint32_t kRuntime = PropertySet::kRuntime, kChanged = PropertySet::kSaveInSaveGames,
                            kLeftOut = PropertySet::kDontSaveInSaveGames;
    const Handle<PropertySet> parent = CacheNew<PropertySet>("parent.prop");
    parent.GetObject()->Set(Symbol("k"), 1);
    const struct {
        const char* mName;
        std::uint32_t mFlags;
        const char* mCommand;
        std::uint32_t mExpected;
    } cases[] = {
        {"set.prop", 0, "PropertySet(s, 'k', 2)", kChanged},
        {"local.prop", 0, "PropertyMakeLocal(s, 'k')", kChanged},
        {"runtime.prop", kRuntime, "PropertySet(s, 'k', 2)", kRuntime},
        {"runtime_local.prop", kRuntime, "PropertyMakeLocal(s, 'k')", kRuntime | kChanged},
        {"left_out.prop", kChanged,
         "PropertyDontSaveInSaveGames(s) PropertySet(s, 'k', 2) PropertyRemove(s, 'k') PropertyMakeLocal(s, "
         "'k')",
         kLeftOut},
    };
    for (const auto& [name, flags, command, expected] : cases) {
        const Handle<PropertySet> set = CacheNew<PropertySet>(name);
        set.GetObject()->mPropertyFlags.Set(flags);
        set.GetObject()->AddParent(parent);
        Run(fmt::format("s = '{}' {}", name, command));
        EXPECT_EQ(set.GetObject()->mPropertyFlags.Get() & (kRuntime | kChanged | kLeftOut), expected) << name;
    }
}

// Clearing a set's keys takes its key callbacks too; those of many keys take the keys of the set that names
// them, with or without its parents', and read the watched set's value.
TEST_F(DataFunctions, KeyCallbacksGoWithTheKeysAndTakeTheKeysOfTheirSource) {
    Run("for _, name in {'base', 'names', 'names_base'} do Create(name .. '.prop', false, true) end"
        " b = Load('base.prop') n = Load('names.prop') nb = Load('names_base.prop')"
        " PropertyCreate(b, 'inherited', 'int', 1) PropertyCreate(n, 'named', 'int', 4)"
        " PropertyCreate(nb, 'named_base', 'int', 5) PropertyAddGlobal(n, nb) count = 0"
        " function Watched() count = count + 1 local name = 'watched' .. count .. '.prop'"
        " Create(name, false, true) w = Load(name) PropertyAddGlobal(w, b) PropertyCreate(w, 'own', 'int', 2)"
        " PropertyCreate(w, 'named', 'int', 3) end"
        " function Has() local t = {} for _, key in {'own', 'inherited', 'named', 'named_base'} do"
        " t[#t + 1] = tostring(PropertyHasKeyCallback(w, key)) end return table.concat(t, ' ') end"
        " function Heard(key, value) heard = value end");
    const std::pair<const char*, const char*> cases[] = {
        {"PropertyAddKeyCallback(w, 'own', 'Heard') PropertyClearKeys(w)", "false false false false"},
        {"PropertyAddMultiKeyCallback(w, nil, 'Heard')", "true true true false"},
        {"PropertyAddMultiKeyCallback(w, nil, 'Heard', false)", "true false true false"},
        {"PropertyAddMultiKeyCallback(w, n, 'Heard')", "false false true true"},
        {"PropertyAddMultiKeyCallback(w, n, 'Heard', false)", "false false true false"},
    };
    for (const auto& [command, callbacks] : cases) {
        Run(fmt::format("Watched() {}", command));
        EXPECT_THAT(Run("return Has()"), ElementsAre(callbacks)) << command;
    }
    for (const char* heard : {"6", "nil"}) {
        Run("heard = nil PropertySet(w, 'named', 6)");
        PropertySet::ProcessModifiedList();
        EXPECT_THAT(Run("heard"), ElementsAre(heard));
        Run("PropertyRemoveMultiKeyCallback(w, n, 'Heard', false)");
    }
    // A new parent calls the callbacks of the keys that it brings; cleared callbacks call nothing.
    Run("Watched() PropertyAddKeyCallback(w, 'named_base', 'Heard') heard = nil PropertyAddGlobal(w, nb)");
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(Run("heard"), ElementsAre("5"));
    Run("PropertyAddKeyCallback(w, 'own', 'Heard') PropertyClearKeyCallbacks(w, 'own') heard = nil"
        " PropertySet(w, 'own', 7)");
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(Run("heard"), ElementsAre("nil"));
}

// A parent that a set's file names but that does not load is none of the set's.
TEST_F(DataFunctions, AParentThatDoesNotLoadIsNoParent) {
    WriteResource("gone.prop", PropertySet());
    const Handle<PropertySet> gone("gone.prop");
    PropertySet child;
    child.AddParent(gone);
    WriteResource("child.prop", child);
    child.ClearParents();
    ASSERT_TRUE(gone.Unload());
    ASSERT_TRUE(platform::RemoveFile(mGame.PathOf("gone.prop")));
    EXPECT_THAT(Run("PropertyHasGlobal('child.prop', 'gone.prop')"), ElementsAre("false"));
}

// The source's load may run the loading call, whose script may read the destination again: the values go into
// the set that was read.
TEST_F(DataFunctions, AnImportFindsTheDestinationAfterTheSourceLoads) {
    PropertySet source;
    source.Set(Symbol("Mood"), 3.0f);
    WriteResource("source.prop", source);
    WriteResource("destination.prop", PropertySet());
    ASSERT_TRUE(Handle<PropertySet>("destination.prop").GetObject());
    const LoadingCallScope loading(mCache, "reverted = Revert('destination.prop')");
    EXPECT_THAT(Run("PropertyImportKeyValues('destination.prop', 'source.prop')"
                    " return reverted, PropertyGet('destination.prop', 'Mood')"),
                ElementsAre("true", "3"));
}

TEST_F(DataFunctions, RevertAndDeleteAnswerWhatHappened) {
    Run("Create('saved.prop') p = Load('saved.prop') PropertyCreate(p, 'k', 'int', 1) Save(p)");
    EXPECT_THAT(Run("PropertySet(p, 'k', 5) return Revert(p), PropertyGet(p, 'k')"),
                ElementsAre("true", "1"));
    EXPECT_THAT(Run("Revert('nothing.prop')"), ElementsAre("false"));
    // A second argument names the file to read instead, and a third drops it; a known name is known in any
    // case, and a live resource's table exists.
    Run("Create('other.prop') o = Load('other.prop') PropertyCreate(o, 'k', 'int', 9) Save(o)");
    EXPECT_THAT(Run("Revert(p, 'other.prop') local reverted = PropertyGet(p, 'k') Revert(p, 'other.prop', 3)"
                    " return reverted, PropertyGet(p, 'k'), ResourceExists('SAVED.PROP'), ResourceExists(p)"),
                ElementsAre("9", "1", "true", "true"));
    EXPECT_THAT(Run("ResourceDelete(p), ResourceGetName(p), ResourceDelete('never.prop')"),
                ElementsAre("true", "", "true"));
    // The table that the script kept holds nothing any more.
    EXPECT_THAT(Run("ResourceExists(p), ValidateK3Object(p)"), ElementsAre("false", "false"));
    EXPECT_FALSE(platform::PathExists(mGame.PathOf("saved.prop")));
}

// A resource that a script deletes takes its record of the host along, also when the script keeps its table.
TEST_F(DataFunctions, AResourceThatAScriptDeletesLeavesNoRecordBehind) {
    const auto round = [] {
        Run("Create('saved.prop') kept = Load('saved.prop') Save(kept) ResourceDelete(kept)");
    };
    round();
    const int records = ScriptManager::GetPlainObjects().GetSize();
    for (int i = 0; i < 20; ++i) round();
    EXPECT_EQ(ScriptManager::GetPlainObjects().GetSize(), records);
    EXPECT_THAT(Run("ResourceExists(kept), ResourceGetName(kept)"), ElementsAre("false", ""));
}

// A resource's name is all of the script's text, also past a zero byte, for every function that takes one.
TEST_F(DataFunctions, ANameWithAZeroByteNamesNoOtherResource) {
    Run("Create('saved.prop') Load('saved.prop')");
    EXPECT_THAT(Run("return ResourceExists('saved.prop\\0x'), Load('saved.prop\\0x'),"
                    "ResourceDelete('saved.prop\\0x'), Revert('saved.prop\\0x')"),
                ElementsAre("false", "nil", "false", "false"));
    EXPECT_TRUE(platform::PathExists(mGame.PathOf("saved.prop")));
}

// A finalizer of the script's that the collector runs as the names of the active mappers go into their
// table, and that switches a later one off and unloads it, leaves the names as they were.
TEST_F(DataFunctions, AFinalizerThatUnloadsAnActiveMapperLeavesTheNamesAsTheyWere) {
    Run("for _, name in {'a.imap', 'b.imap'} do Create(name, false, true) InputMapperActivate(name) end");
    const bool enabled = InputMapper::IsInputEnabled();
    InputMapper::SetInputEnabled(true);
    InputMapper::UpdateAll();
    InputMapper::SetInputEnabled(enabled);
    // The first finalizer comes as the table is made, the second with the first name.
    ArmFinalizer("InputMapperDeactivate('b.imap') Unload('b.imap')");
    EXPECT_THAT(Run("armed = 2 local names = InputMapperGetActiveMapperNames()"
                    " return armed, names[1], names[2], InputMapperIsActive('b.imap')"),
                ElementsAre("false", "a.imap", "b.imap", "false"));
    InputMapper::DeactivateAll();
}

// A function name given as a number becomes a text, which may run a finalizer of the script's that unloads
// the mapper: the mapper is found after.
TEST_F(DataFunctions, AFunctionNameGivenAsANumberIsReadBeforeTheMapper) {
    for (const char* command :
         {"InputMapperAddEvent('m.imap', 1, 2, 5)", "InputMapperSetCallback('m.imap', 0, 5)"}) {
        Run("Create('m.imap', false, true) InputMapperAddEvent('m.imap', 1, 2, 'f')");
        EXPECT_TRUE(RunsTheFinalizer("Unload('m.imap')", command)) << command;
    }
}

// A key callback's function gets the key as a symbol, whose table may run a finalizer of the script's that
// deletes the set: the function still gets the value that the key was changed to.
TEST_F(DataFunctions, AKeyCallbackGetsTheNewValueAlsoWhenTheKeysTableDeletesTheSet) {
    Run("Create('watched.prop') watched = Load('watched.prop') PropertyCreate(watched, 'k', 'int', 1)"
        " PropertyAddKeyCallback(watched, 'k', function(key, value) heard = value end)");
    PropertySet::ProcessModifiedList();
    Run("PropertySet(watched, 'k', 2)");
    ArmFinalizer("ResourceDelete(watched)");
    ArmFinalizerForTheNextCycle();
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(Run("return armed, heard, ResourceExists(watched)"), ElementsAre("false", "2", "false"));
}

// A key given as a number becomes a text, which may run a finalizer of the script's that clears the keys of
// the set that holds the map: the map is found after.
TEST_F(DataFunctions, AKeyGivenAsANumberIsReadBeforeTheMap) {
    const Handle<PropertySet> set = CacheNew<PropertySet>("holder.prop");
    set.GetObject()->Set(Symbol("map"), Map<int, String>());
    Run("map = PropertyGet('holder.prop', 'map')");
    EXPECT_TRUE(
        RunsTheFinalizer("PropertyClearKeys('holder.prop')", "ContainerInsertElement(map, 'five', 5)"));
    EXPECT_FALSE(set.GetObject()->ExistKey(Symbol("map")));
}

// A key, a parent or a text value given as a number becomes a text, which may run a finalizer of the
// script's that unloads the set: the set is found after, or kept until the value is in.
TEST_F(DataFunctions, AKeyGivenAsANumberIsReadBeforeTheSet) {
    PropertySet held;
    held.Set(Symbol("text"), String());
    WriteResource("held.prop", held);
    WriteResource("5.prop", PropertySet());
    for (const char* command :
         {"PropertySet('held', 'text', 5)", "PropertyExists('held', 5)", "PropertyGetKeyType('held', 5)",
          "PropertyAddGlobal('held', 5)", "PropertyHasGlobal('held', 5)", "PropertyRemoveGlobal('held', 5)",
          "PropertyHasKeyCallback('held', 5)", "PropertyRemoveKeyCallback('held', 5, 'f')",
          "PropertyClearKeyCallbacks('held', 5)", "PropertyCreate('held', 5, 'float', 1)",
          "PropertyAddKeyCallback('held', 'k', 5)", "PropertyGetKeyPropertySet('held', 5)",
          "PropertyGetValuePropertySet('held', 5)"}) {
        Run("PropertyAddGlobal('held', '5')");
        EXPECT_TRUE(RunsTheFinalizer("Unload('held.prop')", command)) << command;
    }
}

// A finalizer of the script's that unloads the set as the table of its keys or parents is made leaves the
// table whole.
TEST_F(DataFunctions, AFinalizerThatUnloadsTheSetLeavesItsKeysAndParentsWhole) {
    PropertySet held;
    held.Set(Symbol("text"), String());
    WriteResource("held.prop", held);
    WriteResource("5.prop", PropertySet());
    for (const char* list :
         {"PropertyKeys('held')", "PropertyGetKeys('held')", "PropertyGetGlobals('held')"}) {
        Run("PropertyAddGlobal('held', '5')");
        ArmFinalizer("Unload('held.prop')");
        EXPECT_THAT(Run(fmt::format("armed = 1 local t = {} return armed, table.getn(t)", list)),
                    ElementsAre("false", "1"))
            << list;
    }
}

// The callbacks of many keys take a function name or a set of keys given as a number as a text before they
// find the set, which a finalizer of the script's that the text runs may unload or read again.
TEST_F(DataFunctions, MultiKeyCallbacksReadANameOrKeysGivenAsANumberBeforeTheSet) {
    PropertySet held;
    held.Set(Symbol("k"), 1);
    WriteResource("held.prop", held);
    for (const char* action : {"Unload('held.prop')", "Revert('held.prop')"}) {
        for (const char* command :
             {"PropertyAddMultiKeyCallback('held', nil, 5)", "PropertyRemoveMultiKeyCallback('held', nil, 5)",
              "PropertyAddMultiKeyCallback('held', 5, 'f')",
              "PropertyRemoveMultiKeyCallback('held', 5, 'f')"}) {
            Run("Load('held.prop')");
            EXPECT_TRUE(RunsTheFinalizer(action, command)) << action << " " << command;
        }
    }
}

// The table of a set reads a key or a value given as a number as a text too, with the set kept meanwhile.
TEST_F(DataFunctions, ASetsTableKeepsTheSetWhileAKeyOrValueGivenAsANumberBecomesAText) {
    PropertySet held;
    held.Set(Symbol("text"), String());
    WriteResource("held.prop", held);
    for (const char* command : {"heldTable[5] = 1", "local value = heldTable[5]", "heldTable.text = 5"}) {
        Run("heldTable = Load('held.prop')");
        EXPECT_TRUE(RunsTheFinalizer("Unload('held.prop')", command)) << command;
    }
}

// The loading display that the parent's load runs may flush the cache: the set takes the parent all the same.
TEST_F(DataFunctions, ASetTakesAParentWhoseLoadFlushesTheCache) {
    WriteResource("held.prop", PropertySet());
    WriteResource("parent.prop", PropertySet());
    const Handle<PropertySet> held("held.prop");
    ASSERT_TRUE(held.GetObject());
    mCache.SetLoadingProgressHook([] { GetObjectCache().FlushAll(); });
    Run("PropertyAddGlobal('held.prop', 'parent.prop')");
    mCache.SetLoadingProgressHook(nullptr);
    EXPECT_TRUE(held.GetObject()->IsMyParent(Handle<PropertySet>("parent.prop")));
}

// A text that a script stores in a property or a container comes back whole, also past a zero byte.
TEST_F(DataFunctions, ATextWithAZeroByteIsStoredWhole) {
    const Handle<PropertySet> set = CacheNew<PropertySet>("holder.prop");
    set.GetObject()->Set(Symbol("text"), String());
    set.GetObject()->Set(Symbol("texts"), DCArray<String>());
    EXPECT_THAT(
        Run("PropertySet('holder.prop', 'text', 'a\\0b')"
            " local texts = PropertyGet('holder.prop', 'texts') ContainerInsertElement(texts, 'c\\0d')"
            " return PropertyGet('holder.prop', 'text') == 'a\\0b',"
            " ContainerGetElement(texts, 0) == 'c\\0d'"),
        ElementsAre("true", "true"));
}

TEST_F(DataFunctions, ContainersConvertWhatIsInsertedByTheirTypes) {
    const Handle<PropertySet> set = CacheNew<PropertySet>("holder.prop");
    set.GetObject()->Set(Symbol("ints"), DCArray<int>());
    set.GetObject()->Set(Symbol("floats"), DCArray<float>());
    set.GetObject()->Set(Symbol("map"), Map<int, String>());
    Run("ints = PropertyGet('holder.prop', 'ints') floats = PropertyGet('holder.prop', 'floats')"
        " map = PropertyGet('holder.prop', 'map')");
    EXPECT_THAT(Run("ContainerInsertElement(ints, 2.7) ContainerInsertElement(floats, 2.7) "
                    "ContainerInsertElement(ints, true)"
                    " return ContainerGetNumElements(ints), ContainerGetElement(ints, 0), "
                    "ContainerGetNumElements(floats)"),
                ElementsAre("1", "2", "0"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Expected type 'float' but received type 'int'."));
    // A number beyond an int becomes the lowest int.
    EXPECT_THAT(Run("ContainerInsertElement(ints, 1e20) ContainerInsertElement(ints, -1e20)"
                    " return ContainerGetElement(ints, 1), ContainerGetElement(ints, 2)"),
                ElementsAre("-2147483648", "-2147483648"));
    Run("ContainerRemoveElement(ints, 2) ContainerRemoveElement(ints, 1)");
    // An index below the container, or at its end, changes nothing.
    EXPECT_THAT(Run("ContainerSetElement(ints, -1, 3) ContainerRemoveElement(ints, -1) "
                    "ContainerRemoveElement(ints, 1)"
                    " return ContainerGetNumElements(ints), ContainerGetElement(ints, 0)"),
                ElementsAre("1", "2"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Index -1 is out of range!"));
    EXPECT_THAT(Run("return ContainerGetElement(nil, 0)"), ElementsAre("nil"));
    EXPECT_THAT(Run("return ContainerGetElement(ints, 1)"), ElementsAre()) << "nothing past the end";
    // A map's key is read by its own type.
    EXPECT_THAT(Run("ContainerInsertElement(map, 'seven', '7') ContainerInsertElement(map, 'eleven', '11')"
                    " return ContainerGetNumElements(map), ContainerGetElementName(map, 0), "
                    "ContainerGetElement(map, 1)"),
                ElementsAre("2", "7", "eleven"));
    // Setting an element of a map sets the value under the key at that index.
    EXPECT_THAT(Run("ContainerSetElement(map, 1, 'twelve') return ContainerGetNumElements(map),"
                    " ContainerGetElementName(map, 1), ContainerGetElement(map, 1)"),
                ElementsAre("2", "11", "twelve"));
    // A key is taken only from a call of three arguments, and a map takes nothing without one.
    EXPECT_THAT(
        Run("ContainerInsertElement(map, 'thirteen', '13', 'more') return ContainerGetNumElements(map)"),
        ElementsAre("2"));
    // A table is a vector or a colour in containers of those, and nothing in others.
    set.GetObject()->Set(Symbol("vectors"), DCArray<Vector3>());
    set.GetObject()->Set(Symbol("colors"), DCArray<Color>());
    EXPECT_THAT(
        Run("local vectors, colors = PropertyGet('holder.prop', 'vectors'), PropertyGet('holder.prop', "
            "'colors') ContainerInsertElement(vectors, {x = 1, y = 2, z = 3})"
            " ContainerInsertElement(vectors, '4 5 6') ContainerInsertElement(colors, {r = 0.5})"
            " ContainerInsertElement(ints, {}) return ContainerGetNumElements(vectors),"
            " ContainerGetElement(vectors, 0).y, ContainerGetElement(colors, 0).r,"
            " ContainerGetNumElements(ints)"),
        ElementsAre("1", "2", "0.5", "1"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Expected type 'Vector3' but received type 'String'."));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("LuaHelperContainerModify: Unimplemented LUA table types\n"));
    EXPECT_THAT(Run("ContainerSetElement(ints, 1, 3, 'holder.prop')"), ElementsAre());
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Index 1 is out of range!"));
    EXPECT_TRUE(set.GetObject()->mPropertyFlags.Has(PropertySet::kSaveInSaveGames));
    // So is the set that an element is removed from.
    const Handle<PropertySet> other = CacheNew<PropertySet>("other.prop");
    other.GetObject()->Set(Symbol("ints"), DCArray<int>{1});
    Run("ContainerRemoveElement(PropertyGet('other.prop', 'ints'), 0, 'other.prop')");
    EXPECT_TRUE(other.GetObject()->mPropertyFlags.Has(PropertySet::kSaveInSaveGames));
    // But not one that is left out of saves.
    const Handle<PropertySet> leftOut = CacheNew<PropertySet>("left_out.prop");
    leftOut.GetObject()->Set(Symbol("ints"), DCArray<int>{1, 2});
    Run("PropertyDontSaveInSaveGames('left_out.prop') local ints = PropertyGet('left_out.prop', 'ints')"
        " ContainerSetElement(ints, 0, 3, 'left_out.prop') ContainerRemoveElement(ints, 0, 'left_out.prop')");
    EXPECT_FALSE(leftOut.GetObject()->mPropertyFlags.Has(PropertySet::kSaveInSaveGames));
    // Nor one given among more arguments than the owner's place.
    const Handle<PropertySet> bystander = CacheNew<PropertySet>("bystander.prop");
    Run("local ints = PropertyGet('holder.prop', 'ints') ContainerSetElement(ints, 5, 3, 'bystander.prop', 1)"
        " ContainerRemoveElement(ints, 5, 'bystander.prop', 1)");
    EXPECT_FALSE(bystander.GetObject()->mPropertyFlags.Has(PropertySet::kSaveInSaveGames));
    // A resource goes into a container of handles as a handle of it; what is no resource has no name.
    set.GetObject()->Set(Symbol("sets"), DCArray<Handle<PropertySet>>());
    EXPECT_THAT(
        Run("local sets = PropertyGet('holder.prop', 'sets') ContainerInsertElement(sets, Load('other.prop'))"
            " return ContainerGetNumElements(sets), ResourceGetName(ContainerGetElement(sets, 0)),"
            " ResourceGetName(sets)"),
        ElementsAre("1", "other.prop", ""));
}

// A preload loads what the resource refers to as well, a load only the resource.
TEST_F(DataFunctions, APreloadLoadsWhatTheResourceRefersTo) {
    RegisterAnimationTypes();
    RegisterChoreTypes();
    Chore chore;
    chore.AddResource("dep.prop", 0);
    WriteResource("walk.chore", chore);
    // Made after the chore, whose resource would have loaded it.
    Run("Create('dep.prop')");
    for (const auto& [load, loaded] : {std::pair("Load", false), std::pair("PreLoad", true)}) {
        EXPECT_THAT(Run(fmt::format("return {}('walk.chore') ~= nil", load)), ElementsAre("true"));
        EXPECT_EQ(Handle<PropertySet>("dep.prop").IsLoaded(), loaded) << load;
    }
}

// Scripts run rules: a rules file whole, or a rule that a set holds, its test or its actions alone. Without a
// rule the test holds.
TEST_F(DataFunctions, ScriptsRunRulesWholeOrInParts) {
    RuntimeGameLogic::Initialize();
    PropertySet& logic = *RuntimeGameLogic::GetProps().GetObject();
    const Symbol door("door");
    logic.Set(door, false);
    WriteDoorRules(door);

    EXPECT_THAT(Run("RuleTestCondition()"), ElementsAre("true"));
    Run("rule = PropertyGet('holder.prop', 'rule')");
    EXPECT_THAT(Run("RuleTestCondition(rule)"), ElementsAre("true"));
    Run("RulePerformActions(rule)");
    EXPECT_TRUE(logic.Get<bool>(door));
    EXPECT_THAT(Run("RuleTestCondition(rule)"), ElementsAre("false"));
    logic.Set(door, false);
    Run("RuleExecute(rule)");
    EXPECT_TRUE(logic.Get<bool>(door));
    logic.Set(door, false);
    Run("RulesExecute('doors')");
    EXPECT_TRUE(logic.Get<bool>(door));
    RuntimeGameLogic::Shutdown();
}

// A rule's test and actions may load the set that they read, and the loading call's script may read again the
// file that holds the rule: the call waits for a later load, and the rule runs whole.
TEST_F(DataFunctions, ARuleWhoseLogicLoadsRunsBeforeTheLoadingCallReadsItsFileAgain) {
    const Symbol door("door");
    WriteDoorRules(door);
    PropertySet closed;
    closed.Set(door, false);
    const std::pair<const char*, const char*> cases[] = {
        {"doors.rules", "RulesExecute('doors')"},
        {"holder.prop", "RuleExecute(PropertyGet('holder.prop', 'rule'))"},
        {"holder.prop", "RulePerformActions(PropertyGet('holder.prop', 'rule'))"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [file, command] = cases[i];
        SCOPED_TRACE(command);
        // A logic set of its own for each, which the last one's actions leave changed.
        const String logicFile = fmt::format("logic{}.prop", i);
        WriteResource(logicFile, closed);
        const Handle<Rules> held("doors.rules");
        const Handle<PropertySet> holding("holder.prop");
        Rule* rule = String(file) == "doors.rules"
                         ? held.GetObject()->FindRule("open")
                         : holding.GetObject()->GetKeyValuePtr<Rule>(Symbol("rule"));
        ASSERT_TRUE(rule);
        rule->SetLogicProps(Handle<PropertySet>(logicFile));
        const LoadingCallScope loading(mCache, fmt::format("reverted = Revert('{}')", file));
        // Let go by the cache, as a game's logic may be, and so loaded again as the rule reads it.
        ASSERT_TRUE(Handle<PropertySet>(logicFile).Unload());
        Run("reverted = nil " + std::string(command));
        EXPECT_TRUE(Handle<PropertySet>(logicFile).GetObject()->Get<bool>(door));
        EXPECT_THAT(Run("return reverted"), ElementsAre("nil"));
    }
}

TEST_F(DataFunctions, AValueThatAScriptHoldsReadsAsNoneOnceItGoes) {
    const Handle<PropertySet> set = CacheNew<PropertySet>("holder.prop");
    set.GetObject()->Set(Symbol("ints"), DCArray<int>{1, 2});
    set.GetObject()->Set(Symbol("rows"), DCArray<DCArray<String>>{{"a", "b"}, {"c"}});
    Run("ints = PropertyGet('holder.prop', 'ints') rows = PropertyGet('holder.prop', 'rows')"
        " row = ContainerGetElement(rows, 0)"
        " PropertyCreate('holder.prop', 'rule', 'Rule') rule = PropertyGet('holder.prop', 'rule')");
    EXPECT_THAT(Run("return ContainerGetNumElements(ints), ContainerGetNumElements(row)"),
                ElementsAre("2", "2"));
    // A key goes with its value, and the elements of a container that is cleared go with it.
    Run("PropertyRemove('holder.prop', 'ints') PropertyRemove('holder.prop', 'rule') ContainerClear(rows)");
    EXPECT_THAT(Run("ContainerInsertElement(ints, 3) ContainerInsertElement(row, 'd') RuleExecute(rule)"
                    " return ContainerGetNumElements(ints), ContainerGetNumElements(row)"),
                ElementsAre("0", "0"));
}

// An element of an array that a script holds as an object reads as none once the array moves or drops it:
// as it grows, as an element before it goes, as the array is cleared, or as it goes.
TEST_F(DataFunctions, AnElementThatAScriptHoldsReadsAsNoneOnceItsArrayMovesIt) {
    const Handle<PropertySet> set = CacheNew<PropertySet>("holder.prop");
    set.GetObject()->Set(Symbol("seven"), static_cast<unsigned short>(7));
    const std::pair<const char*, const char*> changes[] = {
        {"for i = 1, 8 do ContainerInsertElement(shorts, seven) end", "10"},
        {"ContainerRemoveElement(shorts, 0)", "1"},
        {"ContainerClear(shorts)", "0"},
    };
    for (const auto& [change, count] : changes) {
        SCOPED_TRACE(change);
        set.GetObject()->Set(Symbol("shorts"), DCArray<unsigned short>());
        Run("shorts = PropertyGet('holder.prop', 'shorts') seven = PropertyGet('holder.prop', 'seven')"
            " ContainerInsertElement(shorts, seven) ContainerInsertElement(shorts, seven)"
            " held = ContainerGetElement(shorts, 1)");
        Run(change);
        EXPECT_THAT(Run("ContainerInsertElement(shorts, held)"
                        " return ValidateK3Object(held), ContainerGetNumElements(shorts)"),
                    ElementsAre("false", count));
    }
    Run("ContainerInsertElement(shorts, seven) held = ContainerGetElement(shorts, 0)");
    EXPECT_THAT(Run("return ValidateK3Object(held)"), ElementsAre("true"));
    set.GetObject()->Set(Symbol("shorts"), DCArray<unsigned short>());
    EXPECT_THAT(Run("return ValidateK3Object(held)"), ElementsAre("false"));
}

// A finalizer of the script's that the collector runs as a text value goes to the script, and that changes or
// removes the value, leaves the text that was read whole.
TEST_F(DataFunctions, AFinalizerThatChangesATextBeingReadLeavesItWhole) {
    const String text(100, 'a');
    const Handle<PropertySet> set = CacheNew<PropertySet>("holder.prop");
    for (const char* change :
         {"PropertySet('holder.prop', 'name', string.rep('b', 1000))", "PropertyClearKeys('holder.prop')"}) {
        SCOPED_TRACE(change);
        set.GetObject()->Set(Symbol("name"), text);
        ArmFinalizer(change);
        EXPECT_THAT(Run("armed = 1 local name = PropertyGet('holder.prop', 'name') return armed, name"),
                    ElementsAre("false", text));
    }
}

// Each read of a container makes a record of the host for its table. A read in a full heap fails, and its
// record goes with it.
TEST_F(DataFunctions, AContainerReadInAFullHeapLeavesNoRecordBehind) {
    const Handle<PropertySet> set = CacheNew<PropertySet>("holder.prop");
    set.GetObject()->Set(Symbol("ints"), DCArray<int>{1, 2});
    const int records = ScriptManager::GetPlainObjects().GetSize();
    Run("local hog local function fill() while true do hog = {hog} end end for i = 1, 20 do pcall(fill) end"
        " for i = 1, 100 do pcall(PropertyGet, 'holder.prop', 'ints') end");
    EXPECT_EQ(ScriptManager::GetPlainObjects().GetSize(), records);
    ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("collectgarbage() return ContainerGetNumElements(PropertyGet('holder.prop', 'ints'))"),
                ElementsAre("2"));
}

// A value of a key that a script reads has a record of the host for its table, as long as the value lives.
// However the value goes, its record goes by the next step, so that a key that changes while scripts read it
// leaves no more records after hours than after its first change; a table that the script kept is none.
TEST_F(DataFunctions, TheRecordsOfValuesThatGoAreReleasedByTheNextStep) {
    const Handle<PropertySet> set = CacheNew<PropertySet>("holder.prop");
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"set anew",
         [&] {
             set.GetObject()->Set(Symbol("turn"), Quaternion{0, 0, 0, 1});
         }},
        {"removed", [] { Run("PropertyRemove('holder.prop', 'turn')"); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        const auto round = [&] {
            set.GetObject()->Set(Symbol("turn"), Quaternion{});
            Run("kept = PropertyGet('holder.prop', 'turn')");
            way.second();
            ScriptManager::Update(0.1f);
        };
        round();
        const int records = ScriptManager::GetPlainObjects().GetSize();
        for (int i = 0; i < 20; ++i) round();
        EXPECT_EQ(ScriptManager::GetPlainObjects().GetSize(), records);
        EXPECT_THAT(Run("type(kept), ValidateK3Object(kept)"), ElementsAre("table", "false"));
    }
}

}  // namespace
}  // namespace kestrune
