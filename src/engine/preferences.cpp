#include "engine/preferences.h"

#include <system_error>

#include "core/console.h"
#include "core/math/vector.h"
#include "engine/engine_options.h"
#include "engine/engine_state.h"
#include "engine/preference_keys.h"
#include "files/archive.h"
#include "files/disk_directory.h"
#include "meta/containers/map.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "platform/disk.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/user_folders.h"

namespace kestrune::GameEngine {
namespace {

constexpr std::string_view kMakerFolder = "Kestrune Games\\";
constexpr std::string_view kRegistryKey = "Software\\Kestrune Games\\";
constexpr std::string_view kLanguageDatabaseExtension = "langdb";
constexpr std::string_view kPreferencesFile = "prefs.prop";
constexpr float kDefaultTimedTextMinSeconds = 1.0f;
constexpr float kDefaultTimedTextSecondsPerLetter = 0.075f;

FileSysBase& FileSystem() {
    return *GetState()->mpFileSystem;
}

FileSys_Directory& MakeDirectory(std::string_view path, bool scanSubdirectories, Flags flags) {
    return AdoptDirectory(std::make_unique<DirectoryWin32>(path, scanSubdirectories, flags));
}

void SetEngineState(bool value) {
    SetChoreAgentGroupFilter(value);
}

template <float EngineOptions::*Option>
void SetFloatOption(float value) {
    GetOptions().*Option = value;
}

template <bool EngineOptions::*Option>
void SetBoolOption(bool value) {
    GetOptions().*Option = value;
}

GameDatabaseSetter gGameDatabaseSetter = nullptr;

void SetGameDatabase(const String& name) {
    if (gGameDatabaseSetter) gGameDatabaseSetter(name);
}

void OnOpenLocalizations(const Set<String>& names) {
    EnableLocalization({names.begin(), names.end()});
}

void AttachKeyCallbacks(PropertySet& preferences) {
    preferences.AddKeyCallback(kEnableSubtitles, &SetBoolOption<&EngineOptions::mbSubtitlesEnabled>);
    preferences.AddKeyCallback(kVolumeMaster, &SetFloatOption<&EngineOptions::mMasterVolume>);
    preferences.AddKeyCallback(kVolumeVoice, &SetFloatOption<&EngineOptions::mVoiceVolume>);
    preferences.AddKeyCallback(kVolumeSound, &SetFloatOption<&EngineOptions::mSoundVolume>);
    preferences.AddKeyCallback(kVolumeMusic, &SetFloatOption<&EngineOptions::mMusicVolume>);
    preferences.AddKeyCallback(kVolumeAmbient, &SetFloatOption<&EngineOptions::mAmbientVolume>);
    preferences.AddKeyCallback(kCompressAnimations, &SetBoolOption<&EngineOptions::mbCompressAnimations>);
    preferences.AddKeyCallback(kEncryptMetaStreams, &SetBoolOption<&EngineOptions::mbEncryptMetaStreams>);
    preferences.AddKeyCallback(kGameLanguageDatabase, &SetGameDatabase);
    preferences.AddKeyCallback(kChoreAgentGroupFilterIncludesNonskeleton, &SetEngineState);
    preferences.AddKeyCallback(kOpenLocalizations, &OnOpenLocalizations);
    preferences.AddKeyCallback(kQuantizeFPS, &SetFloatOption<&EngineOptions::mQuantizeFramesPerSecond>);
    preferences.AddKeyCallback(kQuantizeNoise, &SetFloatOption<&EngineOptions::mQuantizeNoise>);
}

bool WriteSet(const PropertySet& set, std::string_view path) {
    MetaStream stream;
    if (!stream.Open(path, MetaStream::eWrite)) return false;
    if (Meta::Serialize(ObjectRef{const_cast<PropertySet*>(&set), FindType<PropertySet>()}, stream) !=
        MetaResult::eDone) {
        stream.Discard();
        return false;
    }
    return stream.Close();
}

bool HasPlayersPreferences() {
    const FileSys_Directory* user = FileSystem().GetDirectory(DirectoryIndex::eUser);
    return user && user->HasFile(kPreferencesFile);
}

// Null unless the bytes hold a whole set.
std::unique_ptr<PropertySet> ReadSet(std::optional<Bytes> bytes) {
    auto set = std::make_unique<PropertySet>();
    MetaStream stream;
    const bool read =
        bytes && stream.OpenMemory(std::move(*bytes), kPreferencesFile) &&
        Meta::Serialize(ObjectRef{set.get(), FindType<PropertySet>()}, stream) == MetaResult::eDone;
    return read ? std::move(set) : nullptr;
}

// The game's own "prefs.prop", past the player's of the same name.
std::optional<Bytes> ReadGamesPreferences() {
    FileSys_Directory* user = FileSystem().GetDirectory(DirectoryIndex::eUser);
    const bool userDisabled = user && user->IsDisabled();
    if (user) user->SetDisabled(true, false);
    std::optional<Bytes> bytes = FileSystem().ReadFile(kPreferencesFile);
    if (user) user->SetDisabled(userDisabled, false);
    return bytes;
}

// The stored preferences are the player's: those of the user folder, else the game's own "prefs.prop", whose
// values are where the player's begin. Either way they are written into the user folder, unless the player's
// are there but cannot be read: the game then goes on without them, and the player's file is kept. A damaged
// file of the player's holds nothing to keep, and the next save replaces it.
std::unique_ptr<PropertySet> ReadStoredPreferences() {
    if (HasPlayersPreferences()) {
        const FilePtr file =
            FileSystem().GetDirectory(DirectoryIndex::eUser)->OpenFile(kPreferencesFile, kFileModeRead);
        std::optional<Bytes> bytes = file ? file->ReadExactly(file->GetSize()) : std::nullopt;
        GetState()->mbStoredPreferencesUnreadable = !bytes;
        if (!bytes) Log("The player's preferences cannot be read; they are kept as they are.\n");
        if (std::unique_ptr<PropertySet> set = bytes ? ReadSet(std::move(bytes)) : nullptr) return set;
        if (!GetState()->mbStoredPreferencesUnreadable)
            Log("The player's preferences are damaged; the game's own are read instead.\n");
    }
    std::unique_ptr<PropertySet> set = ReadSet(ReadGamesPreferences());
    return set ? std::move(set) : std::make_unique<PropertySet>();
}

// The user's folder may have gone while the game ran, as saves find too: it is made again.
bool WriteStoredPreferences(const PropertySet& set) {
    if (GetState()->mbStoredPreferencesUnreadable && HasPlayersPreferences()) return false;
    const String user = FileSystem().GetDirectoryName(DirectoryIndex::eUser);
    if (user.empty()) return false;
    FileSysBase::CreateParentDirectories(user);
    return WriteSet(set, String(user).append(kPreferencesFile));
}

void CreatePreferencesFile() {
    Log("Creating preferences!\n");
    PropertySet preferences;
    preferences.Set(kWindowed, GetDefaultWindowed());
    WriteStoredPreferences(preferences);
}

// The module files beside "prefs_gamewindow.prop" become parents of the stored preferences.
void AddModulePreferences(PropertySet& gamePreferences) {
    if (FileSys_Directory* holder = FileSystem().FindFileDirectory("prefs_gamewindow.prop"))
        FileSystem().SetCurrentDirectory(holder);
    std::set<String> names;
    for (String name = FileSystem().FindFirst("prefs_*"); !name.empty(); name = FileSystem().FindNext())
        names.insert(name);
    for (const String& name : names) {
        const Handle<PropertySet> module(GetBareFileName(name));
        if (module.GetObject() && !gamePreferences.IsMyParent(module)) gamePreferences.AddParent(module);
    }
}

// Null without a file system.
FileSys_Directory* FindLocalizationFolder() {
    const FileSysBase* files = FileSysBase::Get();
    return files ? files->FindDirectory(files->GetDirectoryName(DirectoryIndex::eGameData) + "Localized\\")
                 : nullptr;
}

// Disables every pack of the folder, and leaves the folder itself enabled.
void CloseAllPacks(FileSys_Directory& localized) {
    localized.SetDisabled(true, true);
    localized.SetDisabled(false, false);
}

}  // namespace

void SetGameDatabaseSetter(GameDatabaseSetter setter) {
    gGameDatabaseSetter = setter;
}

bool AddWorkingDirectory(std::string_view basePath) {
    FileSys_Directory& directory = MakeDirectory(basePath, false, {});
    FileSystem().AddDirectory(directory);
    FileSystem().SetDirectory(DirectoryIndex::eTool, directory);
    return true;
}

bool SetupUserDirectory(std::string_view projectPath) {
    const String games = String(platform::GetDocumentsFolder()).append(kMakerFolder);
    String project(projectPath);
    project.resize(std::min(project.size(), project.rfind('\\')));
    const String path = games + project.FileName() + '\\';
    // A folder that cannot be made, as below a documents folder that is a file, keeps no preferences and no
    // saves, which the player is told of now rather than when a save fails.
    for (const String& folder : {games, path}) {
        if (platform::MakeFolder(folder)) continue;
        Log("The folder of the preferences and saves \"{}\" cannot be made: {}\n",
            platform::ToHostPath(folder), std::error_code(errno, std::generic_category()).message());
        break;
    }

    FileSys_Directory& directory = MakeDirectory(path, false, kMediaUserStorage);
    FileSystem().AddDirectory(directory);
    FileSystem().SetDirectory(DirectoryIndex::eUser, directory);
    return true;
}

bool SetupDataDirectories(std::string_view projectPath) {
    EngineState& state = *GetState();
    const String packPath = String(projectPath).append("Pack\\");
    if (!platform::SetWorkingFolder(packPath)) return false;
    if (auto archives = InitGlobalArchives(packPath)) AdoptDirectory(std::move(archives));

    const String defaultPath = packPath + "default\\";
    const String root = platform::SetWorkingFolder(defaultPath) ? defaultPath : packPath;
    state.mbPackedData = true;
    FileSys_Directory& data = MakeDirectory(root, true, kMediaRetry);
    FileSystem().SetDirectory(DirectoryIndex::eGameData, data);
    FileSystem().AddDirectory(data);
    FileSystem().SetCurrentDirectory(DirectoryIndex::eGameData);

    if (FileSys_Directory* localized = data.FindDirectory(data.GetName() + "Localized\\")) {
        CloseAllPacks(*localized);
        FileSystem().AddDirectory(*localized);
    }
    data.ScanArchives();

    CountUserStorageAccess(true);
    if (!FileSystem().FileExists(kPreferencesFile)) CreatePreferencesFile();
    std::unique_ptr<PropertySet> stored = ReadStoredPreferences();
    CountUserStorageAccess(false);

    state.mhGamePreferences = Handle<PropertySet>(state.mObjCacheMgr.CreateObjectInfo(
        "game_prefs.prop", OwnedObject(stored.release(), {FindType<PropertySet>()})));
    AddModulePreferences(*state.mhGamePreferences.GetObject());
    if (PropertySet* preferences = state.mhPreferences.GetObject())
        preferences->AddParent(state.mhGamePreferences);
    return true;
}

void LoadPreferences() {
    PropertySet* preferences = GetPreferenceSet();
    if (!preferences) return;
    AttachKeyCallbacks(*preferences);
    if (preferences->ExistKey(kGameLanguageDatabase))
        SetGameDatabase(preferences->Get<String>(kGameLanguageDatabase));
    ChooseLanguageDatabase();

    ObjCacheMgr& cache = GetState()->mObjCacheMgr;
    for (const char* name : {"tool_prefs.prop", "game_prefs.prop"})
        if (cache.ResourceExists(name)) cache.FindObjectInfo(name).SetNonPurgable(true);
    if (PropertySet* window = FindPropertyFile("prefs_gamewindow.prop"))
        window->Set(kFullscreenSize, Vector2{1024, 768});
    if (PropertySet* general = FindPropertyFile("prefs_general.prop")) general->Set(kEnableSubtitles, false);
    preferences->CallAllCallbacks();
}

bool SavePreferences() {
    EngineState* state = GetState();
    if (!state || !state->mObjCacheMgr.ResourceExists("game_prefs.prop")) return false;
    PropertySet* gamePreferences = state->mhGamePreferences.GetObject();
    if (!gamePreferences) return false;
    if (PropertySet* preferences = GetPreferenceSet())
        gamePreferences->ImportKeyValues(*preferences, KeyScope::eInherited, false);

    // Also when the game has removed the user's files, which leaves it running with these preferences.
    return WriteStoredPreferences(*gamePreferences);
}

void ChooseLanguageDatabase() {
    PropertySet* preferences = GetPreferenceSet();
    if (!preferences) return;
    const String key = String(kRegistryKey).append(GetBareFileName(GetExecutablePath()));
    const std::optional<std::string> language =
        platform::ReadRegistryValue(platform::RegistryRoot::eMachine, key, "Language");
    if (!language || language->empty()) return;

    const String candidate = String(*language).append(".").append(kLanguageDatabaseExtension);
    if (!FileSystem().FileExists(candidate)) {
        Log("Warning, unable to find language database \"{}\" to match system language setting \"{}\".\n",
            candidate, *language);
        return;
    }
    Log("Enabling language database \"{}\" to match system language setting \"{}\".\n", candidate, *language);
    SetGameDatabase(candidate);
    preferences->Set(kGameLanguageDatabase, candidate);
    FindLanguageDatabases();
}

void FindLanguageDatabases() {
    PropertySet* preferences = GetPreferenceSet();
    if (!preferences) return;
    const String current = preferences->Get<String>(kGameLanguageDatabase);
    Set<String> open = preferences->Get<Set<String>>(kOpenLocalizations);

    std::set<String> databases;
    FileSystem().FindFiles(databases, String("*.").append(kLanguageDatabaseExtension));
    for (const String& name : databases) {
        String base = name;
        base.RemoveExtension();
        if (name == current) {
            open.insert(base);
        } else {
            open.erase(base);
        }
    }
    for (const String& name : open) Log("{}\n", name);
    preferences->Set(kOpenLocalizations, open);
}

void EnableLocalization(const std::set<String>& names) {
    FileSys_Directory* localized = FindLocalizationFolder();
    if (!localized) return;
    CloseAllPacks(*localized);
    for (const String& name : names) {
        FileSys_Directory* pack = localized->FindDirectory(localized->GetName() + name + '\\');
        if (!pack) {
            Log("Failed to enable localization: \"{}\"\n", name);
            continue;
        }
        pack->SetDisabled(false, true);
        pack->ScanArchives();
        Log("Enabled localization: \"{}\"\n", name);
    }
}

void SetLocalizationEnabled(std::string_view name, bool enable) {
    PropertySet* preferences = GetPreferenceSet();
    if (!preferences) return;
    Set<String> open = preferences->Get<Set<String>>(kOpenLocalizations);
    const String lower = String(name).ToLower();
    if (enable) {
        open.insert(lower);
    } else {
        open.erase(lower);
    }
    preferences->Set(kOpenLocalizations, open);
}

float GetTimedTextMinSeconds() {
    const PropertySet* preferences = GetPreferenceSet();
    return preferences ? preferences->Get<float>(kTimedTextMinSeconds, kDefaultTimedTextMinSeconds)
                       : kDefaultTimedTextMinSeconds;
}

float GetTimedTextSecondsPerLetter() {
    const PropertySet* preferences = GetPreferenceSet();
    return preferences
               ? preferences->Get<float>(kTimedTextSecondsPerLetter, kDefaultTimedTextSecondsPerLetter)
               : kDefaultTimedTextSecondsPerLetter;
}

void StoreDefaultTimedTextPace() {
    PropertySet* preferences = GetPreferenceSet();
    if (!preferences) return;
    preferences->SetIfAbsent(kTimedTextSecondsPerLetter, kDefaultTimedTextSecondsPerLetter);
    preferences->SetIfAbsent(kTimedTextMinSeconds, kDefaultTimedTextMinSeconds);
}

bool GetStripDirectorsComments() {
    const PropertySet* preferences = GetPreferenceSet();
    return !preferences || preferences->Get<bool>(kStripDirectorsComments, true);
}

bool GetUseOnlyLocalDatabase() {
    const PropertySet* preferences = GetPreferenceSet();
    return preferences && preferences->Get<bool>(kSQLUseOnlyLocalDatabase, false);
}

KSArchive* GetUserArchive() {
    const FileSysBase* fileSystem = FileSysBase::Get();
    const FileSys_Directory* user = fileSystem ? fileSystem->GetDirectory(DirectoryIndex::eUser) : nullptr;
    return user ? dynamic_cast<KSArchive*>(user->GetChild(0)) : nullptr;
}

PropertySet* FindPropertyFile(std::string_view name) {
    // Without an engine state there is no file system to search.
    const EngineState* state = GetState();
    const bool onDisk = state && state->mpFileSystem && state->mpFileSystem->FileExists(name);
    if (!GetObjectCache().ResourceExists(name) && !onDisk) return nullptr;
    return Handle<PropertySet>(name).GetObject();
}

}  // namespace kestrune::GameEngine
