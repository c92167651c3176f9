// A procedural animation that turns a bone of an agent, normally the head, towards a target every frame:
// another agent, one of its nodes, or the camera ("cam"). It lives in a chore as a resource whose properties
// say what to look at and within which constraints; the module file "module_procedual_look_at.prop" gives
// their defaults. With the private node (the default) the turn goes to a node inserted above the bone, so the
// bone keeps its own animation.

#pragma once

#include "anim/animated_value.h"
#include "anim/animation.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "core/weak_ptr.h"
#include "meta/containers/array.h"
#include "props/property_set.h"

namespace kestrune {

class Agent;
class Node;
class Procedural_LookAt;

// Evaluating it asks its look-at for the rotation of the moment.
class Procedural_LookAt_Value final : public AnimatedValueInterface<Quaternion> {
public:
    Procedural_LookAt_Value() { SetKind(kBone); }

    void ComputeValue(float time) override;

    Procedural_LookAt* mpOwner = nullptr;
};

class Procedural_LookAt : public Animation {
public:
    // Angles in degrees. An axis whose limits are equal takes no part.
    struct Constraint {
        float mMaxLeftRight = 30.0f;
        float mMinLeftRight = -30.0f;
        float mMaxUp = 35.0f;
        float mMinUp = -20.0f;
        float mLeftRightFixedOffsset = 0.0f;
        float mUpDownFixedOffsset = 0.0f;
    };

    static constexpr Symbol kUsePrivateNodeKey{"Use Private Node"};
    static constexpr Symbol kTargetAgentKey{"Target Agent"};
    static constexpr Symbol kTargetAgentNodeKey{"Target Agent Node"};
    static constexpr Symbol kTargetAgentNodeOffsetKey{"Target Agent Node Offset"};
    static constexpr Symbol kHostAgentNodeKey{"Host Agent Node"};
    static constexpr Symbol kConstraintsKey{"Constraints"};
    static constexpr Symbol kDefaultHostNodePreference{"Default LookAt Host Node"};
    static constexpr std::string_view kModuleFile = "module_procedual_look_at.prop";
    static constexpr std::string_view kPrivateNodeSuffix = ":procedural look";
    // The name of the camera as a target.
    static constexpr std::string_view kCameraTarget = "cam";

    Procedural_LookAt();
    ~Procedural_LookAt() override;

    // With its one value, as chores make them.
    static std::unique_ptr<Procedural_LookAt> CreateWithValue();
    // The defaults that the module file holds.
    static void FillModuleDefaults(PropertySet& module);

    // Binds the look-at to the agent that it turns and to the properties that drive it, whose present values
    // it takes at once; then inserts the private node.
    void BindToAgent(Agent* agent, PropertySet* hostProps);
    void InsertPrivateNode();
    [[nodiscard]] Node* GetHostNode();
    [[nodiscard]] Quaternion ComputeRotation();
    [[nodiscard]] Procedural_LookAt_Value* GetValue() const;

    void SetUsePrivateNode(bool on) { mbUsePrivateNode = on; }
    void SetTargetAgent(const String& name) { mTargetAgent = name; }
    void SetTargetNode(const String& name) { mTargetNode = name; }
    void SetTargetOffset(const Vector3& offset) { mTargetOffset = offset; }
    void SetHostNode(const String& name);
    void SetConstraints(const DCArray<Constraint>& constraints) { mConstraints = constraints; }

    String mHostNode;
    String mTargetAgent;
    String mTargetNode;
    Vector3 mTargetOffset;
    bool mbUsePrivateNode = true;
    Quaternion mRestRotation;
    // -1: none. An index outside the list selects no constraint.
    int mForcedConstraint = -1;
    DCArray<Constraint> mConstraints;

private:
    [[nodiscard]] String PrivateNodeName() const { return String(mHostNode).append(kPrivateNodeSuffix); }

    PropertySet::WeakRef mpHostProps;
    WeakPtr<Agent> mpHostAgent;
};

// The yaw and pitch, in degrees, that turn +z of the frame towards the direction within the constraints;
// -1 forces none, and an index outside the list selects none.
struct LookAtAngles {
    float mYaw = 0.0f;
    float mPitch = 0.0f;
};
[[nodiscard]] LookAtAngles ChooseLookAtAngles(const Vector3& direction,
                                              std::span<const Procedural_LookAt::Constraint> constraints,
                                              int forced);

KESTRUNE_REFLECT(class, Procedural_LookAt_Value);
KESTRUNE_REFLECT(class, Procedural_LookAt);
KESTRUNE_REFLECT(struct, Procedural_LookAt::Constraint);

// Where on an agent others look: a node of its skeleton, a position and an offset from it. The walk
// animator's module holds them.
inline constexpr Symbol kLookAtTargetNodeName{"Look-at Target Node Name"};
inline constexpr Symbol kLookAtTargetNodePosition{"Look-at Target Node Position"};
inline constexpr Symbol kLookAtTargetNodeOffset{"Look-at Target Node Offset"};
}  // namespace kestrune
