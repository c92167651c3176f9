// Brings an agent's walk and its standing life to its body. Each frame it measures how fast the agent's node
// moved, in the agent's own frame, and plays the forward animation at the rate at which its stride matches
// that speed, fading it in while the agent moves and out when it stands. Beside that it keeps looping idles
// for the body, the face and the eyes, each at a slightly random speed from a random point, a talking idle
// that fades with the "Talking" key, and a shadow agent. It never moves the agent itself.
//
// Agents whose property set inherits "module_walk_animator.prop" carry one on their node under the empty
// name; the frame updates them all after the periodic objects. Main thread only.

#pragma once

#include "acting/acting_palette_class.h"
#include "acting/procedural_look_at.h"
#include "anim/anim_or_chore.h"
#include "anim/animated_value.h"
#include "anim/playback_controller.h"
#include "core/linked_list.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "core/range.h"
#include "core/weak_ptr.h"
#include "meta/containers/map.h"
#include "meta/declare.h"
#include "props/key_bindings.h"
#include "resource/handle.h"

namespace kestrune {

class Agent;
class Animation;
class AnimationValueInterfaceBase;
class WalkBoxes;

inline constexpr Symbol kWalkAnimationIdle{"Walk Animation - Idle"};
inline constexpr Symbol kWalkAnimationIdleFace{"Walk Animation - Idle Face"};
inline constexpr Symbol kWalkAnimationForward{"Walk Animation - Forward"};
inline constexpr Symbol kWalkAnimationEyes{"Walk Animation - Eyes"};
inline constexpr Symbol kTalking{"Talking"};
inline constexpr Symbol kWalkAnimationBlendAnimations{"Walk Animation - Blend Animations"};
inline constexpr Symbol kWalkAnimationFadeInTime{"Walk Animation - Fade In Time"};
inline constexpr Symbol kWalkAnimationFadeOutTime{"Walk Animation - Fade Out Time"};
inline constexpr Symbol kWalkAnimationAnimationSet{"Walk Animation - Animation Set"};
inline constexpr Symbol kWalkAnimatorWalkBoxes{"Walk Animator - Walk Boxes"};
inline constexpr Symbol kShadowProperties{"Shadow Properties"};
inline constexpr Symbol kTurnDampen{"Turn Dampen"};
inline constexpr Symbol kIdleScaleRange{"Idle Scale Range"};
// Read from the engine's preferences.
inline constexpr Symbol kTalkingIdleTransitionTime{"Talking Idle Transition Time"};
// Read from a shadow's property set.
inline constexpr Symbol kShadowOffset{"Shadow Offset"};

class WalkAnimator : public ListNode<WalkAnimator> {
public:
    // The process-wide priority rules that UseCurrentPriorities turns on.
    static constexpr std::uint32_t kUseCurrentFaceIdlePriority = 0x1;
    static constexpr std::uint32_t kUseCurrentEyePriority = 0x2;
    // The forward controller's priority, and that of a forward chore.
    static constexpr int kForwardPriority = -599;

    WalkAnimator();
    WalkAnimator(const WalkAnimator&) = delete;
    WalkAnimator& operator=(const WalkAnimator&) = delete;
    ~WalkAnimator();

    // Binds the handlers to the agent's keys and runs each once; none unbinds.
    void SetAgent(Agent* agent);
    // dt > 0.
    void Update(float dt);
    static void UpdateAll(float dt);

    // The forward animation, or null.
    [[nodiscard]] Animation* GetForwardAnimation() const;
    [[nodiscard]] PlaybackController* GetForwardController() const { return mpForwardController.Get(); }
    // The forward controller's weight; 0 without one.
    [[nodiscard]] float GetForwardContribution() const {
        return mpForwardController ? mpForwardController->GetContribution() : 0.0f;
    }
    [[nodiscard]] float GetTurnDampen() const { return mTurnDampen; }
    // Lets a path mover sample the forward animation at full weight, and puts it back as it was.
    void OverrideForward(bool on);
    // The next update counts the agent as standing, so that a jump is no walk.
    void ResetMotion() { mbResetMotion = true; }
    // Stops or plays the idles, and hides or shows the shadow.
    void SetHidden(bool hidden);
    // Ends every controller, with its end callbacks.
    void EndControllers();
    static void UseCurrentPriorities();
    // Back to the priorities of the rows, so that a restarted engine begins as a fresh one.
    static void Shutdown();

    // The agent-module step, and the keys of the module's file.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    static void FillDefaults(PropertySet& module);

private:
    friend void Describe(TypeBuilder<WalkAnimator>& type);
    struct IdleKind;

    void BindKeys(PropertySet& props);
    void OnForward(const AnimOrChore& value);
    // Whether a script read the forward animation again while it plays: its controller plays the old one.
    [[nodiscard]] bool IsForwardReadAgain() const;
    void OnIdle(const AnimOrChore& value);
    void OnIdleFace(const AnimOrChore& value);
    void OnEyes(const AnimOrChore& value);
    void OnTalkingIdle(const AnimOrChore& value);
    void OnTalking(const bool& talking);
    void OnShadowProperties(const Handle<PropertySet>& shadow);
    void OnAnimationSet(const Set<String>& names);
    void OnLookAtTargetPosition(const Vector3& position);
    void OnWalkBoxes(const Handle<WalkBoxes>& walkBoxes);
    void StartIdle(const AnimOrChore& value, const IdleKind& kind);
    // False when a load, or the callbacks of a line that the idle begins to say, removed the agent, and this
    // animator with it.
    [[nodiscard]] bool StartTalkingIdle(const AnimOrChore& value);
    [[nodiscard]] bool LivesAfterLoading(const AnimOrChore& value) const;
    // The controller that plays the value on the agent: its animation under the agent's animation manager at
    // the priority, or else its chore at the chore's priority, the agent taking the part of the chore's
    // "default" agent. With a chore, `agentPlay` gets what the chore plays on the agent. Null when a load
    // removed the agent, and this animator with it.
    Ptr<PlaybackController> PlayUnder(const AnimOrChore& value, int priority, int chorePriority,
                                      int applyMask, Animation** agentPlay = nullptr);
    [[nodiscard]] float TalkingIdleTransitionTime() const;
    void UpdateForward(float dt, const Vector3& velocity);
    void FadeOutForward(float dt);

    WeakPtr<Agent> mpAgent;
    Ptr<PlaybackController> mpIdleController;
    Ptr<PlaybackController> mpFaceIdleController;
    Ptr<PlaybackController> mpEyeController;
    Ptr<PlaybackController> mpTalkController;
    AnimOrChore mIdleAnim;
    AnimOrChore mIdleFaceAnim;
    AnimOrChore mForwardAnim;
    AnimOrChore mEyesAnim;
    AnimOrChore mTalkingIdleAnim;
    Animation* mpForwardAnimation = nullptr;
    Ptr<PlaybackController> mpForwardController;
    AnimatedValueRef mpForwardVelocity;
    HandleLock<WalkBoxes> mhWalkBoxes;
    bool mbResetMotion = false;
    Vector3 mPrevPos;
    Quaternion mPrevQuat;
    bool mbBlendAnimations = true;
    bool mbSavedPlaying = false;
    float mSavedContribution = 0.0f;
    float mTurnDampen = 0.0f;
    TRange<float> mIdleScaleRange;
    float mFadeInTime = 0.0f;
    float mFadeOutTime = 0.0f;
    KeyBindings<WalkAnimator> mKeys{this};
};

KESTRUNE_REFLECT(class, WalkAnimator);

// The stride velocity of a walk animation: its "relativeNode" position value, or null.
[[nodiscard]] AnimationValueInterfaceBase* FindForwardVelocity(const Animation& animation);

}  // namespace kestrune
