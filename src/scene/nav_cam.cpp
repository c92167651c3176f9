#include "scene/nav_cam.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "anim/animation.h"
#include "anim/playback_controller.h"
#include "core/console.h"
#include "core/frame_clock.h"
#include "meta/describe.h"
#include "meta/typed/containers.h"
#include "meta/typed/enumerations.h"
#include "meta/typed/pointers.h"
#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/animation_manager.h"
#include "scene/camera.h"
#include "scene/mover.h"
#include "scene/node.h"
#include "scene/scene.h"

namespace kestrune {
namespace {

constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kNoTime = 9999999.0f;
constexpr Vector3 kForward{0, 0, 1};
// A home position nearer the origin than this counts as none.
constexpr float kLeastHomeDistanceSquared = 0.0001f;
constexpr float kLeastLength = 1e-20f;
// An animated field of view glides this share of the way each frame, and is settled within this many degrees.
constexpr float kFieldOfViewTrackGlide = 0.9f;
constexpr float kFieldOfViewSettledDegrees = 0.6f;
// The tracking search runs every frame and scans its animation first in steps of 0.1 s. An animation that
// would take more poses than this, nearly three hours, which only a damaged file gives, is scanned first in
// longer steps that take no more; the finer passes around the best of them are as short as ever.
constexpr float kMaxTrackingPoses = 100000.0f;
constexpr float kTrackingStep = 0.1f;

NavCam::ChoreHooks gChoreHooks;

LinkedList<NavCam>& GetNavCams() {
    static LinkedList<NavCam> cameras;
    return cameras;
}

Polar Clamped(const Polar& value, const Polar& low, const Polar& high) {
    const auto clamp = [](float v, float lo, float hi) { return std::min(std::max(v, lo), hi); };
    return {clamp(value.mR, low.mR, high.mR), clamp(value.mTheta, low.mTheta, high.mTheta),
            clamp(value.mPhi, low.mPhi, high.mPhi)};
}

// The weight with which a value of the controller applies: 0 under a zero contribution.
float BlendWeight(AnimationValueInterfaceBase& value, const PlaybackController& controller) {
    const float contribution =
        controller.mFlags.Has(PlaybackController::kZeroContribution) ? 0.0f : controller.GetContribution();
    return value.GetContribution(contribution) * contribution;
}

float QuaternionDot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// The frame in which the mover places the node: its parent's, or the world's.
Transform ParentFrame(const Node& node) {
    Node* parent = node.GetParent();
    return parent ? parent->GetGlobalTransform() : Transform{};
}

template <class T>
T* TypedValuePointer(AnimationValueInterfaceBase* value) {
    return value ? static_cast<T*>(value->GetValuePtr()) : nullptr;
}

template <class T>
T ValueAt(AnimationValueInterfaceBase& value, float time) {
    value.ComputeValue(time);
    const T* result = TypedValuePointer<T>(&value);
    return result ? *result : T{};
}

}  // namespace

void Describe(TypeBuilder<NavCam::EnumMode>& type) {
    std::vector<MetaNamedValue> values;
    for (const auto& [name, mode] : NavCam::kModeNames) values.push_back({String(name), mode});
    DescribeEnum(type, std::move(values));
}

void Describe(TypeBuilder<NavCam>& type) {
    type.Member("mpAgent", &NavCam::mpAgent)
        .Member("mMode", &NavCam::mMode)
        .Member("mHomePos", &NavCam::mHomePos)
        .Member("mpTarget", &NavCam::mpTarget)
        .Member("mTargetOffset", &NavCam::mTargetOffset)
        .Member("mbMoving", &NavCam::mbMoving)
        .Member("mhNavCamAnim", &NavCam::mhNavCamAnim)
        .Member("mAnimationTime", &NavCam::mAnimationTime)
        .Member("mHorizontalTriggerPercentage", &NavCam::mHorizontalTriggerPercentage)
        .Member("mVerticalTriggerPercentage", &NavCam::mVerticalTriggerPercentage)
        .Member("mDampenValue", &NavCam::mDampenValue)
        .Member("mOrbitPos", &NavCam::mOrbitPos)
        .Member("mOrbitMax", &NavCam::mOrbitMax)
        .Member("mOrbitMin", &NavCam::mOrbitMin)
        .Member("mMinMoveAmount", &NavCam::mMinMoveAmount)
        .Member("mMinRotateAmount", &NavCam::mMinRotateAmount)
        .Member("mbOrbitRelative", &NavCam::mbOrbitRelative);
}

Vector3 GetBlendedValue(AnimationValueInterfaceBase& value, const Vector3& base,
                        PlaybackController& controller) {
    if (!controller.IsRootPlaying()) return base;
    const Vector3 animated = ValueAt<Vector3>(value, controller.GetTime());
    const float weight = BlendWeight(value, controller);
    return weight > 0.999999f ? animated : base + (animated - base) * weight;
}

Quaternion GetBlendedValue(AnimationValueInterfaceBase& value, const Quaternion& base,
                           PlaybackController& controller) {
    if (!controller.IsRootPlaying()) return base;
    const Quaternion animated = ValueAt<Quaternion>(value, controller.GetTime());
    const float weight = BlendWeight(value, controller);
    return weight > 0.999999f ? animated : base.Slerp(animated, weight);
}

NavCam::NavCam() {
    mName = Symbol("NavCam");
    auto position = std::make_unique<SingleValue<Vector3>>();
    position->mName = kAbsoluteNodeName;
    position->SetKind(AnimationValueInterfaceBase::kNode);
    auto rotation = std::make_unique<SingleValue<Quaternion>>();
    rotation->mName = kAbsoluteNodeName;
    rotation->SetKind(AnimationValueInterfaceBase::kNode);
    auto fieldOfView = std::make_unique<SingleValue<float>>();
    fieldOfView->mName = kFieldOfViewKey;
    fieldOfView->AddFlags(AnimationValueInterfaceBase::kPropertyValue |
                          AnimationValueInterfaceBase::kDisabled);
    mpPositionValue = position.get();
    mpRotationValue = rotation.get();
    mpFieldOfViewValue = fieldOfView.get();
    AddValue(std::move(position));
    AddValue(std::move(rotation));
    AddValue(std::move(fieldOfView));
    GetNavCams().PushBack(this);
}

NavCam::~NavCam() {
    mpTarget = nullptr;
    SetAnimation(AnimOrChore());
    SetAgent(nullptr);
    GetNavCams().Remove(this);
}

void NavCam::SetAgent(Agent* agent) {
    mOrbitFlags = 0;
    EndController(mpController);
    mKeys.Detach();
    mpAgent = agent;
    mpCamera = nullptr;
    if (!agent || !agent->GetNode()) return;
    Node& node = *agent->GetNode();
    mpCamera = node.GetObject<Camera>();

    mpController = new PlaybackController();
    mpController->SetName(agent->GetName() + " - Internal NavCam conroller");
    mpController->SetPriority(-1000);
    mpController->SetLength(1.0f);
    mpController->mFlags.Set(PlaybackController::kLooping);
    mpController->Stop();

    node.UpdateGlobalTransform();
    mpPositionValue->mValue = node.mGlobalTransform.mTrans;
    mpRotationValue->mValue = node.mGlobalTransform.mRot;
    if (mpFieldOfViewTrack.Get() && mpCamera) mpFieldOfViewValue->mValue = mpCamera->GetFieldOfViewDegrees();

    // The animation that a key names may load, and the load may run the loading call, whose script may remove
    // the agent and this camera with it.
    const WeakPtr<Agent> alive(agent);
    if (PropertySet* props = agent->GetProps()) BindKeys(*props);
    if (!alive.Get()) return;

    AnimationManager& manager = node.GetOrCreateObject<AnimationManager>();
    manager.SetAgent(agent);
    manager.ApplyAnimation(*mpController, *this, AnimationManager::kApplyAll);
}

void NavCam::BindKeys(PropertySet& props) {
    mKeys.Attach(props)
        .Bind(kNavCamMode, &NavCam::SetMode)
        .Bind(kNavCamHomePosition, &NavCam::mHomePos)
        .Bind(kNavCamTriggerHorizontalPercentage, &NavCam::mHorizontalTriggerPercentage)
        .Bind(kNavCamTriggerVerticalPercentage, &NavCam::mVerticalTriggerPercentage)
        .Bind(kNavCamTargetAgent, &NavCam::SetTargetAgent)
        .Bind(kNavCamTargetAgentNode, &NavCam::SetTargetNode)
        .Bind(kNavCamTargetOffset, &NavCam::mTargetOffset)
        .Bind<AnimOrChore>(kNavCamAnimation, [this](const AnimOrChore& value) { SetAnimation(value); })
        .Bind(kNavCamAnimationTime, &NavCam::SetAnimationTime)
        .Bind(kNavCamDampen, &NavCam::mDampenValue)
        .Bind(kNavCamInterestingAgents, &NavCam::mInterestingAgents)
        .Bind(kNavCamResetOnActivate, &NavCam::SetResetOnActivate)
        .Bind(kNavCamOrbitRelative, &NavCam::mbOrbitRelative)
        .Bind(kNavCamDynamicConversationReferenceAgent, &NavCam::mDynamicReferenceAgentName)
        .Bind(kNavCamDynamicConversationDistance, &NavCam::mDynamicDistance)
        .Bind(kNavCamAlwaysActive, &NavCam::mbAlwaysActive)
        .Bind(kNavCamOrbitOffset, &NavCam::SetOrbitOffset)
        .Bind(kNavCamOrbitMin, &NavCam::SetOrbitMin)
        .Bind(kNavCamOrbitMax, &NavCam::SetOrbitMax)
        .CallAll();
}

void NavCam::SetTargetAgent(const String& name) {
    mTargetAgentName = name;
    mbTargetResolved = false;
}

void NavCam::SetTargetNode(const String& name) {
    mTargetNodeName = name;
    mbTargetResolved = false;
}

void NavCam::SetOrbitMin(const Polar& limit) {
    mOrbitMin = limit;
    mOrbitFlags |= kOrbitMinKnown;
}

void NavCam::SetOrbitMax(const Polar& limit) {
    mOrbitMax = limit;
    mOrbitFlags |= kOrbitMaxKnown;
}

void NavCam::SetAnimationTime(const float& time) {
    mAnimationTime = time;
    if (mpController) SeekTo(time);
}

void NavCam::SeekTo(float time) {
    mpController->SetTime(time);
    if (mbFollowsChore && mpAnimation && gChoreHooks.mpSeek) gChoreHooks.mpSeek(*mpAnimation, time);
}

void NavCam::SetChoreHooks(const ChoreHooks& hooks) {
    gChoreHooks = hooks;
}

void NavCam::SetResetOnActivate(const bool& reset) {
    mbResetOnActivate = reset;
    mbResetPending = reset;
}

Polar NavCam::ClampedOrbit(const Polar& offset) const {
    return Clamped(offset, mOrbitMin, mOrbitMax);
}

void NavCam::SetOrbitOffset(const Polar& offset) {
    const std::uint32_t bothLimits = kOrbitMinKnown | kOrbitMaxKnown;
    if ((mOrbitFlags & bothLimits) == bothLimits) {
        mOrbitPos = ClampedOrbit(offset);
        mOrbitFlags |= kOrbitApplied;
    } else {
        mPendingOrbitPos = offset;
    }
}

// A chore is followed through the instance of its agent that bears the camera agent's name, played under the
// camera's own controller.
void NavCam::SetAnimation(AnimOrChore animation) {
    // Loaded first, the chore only without the animation, even where the cache let go of them: the load, and
    // the chore's play, may run the loading call, whose script may remove the agent and this camera with it.
    const WeakPtr<Agent> alive = mpAgent;
    const bool withAgent = alive.Get() != nullptr;
    const auto gone = [&] { return withAgent && !alive.Get(); };
    (void)animation.Load();
    if (gone()) return;
    mpAnimation = nullptr;
    mFollowedAnimation.Clear();
    mpPositionTrack.Set(nullptr);
    mpRotationTrack.Set(nullptr);
    mpFieldOfViewTrack.Set(nullptr);
    ReleaseChore();
    if (mhNavCamAnim.HasObject()) mhNavCamAnim.Clear();
    mhNavCamAnim = animation;
    if (mhNavCamAnim.IsEmpty()) return;
    mhNavCamAnim.Lock();
    Agent* agent = mpAgent.Get();
    if (Animation* followed = mFollowedAnimation.Take(mhNavCamAnim.GetAnimation())) {
        mpAnimation = followed;
    } else if (mhNavCamAnim.GetChore().GetObject() && agent && mpController && gChoreHooks.mpPlay) {
        Animation* played = gChoreHooks.mpPlay(mhNavCamAnim.GetChore(), *agent, *mpController, *this);
        if (gone()) return;
        mpAnimation = played;
        mbFollowsChore = mpAnimation != nullptr;
    }
    if (mpAnimation) {
        if (mpController) mpController->SetLength(mpAnimation->mLength);
        mpPositionTrack.Set(mpAnimation->FindAnimatedValue(kAbsoluteNodeName, FindType<Vector3>()));
        mpRotationTrack.Set(mpAnimation->FindAnimatedValue(kAbsoluteNodeName, FindType<Quaternion>()));
        mpFieldOfViewTrack.Set(mpAnimation->FindAnimatedValue(kFieldOfViewKey, FindType<float>()));
        if (!mpPositionTrack.Get() || !mpRotationTrack.Get()) {
            Log("NavCam::SetAnimation:\"{}\" does not have absoulte position and rotations data!\n",
                mhNavCamAnim.GetName());
        }
        if (mpFieldOfViewTrack.Get()) {
            if (mpCamera) mpFieldOfViewValue->mValue = mpCamera->GetFieldOfViewDegrees();
            mpFieldOfViewValue->RemoveFlags(AnimationValueInterfaceBase::kDisabled);
        } else {
            mpFieldOfViewValue->AddFlags(AnimationValueInterfaceBase::kDisabled);
        }
    }
    mbMoving = true;
}

void NavCam::ReleaseChore() {
    ObjOwner::RemoveObject<ChoreAgentInst>();
    if (!std::exchange(mbFollowsChore, false) || !mpController) return;
    for (const Ptr<PlaybackController>& resource :
         PlaybackController::CollectControllersOfRoot(*mpController)) {
        if (resource->GetParent() != mpController.Get()) continue;
        mpController->mPlayingStateCallbacks.RemoveAllOf(resource.Get());
        mpController->mCompletionCallbacks.RemoveAllOf(resource.Get());
        resource->DetachFromParent(*mpController);
        resource->Complete();
    }
}

void NavCam::PeriodicCall() {
    Agent* agent = mpAgent.Get();
    if (!agent || !agent->GetNode() || !agent->GetScene()) return;
    const Ptr<Node> hold(agent->GetNode());
    const Camera* current = agent->GetScene()->GetCamera();
    if (!current) return;
    if (!mbAlwaysActive && current->GetAgent() != hold->GetAgent()) {
        if (mpController) mpController->Stop();
        if (mbResetOnActivate) mbResetPending = true;
        return;
    }
    const std::uint32_t bothLimits = kOrbitMinKnown | kOrbitMaxKnown;
    if (!(mOrbitFlags & kOrbitApplied) && (mOrbitFlags & bothLimits) == bothLimits) {
        mOrbitPos = ClampedOrbit(mPendingOrbitPos);
        mOrbitFlags |= kOrbitApplied;
    }
    if (!mbTargetResolved) {
        mpTarget = nullptr;
        if (!mTargetAgentName.empty()) {
            mpTarget = Agent::FindAgent(mTargetAgentName);
            if (!mpTarget.Get()) Log("NavCam::PeriodicCall: Unable to find \"{}\"\n", mTargetAgentName);
        }
        mbTargetResolved = true;
        if (mbResetOnActivate) mbResetPending = true;
    }
    // A script may read the followed animation again, which takes its values with the old object.
    if (mFollowedAnimation.HasChanged()) SetAnimation(mhNavCamAnim);
    const WeakPtr<Agent> alive = mpAgent;
    Update();
    if (alive.Get()) mbResetPending = false;
}

void NavCam::Settle(bool settle) {
    mbResetPending = settle;
    if (settle) Update();
}

void NavCam::UpdateAll() {
    GetNavCams().ForEach([](NavCam& camera) { camera.PeriodicCall(); });
}

void NavCam::ResetAll() {
    GetNavCams().ForEach([](NavCam& camera) { camera.mbResetPending = true; });
    RaiseFrameSkipCount(1);
}

Vector3 NavCam::OrbitPosition(Node& targetAgentNode) const {
    const Transform& placement = targetAgentNode.GetGlobalTransform();
    if (mbOrbitRelative) return placement.mTrans + placement.mRot * (mTargetOffset + mOrbitPos.GetVector3());
    return placement.mTrans + mOrbitPos.GetVector3();
}

float NavCam::WantedFieldOfView() const {
    float wanted = mpCamera->GetFieldOfViewDegrees();
    if (!mpFieldOfViewTrack.Get() || !mpController || !mpController->IsRootPlaying()) return wanted;
    const float animated = ValueAt<float>(*mpFieldOfViewTrack.Get(), mpController->GetTime());
    const float weight = BlendWeight(*mpFieldOfViewTrack.Get(), *mpController);
    return weight > 0.999999f ? animated : wanted + weight * (animated - wanted);
}

Vector3 NavCam::AimOf(Agent* target, Node* targetNode) {
    if (!target || !targetNode) return {};
    if (AnimationManager* manager = target->GetNode()->GetObject<AnimationManager>())
        manager->Update(AnimationManager::kApplySkeleton);
    if (Mover* mover = target->GetNode()->GetObject<Mover>()) mover->Update(0.0f);
    const Transform& placement = targetNode->GetGlobalTransform();
    return placement.mTrans + placement.mRot * mTargetOffset;
}

bool NavCam::PlayController() {
    const WeakPtr<Agent> alive = mpAgent;
    mpController->Play();
    return alive.Get() != nullptr;
}

NavCam::Drive NavCam::DriveController(const Vector3& aim) {
    switch (mMode) {
    case eNone:
        mpController->Stop();
        return Drive::eFree;
    case eLookAt:
    case eOrbit:
    case eScenePosition:
    case eDynamicConversationCamera:
        return PlayController() ? Drive::eFree : Drive::eNothing;
    case eAnimation_Track:
    case eAnimation_Pos_ProceduralLookAt:
        if (!PlayController()) return Drive::eNothing;
        mAnimationTime = FindTrackingTime(aim);
        SeekTo(mAnimationTime);
        return Drive::eFree;
    case eAnimation_Time:
        if (!mpAnimation) return Drive::eNothing;
        mAnimationTime = std::clamp(mAnimationTime, 0.0f, std::max(mpAnimation->mLength, 0.0f));
        if (!PlayController()) return Drive::eNothing;
        SeekTo(mAnimationTime);
        return Drive::eTimed;
    default:
        return Drive::eFree;
    }
}

Vector3 NavCam::GoalPosition(Agent& agent, Agent* target, const Vector3& aim, const Vector3& current,
                             float time) const {
    switch (mMode) {
    case eOrbit:
        if (target) return OrbitPosition(*target->GetNode());
        break;
    // The animation places the camera in its parent's frame, as the mover does when the camera plays it, and
    // the scene keeps the camera's placement in that frame.
    case eAnimation_Track:
    case eAnimation_Pos_ProceduralLookAt:
        if (mpAnimation && target && mpPositionTrack.Get())
            return ParentFrame(*agent.GetNode()) * ValueAt<Vector3>(*mpPositionTrack.Get(), time);
        break;
    case eAnimation_Time:
        if (mpAnimation && mpPositionTrack.Get())
            return ParentFrame(*agent.GetNode()) * ValueAt<Vector3>(*mpPositionTrack.Get(), time);
        break;
    case eScenePosition:
        if (const PropertySet* props = agent.GetSceneProperties().GetObject();
            props && props->ExistKey(kSceneStartPosition))
            return ParentFrame(*agent.GetNode()) * props->Get<Vector3>(kSceneStartPosition);
        break;
    case eDynamicConversationCamera:
        if (const Agent* reference = Agent::FindAgent(mDynamicReferenceAgentName)) {
            Vector3 away = reference->GetWorldPosition() - aim;
            const float length = std::sqrt(Dot(away, away));
            if (length >= kLeastLength) away = away * (mDynamicDistance / length);
            return aim + away;
        }
        break;
    default:
        break;
    }
    return current;
}

Quaternion NavCam::GoalRotation(Agent& agent, Agent* target, Node& cameraNode, const Vector3& aim,
                                const Vector3& position, float time) {
    const Transform& placement = cameraNode.GetGlobalTransform();
    Vector3 lookPoint = placement.mTrans + placement.mRot * kForward;
    Vector3 lookFrom = position;
    switch (mMode) {
    case eLookAt:
        mpController->Play();
        lookPoint = aim;
        break;
    case eOrbit:
        if (target) {
            lookFrom = OrbitPosition(*target->GetNode());
            lookPoint = aim;
        }
        break;
    case eAnimation_Track:
        return ParentFrame(cameraNode).mRot * (mpAnimation && mpRotationTrack.Get()
                                                   ? ValueAt<Quaternion>(*mpRotationTrack.Get(), time)
                                                   : Quaternion());
    case eAnimation_Time:
        if (mpAnimation && mpRotationTrack.Get())
            lookPoint = position + ParentFrame(cameraNode).mRot *
                                       (ValueAt<Quaternion>(*mpRotationTrack.Get(), time) * kForward);
        break;
    case eAnimation_Pos_ProceduralLookAt:
    case eDynamicConversationCamera:
        lookPoint = aim;
        break;
    case eScenePosition: {
        Quaternion start;
        if (const PropertySet* props = agent.GetSceneProperties().GetObject())
            start = props->Get<Quaternion>(kSceneStartQuaterion, start);
        lookPoint = position + ParentFrame(cameraNode).mRot * (start * kForward);
        break;
    }
    default:
        break;
    }
    // The rotation that looking at the point from there gives, with the camera left where it was.
    const Transform kept = cameraNode.GetGlobalTransform();
    cameraNode.SetWorldPosition(lookFrom);
    cameraNode.LookAt(lookPoint);
    const Quaternion rotation = cameraNode.GetGlobalTransform().mRot;
    cameraNode.SetWorldRotation(kept.mRot);
    cameraNode.SetWorldPosition(kept.mTrans);
    return rotation;
}

void NavCam::Update() {
    Agent* agent = mpAgent.Get();
    Scene* scene = agent ? agent->GetScene() : nullptr;
    if (!scene || !agent->GetNode() || !(scene->mTimeScale > 0.0f)) return;
    const Ptr<Node> cameraNode(agent->GetNode());
    Camera* sceneCamera = scene->GetCamera();
    if (!sceneCamera || !mpController) return;

    Agent* target = mpTarget.Get();
    Ptr<Node> targetNode;
    if (target && !mTargetNodeName.empty()) targetNode = target->FindNode(Symbol(mTargetNodeName));
    if (!targetNode && target) targetNode = target->GetNode();
    const Vector3 aim = AimOf(target, targetNode.Get());

    // The camera moves when a reset asks, when the aim leaves the middle of the screen, or while it glides.
    // A target at or behind the camera's plane is off the screen, wherever the mirror image of its aim falls.
    bool glide = mbResetOnActivate ? !mbResetPending : true;
    bool moveWanted = mbResetPending;
    const Vector3 screen = sceneCamera->WorldToScreen(aim);
    if ((target && !(screen.z > 0.0f)) || screen.x < mHorizontalTriggerPercentage ||
        screen.x > 1.0f - mHorizontalTriggerPercentage || screen.y < mVerticalTriggerPercentage ||
        screen.y > 1.0f - mVerticalTriggerPercentage)
        moveWanted = true;

    const Drive drive = DriveController(aim);
    if (drive == Drive::eNothing) return;
    if (drive != Drive::eTimed && !moveWanted && !mbMoving) return;
    if (!mpCamera) return;

    const float wantedFieldOfView = WantedFieldOfView();
    const float controllerTime = mpController->GetTime();
    cameraNode->UpdateGlobalTransform();
    // The home, as the camera's other placements, is in its parent's frame.
    const Vector3 home = Dot(mHomePos, mHomePos) > kLeastHomeDistanceSquared
                             ? ParentFrame(*cameraNode) * mHomePos
                             : cameraNode->mGlobalTransform.mTrans;
    // A goal that is no number, as a target or a setting that is none gives, is none: the camera keeps its
    // place, which it could never glide back from.
    const Vector3 placed = cameraNode->mGlobalTransform.mTrans;
    Vector3 goal = GoalPosition(*agent, target, aim, home, controllerTime);
    if (!IsFinite(goal)) goal = placed;

    // The glide never passes its goal: a slow frame takes the camera there at once.
    const float k = std::min(mDampenValue * scene->mTimeScale * GetFrameClock().GetFrameTime(), 1.0f);
    if (k <= 0.0f) glide = false;

    Vector3 position = goal;
    bool positionSettled = true;
    if (glide) {
        position = placed + (goal - placed) * k;
        const Vector3 left = goal - position;
        positionSettled = std::sqrt(Dot(left, left)) < mMinMoveAmount;
    }
    // The goals are the world's; the mover places the camera in its parent's frame, as a camera that rides on
    // another agent is.
    mpPositionValue->mValue = ParentFrame(*cameraNode).ToLocal(position);

    const Quaternion goalRotation = GoalRotation(*agent, target, *cameraNode, aim, position, controllerTime);
    const Quaternion current = cameraNode->GetGlobalTransform().mRot;
    Quaternion rotation = goalRotation;
    bool rotationSettled = true;
    if (glide) {
        rotation = current.Slerp(goalRotation, k);
        const float cosine = std::clamp(QuaternionDot(rotation, goalRotation), -1.0f, 1.0f);
        const float angle = 2.0f * std::acos(cosine) * kRadiansToDegrees;
        rotationSettled = angle < mMinRotateAmount || angle > 360.0f - mMinRotateAmount;
    }
    mpRotationValue->mValue = ParentFrame(*cameraNode).mRot.Conjugate() * rotation;

    const Camera* shown = agent->GetSceneCamera();
    const float shownFieldOfView = shown ? shown->GetFieldOfViewDegrees() : wantedFieldOfView;
    const float glidedFieldOfView = shownFieldOfView + k * (wantedFieldOfView - shownFieldOfView);
    bool fieldOfViewSettled = true;
    float fieldOfView = glide ? glidedFieldOfView : wantedFieldOfView;
    if (mpFieldOfViewTrack.Get() && glide) {
        fieldOfView = shownFieldOfView + kFieldOfViewTrackGlide * (glidedFieldOfView - shownFieldOfView);
        fieldOfViewSettled = std::abs(shownFieldOfView - fieldOfView) < kFieldOfViewSettledDegrees;
    }
    mpFieldOfViewValue->mValue = fieldOfView;
    mbMoving = !(rotationSettled && positionSettled && fieldOfViewSettled);
}

float NavCam::FindTrackingTime(const Vector3& aim) {
    Agent* target = mpTarget.Get();
    if (!target || !mpAnimation || !mpPositionTrack.Get() || !mpRotationTrack.Get() || !mpController)
        return 0.0f;
    const Camera* camera = target->GetSceneCamera();
    // The poses place the camera in its parent's frame, where the aim is measured from them.
    Node* cameraNode = mpAgent.Get() ? mpAgent->GetNode() : nullptr;
    const Vector3 aimInFrame = cameraNode ? ParentFrame(*cameraNode).ToLocal(aim) : aim;
    const float length = mpAnimation->mLength;
    float start = 0.0f, end = length, step = kTrackingStep;
    // The largest float stands for a length of no end, so that the step stays a number.
    if (length > kMaxTrackingPoses * kTrackingStep)
        step = std::min(length, std::numeric_limits<float>::max()) / kMaxTrackingPoses;
    float bestTime = kNoTime, bestMeasure = kNoTime, bestVisibleTime = kNoTime, bestVisibleMeasure = kNoTime;
    while (true) {
        // A time so late that the step no longer moves it ends the pass, which would otherwise never end.
        for (float t = start, previous = -HUGE_VALF; t < end && t > previous; previous = t, t += step) {
            SeekTo(t);
            const Vector3 position = GetBlendedValue(*mpPositionTrack.Get(), Vector3{}, *mpController);
            const Quaternion rotation = GetBlendedValue(*mpRotationTrack.Get(), Quaternion{}, *mpController);
            const Vector3 seen = rotation.Conjugate() * (aimInFrame - position);
            const float depth = seen.z > 0.0f ? 0.0f : -1000000.0f;
            const float measure = std::sqrt(seen.x * seen.x + seen.y * seen.y + depth * depth);
            if (measure < bestMeasure) {
                bestMeasure = measure;
                bestTime = t;
            }
            if (camera && camera->IsPointInFrustum(seen) && measure < bestVisibleMeasure) {
                bestVisibleMeasure = measure;
                bestVisibleTime = t;
            }
        }
        // No pose sees the point: the one nearest to seeing it, and an empty animation has time 0.
        if (bestVisibleTime == kNoTime) return bestTime == kNoTime ? 0.0f : bestTime;
        start = std::min(bestVisibleTime - 4.0f * step, length);
        end = bestVisibleTime + 4.0f * step;
        if (end <= 0.0f) end = 0.0f;
        step = step * 0.1f;
        if (!(step > 0.0001f)) return bestVisibleTime;
    }
}

void NavCam::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) ||
        !AgentModules::AgentHasModule(agent, AgentModules::kCamera) || !agent.GetNode())
        return;
    Node& node = *agent.GetNode();
    node.GetOrCreateObject<Mover>().SetAgent(&agent);
    node.GetOrCreateObject<AnimationManager>().SetAgent(&agent);
    node.AddObject(std::make_unique<NavCam>())->SetAgent(&agent);
}

void NavCam::FillDefaults(PropertySet& module) {
    module.Set(kNavCamMode, EnumMode(eLookAt));
    module.Set(kNavCamHomePosition, Vector3{});
    module.Set(kNavCamTriggerHorizontalPercentage, 0.4f);
    module.Set(kNavCamTriggerVerticalPercentage, 0.4f);
    module.Set(kNavCamTargetAgent, String());
    module.Set(kNavCamTargetAgentNode, String("LookHere"));
    module.Set(kNavCamTargetOffset, Vector3{0, 0, 0.5f});
    module.Set(kNavCamOrbitOffset, Polar{1, 0, 0});
    module.Set(kNavCamOrbitMin, Polar{0.0001f, -99999.0f, -99999.0f});
    module.Set(kNavCamOrbitMax, Polar{9999.0f, 99999.0f, 99999.0f});
    module.Set(kNavCamAnimation, AnimOrChore());
    module.Set(kNavCamAnimationTime, 0.0f);
    module.Set(kNavCamDampen, 5.0f);
    module.Set(kNavCamInterestingAgents, DCArray<String>());
    module.Set(kNavCamResetOnActivate, true);
    module.Set(kNavCamOrbitRelative, false);
    module.Set(kNavCamDynamicConversationReferenceAgent, String("cam_nav"));
    module.Set(kNavCamDynamicConversationDistance, 2.0f);
    module.Set(kNavCamAlwaysActive, false);
}

}  // namespace kestrune
