// The group "LuaChore": playing chores, and editing them in memory: their resources, agents, attachments,
// blocks and keys. Argument 1 is the chore, a name (the extension "chore" put on) or a chore handle's table;
// a chore that does not load makes every function do nothing and answer its failure result. A resource index
// that names no resource of the chore is no resource.

#include <algorithm>

#include "acting/procedural_look_at.h"
#include "anim/animated_value_types.h"
#include "anim/animation.h"
#include "anim/animation_mixer.h"
#include "anim/playback_controller.h"
#include "api/controller_script.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "chore/chore.h"
#include "chore/chore_inst.h"
#include "core/console.h"
#include "core/math/scalar.h"
#include "core/random.h"
#include "meta/describe.h"
#include "scene/agent.h"
#include "scene/animation_manager.h"
#include "scene/node.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

Handle<Chore> ChoreHandle(ScriptCall& call, int index) {
    return Handle<Chore>(call.Resource(index, FindTypeOrBlank<Chore>(), kDefaultExtensionMarker));
}

String NameArgument(ScriptCall& call, int index) {
    return call.IsString(index) ? call.Text(index) : String();
}

int IntArgument(ScriptCall& call, int index) {
    return TruncateToInt(call.Number(index));
}

// The object of a resource, loaded and held with what its length loads, before the chore is found: a load
// may run the loading call, whose script may read the chore again, and an edit made while the chore went
// would be lost with it, its resources and agents written after they were freed.
HandleLock<void> LoadObject(const HandleBase& handle) {
    HandleLock<void> held(handle.IsSet() ? handle : HandleBase());
    if (const ObjectRef object = held.GetObjectRef(); object.mpObject) {
        float length = 0.0f;
        Meta::GetLength(object.mpType->GetDynamicDescription(object.mpObject), length);
    }
    return held;
}

// The chore of argument 1 with one of its resources, its agents or nothing; all null when it does not load.
struct ChoreAndResource {
    HandleLock<void> mhObject;
    Handle<Chore> mhChore;
    Chore* mpChore;
    ChoreResource* mpResource;
};

ChoreAndResource ResourceArgument(ScriptCall& call, int index) {
    Handle<Chore> handle = ChoreHandle(call, 1);
    const int number = IntArgument(call, index);
    const Chore* named = handle.GetObject();
    const ChoreResource* resource = named ? named->GetResource(number) : nullptr;
    HandleLock<void> held = LoadObject(resource ? resource->mhObject : HandleBase());
    Chore* chore = handle.GetObject();
    return {std::move(held), handle, chore, chore ? chore->GetResource(number) : nullptr};
}

ChoreAgent* FindChoreAgent(Chore* chore, const String& name) {
    return chore ? chore->GetAgent(chore->FindAgentIndex(name)) : nullptr;
}

// Starting

// ChorePlay(chore, priority = 100, agent, worldAgent, ...) -> controller, or nil
// ChorePlayAndWait(...) waits until the chore's controller has ended.
template <bool kWait>
int ChorePlay(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const int count = call.GetArgumentCount();
    const int priority = count > 1 ? IntArgument(call, 2) : 100;
    Map<String, String> names;
    for (int i = 3; count > 3 && i < count; i += 2) names[call.Text(i)] = call.Text(i + 1);
    Chore* chore = handle.GetObject();
    if (!chore) return kWait ? call.Return() : call.Return(Nil{});
    call.Return();
    const Ptr<PlaybackController> controller = new PlaybackController;
    chore->CreateInstance(priority, kWait || count > 3 ? &names : nullptr, *controller);
    controller->Play();
    controller->mFlags.Clear(PlaybackController::kLooping);
    if constexpr (kWait) {
        return WaitForController(call.GetState(), *controller, &PlaybackController::mEndCallbacks);
    } else {
        return call.Return(ScriptManager::GetScriptObject(controller.Get(), FindType<PlaybackController>()));
    }
}

// Resources

// ChoreGetResourceIDs(chore, agent, name) -> the indices of the agent's resources of that name, one result
// each, not a table; nothing for none
int ChoreGetResourceIDs(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String agentName = NameArgument(call, 2);
    const String name = call.Text(3);
    call.BeginResults();
    Chore* chore = handle.GetObject();
    if (const ChoreAgent* agent = FindChoreAgent(chore, agentName)) {
        for (const int index : agent->mResources) {
            const ChoreResource* resource = chore->GetResource(index);
            if (resource && resource->mResName.IsEqualNoCase(name)) call.Push(index);
        }
    }
    return call.GetResultCount();
}

// ChoreExistResource(chore, agent, name) -> whether the agent plays a resource of that name
int ChoreExistResource(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String agentName = NameArgument(call, 2);
    const String name = call.Text(3);
    Chore* chore = handle.GetObject();
    const ChoreAgent* agent = FindChoreAgent(chore, agentName);
    const bool exists =
        agent && std::any_of(agent->mResources.begin(), agent->mResources.end(), [&](int index) {
            const ChoreResource* resource = chore->GetResource(index);
            return resource && resource->mResName.IsEqualNoCase(name);
        });
    return call.Return(exists);
}

// ChoreAddResource(chore, agent, name, embedded = false, embeddedName = "") -> its index, or -1
int ChoreAddResource(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String agentName = NameArgument(call, 2);
    const String name = call.Text(3);
    const bool embedded = call.GetArgumentCount() >= 4 && call.Bool(4);
    const String embeddedName = call.GetArgumentCount() >= 5 ? call.Text(5) : String();
    const HandleLock<void> held = LoadObject(HandleBase(name));
    Chore* chore = handle.GetObject();
    ChoreAgent* agent = FindChoreAgent(chore, agentName);
    if (!agent) return call.Return(-1);
    const int index = chore->AddResource(name, 0);
    agent->AddResourceIndex(index);
    if (embedded) chore->GetResource(index)->SetEmbeddedResourceName(embeddedName);
    return call.Return(index);
}

// ChoreExistsResource(chore, name) -> whether any resource has that name
int ChoreExistsResource(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String name = call.Text(2);
    DArray<int> found;
    const Chore* chore = handle.GetObject();
    return call.Return(chore && chore->FindResourcesByName(name, found));
}

// ChoreRemoveResource(chore, agent, index) -> whether the agent exists; what no agent plays any more goes
int ChoreRemoveResource(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String agentName = NameArgument(call, 2);
    const int index = IntArgument(call, 3);
    Chore* chore = handle.GetObject();
    ChoreAgent* agent = FindChoreAgent(chore, agentName);
    if (!agent) return call.Return(false);
    agent->RemoveResourceIndex(index);
    chore->RemoveUnreferencedResources();
    return call.Return(true);
}

// ChoreDuplicateResource(chore, agent, index) -> whether a copy was made
int ChoreDuplicateResource(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String agentName = NameArgument(call, 2);
    const int index = IntArgument(call, 3);
    const Chore* chore = handle.GetObject();
    const ChoreResource* source = chore ? chore->GetResource(index) : nullptr;
    const HandleLock<void> held = LoadObject(source ? source->mhObject : HandleBase());
    ChoreAgent* agent = FindChoreAgent(handle.GetObject(), agentName);
    return call.Return(agent && agent->DuplicateResource(index));
}

// ChoreSet...(chore, index, on): one setting of the resource
template <void (ChoreResource::*kSetter)(bool)>
int SetResourceFlag(ScriptCall& call) {
    const ChoreAndResource target = ResourceArgument(call, 2);
    const bool on = call.Bool(3);
    if (target.mpResource) (target.mpResource->*kSetter)(on);
    return call.Return();
}

// ChoreSetResourceName(chore, index, name)
int ChoreSetResourceName(ScriptCall& call) {
    const String name = call.Text(3);
    const ChoreAndResource named = ResourceArgument(call, 2);
    // An embedded object keeps its own, and takes only the name.
    const HandleLock<void> held =
        LoadObject(named.mpResource && !named.mpResource->mbEmbedded ? HandleBase(name) : HandleBase());
    const ChoreAndResource target = ResourceArgument(call, 2);
    if (target.mpResource) target.mpResource->SetResourceName(name);
    return call.Return();
}

// ChoreGetResourcePriority(chore, index) -> priority, or 0
int ChoreGetResourcePriority(ScriptCall& call) {
    const ChoreAndResource target = ResourceArgument(call, 2);
    return call.Return(target.mpResource ? target.mpResource->mPriority : 0);
}

// ChoreSetResourcePriority(chore, index, priority) -> whether it was set
int ChoreSetResourcePriority(ScriptCall& call) {
    const ChoreAndResource target = ResourceArgument(call, 2);
    const int priority = IntArgument(call, 3);
    if (target.mpResource) target.mpResource->SetPriority(priority);
    return call.Return(target.mpResource != nullptr);
}

// ChoreSetResourceGroup(chore, index, group, weight): a weight below 0.01 takes the group out
int ChoreSetResourceGroup(ScriptCall& call) {
    const ChoreAndResource target = ResourceArgument(call, 2);
    const String group = call.Text(3);
    const float weight = call.Number(4);
    if (target.mpResource) target.mpResource->SetResourceGroupInclude(group, weight);
    return call.Return();
}

// ChoreSetResourceGroups(chore, index, group, weight, ...) replaces every group weight
int ChoreSetResourceGroups(ScriptCall& call) {
    const int count = call.GetArgumentCount();
    if (count % 2 != 0) {
        Log("Error, invalid number of params to ChoreSetResourceGroups\n");
        return call.Return();
    }
    Map<String, float> groups;
    for (int i = 3; i < count; i += 2) groups[call.Text(i)] = call.Number(i + 1);
    const ChoreAndResource target = ResourceArgument(call, 2);
    if (target.mpResource) target.mpResource->mResourceGroupInclude = std::move(groups);
    return call.Return();
}

// ChoreSynchronizeLanguageResources(chore)
int ChoreSynchronizeLanguageResources(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    call.Return();
    if (Chore* chore = handle.GetObject()) chore->SynchronizeLanguageResources();
    return 0;
}

// ChoreResourceRemoveAnimatedValue(chore, index, name)
int ChoreResourceRemoveAnimatedValue(ScriptCall& call) {
    const ChoreAndResource target = ResourceArgument(call, 2);
    const String name = call.Text(3);
    if (target.mpResource) {
        AnimationValueInterfaceBase* value =
            target.mpResource->mControlAnimation.FindAnimatedValue(Symbol(name));
        target.mpResource->mControlAnimation.RemoveAnimatedValue(value);
    }
    return call.Return();
}

// ChoreAddChore(chore, added, start): the added chore as a resource with one block, played by every agent
// of this chore that the added one names
int ChoreAddChore(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const Handle<Chore> added = ChoreHandle(call, 2);
    const float start = call.Number(3);
    call.Return();
    // Loaded first, and held: its load may run the loading call, whose script may read the chore again.
    const HandleLock<Chore> held(added);
    if (!held.GetObject()) return 0;
    Chore* chore = handle.GetObject();
    if (!chore) return 0;
    const String& name = added.GetObjectName();
    DArray<int> found;
    const bool existed = chore->FindResourcesByName(name, found);
    const int index = chore->AddResource(
        name, Chore::kAddChoreAgents | Chore::kAttachToChoreAgents | Chore::kReuseResource);
    if (!existed) {
        if (ChoreResource* resource = chore->GetResource(index))
            resource->AddBlock(start, -1.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f);
    }
    return 0;
}

// ChoreImportChore(name, time) only loads the named chore
int ChoreImportChore(ScriptCall& call) {
    const String name = call.Text(1);
    const float time = call.Number(2);
    call.Return();
    Handle<Chore> handle;
    handle.SetObject(name, FindType<Chore>());
    if (Chore* chore = handle.GetObject()) chore->ImportChore(time);
    return 0;
}

// ChoreForceLookAtConstraint(agent, chore name, value name, index): the look-ats that the playing chore
// mixes into the agent's value use only that constraint; -1 frees them again. Look-ats are known by their
// values' own type.
int ChoreForceLookAtConstraint(ScriptCall& call) {
    const String choreName = call.Text(2);
    const Symbol valueName(call.Text(3));
    const int index = call.Int(4);
    Agent* agent = LuaToAgent(call.GetState(), 1);
    call.Return();
    Node* node = agent ? agent->GetNode() : nullptr;
    if (!node) return 0;
    AnimationManager& manager = node->GetOrCreateObject<AnimationManager>();
    PlaybackController* controller = manager.FindController(choreName);
    const ChoreInst* inst = controller ? controller->GetObject<ChoreInst>() : nullptr;
    const ChoreAgentInst* agentInst = inst ? inst->FindAgentInst(agent) : nullptr;
    auto* mixer = agentInst
                      ? dynamic_cast<AnimationMixer<Quaternion>*>(agentInst->FindAnimatedValue(valueName))
                      : nullptr;
    if (!mixer) return 0;
    for (auto& entry : mixer->mMixedValues) {
        auto* value = dynamic_cast<Procedural_LookAt_Value*>(entry.mpAnimatedValue.Get());
        if (value && value->mpOwner) value->mpOwner->mForcedConstraint = index;
    }
    return 0;
}

// ChoreAgentEnableRandomSFX(chore, agent): of the agent's ".vox" resources one, by chance, is enabled
int ChoreAgentEnableRandomSFX(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    // Loaded and held before the agent is found: the load may run the loading call, whose script may remove
    // the agent.
    const HandleLock<Chore> held(handle);
    (void)held.GetObject();
    const Agent* world = LuaToAgent(call.GetState(), 2);
    call.Return();
    Chore* chore = handle.GetObject();
    const ChoreAgent* agent = world ? FindChoreAgent(chore, world->mName) : nullptr;
    if (!agent) return 0;
    std::vector<ChoreResource*> voices;
    for (const int index : agent->mResources) {
        ChoreResource* resource = chore->GetResource(index);
        const std::size_t dot = resource ? resource->mResName.rfind('.') : String::npos;
        if (dot != String::npos && std::string_view(resource->mResName).substr(dot + 1) == "vox")
            voices.push_back(resource);
    }
    if (voices.empty()) return 0;
    const int k = static_cast<int>(voices.size());
    const int chosen = std::min(k - 1, k * Random::Next() / Random::kMax);
    for (int i = 0; i < k; ++i) voices[i]->SetEnabled(i == chosen);
    return 0;
}

// Agents

// ChoreGetAgents(chore) -> a table of the agent names from index 0, or nil
int ChoreGetAgents(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const Chore* chore = handle.GetObject();
    if (!chore) return call.Return(Nil{});
    call.BeginResults();
    // The names are taken first: each that goes into the table may run a script's finalizer, which may unload
    // the chore or remove its agents.
    std::vector<String> names;
    for (int i = 0; i < chore->GetNumAgents(); ++i) names.push_back(chore->GetAgent(i)->mAgentName);
    lua_State* state = call.GetState();
    lua_newtable(state);
    for (int i = 0; i < std::ssize(names); ++i) {
        lua_pushstring(state, names[std::size_t(i)].c_str());
        lua_rawseti(state, -2, i);
    }
    return call.GetResultCount();
}

void ReportAgentTaken(const Chore& chore, const String& name) {
    Log(Channel::kScriptError, "{} already has an agent named \"{}.\"\n", chore.mName, name);
}

// ChoreAddAgent(chore, agent) -> whether it was added
int ChoreAddAgent(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String name = NameArgument(call, 2);
    Chore* chore = handle.GetObject();
    if (!chore) return call.Return(false);
    if (chore->FindAgentIndex(name) >= 0) {
        ReportAgentTaken(*chore, name);
        return call.Return(false);
    }
    chore->AddAgent(name);
    return call.Return(true);
}

// ChoreRenameAgent(chore, old, new) -> whether it was renamed
int ChoreRenameAgent(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String oldName = call.Text(2);
    const String newName = call.Text(3);
    Chore* chore = handle.GetObject();
    ChoreAgent* agent = FindChoreAgent(chore, oldName);
    if (!agent) return call.Return(false);
    if (chore->FindAgentIndex(newName) >= 0) {
        ReportAgentTaken(*chore, newName);
        return call.Return(false);
    }
    agent->SetAgentName(newName);
    return call.Return(true);
}

// ChoreRemoveAgent(chore, agent) -> whether it was there
int ChoreRemoveAgent(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String name = NameArgument(call, 2);
    Chore* chore = handle.GetObject();
    const int index = chore ? chore->FindAgentIndex(name) : -1;
    if (index < 0) return call.Return(false);
    chore->RemoveAgent(index);
    return call.Return(true);
}

// The attachment of the agent named by argument 2, or null.
ChoreAgent::Attachment* AttachmentArgument(ScriptCall& call, Handle<Chore>& handle) {
    handle = ChoreHandle(call, 1);
    const String name = NameArgument(call, 2);
    ChoreAgent* agent = FindChoreAgent(handle.GetObject(), name);
    return agent ? &agent->mAttachment : nullptr;
}

// ChoreSetAttachmentAgent(chore, agent, target, node): an empty target attaches to nothing
int ChoreSetAttachmentAgent(ScriptCall& call) {
    const String target = call.Text(3);
    const String node = call.Text(4);
    Handle<Chore> handle;
    ChoreAgent::Attachment* attachment = AttachmentArgument(call, handle);
    if (attachment) {
        attachment->mbDoAttach = !target.empty();
        attachment->mAttachTo = target;
        attachment->mAttachToNode = node;
    }
    return call.Return();
}

// ChoreSetAttachmentPosition(chore, agent, x, y, z)
int ChoreSetAttachmentPosition(ScriptCall& call) {
    Handle<Chore> handle;
    ChoreAgent::Attachment* attachment = AttachmentArgument(call, handle);
    const Vector3 position{call.Number(3), call.Number(4), call.Number(5)};
    if (attachment) attachment->mAttachPos = position;
    return call.Return();
}

// ChoreSetAttachmentRotation(chore, agent, x, y, z), in degrees
int ChoreSetAttachmentRotation(ScriptCall& call) {
    constexpr float kRadiansPerDegree = 0.017453292f;
    Handle<Chore> handle;
    ChoreAgent::Attachment* attachment = AttachmentArgument(call, handle);
    const float x = call.Number(3) * kRadiansPerDegree;
    const float y = call.Number(4) * kRadiansPerDegree;
    const float z = call.Number(5) * kRadiansPerDegree;
    if (attachment) attachment->mAttachQuat.SetEuler(x, y, z);
    return call.Return();
}

// ChoreSetAttachmentQuaternion(chore, agent, x, y, z, w), normalised
int ChoreSetAttachmentQuaternion(ScriptCall& call) {
    Handle<Chore> handle;
    ChoreAgent::Attachment* attachment = AttachmentArgument(call, handle);
    Quaternion rotation;
    rotation.x = call.Number(3);
    rotation.y = call.Number(4);
    rotation.z = call.Number(5);
    rotation.w = call.Number(6);
    rotation.Normalize();
    if (attachment) attachment->mAttachQuat = rotation;
    return call.Return();
}

template <bool ChoreAgent::Attachment::*kMember>
int SetAttachmentFlag(ScriptCall& call) {
    Handle<Chore> handle;
    ChoreAgent::Attachment* attachment = AttachmentArgument(call, handle);
    const bool on = call.Bool(3);
    if (attachment) attachment->*kMember = on;
    return call.Return();
}

// Blocks and length

// ChoreAddBlock(chore, index, start, fade = -1, hardEdges = true, keyMode) -> whether a block was added
int ChoreAddBlock(ScriptCall& call) {
    const ChoreAndResource target = ResourceArgument(call, 2);
    const float start = call.Number(3);
    const int count = call.GetArgumentCount();
    float fade = -1.0f;
    bool hardEdges = true;
    int keyMode = 0;
    if (count >= 4 && count <= 6) fade = call.Number(4);
    if (count >= 5 && count <= 6) hardEdges = call.Bool(5);
    if (count == 6) keyMode = LuaToKeyMode(call.GetState(), 6);
    ChoreResource* resource = target.mpResource;
    if (!resource) return call.Return(false);
    if (keyMode == 0) keyMode = resource->mbEmbedded ? eTangentFlat : eTangentKnot;
    return call.Return(resource->AddBlock(start, fade, keyMode, 0.0f, 0.0f, -1.0f, hardEdges, 1.0f) >= 0);
}

// ChoreRemoveBlock(chore, index, time) -> whether the chore loads
int ChoreRemoveBlock(ScriptCall& call) {
    const ChoreAndResource target = ResourceArgument(call, 2);
    const float time = call.Number(3);
    if (target.mpResource) target.mpResource->RemoveBlockAt(time);
    return call.Return(target.mpResource != nullptr);
}

// ChoreGetLength(chore) -> seconds, or 0
int ChoreGetLength(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const Chore* chore = handle.GetObject();
    return call.Return(chore ? chore->mLength : 0.0f);
}

// ChoreSetLength(chore, seconds) -> whether the chore loads; 0 or less recomputes the length
int ChoreSetLength(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const float length = call.Number(2);
    Chore* chore = handle.GetObject();
    if (chore) chore->SetLength(length);
    return call.Return(chore != nullptr);
}

// ChoreInsertTime(chore, seconds) at the start of the chore
int ChoreInsertTime(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const float time = call.Number(2);
    if (Chore* chore = handle.GetObject()) chore->InsertTime(time);
    return call.Return();
}

// ChoreLoopSelectedBlocks(chore, index)
int ChoreLoopSelectedBlocks(ScriptCall& call) {
    const ChoreAndResource target = ResourceArgument(call, 2);
    if (target.mpResource) target.mpResource->LoopSelectedBlocks();
    return call.Return();
}

// ChoreSplitSelectedBlocks(chore, time)
int ChoreSplitSelectedBlocks(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const float time = call.Number(2);
    if (Chore* chore = handle.GetObject()) chore->SplitSelectedBlocks(time);
    return call.Return();
}

// Keys

// ChoreAddBlockingAnim(chore, agent) -> whether the agent exists; it gets its blocking resource
int ChoreAddBlockingAnim(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String name = NameArgument(call, 2);
    ChoreAgent* agent = FindChoreAgent(handle.GetObject(), name);
    if (!agent) return call.Return(false);
    ChoreResource& blocking = *agent->GetBlockingResource(true);
    blocking.mbViewGraphs = false;
    blocking.PrepareBlockingControls();
    return call.Return(true);
}

// ChoreRemoveBlockingAnim(chore, agent)
int ChoreRemoveBlockingAnim(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String name = NameArgument(call, 2);
    Chore* chore = handle.GetObject();
    ChoreAgent* agent = FindChoreAgent(chore, name);
    call.Return();
    if (!agent) return 0;
    if (const ChoreResource* blocking = agent->GetBlockingResource(false))
        chore->RemoveResource(blocking->GetIndex());
    if (ChoreResource* own = agent->GetAgentResource(false)) {
        Animation& keys = own->mControlAnimation;
        AnimationValueInterfaceBase* position =
            keys.FindAnimatedValue(kAbsoluteNodeName, FindType<Vector3>());
        keys.RemoveAnimatedValue(position);
        AnimationValueInterfaceBase* rotation =
            keys.FindAnimatedValue(kAbsoluteNodeName, FindType<Quaternion>());
        keys.RemoveAnimatedValue(rotation);
    }
    return 0;
}

// ChoreAddBlockingKey(chore, agent, time, position, rotation, keyMode = stepped) -> whether both keys were
// added
int ChoreAddBlockingKey(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String agentName = NameArgument(call, 2);
    const float time = call.Number(3);
    Vector3 position;
    LuaToVector3(call.GetState(), 4, position);
    Quaternion rotation;
    LuaToQuaternion(call.GetState(), 5, rotation);
    const int keyMode = call.GetArgumentCount() >= 6 ? LuaToKeyMode(call.GetState(), 6) : eTangentStepped;
    ChoreAgent* agent = FindChoreAgent(handle.GetObject(), agentName);
    if (!agent) return call.Return(false);
    ChoreResource& blocking = *agent->GetBlockingResource(true);
    blocking.PrepareBlockingControls();
    String name = "absoluteNode";
    bool added = blocking.mControlAnimation.AddPositionKey(name, position, time, keyMode);
    name = "absoluteNode";
    added = added && blocking.mControlAnimation.AddQuaternionKey(name, rotation, time, keyMode);
    return call.Return(added);
}

// ChoreAddPropertyValueAnim(chore, agent, property, type) -> whether a keyed value was added
int ChoreAddPropertyValueAnim(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String agentName = NameArgument(call, 2);
    const String property = call.Text(3);
    const String typeName = call.Text(4);
    const MetaClassDescription* type = MetaClassDescription::FindBySymbol(Symbol(typeName));
    if (!type) {
        Log(Channel::kScriptError, "Type name \"{}\" is invalid.\n", typeName);
        return call.Return(false);
    }
    Chore* chore = handle.GetObject();
    ChoreAgent* agent = FindChoreAgent(chore, agentName);
    if (!agent) return call.Return(false);
    std::unique_ptr<AnimationValueInterfaceBase> value;
    if (property == "Active Camera" && type == FindType<String>()) {
        const String camera = chore->mName + ":";
        value = CreateKeyframedValue(*type, &camera);
    } else {
        const OwnedObject initial = type->New();
        value = CreateKeyframedValue(*type, initial.get());
    }
    if (!value) return call.Return(false);
    value->AddFlags(AnimationValueInterfaceBase::kPropertyValue);
    if (property.IsEqualNoCase("Style Idle") || property.IsEqualNoCase("Style Guide"))
        value->AddFlags(AnimationValueInterfaceBase::kStyleIdle);
    value->mName = Symbol(property);
    agent->GetAgentResource(true)->mControlAnimation.AddValue(std::move(value));
    return call.Return(true);
}

// ChoreAddPropertyKey(chore, agent, property, type, time, text, keyMode = stepped) -> whether the key was
// added
int ChoreAddPropertyKey(ScriptCall& call) {
    const Handle<Chore> handle = ChoreHandle(call, 1);
    const String agentName = NameArgument(call, 2);
    String property = call.Text(3);
    const String typeName = call.Text(4);
    const float time = call.Number(5);
    const String text = call.Text(6);
    const int keyMode = call.GetArgumentCount() >= 7 ? LuaToKeyMode(call.GetState(), 7) : eTangentStepped;
    ChoreAgent* agent = FindChoreAgent(handle.GetObject(), agentName);
    if (!agent) return call.Return(false);
    Animation& keys = agent->GetAgentResource(true)->mControlAnimation;
    return call.Return(keys.AddPropertyKey(property, typeName, time, text, keyMode));
}

ScriptFunctionEntry gFunctions[] = {
    {"ChorePlay", Bind<ChorePlay<false>>},
    {"ChorePlayAndWait", Bind<ChorePlay<true>>},
    {"ChoreGetResourceIDs", Bind<ChoreGetResourceIDs>},
    {"ChoreExistResource", Bind<ChoreExistResource>},
    {"ChoreAddResource", Bind<ChoreAddResource>},
    {"ChoreExistsResource", Bind<ChoreExistsResource>},
    {"ChoreRemoveResource", Bind<ChoreRemoveResource>},
    {"ChoreDuplicateResource", Bind<ChoreDuplicateResource>},
    // ChoreEnableResource(chore, index, on): whether the resource plays with the chore
    {"ChoreEnableResource", Bind<SetResourceFlag<&ChoreResource::SetEnabled>>},
    {"ChoreSetResourceName", Bind<ChoreSetResourceName>},
    // ChoreSetResourceNoPose(chore, index, on): the resource's "no pose" setting
    {"ChoreSetResourceNoPose", Bind<SetResourceFlag<&ChoreResource::SetNoPose>>},
    // ChoreSetResourceFilterMoverData(chore, index, on): whether the resource's mover data is filtered out
    {"ChoreSetResourceFilterMoverData", Bind<SetResourceFlag<&ChoreResource::SetFilterMoverData>>},
    // ChoreSetResourceFilterLipSyncAnimation(chore, index, on): whether the resource's lip-sync animation is
    // filtered out
    {"ChoreSetResourceFilterLipSyncAnimation",
     Bind<SetResourceFlag<&ChoreResource::SetFilterLipSyncAnimation>>},
    // ChoreSetResourcePlayAsMusic(chore, index, on): whether the resource's sound plays as music
    {"ChoreSetResourcePlayAsMusic", Bind<SetResourceFlag<&ChoreResource::SetPlayAsMusic>>},
    // ChoreSetResourceSetTimeSync(chore, index, on): whether the resource keeps time with the chore
    {"ChoreSetResourceSetTimeSync", Bind<SetResourceFlag<&ChoreResource::SetTimeSync>>},
    {"ChoreGetResourcePriority", Bind<ChoreGetResourcePriority>},
    {"ChoreSetResourcePriority", Bind<ChoreSetResourcePriority>},
    {"ChoreGetAgents", Bind<ChoreGetAgents>},
    {"ChoreAddAgent", Bind<ChoreAddAgent>},
    {"ChoreRenameAgent", Bind<ChoreRenameAgent>},
    {"ChoreAddBlock", Bind<ChoreAddBlock>},
    {"ChoreRemoveBlock", Bind<ChoreRemoveBlock>},
    {"ChoreGetLength", Bind<ChoreGetLength>},
    {"ChoreSetLength", Bind<ChoreSetLength>},
    {"ChoreRemoveAgent", Bind<ChoreRemoveAgent>},
    {"ChoreAddBlockingAnim", Bind<ChoreAddBlockingAnim>},
    {"ChoreRemoveBlockingAnim", Bind<ChoreRemoveBlockingAnim>},
    {"ChoreAddBlockingKey", Bind<ChoreAddBlockingKey>},
    {"ChoreAddPropertyValueAnim", Bind<ChoreAddPropertyValueAnim>},
    {"ChoreAddPropertyKey", Bind<ChoreAddPropertyKey>},
    {"ChoreSetResourceGroup", Bind<ChoreSetResourceGroup>},
    {"ChoreSetResourceGroups", Bind<ChoreSetResourceGroups>},
    {"ChoreSynchronizeLanguageResources", Bind<ChoreSynchronizeLanguageResources>},
    {"ChoreSetAttachmentAgent", Bind<ChoreSetAttachmentAgent>},
    {"ChoreSetAttachmentPosition", Bind<ChoreSetAttachmentPosition>},
    {"ChoreSetAttachmentRotation", Bind<ChoreSetAttachmentRotation>},
    {"ChoreSetAttachmentQuaternion", Bind<ChoreSetAttachmentQuaternion>},
    // ChoreSetAttachmentPreserveWorldPos(chore, agent, on): the agent keeps its place in the world as the
    // chore attaches it
    {"ChoreSetAttachmentPreserveWorldPos",
     Bind<SetAttachmentFlag<&ChoreAgent::Attachment::mbAttachPreserveWorldPos>>},
    // ChoreSetAttachmentLeaveAttached(chore, agent, on): the agent stays attached when the chore has ended
    {"ChoreSetAttachmentLeaveAttached",
     Bind<SetAttachmentFlag<&ChoreAgent::Attachment::mbLeaveAttachedWhenComplete>>},
    {"ChoreResourceRemoveAnimatedValue", Bind<ChoreResourceRemoveAnimatedValue>},
    {"ChoreInsertTime", Bind<ChoreInsertTime>},
    {"ChoreAddChore", Bind<ChoreAddChore>},
    {"ChoreLoopSelectedBlocks", Bind<ChoreLoopSelectedBlocks>},
    {"ChoreSplitSelectedBlocks", Bind<ChoreSplitSelectedBlocks>},
    {"ChoreImportChore", Bind<ChoreImportChore>},
    {"ChoreAgentEnableRandomSFX", Bind<ChoreAgentEnableRandomSFX>},
    {"ChoreForceLookAtConstraint", Bind<ChoreForceLookAtConstraint>},
};

}  // namespace

ScriptFunctionGroup gLuaChore{"LuaChore", gFunctions};

}  // namespace kestrune
