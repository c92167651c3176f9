// The group "LuaPath": agents walk to points over the walk boxes, scripts wait for them to arrive, and agents
// turn towards points, agents and the camera or take another agent's placement. Every function that needs an
// agent's path mover makes one when the agent has none. An agent that does not resolve is left alone.

#include <cmath>
#include <utility>

#include "anim/playback_controller.h"
#include "api/controller_script.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "scene/agent.h"
#include "scene/camera.h"
#include "script/push_value.h"
#include "script/script_call.h"
#include "script/script_manager.h"
#include "walk/path_mover.h"
#include "walk/path_to.h"
#include "walk/walk_animator.h"
#include "walk/walk_boxes.h"

namespace kestrune {
namespace {

PathMover* MoverOf(Agent* agent) {
    if (!agent || !agent->GetNode()) return nullptr;
    PathMover& mover = agent->GetNode()->GetOrCreateObject<PathMover>();
    mover.SetAgent(agent);
    return &mover;
}

PathMover* MoverArgument(const ScriptCall& call) {
    return MoverOf(LuaToAgent(call.GetState(), 1));
}

const PathTo* PathToOf(const Agent& agent) {
    return agent.GetNode() ? agent.GetNode()->GetObject<PathTo>() : nullptr;
}

// Turns the node about its own vertical axis towards the point, which is first brought onto the node's
// horizontal plane; at the node's own place it faces its parent's forward.
void FacePosition(Agent& agent, const Vector3& point) {
    Node& node = *agent.GetNode();
    const Transform world = node.GetGlobalTransform();
    Vector3 local = world.mRot.Conjugate() * (point - world.mTrans);
    local.y = 0.0f;
    Vector3 target = world.mRot * local + world.mTrans;
    if (Node* parent = node.GetParent()) {
        const Transform& placement = parent->GetGlobalTransform();
        target = placement.mRot.Conjugate() * (target - placement.mTrans);
    }
    Vector3 direction = target - node.mLocalTransform.mTrans;
    if (direction.Length() >= 1e-20f) direction = direction * (1.0f / direction.Length());
    const float length = direction.Length();
    node.SetLocalRotation(length >= 0.999999f && length <= 1.000001f ? FacingRotation(direction)
                                                                     : Quaternion());
}

// The agents of arguments 1 and 2. The first is found again after the second, whose name given as a number
// may run a finalizer of the script's that removes every scene.
std::pair<Agent*, const Agent*> AgentAndTarget(const ScriptCall& call) {
    const WeakPtr<Agent> agent(LuaToAgent(call.GetState(), 1));
    const Agent* target = LuaToAgent(call.GetState(), 2);
    return {agent.Get(), target};
}

// PathAgentTo(agent, position) -> the walk's controller, or nil
int PathAgentTo(ScriptCall& call) {
    const Vector3 target = call.Vector(2);
    PathMover* mover = MoverArgument(call);
    const Ptr<PlaybackController> controller = mover ? mover->PathToPos(target) : nullptr;
    if (!controller) return call.Return(Nil{});
    return call.Return(ScriptManager::GetScriptObject(controller.Get(), FindType<PlaybackController>()));
}

// The calling thread sleeps until the controller completes. A walk may have ended before its start returns,
// since the end of the walk before it wakes scripts that may walk the agent on.
int WaitFor(ScriptCall& call, const Ptr<PlaybackController>& controller) {
    call.Return();
    return controller && !controller->mFlags.Has(PlaybackController::kCompleted)
               ? WaitForController(call.GetState(), *controller, &PlaybackController::mCompletionCallbacks)
               : 0;
}

// PathAgentToAndWait(agent, position): returns once the walk ends, at once when none starts
int PathAgentToAndWait(ScriptCall& call) {
    const Vector3 target = call.Vector(2);
    PathMover* mover = MoverArgument(call);
    return WaitFor(call, mover ? mover->PathToPos(target) : nullptr);
}

// PathAgentWait(agent): returns once the current walk ends
int PathAgentWait(ScriptCall& call) {
    const PathMover* mover = MoverArgument(call);
    return WaitFor(call, mover ? mover->GetController() : nullptr);
}

// PathAgentFacePos(agent, position)
int PathAgentFacePos(ScriptCall& call) {
    const Vector3 point = call.Vector(2);
    Agent* agent = LuaToAgent(call.GetState(), 1);
    if (agent && agent->GetNode()) FacePosition(*agent, point);
    return call.Return();
}

// PathAgentFaceAgent(agent, target)
int PathAgentFaceAgent(ScriptCall& call) {
    const auto [agent, target] = AgentAndTarget(call);
    if (agent && agent->GetNode() && target && target->GetNode())
        FacePosition(*agent, target->GetWorldPosition());
    return call.Return();
}

// PathAgentFaceCamera(agent): towards the current camera of the agent's scene
int PathAgentFaceCamera(ScriptCall& call) {
    Agent* agent = LuaToAgent(call.GetState(), 1);
    const Camera* camera = agent ? agent->GetSceneCamera() : nullptr;
    const Agent* cameraAgent = camera ? camera->GetAgent() : nullptr;
    if (agent && agent->GetNode() && cameraAgent && cameraAgent->GetNode())
        FacePosition(*agent, cameraAgent->GetWorldPosition());
    return call.Return();
}

// PathAgentMatchAgent(agent, target): the agent takes the target's world placement
int PathAgentMatchAgent(ScriptCall& call) {
    const auto [agent, target] = AgentAndTarget(call);
    if (agent && agent->GetNode() && target && target->GetNode())
        agent->GetNode()->SetGlobalTransform(target->GetWorldTransform());
    return call.Return();
}

// PathAgentIsPathing(agent) -> whether a walk is under way
int PathAgentIsPathing(ScriptCall& call) {
    const PathMover* mover = MoverArgument(call);
    return call.Return(mover && mover->IsPathing());
}

// PathAgentStop(agent): the walk ends, and whoever waits for it wakes
int PathAgentStop(ScriptCall& call) {
    PathMover* mover = MoverArgument(call);
    if (mover) mover->SetPath(nullptr);
    return call.Return();
}

// PathAgentSetSpeedScale(agent, scale): 0 changes nothing, and neither does a scale that is no finite number,
// under which a walk would never end
int PathAgentSetSpeedScale(ScriptCall& call) {
    PathMover* mover = MoverArgument(call);
    const float scale = call.Number(2);
    if (mover && scale != 0.0f && std::isfinite(scale)) mover->mScale = scale;
    return call.Return();
}

// PathAgentGetUsePosition(agent, target) -> where the agent stands to use the target: out from the target
// along its use direction by both agents' radii
int PathAgentGetUsePosition(ScriptCall& call) {
    const Agent* walker = LuaToAgent(call.GetState(), 1);
    const Agent* target = LuaToAgent(call.GetState(), 2);
    if (!walker || !target || !target->GetNode()) return call.Return(Vector3{});
    const PathTo* walkerPath = PathToOf(*walker);
    const PathTo* targetPath = PathToOf(*target);
    const float reach = (walkerPath ? walkerPath->mRadius : 0.0f) + (targetPath ? targetPath->mRadius : 0.0f);
    const Transform world = target->GetWorldTransform();
    const Vector3 direction = world.mRot * (targetPath ? targetPath->mUseDir : Vector3{0, 0, 1});
    // No direction, no way out from the target.
    if (!(direction.Length() > 0.0f)) return call.Return(world.mTrans);
    return call.Return(world.mTrans + direction * (reach / direction.Length()));
}

// PathAgentSetMaxPathLength(agent, length)
int PathAgentSetMaxPathLength(ScriptCall& call) {
    const Agent* agent = LuaToAgent(call.GetState(), 1);
    const float length = call.Number(2);
    if (PropertySet* props = agent ? agent->GetProps() : nullptr) props->Set(kMaxPathLength, length);
    return call.Return();
}

// PathAgentGetWalkBoxes(agent) -> the agent's walk boxes, or its scene's, or nil
int PathAgentGetWalkBoxes(ScriptCall& call) {
    const Agent* agent = LuaToAgent(call.GetState(), 1);
    Handle<WalkBoxes> walkBoxes = agent ? GetAgentWalkBoxes(*agent) : Handle<WalkBoxes>();
    call.BeginResults();
    if (walkBoxes.GetObject()) {
        PushValue(call.GetState(), {&walkBoxes, FindType<Handle<WalkBoxes>>()});
    } else {
        call.Push(Nil{});
    }
    return call.GetResultCount();
}

// PathAgentDoesPathReachDestination(agent) -> whether the current walk ends where it was asked to
int PathAgentDoesPathReachDestination(ScriptCall& call) {
    const PathMover* mover = MoverArgument(call);
    const WalkPath* path = mover ? mover->GetPath() : nullptr;
    return call.Return(path && path->ReachesDestination());
}

// PathAgentIsBlocked(agent) -> whether the current walk crosses a triangle that may not be walked now
int PathAgentIsBlocked(ScriptCall& call) {
    Agent* agent = LuaToAgent(call.GetState(), 1);
    const WeakPtr<Agent> alive(agent);
    const PathMover* walking = MoverOf(agent);
    // The walk boxes load before the path is taken: the load may run the loading call, whose script may
    // remove the agent and its walk with it.
    const Handle<WalkBoxes> walkBoxes =
        walking && walking->GetPath() ? GetAgentWalkBoxes(*agent) : Handle<WalkBoxes>();
    const WalkBoxes* boxes = walkBoxes.GetObject();
    const PathMover* mover = alive.Get() ? MoverOf(agent) : nullptr;
    const WalkPath* path = mover ? mover->GetPath() : nullptr;
    bool blocked = false;
    if (boxes && path) {
        for (const auto& piece : path->GetSegments()) {
            const auto* segment = dynamic_cast<const PathSegment*>(piece.get());
            blocked = segment && boxes->mTris.IsValidIndex(segment->mTri) &&
                      boxes->mTris[segment->mTri].mFlags.Has(WalkBoxes::kTriDisabled | WalkBoxes::kTriBad);
            if (blocked) break;
        }
    }
    return call.Return(blocked);
}

// PathAgentGetPathDistanceRemaining(agent) -> how much of the walk is left
int PathAgentGetPathDistanceRemaining(ScriptCall& call) {
    const PathMover* mover = MoverArgument(call);
    return call.Return(mover ? mover->GetDistanceRemaining() : 0.0f);
}

ScriptFunctionEntry gFunctions[] = {
    {"PathAgentTo", Bind<PathAgentTo>},
    {"PathAgentToAndWait", Bind<PathAgentToAndWait>},
    {"PathAgentWait", Bind<PathAgentWait>},
    {"PathAgentFacePos", Bind<PathAgentFacePos>},
    {"PathAgentFaceAgent", Bind<PathAgentFaceAgent>},
    {"PathAgentMatchAgent", Bind<PathAgentMatchAgent>},
    {"PathAgentFaceCamera", Bind<PathAgentFaceCamera>},
    {"PathAgentIsPathing", Bind<PathAgentIsPathing>},
    {"PathAgentStop", Bind<PathAgentStop>},
    {"PathAgentSetSpeedScale", Bind<PathAgentSetSpeedScale>},
    {"PathAgentGetUsePosition", Bind<PathAgentGetUsePosition>},
    {"PathAgentSetMaxPathLength", Bind<PathAgentSetMaxPathLength>},
    {"PathAgentGetWalkBoxes", Bind<PathAgentGetWalkBoxes>},
    {"PathAgentDoesPathReachDestination", Bind<PathAgentDoesPathReachDestination>},
    {"PathAgentIsBlocked", Bind<PathAgentIsBlocked>},
    {"PathAgentGetPathDistanceRemaining", Bind<PathAgentGetPathDistanceRemaining>},
};

}  // namespace

ScriptFunctionGroup gLuaPath{"LuaPath", gFunctions};

}  // namespace kestrune
