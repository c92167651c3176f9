#include "acting/procedural_look_at.h"

#include <cmath>

#include "core/math/scalar.h"
#include "engine/engine_state.h"
#include "meta/describe.h"
#include "scene/agent.h"
#include "scene/camera.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "scene/skeleton_instance.h"

namespace kestrune {
namespace {

constexpr float kNoCandidate = 99999.0f;

// The angle's distance from the range, 0 inside it, and the angle clamped to it; a range given backwards, by
// a file or a script, holds it at its maximum.
struct Fit {
    float mDistance;
    float mAngle;
};
Fit FitInto(float angle, float minimum, float maximum) {
    if (angle >= minimum && angle <= maximum) return {0.0f, angle};
    return {minimum > angle ? minimum - angle : angle - maximum, Clamp(angle, minimum, maximum)};
}

// The arc functions are given no value beyond [-1, 1], which rounding can produce.
float Arc(float (*function)(float), float value) {
    return function(std::clamp(value, -1.0f, 1.0f));
}

Node* FindTargetNode(Agent& target, const String& nodeName) {
    Node* node = target.GetNode();
    SkeletonInstance* skeleton = node && !nodeName.empty() ? node->GetObject<SkeletonInstance>() : nullptr;
    if (!skeleton) return node;
    const Symbol name(nodeName);
    if (const SkeletonInstance::SklNodeData* extra = skeleton->FindOrAddExtraNode(name, false);
        extra && extra->mNode)
        return extra->mNode;
    if (const SkeletonInstance::SklNodeData* bone = skeleton->FindNodeData(name); bone && bone->mNode)
        return bone->mNode;
    return node;
}

Agent* FindTargetAgent(const String& name) {
    if (name != Procedural_LookAt::kCameraTarget) return Agent::FindAgent(name);
    Scene* scene = Scene::GetBottomScene();
    Camera* camera = scene ? scene->GetCamera() : nullptr;
    return camera ? camera->GetAgent() : nullptr;
}

}  // namespace

void Describe(TypeBuilder<Procedural_LookAt::Constraint>& type) {
    using C = Procedural_LookAt::Constraint;
    type.Member("mMaxLeftRight", &C::mMaxLeftRight)
        .Member("mMinLeftRight", &C::mMinLeftRight)
        .Member("mMaxUp", &C::mMaxUp)
        .Member("mMinUp", &C::mMinUp)
        .Member("mLeftRightFixedOffsset", &C::mLeftRightFixedOffsset)
        .Member("mUpDownFixedOffsset", &C::mUpDownFixedOffsset);
}

void Describe(TypeBuilder<Procedural_LookAt_Value>& type) {
    type.Base<AnimatedValueInterface<Quaternion>>("Baseclass_AnimatedValueInterface<Quaternion>");
    type.On(Meta::Serialize, Meta::DoNothing);
}

void Describe(TypeBuilder<Procedural_LookAt>& type) {
    type.Base<Animation>()
        .Member("mHostNode", &Procedural_LookAt::mHostNode)
        .Member("mTargetAgent", &Procedural_LookAt::mTargetAgent)
        .Member("mTargetNode", &Procedural_LookAt::mTargetNode)
        .Member("mTargetOffset", &Procedural_LookAt::mTargetOffset)
        .Member("mbUsePrivateNode", &Procedural_LookAt::mbUsePrivateNode);
    // Only the animation is stored, name and all; the rest comes back through the properties when the
    // look-at is bound.
    type.On(Meta::Serialize,
            [](Procedural_LookAt& lookAt, MetaStream& stream) {
                const MetaResult result = Meta::Serialize(static_cast<Animation&>(lookAt), stream);
                if (Procedural_LookAt_Value* value = lookAt.GetValue()) value->mpOwner = &lookAt;
                return result;
            })
        .On(Meta::GetLength, GetAnimationLength);
}

void Procedural_LookAt_Value::ComputeValue(float) {
    if (mpOwner) mValue = mpOwner->ComputeRotation();
}

Procedural_LookAt::Procedural_LookAt() {
    mLength = 1.0f;
}

Procedural_LookAt::~Procedural_LookAt() {
    if (PropertySet* props = mpHostProps.Get()) props->RemoveAllCallbacks(this);
}

std::unique_ptr<Procedural_LookAt> Procedural_LookAt::CreateWithValue() {
    auto lookAt = std::make_unique<Procedural_LookAt>();
    auto value = std::make_unique<Procedural_LookAt_Value>();
    value->mpOwner = lookAt.get();
    lookAt->AddValue(std::move(value));
    return lookAt;
}

void Procedural_LookAt::FillModuleDefaults(PropertySet& module) {
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    module.Set(kUsePrivateNodeKey, true);
    module.Set(kTargetAgentKey, String());
    module.Set(kTargetAgentNodeKey, String("LookHere"));
    module.Set(kTargetAgentNodeOffsetKey, Vector3());
    module.Set(kHostAgentNodeKey,
               preferences ? preferences->Get<String>(kDefaultHostNodePreference) : String());
    DCArray<Constraint> constraints;
    constraints.Append();
    module.Set(kConstraintsKey, constraints);
}

Procedural_LookAt_Value* Procedural_LookAt::GetValue() const {
    return mValues.empty() ? nullptr : dynamic_cast<Procedural_LookAt_Value*>(mValues.front().get());
}

void Procedural_LookAt::SetHostNode(const String& name) {
    mHostNode = name;
    if (Procedural_LookAt_Value* value = GetValue())
        value->mName = Symbol(mbUsePrivateNode ? PrivateNodeName() : mHostNode);
}

void Procedural_LookAt::BindToAgent(Agent* agent, PropertySet* hostProps) {
    if (Procedural_LookAt_Value* value = GetValue()) value->mpOwner = this;
    mpHostAgent = WeakPtr<Agent>(agent);
    if (PropertySet* previous = mpHostProps.Get()) previous->RemoveAllCallbacks(this);
    mpHostProps = hostProps ? PropertySet::WeakRef(*hostProps) : PropertySet::WeakRef();
    if (hostProps) {
        hostProps->AddKeyCallback(kUsePrivateNodeKey,
                                  MakeCallback(this, &Procedural_LookAt::SetUsePrivateNode));
        hostProps->AddKeyCallback(kTargetAgentKey, MakeCallback(this, &Procedural_LookAt::SetTargetAgent));
        hostProps->AddKeyCallback(kTargetAgentNodeKey, MakeCallback(this, &Procedural_LookAt::SetTargetNode));
        hostProps->AddKeyCallback(kTargetAgentNodeOffsetKey,
                                  MakeCallback(this, &Procedural_LookAt::SetTargetOffset));
        hostProps->AddKeyCallback(kHostAgentNodeKey, MakeCallback(this, &Procedural_LookAt::SetHostNode));
        hostProps->AddKeyCallback(kConstraintsKey, MakeCallback(this, &Procedural_LookAt::SetConstraints));
        hostProps->CallAllCallbacks(this);
    }
    InsertPrivateNode();
}

void Procedural_LookAt::InsertPrivateNode() {
    Agent* agent = mpHostAgent.Get();
    Node* agentNode = agent ? agent->GetNode() : nullptr;
    SkeletonInstance* skeleton =
        agentNode && !mHostNode.empty() ? agentNode->GetObject<SkeletonInstance>() : nullptr;
    const Skeleton* bones = skeleton ? skeleton->GetSkeleton() : nullptr;
    if (!bones) return;
    const int index = bones->FindEntryIndex(Symbol(mHostNode));
    if (index < 0 || index >= skeleton->GetNodes().GetSize()) return;
    Node* bone = skeleton->GetNodes()[index].mNode;
    SkeletonInstance::SklNodeData* extra = skeleton->FindOrAddExtraNode(Symbol(PrivateNodeName()), true);
    if (!bone || !extra || !extra->mNode) return;
    extra->mSklFlags &= ~SkeletonInstance::kBlendFromCurrent;
    Node* privateNode = extra->mNode;
    if (!privateNode->GetParent()) {
        Node* parent = bone->GetParent();
        bone->AttachTo(privateNode, false);
        privateNode->AttachTo(parent, false);
        // Posed after the extra nodes above it, such as the private node of a look-at on a bone higher up,
        // so that it measures from where they turn to in the same frame.
        skeleton->SortExtraNodes();
    }
    mRestRotation = Quaternion();
}

Node* Procedural_LookAt::GetHostNode() {
    Agent* agent = mpHostAgent.Get();
    Node* agentNode = agent ? agent->GetNode() : nullptr;
    SkeletonInstance* skeleton = agentNode ? agentNode->GetObject<SkeletonInstance>() : nullptr;
    if (!skeleton) return nullptr;
    if (mbUsePrivateNode) {
        SkeletonInstance::SklNodeData* extra = skeleton->FindOrAddExtraNode(Symbol(PrivateNodeName()), true);
        if (!extra || !extra->mNode) return nullptr;
        if (!extra->mNode->GetFirstChild()) InsertPrivateNode();
        return extra->mNode;
    }
    SkeletonInstance::SklNodeData* bone = skeleton->FindNodeData(Symbol(mHostNode));
    return bone ? bone->mNode.Get() : nullptr;
}

Quaternion Procedural_LookAt::ComputeRotation() {
    Agent* agent = mpHostAgent.Get();
    if (!agent) return {};
    Node* host = GetHostNode();
    if (!host) host = agent->GetNode();
    Agent* target = FindTargetAgent(mTargetAgent);
    Node* targetNode = target ? FindTargetNode(*target, mTargetNode) : nullptr;
    if (!host || !targetNode) return {};

    const Transform& placed = targetNode->GetGlobalTransform();
    const Vector3 position = placed.mRot * mTargetOffset + placed.mTrans;
    // The frame is the host's parent frame at the host's position, with the host's own turn at rest.
    const Quaternion own = host->mLocalTransform.mRot;
    host->mLocalTransform.mRot = mRestRotation;
    host->Invalidate();
    const Vector3 direction = host->GetGlobalTransform().ToLocal(position);
    host->mLocalTransform.mRot = own;
    host->Invalidate();

    const LookAtAngles angles = ChooseLookAtAngles(direction, mConstraints, mForcedConstraint);
    return Quaternion::FromEuler({-angles.mPitch * kRadiansPerDegree, angles.mYaw * kRadiansPerDegree, 0.0f});
}

// The yaw and pitch searches share the chosen index: the last constraint taken on either axis adds its
// offsets. A direction without a horizontal part has no yaw; one of length 0 has no pitch either.
// The lengths are taken so that no square of a far or near distance overflows or vanishes.
LookAtAngles ChooseLookAtAngles(const Vector3& d, std::span<const Procedural_LookAt::Constraint> constraints,
                                int forced) {
    const float horizontal = std::hypot(d.x, d.z);
    const float length = std::hypot(d.x, d.y, d.z);
    const bool hasYaw = horizontal > 0.0f;
    const float yaw =
        hasYaw ? (d.x > 0.0f ? 1.0f : -1.0f) * Arc(std::acos, d.z / horizontal) * kDegreesPerRadian : 0.0f;
    const float pitch = length > 0.0f ? Arc(std::asin, d.y / length) * kDegreesPerRadian : 0.0f;

    const int count = static_cast<int>(constraints.size());
    // Only -1 frees the choice; any other index that the list does not hold selects none.
    if (forced < -1 || forced >= count) return {};
    float bestYaw = kNoCandidate;
    float bestPitch = kNoCandidate;
    int chosen = forced;
    LookAtAngles out;
    for (int i = forced >= 0 ? forced : 0; i < (forced >= 0 ? forced + 1 : count); ++i) {
        const Procedural_LookAt::Constraint& c = constraints[i];
        if (bestYaw > 0.0f && c.mMaxLeftRight != c.mMinLeftRight && hasYaw) {
            const Fit fit = FitInto(yaw, c.mMinLeftRight, c.mMaxLeftRight);
            if (fit.mDistance < bestYaw) {
                chosen = i;
                bestYaw = fit.mDistance;
                out.mYaw = fit.mAngle;
            }
        }
        if (bestPitch > 0.0f && c.mMaxUp != c.mMinUp) {
            const Fit fit = FitInto(pitch, c.mMinUp, c.mMaxUp);
            if (fit.mDistance < bestPitch) {
                chosen = i;
                bestPitch = fit.mDistance;
                out.mPitch = fit.mAngle;
            }
        }
    }
    if (chosen >= 0) {
        out.mYaw += constraints[chosen].mLeftRightFixedOffsset;
        out.mPitch += constraints[chosen].mUpDownFixedOffsset;
    }
    return out;
}

}  // namespace kestrune
