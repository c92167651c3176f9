#include "acting/procedural_eyes.h"

#include <cmath>

#include "meta/describe.h"
#include "scene/agent.h"
#include "scene/camera.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "scene/skeleton_instance.h"

namespace kestrune {
namespace {

constexpr int kValueCount = 3;

Vector3 CameraPosition() {
    Scene* scene = Scene::GetBottomScene();
    Camera* camera = scene ? scene->GetCamera() : nullptr;
    Agent* agent = camera ? camera->GetAgent() : nullptr;
    Node* node = agent ? agent->GetNode() : nullptr;
    return node ? node->GetGlobalTransform().mTrans : Vector3();
}

}  // namespace

// The values are made with the eyes, so the values have no stored form of their own, and the eyes none.
void Describe(TypeBuilder<Procedural_Eyes_Value>& type) {
    type.Base<AnimatedValueInterface<Quaternion>>("Baseclass_AnimatedValueInterface<Quaternion>");
    type.On(Meta::Serialize, Meta::DoNothing);
}

void Describe(TypeBuilder<ProceduralEyes>& type) {
    type.Base<Animation>();
    type.On(Meta::Serialize, Meta::DoNothing).On(Meta::GetLength, GetAnimationLength);
}

void Procedural_Eyes_Value::ComputeValue(float) {
    if (mpOwner) mValue = mpOwner->ComputeRotation();
}

float Procedural_Eyes_Value::GetContribution(float time) const {
    return mbRampContribution ? std::min(10.0f * time, 1.0f) : mContribution;
}

ProceduralEyes::ProceduralEyes() {
    mLength = 1.0f;
    for (int i = 0; i < kValueCount; ++i) {
        auto value = std::make_unique<Procedural_Eyes_Value>();
        value->mpOwner = this;
        value->mbRampContribution = i != kValueCount - 1;
        AddValue(std::move(value));
    }
}

ProceduralEyes::~ProceduralEyes() = default;

Procedural_Eyes_Value* ProceduralEyes::GetValue(int index) const {
    return index >= 0 && index < static_cast<int>(mValues.size())
               ? dynamic_cast<Procedural_Eyes_Value*>(mValues[index].get())
               : nullptr;
}

void ProceduralEyes::BindToAgent(Agent* agent) {
    mpHostAgent = WeakPtr<Agent>(agent);
    if (Procedural_Eyes_Value* third = GetValue(kValueCount - 1))
        third->mContribution = kThirdValueContribution;
}

// Measured in the frame of the node that the second value names, with that node's own turn at rest.
Quaternion ProceduralEyes::ComputeRotation() {
    const Vector3 target = CameraPosition();
    Agent* agent = mpHostAgent.Get();
    Node* agentNode = agent ? agent->GetNode() : nullptr;
    SkeletonInstance* skeleton = agentNode ? agentNode->GetObject<SkeletonInstance>() : nullptr;
    const Procedural_Eyes_Value* second = GetValue(1);
    SkeletonInstance::SklNodeData* record =
        skeleton && second ? skeleton->FindNodeData(second->mName) : nullptr;
    Node* eye = record ? record->mNode.Get() : nullptr;
    if (!eye) return {};

    const Quaternion own = eye->mLocalTransform.mRot;
    eye->mLocalTransform.mRot = Quaternion();
    eye->Invalidate();
    const Vector3 d = eye->GetGlobalTransform().ToLocal(target);
    eye->mLocalTransform.mRot = own;
    eye->Invalidate();

    // Lengths whose squares could overflow or vanish, for a camera far or near.
    const float horizontal = std::hypot(d.x, d.z);
    const float length = std::hypot(d.x, d.y, d.z);
    float yaw = 0.0f;
    if (horizontal > 0.0f && d.z / horizontal < 1.0f) {
        yaw = std::min(std::acos(std::max(d.z / horizontal, -1.0f)), mMaxYaw);
        if (d.x < 0.0f) yaw = -yaw;
    }
    float pitch = length > 0.0f ? std::asin(std::clamp(d.y / length, -1.0f, 1.0f)) : 0.0f;
    pitch = std::min(std::max(pitch, -mMaxPitchDown), mMaxPitchUp);
    return Quaternion::FromEuler({-pitch, yaw, 0.0f});
}

}  // namespace kestrune
