// The navigation camera steers a camera agent each frame: it looks at a target agent, orbits it, follows a
// camera animation, keeps to the scene's start position or places itself for a conversation, and glides there
// by damped steps. It is an animation of three values, a position, a rotation and a field of view, which one
// looping controller of its own plays on the camera agent, so that the agent's animation manager and mover
// apply them. Every setting is a key of the camera agent's property set.
//
// Agents whose property set inherits both the camera module and the navigation-camera module carry one on
// their node under the empty name; the frame updates every camera through UpdateAll.

#pragma once

#include <string_view>
#include <utility>

#include "anim/anim_or_chore.h"
#include "anim/animated_value.h"
#include "anim/animation.h"
#include "core/linked_list.h"
#include "core/math/polar.h"
#include "core/weak_ptr.h"
#include "meta/enum.h"
#include "meta/obj_owner.h"
#include "props/key_bindings.h"

namespace kestrune {

class Agent;
class Camera;
class Chore;
class ChoreAgentInst;
class PlaybackController;

// The keys of a navigation camera in its agent's property set.
inline constexpr Symbol kNavCamMode{"NavCam - Mode"};
inline constexpr Symbol kNavCamHomePosition{"NavCam - Home Position"};
inline constexpr Symbol kNavCamTriggerHorizontalPercentage{"NavCam - Trigger Horizontal Percentage"};
inline constexpr Symbol kNavCamTriggerVerticalPercentage{"NavCam - Trigger Vertical Percentage"};
inline constexpr Symbol kNavCamTargetAgent{"NavCam - Target Agent"};
inline constexpr Symbol kNavCamTargetAgentNode{"NavCam - Target Agent Node"};
inline constexpr Symbol kNavCamTargetOffset{"NavCam - Target Offset"};
inline constexpr Symbol kNavCamOrbitOffset{"NavCam - Orbit Offset"};
inline constexpr Symbol kNavCamOrbitMin{"NavCam - Orbit Min"};
inline constexpr Symbol kNavCamOrbitMax{"NavCam - Orbit Max"};
inline constexpr Symbol kNavCamAnimation{"NavCam - Animation"};
inline constexpr Symbol kNavCamAnimationTime{"NavCam - Animation Time"};
inline constexpr Symbol kNavCamDampen{"NavCam - Dampen"};
inline constexpr Symbol kNavCamInterestingAgents{"NavCam - Interesting Agents"};
inline constexpr Symbol kNavCamResetOnActivate{"NavCam - Reset on Activate"};
inline constexpr Symbol kNavCamOrbitRelative{"NavCam - Orbit Relative"};
inline constexpr Symbol kNavCamDynamicConversationReferenceAgent{
    "NavCam - Dynamic Conversation Reference Agent"};
inline constexpr Symbol kNavCamDynamicConversationDistance{"NavCam - Dynamic Conversation Distance"};
inline constexpr Symbol kNavCamAlwaysActive{"NavCam - Always Active"};

class NavCam final : public Animation, public ObjOwner, public ListNode<NavCam> {
public:
    enum Mode : int {
        eNone = 1,
        eLookAt = 2,
        eOrbit = 3,
        eAnimation_Track = 4,
        eAnimation_Time = 5,
        eAnimation_Pos_ProceduralLookAt = 6,
        eScenePosition = 7,
        eDynamicConversationCamera = 8,
    };
    struct EnumMode : Enum<Mode> {
        using Enum::Enum;
    };
    // The modes by name, in the order of their values; scripts may choose the first six.
    static constexpr std::pair<std::string_view, Mode> kModeNames[] = {
        {"eNone", eNone},
        {"eLookAt", eLookAt},
        {"eOrbit", eOrbit},
        {"eAnimation_Track", eAnimation_Track},
        {"eAnimation_Time", eAnimation_Time},
        {"eAnimation_Pos_ProceduralLookAt", eAnimation_Pos_ProceduralLookAt},
        {"eScenePosition", eScenePosition},
        {"eDynamicConversationCamera", eDynamicConversationCamera},
    };
    static constexpr int kScriptModeCount = 6;

    // Bits of mOrbitFlags.
    static constexpr std::uint32_t kOrbitMinKnown = 0x1;
    static constexpr std::uint32_t kOrbitMaxKnown = 0x2;
    static constexpr std::uint32_t kOrbitApplied = 0x4;

    NavCam();
    NavCam(const NavCam&) = delete;
    NavCam& operator=(const NavCam&) = delete;
    ~NavCam() override;

    // Binds the camera to a camera agent, or to none; the keys of the agent's set apply from then on.
    void SetAgent(Agent* agent);
    // The animation or chore to follow; an empty value only lets go of the one before.
    void SetAnimation(AnimOrChore animation);
    // Clamped into the orbit limits once both have arrived; until then it waits.
    void SetOrbitOffset(const Polar& offset);

    // One frame: only while the camera agent's camera is its scene's current one, or always when asked.
    void PeriodicCall();
    // The motion of one frame.
    void Update();
    // With true, the next motion snaps to its goal, and it runs at once.
    void Settle(bool settle);
    // The time of the followed animation whose pose frames the point best.
    [[nodiscard]] float FindTrackingTime(const Vector3& aim);

    [[nodiscard]] bool IsMoving() const { return mbMoving; }
    [[nodiscard]] Agent* GetAgent() const { return mpAgent.Get(); }
    [[nodiscard]] const Polar& GetOrbitPosition() const { return mOrbitPos; }

    static void UpdateAll();
    // Every camera snaps at its next motion, and the next frame is not shown.
    static void ResetAll();

    // What a camera that follows a chore needs of the chores; the chore layer fills it at start-up. Play
    // builds the instance of the chore's agent of the camera agent's name under the controller and hangs it
    // on the owner, as a ChoreAgentInst under the empty name; null when the chore has no such agent. Seek
    // brings that instance's resources to a time of its controller.
    struct ChoreHooks {
        Animation* (*mpPlay)(const Handle<Chore>& chore, Agent& agent, PlaybackController& controller,
                             ObjOwner& owner) = nullptr;
        void (*mpSeek)(Animation& instance, float time) = nullptr;
    };
    static void SetChoreHooks(const ChoreHooks& hooks);

    // The agent-module step, and the keys of the module's file.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    static void FillDefaults(PropertySet& module);

private:
    friend void Describe(TypeBuilder<NavCam>& type);

    void BindKeys(PropertySet& props);
    void SetMode(const EnumMode& mode) { mMode = mode; }
    void SetTargetAgent(const String& name);
    void SetTargetNode(const String& name);
    void SetOrbitMin(const Polar& limit);
    void SetOrbitMax(const Polar& limit);
    void SetAnimationTime(const float& time);
    // The steps of Update. What a mode makes of the controller: nothing to do, a camera that moves only when
    // it must, or one that the animation time places.
    enum class Drive { eNothing, eFree, eTimed };
    // The point looked at: the target node's placement with the offset, the target posed first.
    Vector3 AimOf(Agent* target, Node* targetNode);
    Drive DriveController(const Vector3& aim);
    // Plays the controller, and answers whether the camera lives on: a line of the chore that it plays may
    // begin a subtitle's sequence, whose callbacks may remove the agent, and this camera with it.
    [[nodiscard]] bool PlayController();
    [[nodiscard]] Vector3 GoalPosition(Agent& agent, Agent* target, const Vector3& aim,
                                       const Vector3& current, float time) const;
    Quaternion GoalRotation(Agent& agent, Agent* target, Node& cameraNode, const Vector3& aim,
                            const Vector3& position, float time);
    // The controller's time, which a followed chore's resources follow.
    void SeekTo(float time);
    // Lets go of the followed chore and ends the controllers of its resources, which the camera's own
    // controller would otherwise keep until it ends.
    void ReleaseChore();
    void SetResetOnActivate(const bool& reset);
    [[nodiscard]] Polar ClampedOrbit(const Polar& offset) const;
    [[nodiscard]] Vector3 OrbitPosition(Node& targetAgentNode) const;
    [[nodiscard]] float WantedFieldOfView() const;

    WeakPtr<Agent> mpAgent;
    EnumMode mMode = eLookAt;
    Vector3 mHomePos;
    bool mbTargetResolved = false;
    String mTargetAgentName;
    String mTargetNodeName;
    WeakPtr<Agent> mpTarget;
    Vector3 mTargetOffset;
    Camera* mpCamera = nullptr;
    Ptr<PlaybackController> mpController;
    SingleValue<Vector3>* mpPositionValue = nullptr;
    SingleValue<Quaternion>* mpRotationValue = nullptr;
    SingleValue<float>* mpFieldOfViewValue = nullptr;
    DCArray<String> mInterestingAgents;
    bool mbAlwaysActive = false;
    bool mbResetOnActivate = true;
    bool mbResetPending = true;
    bool mbMoving = false;
    AnimOrChore mhNavCamAnim;
    Animation* mpAnimation = nullptr;
    TakenObject<Animation> mFollowedAnimation;
    // mpAnimation is the instance of a chore, hung on this camera.
    bool mbFollowsChore = false;
    float mAnimationTime = 0.0f;
    AnimatedValueRef mpPositionTrack;
    AnimatedValueRef mpRotationTrack;
    AnimatedValueRef mpFieldOfViewTrack;
    float mHorizontalTriggerPercentage = 0.25f;
    float mVerticalTriggerPercentage = 0.25f;
    float mDampenValue = 5.0f;
    float mMinMoveAmount = 0.1f;
    float mMinRotateAmount = 1.5f;
    Polar mOrbitPos;
    Polar mOrbitMax;
    Polar mOrbitMin;
    bool mbOrbitRelative = false;
    String mDynamicReferenceAgentName;
    float mDynamicDistance = 0.0f;
    std::uint32_t mOrbitFlags = 0;
    Polar mPendingOrbitPos;
    KeyBindings<NavCam> mKeys{this};
};

KESTRUNE_REFLECT(class, NavCam);
KESTRUNE_REFLECT(struct, NavCam::EnumMode);

// The value of the animated value at the controller's time, blended onto the base by the controller's weight;
// the base when the controller's root does not play.
[[nodiscard]] Vector3 GetBlendedValue(AnimationValueInterfaceBase& value, const Vector3& base,
                                      PlaybackController& controller);
[[nodiscard]] Quaternion GetBlendedValue(AnimationValueInterfaceBase& value, const Quaternion& base,
                                         PlaybackController& controller);

}  // namespace kestrune
