#include "walk/path_mover.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "anim/animation.h"
#include "anim/playback_controller.h"
#include "core/console.h"
#include "core/frame_clock.h"
#include "meta/describe.h"
#include "meta/typed/pointers.h"
#include "scene/agent.h"
#include "scene/animation_manager.h"
#include "scene/nav_cam.h"
#include "scene/scene.h"
#include "walk/path_to.h"
#include "walk/walk_animator.h"
#include "walk/walk_boxes.h"

namespace kestrune {
namespace {

constexpr float kLookAhead = 0.01f;
constexpr float kDefaultTurnDampen = 12.5f;

}  // namespace

void Describe(TypeBuilder<PathMover>& type) {
    // The values are its own, made with it, so the animation part stores nothing.
    type.Member("mpAgent", &PathMover::mpAgent)
        .Member("mpController", &PathMover::mpController)
        .Member("mbRun", &PathMover::mbRun)
        .Member("mScale", &PathMover::mScale)
        .Member("mSpeed", &PathMover::mSpeed)
        .Member("mDistanceAlongPath", &PathMover::mDistanceAlongPath)
        .Member("mMaxDistanceToTravel", &PathMover::mMaxDistanceToTravel);
}

// Both are named before either loads: a load may run the loading call, whose script may remove the agent.
Handle<WalkBoxes> GetAgentWalkBoxes(const Agent& agent) {
    const PropertySet* props = agent.GetProps();
    const Handle<WalkBoxes> own =
        props ? props->Get<Handle<WalkBoxes>>(kWalkAnimatorWalkBoxes) : Handle<WalkBoxes>();
    const Scene* scene = agent.GetScene();
    const Handle<WalkBoxes> scenes = scene ? scene->GetWalkBoxes() : Handle<WalkBoxes>();
    if (own.GetObject()) return own;
    if (scenes.GetObject()) return scenes;
    return {};
}

Quaternion FacingRotation(const Vector3& direction) {
    return Quaternion::FromEuler(
        {-std::asin(std::clamp(direction.y, -1.0f, 1.0f)), std::atan2(direction.x, direction.z), 0.0f});
}

PathMover::PathMover() {
    auto position = std::make_unique<SingleValue<Vector3>>();
    position->mName = kAbsoluteNodeName;
    position->SetKind(AnimationValueInterfaceBase::kNode);
    auto rotation = std::make_unique<SingleValue<Quaternion>>();
    rotation->mName = kAbsoluteNodeName;
    rotation->SetKind(AnimationValueInterfaceBase::kNode);
    mpPositionValue = position.get();
    mpRotationValue = rotation.get();
    AddValue(std::move(position));
    AddValue(std::move(rotation));
}

PathMover::~PathMover() {
    SetPath(nullptr);
    // Completed even when the agent has gone, so that waiting scripts wake.
    EndController(mpController);
    EndController(mpForwardVelocityController);
}

WalkAnimator* PathMover::FindWalkAnimator() const {
    const Agent* agent = mpAgent.Get();
    return agent && agent->GetNode() ? agent->GetNode()->GetObject<WalkAnimator>() : nullptr;
}

PathTo* PathMover::FindPathTo() const {
    const Agent* agent = mpAgent.Get();
    return agent && agent->GetNode() ? agent->GetNode()->GetObject<PathTo>() : nullptr;
}

void PathMover::SetAgent(Agent* agent) {
    if (agent == mpAgent.Get()) return;
    mpAgent = agent;
    if (!agent || !agent->GetNode()) return;
    agent->GetNode()->GetOrCreateObject<AnimationManager>().SetAgent(agent);
}

// The walk under way ends once the new one is set up, and nothing of this mover is touched after that: its
// end wakes the scripts that wait for it, which may start another walk at once or remove the agent with its
// mover.
Ptr<PlaybackController> PathMover::PathToPos(const Vector3& target) {
    const bool wasWalking = mpPath != nullptr;
    LeavePath();
    Ptr<PlaybackController> previous = std::exchange(mpController, nullptr);
    const Ptr<PlaybackController> walk = BeginWalk(target, wasWalking);
    EndController(previous);
    return walk;
}

Ptr<PlaybackController> PathMover::BeginWalk(const Vector3& target, bool redirected) {
    const WeakPtr<Agent> alive = mpAgent;
    Agent* agent = alive.Get();
    if (!agent || !agent->GetNode()) return nullptr;
    // The walk boxes may load, and the load may run the loading call, whose script may remove the agent and
    // this mover with it.
    const Handle<WalkBoxes> walkBoxes = GetAgentWalkBoxes(*agent);
    WalkBoxes* boxes = walkBoxes.GetObject();
    if (!alive.Get() || !boxes) return nullptr;
    Node* node = agent->GetNode();
    auto path = std::make_unique<WalkPath>();
    if (const PathTo* pathTo = FindPathTo()) mMaxDistanceToTravel = pathTo->mMaxPathLength;
    node->UpdateGlobalTransform();
    // The walk ignores the agent's radius.
    if (!boxes->FindPath(node->mGlobalTransform.mTrans, target, 0.0f, *path, true) ||
        !(path->GetLength() > 0.0f)) {
        Log(Channel::kNone.AtLevel(2),
            "PathMover::PathToPos"
            "Failed to find path...\n");
        return nullptr;
    }
    mpController = new PlaybackController();
    mpController->SetName(agent->GetName() + " - Path mover controller");
    mpController->SetScene(WeakPtr<Scene>(agent->GetScene()));
    mpController->mFlags.Set(PlaybackController::kDrift);
    mpController->SetPriority(WalkAnimator::kForwardPriority);
    AnimationManager& manager = node->GetOrCreateObject<AnimationManager>();
    manager.SetAgent(agent);
    manager.ApplyAnimation(*mpController, *this, AnimationManager::kApplyAll);
    SetPath(std::move(path));
    UpdatePose();
    mpController->SetLength(1.0f);
    mpController->mFlags.Set(PlaybackController::kLooping);
    mpController->Play();
    // A redirected walk moves on at once.
    if (redirected) PeriodicCall();
    return mpController;
}

void PathMover::LeavePath() {
    if (!mpPath) return;
    Agent* agent = mpAgent.Get();
    PropertySet* props = agent ? agent->GetProps() : nullptr;
    if (const PathTo* pathTo = FindPathTo(); pathTo && props && mDistanceAlongPath > 0.0f)
        props->Set(kDistanceTraveled, mDistanceAlongPath + pathTo->mDistanceTraveled);
    mpPath.reset();
    if (mpController) mpController->Stop();
}

void PathMover::SetPath(std::unique_ptr<WalkPath> path) {
    LeavePath();
    mpPath = std::move(path);
    if (mpPath) {
        mDistanceAlongPath = 0.0f;
    } else {
        EndController(mpController);
    }
}

void PathMover::SetForwardAnimation(Animation* animation, PlaybackController* player) {
    if (animation == mpForwardAnimation && player == mpForwardPlayer.Get()) return;
    EndController(mpForwardVelocityController);
    mpForwardVelocity.Set(nullptr);
    mpForwardAnimation = animation;
    mpForwardPlayer = animation ? player : nullptr;
    if (!animation) return;
    const Agent* agent = mpAgent.Get();
    mpForwardVelocityController = new PlaybackController();
    mpForwardVelocityController->SetName((agent ? agent->GetName() : String()) +
                                         " - Path mover forward velocity controller");
    mpForwardVelocityController->mFlags.Set(PlaybackController::kLooping);
    mpForwardVelocityController->SetLength(animation->mLength);
    mpForwardVelocityController->Play();
    mpForwardVelocityController->SetScene(WeakPtr<Scene>(agent ? agent->GetScene() : nullptr));
    mpForwardVelocity.Set(FindForwardVelocity(*animation));
}

void PathMover::PeriodicCall() {
    const Agent* agent = mpAgent.Get();
    const Scene* scene = agent ? agent->GetScene() : nullptr;
    const float step = GetFrameClock().GetFrameTime() * (scene ? scene->mTimeScale : 1.0f);
    WalkAnimator* animator = FindWalkAnimator();
    if (animator) {
        SetForwardAnimation(animator->GetForwardAnimation(), animator->GetForwardController());
    } else {
        SetForwardAnimation(nullptr);
    }
    if (!mpPath) return;
    if (mpPath->GetLength() <= mDistanceAlongPath || mMaxDistanceToTravel <= mDistanceAlongPath) {
        SetPath(nullptr);
        return;
    }
    mSpeed = 1.0f;
    if (mpForwardVelocity.Get() && mpForwardVelocityController) {
        PlaybackController& timing = *mpForwardVelocityController;
        timing.SetTime(timing.GetTime() + step);
        if (animator) animator->OverrideForward(true);
        const Vector3 stride = GetBlendedValue(*mpForwardVelocity.Get(), Vector3{}, timing);
        if (animator) animator->OverrideForward(false);
        mSpeed = stride.z * (mpController ? mpController->GetScaledTimeScale() : 1.0f);
    }
    mDistanceAlongPath = std::clamp(mDistanceAlongPath + mSpeed * step * mScale, 0.0f, mMaxDistanceToTravel);
    UpdatePose();
}

void PathMover::UpdatePose() {
    const Agent* agent = mpAgent.Get();
    Node* node = agent ? agent->GetNode() : nullptr;
    if (!mpPath || !node) return;
    const Vector3 here = mpPath->GetPosAtDistance(mDistanceAlongPath);
    Vector3 ahead = mpPath->GetPosAtDistance(mDistanceAlongPath + kLookAhead) - here;
    ahead.y = 0.0f;
    if (ahead.Length() >= 1e-20f) ahead = ahead * (1.0f / ahead.Length());
    // At the very end, or on a vertical stretch, the last facing stays.
    if (ahead.Length() > kLookAhead) mTargetRotation = FacingRotation(ahead);
    const WalkAnimator* animator = FindWalkAnimator();
    const float dampen = animator ? animator->GetTurnDampen() : kDefaultTurnDampen;
    const float turn = std::min(1.0f, dampen * GetFrameClock().GetFrameTime());
    mpRotationValue->mValue = node->GetGlobalTransform().mRot.Slerp(mTargetRotation, turn);
    mpPositionValue->mValue = here;
}

bool PathMover::IsPathing() const {
    return mpController && mpController->IsRootPlaying();
}

Ptr<PlaybackController> PathMover::GetController() const {
    return mpController;
}

float PathMover::GetDistanceRemaining() const {
    return mpPath ? mpPath->GetLength() - mDistanceAlongPath : 0.0f;
}

}  // namespace kestrune
