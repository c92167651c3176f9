// The group "LuaAgent": creating, finding, naming, attaching, moving, turning, hiding and configuring the
// agents of the active scenes. An agent argument is a name, in any letter case, or an agent's table; without
// an agent a function does nothing and answers its default. Rotations go to and from scripts as Euler angles
// in degrees.

#include "anim/skeleton.h"
#include "api/scene_arguments.h"
#include "api/screen_view.h"
#include "api/script_groups.h"
#include "api/typed_object.h"
#include "core/console.h"
#include "core/frame_clock.h"
#include "core/math/polar.h"
#include "core/math/scalar.h"
#include "engine/game_window.h"
#include "render/mesh_render_object.h"
#include "render/render_device.h"
#include "scene/camera.h"
#include "scene/mover.h"
#include "scene/scene.h"
#include "scene/selectable.h"
#include "scene/skeleton_instance.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "script/lua_function.h"
#include "script/push_value.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

Agent* AgentArgument(ScriptCall& call, int index) {
    return LuaToAgent(call.GetState(), index);
}

Handle<PropertySet> SetArgument(ScriptCall& call, int index) {
    return Handle<PropertySet>(call.Resource(index, FindTypeOrBlank<PropertySet>(), kDefaultExtensionMarker));
}

Quaternion EulerDegrees(const Vector3& degrees) {
    return Quaternion::FromEuler(degrees * kRadiansPerDegree);
}

Vector3 EulerOf(const Quaternion& rotation) {
    return rotation.GetEuler() * kDegreesPerRadian;
}

const Transform& WorldOf(const Agent& agent) {
    return agent.GetNode()->GetGlobalTransform();
}

// The local rotation times a turn, stored as it comes out.
void Turn(Node& node, const Quaternion& turn) {
    node.SetLocalRotation(node.mLocalTransform.mRot * turn);
}

// The agent's own node for an empty name, else the bone of that name, brought up to date; none, with a line,
// when it lacks one.
Node* NodeOf(Agent& agent, const String& name) {
    if (name.empty()) return agent.GetNode();
    SkeletonInstance* instance = agent.GetNode()->GetObject<SkeletonInstance>();
    if (instance) {
        // The frame leaves the bones to whoever reads them.
        instance->Update();
        const SkeletonInstance::SklNodeData* data = instance->FindNodeData(Symbol(name));
        if (data && data->mNode) return data->mNode.Get();
    }
    Log(Channel::kScriptError, "Unable to find node named \"{}\"\n", name);
    return nullptr;
}

String OptionalName(ScriptCall& call, int index) {
    return call.IsString(index) ? call.Text(index) : String();
}

// Creation and lookup

// AgentCreate(name, class, position, rotation, scene = the bottom one, hidden = false, transient = true) ->
// the new agent, or nil with a line; a transient agent is left out of saves
int AgentCreate(ScriptCall& call) {
    const int count = call.GetArgumentCount();
    const String name = call.IsString(1) ? call.Text(1) : String();
    const Handle<PropertySet> properties = SetArgument(call, 2);
    Vector3 position;
    Quaternion rotation;
    Scene* scene = nullptr;
    bool hidden = false;
    bool transient = true;
    if (count >= 3 && count <= 7) {
        if (count >= 7) transient = call.Bool(7);
        if (count >= 6) hidden = call.Bool(6);
        if (count >= 5) scene = LuaToScene(call.GetState(), 5);
        if (count >= 4 && call.IsTable(4)) rotation = EulerDegrees(call.Vector(4));
        if (call.IsTable(3)) position = call.Vector(3);
    }
    call.BeginResults();
    if (!scene) scene = Scene::GetBottomScene();
    const WeakPtr<Scene> held(scene);
    // Loading the class may run the loading call, whose script may read the scene again: it is found after.
    const bool loaded = properties.GetObject() != nullptr;
    scene = held.Get();
    Agent* agent =
        scene && loaded ? scene->CreateAgent(name, properties, position, rotation, transient) : nullptr;
    if (!agent) {
        Log(Channel::kScriptError, "Unable to create agent \"{}\"\n", name);
        call.Push(Nil{});
        return call.GetResultCount();
    }
    const WeakPtr<Agent> created(agent);
    if (hidden && held.Get()) {
        agent->SetHidden(true);
        held.Get()->CaptureAgentInfo(agent, Scene::kVisibility);
    }
    PushAgent(call, created.Get());
    return call.GetResultCount();
}

// AgentDuplicate(name, agent) -> a new agent of the source's class where the source stands
int AgentDuplicate(ScriptCall& call) {
    const String name = call.IsString(1) ? call.Text(1) : String();
    Agent* source = AgentArgument(call, 2);
    call.BeginResults();
    Agent* agent = nullptr;
    if (source && source->GetScene()) {
        const std::vector<Handle<PropertySet>> classes = source->GetClassProperties();
        if (!classes.empty() && classes.front().GetObject()) {
            const Transform world = WorldOf(*source);
            agent = source->GetScene()->CreateAgent(name, classes.front(), world.mTrans, world.mRot, true);
        }
    }
    if (!agent) Log(Channel::kScriptError, "Unable to create agent \"{}\"\n", name);
    PushAgent(call, agent);
    return call.GetResultCount();
}

// AgentDestroy(agent): the agent goes with its scene's next step, which makes the call safe from a callback
int AgentDestroy(ScriptCall& call) {
    Agent* agent = AgentArgument(call, 1);
    if (agent && agent->GetScene()) agent->GetScene()->QueueAgentDestroy(agent);
    return call.Return();
}

// AgentFind(name) -> the agent of that name, or nil with a line
int AgentFind(ScriptCall& call) {
    if (!call.IsString(1)) return call.Return(Nil{});
    const String name = call.Text(1);
    call.BeginResults();
    Agent* agent = Agent::FindAgent(name);
    if (!agent) Log(Channel::kScriptError, "Unable to find an agent named \"{}\"\n", name);
    PushAgent(call, agent);
    return call.GetResultCount();
}

// AgentExists(name) -> whether an agent has that name
int AgentExists(ScriptCall& call) {
    if (!call.IsString(1)) {
        Log(Channel::kScriptError, "AgentExists: No agent name specified!\n");
        return call.Return(false);
    }
    return call.Return(Agent::FindAgent(call.Text(1)) != nullptr);
}

// AgentIsValid(agent) -> true for a live agent, else nil
int AgentIsValid(ScriptCall& call) {
    return AgentArgument(call, 1) ? call.Return(true) : call.Return(Nil{});
}

// AgentIsReferenced(agent) -> whether it came from a scene that its scene refers to, or nil without one
int AgentIsReferenced(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    return agent ? call.Return(agent->mbImportedFromReference) : call.Return(Nil{});
}

// AgentGetName(agent) -> its name; "" without one
int AgentGetName(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    return call.Return(agent ? agent->GetName() : String());
}

// AgentSetName(agent, name): its scene knows it by the new name from now on
int AgentSetName(ScriptCall& call) {
    const String name = OptionalName(call, 2);
    Agent* agent = AgentArgument(call, 1);
    if (!agent || !agent->GetScene()) {
        Log(Channel::kScriptError, "AgentSetName() -- agent is invalid or nil.");
    } else {
        agent->GetScene()->RenameAgent(agent, name);
    }
    return call.Return();
}

// AgentGetScene(agent) -> its scene, or nil
int AgentGetScene(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    call.BeginResults();
    if (!agent || !agent->GetScene() ||
        ScriptManager::PushObject(call.GetState(), agent->GetScene()->GetHandle()) == 0)
        call.Push(Nil{});
    return call.GetResultCount();
}

// AgentGetCamera(agent) -> the agent of the camera that shows its scene, or nil
int AgentGetCamera(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    call.BeginResults();
    const Camera* camera = agent ? agent->GetSceneCamera() : nullptr;
    PushAgent(call, camera ? camera->GetAgent() : nullptr);
    return call.GetResultCount();
}

// AgentInsert(agent, before): the scene lists the agent before the other one
int AgentInsert(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    const Agent* before = AgentArgument(call, 2);
    if (agent && before && before->GetScene())
        before->GetScene()->MoveAgentInfoBefore(agent->GetName(), before->GetName());
    return call.Return();
}

// AgentRestore(agent, what): the agent goes back to what its scene records of it: without what, its placement
// and visibility; with 1 or less, its placement; with 2 or more, its visibility
int AgentRestore(ScriptCall& call) {
    Agent* agent = AgentArgument(call, 1);
    std::uint32_t what = Scene::kAll;
    if (call.Has(2)) what = call.Int(2) <= 1 ? Scene::kPlacement : Scene::kVisibility;
    if (agent && agent->GetScene()) agent->GetScene()->RestoreAgent(agent, what);
    return call.Return();
}

// AgentAddOnDestroyCallback(agent, function): a value that is no function adds nothing
int AgentAddOnDestroyCallback(ScriptCall& call) {
    Agent* agent = AgentArgument(call, 1);
    if (agent && call.IsFunction(2)) {
        agent->mOnDestroyCallbacks.Add(std::make_unique<LUAFunction>(call.GetState(), 2));
    }
    return call.Return();
}

// Hierarchy

// AgentAttach(agent, parent, inPlace = true): the agent follows the parent; in place it keeps its world
// placement, else its local one
int AgentAttach(ScriptCall& call) {
    Agent* child = AgentArgument(call, 1);
    Agent* parent = AgentArgument(call, 2);
    const bool keepInPlace = call.Bool(3, true);
    if (child && parent) child->GetNode()->AttachTo(parent->GetNode(), keepInPlace);
    return call.Return();
}

// AgentAttachToNode(agent, owner, node, inPlace = true): attaches the agent to the owner's node or bone of
// that name
int AgentAttachToNode(ScriptCall& call) {
    const String name = OptionalName(call, 3);
    const bool keepInPlace = call.Bool(4, true);
    Agent* child = AgentArgument(call, 1);
    Agent* owner = AgentArgument(call, 2);
    if (child && owner) {
        if (Node* node = owner->FindNode(Symbol(name))) {
            child->GetNode()->AttachTo(node, keepInPlace);
        } else {
            Log(Channel::kScriptError, "Unable to attach to node \"{}\"\n", name);
        }
    }
    return call.Return();
}

// AgentDetach(agent, inPlace = true)
int AgentDetach(ScriptCall& call) {
    Agent* agent = AgentArgument(call, 1);
    const bool keepInPlace = call.Bool(2, true);
    if (agent) agent->GetNode()->DetachFromParent(keepInPlace);
    return call.Return();
}

// AgentIsAncestor(agent, candidate) follows the parents only while each belongs to an agent
int AgentIsAncestor(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    const Agent* candidate = AgentArgument(call, 2);
    if (!agent || !candidate) return call.Return(Nil{});
    for (const Node* node = agent->GetNode()->GetParent(); node;) {
        const Agent* owner = node->GetAgent();
        if (!owner) break;
        if (owner == candidate) return call.Return(true);
        node = owner->GetNode()->GetParent();
    }
    return call.Return(false);
}

// AgentGetParent(agent) -> the agent that it is attached to, or nil
int AgentGetParent(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    const Node* parent = agent ? agent->GetNode()->GetParent() : nullptr;
    if (!parent) return call.Return(Nil{});
    call.BeginResults();
    if (Agent* owner = parent->GetAgent()) PushAgent(call, owner);
    return call.GetResultCount();
}

// AgentHasChild(agent) -> whether its node has a child node, that of an attached agent or one of its own such
// as a skeleton's, or nil without the agent
int AgentHasChild(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    return agent ? call.Return(agent->GetNode()->GetFirstChild() != nullptr) : call.Return(Nil{});
}

// AgentGetChild(agent) -> the agent of its first child node, the latest attached, or nil; for a node of its
// own, such as a skeleton's, the agent itself
int AgentGetChild(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    const Node* child = agent ? agent->GetNode()->GetFirstChild() : nullptr;
    call.BeginResults();
    PushAgent(call, child ? child->GetAgent() : nullptr);
    return call.GetResultCount();
}

// AgentGetChildren(agent) -> the agents of the child nodes, the latest attached first, so a node of its own
// gives the agent itself; nodes of no agent are skipped
int AgentGetChildren(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    const Node* first = agent ? agent->GetNode()->GetFirstChild() : nullptr;
    if (!first || !first->GetAgent()) return call.Return(Nil{});
    // Taken first: each new table may run a finalizer of the script's, which may remove the scene with the
    // children and their nodes.
    std::vector<WeakPtr<Agent>> children;
    for (const Node* child = first; child; child = child->GetNextSibling()) {
        if (Agent* owner = child->GetAgent()) children.emplace_back(owner);
    }
    call.BeginResults();
    PushAgentList(call.GetState(), children);
    return call.GetResultCount();
}

// AgentResetSkeletonHomogenousInfo(agent, skeleton): the agent's skeleton instance takes that skeleton
int AgentResetSkeletonHomogenousInfo(ScriptCall& call) {
    const Handle<Skeleton> skeleton(call.Resource(2, FindTypeOrBlank<Skeleton>(), kDefaultExtensionMarker));
    // Loaded and held before the agent is found: the load may run the loading call, whose script may remove
    // the agent.
    const HandleLock<Skeleton> held(skeleton);
    (void)held.GetObject();
    const Agent* agent = AgentArgument(call, 1);
    if (agent && skeleton.GetObject())
        if (SkeletonInstance* instance = agent->GetNode()->GetObject<SkeletonInstance>())
            instance->SetSkeleton(skeleton);
    return call.Return();
}

// AgentEnableMover(agent, on): whether the agent moves by its mover
int AgentEnableMover(ScriptCall& call) {
    Agent* agent = AgentArgument(call, 1);
    const bool enable = call.Bool(2);
    if (!agent) {
        Log(Channel::kScriptError, "Unable to find agent\n");
        return call.Return();
    }
    Mover& mover = agent->GetNode()->GetOrCreateObject<Mover>();
    mover.SetAgent(agent);
    mover.mbMoverEnabled = enable;
    return call.Return();
}

// Local and world placement

// AgentGetPos(agent, node) -> the position against its parent, of the agent or of its node or bone of that
// name; nil without one
int AgentGetPos(ScriptCall& call) {
    const String name = OptionalName(call, 2);
    Agent* agent = AgentArgument(call, 1);
    if (!agent) return call.Return(Nil{});
    const Node* node = NodeOf(*agent, name);
    return node ? call.Return(node->mLocalTransform.mTrans) : call.Return(Nil{});
}

// AgentSetPos(agent, position): the position against its parent
int AgentSetPos(ScriptCall& call) {
    const Vector3 position = call.Vector(2);
    Agent* agent = AgentArgument(call, 1);
    if (agent) agent->GetNode()->SetLocalPosition(position);
    return call.Return();
}

// AgentGetRot(agent, node) -> the rotation against its parent, of the agent or of its node or bone of that
// name
int AgentGetRot(ScriptCall& call) {
    const String name = OptionalName(call, 2);
    Agent* agent = AgentArgument(call, 1);
    if (!agent) return call.Return(Nil{});
    const Node* node = NodeOf(*agent, name);
    return call.Return(node ? EulerOf(node->mLocalTransform.mRot) : Vector3());
}

// AgentSetRot(agent, angles, node): the rotation against its parent, of the agent or of its node or bone
int AgentSetRot(ScriptCall& call) {
    const Vector3 angles = call.Vector(2);
    const String name = OptionalName(call, 3);
    Agent* agent = AgentArgument(call, 1);
    if (agent)
        if (Node* node = NodeOf(*agent, name)) node->SetLocalRotation(EulerDegrees(angles));
    return call.Return();
}

// The axis is taken as it comes; the turn is normalised afterwards.
void IncrementRotation(Agent* agent, const Vector3& axis, float degrees) {
    if (!agent) return;
    const float half = degrees * kRadiansPerDegree * 0.5f;
    const Vector3 part = axis * std::sin(half);
    Turn(*agent->GetNode(), Quaternion{part.x, part.y, part.z, std::cos(half)}.Normalized());
}

// AgentIncYRot(agent, degrees): turns the agent about its own up axis
int AgentIncYRot(ScriptCall& call) {
    Agent* agent = AgentArgument(call, 1);
    IncrementRotation(agent, Vector3::kUnitY, call.Number(2));
    return call.Return();
}

// AgentIncRot(agent, axis, degrees): turns the agent about an axis of its own
int AgentIncRot(ScriptCall& call) {
    const Vector3 axis = call.Vector(2);
    Agent* agent = AgentArgument(call, 1);
    IncrementRotation(agent, axis, call.Number(3));
    return call.Return();
}

// AgentGetWorldPos(agent, node) -> the world position of the agent or of its node or bone of that name; nil
// without one
int AgentGetWorldPos(ScriptCall& call) {
    const String name = OptionalName(call, 2);
    Agent* agent = AgentArgument(call, 1);
    if (!agent) return call.Return(Nil{});
    Node* node = NodeOf(*agent, name);
    return node ? call.Return(node->GetGlobalTransform().mTrans) : call.Return(Nil{});
}

// AgentSetWorldPos(agent, position)
int AgentSetWorldPos(ScriptCall& call) {
    const Vector3 position = call.Vector(2);
    Agent* agent = AgentArgument(call, 1);
    if (agent) agent->GetNode()->SetWorldPosition(position);
    return call.Return();
}

// AgentGetWorldRot(agent) -> its rotation in the world, or nil
int AgentGetWorldRot(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    return agent ? call.Return(EulerOf(WorldOf(*agent).mRot)) : call.Return(Nil{});
}

// AgentSetWorldRot(agent, angles)
int AgentSetWorldRot(ScriptCall& call) {
    const Vector3 angles = call.Vector(2);
    Agent* agent = AgentArgument(call, 1);
    if (agent) agent->GetNode()->SetWorldRotation(EulerDegrees(angles));
    return call.Return();
}

// Both use the local rotation, whatever the parent.
template <int kRightward>
int LocalDirection(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    if (!agent) return call.Return(Nil{});
    const Vector3 axis = kRightward ? Vector3{-1.0f, 0.0f, 0.0f} : Vector3{0.0f, 0.0f, 1.0f};
    return call.Return(agent->GetNode()->mLocalTransform.mRot * axis);
}

// Space conversion, orientation and distance

enum class Conversion { eLocalToWorld, eWorldToLocal, eRotateToWorld, eRotateToLocal };

template <Conversion kConversion>
int Convert(ScriptCall& call) {
    const Vector3 v = call.Vector(2);
    const Agent* agent = AgentArgument(call, 1);
    if (!agent) return call.Return(Nil{});
    const Transform& world = WorldOf(*agent);
    switch (kConversion) {
    case Conversion::eLocalToWorld:
        return call.Return(world * v);
    case Conversion::eWorldToLocal:
        return call.Return(world.ToLocal(v));
    case Conversion::eRotateToWorld:
        return call.Return(world.mRot * v);
    case Conversion::eRotateToLocal:
        return call.Return(world.mRot.Conjugate() * v);
    }
    return call.Return(Nil{});
}

// AgentFacePos(agent, position): turns the agent to look at the point
int AgentFacePos(ScriptCall& call) {
    const Vector3 target = call.Vector(2);
    Agent* agent = AgentArgument(call, 1);
    if (agent) agent->GetNode()->LookAt(target);
    return call.Return();
}

// AgentTurnTowards(agent, degrees per second, point) -> whether it faces the point after this frame's turn
int AgentTurnTowards(ScriptCall& call) {
    const float speed = call.Number(2) * kRadiansPerDegree;
    const Vector3 target = call.Vector(3);
    Agent* agent = AgentArgument(call, 1);
    if (!agent) return call.Return(false);
    const float step = GetFrameClock().GetFrameTime() * speed;
    const Transform& world = WorldOf(*agent);
    const Vector3 direction = world.mRot.Conjugate() * (target - world.mTrans);
    const float angle = std::atan2(direction.x, direction.z);
    const bool arrived = step > std::fabs(angle);
    const float turn = arrived ? angle : (angle > 0.0f ? step : -step);
    Turn(*agent->GetNode(), Quaternion::FromEuler({0.0f, turn, 0.0f}));
    return call.Return(arrived);
}

// AgentGetAnglesTo(agent, point, offset) -> yaw, pitch in degrees, in the agent's frame
int AgentGetAnglesTo(ScriptCall& call) {
    const Vector3 target = call.Vector(2);
    const Vector3 offset = call.GetArgumentCount() >= 3 ? call.Vector(3) : Vector3();
    const Agent* agent = AgentArgument(call, 1);
    if (!agent) return call.Return(0.0f, 0.0f);
    const Transform& world = WorldOf(*agent);
    Polar polar;
    polar.SetFromVector3(world.mRot.Conjugate() * (target - (world.mTrans + offset)));
    return call.Return(polar.mTheta * kDegreesPerRadian, polar.mPhi * kDegreesPerRadian);
}

// AgentDistanceToAgent(agent, other) -> the distance between them in the world; 0 without both
int AgentDistanceToAgent(ScriptCall& call) {
    const Agent* first = AgentArgument(call, 1);
    const Agent* second = AgentArgument(call, 2);
    if (!first || !second) return call.Return(0.0f);
    return call.Return((WorldOf(*first).mTrans - WorldOf(*second).mTrans).LengthOfAny());
}

// Visibility and properties

// AgentHide(agent, hidden, attached = false): with attached, the agents attached to it too
int AgentHide(ScriptCall& call) {
    Agent* agent = AgentArgument(call, 1);
    const bool hidden = call.Bool(2);
    const bool attached = call.GetArgumentCount() >= 3 && call.Bool(3);
    if (agent) {
        const WeakPtr<Agent> held(agent);
        agent->SetHidden(hidden);
        if (attached && held.Get()) held.Get()->SetHiddenRecursive(hidden);
    }
    return call.Return();
}

// AgentIsHidden(agent) -> whether it is hidden, or nil without the agent
int AgentIsHidden(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    return agent ? call.Return(agent->IsHidden()) : call.Return(Nil{});
}

// Sets a key of the agent's own set, or of its record, from argument 3.
void SetAgentKey(ScriptCall& call, const Handle<PropertySet>& set, Symbol key, int index) {
    if (set.GetObject()) LuaSetProperty(call.GetState(), set, key, index);
}

// AgentSetSelectable(agent, on): whether the player can pick the agent
int AgentSetSelectable(ScriptCall& call) {
    if (const Agent* agent = AgentArgument(call, 1); agent && call.Has(2))
        SetAgentKey(call, agent->mhProps, kGameSelectableKey, 2);
    return call.Return();
}

// AgentSetProperty(agent, key, value): sets the key in the agent's own set
int AgentSetProperty(ScriptCall& call) {
    const Symbol key = LuaToSymbol(call.GetState(), 2);
    const Agent* agent = AgentArgument(call, 1);
    if (agent && call.Has(3)) SetAgentKey(call, agent->mhProps, key, 3);
    return call.Return();
}

// AgentSetSceneProperty(agent, key, value): sets the key in the set that its scene keeps for it
int AgentSetSceneProperty(ScriptCall& call) {
    const Symbol key = LuaToSymbol(call.GetState(), 2);
    const Agent* agent = AgentArgument(call, 1);
    if (agent && call.Has(3)) SetAgentKey(call, agent->GetSceneProperties(), key, 3);
    return call.Return();
}

// AgentGetProperty(agent, key) -> the key's value, from its set or their parents, or nil
int AgentGetProperty(ScriptCall& call) {
    const Symbol key = LuaToSymbol(call.GetState(), 2);
    const Agent* agent = AgentArgument(call, 1);
    const PropertySet* set = agent ? agent->GetProps() : nullptr;
    call.BeginResults();
    if (set && set->ExistKey(key)) {
        LuaPushPropertyValue(call.GetState(), *set, key);
    } else {
        call.Push(Nil{});
    }
    return call.GetResultCount();
}

// AgentHasProperty(agent, key) -> whether its set or their parents have the key
int AgentHasProperty(ScriptCall& call) {
    const Symbol key = LuaToSymbol(call.GetState(), 2);
    const Agent* agent = AgentArgument(call, 1);
    const PropertySet* set = agent ? agent->GetProps() : nullptr;
    return call.Return(set && set->ExistKey(key));
}

void PushSetObject(ScriptCall& call, const Handle<PropertySet>& set) {
    if (ScriptManager::PushObject(call.GetState(), set) == 0) call.Push(Nil{});
}

// AgentGetProperties(agent) -> its property set, or nil
int AgentGetProperties(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    call.BeginResults();
    PushSetObject(call, agent ? Handle<PropertySet>(agent->mhProps) : Handle<PropertySet>());
    return call.GetResultCount();
}

// AgentGetSceneProperties(agent) -> the property set that its scene keeps for it, or nil
int AgentGetSceneProperties(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    if (!agent) return call.Return(Nil{});
    call.BeginResults();
    ScriptManager::PushObject(call.GetState(), agent->GetSceneProperties());
    return call.GetResultCount();
}

// AgentGetClassProperties(agent) -> the class sets, one result each, not a table, the last of the order first
int AgentGetClassProperties(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    if (!agent) return call.Return(Nil{});
    call.BeginResults();
    const std::vector<Handle<PropertySet>> classes = agent->GetClassProperties();
    for (auto set = classes.rbegin(); set != classes.rend(); ++set) call.Push(*set);
    return call.GetResultCount();
}

// AgentIsParentProperty(agent, set) -> whether the set is the agent's own or one of its parents
int AgentIsParentProperty(ScriptCall& call) {
    const Handle<PropertySet> set = SetArgument(call, 2);
    const Agent* agent = AgentArgument(call, 1);
    const PropertySet* own = agent ? agent->GetProps() : nullptr;
    if (!own || !set.GetObject()) return call.Return(false);
    return call.Return(set.GetObject() == own || own->IsMyParent(set, KeyScope::eInherited));
}

// The keys of the filter that the source has, its own and inherited.
std::vector<Symbol> KeysToCopy(const PropertySet& source, const PropertySet& filter) {
    std::vector<Symbol> keys;
    for (const Symbol key : filter.GetKeys(KeyScope::eInherited))
        if (source.ExistKey(key)) keys.push_back(key);
    return keys;
}

void CopyKeys(PropertySet& destination, const PropertySet& source, const PropertySet& filter) {
    for (const Symbol key : KeysToCopy(source, filter))
        destination.SetKeyValue(key, source.GetKeyValueRef(key));
}

enum class Batch { eImport, eRemove };

// The source and filter sets of an import or removal, checked; none to do nothing.
template <Batch kBatch>
int BatchKeys(ScriptCall& call) {
    const Handle<PropertySet> source = SetArgument(call, 2);
    const Handle<PropertySet> filter = call.GetArgumentCount() == 3 ? SetArgument(call, 3) : source;
    Agent* agent = AgentArgument(call, 1);
    call.Return();
    PropertySet* own = agent ? agent->GetProps() : nullptr;
    if (!own || !source.GetObject() || !filter.GetObject()) return 0;
    if (filter.GetObject() != source.GetObject() &&
        !source.GetObject()->IsMyParent(filter, KeyScope::eInherited))
        Log(Channel::kScriptError, "From property set is not a parent of source property set.\n");
    if (own == source.GetObject()) {
        Log(Channel::kScriptError, "Source and destination properties are the same!\n");
        return 0;
    }
    if (kBatch == Batch::eImport) {
        CopyKeys(*own, *source.GetObject(), *filter.GetObject());
    } else {
        for (const Symbol key : KeysToCopy(*source.GetObject(), *filter.GetObject())) own->RemoveKey(key);
    }
    return 0;
}

// AgentImportAgentPropertyKeyValues(agent, source, keys = the source's own): copies to the agent the source's
// values of the keys that the set names
int AgentImportAgentPropertyKeyValues(ScriptCall& call) {
    const Handle<PropertySet> given =
        call.GetArgumentCount() == 3 ? SetArgument(call, 3) : Handle<PropertySet>();
    // The destination is found again after the source, whose name given as a number may run a finalizer of
    // the script's that removes every scene.
    const WeakPtr<Agent> found(AgentArgument(call, 1));
    const Agent* source = AgentArgument(call, 2);
    const Agent* destination = found.Get();
    const Handle<PropertySet> filter = call.GetArgumentCount() == 3 ? given
                                       : source                     ? Handle<PropertySet>(source->mhProps)
                                                                    : Handle<PropertySet>();
    call.Return();
    PropertySet* own = destination ? destination->GetProps() : nullptr;
    const PropertySet* from = source ? source->GetProps() : nullptr;
    if (own && from && filter.GetObject() && own != from) CopyKeys(*own, *from, *filter.GetObject());
    return 0;
}

// The screen and the selection box

Selectable* SelectableOf(const Agent& agent) {
    return agent.GetNode() ? Selectable::GetSelectable(*agent.GetNode()) : nullptr;
}

Agent* AgentOfId(std::uint32_t id) {
    return id ? static_cast<Agent*>(Agent::GetSlotTable().Resolve(id)) : nullptr;
}

// The world point under view pixels at the depth, which is the z of a point on the world's Z axis. Outside
// the letterbox the pixels are held to the client area first.
std::optional<Vector3> AgentScreenToWorld(const Agent& agent, int x, int y, float depth) {
    const Camera* camera = agent.GetSceneCamera();
    if (!camera || !GameWindow::GetCurrent()) return std::nullopt;
    if (!RenderDevice::IsLetterbox()) {
        const auto [width, height] = RenderDevice::GetClientSize();
        x = std::clamp(x, 0, width);
        y = std::clamp(y, 0, height);
    }
    return camera->ScreenToWorld(x, y, depth, false);
}

// AgentAtCursorPos() -> the game-selectable agent under the cursor, or nil
int AgentAtCursorPos(ScriptCall& call) {
    call.KeepArguments();
    Agent* agent = AgentOfId(GetAgentAtCursor(true));
    call.BeginResults();
    PushAgent(call, agent);
    return call.GetResultCount();
}

// AgentPreLoad(agent): the agent's mesh gets its texture instances now rather than at its first draw.
int AgentPreLoad(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    Node* node = agent ? agent->GetNode() : nullptr;
    if (RenderObject_Mesh* mesh = node ? node->GetObject<RenderObject_Mesh>() : nullptr)
        mesh->PrepareToRender();
    return call.Return();
}

// AgentAtScreenPos(position) -> the game-selectable agent under that point of the view, or nil
int AgentAtScreenPos(ScriptCall& call) {
    const auto [x, y] = ViewToClient(ViewFractionToPixels(call.Vector2D(1)));
    Agent* agent = AgentOfId(GetAgentAtScreenPosition(x, y, true));
    call.BeginResults();
    PushAgent(call, agent);
    return call.GetResultCount();
}

// AgentIsUnderCursor(agent) -> whether the agent's own box lies under the cursor
int AgentIsUnderCursor(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    return call.Return(agent && IsAgentUnderCursor(agent->GetWeakPointerID()));
}

Vector3 ScreenPosOf(const Agent& agent, const Vector3& world) {
    const Camera* camera = agent.GetSceneCamera();
    return camera ? camera->WorldToScreen(world) : Vector3{};
}

// AgentGetScreenPos(agent) -> x and y as fractions of the view, and the depth; (0, 0, 0) without a camera
int AgentGetScreenPos(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    return agent ? call.Return(ScreenPosOf(*agent, WorldOf(*agent).mTrans)) : call.Return(Nil{});
}

// AgentGetSelectionScreenPos(agent) -> the same for the centre of the agent's box
int AgentGetSelectionScreenPos(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    if (!agent) return call.Return(Nil{});
    const Selectable* selectable = SelectableOf(*agent);
    const Transform& world = WorldOf(*agent);
    return call.Return(
        ScreenPosOf(*agent, selectable ? world * selectable->mBoundingBox.GetCenter() : world.mTrans));
}

// AgentGetSelectionCenter(agent, world = false) -> the centre of the box; the flag counts only as the second
// of exactly two arguments
int AgentGetSelectionCenter(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    const bool world = call.GetArgumentCount() == 2 && call.Bool(2);
    const Selectable* selectable = agent ? SelectableOf(*agent) : nullptr;
    if (!selectable) return call.Return(Nil{});
    const Vector3 centre = selectable->mBoundingBox.GetCenter();
    return call.Return(world ? WorldOf(*agent) * centre : centre);
}

// AgentGetCorner(agent, index) -> a corner of the box in the agent's space; bits 0 to 2 choose the minimum
// of x, y and z
int AgentGetCorner(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    const Selectable* selectable = agent ? SelectableOf(*agent) : nullptr;
    const int index = call.Int(2);
    return call.Return(selectable ? selectable->mBoundingBox.GetCorner(index) : Vector3{});
}

// AgentIsOnScreen(agent) -> whether the camera sees the agent's box
int AgentIsOnScreen(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    const Selectable* selectable = agent ? SelectableOf(*agent) : nullptr;
    Camera* camera = agent ? agent->GetSceneCamera() : nullptr;
    if (!selectable || !camera) return call.Return(false);
    return call.Return(camera->IsBoxVisible(selectable->mBoundingBox, WorldOf(*agent), Vector3{1, 1, 1}));
}

// AgentGetPixelScale(agent) -> the world size of one screen unit at the agent; 1 without agent or camera
int AgentGetPixelScale(ScriptCall& call) {
    const Agent* agent = AgentArgument(call, 1);
    const Camera* camera = agent ? agent->GetSceneCamera() : nullptr;
    return call.Return(camera ? camera->GetPixelScale(WorldOf(*agent).mTrans) : 1.0f);
}

// The world point under a screen position at a depth: argument 3, else the camera's near distance.
std::optional<Vector3> WorldPosFromScreenPos(ScriptCall& call, Agent*& agent) {
    agent = AgentArgument(call, 1);
    const Vector2 position = call.Vector2D(2);
    const Camera* camera = agent ? agent->GetSceneCamera() : nullptr;
    const float depth = call.GetArgumentCount() >= 3 ? call.Number(3) : camera ? camera->mNearClip : 0.0f;
    if (!agent) return std::nullopt;
    const auto [x, y] = ViewFractionToPixels(position);
    return AgentScreenToWorld(*agent, x, y, depth);
}

// The world point under the cursor at the depth of the agent. The cursor is in client pixels, the mapping in
// those of the view.
std::optional<Vector3> WorldPosFromCursorPos(Agent& agent) {
    const Vector3 position = WorldOf(agent).mTrans;
    const auto [x, y] = ClientToView(GetCursorPosition());
    return AgentScreenToWorld(agent, x, y, position.z);
}

// AgentGetWorldPosFromScreenPos(agent, position, depth = near clip) -> the world point, or nil
int AgentGetWorldPosFromScreenPos(ScriptCall& call) {
    Agent* agent = nullptr;
    const std::optional<Vector3> world = WorldPosFromScreenPos(call, agent);
    return world ? call.Return(*world) : call.Return(Nil{});
}

// AgentSetWorldPosFromScreenPos(agent, position, depth = near clip) moves the agent there
int AgentSetWorldPosFromScreenPos(ScriptCall& call) {
    Agent* agent = nullptr;
    if (const std::optional<Vector3> world = WorldPosFromScreenPos(call, agent))
        agent->GetNode()->SetWorldPosition(*world);
    return call.Return();
}

// AgentGetWorldPosFromCursorPos(agent) -> the world point under the cursor at the agent's depth, or nil
int AgentGetWorldPosFromCursorPos(ScriptCall& call) {
    Agent* agent = AgentArgument(call, 1);
    const std::optional<Vector3> world = agent ? WorldPosFromCursorPos(*agent) : std::nullopt;
    return world ? call.Return(*world) : call.Return(Nil{});
}

// AgentSetWorldPosFromCursorPos(agent) moves the agent under the cursor at its own depth
int AgentSetWorldPosFromCursorPos(ScriptCall& call) {
    Agent* agent = AgentArgument(call, 1);
    const std::optional<Vector3> world = agent ? WorldPosFromCursorPos(*agent) : std::nullopt;
    if (world) agent->GetNode()->SetWorldPosition(*world);
    return call.Return();
}

// AgentCollide(a, b) and AgentContaining(container, b): the agents' boxes, each placed where its agent is
template <bool (*kTest)(const BoundingBox&, const Transform&, const BoundingBox&, const Transform&)>
int TestBoxes(ScriptCall& call) {
    // Found again after the second, whose name given as a number may run a finalizer of the script's that
    // removes every scene.
    const WeakPtr<Agent> first(AgentArgument(call, 1));
    const Agent* b = AgentArgument(call, 2);
    const Agent* a = first.Get();
    const Selectable* boxA = a ? SelectableOf(*a) : nullptr;
    const Selectable* boxB = b ? SelectableOf(*b) : nullptr;
    if (!boxA || !boxB) return call.Return(false);
    return call.Return(kTest(boxA->mBoundingBox, WorldOf(*a), boxB->mBoundingBox, WorldOf(*b)));
}

ScriptFunctionEntry gFunctions[] = {
    {"AgentCreate", Bind<AgentCreate>},
    {"AgentDuplicate", Bind<AgentDuplicate>},
    {"AgentDestroy", Bind<AgentDestroy>},
    {"AgentAttach", Bind<AgentAttach>},
    {"AgentAttachToNode", Bind<AgentAttachToNode>},
    {"AgentDetach", Bind<AgentDetach>},
    {"AgentFind", Bind<AgentFind>},
    {"AgentExists", Bind<AgentExists>},
    {"AgentGetPos", Bind<AgentGetPos>},
    {"AgentSetPos", Bind<AgentSetPos>},
    {"AgentGetRot", Bind<AgentGetRot>},
    {"AgentSetRot", Bind<AgentSetRot>},
    {"AgentIncYRot", Bind<AgentIncYRot>},
    {"AgentIncRot", Bind<AgentIncRot>},
    // AgentGetForwardVec(agent) -> the way that the agent faces, by its own rotation, whatever the parent
    {"AgentGetForwardVec", Bind<LocalDirection<0>>},
    // AgentGetRightVec(agent) -> the agent's right, by its own rotation, whatever the parent
    {"AgentGetRightVec", Bind<LocalDirection<1>>},
    {"AgentGetName", Bind<AgentGetName>},
    {"AgentSetName", Bind<AgentSetName>},
    {"AgentIsAncestor", Bind<AgentIsAncestor>},
    {"AgentGetParent", Bind<AgentGetParent>},
    {"AgentHasChild", Bind<AgentHasChild>},
    {"AgentGetChild", Bind<AgentGetChild>},
    {"AgentGetChildren", Bind<AgentGetChildren>},
    {"AgentGetWorldRot", Bind<AgentGetWorldRot>},
    {"AgentSetWorldRot", Bind<AgentSetWorldRot>},
    {"AgentGetWorldPos", Bind<AgentGetWorldPos>},
    {"AgentSetWorldPos", Bind<AgentSetWorldPos>},
    {"AgentHide", Bind<AgentHide>},
    {"AgentInsert", Bind<AgentInsert>},
    {"AgentIsHidden", Bind<AgentIsHidden>},
    {"AgentFacePos", Bind<AgentFacePos>},
    {"AgentGetProperties", Bind<AgentGetProperties>},
    {"AgentGetSceneProperties", Bind<AgentGetSceneProperties>},
    {"AgentGetClassProperties", Bind<AgentGetClassProperties>},
    {"AgentGetProperty", Bind<AgentGetProperty>},
    {"AgentHasProperty", Bind<AgentHasProperty>},
    {"AgentSetProperty", Bind<AgentSetProperty>},
    {"AgentSetSceneProperty", Bind<AgentSetSceneProperty>},
    // AgentRemovePropertyKeyValues(agent, source, keys = source): removes from the agent's own set the keys
    // of the source that the keys set names
    {"AgentRemovePropertyKeyValues", Bind<BatchKeys<Batch::eRemove>>},
    // AgentImportPropertyKeyValues(agent, source, keys = source): copies to the agent's own set the source's
    // values of the keys that the keys set names
    {"AgentImportPropertyKeyValues", Bind<BatchKeys<Batch::eImport>>},
    {"AgentImportAgentPropertyKeyValues", Bind<AgentImportAgentPropertyKeyValues>},
    {"AgentIsParentProperty", Bind<AgentIsParentProperty>},
    {"AgentRestore", Bind<AgentRestore>},
    {"AgentSetSelectable", Bind<AgentSetSelectable>},
    {"AgentGetCamera", Bind<AgentGetCamera>},
    {"AgentEnableMover", Bind<AgentEnableMover>},
    {"AgentGetScene", Bind<AgentGetScene>},
    {"AgentDistanceToAgent", Bind<AgentDistanceToAgent>},
    // AgentLocalToWorld(agent, point) -> the point, given against the agent, in the world; nil without the
    // agent
    {"AgentLocalToWorld", Bind<Convert<Conversion::eLocalToWorld>>},
    // AgentWorldToLocal(agent, point) -> the world point against the agent; nil without the agent
    {"AgentWorldToLocal", Bind<Convert<Conversion::eWorldToLocal>>},
    // AgentRotateToWorld(agent, direction) -> the direction, given against the agent, in the world
    {"AgentRotateToWorld", Bind<Convert<Conversion::eRotateToWorld>>},
    // AgentRotateToLocal(agent, direction) -> the world direction against the agent
    {"AgentRotateToLocal", Bind<Convert<Conversion::eRotateToLocal>>},
    {"AgentGetAnglesTo", Bind<AgentGetAnglesTo>},
    {"AgentIsReferenced", Bind<AgentIsReferenced>},
    {"AgentIsValid", Bind<AgentIsValid>},
    {"AgentTurnTowards", Bind<AgentTurnTowards>},
    {"AgentAddOnDestroyCallback", Bind<AgentAddOnDestroyCallback>},
    {"AgentResetSkeletonHomogenousInfo", Bind<AgentResetSkeletonHomogenousInfo>},
    {"AgentAtCursorPos", Bind<AgentAtCursorPos>},
    {"AgentPreLoad", Bind<AgentPreLoad>},
    {"AgentAtScreenPos", Bind<AgentAtScreenPos>},
    {"AgentIsUnderCursor", Bind<AgentIsUnderCursor>},
    {"AgentGetScreenPos", Bind<AgentGetScreenPos>},
    {"AgentGetSelectionScreenPos", Bind<AgentGetSelectionScreenPos>},
    {"AgentGetSelectionCenter", Bind<AgentGetSelectionCenter>},
    {"AgentGetCorner", Bind<AgentGetCorner>},
    {"AgentIsOnScreen", Bind<AgentIsOnScreen>},
    {"AgentGetPixelScale", Bind<AgentGetPixelScale>},
    {"AgentGetWorldPosFromScreenPos", Bind<AgentGetWorldPosFromScreenPos>},
    {"AgentSetWorldPosFromScreenPos", Bind<AgentSetWorldPosFromScreenPos>},
    {"AgentGetWorldPosFromCursorPos", Bind<AgentGetWorldPosFromCursorPos>},
    {"AgentSetWorldPosFromCursorPos", Bind<AgentSetWorldPosFromCursorPos>},
    // AgentCollide(a, b) -> whether the agents' boxes, each placed where its agent is, meet
    {"AgentCollide", Bind<TestBoxes<IntersectsOriented>>},
    // AgentContaining(container, b) -> whether the container's box, placed where it is, holds the other's
    {"AgentContaining", Bind<TestBoxes<ContainsOriented>>},
};

}  // namespace

ScriptFunctionGroup gLuaAgent{"LuaAgent", gFunctions};

}  // namespace kestrune
