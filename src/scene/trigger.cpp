#include "scene/trigger.h"

#include <algorithm>

#include "core/math/bounds.h"
#include "meta/describe.h"
#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "scene/selectable.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

LinkedList<Trigger>& GetList() {
    static LinkedList<Trigger> list;
    return list;
}

Selectable* SelectableOf(const Agent* agent) {
    const Node* node = agent ? agent->GetNode() : nullptr;
    return node ? Selectable::GetSelectable(*node) : nullptr;
}

}  // namespace

void Describe(TypeBuilder<Trigger>& type) {
    type.Member("mEnteredCallback", &Trigger::mEnteredCallback)
        .Member("mExitedCallback", &Trigger::mExitedCallback)
        .Member("mTargetName", &Trigger::mTargetName)
        .Member("mbEnabled", &Trigger::mbEnabled);
}

Trigger::Trigger() {
    GetList().PushBack(this);
}

Trigger::~Trigger() {
    mKeys.Detach();
    GetList().Remove(this);
}

void Trigger::SetAgent(Agent& agent) {
    mpAgent = &agent;
    mKeys.Attach(agent.mhProps)
        .Bind(kTriggerEnteredCallbackKey, &Trigger::mEnteredCallback)
        .Bind(kTriggerExitedCallbackKey, &Trigger::mExitedCallback)
        .Bind(kTriggerTargetNameKey, &Trigger::mTargetName)
        .Bind(kTriggerEnabledKey, &Trigger::mbEnabled)
        .CallAll();
}

// The walks

void Trigger::UpdateAll() {
    GetList().ForEach([](Trigger& trigger) { trigger.Update(); });
}

// A callback may destroy this trigger, its agent, its selectable or any candidate, so each step starts from
// what is still alive.
void Trigger::Update() {
    if (!mbEnabled) return;
    const WeakPtr<Trigger> alive(this);
    Agent* agent = GetAgent();
    Scene* scene = agent ? agent->GetScene() : nullptr;
    const Selectable* self = SelectableOf(agent);
    if (!self) return;
    if (!mTargetName.empty()) {
        const Scene::AgentInfo* info = scene ? scene->FindAgentInfo(mTargetName) : nullptr;
        if (const Selectable* target = info ? SelectableOf(info->mpAgent.Get()) : nullptr)
            TestOccupant(*self, *target);
        return;
    }
    const WeakPtr<Scene> home(scene);
    Selectable::GetAll().ForEach([&](const Selectable& other) {
        if (!alive.Get() || !mbEnabled) return;
        Agent* owner = GetAgent();
        const Selectable* current = SelectableOf(owner);
        if (!current || &other == current || owner->GetScene() != home.Get()) return;
        const Agent* otherAgent = other.GetAgent();
        if (!otherAgent || otherAgent->GetScene() != home.Get()) return;
        TestOccupant(*current, other);
    });
}

bool Trigger::TestOccupant(const Selectable& self, const Selectable& other) {
    const bool wasInside = std::find(mOccupants.begin(), mOccupants.end(), &other) != mOccupants.end();
    Node* node = GetAgent() ? GetAgent()->GetNode() : nullptr;
    Agent* otherAgent = other.GetAgent();
    Node* otherNode = otherAgent ? otherAgent->GetNode() : nullptr;
    if (!node || !otherNode) return wasInside;
    const bool inside =
        !otherAgent->IsHidden() && IntersectsOriented(self.mBoundingBox, node->GetGlobalTransform(),
                                                      other.mBoundingBox, otherNode->GetGlobalTransform());
    if (inside == wasInside) return inside;
    if (inside) {
        mOccupants.push_back(&other);
    } else {
        RemoveOccupant(other);
    }
    CallCallback(other, inside);
    return inside;
}

void Trigger::CallCallback(const Selectable& other, bool entered) {
    Agent* agent = GetAgent();
    Agent* otherAgent = other.GetAgent();
    if (!agent || !otherAgent) return;
    // Copied, since the call may delete this trigger.
    const String name = entered ? mEnteredCallback : mExitedCallback;
    if (name.empty()) {
        const String fallback = otherAgent->GetName() + (entered ? "Entered" : "Exited") + agent->GetName();
        ScriptManager::CallFunctionWithObjects(fallback, nullptr, nullptr);
    } else if (mTargetName.empty()) {
        ScriptManager::CallFunctionWithObjects(name, otherAgent->GetScriptObject(), agent->GetScriptObject());
    } else {
        ScriptManager::CallFunctionWithObjects(name, agent->GetScriptObject(), nullptr);
    }
}

// Occupants

void Trigger::RemoveOccupant(const Selectable& selectable) {
    std::erase(mOccupants, &selectable);
}

void Trigger::OnAgentDestroyed(const Agent& agent) {
    const Selectable* selectable = SelectableOf(&agent);
    if (!selectable) return;
    for (Trigger& trigger : GetList()) {
        if (trigger.GetAgent() != &agent) trigger.RemoveOccupant(*selectable);
    }
}

void Trigger::RemoveSelectableEverywhere(const Selectable& selectable) {
    for (Trigger& trigger : GetList()) trigger.RemoveOccupant(selectable);
}

void Trigger::ClearAllOccupants() {
    for (Trigger& trigger : GetList()) trigger.mOccupants.clear();
}

// The module

void Trigger::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    if (agent.GetNode()->GetObject<Trigger>()) return;
    auto trigger = std::make_unique<Trigger>();
    trigger->SetAgent(agent);
    agent.GetNode()->AddObject(std::move(trigger));
}

void Trigger::FillModuleDefaults(PropertySet& module) {
    module.AddParent(Handle<PropertySet>(AgentModules::kFileNames[AgentModules::kSelectable]));
    module.Set(kGameSelectableKey, false);
    module.Set(kSelectionColorKey, Color{1, 0.25f, 0.25f, 1});
    module.Set(kExtentsMaxKey, Vector3{0.5f, 0.25f, 0.5f});
    module.Set(kExtentsMinKey, Vector3{-0.5f, 0.0f, -0.5f});
    module.Set(kTriggerEnteredCallbackKey, String());
    module.Set(kTriggerExitedCallbackKey, String());
    module.Set(kTriggerTargetNameKey, String());
    module.Set(kTriggerEnabledKey, true);
}

}  // namespace kestrune
