#include "walk/walk_animator.h"

#include <algorithm>
#include <cmath>

#include "anim/animation.h"
#include "chore/chore.h"
#include "chore/chore_inst.h"
#include "core/random.h"
#include "engine/engine_state.h"
#include "meta/describe.h"
#include "meta/typed/containers.h"
#include "meta/typed/pointers.h"
#include "scene/agent.h"
#include "scene/animation_manager.h"
#include "scene/scene.h"
#include "scene/skeleton_instance.h"
#include "walk/walk_boxes.h"

namespace kestrune {

// A row of the idle family: its controller, what it holds, its priorities, and how its speed is drawn.
struct WalkAnimator::IdleKind {
    Ptr<PlaybackController> WalkAnimator::*mpController;
    AnimOrChore WalkAnimator::*mpStored;
    // The switch of UseCurrentPriorities that this row follows, and the priorities of its controller and of
    // a chore that it plays, without that switch and with it.
    std::uint32_t mCurrentPriorityFlag;
    int mPriority;
    int mPriorityWithCurrent;
    int mChorePriority;
    int mChorePriorityWithCurrent;
    // The body idle takes its speed from "Idle Scale Range"; the others always vary a little.
    bool mbScaleFromRange;
};

namespace {

constexpr float kMoving = 0.0001f;
constexpr float kSmallestRate = 0.001f;
constexpr float kDefaultTransitionTime = 0.1f;
constexpr TRange<float> kIdleVariation{0.85f, 1.15f};
constexpr int kTalkingIdlePriority = 10000;
constexpr int kApplyAllButMover = ~AnimationManager::kApplyMover;
constexpr Vector3 kShadowDefaultOffset{0.0f, 0.001f, 0.0f};
constexpr std::string_view kShadowSuffix = "_shadow";

std::uint32_t gPriorityFlags = 0;

LinkedList<WalkAnimator>& GetWalkAnimators() {
    static LinkedList<WalkAnimator> animators;
    return animators;
}

// The shadow of another agent: named after it. A shadow's set may bring a shadow again, even its own class,
// and a chain of shadows would never end.
bool IsShadow(const Agent& agent) {
    const String& name = agent.GetName();
    return name.ends_with(kShadowSuffix) &&
           Agent::FindAgent(name.substr(0, name.size() - kShadowSuffix.size()));
}

// A step towards a weight over a fade time; a fade of no time jumps.
float FadeStep(float dt, float fadeTime) {
    return fadeTime > 0.0f ? std::min(1.0f, dt / fadeTime) : 1.0f;
}

}  // namespace

void Describe(TypeBuilder<WalkAnimator>& type) {
    type.Member("mpAgent", &WalkAnimator::mpAgent)
        .Member("mpIdleController", &WalkAnimator::mpIdleController)
        .Member("mpFaceIdleController", &WalkAnimator::mpFaceIdleController)
        .Member("mpEyeController", &WalkAnimator::mpEyeController)
        .Member("mpTalkController", &WalkAnimator::mpTalkController)
        .Member("mpForwardController", &WalkAnimator::mpForwardController)
        .Member("mPrevPos", &WalkAnimator::mPrevPos)
        .Member("mPrevQuat", &WalkAnimator::mPrevQuat)
        .Member("mIdleScaleRange", &WalkAnimator::mIdleScaleRange);
}

AnimationValueInterfaceBase* FindForwardVelocity(const Animation& animation) {
    return animation.FindAnimatedValue(kRelativeNodeName, FindType<Vector3>());
}

WalkAnimator::WalkAnimator() {
    GetWalkAnimators().PushBack(this);
}

WalkAnimator::~WalkAnimator() {
    GetWalkAnimators().Remove(this);
    EndControllers();
    SetAgent(nullptr);
}

void WalkAnimator::SetAgent(Agent* agent) {
    mKeys.Detach();
    mpAgent = agent;
    if (!agent) return;
    // A handler may have destroyed the agent, and this animator with it.
    const WeakPtr<Agent> alive = mpAgent;
    if (PropertySet* props = agent->GetProps()) BindKeys(*props);
    agent = alive.Get();
    if (!agent || !agent->GetNode()) return;
    agent->GetNode()->UpdateGlobalTransform();
    mPrevPos = agent->GetNode()->mGlobalTransform.mTrans;
    mPrevQuat = agent->GetNode()->mGlobalTransform.mRot;
}

void WalkAnimator::BindKeys(PropertySet& props) {
    mKeys.Attach(props)
        .Bind(kWalkAnimationForward, &WalkAnimator::OnForward)
        .Bind(kIdleScaleRange, &WalkAnimator::mIdleScaleRange)
        .Bind(kWalkAnimationAnimationSet, &WalkAnimator::OnAnimationSet)
        .Bind(kWalkAnimationIdle, &WalkAnimator::OnIdle)
        .Bind(kWalkAnimationIdleFace, &WalkAnimator::OnIdleFace)
        .Bind(kWalkAnimationEyes, &WalkAnimator::OnEyes)
        .Bind(kTalkingIdle, &WalkAnimator::OnTalkingIdle)
        .Bind(kTalking, &WalkAnimator::OnTalking)
        .Bind(kWalkAnimationBlendAnimations, &WalkAnimator::mbBlendAnimations)
        .Bind(kWalkAnimationFadeInTime, &WalkAnimator::mFadeInTime)
        .Bind(kWalkAnimationFadeOutTime, &WalkAnimator::mFadeOutTime)
        .Bind(kShadowProperties, &WalkAnimator::OnShadowProperties)
        .Bind(kWalkAnimatorWalkBoxes, &WalkAnimator::OnWalkBoxes)
        .Bind(kLookAtTargetNodePosition, &WalkAnimator::OnLookAtTargetPosition)
        .Bind(kTurnDampen, &WalkAnimator::mTurnDampen)
        .CallAll();
}

Animation* WalkAnimator::GetForwardAnimation() const {
    return mpForwardController && !IsForwardReadAgain() ? mpForwardAnimation : nullptr;
}

bool WalkAnimator::IsForwardReadAgain() const {
    const Handle<Animation>& animation = mForwardAnim.GetAnimation();
    return mpForwardController && !animation.IsEmpty() && animation.GetObject() != mpForwardAnimation;
}

Ptr<PlaybackController> WalkAnimator::PlayUnder(const AnimOrChore& value, int priority, int chorePriority,
                                                int applyMask, Animation** agentPlay) {
    // The value, and what its play brings, may load.
    if (!LivesAfterLoading(value)) return nullptr;
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetPriority(priority);
    controller->mFlags.Set(PlaybackController::kLooping);
    controller->SetLength(value.GetLength());
    const WeakPtr<Agent> alive = mpAgent;
    Agent* agent = alive.Get();
    if (!agent || !agent->GetNode()) return controller;
    if (Animation* animation = value.GetAnimation().GetObject()) {
        AnimationManager& manager = agent->GetNode()->GetOrCreateObject<AnimationManager>();
        manager.SetAgent(agent);
        manager.ApplyAnimation(*controller, *animation, applyMask);
    } else if (Chore* chore = value.GetChore().GetObject()) {
        const String name = agent->GetName();
        Map<String, String> agents;
        agents[String("default")] = name;
        const ChoreInst* instance = chore->CreateInstance(chorePriority, &agents, *controller);
        if (agentPlay && instance) *agentPlay = instance->FindAgentInstByName(name);
    }
    return alive.Get() ? controller : nullptr;
}

// Whether the agent, and so this animator, lives on after what the value names has loaded, also where the
// cache had let go of it: the load may run the loading call, whose script may remove the agent and this
// animator with it, and nothing of this animator may be touched then.
bool WalkAnimator::LivesAfterLoading(const AnimOrChore& value) const {
    const WeakPtr<Agent> alive = mpAgent;
    const bool withAgent = alive.Get() != nullptr;
    (void)value.Load();
    return !withAgent || alive.Get();
}

void WalkAnimator::OnForward(const AnimOrChore& value) {
    if (!LivesAfterLoading(value)) return;
    if (mpForwardController) {
        if (value.HasObject() && value.GetName() == mpForwardController->mName) return;
        EndController(mpForwardController);
    }
    mForwardAnim.Clear();
    mpForwardAnimation = nullptr;
    mpForwardVelocity.Set(nullptr);
    if (value.IsEmpty()) return;
    mForwardAnim = value;
    mForwardAnim.Lock();
    Animation* chorePlay = nullptr;
    Ptr<PlaybackController> controller =
        PlayUnder(mForwardAnim, kForwardPriority, kForwardPriority, kApplyAllButMover, &chorePlay);
    if (!controller) return;
    mpForwardController = std::move(controller);
    // The chore's play lives as long as its controller, which this animator holds.
    mpForwardAnimation = mForwardAnim.GetAnimation().GetObject();
    if (!mpForwardAnimation) mpForwardAnimation = chorePlay;
    if (!mpForwardAnimation) return;
    mpForwardVelocity.Set(FindForwardVelocity(*mpForwardAnimation));
    mpForwardController->SetName(mForwardAnim.GetName());
    mpForwardController->mContribution = 0.0f;
}

void WalkAnimator::StartIdle(const AnimOrChore& value, const IdleKind& kind) {
    if (!LivesAfterLoading(value)) return;
    Ptr<PlaybackController>& controller = this->*kind.mpController;
    if (controller) {
        if (value.HasObject() && value.GetName() == controller->mName) return;
        EndController(controller);
    }
    AnimOrChore& stored = this->*kind.mpStored;
    stored.Clear();
    if (value.IsEmpty()) return;
    stored = value;
    stored.Lock();
    const bool current = (gPriorityFlags & kind.mCurrentPriorityFlag) != 0;
    Ptr<PlaybackController> played = PlayUnder(stored, current ? kind.mPriorityWithCurrent : kind.mPriority,
                                               current ? kind.mChorePriorityWithCurrent : kind.mChorePriority,
                                               AnimationManager::kApplyAll);
    if (!played) return;
    controller = std::move(played);
    const TRange<float> scale = kind.mbScaleFromRange ? mIdleScaleRange : kIdleVariation;
    if (scale.max != scale.min) {
        // A range of no number leaves the idle at its own speed.
        if (const float drawn = scale.Random(); std::isfinite(drawn)) controller->mTimeScale = drawn;
        controller->SetTime(controller->mLength * Random::NextFraction());
    }
    controller->SetName(stored.GetName());
    controller->Play();
}

void WalkAnimator::OnIdle(const AnimOrChore& value) {
    StartIdle(value, {&WalkAnimator::mpIdleController, &WalkAnimator::mIdleAnim, 0, -1000, -1000, -1000,
                      -1000, true});
}

void WalkAnimator::OnIdleFace(const AnimOrChore& value) {
    StartIdle(value, {&WalkAnimator::mpFaceIdleController, &WalkAnimator::mIdleFaceAnim,
                      kUseCurrentFaceIdlePriority, -1001, -1001, -1000, -1001, false});
}

void WalkAnimator::OnEyes(const AnimOrChore& value) {
    StartIdle(value, {&WalkAnimator::mpEyeController, &WalkAnimator::mEyesAnim, kUseCurrentEyePriority, -1000,
                      -598, -598, -598, false});
}

float WalkAnimator::TalkingIdleTransitionTime() const {
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    const std::optional<float> time =
        preferences ? preferences->GetKeyValue<float>(kTalkingIdleTransitionTime) : std::nullopt;
    return time.value_or(kDefaultTransitionTime);
}

bool WalkAnimator::StartTalkingIdle(const AnimOrChore& value) {
    if (!LivesAfterLoading(value)) return false;
    mTalkingIdleAnim.Clear();
    if (!value.HasObject()) {
        mpTalkController = nullptr;
        return true;
    }
    mTalkingIdleAnim = value;
    mTalkingIdleAnim.Lock();
    Ptr<PlaybackController> controller =
        PlayUnder(mTalkingIdleAnim, kTalkingIdlePriority, kTalkingIdlePriority, AnimationManager::kApplyAll);
    if (!controller) return false;
    mpTalkController = std::move(controller);
    mpTalkController->mTimeScale = kIdleVariation.Random();
    mpTalkController->SetTime(mpTalkController->mLength * Random::NextFraction());
    mpTalkController->mContribution = 0.0f;
    mpTalkController->SetName(mTalkingIdleAnim.GetName());
    const WeakPtr<Agent> alive = mpAgent;
    mpTalkController->Play();
    return alive.Get() != nullptr;
}

void WalkAnimator::OnTalkingIdle(const AnimOrChore& value) {
    const Ptr<PlaybackController> old = mpTalkController;
    const Agent* agent = mpAgent.Get();
    const PropertySet* props = agent ? agent->GetProps() : nullptr;
    if (!props || !props->Get<bool>(kTalking, false) || !LivesAfterLoading(value)) return;
    if (old && value.HasObject() && value.GetName() == old->mName) return;
    if (!StartTalkingIdle(value)) return;
    PlaybackController::CrossFade(old.Get(), mpTalkController.Get(), TalkingIdleTransitionTime(), 1.0f);
}

void WalkAnimator::OnTalking(const bool& talking) {
    if (talking && !mpTalkController) {
        const Agent* agent = mpAgent.Get();
        const PropertySet* props = agent ? agent->GetProps() : nullptr;
        if (!StartTalkingIdle(props ? props->Get<AnimOrChore>(kTalkingIdle) : AnimOrChore())) return;
        if (mpTalkController) {
            mpTalkController->mContribution = 1.0f;
            mpTalkController->FadeIn(TalkingIdleTransitionTime());
        }
    } else if (!talking && mpTalkController) {
        const Ptr<PlaybackController> ending = std::exchange(mpTalkController, nullptr);
        ending->FadeOut(TalkingIdleTransitionTime());
    }
}

void WalkAnimator::OnShadowProperties(const Handle<PropertySet>& shadow) {
    Agent* agent = mpAgent.Get();
    const PropertySet* shadowProps = shadow.GetObject();
    Scene* scene = agent ? agent->GetScene() : nullptr;
    if (!shadowProps || !scene || !agent->GetNode() || IsShadow(*agent)) return;
    const Vector3 offset = shadowProps->GetKeyValue<Vector3>(kShadowOffset).value_or(kShadowDefaultOffset);
    const WeakPtr<Agent> owner(agent);
    Agent* shadowAgent =
        scene->CreateAgent(agent->GetName() + String(kShadowSuffix), shadow, offset, {}, true);
    agent = owner.Get();
    if (!shadowAgent || !agent || !agent->GetNode() || !shadowAgent->GetNode()) return;
    shadowAgent->GetNode()->AttachTo(agent->GetNode(), false);
    const PropertySet* props = agent->GetProps();
    PropertySet* shadowRuntime = shadowAgent->GetProps();
    if (props && shadowRuntime) shadowRuntime->Set(kRuntimeVisible, props->Get<bool>(kRuntimeVisible, true));
}

void WalkAnimator::OnAnimationSet(const Set<String>& names) {
    Agent* agent = mpAgent.Get();
    if (!agent || !agent->GetNode()) return;
    AnimationManager& manager = agent->GetNode()->GetOrCreateObject<AnimationManager>();
    manager.SetAgent(agent);
    manager.mAnimationSets = std::set<String>(names.begin(), names.end());
}

// The node that a procedural look-at aims at, an extra node of the skeleton below the agent's node.
void WalkAnimator::OnLookAtTargetPosition(const Vector3& position) {
    const Agent* agent = mpAgent.Get();
    Node* node = agent ? agent->GetNode() : nullptr;
    SkeletonInstance* skeleton = node ? node->GetObject<SkeletonInstance>() : nullptr;
    if (!skeleton) return;
    const PropertySet* props = agent->GetProps();
    const String name =
        props ? props->Get<String>(kLookAtTargetNodeName, String("LookHere")) : String("LookHere");
    SkeletonInstance::SklNodeData* target = skeleton->FindOrAddExtraNode(Symbol(name), true);
    if (!target || !target->mNode) return;
    target->mNode->SetLocalPosition(position);
    target->mNode->AttachTo(node, false);
}

void WalkAnimator::OnWalkBoxes(const Handle<WalkBoxes>& walkBoxes) {
    mhWalkBoxes = walkBoxes;
}

void WalkAnimator::Update(float dt) {
    Agent* agent = mpAgent.Get();
    Node* node = agent ? agent->GetNode() : nullptr;
    if (!node || !(dt > 0.0f)) return;
    node->UpdateGlobalTransform();
    const Transform& world = node->mGlobalTransform;
    // The node's motion over the last frame, in its own frame.
    const Vector3 velocity = (world.mRot.Conjugate() * (mPrevPos - world.mTrans)) * (-1.0f / dt);
    const bool moving = !mbResetMotion && velocity.Length() > kMoving;
    if (IsForwardReadAgain()) {
        const AnimOrChore forward = mForwardAnim;
        EndController(mpForwardController);
        // The walk's play may load, and the load may run the loading call, whose script may remove the agent
        // and this animator with it.
        const WeakPtr<Agent> alive = mpAgent;
        OnForward(forward);
        if (!alive.Get()) return;
    }
    if (mpForwardController) {
        if (moving) {
            UpdateForward(dt, velocity);
        } else {
            FadeOutForward(dt);
        }
    }
    mbResetMotion = false;
    if ((node = agent->GetNode())) {
        node->UpdateGlobalTransform();
        mPrevPos = node->mGlobalTransform.mTrans;
    }
}

void WalkAnimator::UpdateForward(float dt, const Vector3& velocity) {
    PlaybackController& controller = *mpForwardController;
    controller.Pause();
    float contribution = controller.GetContribution();
    if (contribution < 1.0f)
        contribution = mbBlendAnimations ? std::min(1.0f, contribution + FadeStep(dt, mFadeInTime)) : 1.0f;
    float time = controller.GetTime() + dt;
    if (AnimationValueInterfaceBase* strideValue = mpForwardVelocity.Get()) {
        controller.mContribution = 1.0f;
        const float now = controller.GetTime();
        strideValue->ComputeValue(now);
        const Vector3 stride = *static_cast<const Vector3*>(strideValue->GetValuePtr());
        // Forward is +z: a stride twice the speed plays at half the rate, and backwards walks backwards.
        const float rate = velocity.z / stride.z;
        if (std::isfinite(rate) && std::abs(rate) > kSmallestRate) time = now + rate * dt;
    }
    if (controller.mLength > 0.0f) controller.SetTime(time);
    controller.mContribution = contribution;
}

void WalkAnimator::FadeOutForward(float dt) {
    PlaybackController& controller = *mpForwardController;
    const float contribution = controller.GetContribution();
    if (!controller.mFlags.Has(PlaybackController::kZeroContribution) && contribution > 0.0f &&
        !mbResetMotion) {
        controller.mContribution =
            mbBlendAnimations ? std::max(0.0f, contribution - FadeStep(dt, mFadeOutTime)) : 0.0f;
        return;
    }
    controller.SetTime(0.0f);
    controller.Stop();
}

void WalkAnimator::UpdateAll(float dt) {
    GetWalkAnimators().ForEach([dt](WalkAnimator& animator) { animator.Update(dt); });
}

void WalkAnimator::OverrideForward(bool on) {
    if (!mpForwardController) return;
    PlaybackController& controller = *mpForwardController;
    const bool reset = mbResetMotion;
    if (on) {
        mbSavedPlaying = controller.IsRootPlaying();
        mSavedContribution = controller.GetContribution();
        controller.SetPlaying(true);
        controller.mContribution = 1.0f;
    } else {
        controller.SetPlaying(mbSavedPlaying);
        controller.mContribution = mSavedContribution;
    }
    mbResetMotion = reset;
}

void WalkAnimator::SetHidden(bool hidden) {
    const Agent* agent = mpAgent.Get();
    if (!agent) return;
    // An idle that plays again may begin a line's sequence, whose callbacks may remove the agent, and this
    // animator with it.
    const WeakPtr<Agent> alive = mpAgent;
    if (Agent* shadow = Agent::FindAgent(agent->GetName() + String(kShadowSuffix))) shadow->SetHidden(hidden);
    for (Ptr<PlaybackController> WalkAnimator::*idle :
         {&WalkAnimator::mpEyeController, &WalkAnimator::mpIdleController,
          &WalkAnimator::mpFaceIdleController}) {
        if (!alive.Get()) return;
        if (PlaybackController* controller = (this->*idle).Get())
            hidden ? controller->Stop() : controller->Play();
    }
}

void WalkAnimator::EndControllers() {
    for (Ptr<PlaybackController> WalkAnimator::*controller :
         {&WalkAnimator::mpEyeController, &WalkAnimator::mpIdleController,
          &WalkAnimator::mpFaceIdleController, &WalkAnimator::mpForwardController,
          &WalkAnimator::mpTalkController})
        EndController(this->*controller);
}

void WalkAnimator::UseCurrentPriorities() {
    gPriorityFlags |= kUseCurrentFaceIdlePriority | kUseCurrentEyePriority;
}

void WalkAnimator::Shutdown() {
    gPriorityFlags = 0;
}

void WalkAnimator::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    agent.GetNode()->AddObject(std::make_unique<WalkAnimator>())->SetAgent(&agent);
}

void WalkAnimator::FillDefaults(PropertySet& module) {
    module.Set(kWalkAnimationIdle, AnimOrChore());
    module.Set(kWalkAnimationIdleFace, AnimOrChore());
    module.Set(kWalkAnimationForward, AnimOrChore());
    module.Set(kWalkAnimationEyes, AnimOrChore());
    module.Set(kTalkingIdle, AnimOrChore());
    module.Set(kTalking, false);
    module.Set(kWalkAnimationBlendAnimations, true);
    module.Set(kWalkAnimationFadeInTime, 0.1f);
    module.Set(kWalkAnimationFadeOutTime, 0.1f);
    module.Set(kWalkAnimationAnimationSet, Set<String>());
    module.Set(kLookAtTargetNodeName, String("LookHere"));
    module.Set(kLookAtTargetNodePosition, Vector3{0, 1.5f, 0});
    module.Set(kLookAtTargetNodeOffset, Vector3{});
    module.Set(kWalkAnimatorWalkBoxes, Handle<WalkBoxes>());
    module.Set(kShadowProperties, Handle<PropertySet>());
    module.Set(kTurnDampen, 12.5f);
    module.Set(kIdleScaleRange, TRange<float>{0.85f, 1.15f});
}

}  // namespace kestrune
