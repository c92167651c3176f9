#include "scene/agent.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/console.h"
#include "meta/describe.h"
#include "meta/typed/pointers.h"
#include "resource/handle_types.h"
#include "scene/agent_modules.h"
#include "scene/scene.h"
#include "scene/skeleton_instance.h"
#include "scene/trigger.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

// The agent that a name finds, and how many agents bear the name in any case, so that an agent that goes
// looks for another of its name only when there is one.
struct NameEntry {
    Agent* mpAgent = nullptr;
    int mCount = 0;
};

struct AgentGlobals {
    std::map<String, NameEntry> mAgentMap;
    LinkedList<Agent, 0> mAllAgents;
    LinkedList<Agent, 1> mPendingSetup;
    void (*mpPlacementHook)() = nullptr;
    bool mbSettingUp = false;
};

AgentGlobals& GetGlobals() {
    static AgentGlobals globals;
    return globals;
}

// Clears the set-up guard however the set-up ends.
class SetupGuard {
public:
    SetupGuard() { GetGlobals().mbSettingUp = true; }
    ~SetupGuard() { GetGlobals().mbSettingUp = false; }
    SetupGuard(const SetupGuard&) = delete;
};

}  // namespace

String LowerAgentName(std::string_view name) {
    String lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

void Describe(TypeBuilder<Agent>& type) {
    type.Member("mName", &Agent::mName)
        .Member("mbHidden", &Agent::mbHidden)
        .Member("mpNode", &Agent::mpNode)
        .Member("mpScene", &Agent::mpScene)
        .Member("mhProps", &Agent::mhProps);
    type.On(Meta::ScriptLock, [](Agent& agent) { ++agent.mScriptLockCount; })
        .On(Meta::ScriptUnlock, [](Agent& agent) { --agent.mScriptLockCount; })
        .On(Meta::GetObjectName, [](Agent& agent, String& name) { name = "Agent: " + agent.mName; });
}

Agent* Agent::Create(const String& name, Scene* scene) {
    // An agent that no weak reference could find could never be found, destroyed or saved.
    if (GetSlotTable().IsFull()) {
        Log("Unable to create agent \"{}\": too many agents\n", name);
        return nullptr;
    }
    auto* agent = new Agent;
    AgentGlobals& globals = GetGlobals();
    globals.mAllAgents.PushBack(agent);
    globals.mPendingSetup.PushBack(agent);
    agent->mName = name;
    agent->mpScene = scene;
    agent->mpNode = Node::Create();
    agent->mpNode->SetAgent(agent);
    agent->mpNode->mName = Symbol(name);
    agent->EnterName();
    return agent;
}

void Agent::Destroy(Agent* agent) {
    if (!agent) return;
    const WeakPtr<Agent> alive(agent);
    // A callback may destroy the agent again, as the removal of its scene does when the callback reverts the
    // scene: that destruction ends the agent, without telling the callbacks again.
    if (!std::exchange(agent->mbDestroying, true)) {
        agent->mOnDestroyCallbacks.Call({agent, FindType<Agent>()});
        if (!alive.Get()) return;
    }
    Trigger::OnAgentDestroyed(*agent);
    // Scripts may keep the table; it must convert to no agent from now on.
    ScriptManager::ReleaseScriptObject(ScriptManager::FindScriptObject(agent));
    if (PropertySet* props = agent->mhProps.GetObject()) props->RemoveAllCallbacks(agent);
    if (Scene* scene = agent->mpScene.Get()) {
        Scene::AgentInfo* info = scene->FindAgentInfo(agent->mName);
        if (info && info->mpAgent.Get() == agent) info->mpAgent = nullptr;
    }
    delete agent;
}

Agent::~Agent() {
    ReleaseWeakPointers();
    LeaveName();
    if (Node* node = mpNode.Get()) {
        node->DeleteObjects();
        node->SetAgent(nullptr);
    }
    mOnDestroyCallbacks.Clear();
}

void Agent::EnterName() {
    NameEntry& entry = GetGlobals().mAgentMap[LowerAgentName(mName)];
    entry.mpAgent = this;
    ++entry.mCount;
}

// The entry goes only when it is this agent's, and then the newest other agent of the name takes it.
void Agent::LeaveName() {
    AgentGlobals& globals = GetGlobals();
    const String lower = LowerAgentName(mName);
    const auto entry = globals.mAgentMap.find(lower);
    if (entry == globals.mAgentMap.end()) return;
    if (--entry->second.mCount == 0) {
        globals.mAgentMap.erase(entry);
        return;
    }
    if (entry->second.mpAgent != this) return;
    for (Agent* other = globals.mAllAgents.GetTail(); other; other = globals.mAllAgents.GetPrev(other)) {
        if (other != this && LowerAgentName(other->mName) == lower) {
            entry->second.mpAgent = other;
            return;
        }
    }
}

Agent* Agent::FindAgent(std::string_view name) {
    const auto& map = GetGlobals().mAgentMap;
    const auto entry = map.find(LowerAgentName(name));
    return entry != map.end() ? entry->second.mpAgent : nullptr;
}

const LinkedList<Agent, 0>& Agent::GetAll() {
    return GetGlobals().mAllAgents;
}

bool Agent::IsPending() const {
    return GetGlobals().mPendingSetup.Contains(this);
}

void Agent::SetName(const String& name) {
    LeaveName();
    mName = name;
    if (mpNode) mpNode->mName = Symbol(name);
    EnterName();
}

Node* Agent::FindNode(Symbol name) const {
    if (name.IsEmpty() || !mpNode) return nullptr;
    if (const SkeletonInstance* skeleton = mpNode->GetObject<SkeletonInstance>()) {
        if (const SkeletonInstance::SklNodeData* data = skeleton->FindNodeData(name))
            return data->mNode.Get();
    }
    return mpNode->FindByName(name);
}

void Agent::SetupPendingAgents() {
    AgentGlobals& globals = GetGlobals();
    if (globals.mbSettingUp || globals.mPendingSetup.IsEmpty()) return;
    const SetupGuard guard;
    globals.mPendingSetup.ForEach([](Agent& agent) { agent.InitRuntimeVisibility(); });
    globals.mPendingSetup.ForEach([](Agent& agent) { agent.SetupAgent(); });
    globals.mPendingSetup.ForEach([](Agent& agent) { agent.AttachFromSceneProperties(); });
    globals.mPendingSetup.Clear();
    if (globals.mpPlacementHook) globals.mpPlacementHook();
    PropertySet::ProcessModifiedList();
}

void Agent::SetPlacementHook(void (*hook)()) {
    GetGlobals().mpPlacementHook = hook;
}

void Agent::SetupAgent() {
    Log(Channel::kNone.AtLevel(4), "Agent::SetupAgent: Setting up \"{}\"\n", mName);
    InitRuntimeVisibility();
    const WeakPtr<Agent> alive(this);
    if (PropertySet* props = GetProps())
        props->AddKeyCallback(kRuntimeVisible, MakeCallback(this, &Agent::SetVisible));
    AgentModules::SetupAgent(*this);
    if (!alive.Get()) return;
    if (PropertySet* props = GetProps()) props->CallAllCallbacks(this);
    if (!alive.Get() || !ScriptManager::IsRunning()) return;
    ScriptManager::CallAgentSetupCallbacks([&]() -> ScriptObject* {
        Agent* agent = alive.Get();
        return agent ? agent->GetScriptObject() : nullptr;
    });
}

void Agent::AttachFromSceneProperties() {
    const Handle<PropertySet> sceneProps = GetSceneProperties();
    PropertySet* props = sceneProps.GetObject();
    if (!props || props->Get<bool>(kSceneTransient) || !props->Get<bool>(kSceneAttached)) return;
    Agent* target = FindAgent(props->Get<String>(kSceneAttachAgent));
    Node* node = target ? target->FindNode(props->Get<Symbol>(kSceneAttachNode)) : nullptr;
    if (!node) return;
    if (node == mpNode.Get()) {
        props->Set(kSceneAttachAgent, String());
        props->Set(kSceneAttachNode, Symbol());
        return;
    }
    mpNode->AttachTo(node, false);
}

void Agent::InitRuntimeVisibility() {
    PropertySet* props = GetProps();
    if (!props || props->ExistKey(kRuntimeVisible)) return;
    props->Set(kRuntimeVisible, props->Get<bool>(kSceneStartVisibility, true));
}

namespace {

Agent::VisibilityHook gVisibilityHook = nullptr;

}  // namespace

void Agent::SetVisibilityHook(VisibilityHook hook) {
    gVisibilityHook = hook;
}

void Agent::SetVisible(bool visible) {
    if (mbHidden == !visible) return;
    mbHidden = !visible;
    if (PropertySet* props = GetProps()) props->Set(kRuntimeVisible, visible);
    if (mpScene && mpScene->GetSceneAgent() == this) mpScene->SetHidden(!visible);
    if (gVisibilityHook) gVisibilityHook(*this, !visible);
}

// From a list rather than by recursion, since a skeleton file or a scene's attachments decide how deep the
// nodes go. Each entry is a node and the agent whose own nodes lead to it; the children of a node are pushed
// last to first, so that they are met in the order of a recursion, and held, since showing an agent may run
// code that detaches them.
void Agent::SetHiddenRecursive(bool hidden, Node* start) {
    Node* from = start ? start : mpNode.Get();
    if (!from) return;
    std::vector<std::pair<Ptr<Node>, const Agent*>> pending;
    const auto pushChildren = [&](Node& node, const Agent* walker) {
        const std::size_t first = pending.size();
        for (Node* child = node.GetFirstChild(); child; child = child->GetNextSibling())
            pending.emplace_back(child, walker);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    };
    pushChildren(*from, this);
    while (!pending.empty()) {
        const auto [node, walker] = std::move(pending.back());
        pending.pop_back();
        Agent* owner = node->GetAgent();
        if (!owner) continue;
        if (owner == walker) {
            pushChildren(*node, walker);
            continue;
        }
        const WeakPtr<Agent> alive(owner);
        owner->SetVisible(!hidden);
        if (alive.Get() && owner->mpNode) pushChildren(*owner->mpNode, owner);
    }
}

// Every node of another agent anywhere below this agent's own nodes goes, keeping its place in the world, to
// the parent of the agent's node, or into the world.
void Agent::DetachNode() {
    Node* own = mpNode.Get();
    if (!own) return;
    std::vector<Node*> foreign;
    std::vector<Node*> pending{own};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
            (child->GetAgent() == this ? pending : foreign).push_back(child);
        }
    }
    Node* parent = own->GetParent();
    for (Node* node : foreign) {
        if (parent) {
            node->AttachTo(parent, true);
        } else {
            node->DetachFromParent(true);
        }
    }
    own->DetachFromParent(true);
}

Vector3 Agent::GetWorldPosition() const {
    return GetWorldTransform().mTrans;
}

Transform Agent::GetWorldTransform() const {
    return mpNode ? mpNode->GetGlobalTransform() : Transform();
}

Camera* Agent::GetSceneCamera() const {
    return mpScene ? mpScene->GetCamera() : nullptr;
}

Handle<PropertySet> Agent::GetSceneProperties() const {
    const PropertySet* props = GetProps();
    if (!props) return {};
    const std::vector<Handle<PropertySet>> parents = props->GetParents();
    return parents.empty() ? Handle<PropertySet>() : parents.front();
}

std::vector<Handle<PropertySet>> Agent::GetClassProperties() const {
    const PropertySet* sceneProps = GetSceneProperties().GetObject();
    return sceneProps ? sceneProps->GetParents() : std::vector<Handle<PropertySet>>();
}

ScriptObject* Agent::GetScriptObject() {
    return ScriptManager::GetScriptObject(this, FindType<Agent>());
}

}  // namespace kestrune
