#include <cmath>

#include "acting/procedural_look_at.h"
#include "acting/style_guide.h"
#include "anim/skeleton.h"
#include "core/math/scalar.h"
#include "scene/agent.h"
#include "scene/node.h"
#include "scene/skeleton_instance.h"
#include "support/math_matchers.h"
#include "support/scene_fixture.h"

namespace kestrune {
namespace {

using Constraint = Procedural_LookAt::Constraint;

// Host at the origin looking down +z, and Target, whose place the tests set; the look-at follows the
// properties of a resource whose parent holds the module's defaults.
class LookAtTest : public SceneFixture {
protected:
    LookAtTest() {
        RegisterActingTypes();
        mScene.Activate();
        Procedural_LookAt::FillModuleDefaults(mModule);
        mpHost = mScene.CreateAgent("Host", mhPlain, {}, {}, true);
        mpTarget = mScene.CreateAgent("Target", mhPlain, {}, {}, true);
        mResourceProps.AddParent(mModule.GetHandle());
        mpLookAt = Procedural_LookAt::CreateWithValue();
        mResourceProps.Set(Procedural_LookAt::kTargetAgentKey, String("Target"));
        mResourceProps.Set(Procedural_LookAt::kTargetAgentNodeKey, String());
        mpLookAt->BindToAgent(mpHost, &mResourceProps);
    }

    // The target at the given yaw (towards +x) and pitch (up), in degrees, 3 units away.
    void PlaceTarget(float yaw, float pitch) {
        const float y = yaw * kRadiansPerDegree;
        const float p = pitch * kRadiansPerDegree;
        const Vector3 at{3 * std::sin(y) * std::cos(p), 3 * std::sin(p), 3 * std::cos(y) * std::cos(p)};
        mpTarget->GetNode()->SetLocalPosition(at);
    }
    Quaternion Evaluate() {
        Procedural_LookAt_Value& value = *mpLookAt->GetValue();
        value.ComputeValue(0.0f);
        return value.mValue;
    }

    Scene& mScene = MakeScene("room.scene");
    PropertySet mModule;
    PropertySet mResourceProps;
    Agent* mpHost = nullptr;
    Agent* mpTarget = nullptr;
    std::unique_ptr<Procedural_LookAt> mpLookAt;
};

void ExpectQuaternion(const Quaternion& q, float x, float y, float z, float w) {
    EXPECT_NEAR(q.x, x, 1e-5f);
    EXPECT_NEAR(q.y, y, 1e-5f);
    EXPECT_NEAR(q.z, z, 1e-5f);
    EXPECT_NEAR(q.w, w, 1e-5f);
}

TEST_F(LookAtTest, TheDefaultConstraintLimitsTheTurnTowardsTheTarget) {
    ASSERT_EQ(mpLookAt->mConstraints.GetSize(), 1);
    PlaceTarget(45, 0);
    ExpectQuaternion(Evaluate(), 0, 0.258819f, 0, 0.965926f);
    PlaceTarget(-10, 50);
    ExpectQuaternion(Evaluate(), -0.299562f, -0.083122f, -0.026208f, 0.950088f);
    PlaceTarget(0, 0);
    ExpectQuaternion(Evaluate(), 0, 0, 0, 1);

    // A target at the host's own place has no direction, and turns nothing.
    mpTarget->GetNode()->SetLocalPosition({});
    const Quaternion still = Evaluate();
    EXPECT_FALSE(std::isnan(still.x) || std::isnan(still.y) || std::isnan(still.w));
    ExpectQuaternion(still, 0, 0, 0, 1);
}

TEST(LookAtAngles, TheLastConstraintTakenOnEitherAxisAddsItsOffsets) {
    const Constraint kConstraints[] = {
        {.mMaxLeftRight = 30, .mMinLeftRight = -30, .mMaxUp = 35, .mMinUp = -20},
        {.mMaxLeftRight = 120,
         .mMinLeftRight = 60,
         .mMaxUp = 35,
         .mMinUp = -20,
         .mLeftRightFixedOffsset = 5,
         .mUpDownFixedOffsset = 2},
    };
    const auto at = [](float yaw) {
        return Vector3{std::sin(yaw * kRadiansPerDegree), 0, std::cos(yaw * kRadiansPerDegree)};
    };
    const struct {
        float mYaw;
        int mForced;
        float mWantYaw;
        float mWantPitch;
    } kCases[] = {
        {100, -1, 105, 2},  // inside the second
        {45, -1, 30, 0},    // 15 from both: the first stays
        {10, 1, 65, 2},     // forced to the second, clamped, with its offsets
        {10, 2, 0, 0},      // an index past the list chooses nothing
        {10, 7, 0, 0},      // or further past it
        {10, -2, 0, 0},     // and one below it: only -1 frees the choice
    };
    for (const auto& c : kCases) {
        const LookAtAngles angles = ChooseLookAtAngles(at(c.mYaw), kConstraints, c.mForced);
        EXPECT_NEAR(angles.mYaw, c.mWantYaw, 1e-3f) << c.mYaw << " " << c.mForced;
        EXPECT_NEAR(angles.mPitch, c.mWantPitch, 1e-3f) << c.mYaw << " " << c.mForced;
    }
    EXPECT_EQ(ChooseLookAtAngles(at(45), {}, -1).mYaw, 0.0f);

    // Limits given backwards hold the angle at the maximum.
    const Constraint kBackwards[] = {{.mMaxLeftRight = 30, .mMinLeftRight = 60, .mMaxUp = 35, .mMinUp = -20}};
    EXPECT_NEAR(ChooseLookAtAngles(at(10), kBackwards, -1).mYaw, 30, 1e-3f);

    // A constraint whose limits on an axis are one angle is not asked on that axis, yet may still be chosen.
    const Constraint kNoYaw[] = {
        {.mMaxLeftRight = 10, .mMinLeftRight = 10, .mMaxUp = 35, .mMinUp = -20, .mLeftRightFixedOffsset = 5}};
    const LookAtAngles pitchOnly = ChooseLookAtAngles(at(50), kNoYaw, -1);
    EXPECT_NEAR(pitchOnly.mYaw, 5, 1e-3f);
    EXPECT_NEAR(pitchOnly.mPitch, 0, 1e-3f);
}

// The direction alone counts: a target so far or so near that the squares of its distances overflow or
// vanish is looked at as one 3 units away, and one behind is 180 degrees round.
TEST(LookAtAngles, TheDirectionHoldsAtAnyDistance) {
    const Constraint kWide[] = {{.mMaxLeftRight = 180, .mMinLeftRight = -180, .mMaxUp = 90, .mMinUp = -90}};
    const struct {
        Vector3 mDirection;
        float mWantYaw;
        float mWantPitch;
    } kCases[] = {
        {{0, 0, 1e25f}, 0, 0},  {{1e25f, 0, 1e25f}, 45, 0},     {{0, 1e25f, 1e25f}, 0, 45},
        {{0, 1e25f, 0}, 0, 90}, {{-1e-25f, 0, 1e-25f}, -45, 0}, {{0, 1e-25f, 1e-25f}, 0, 45},
        {{0, 0, -3}, -180, 0},  {{0, 0, -1e25f}, -180, 0},
    };
    for (const auto& c : kCases) {
        const LookAtAngles angles = ChooseLookAtAngles(c.mDirection, kWide, -1);
        EXPECT_NEAR(angles.mYaw, c.mWantYaw, 1e-3f)
            << c.mDirection.x << " " << c.mDirection.y << " " << c.mDirection.z;
        EXPECT_NEAR(angles.mPitch, c.mWantPitch, 1e-3f)
            << c.mDirection.x << " " << c.mDirection.y << " " << c.mDirection.z;
    }
}

// As a script inserts one into the list of a look-at.
TEST(LookAtAngles, AConstraintAddedWithoutAValueHasTheDefaultLimits) {
    DCArray<Constraint> constraints;
    constraints.AddElement(0, nullptr, nullptr);
    const Vector3 upAndLeft{std::sin(45 * kRadiansPerDegree), 1, std::cos(45 * kRadiansPerDegree)};
    const LookAtAngles angles = ChooseLookAtAngles(upAndLeft, constraints, -1);
    EXPECT_NEAR(angles.mYaw, 30, 1e-3f);
    EXPECT_NEAR(angles.mPitch, 35, 1e-3f);
}

// A target node names an extra node or else a bone of the target's skeleton, which is looked at where it
// stands; a name that the skeleton lacks, or a target without one, is looked at from its root.
TEST_F(LookAtTest, ATargetNodeIsAnExtraNodeOrABoneOfTheTargetsSkeleton) {
    Skeleton::Entry& head = CacheNew<Skeleton>("tall.skl").GetObject()->mEntries.Append({});
    head.mJointName = "head";
    head.mLocalPos = {0, 3, 0};
    const Handle<PropertySet> tall = CacheNew<PropertySet>("tall.prop");
    tall.GetObject()->AddParent(mhPlain);
    tall.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
    tall.GetObject()->Set(kSkeletonFileSymbol, Handle<Skeleton>("tall.skl"));
    Agent& giant = *mScene.CreateAgent("Giant", tall, {}, {}, true);
    ASSERT_NE(giant.GetNode()->GetObject<SkeletonInstance>(), nullptr);
    giant.GetNode()->SetLocalPosition({0, 0, 3});
    mResourceProps.Set(Procedural_LookAt::kTargetAgentKey, String("Giant"));
    const auto pitchUp = [&](const char* node) {
        mResourceProps.Set(Procedural_LookAt::kTargetAgentNodeKey, String(node));
        PropertySet::ProcessModifiedList();
        return (Evaluate() * Vector3{0, 0, 1}).y;
    };
    EXPECT_NEAR(pitchUp(""), 0.0f, 1e-5f);
    EXPECT_NEAR(pitchUp("HEAD"), std::sin(35 * kRadiansPerDegree), 1e-4f);
    EXPECT_NEAR(pitchUp("tail"), 0.0f, 1e-5f);
    // An extra node of the name comes before the bone: here one below the giant's feet, looked at as low
    // as the constraint lets.
    Node* low =
        giant.GetNode()->GetObject<SkeletonInstance>()->FindOrAddExtraNode(Symbol("head"), true)->mNode;
    low->AttachTo(giant.GetNode(), false);
    low->SetLocalPosition({0, -3, 0});
    EXPECT_NEAR(pitchUp("head"), -std::sin(20 * kRadiansPerDegree), 1e-4f);
    mResourceProps.Set(Procedural_LookAt::kTargetAgentKey, String("Target"));
    PlaceTarget(0, 0);
    EXPECT_NEAR(pitchUp("head"), 0.0f, 1e-5f);
}

// The look-at measures from its host bone at rest: from the head itself without a private node, where the
// head's own turn is left as it stands, and otherwise from the private node inserted above the head, which
// stands at the neck.
TEST_F(LookAtTest, WithoutAPrivateNodeTheHostBoneItselfMeasuresAtRest) {
    Skeleton& bones = *CacheNew<Skeleton>("singer.skl").GetObject();
    for (const auto& [joint, parent] : {std::pair{"neck", -1}, std::pair{"head", 0}}) {
        Skeleton::Entry& entry = bones.mEntries.Append({});
        entry.mJointName = joint;
        entry.mParentIndex = parent;
        entry.mLocalPos = {0, 1, 0};
    }
    const Handle<PropertySet> singerClass = CacheNew<PropertySet>("singer.prop");
    singerClass.GetObject()->AddParent(mhPlain);
    singerClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
    singerClass.GetObject()->Set(kSkeletonFileSymbol, Handle<Skeleton>("singer.skl"));
    Agent* singer = mScene.CreateAgent("Singer", singerClass, {}, {}, true);
    mpTarget->GetNode()->SetLocalPosition({0, 2, 3});
    Node* head = singer->FindNode(Symbol("head"));
    ASSERT_NE(head, nullptr);
    const Quaternion turned = Quaternion::FromAxisAngle({0, 1, 0}, 1.0f);
    head->SetLocalRotation(turned);

    for (const bool privateNode : {false, true}) {
        SCOPED_TRACE(privateNode ? "private node" : "the head itself");
        auto lookAt = Procedural_LookAt::CreateWithValue();
        PropertySet props;
        props.AddParent(mModule.GetHandle());
        props.Set(Procedural_LookAt::kTargetAgentKey, String("Target"));
        props.Set(Procedural_LookAt::kTargetAgentNodeKey, String());
        props.Set(Procedural_LookAt::kHostAgentNodeKey, String("head"));
        props.Set(Procedural_LookAt::kUsePrivateNodeKey, privateNode);
        lookAt->BindToAgent(singer, &props);
        Procedural_LookAt_Value& value = *lookAt->GetValue();
        value.ComputeValue(0.0f);
        const Vector3 ahead = privateNode ? Vector3{0, 1, 3} * (1.0f / std::sqrt(10.0f)) : Vector3{0, 0, 1};
        const Vector3 facing = value.mValue * Vector3{0, 0, 1};
        EXPECT_THAT(facing, IsNear(ahead));
        EXPECT_EQ(lookAt->GetHostNode(), privateNode ? head->GetParent() : head);
        EXPECT_EQ(head->mLocalTransform.mRot, turned);
    }
}

TEST_F(LookAtTest, TheValueIsNamedForTheHostNodeAndItsPrivateNode) {
    mResourceProps.Set(Procedural_LookAt::kHostAgentNodeKey, String("head"));
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(mpLookAt->GetValue()->mName, Symbol("head:procedural look"));
    mResourceProps.Set(Procedural_LookAt::kUsePrivateNodeKey, false);
    PropertySet::ProcessModifiedList();
    mResourceProps.Set(Procedural_LookAt::kHostAgentNodeKey, String("neck"));
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(mpLookAt->GetValue()->mName, Symbol("neck"));
    EXPECT_EQ(mpLookAt->GetValue()->GetKind(), AnimationValueInterfaceBase::kBone);
}

}  // namespace
}  // namespace kestrune
