// The group "LuaSaveLoad": save games, loads and new games, the picture of a save, the property sets that
// live only at run time, and the user's files. Saving is done before the function returns; a load only names
// what the frame's save-game step carries out, so the script that asks for it ends with the frame.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "api/fixed_answers.h"
#include "api/script_groups.h"
#include "api/typed_object.h"
#include "api/user_storage_access.h"
#include "files/file_system.h"
#include "platform/disk.h"
#include "platform/path.h"
#include "render/assets/texture.h"
#include "render/render_device.h"
#include "save/save_game.h"
#include "script/push_value.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

// A load leaves the frames of the old game unshown while the new one is set up.
constexpr int kLoadRenderDelay = 3;

// The image flag counts only when it is the second of exactly two arguments.
bool ImageFlag(const ScriptCall& call) {
    return call.GetArgumentCount() != 2 || call.Bool(2);
}

FileSys_Directory* UserDirectory() {
    FileSysBase* files = FileSysBase::Get();
    if (!files) return nullptr;
    files->SetCurrentDirectory(DirectoryIndex::eUser);
    return files->GetDirectory(DirectoryIndex::eUser);
}

// The incremental saves that this engine is writing, the innermost last. A save runs the key callbacks that
// wait, and a script's callback may save incrementally again: into the folder that the outer save holds
// locked, and under a number that the outer save has not taken.
struct IncrementalSave {
    String mFolder;
    String mFileName;
};

std::vector<IncrementalSave>& IncrementalSavesBeingWritten() {
    static std::vector<IncrementalSave> saves;
    return saves;
}

class WritingIncrementalSave {
public:
    explicit WritingIncrementalSave(IncrementalSave save) {
        IncrementalSavesBeingWritten().push_back(std::move(save));
    }
    ~WritingIncrementalSave() { IncrementalSavesBeingWritten().pop_back(); }
    WritingIncrementalSave(const WritingIncrementalSave&) = delete;
    WritingIncrementalSave& operator=(const WritingIncrementalSave&) = delete;
};

// The number after the last " - " of a save's name; 0 without one.
int SaveNumber(std::string_view name) {
    const std::size_t dash = name.rfind(" - ");
    const String rest(dash == std::string_view::npos ? name : name.substr(dash + 3));
    const long long number = std::strtoll(rest.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(number, 0, 9999999));
}

// SaveGame(name, image = true) -> the file name written, or nil. The image is the picture that
// CacheSaveGameImage took last; a save takes none of its own
int SaveGameNow(ScriptCall& call) {
    const String name = SaveFileName(call.Text(1));
    const bool withImage = ImageFlag(call);
    if (name.empty() || !UserDirectory()) return call.Return(Nil{});
    return SaveGame::Save(name, withImage) ? call.Return(name) : call.Return(Nil{});
}

// SaveGameIncremental(name, image = true) -> the numbered file name written; "" without a name, nil when the
// write fails or a save of that name is there
int SaveGameIncremental(ScriptCall& call) {
    const String name = call.Text(1);
    const bool withImage = ImageFlag(call);
    if (name.empty()) return call.Return("");
    String base = GetBareFileName(name);
    base.RemoveExtension();
    if (const std::size_t dash = base.find(" - "); dash != String::npos) base.resize(dash);

    const FileSys_Directory* user = UserDirectory();
    if (!user) return call.Return(Nil{});
    const String folder = user->GetPath();
    const std::vector<IncrementalSave>& writing = IncrementalSavesBeingWritten();
    // Another engine of the game may save into this folder at the same moment, and would otherwise take the
    // same number and replace this save, or have its own replaced. An outer save of this engine holds the
    // lock already, which a second one would wait for without end.
    std::optional<platform::FolderLock> lock;
    if (std::ranges::none_of(writing, [&](const IncrementalSave& save) { return save.mFolder == folder; }))
        lock.emplace(folder);
    // The base is the player's text: it is matched as it stands, in any case, never as a pattern.
    const String lowerBase = String(base).ToLower();
    std::vector<String> saves = user->ListFiles("*.save");
    for (const IncrementalSave& save : writing) saves.push_back(save.mFileName);
    int highest = 0;
    for (const String& file : saves) {
        if (String(file).ToLower().find(lowerBase) != String::npos)
            highest = std::max(highest, SaveNumber(file));
    }
    const String fileName(fmt::format("{} - {:02d}.save", base, highest + 1));
    // A number beyond what the count takes, or any number in a folder that cannot be listed, may name a save
    // that is there, which is never replaced. The name is looked for as it stands: as a pattern, a base with
    // a star or a question mark would find the saves of other bases.
    if (platform::PathExists(folder + fileName)) return call.Return(Nil{});
    const WritingIncrementalSave written({folder, fileName});
    return SaveGame::Save(fileName, withImage) ? call.Return(fileName) : call.Return(Nil{});
}

// LoadGame(name): the save is loaded at the start of the next frame's script step
int LoadGame(ScriptCall& call) {
    const String name = call.Text(1);
    if (!name.empty()) {
        RenderDevice::DelayFrames(kLoadRenderDelay);
        SaveGame::RequestLoad(name);
    }
    return call.Return();
}

// NewGame(name): a script name ("start.lua") starts the game afresh; the empty name cancels a pending load
int NewGame(ScriptCall& call) {
    SaveGame::RequestLoad(call.Text(1));
    return call.Return();
}

// GetSaveGameImage(name) -> the texture of the picture stored in the save, or nil
int GetSaveGameImage(ScriptCall& call) {
    const Handle<K3Texture> image = SaveGame::GetImage(call.Text(1));
    call.BeginResults();
    if (!image.GetObject() || ScriptManager::PushObject(call.GetState(), image) == 0) call.Push(Nil{});
    return call.GetResultCount();
}

// CacheSaveGameImage(): the screen as it is now becomes the picture of the saves with an image, until it is
// taken again
int CacheSaveGameImage(ScriptCall& call) {
    call.KeepArguments();
    SaveGame::CacheImage();
    return call.Return();
}

// SaveLoadGetRuntimeProperties(name) -> the property set of that name, made empty when there is none
int SaveLoadGetRuntimeProperties(ScriptCall& call) {
    const Handle<PropertySet> set = GetOrCreatePropertySet(call.Text(1));
    call.BeginResults();
    if (set.GetObject()) {
        PushValue(call.GetState(), RegisteredRef(set));
    } else {
        call.Push(Nil{});
    }
    return call.GetResultCount();
}

// SaveLoadClearRuntimeProperties(): a runtime set that nothing else holds goes; any other loses its keys
int SaveLoadClearRuntimeProperties(ScriptCall& call) {
    call.KeepArguments();
    SaveGame::ClearRuntimeProperties(false);
    return call.Return();
}

// SaveLoadRemoveUserFiles(): deletes every file of the user directory
int SaveLoadRemoveUserFiles(ScriptCall& call) {
    call.KeepArguments();
    const UserStorageAccess counted;
    FileSysBase* files = FileSysBase::Get();
    FileSys_Directory* user = files ? files->GetDirectory(DirectoryIndex::eUser) : nullptr;
    if (!user) return call.Return();
    std::vector<String> names = user->ListFiles("*");
    std::ranges::sort(names);
    for (const String& name : names) user->DeleteFile(name);
    return call.Return();
}

// SaveLoadHasAvailableSpace(size, count) -> true: the user directory never runs short of room, as far as the
// game can tell beforehand.
int SaveLoadHasAvailableSpace(ScriptCall& call) {
    (void)call.Int(1);
    (void)call.Int(2);
    const FileSys_Directory* user =
        FileSysBase::Get() ? GetFileSystem().GetDirectory(DirectoryIndex::eUser) : nullptr;
    return call.Return(!user || user->HasAvailableSpace());
}

ScriptFunctionEntry gFunctions[] = {
    {"SaveGame", Bind<SaveGameNow>},
    {"SaveGameIncremental", Bind<SaveGameIncremental>},
    {"LoadGame", Bind<LoadGame>},
    {"NewGame", Bind<NewGame>},
    {"GetSaveGameImage", Bind<GetSaveGameImage>},
    {"CacheSaveGameImage", Bind<CacheSaveGameImage>},
    {"SaveLoadGetRuntimeProperties", Bind<SaveLoadGetRuntimeProperties>},
    {"SaveLoadClearRuntimeProperties", Bind<SaveLoadClearRuntimeProperties>},
    {"SaveLoadRemoveUserFiles", Bind<SaveLoadRemoveUserFiles>},
    {"SaveLoadHasAvailableSpace", Bind<SaveLoadHasAvailableSpace>},
    {"SaveLoadPreSave", Bind<FixedAnswer::Nothing>},
    {"SaveLoadPostSave", Bind<FixedAnswer::Nothing>},
    {"SaveLoadCreateBanner", Bind<FixedAnswer::Returns<false>>},
    {"SaveLoadSetSaveDisplayName", Bind<FixedAnswer::Nothing>},
    {"SaveLoadGetSystemWriteOpUnderwayMessage", Bind<FixedAnswer::EmptyText>},
};

}  // namespace

ScriptFunctionGroup gLuaSaveLoad{"LuaSaveLoad", gFunctions};

}  // namespace kestrune
