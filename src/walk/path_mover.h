// Walks an agent to a point over the walk boxes. The path mover finds a route, then each frame advances
// along it at the stride speed of the agent's walk animation (one unit per second without one) and turns the
// agent, damped, towards the way ahead. It is an animation of two values, a placement for the agent's mover,
// played by a controller of its own: scripts wait on that controller, which completes when the walk ends,
// is stopped, is replaced, or the agent goes.
//
// One lives on the node of each agent that a path function names, under the empty name. Main thread only.

#pragma once

#include <memory>

#include "anim/animated_value.h"
#include "anim/animation.h"
#include "anim/playback_controller.h"
#include "core/weak_ptr.h"
#include "engine/periodic.h"
#include "resource/handle.h"
#include "walk/walk_path.h"

namespace kestrune {

class Agent;
class PathTo;
class WalkAnimator;
class WalkBoxes;

class PathMover final : public Animation, public Periodic {
public:
    PathMover();
    PathMover(const PathMover&) = delete;
    PathMover& operator=(const PathMover&) = delete;
    ~PathMover() override;

    void SetAgent(Agent* agent);
    // The walk's controller, or null when no walk starts; any walk before it ends first.
    Ptr<PlaybackController> PathToPos(const Vector3& target);
    // None ends the walk and completes its controller.
    void SetPath(std::unique_ptr<WalkPath> path);
    void PeriodicCall() override;
    void UpdatePose();
    // The walk animation whose stride sets the speed; null for none. The walk animator's controller that
    // plays it is held with it, since what a chore plays lives only as long as its controller.
    void SetForwardAnimation(Animation* animation, PlaybackController* player = nullptr);

    [[nodiscard]] bool IsPathing() const;
    [[nodiscard]] Ptr<PlaybackController> GetController() const;
    [[nodiscard]] const WalkPath* GetPath() const { return mpPath.get(); }
    [[nodiscard]] float GetDistanceRemaining() const;
    [[nodiscard]] float GetDistanceAlongPath() const { return mDistanceAlongPath; }

    bool mbRun = false;
    // Speed factor; scripts leave it alone with 0.
    float mScale = 1.0f;

private:
    friend void Describe(TypeBuilder<PathMover>& type);

    // The walk's controller, or null; the controller of the walk before has been taken.
    Ptr<PlaybackController> BeginWalk(const Vector3& target, bool redirected);
    // Lets go of the path, keeps the distance that it travelled and stops the walk's controller, which the
    // caller ends.
    void LeavePath();

    // Looked up each time: the node may delete them at any moment.
    [[nodiscard]] WalkAnimator* FindWalkAnimator() const;
    [[nodiscard]] PathTo* FindPathTo() const;

    WeakPtr<Agent> mpAgent;
    std::unique_ptr<WalkPath> mpPath;
    Animation* mpForwardAnimation = nullptr;
    Ptr<PlaybackController> mpForwardPlayer;
    Ptr<PlaybackController> mpController;
    float mSpeed = 5.0f;
    float mDistanceAlongPath = 0.0f;
    float mMaxDistanceToTravel = 100000.0f;
    Quaternion mTargetRotation;
    SingleValue<Vector3>* mpPositionValue = nullptr;
    SingleValue<Quaternion>* mpRotationValue = nullptr;
    Ptr<PlaybackController> mpForwardVelocityController;
    AnimatedValueRef mpForwardVelocity;
};

KESTRUNE_REFLECT(class, PathMover);

// The agent's own walk boxes ("Walk Animator - Walk Boxes") when they load, else its scene's; empty for none.
[[nodiscard]] Handle<WalkBoxes> GetAgentWalkBoxes(const Agent& agent);

// The rotation that faces the direction, from its yaw and pitch, without roll.
[[nodiscard]] Quaternion FacingRotation(const Vector3& direction);

}  // namespace kestrune
