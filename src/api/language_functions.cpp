// The group "LuaLanguage": the game language database, the lines of any database by id or by the name of
// their voice or animation, and new databases. A database that does not load answers the empty text, 0,
// false or nil, and changes nothing.

#include "api/script_groups.h"
#include "core/console.h"
#include "engine/engine_state.h"
#include "engine/preference_keys.h"
#include "engine/preferences.h"
#include "files/file_system.h"
#include "language/language_database.h"
#include "language/language_db.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "props/property_set.h"
#include "script/conversion.h"
#include "script/script_call.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

Handle<LanguageDatabase> Database(ScriptCall& call) {
    return Handle<LanguageDatabase>(
        call.Resource(1, FindTypeOrBlank<LanguageDatabase>(), kDefaultExtensionMarker));
}

// The line of argument 2 in the database of argument 1, or null.
LanguageResource* Line(ScriptCall& call) {
    LanguageDatabase* database = Database(call).GetObject();
    const int id = call.Int(2);
    return database ? database->GetResource(id) : nullptr;
}

// The line that the name of argument 2 finds in the database of argument 1, or null.
LanguageResource* LineOfFile(ScriptCall& call) {
    const Handle<LanguageDatabase> handle = Database(call);
    const String name = call.Text(2);
    LanguageDatabase* database = handle.GetObject();
    return database ? database->FindResourceByFile(name) : nullptr;
}

// LanguageGetCurLanguage() -> the game database's name without its extension
int LanguageGetCurLanguage(ScriptCall& call) {
    call.KeepArguments();
    const Handle<LanguageDatabase> database = LanguageDatabase::GetGameDatabase();
    if (!database.GetObject()) return call.Return("");
    String name = database.GetObjectName();
    return call.Return(name.RemoveExtension());
}

// LanguageGetDatabase() -> the game's language database, or nil
int LanguageGetDatabase(ScriptCall& call) {
    call.KeepArguments();
    const Handle<LanguageDatabase> database = LanguageDatabase::GetGameDatabase();
    if (!database.GetObject()) return call.Return(Nil{});
    call.BeginResults();
    ScriptManager::PushObject(call.GetState(), database);
    return call.GetResultCount();
}

// LanguageSetDatabase(database) makes it the game's, and the preference's.
int LanguageSetDatabase(ScriptCall& call) {
    const Handle<LanguageDatabase> database = Database(call);
    call.Return();
    if (!database.GetObject()) return 0;
    const String name = database.GetObjectName();
    if (PropertySet* preferences = GameEngine::GetPreferenceSet())
        preferences->Set(kGameLanguageDatabase, name);
    LanguageDatabase::SetGameDatabase(name);
    return 0;
}

// LanguageCreateDatabase(name) -> whether an empty database was written; a bare name goes into the game
// data's "Language" folder, which is made when it is missing. An existing file is never touched.
int LanguageCreateDatabase(ScriptCall& call) {
    String name = call.Text(1);
    call.Return();
    name.SetExtension(FindTypeOrBlank<LanguageDatabase>().GetExtension());
    const auto exists = [&] {
        Log(Channel::kScriptError, "LanguageDatabase \"{}\" already exists!\n", name);
        return call.Return(false);
    };
    const Handle<LanguageDatabase> database(name);
    if ((database.GetRecord() && database.GetRecord()->PeekObject()) ||
        (FileSysBase::Get() && GetFileSystem().FileExists(name)))
        return exists();
    String path = name;
    if (path.find_first_of("\\/") == String::npos && FileSysBase::Get()) {
        const String folder = GetFileSystem().GetDirectoryName(DirectoryIndex::eGameData) + "Language\\";
        if (!GetFileSystem().CreateDirectoryTree(folder)) return call.Return(false);
        path = folder + name;
    }
    // A name with folders can name a file that the search for its bare name does not reach.
    if (FileSysBase::Get() && GetFileSystem().WriteWouldReplace(path)) return exists();
    MetaStream stream;
    if (!stream.Open(path, MetaStream::eWrite)) return call.Return(false);
    LanguageDatabase empty;
    if (!Succeeded(Meta::Serialize(empty, stream)) || !stream.Close()) {
        stream.Discard();
        return call.Return(false);
    }
    // A record that failed to load before would never look again.
    if (HandleObjectInfo* record = database.GetRecord(); record && !record->PeekObject())
        record->MarkLoadNotAttempted();
    Log(Channel::kFileSystem, "Created \"{}\".\n", path.FileName());
    return call.Return(true);
}

// LanguageDatabaseAdd(database, text, animation, voice): changes nothing, since no database, not even a new
// one, makes lines for a script.
int LanguageDatabaseAdd(ScriptCall& call) {
    return call.Return();
}

// LanguageGetResource(database, id) -> the line of that id, or nil
int LanguageGetResource(ScriptCall& call) {
    LanguageResource* line = Line(call);
    if (!line) return call.Return(Nil{});
    return call.Return(ScriptManager::GetScriptObject(line, FindType<LanguageResource>()));
}

// LanguageGetRecordLipSyncIgnoreText(database, id) -> whether lip sync of the line ignores its text
int LanguageGetRecordLipSyncIgnoreText(ScriptCall& call) {
    const LanguageResource* line = Line(call);
    return call.Return(line && line->mFlags.Has(LanguageRes::kLipsyncIgnoreText));
}

// LanguageGetTextFromID(database, id, strip) -> text; without `strip`, the director's comments setting
// decides whether bracketed parts go.
int LanguageGetTextFromID(ScriptCall& call) {
    const LanguageResource* line = Line(call);
    const bool strip = call.Has(3) ? call.Bool(3) : GameEngine::GetStripDirectorsComments();
    String text = line ? line->GetText() : String();
    if (strip) text.StripBracketedText();
    return call.Return(text);
}

// LanguageGetTextFromFile(database, file) -> the text of the line recorded in that file; "" without one
int LanguageGetTextFromFile(ScriptCall& call) {
    const LanguageResource* line = LineOfFile(call);
    return call.Return(line ? line->GetText() : String());
}

// LanguageGetPrefixFromFile(database, file) -> the prefix of the line recorded in that file; "" without one
int LanguageGetPrefixFromFile(ScriptCall& call) {
    const LanguageResource* line = LineOfFile(call);
    return call.Return(line ? line->GetPrefix() : String());
}

// LanguageGetIDFromFile(database, file) -> the id of the line recorded in that file; 0 without one
int LanguageGetIDFromFile(ScriptCall& call) {
    const LanguageResource* line = LineOfFile(call);
    return call.Return(line ? line->mId : 0);
}

// LanguageSetAnimationFile(database, id, animation): the name is taken as it stands.
int LanguageSetAnimationFile(ScriptCall& call) {
    const String animation = call.Text(3);
    LanguageResource* line = Line(call);
    if (line) line->SetAnimation(Handle<Animation>(animation));
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"LanguageGetCurLanguage", Bind<LanguageGetCurLanguage>},
    {"LanguageGetDatabase", Bind<LanguageGetDatabase>},
    {"LanguageSetDatabase", Bind<LanguageSetDatabase>},
    {"LanguageCreateDatabase", Bind<LanguageCreateDatabase>},
    {"LanguageDatabaseAdd", Bind<LanguageDatabaseAdd>},
    {"LanguageGetResource", Bind<LanguageGetResource>},
    {"LanguageGetRecordLipSyncIgnoreText", Bind<LanguageGetRecordLipSyncIgnoreText>},
    {"LanguageGetTextFromID", Bind<LanguageGetTextFromID>},
    {"LanguageGetTextFromFile", Bind<LanguageGetTextFromFile>},
    {"LanguageGetPrefixFromFile", Bind<LanguageGetPrefixFromFile>},
    {"LanguageGetIDFromFile", Bind<LanguageGetIDFromFile>},
    {"LanguageSetAnimationFile", Bind<LanguageSetAnimationFile>},
};

}  // namespace

ScriptFunctionGroup gLuaLanguage{"LuaLanguage", gFunctions};

}  // namespace kestrune
