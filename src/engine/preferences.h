// The folders of a game and its preferences. The search list holds, first to last: the localisation folder,
// the game data, the user folder and the working folder. The preferences are a chain of sets: "prefs.prop",
// the run-time changes; its parent "game_prefs.prop", the stored "prefs.prop"; and its parents, the module
// files "prefs_*". Reads see the run-time value first, then the stored one, then the module default.

#pragma once

#include <set>

#include "core/string.h"

namespace kestrune {
class KSArchive;
class PropertySet;
}  // namespace kestrune

namespace kestrune::GameEngine {

// The working folder, as index 3.
bool AddWorkingDirectory(std::string_view basePath);
// The documents folder + "Kestrune Games\" + the project's folder name, as index 0.
bool SetupUserDirectory(std::string_view projectPath);
// The game data, its localisation folder and its archives; reads or creates "prefs.prop". False when there is
// no "Pack" folder.
[[nodiscard]] bool SetupDataDirectories(std::string_view projectPath);

// Makes the named language database the game's. The language layer installs it at start-up, and a change of
// the preference "Game Language Database" calls it.
using GameDatabaseSetter = void (*)(std::string_view name);
void SetGameDatabaseSetter(GameDatabaseSetter setter);

// Ties the engine's options to their keys, and applies the values.
void LoadPreferences();
// Writes "game_prefs.prop", with every value that the global preferences see, as the user folder's
// "prefs.prop", once the search list holds a "prefs.prop". False when that cannot be written.
bool SavePreferences();
// A property file of the game, loaded; null without a complaint when the game has none.
[[nodiscard]] PropertySet* FindPropertyFile(std::string_view name);

// The registry's language picks the language database, when the search list has one of that name.
void ChooseLanguageDatabase();
// Opens the localisation of the game language database, and closes those of the other databases.
void FindLanguageDatabases();
// Enables the named packs of the localisation folder, and disables the others.
void EnableLocalization(const std::set<String>& names);
void SetLocalizationEnabled(std::string_view name, bool enable);

[[nodiscard]] float GetTimedTextMinSeconds();
[[nodiscard]] float GetTimedTextSecondsPerLetter();
// Stores the default pace of timed text where the preferences give none, so that the file written next holds
// it. A pace that they give, the one that the game ships or the player's, is kept: stored over it, the
// defaults would hold from the next start on.
void StoreDefaultTimedTextPace();
[[nodiscard]] bool GetUseOnlyLocalDatabase();
// Whether texts handed to scripts lose their bracketed parts: unless the preference says false.
[[nodiscard]] bool GetStripDirectorsComments();

// User data are plain files here.
[[nodiscard]] constexpr bool UseUserArchive() {
    return false;
}
// The first child of the user folder when that is a packed archive, else null.
[[nodiscard]] KSArchive* GetUserArchive();

}  // namespace kestrune::GameEngine
