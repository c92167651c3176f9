// A save game: one file in the user directory from which a running game is rebuilt. It holds the script to
// run after loading, where the recorded agents stood and what they hung from, and the keys of the property
// sets made at run time; a small picture of the screen may follow it.
//
// No save is ever lost: the whole file is made in memory and replaces the slot only once it is safely stored,
// so the slot holds the old game or the new one. A save is read from the user directory before any other of
// the search list, and a load is read through before the running game is torn down: a save that cannot be
// read leaves that game alone. For the main thread only.

#pragma once

#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "core/symbol.h"
#include "meta/containers/array.h"
#include "meta/containers/map.h"
#include "resource/handle.h"

namespace kestrune {

class SaveGame {
public:
    struct AgentInfo {
        String mAgentName;
        Vector3 mPosition;
        Quaternion mQuaternion;
        bool mbAttached = false;
        String mAttachedToAgent;
        // Empty when the agent hangs from the other agent's own node.
        Symbol mAttachedToNode;
        // Set once the entry has reached its agent; never stored.
        bool mbApplied = false;
        // From then until the agent hangs from its host, which may come with a later scene; never stored.
        bool mbAwaitsHost = false;
    };

    // The screenshot that the next save stores, and the tag behind a picture in a save file.
    static constexpr std::string_view kImageName = "SaveLoadImage.d3dtx";
    static constexpr std::uint32_t kImageMagic = 0x53415645;
    // Written as zeros after the stored sets. They end the stream in whole cipher blocks, so that an appended
    // picture cannot change how its last bytes are read.
    static constexpr int kReservedBytes = 255;

    // Nothing to do at start-up but to hand the agents their saved places as they appear.
    static void Initialize();
    // Saves are refused from here until Shutdown: what is left of a game that is taken down is no game to
    // save. The engine's shutdown calls it before it removes the scenes, as a load does.
    static void BeginTearDown();
    // Empties or flushes every runtime property set and lets the cache purge them.
    static void Shutdown();

    // Writes the running game to the user directory under the file part of the name, with the extension
    // "save". False, with the slot as it was, when the file cannot be made whole, when the game has no
    // current script that a load could run again, or while a load or the engine's shutdown takes the running
    // game down.
    static bool Save(const String& fileName, bool withImage);

    // A name with the exact extension "lua" starts a new game from that script; any other loads a save. It is
    // carried out by the next UpdateRestore, and a later request replaces it.
    static void RequestLoad(const String& name);
    [[nodiscard]] static const String& GetPendingLoad();
    // The frame's step. False when nothing was pending, or the save could not be read or runs a script that
    // the game does not have, or the new game's script is not there; then the running game goes on as it was.
    static bool UpdateRestore();
    // Places each restored agent once, as soon as it exists, and hangs it from its host as soon as that
    // exists.
    static void ApplyAgentInfo();
    [[nodiscard]] static const SaveGame& GetRestored();

    // A runtime set that nobody else holds leaves the cache; any other loses its keys and key callbacks.
    static void ClearRuntimeProperties(bool makePurgeable);

    // The last presented frame becomes the picture of the next save.
    static void CacheImage();
    // The picture stored in a save, as a texture named after it; empty when the save has none.
    [[nodiscard]] static Handle<K3Texture> GetImage(const String& saveName);

    // Holds the system's requests to leave the game off, or lets them act again.
    static void EnableHardwareExits(bool enable);

    String mLuaDoFile;
    DCArray<AgentInfo> mAgentInfo;
    Set<String> mRuntimePropNames;
    Set<String> mAdditionalPropNames;
};

KESTRUNE_REFLECT(class, SaveGame);
KESTRUNE_REFLECT(class, SaveGame::AgentInfo);

// The file that a script's save name stands for: what follows the last separator of either kind, with the
// extension "save".
[[nodiscard]] String SaveFileName(std::string_view name);

// After RegisterRenderTypes.
void RegisterSaveTypes();

}  // namespace kestrune
