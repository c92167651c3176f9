#include "acting/procedural_eyes.h"
#include "acting/procedural_look_at.h"
#include "acting/style_guide.h"
#include "anim/skeleton.h"
#include "core/frame_clock.h"
#include "scene/agent.h"
#include "scene/animation_manager.h"
#include "scene/node.h"
#include "scene/skeleton_instance.h"
#include "support/scene_fixture.h"

namespace kestrune {
namespace {

// The agent Hero with the skeleton pelvis > head, the head 1.6 above the agent's place. No scene has a
// camera, so the eyes look at the world's origin.
class ProceduralSkeletonTest : public SceneFixture {
protected:
    ProceduralSkeletonTest() {
        RegisterActingTypes();
        Skeleton& skeleton = *(mCache.CacheObject("hero.skl", std::make_unique<Skeleton>())).GetObject();
        for (const auto& [name, parent, y] : {std::tuple{"pelvis", -1, 1.0f}, {"head", 0, 0.6f}}) {
            Skeleton::Entry& entry = skeleton.mEntries.Append({});
            entry.mJointName = name;
            entry.mParentIndex = parent;
            entry.mLocalPos = {0.0f, y, 0.0f};
        }
        const Handle<PropertySet> hero = mCache.CacheObject("hero.prop", std::make_unique<PropertySet>());
        hero.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
        hero.GetObject()->Set(kSkeletonFileSymbol, Handle<Skeleton>("hero.skl"));
        mScene.Activate();
        mpHero = mScene.CreateAgent("Hero", hero, {}, {}, true);
        mpTarget = mScene.CreateAgent("Target", mhPlain, {0, 1.6f, 3}, {}, true);
        Agent::SetupPendingAgents();
    }

    Node& Bone(const char* name) const {
        return *mpHero->GetNode()->GetObject<SkeletonInstance>()->FindNodeData(Symbol(name))->mNode;
    }

    Scene& mScene = MakeScene("room.scene");
    Agent* mpHero = nullptr;
    Agent* mpTarget = nullptr;
};

void ExpectQuaternion(const Quaternion& q, float x, float y, float z, float w) {
    EXPECT_NEAR(q.x, x, 1e-5f);
    EXPECT_NEAR(q.y, y, 1e-5f);
    EXPECT_NEAR(q.z, z, 1e-5f);
    EXPECT_NEAR(q.w, w, 1e-5f);
}

TEST_F(ProceduralSkeletonTest, TheLookAtTurnsAPrivateNodeAboveTheHead) {
    ASSERT_NE(mpHero->GetNode()->GetObject<SkeletonInstance>(), nullptr);
    Node& head = Bone("head");
    Node& pelvis = Bone("pelvis");
    head.mLocalTransform.mRot = Quaternion::FromAxisAngle(Vector3::kUnitZ, 0.3f);
    const Quaternion own = head.mLocalTransform.mRot;

    PropertySet module;
    Procedural_LookAt::FillModuleDefaults(module);
    PropertySet props;
    props.AddParent(module.GetHandle());
    props.Set(Procedural_LookAt::kTargetAgentKey, String("Target"));
    props.Set(Procedural_LookAt::kTargetAgentNodeKey, String());
    props.Set(Procedural_LookAt::kHostAgentNodeKey, String("head"));
    const std::unique_ptr<Procedural_LookAt> lookAt = Procedural_LookAt::CreateWithValue();
    lookAt->BindToAgent(mpHero, &props);

    Node* privateNode = head.GetParent();
    ASSERT_NE(privateNode, &pelvis);
    EXPECT_EQ(privateNode->mName, Symbol("head:procedural look"));
    EXPECT_EQ(privateNode->GetParent(), &pelvis);
    EXPECT_EQ(lookAt->GetValue()->mName, Symbol("head:procedural look"));

    // The private node turns about the head's parent. 45 degrees to +x at that height turns the limit of 30;
    // the bone keeps its own turn.
    mpTarget->GetNode()->SetLocalPosition({3 * std::sin(0.7853982f), 1.0f, 3 * std::cos(0.7853982f)});
    lookAt->GetValue()->ComputeValue(0.0f);
    ExpectQuaternion(lookAt->GetValue()->mValue, 0, 0.258819f, 0, 0.965926f);
    EXPECT_EQ(head.mLocalTransform.mRot, own);
}

// A look-at of the head made before one of the pelvis: the head's private node comes first among the extra
// nodes, though it hangs below the pelvis's. The first frame must already show the pose that a still target
// keeps, the pelvis turned before the head measures from it.
TEST_F(ProceduralSkeletonTest, LookAtsOnABoneAndOneAboveItTakeTheirPoseInTheFirstFrame) {
    PropertySet module;
    Procedural_LookAt::FillModuleDefaults(module);
    PropertySet headProps, pelvisProps;
    std::vector<std::unique_ptr<Procedural_LookAt>> lookAts;
    for (auto& [props, host] : {std::pair{&headProps, "head"}, {&pelvisProps, "pelvis"}}) {
        props->AddParent(module.GetHandle());
        props->Set(Procedural_LookAt::kTargetAgentKey, String("Target"));
        props->Set(Procedural_LookAt::kTargetAgentNodeKey, String());
        props->Set(Procedural_LookAt::kHostAgentNodeKey, String(host));
        lookAts.push_back(Procedural_LookAt::CreateWithValue());
        lookAts.back()->BindToAgent(mpHero, props);
    }
    EXPECT_EQ(Bone("head").GetParent()->GetParent()->GetParent()->mName, Symbol("pelvis:procedural look"));

    // Up and to the side of both, so that each turns on both axes.
    mpTarget->GetNode()->SetLocalPosition({2.0f, 2.2f, 2.0f});
    AnimationManager& manager = mpHero->GetNode()->GetOrCreateObject<AnimationManager>();
    manager.SetAgent(mpHero);
    const Ptr<PlaybackController> controller = MakeController();
    for (const auto& lookAt : lookAts)
        manager.ApplyAnimation(*controller, *lookAt, AnimationManager::kApplySkeleton);
    Start(*controller);
    std::vector<Quaternion> facings;
    for (int frame = 0; frame < 3; ++frame) {
        GetFrameClock().UpdateFrameTimer();
        manager.Update(AnimationManager::kApplySkeleton);
        facings.push_back(Bone("head").GetGlobalTransform().mRot);
    }
    ExpectQuaternion(facings[0], facings[2].x, facings[2].y, facings[2].z, facings[2].w);
    ExpectQuaternion(facings[1], facings[2].x, facings[2].y, facings[2].z, facings[2].w);
}

TEST_F(ProceduralSkeletonTest, TheEyesTurnWithinTheirLimits) {
    ProceduralEyes eyes;
    EXPECT_NEAR(eyes.GetValue(0)->GetContribution(0.05f), 0.5f, 1e-6f);
    EXPECT_EQ(eyes.GetValue(0)->GetContribution(0.2f), 1.0f);
    ExpectQuaternion(eyes.ComputeRotation(), 0, 0, 0, 1);
    eyes.BindToAgent(mpHero);
    EXPECT_EQ(eyes.GetValue(2)->GetContribution(0.5f), 0.1f);
    eyes.GetValue(1)->mName = Symbol("head");

    // The origin straight below: 20 degrees down at most.
    ExpectQuaternion(eyes.ComputeRotation(), 0.173648f, 0, 0, 0.984808f);
    // The origin 60 degrees to +x at eye height: 40 at most. To -x, the other way.
    mpHero->GetNode()->SetLocalPosition({-3 * std::sin(1.0471976f), -1.6f, -3 * std::cos(1.0471976f)});
    ExpectQuaternion(eyes.ComputeRotation(), 0, 0.342020f, 0, 0.939693f);
    mpHero->GetNode()->SetLocalPosition({3 * std::sin(1.0471976f), -1.6f, -3 * std::cos(1.0471976f)});
    ExpectQuaternion(eyes.ComputeRotation(), 0, -0.342020f, 0, 0.939693f);
    // Straight ahead, so far that the square of the distance overflows: no turn.
    mpHero->GetNode()->SetLocalPosition({0, -1.6f, -1e25f});
    ExpectQuaternion(eyes.ComputeRotation(), 0, 0, 0, 1);
}

// Once the bottom scene has a camera, the eyes turn towards the camera's agent, and each value of the eyes
// takes that turn when it is evaluated.
TEST_F(ProceduralSkeletonTest, TheEyesFollowTheCameraOfTheBottomScene) {
    ProceduralEyes eyes;
    eyes.BindToAgent(mpHero);
    eyes.GetValue(1)->mName = Symbol("head");
    Agent* camera =
        mScene.CreateAgent("Camera", mhCameraClass, {3 * std::sin(0.3f), 1.6f, 3 * std::cos(0.3f)}, {}, true);
    mScene.PushCamera(camera->GetNode()->GetObject<Camera>());
    for (int i = 0; i < 3; ++i) {
        Procedural_Eyes_Value& value = *eyes.GetValue(i);
        value.ComputeValue(0.5f);
        ExpectQuaternion(value.mValue, 0, std::sin(0.15f), 0, std::cos(0.15f));
    }
}

}  // namespace
}  // namespace kestrune
