// The record of one start-up pass: the command line, the file system, the object cache, the directories that
// the engine made, and the preference sets. Start-up creates it and shutdown destroys it, so a restart builds
// all of it anew.

#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "files/file_system.h"
#include "props/property_set.h"
#include "resource/obj_cache_mgr.h"

namespace kestrune {

struct EngineState {
    // Nothing while a command runs the game.
    std::optional<String> mCommandLine;
    bool mbRunning = false;
    bool mbPackedData = false;
    bool mbChoreAgentGroupFilter = true;
    int mRunResult = 0;
    std::vector<String> mOutputLines;
    // Destroyed after the cache, which may still read through them.
    std::vector<std::unique_ptr<FileSys_Directory>> mOwnedDirectories;
    std::unique_ptr<FileSysBase> mpFileSystem;
    ObjCacheMgr mObjCacheMgr;
    // "prefs.prop", the run-time changes, whose parent is "game_prefs.prop", the stored preferences.
    Handle<PropertySet> mhPreferences;
    Handle<PropertySet> mhGamePreferences;
    // The player's stored preferences are there but could not be read, so that nothing may replace them.
    bool mbStoredPreferencesUnreadable = false;
};

namespace GameEngine {

// Null between passes.
[[nodiscard]] EngineState* GetState();
EngineState& CreateState();
void DestroyState();

// Empty while there is no engine state.
[[nodiscard]] const Handle<PropertySet>& GetPreferences();
// The global preferences, loaded; null while there are none.
[[nodiscard]] PropertySet* GetPreferenceSet();

void SetChoreAgentGroupFilter(bool includeNonskeleton);
[[nodiscard]] bool GetChoreAgentGroupFilter();

// Keeps a directory until shutdown.
FileSys_Directory& AdoptDirectory(std::unique_ptr<FileSys_Directory> directory);

// Shows the boxes of a start-up that cannot go on, and ends the process with exit code 1.
enum class FatalError { eGraphics, eAudio, eGameData };
[[noreturn]] void FatalStartupError(FatalError kind);

}  // namespace GameEngine

}  // namespace kestrune
