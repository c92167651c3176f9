#include "save/save_game.h"

#include <array>

#include "anim/playback_controller.h"
#include "core/console.h"
#include "dialog/dialog_manager.h"
#include "engine/hardware_exit.h"
#include "engine/preferences.h"
#include "files/file_system.h"
#include "language/subtitle.h"
#include "meta/describe.h"
#include "render/assets/texture.h"
#include "resource/handle_types.h"
#include "resource/obj_cache_mgr.h"
#include "scene/agent.h"
#include "scene/scene.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

constexpr std::string_view kExtension = "save";
constexpr int kTrailerSize = 8;

struct SaveState {
    String mPendingLoad;
    SaveGame mRestored;
    // Set while a load, a new game or the engine's shutdown takes the running game down.
    bool mbTearingDown = false;
};

SaveState& GetSaveState() {
    static SaveState state;
    return state;
}

// The system's requests to leave wait while a save is written, however it ends.
class HardwareExitsHeld {
public:
    HardwareExitsHeld() { SaveGame::EnableHardwareExits(false); }
    ~HardwareExitsHeld() { SaveGame::EnableHardwareExits(true); }
    HardwareExitsHeld(const HardwareExitsHeld&) = delete;
};

// The property sets that the cache holds in memory, with their handles. A runtime set is never a file that
// waits to be loaded, so nothing is loaded to find them.
std::vector<Handle<PropertySet>> LoadedRuntimeSets() {
    std::vector<Handle<PropertySet>> sets;
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (!cache) return sets;
    for (const HandleBase& entry : cache->GetEntries()) {
        if (entry.GetClassDescription() != FindType<PropertySet>() || !entry.IsLoaded()) continue;
        const auto* set = static_cast<const PropertySet*>(entry.GetObject());
        if (set && set->mPropertyFlags.Has(PropertySet::kRuntime)) sets.emplace_back(entry);
    }
    return sets;
}

bool IsRecorded(const Agent& agent) {
    const Scene* scene = agent.GetScene();
    if (!scene) return true;
    if (!scene->FindAgentInfo(agent.GetName())) return false;
    const PropertySet* props = agent.GetProps();
    if (props && props->Get<bool>(kSceneTransient)) return false;
    return !scene->GetFlags().Has(Scene::kExcludeFromSaveGames);
}

void RecordAgents(SaveGame& record) {
    record.mAgentInfo.GrowCapacity(Agent::GetAll().GetSize());
    for (const Agent& agent : Agent::GetAll()) {
        if (!IsRecorded(agent)) continue;
        SaveGame::AgentInfo& info = record.mAgentInfo.Append();
        info.mAgentName = agent.GetName();
        const Node* node = agent.GetNode();
        if (!node) continue;
        info.mPosition = node->mLocalTransform.mTrans;
        info.mQuaternion = node->mLocalTransform.mRot;
        const Node* parent = node->GetParent();
        if (!parent) continue;
        info.mbAttached = true;
        if (const Agent* owner = parent->GetAgent()) {
            info.mAttachedToAgent = owner->GetName();
            if (owner->GetNode() != parent) info.mAttachedToNode = parent->mName;
        }
    }
}

// A set whose one key only says that its agent is as visible as it starts is worth nothing to a save.
bool IsWorthSaving(const PropertySet& set) {
    const std::size_t keyCount = set.GetKeys(KeyScope::eLocal).size();
    if (keyCount != 1) return keyCount > 1;
    const bool* visible = set.GetKeyValuePtr<bool>(kRuntimeVisible);
    const bool* startVisible = set.GetKeyValuePtr<bool>(kSceneStartVisibility);
    return !visible || !startVisible || *visible != *startVisible;
}

void RecordRuntimeSets(SaveGame& record) {
    std::vector<std::pair<Handle<PropertySet>, PropertySet::WeakRef>> candidates;
    for (const Handle<PropertySet>& handle : LoadedRuntimeSets()) {
        PropertySet* set = handle.GetObject();
        // A set that may not be stored would leave its place in the stream empty.
        if (!set || set->mPropertyFlags.Has(PropertySet::kDontSaveInSaveGames | PropertySet::kNotSerialized))
            continue;
        set->RemoveRedundantKeys();
        candidates.emplace_back(handle, *set);
    }
    // The keys that were removed leave their sets in the modification pass.
    PropertySet::ProcessModifiedList();
    for (const auto& [handle, set] : candidates) {
        if (set.Get() && IsWorthSaving(*set.Get())) record.mRuntimePropNames.insert(handle.GetObjectName());
    }
}

// Each named set in its place, so that a reader stays in step even when one has gone meanwhile. A set is
// found as the cache holds it, under any name that a script gave it, the empty one too.
void WriteSets(const Set<String>& names, MetaStream& stream) {
    const ObjCacheMgr* cache = ObjCacheMgr::Get();
    for (const String& name : names) {
        const Handle<PropertySet> handle(cache ? cache->FindObjectInfo(name) : HandleBase());
        PropertySet* set = handle.GetObject();
        PropertySet empty;
        (set ? *set : empty).SerializeWithoutParents(stream);
    }
}

// The picture of the next save, as the bytes of a texture file; none when no picture is cached.
std::optional<Bytes> ImageFile() {
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (!cache || !cache->ResourceExists(SaveGame::kImageName)) return Bytes();
    const HandleBase handle = cache->FindObjectInfo(SaveGame::kImageName);
    // Peeked, not loaded: no file of that name may stand in for the picture.
    auto* texture = handle.GetClassDescription() == FindType<K3Texture>()
                        ? static_cast<K3Texture*>(handle.GetRecord()->PeekObject())
                        : nullptr;
    if (!texture || !texture->GetImage()) return Bytes();
    MetaStream stream;
    stream.OpenMemoryForWriting();
    (void)Meta::Serialize(*texture, stream);
    Bytes file = stream.CloseToMemory();
    if (file.empty()) return std::nullopt;
    return file;
}

std::optional<Bytes> MakeSaveFile(SaveGame& record, bool withImage) {
    MetaStream stream;
    stream.OpenMemoryForWriting();
    (void)Meta::Serialize(record, stream);
    WriteSets(record.mRuntimePropNames, stream);
    WriteSets(record.mAdditionalPropNames, stream);
    const std::array<std::uint8_t, SaveGame::kReservedBytes> reserved{};
    stream.WriteData(reserved);
    Bytes file = stream.CloseToMemory();
    if (file.empty()) return std::nullopt;
    if (!withImage) return file;

    const std::optional<Bytes> image = ImageFile();
    if (!image) return std::nullopt;
    if (image->empty()) return file;
    const auto offset = static_cast<std::uint32_t>(file.size());
    Append(file, *image);
    Append(file, BytesOf(offset));
    Append(file, BytesOf(SaveGame::kImageMagic));
    return file;
}

// The set that a save's runtime set of that name is read into. Only a set made at run time takes it: a name
// that the game holds as anything else, a class's set or a file of the game, is read and dropped. A file of
// the game that is not loaded yet is loaded as what its name makes it, never hidden by a new set.
Handle<PropertySet> RuntimeSetToRestore(const String& name) {
    const ObjCacheMgr* cache = ObjCacheMgr::Get();
    const FileSysBase* files = FileSysBase::Get();
    const bool gameFile = cache && !cache->FindObjectInfo(name).IsSet() && files && files->HasFileNamed(name);
    const Handle<PropertySet> handle =
        gameFile ? Handle<PropertySet>(HandleBase(std::string_view(name))) : GetOrCreatePropertySet(name);
    const PropertySet* set = handle.GetObject();
    if (set && set->mPropertyFlags.Has(PropertySet::kRuntime)) return handle;
    Log(Channel::kFileSystem,
        "SaveGame: \"{}\" is no runtime property set; the save's keys for it are left out.\n", name);
    return {};
}

// A set whose keys do not all read, one of a type that this game does not know say, fails the save: the keys
// that it leaves out would be missing from the restored game, and from every later save of it.
void ReadSet(PropertySet& set, const String& name, MetaStream& stream) {
    if (!Succeeded(Meta::Serialize(set, stream)))
        stream.Fail(fmt::format("The keys of \"{}\" cannot all be read.", name));
}

// Reads a save's record and sets from the stream: into the live sets when `restore` holds, otherwise into
// copies that are thrown away, to learn whether the whole save can be read. Its texts are the bytes that the
// game held, a zero byte among them.
bool ReadSave(MetaStream& stream, SaveGame& record, bool restore) {
    stream.KeepZeroBytes();
    (void)Meta::Serialize(record, stream);
    for (const String& name : record.mRuntimePropNames) {
        if (stream.HasFailed()) break;
        Handle<PropertySet> handle = restore ? RuntimeSetToRestore(name) : Handle<PropertySet>();
        PropertySet copy;
        PropertySet* set = handle.GetObject();
        if (set) {
            set->ClearKeys(true);
            Log(Channel::kNone.AtLevel(5), "Restored from save game:  {}\n", name);
        }
        ReadSet(set ? *set : copy, name, stream);
    }
    for (const String& name : record.mAdditionalPropNames) {
        if (stream.HasFailed()) break;
        PropertySet copy;
        ReadSet(copy, name, stream);
        if (!restore || stream.HasFailed()) continue;
        Log(Channel::kNone.AtLevel(5), "Restored from save game:  {}\n", name);
        if (PropertySet* set = Handle<PropertySet>(name).GetObject()) set->ImportKeyValues(copy);
    }
    std::array<std::uint8_t, SaveGame::kReservedBytes> reserved{};
    const bool whole = stream.ReadData(reserved) == SaveGame::kReservedBytes;
    return stream.Require(whole, "The save game is cut short.");
}

// The cached texture of that name, made empty in memory where it holds none, which the cache never drops. An
// entry of the name whose load failed, as one that a script named before its save existed did, takes the new
// texture: kept with its failure, it would answer nothing for the rest of the game.
Handle<K3Texture> KeptTexture(ObjCacheMgr& cache, std::string_view name) {
    Handle<K3Texture> handle(cache.FindObjectInfo(name));
    if (!handle.IsSet() || !handle.GetRecord()->PeekObject()) {
        auto texture = std::make_unique<K3Texture>();
        texture->mName = String(name);
        if (handle.IsSet()) {
            handle.GetRecord()->SetObject(OwnedObject(texture.release(), {&TypeOf<K3Texture>()}));
        } else {
            handle = cache.CacheObject(name, std::move(texture));
        }
    }
    handle.SetNonPurgable(true);
    return handle;
}

// The running game goes, down to every resource that may be unloaded.
void TearDownGame() {
    SaveGame::BeginTearDown();
    // Scene::RemoveAll ends the conversations first.
    Scene::RemoveAll();
    // What the old game asked of scenes must not reach the new one.
    Scene::ClearRequests();
    ScriptManager::Shutdown();
    // The old game's code ran as its agents went, in their callbacks and in the threads that their walks'
    // ends woke: a conversation or a load that it asked for then is no part of the next game.
    if (DialogUI* ui = DialogUI::Get()) ui->ClearItems();
    DialogManager::RemoveAllInstances();
    GetSaveState().mPendingLoad.clear();
    // A line that it was speaking would end in the next game's frame, and tell that game's scripts so.
    Subtitle::DestroyAll();
    SaveGame::ClearRuntimeProperties(false);
    PlaybackController::CompleteAll();
    PlaybackController::DeleteUnreferenced();
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) cache->FlushAll();
    GetSaveState().mbTearingDown = false;
}

// A save is looked for in the user folder, where saves are written, before the game's data.
FilePtr OpenSaveFile(const String& fileName) {
    FileSysBase* files = FileSysBase::Get();
    return files ? files->OpenUserFile(fileName) : nullptr;
}

bool Restore(const String& name) {
    const String fileName = GetBareFileName(name);
    const FilePtr saveFile = OpenSaveFile(fileName);
    std::optional<Bytes> file = saveFile ? saveFile->ReadExactly(saveFile->GetSize()) : std::nullopt;
    if (!file) {
        Log(Channel::kFileSystem, "SaveGame: Unable to open \"{}\".\n", fileName);
        return false;
    }
    {
        MetaStream probe;
        SaveGame record;
        if (!probe.OpenMemory(*file, fileName) || !ReadSave(probe, record, false)) {
            Log(Channel::kFileSystem, "SaveGame: \"{}\" cannot be read, and the game goes on.\n", fileName);
            return false;
        }
        // A save of another version, say, whose script the game does not have would leave nothing running.
        if (!ScriptManager::HasScript(record.mLuaDoFile)) {
            Log(Channel::kFileSystem,
                "SaveGame: \"{}\" runs \"{}\", which the game does not have; the game goes on.\n", fileName,
                record.mLuaDoFile);
            return false;
        }
    }

    TearDownGame();
    SaveGame& restored = GetSaveState().mRestored;
    restored = SaveGame();
    MetaStream stream;
    const bool read = stream.OpenMemory(std::move(*file), fileName) && ReadSave(stream, restored, true);
    ScriptManager::SetPendingScript(restored.mLuaDoFile);
    return stream.Close() && read;
}

// The user's folder may have gone while the game ran: it is made again, and the slot is written there or
// nowhere, never into another folder of the search list.
bool WriteSlot(FileSys_Directory& user, const String& name, ByteSpan file) {
    FileSysBase::CreateParentDirectories(user.GetPath());
    const FilePtr slot = user.OpenFile(name, kFileModeWrite);
    return slot && slot->Write(file) == std::ssize(file) && slot->Close();
}

}  // namespace

void Describe(TypeBuilder<SaveGame::AgentInfo>& type) {
    type.Member("mAgentName", &SaveGame::AgentInfo::mAgentName)
        .Member("mPosition", &SaveGame::AgentInfo::mPosition)
        .Member("mQuaternion", &SaveGame::AgentInfo::mQuaternion)
        .Member("mbAttached", &SaveGame::AgentInfo::mbAttached)
        .Member("mAttachedToAgent", &SaveGame::AgentInfo::mAttachedToAgent)
        .Member("mAttachedToNode", &SaveGame::AgentInfo::mAttachedToNode);
}

void Describe(TypeBuilder<SaveGame>& type) {
    type.Resource(kExtension, "Save Game")
        .Member("mLuaDoFile", &SaveGame::mLuaDoFile)
        .Member("mAgentInfo", &SaveGame::mAgentInfo)
        .Member("mRuntimePropNames", &SaveGame::mRuntimePropNames)
        .Member("mAdditionalPropNames", &SaveGame::mAdditionalPropNames);
    // A reader learns of a damaged record from the stream, which stays failed.
    type.On(Meta::Serialize, [](SaveGame& save, MetaStream& stream) {
        (void)Meta::Serialize.Default(save, stream);
        return true;
    });
}

void RegisterSaveTypes() {
    RegisterTypes<SaveGame>();
}

String SaveFileName(std::string_view name) {
    String fileName = GetBareFileName(name);
    if (!fileName.empty()) fileName.SetExtension(kExtension);
    return fileName;
}

void SaveGame::Initialize() {
    Agent::SetPlacementHook(&SaveGame::ApplyAgentInfo);
}

void SaveGame::BeginTearDown() {
    GetSaveState().mbTearingDown = true;
}

void SaveGame::Shutdown() {
    ClearRuntimeProperties(true);
    Agent::SetPlacementHook(nullptr);
    // A restart begins a game of its own.
    GetSaveState() = SaveState();
}

void SaveGame::EnableHardwareExits(bool enable) {
    using Kind = GameEngine::HardwareExit::Kind;
    for (const Kind kind : {Kind::eReset, Kind::ePower, Kind::eChannel, Kind::eManual})
        GameEngine::GetHardwareExit(kind).ModifyEnableCount(enable);
}

bool SaveGame::Save(const String& fileName, bool withImage) {
    const HardwareExitsHeld held;
    FileSysBase* files = FileSysBase::Get();
    FileSys_Directory* user = files ? files->GetDirectory(DirectoryIndex::eUser) : nullptr;
    const String name = SaveFileName(fileName);
    if (!user || name.empty()) return false;
    const String path = user->GetPath() + name;
    if (GetSaveState().mbTearingDown) {
        Log(Channel::kFileSystem, "SaveGame: \"{}\" is not written while the game is taken down.\n", path);
        return false;
    }

    SaveGame record;
    record.mLuaDoFile = ScriptManager::GetCurrentScript();
    // A load refuses a save whose script the game does not have, as before the first script has run: the slot
    // keeps the game that it can give back.
    if (!ScriptManager::HasScript(record.mLuaDoFile)) {
        Log(Channel::kFileSystem,
            "SaveGame: \"{}\" is not written: the game has no script \"{}\" to run again.\n", path,
            record.mLuaDoFile);
        return false;
    }
    RecordAgents(record);
    RecordRuntimeSets(record);
    const std::optional<Bytes> file = MakeSaveFile(record, withImage);
    if (!file || !WriteSlot(*user, name, *file)) {
        Log(Channel::kFileSystem, "SaveGame: Unable to write \"{}\"; the slot keeps what it held.\n", path);
        return false;
    }
    (void)GameEngine::SavePreferences();
    Log(Channel::kFileSystem, "Created \"{}\".\n", path);
    return true;
}

void SaveGame::RequestLoad(const String& name) {
    GetSaveState().mPendingLoad = name;
}

const String& SaveGame::GetPendingLoad() {
    return GetSaveState().mPendingLoad;
}

const SaveGame& SaveGame::GetRestored() {
    return GetSaveState().mRestored;
}

bool SaveGame::UpdateRestore() {
    SaveState& state = GetSaveState();
    if (state.mPendingLoad.empty()) return false;
    String name = std::exchange(state.mPendingLoad, String());
    if (name.Extension() == "lua") {
        // As with a save, a script that the game does not have would leave nothing running.
        if (!ScriptManager::HasScript(name)) {
            Log(Channel::kFileSystem, "SaveGame: The game has no script \"{}\" to start anew; it goes on.\n",
                name);
            return false;
        }
        TearDownGame();
        // The agents of a new game stand where its scenes put them.
        state.mRestored = SaveGame();
        ScriptManager::SetPendingScript(name);
        return true;
    }
    name.SetExtension(kExtension);
    return Restore(name);
}

void SaveGame::ApplyAgentInfo() {
    DCArray<AgentInfo>& entries = GetSaveState().mRestored.mAgentInfo;
    for (int i = 0; i < entries.GetSize(); ++i) {
        AgentInfo& info = entries[i];
        if (info.mbApplied && !info.mbAwaitsHost) continue;
        const Agent* agent = Agent::FindAgent(info.mAgentName);
        Node* node = agent ? agent->GetNode() : nullptr;
        if (!node) continue;
        if (!std::exchange(info.mbApplied, true)) {
            node->SetLocalPosition(info.mPosition);
            node->SetLocalRotation(info.mQuaternion);
            info.mbAwaitsHost = info.mbAttached;
        }
        // A host that comes with a later scene takes the agent when it is set up.
        const Agent* host = info.mbAwaitsHost ? Agent::FindAgent(info.mAttachedToAgent) : nullptr;
        if (!host || !host->GetNode()) continue;
        info.mbAwaitsHost = false;
        Node* target =
            info.mAttachedToNode.IsEmpty() ? host->GetNode() : host->FindNode(info.mAttachedToNode);
        // A node that the other agent no longer has, or one that now hangs below this agent, leaves this one
        // where it hangs: the attach detaches it only when it takes it.
        if (target) node->AttachTo(target, false);
    }
}

void SaveGame::ClearRuntimeProperties(bool makePurgeable) {
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (!cache) return;
    for (Handle<PropertySet>& handle : LoadedRuntimeSets()) {
        // Held by the cache and this handle alone: nobody will miss it.
        if (handle.GetRecord()->GetHandleCount() == 2) {
            handle.SetNonPurgable(false);
            cache->FlushHandle(handle);
            continue;
        }
        if (PropertySet* set = handle.GetObject()) set->ClearKeys(true);
        if (makePurgeable) handle.SetNonPurgable(false);
    }
}

void SaveGame::CacheImage() {
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (!cache) return;
    const Handle<K3Texture> handle = KeptTexture(*cache, kImageName);
    if (K3Texture* texture = handle.GetObject()) texture->GrabScreen();
}

Handle<K3Texture> SaveGame::GetImage(const String& saveName) {
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    FileSysBase* files = FileSysBase::Get();
    String textureName = GetBareFileName(saveName);
    if (!cache || !files || textureName.empty()) return {};
    textureName.SetExtension("d3dtx");
    // The picture takes a texture of its own: a texture of the game, or the next save's picture, of that name
    // keeps what it shows.
    if (textureName.IsEqualNoCase(kImageName) || files->HasFileNamed(textureName)) return {};
    // The texture is there, and kept, whether the save has a picture or not.
    if (!KeptTexture(*cache, textureName).GetObject()) return {};

    const String fileName = SaveFileName(saveName);
    const FilePtr file = OpenSaveFile(fileName);
    const int size = file ? file->GetSize() : 0;
    if (size < kTrailerSize) return {};
    file->Seek(size - kTrailerSize);
    const std::optional<Bytes> trailer = file->ReadExactly(kTrailerSize);
    if (!trailer || LoadBytes<std::uint32_t>(trailer->data() + 4) != kImageMagic) return {};
    const std::uint32_t offset = LoadBytes<std::uint32_t>(trailer->data());
    if (offset >= static_cast<std::uint32_t>(size - kTrailerSize)) return {};
    // The picture ends before the trailer, whose bytes would otherwise complete a cipher block.
    file->Seek(static_cast<int>(offset));
    std::optional<Bytes> bytes = file->ReadExactly(size - kTrailerSize - static_cast<int>(offset));
    if (!bytes) return {};

    // Read into a texture of its own: the read may run the loading call, whose script may let go of the
    // texture of that name or read it again.
    K3Texture picture;
    MetaStream stream;
    const bool opened = stream.OpenMemory(std::move(*bytes), fileName);
    if (opened) (void)Meta::Serialize(picture, stream);
    // A save's picture always has an image: one that does not decode is damaged, and shows nothing.
    const bool read = opened && !stream.HasFailed() && picture.GetImage();
    stream.Close();
    const Handle<K3Texture> kept = KeptTexture(*cache, textureName);
    K3Texture* shown = kept.GetObject();
    if (!shown) return {};
    if (read) {
        *shown = std::move(picture);
        return kept;
    }
    if (opened) Log(Channel::kFileSystem, "SaveGame: The picture of \"{}\" cannot be read.\n", fileName);
    shown->Free();
    return {};
}

}  // namespace kestrune
