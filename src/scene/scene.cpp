#include "scene/scene.h"

#include <algorithm>
#include <set>
#include <vector>

#include "anim/playback_controller.h"
#include "core/console.h"
#include "files/file_system.h"
#include "meta/describe.h"
#include "meta/typed/containers.h"
#include "meta/typed/pointers.h"
#include "props/post_load_queue.h"
#include "resource/handle_types.h"
#include "resource/obj_cache_mgr.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/trigger.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

void (*gSceneOpened)() = nullptr;
// In the order added.
std::vector<void (*)()>& RemoveAllHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

struct SceneRequests {
    String mPendingName;
    String mPendingStartText;
    std::vector<Scene::AddSceneInfo> mAdds;
    std::vector<String> mRemovals;
    std::set<String> mLayoutScenes;
};

SceneRequests& GetRequests() {
    static SceneRequests requests;
    return requests;
}

LinkedList<Scene>& GetActiveList() {
    static LinkedList<Scene> scenes;
    return scenes;
}

String RuntimeSetName(const String& agentName, const String& sceneName) {
    return "\"" + agentName + ":" + sceneName + "\" Runtime Properties";
}

// A renamed record's runtime set goes by the new name, as any record's does, so that an agent made later
// under the old name gets a set of its own rather than this one, and a save game finds the values again under
// the name. A set that an agent gone before left under the new name leaves the table to it.
void RenameRuntimeSet(const HandleBase& runtime, const String& name) {
    if (!runtime.IsCached()) return;
    ObjCacheMgr& cache = GetObjectCache();
    if (const HandleBase stale = cache.FindObjectInfo(name); stale.IsSet() && stale != runtime)
        cache.RemoveObjectInfo(stale);
    runtime.GetRecord()->SetName(name);
    cache.AddObjectInfo(runtime);
}

// Present, or loading now; an entry marked to load on demand counts as present.
bool IsPresentOrLoads(const HandleBase& handle) {
    return handle.IsSet() && handle.IsAvailable();
}

}  // namespace

// The file's agent block is written here; the members go member by member before it.
MetaResult SerializeScene(Scene& scene, MetaStream& stream) {
    bool ok = Succeeded(Meta::Serialize.Default(scene, stream));
    {
        const PropertySetPostLoadQueue::Batch batch;
        const MetaStream::Block block(stream);
        int count = stream.IsWriting() ? scene.mAgentList.GetSize() : 0;
        ok &= stream.SerializeCount(count);
        if (stream.IsWriting()) {
            for (Scene::AgentInfo& info : scene.mAgentList) ok &= Succeeded(Meta::Serialize(info, stream));
        } else {
            for (int i = 0; i < count && !stream.HasFailed(); ++i) {
                auto info = std::make_unique<Scene::AgentInfo>();
                ok &= Succeeded(Meta::Serialize(*info, stream));
                scene.mAgentList.PushBack(info.release());
            }
        }
    }
    if (stream.IsReading()) {
        scene.mAgentMap.clear();
        for (Scene::AgentInfo& info : scene.mAgentList) scene.EnterAgentInfoName(info);
        for (Scene::AgentInfo* info : scene.CollectAgentInfos()) {
            if (info->mAgentSceneProps.Get<bool>(kSceneTransient)) scene.DestroyAgentInfo(info);
        }
    }
    return ToMetaResult(ok && !stream.HasFailed());
}

namespace {

// The parents taken off while a lent record is written are detached with their overrides kept, and the
// list is put back as it was, order and all.
MetaResult SerializeAgentInfo(Scene::AgentInfo& info, MetaStream& stream) {
    List<Handle<PropertySet>> kept;
    const bool lent = stream.IsWriting() && IsPresentOrLoads(info.mhSourceScene);
    if (lent) {
        kept = info.mAgentSceneProps.GetParentList();
        for (const Handle<PropertySet>& parent : kept) {
            const PropertySet* set = parent.GetObject();
            if (set && set->mPropertyFlags.Has(PropertySet::kAgentSceneProperties))
                info.mAgentSceneProps.RemoveParent(parent, PropertySet::Overrides::eKeep);
        }
    }
    const bool ok = Succeeded(Meta::Serialize.Default(info, stream));
    if (lent) {
        info.mAgentSceneProps.ClearParents();
        for (const Handle<PropertySet>& parent : kept) info.mAgentSceneProps.AddParent(parent);
    }
    return ToMetaResult(ok);
}

}  // namespace

void Describe(TypeBuilder<Scene::AgentInfo>& type) {
    type.Member("mpAgent", &Scene::AgentInfo::mpAgent)
        .Member("mAgentName", &Scene::AgentInfo::mAgentName)
        .Member("mAgentSceneProps", &Scene::AgentInfo::mAgentSceneProps);
    type.On(Meta::Serialize, SerializeAgentInfo);
}

void Describe(TypeBuilder<Scene>& type) {
    type.Resource("scene", "Scene File")
        .Member("mTimeScale", &Scene::mTimeScale, MemberFlag::kNotSerialized)
        .Member("mbActive", &Scene::mbActive, MemberFlag::kNotSerialized)
        .Member("mbHidden", &Scene::mbHidden)
        .Member("mName", &Scene::mName)
        .MemberWithoutStorage<LinkedList<Scene::AgentInfo>>("mAgentList", MemberFlag::kNotSerialized)
        .Member("mReferencedScenes", &Scene::mReferencedScenes)
        .Member("mbAfterEffectEnabled", &Scene::mbAfterEffectEnabled)
        .Member("mGlowClearColor", &Scene::mGlowClearColor);
    type.On(Meta::Serialize, SerializeScene)
        .On(Meta::GetLength, [](Scene&, float& length) { length = 1.0f; })
        .On(Meta::SetObjectName, [](Scene& scene, const String& name) { scene.mName = name; })
        .On(Meta::GetObjectName, [](Scene& scene, String& name) { name = "Scene: " + scene.mName; })
        .On(Meta::AddToCache, [](Scene& scene, HandleObjectInfo& record) { scene.mpCacheRecord = &record; });
}

Scene::Scene() = default;

// An agent that a script made in an inactive scene goes with the scene. Its destroy callbacks may change the
// records, so the search starts again after each.
Scene::~Scene() {
    Remove();
    const auto firstAgent = [this]() -> Agent* {
        for (AgentInfo& info : mAgentList) {
            if (Agent* agent = info.mpAgent.Get()) return agent;
        }
        return nullptr;
    };
    while (Agent* agent = firstAgent()) {
        agent->DetachNode();
        Agent::Destroy(agent);
    }
    while (AgentInfo* info = mAgentList.GetHead()) DestroyAgentInfo(info);
    // An agent whose destruction is under way, its record already taken, outlives the scene when one of its
    // destroy callbacks deletes the scene.
    for (Agent& agent : Agent::GetAll()) {
        if (agent.mpScene.Get() == this) agent.mpScene = nullptr;
    }
    mCameraLayers.DeleteAll();
    DeleteLightGroups();
    for (HandleLock<Scene>& reference : mReferencedScenes) reference.Clear();
}

// Requests

void Scene::SetPendingOpen(const String& name, const String& startText) {
    GetRequests().mPendingName = name;
    GetRequests().mPendingStartText = startText;
}

void Scene::QueueAdd(const String& name, const String& startText) {
    std::vector<AddSceneInfo>& adds = GetRequests().mAdds;
    for (const AddSceneInfo& add : adds) {
        if (add.mSceneName == name) return;
    }
    adds.push_back({name, startText});
}

void Scene::QueueRemove(const String& name) {
    GetRequests().mRemovals.push_back(name);
}

void Scene::ClearRequests() {
    GetRequests() = {};
}

void Scene::SetOpenedHook(void (*opened)()) {
    gSceneOpened = opened;
}

void Scene::AddRemoveAllHook(void (*removeAll)()) {
    std::vector<void (*)()>& hooks = RemoveAllHooks();
    if (std::find(hooks.begin(), hooks.end(), removeAll) == hooks.end()) hooks.push_back(removeAll);
}

void Scene::StartLayoutCreation() {
    if (const FileSysBase* files = FileSysBase::Get())
        files->FindFiles(GetRequests().mLayoutScenes, "*.scene");
}

void Scene::UpdatePendingOpen() {
    for (Scene* scene : [] {
             std::vector<WeakPtr<Scene>> active;
             for (Scene& scene : GetActiveList()) active.emplace_back(&scene);
             return active;
         }()) {
        if (scene) scene->ProcessAgentDestroys();
    }
    SceneRequests& requests = GetRequests();
    if (ScriptManager::GetLuaState()) {
        std::set<String>& layouts = requests.mLayoutScenes;
        if (!layouts.empty()) {
            requests.mPendingName = std::move(layouts.extract(layouts.begin()).value());
            Log("Creating layouts: Loading scene {}\n", requests.mPendingName);
        }
        if (!requests.mPendingName.empty()) {
            const String name = std::exchange(requests.mPendingName, {});
            const String startText = std::exchange(requests.mPendingStartText, {});
            ScriptManager::ResetScriptGCStats();
            RemoveAll();
            // The scene before goes from the cache with all it held, so that each opens as it would alone.
            if (!layouts.empty()) {
                ScriptManager::Shutdown();
                GetObjectCache().FlushAll();
            }
            const Handle<Scene> handle(name);
            if (Scene* scene = handle.GetObject()) {
                scene->Activate();
                if (!startText.empty()) ScriptManager::ExecuteCommand(startText);
                if (gSceneOpened) gSceneOpened();
            }
            // A request made by the start function is dropped.
            requests.mPendingName.clear();
            requests.mPendingStartText.clear();
        }
        // By index: a start text may queue more, which this call takes up.
        for (std::size_t i = 0; i < requests.mAdds.size(); ++i) {
            const AddSceneInfo add = requests.mAdds[i];
            const Handle<Scene> handle(add.mSceneName);
            if (Scene* scene = handle.GetObject()) {
                if (!scene->mbActive) scene->Activate();
                if (!add.mStartText.empty()) ScriptManager::ExecuteCommand(add.mStartText);
            }
        }
        requests.mAdds.clear();
    }
    for (std::size_t i = 0; i < requests.mRemovals.size(); ++i) {
        if (Scene* scene = FindScene(requests.mRemovals[i])) scene->Remove();
    }
    requests.mRemovals.clear();
}

void Scene::RemoveAll() {
    for (void (*hook)() : RemoveAllHooks()) hook();
    Trigger::ClearAllOccupants();
    // A scene whose removal is under way, as when a destroy callback of one of its agents calls this, ends
    // that removal itself.
    const auto next = [] {
        const auto& active = GetActiveList();
        const auto found = std::ranges::find_if(active, [](const Scene& scene) { return !scene.mbRemoving; });
        return found != active.end() ? &*found : nullptr;
    };
    while (Scene* scene = next()) scene->Remove();
}

// The active scenes

const LinkedList<Scene>& Scene::GetActiveScenes() {
    return GetActiveList();
}

Scene* Scene::FindScene(std::string_view name) {
    const String lower = LowerAgentName(name);
    for (Scene& scene : GetActiveList()) {
        if (LowerAgentName(scene.mName) == lower) return &scene;
    }
    return nullptr;
}

Scene* Scene::GetBottomScene() {
    for (Scene& scene : GetActiveList()) {
        if (!scene.mbHidden) return &scene;
    }
    return nullptr;
}

String Scene::GetBottomSceneName() {
    const Scene* bottom = GetBottomScene();
    return bottom ? bottom->mName : String();
}

void Scene::PlaceInActiveList() {
    LinkedList<Scene>& list = GetActiveList();
    list.Remove(this);
    Scene* before = nullptr;
    for (Scene& scene : list) {
        if (scene.mRenderPriority > mRenderPriority) {
            before = &scene;
            break;
        }
    }
    list.Insert(before, this);
}

void Scene::SetRenderPriority(int priority) {
    mRenderPriority = priority;
    if (mbActive) PlaceInActiveList();
}

void Scene::SetHidden(bool hidden) {
    mbHidden = hidden;
}

void Scene::Activate() {
    if (mbActive) {
        Log("Scene \"{}\" is already active, can't initialize twice!\n", mName);
        return;
    }
    const WeakPtr<Scene> alive(this);
    // The referenced scenes load first, before this scene takes anything that it would have to give back: a
    // load may run the loading call, whose script may read this scene again, which deletes it. Meanwhile a
    // lock of its own keeps the cache from unloading it.
    {
        const HandleLock<Scene> held(mpCacheRecord ? Handle<Scene>(mpCacheRecord) : Handle<Scene>());
        for (const Handle<Scene>& reference :
             std::vector<Handle<Scene>>(mReferencedScenes.begin(), mReferencedScenes.end())) {
            (void)reference.GetObject();
            if (!alive.Get()) return;
        }
    }
    if (mpCacheRecord) {
        mpCacheRecord->ModifyHandleCount(+1);
        mpCacheRecord->ModifyLockCount(+1);
    }
    AddCameraLayer(mName, nullptr);
    if (AgentInfo* own = FindAgentInfo(mName); own && !own->mpAgent) CreateAgentFromInfo(*own);
    for (HandleLock<Scene>& reference : mReferencedScenes) reference.ModifyLockCount(+1);
    CreateReferencedAgents();
    if (!alive.Get()) return;
    for (AgentInfo* info : CollectAgentInfos()) {
        if (!mAgentList.Contains(info) || info->mpAgent) continue;
        if (info->mAgentSceneProps.Get<bool>(kSceneTransient)) continue;
        if (IsPresentOrLoads(info->mhSourceScene)) continue;
        CreateAgentFromInfo(*info);
    }
    mbActive = true;
    PlaceInActiveList();
    Agent::SetupPendingAgents();
    // A scene that the set-up removed again would keep the group, called every frame, while it lived.
    if (alive.Get() && mbActive) (void)GetLightGroup(String(kDefaultLightGroup), true);
}

// What a record keeps when its scene goes: a runtime set that holds more than what it inherits.
void Scene::TidyRecordOnRemove(AgentInfo& info) {
    PropertySet* runtime = info.mhRuntimeProps.GetObject();
    Agent* agent = info.mpAgent.Get();
    if (!runtime || !agent) return;
    runtime->RemoveRedundantKeys();
    const std::optional<bool> start = info.mAgentSceneProps.GetKeyValue<bool>(kSceneStartVisibility);
    if (!start) Log("{} has no scene visibility prop?\n", info.mAgentName);
    if (!agent->IsHidden() == start.value_or(false)) runtime->RemoveKey(kRuntimeVisible);
}

// A runtime set that holds nothing, and that nobody but the record and the cache holds, leaves the cache, so
// that the cache does not grow with every agent name.
void Scene::ReleaseEmptyRuntimeSet(AgentInfo& info) {
    const PropertySet* runtime = info.mhRuntimeProps.GetObject();
    if (!runtime || runtime->CountOwnKeys() != 0 || info.mhRuntimeProps.GetRecord()->GetHandleCount() != 2)
        return;
    info.mhRuntimeProps.SetNonPurgable(false);
    GetObjectCache().FlushHandle(info.mhRuntimeProps);
}

void Scene::Remove() {
    if (!mbActive || mbRemoving) return;
    mbRemoving = true;
    // The record is let go first, so a callback of an agent that goes may revert or unload the scene, whose
    // destructor then ends the removal.
    const WeakPtr<Scene> alive(this);
    PlaybackController::DeleteUnreferenced();
    if (mpCacheRecord) {
        mpCacheRecord->ModifyLockCount(-1);
        mpCacheRecord->ModifyHandleCount(-1);
    }
    DeleteLightGroups();
    for (AgentInfo* info : CollectAgentInfos()) {
        if (mAgentList.Contains(info)) TidyRecordOnRemove(*info);
    }
    for (HandleLock<Scene>& reference : mReferencedScenes) reference.ModifyLockCount(-1);
    DetachReferencedParents();
    ProcessAgentDestroys();
    if (!alive.Get()) return;
    for (AgentInfo* info : CollectAgentInfos()) {
        if (!mAgentList.Contains(info)) continue;
        if (Agent* agent = info->mpAgent.Get()) {
            agent->DetachNode();
            Agent::Destroy(agent);
        }
        if (!alive.Get()) return;
        if (!mAgentList.Contains(info)) continue;
        info->mpAgent = nullptr;
        PropertySet* runtime = info->mhRuntimeProps.GetObject();
        if (runtime) runtime->ClearParents();
        const bool transient = info->mAgentSceneProps.Get<bool>(kSceneTransient);
        if (transient && runtime) runtime->ClearKeys(true);
        ReleaseEmptyRuntimeSet(*info);
        if (transient) DestroyAgentInfo(info);
    }
    PropertySet::ProcessModifiedList();
    if (!alive.Get()) return;
    GetActiveList().Remove(this);
    mCameraLayers.DeleteAll();
    mbActive = false;
    mbRemoving = false;
}

// Agent records

std::vector<Scene::AgentInfo*> Scene::CollectAgentInfos() const {
    std::vector<AgentInfo*> infos;
    for (AgentInfo& info : mAgentList) infos.push_back(&info);
    return infos;
}

void Scene::InsertAgentInfo(AgentInfo* info) {
    mAgentList.PushBack(info);
    EnterAgentInfoName(*info);
}

void Scene::EnterAgentInfoName(AgentInfo& info) {
    NameEntry& entry = mAgentMap[LowerAgentName(info.mAgentName)];
    entry.mpInfo = &info;
    ++entry.mCount;
}

// A file may hold records whose names differ only in case. The entry goes only when it is this record's, and
// then the newest other record of the name takes it, as a file's last one has it after reading.
void Scene::EraseAgentInfo(AgentInfo* info) {
    if (!mAgentList.Contains(info)) return;
    mAgentList.Remove(info);
    const String lower = LowerAgentName(info->mAgentName);
    const auto entry = mAgentMap.find(lower);
    if (entry == mAgentMap.end()) return;
    if (--entry->second.mCount == 0) {
        mAgentMap.erase(entry);
        return;
    }
    if (entry->second.mpInfo != info) return;
    for (AgentInfo* other = mAgentList.GetTail(); other; other = mAgentList.GetPrev(other)) {
        if (other->mAgentName.IsEqualNoCase(lower)) {
            entry->second.mpInfo = other;
            return;
        }
    }
}

void Scene::DestroyAgentInfo(AgentInfo* info) {
    EraseAgentInfo(info);
    delete info;
}

Scene::AgentInfo* Scene::FindAgentInfo(std::string_view agentName) const {
    const auto entry = mAgentMap.find(LowerAgentName(agentName));
    return entry != mAgentMap.end() ? entry->second.mpInfo : nullptr;
}

Agent* Scene::GetSceneAgent() const {
    const AgentInfo* info = FindAgentInfo(mName);
    return info ? info->mpAgent.Get() : nullptr;
}

Handle<PropertySet> Scene::GetAgentSceneProps(std::string_view agentName) const {
    AgentInfo* info = FindAgentInfo(agentName);
    return info ? info->mAgentSceneProps.GetHandle() : Handle<PropertySet>();
}

Handle<PropertySet> Scene::GetAgentRuntimeProps(std::string_view agentName) const {
    const AgentInfo* info = FindAgentInfo(agentName);
    return info ? info->mhRuntimeProps : Handle<PropertySet>();
}

std::vector<String> Scene::GetAgentNames() const {
    std::vector<String> names;
    for (const AgentInfo& info : mAgentList) names.push_back(info.mAgentName);
    return names;
}

void Scene::InitAgentSceneProps(AgentInfo& info) {
    PropertySet& props = info.mAgentSceneProps;
    props.Set(kSceneStartPosition, Vector3());
    props.Set(kSceneStartQuaterion, Quaternion());
    props.Set(kSceneStartVisibility, true);
    props.Set(kSceneTransient, false);
    props.Set(kSceneAttached, false);
    props.Set(kSceneAttachAgent, String());
    props.Set(kSceneAttachNode, Symbol());
}

void Scene::SetAgentPropertyParents(AgentInfo& info, const Handle<PropertySet>& properties) {
    info.mAgentSceneProps.ClearParents();
    const PropertySet* set = properties.GetObject();
    if (!set) return;
    if (set->mPropertyFlags.Has(PropertySet::kStandsForParents)) {
        for (const Handle<PropertySet>& parent : set->GetParents()) info.mAgentSceneProps.AddParent(parent);
    } else {
        info.mAgentSceneProps.AddParent(properties);
    }
}

Scene::AgentInfo* Scene::AddAgentInfo(const String& name, const Handle<PropertySet>& properties,
                                      const Vector3& position, const Quaternion& rotation, bool transient) {
    AgentInfo* info = FindAgentInfo(name);
    const bool created = !info;
    if (created) {
        info = new AgentInfo;
        InitAgentSceneProps(*info);
        info->mAgentName = name;
    }
    if (created || transient) {
        info->mAgentSceneProps.Set(kSceneStartPosition, position);
        info->mAgentSceneProps.Set(kSceneStartQuaterion, rotation);
        info->mAgentSceneProps.Set(kSceneTransient, transient);
        SetAgentPropertyParents(*info, properties);
    }
    if (created) InsertAgentInfo(info);
    return info;
}

Agent* Scene::CreateAgent(const String& name, const Handle<PropertySet>& properties, const Vector3& position,
                          const Quaternion& rotation, bool transient) {
    // The loading call's script may read this scene again, which deletes it: no agent is made then.
    const WeakPtr<Scene> self(this);
    ObjCacheMgr::UpdateLoadingProgress();
    if (!self.Get()) return nullptr;
    AgentInfo* info = AddAgentInfo(name, properties, position, rotation, transient);
    if (info->mpAgent) {
        Log("An agent named \"{}\" already exists!\n", name);
    } else {
        CreateAgentFromInfo(*info);
    }
    const WeakPtr<Agent> agent(info->mpAgent.Get());
    Agent::SetupPendingAgents();
    return agent.Get();
}

Scene* Scene::GetSourceScene(const AgentInfo& info) const {
    Scene* source = IsPresentOrLoads(info.mhSourceScene) ? info.mhSourceScene.GetObject() : nullptr;
    return source != this ? source : nullptr;
}

void Scene::CreateAgentFromInfo(AgentInfo& info) {
    Agent* agent = Agent::Create(info.mAgentName, this);
    if (!agent) return;
    info.mpAgent = agent;
    info.mAgentSceneProps.mPropertyFlags.Set(PropertySet::kAgentSceneProperties);
    if (!info.mhRuntimeProps.IsSet() || !info.mhRuntimeProps.IsAvailable())
        info.mhRuntimeProps = GetOrCreatePropertySet(RuntimeSetName(info.mAgentName, mName));
    PropertySet* runtime = info.mhRuntimeProps.GetObject();
    if (runtime) {
        runtime->ClearParents();
        runtime->AddParent(info.mAgentSceneProps.GetHandle());
    }
    if (Scene* source = GetSourceScene(info)) {
        if (AgentInfo* lent = source->FindAgentInfo(info.mAgentName))
            info.mAgentSceneProps.AddParent(lent->mAgentSceneProps.GetHandle());
        agent->mbImportedFromReference = true;
    }
    if (runtime &&
        (info.mAgentSceneProps.Get<bool>(kSceneTransient) || mSceneFlags.Has(kExcludeFromSaveGames)))
        runtime->mPropertyFlags.Set(PropertySet::kDontSaveInSaveGames);
    agent->mhProps = info.mhRuntimeProps;
    const PropertySet* placement = runtime ? runtime : &info.mAgentSceneProps;
    agent->GetNode()->SetLocalPosition(placement->Get<Vector3>(kSceneStartPosition));
    agent->GetNode()->SetLocalRotation(placement->Get<Quaternion>(kSceneStartQuaterion));
}

void Scene::QueueAgentDestroy(Agent* agent) {
    if (agent) mAgentsToDestroy.emplace_back(agent);
}

// The queue holds weak references: an agent queued twice, or destroyed meanwhile, is skipped.
void Scene::ProcessAgentDestroys() {
    const WeakPtr<Scene> alive(this);
    for (std::size_t i = 0; i < mAgentsToDestroy.size(); ++i) {
        Agent* agent = mAgentsToDestroy[i].Get();
        if (!agent) continue;
        AgentInfo* info = FindAgentInfo(agent->GetName());
        if (info && info->mpAgent.Get() != agent) info = nullptr;
        if (info) EraseAgentInfo(info);
        const Handle<PropertySet> runtime = info ? info->mhRuntimeProps : Handle<PropertySet>();
        agent->DetachNode();
        Agent::Destroy(agent);
        const std::unique_ptr<AgentInfo> erased(info);
        if (!alive.Get()) return;
        // A destroy callback may have made an agent of the name again, which took the same runtime set.
        const AgentInfo* successor = info ? FindAgentInfo(info->mAgentName) : nullptr;
        PropertySet* set = runtime.GetObject();
        if (set && !(successor && successor->mhRuntimeProps == runtime)) set->Clear();
    }
    mAgentsToDestroy.clear();
}

void Scene::CaptureAgentInfo(Agent* agent, std::uint32_t flags) {
    AgentInfo* info = agent ? FindAgentInfo(agent->GetName()) : nullptr;
    if (!info) return;
    PropertySet* target = &info->mAgentSceneProps;
    if (flags & kFromReference) {
        const std::vector<Handle<PropertySet>> parents = target->GetParents();
        target = parents.empty() ? nullptr : parents.front().GetObject();
        if (!target) return;
    }
    Node* node = agent->GetNode();
    if ((flags & kPlacement) && node) {
        for (Symbol key :
             {kSceneStartPosition, kSceneStartQuaterion, kSceneAttached, kSceneAttachAgent, kSceneAttachNode})
            target->MakeLocal(key);
        target->Set(kSceneStartPosition, node->mLocalTransform.mTrans);
        target->Set(kSceneStartQuaterion, node->mLocalTransform.mRot);
        Node* parent = node->GetParent();
        target->Set(kSceneAttached, parent != nullptr);
        if (parent) {
            target->Set(kSceneAttachAgent, parent->GetAgent() ? parent->GetAgent()->GetName() : String());
            target->Set(kSceneAttachNode, parent->mName);
        }
    }
    if (flags & kVisibility) {
        target->MakeLocal(kSceneStartVisibility);
        target->Set(kSceneStartVisibility, !agent->IsHidden());
    }
}

Agent* Scene::RestoreAgent(Agent* agent, std::uint32_t flags) {
    AgentInfo* info = agent ? FindAgentInfo(agent->GetName()) : nullptr;
    if (!info) return agent;
    const PropertySet* source = info->mhRuntimeProps.GetObject();
    if (flags & kFromReference) {
        if (Scene* scene = GetSourceScene(*info)) {
            const AgentInfo* lent = scene->FindAgentInfo(info->mAgentName);
            if (!lent) return agent;
            source = &lent->mAgentSceneProps;
        }
    }
    if (!source) return agent;
    Node* node = agent->GetNode();
    if ((flags & kPlacement) && node) {
        node->SetLocalPosition(source->Get<Vector3>(kSceneStartPosition));
        node->SetLocalRotation(source->Get<Quaternion>(kSceneStartQuaterion));
        if (source->Get<bool>(kSceneAttached)) {
            Agent* target = Agent::FindAgent(source->Get<String>(kSceneAttachAgent));
            if (Node* parent = target ? target->FindNode(source->Get<Symbol>(kSceneAttachNode)) : nullptr)
                node->AttachTo(parent, false);
        }
    }
    if (flags & kVisibility) agent->SetVisible(source->Get<bool>(kSceneStartVisibility, true));
    return agent;
}

void Scene::RestoreAllAgents(std::uint32_t flags) {
    for (AgentInfo* info : CollectAgentInfos()) {
        if (mAgentList.Contains(info) && info->mpAgent) RestoreAgent(info->mpAgent.Get(), flags);
    }
}

bool Scene::RenameAgent(Agent* agent, const String& name) {
    if (!agent) return false;
    AgentInfo* info = FindAgentInfo(agent->GetName());
    AgentInfo* other = FindAgentInfo(name);
    if (other && other != info) {
        Log("An agent named \"{}\" already exists!\n", name);
        return false;
    }
    if (info) EraseAgentInfo(info);
    agent->SetName(name);
    if (info) {
        info->mAgentName = name;
        InsertAgentInfo(info);
        RenameRuntimeSet(info->mhRuntimeProps, RuntimeSetName(name, mName));
    }
    // Agents attached below the agent's own nodes follow its new name; its own nodes are skipped.
    Node* own = agent->GetNode();
    std::vector<Node*> pending{own};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
            Agent* owner = child->GetAgent();
            if (owner == agent) {
                pending.push_back(child);
            } else if (owner && owner->GetScene()) {
                if (PropertySet* props =
                        owner->GetScene()->GetAgentSceneProps(owner->GetName()).GetObject()) {
                    props->Set(kSceneAttachAgent, name);
                    props->Set(kSceneAttachNode, node->mName);
                }
            }
        }
    }
    return true;
}

void Scene::MoveAgentInfoBefore(std::string_view name, std::string_view otherName) {
    AgentInfo* info = FindAgentInfo(name);
    const auto entry = mAgentMap.find(LowerAgentName(otherName));
    if (!info || entry == mAgentMap.end()) return;
    // Only where records' names differ from the other's in case alone is the first of them searched for.
    AgentInfo* before = nullptr;
    if (entry->second.mCount == 1) {
        if (entry->second.mpInfo->mAgentName == otherName) before = entry->second.mpInfo;
    } else {
        for (AgentInfo& candidate : mAgentList) {
            if (candidate.mAgentName == otherName) {
                before = &candidate;
                break;
            }
        }
    }
    if (before && info != before) mAgentList.Insert(before, info);
}

// Referenced scenes

void Scene::AddReferencedScene(const Handle<Scene>& scene) {
    if (!IsPresentOrLoads(scene) || scene.GetObject() == this) return;
    for (const HandleLock<Scene>& reference : mReferencedScenes) {
        if (reference == scene) return;
    }
    mReferencedScenes.Append(HandleLock<Scene>(scene));
    // An inactive scene has no agents: Activate lends them.
    if (!mbActive) return;
    mReferencedScenes[mReferencedScenes.GetSize() - 1].ModifyLockCount(+1);
    CreateReferencedAgents();
}

void Scene::CreateReferencedAgents() {
    const WeakPtr<Scene> alive(this);
    for (int i = 0; i < mReferencedScenes.GetSize(); ++i) {
        const Handle<Scene> handle = mReferencedScenes[i];
        // The load may run the loading call, whose script may read this scene again, which deletes it.
        Scene* source = handle.GetObject();
        if (!alive.Get()) return;
        if (!source || source == this) continue;
        for (AgentInfo* lent : source->CollectAgentInfos()) {
            AgentInfo* info = FindAgentInfo(lent->mAgentName);
            if (!info) {
                info = new AgentInfo;
                info->mAgentName = lent->mAgentName;
                info->mhSourceScene = handle;
                InsertAgentInfo(info);
            }
            if (info->mpAgent) {
                Log("Scene::CreateReferencedAgents: An agent named \"{}\" already exists\n",
                    lent->mAgentName);
                Log("Scene::CreateReferencedAgents: Can't create referenced agent.\n");
                continue;
            }
            if (!IsPresentOrLoads(info->mhSourceScene)) info->mhSourceScene = handle;
            CreateAgentFromInfo(*info);
        }
    }
}

void Scene::DetachReferencedParents() {
    for (AgentInfo& info : mAgentList) {
        if (!GetSourceScene(info)) continue;
        for (const Handle<PropertySet>& parent : info.mAgentSceneProps.GetParents()) {
            const PropertySet* set = parent.GetObject();
            if (set && set->mPropertyFlags.Has(PropertySet::kAgentSceneProperties))
                info.mAgentSceneProps.RemoveParent(parent, PropertySet::Overrides::eKeep);
        }
    }
}

}  // namespace kestrune
