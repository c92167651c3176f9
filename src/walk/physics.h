// Simple ballistic moves of agents: thrown to a point in a time, launched through a point and left to fall
// and bounce on the ground plane y = 0 of the node's parent space, or given a free velocity and
// acceleration. Each moving agent has one state, advanced once a frame by scaled game time; when a move
// ends, every done-moving callback gets the agent's name, once. The manager that drops ended states runs
// after every other periodic object, so that a state is gone in the frame in which it ends.
//
// Callbacks may start, stop or destroy anything: a state is deleted only by the manager, after the frame's
// pass over the states, and a destroyed agent leaves its move without callbacks. Main thread only.

#pragma once

#include <optional>

#include "core/math/vector.h"
#include "core/weak_ptr.h"
#include "engine/periodic.h"
#include "meta/callback.h"
#include "meta/declare.h"

namespace kestrune {

class Agent;

namespace Physics {

enum class EndMode { eTime = 0, eStopped = 1 };

// What the script functions take for "time" (in any letter case) and for everything else.
[[nodiscard]] EndMode EndModeFromText(std::string_view text);

inline constexpr float kGravity = 9.8f;

class State final : public Periodic {
public:
    State() = default;

    void PeriodicCall() override;

    [[nodiscard]] Agent* GetAgent() const;
    [[nodiscard]] const Vector3& GetPos() const { return mPos; }
    [[nodiscard]] bool IsDone() const { return mbDone; }

    WeakPtr<Agent> mpAgent;
    Vector3 mStartPos;
    Vector3 mPos;
    Vector3 mVelocity;
    Vector3 mAcceleration;
    EndMode mEndMode = EndMode::eTime;
    float mElasticity = 0.0f;
    float mEndTime = 0.0f;
    double mLastTime = 0.0;
    float mElapsed = 0.0f;
    float mTimeToBounce = -1.0f;
    float mFlightTime = 0.0f;
    bool mbDriveNode = false;
    bool mbBouncing = false;
    bool mbDone = false;
    // Set once the callbacks have run, or when they never may.
    bool mbCallbacksCalled = false;
    // Off the moving list, waiting for the manager to delete it.
    bool mbDiscarded = false;

    [[nodiscard]] Vector3 PositionAt(float t) const;
    void ComputeNextBounce(bool atImpact);
    void SkipWholeHops();
};

// The parameters of a move towards or through a target.
struct Throw {
    Vector3 mTarget;
    float mTime = 0.0f;
    bool mbDriveNode = false;
    bool mbGravity = false;
};

void MoveAgentTo(Agent& agent, const Throw& move);
// Nothing at all when the agent stands on the target; nothing for a speed of 0 or less.
void MoveAgentToBySpeed(Agent& agent, const Throw& moveAtSpeed);
// With a bounce elasticity the agent bounces on the ground, and slides along it once a contact leaves it no
// speed upwards. In time mode the move ends as it passes the target; in stopped mode it ends once an update
// moves it by 0.01 or less.
void MoveAgentThrough(Agent& agent, const Throw& move, EndMode mode, std::optional<float> bounceElasticity);
void MoveAgentThroughBySpeed(Agent& agent, const Throw& moveAtSpeed, EndMode mode,
                             std::optional<float> bounceElasticity);
// The end time counts in time mode only.
void MoveAgent(Agent& agent, const Vector3& velocity, const Vector3& acceleration, bool driveNode,
               EndMode mode, float endTime, std::optional<float> bounceElasticity);

// Nothing for an agent that is not moving.
void StopMovingAgent(Agent& agent, bool callCallbacks);
// The most recently started move first.
void StopAllMovingAgents(bool callCallbacks);
// The zero vector, with a warning, for an agent that is not moving.
[[nodiscard]] Vector3 GetMovingAgentPos(Agent& agent);
[[nodiscard]] bool IsMoving(const Agent& agent);

// Called with the agent's name (a String) as each move ends.
[[nodiscard]] CallbackList& GetDoneMovingCallbacks();

// The manager lives from start-up to shutdown; shutdown ends every move without callbacks.
void Initialize();
void Shutdown();

}  // namespace Physics

KESTRUNE_REFLECT_OPAQUE(class, Physics::State);

}  // namespace kestrune
