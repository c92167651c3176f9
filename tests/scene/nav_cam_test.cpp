#include <gmock/gmock.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

#include "anim/keyframed_value.h"
#include "platform/clock.h"
#include "scene/animation_manager.h"
#include "scene/mover.h"
#include "scene/nav_cam.h"
#include "scene/node.h"
#include "support/math_matchers.h"
#include "support/scene_fixture.h"

namespace kestrune {
namespace {

constexpr Symbol kMode{"NavCam - Mode"};
constexpr Symbol kTarget{"NavCam - Target Agent"};
constexpr Symbol kHome{"NavCam - Home Position"};
constexpr Symbol kOrbitOffset{"NavCam - Orbit Offset"};
constexpr Symbol kResetOnActivate{"NavCam - Reset on Activate"};
constexpr Symbol kTargetOffset{"NavCam - Target Offset"};

// A track of the animated agent's own node, with these keys.
template <class T>
void AddNodeTrack(Animation& animation, std::initializer_list<std::pair<float, T>> keys) {
    auto track = std::make_unique<KeyframedValue<T>>();
    track->mName = Symbol("absoluteNode");
    track->SetKind(AnimationValueInterfaceBase::kNode);
    for (const auto& [time, value] : keys) track->SetValue(time, value, eTangentKnot);
    animation.AddValue(std::move(track));
}

// A scene with a navigated camera agent "cam" at the origin, its camera pushed, and frames of 0.1 s.
class NavCamTest : public SceneFixture {
protected:
    NavCamTest() {
        mScene.Activate();
        mpCamera = mScene.CreateAgent("cam", mhNavClass, {}, {}, true);
        mScene.PushCamera(mpCamera->GetNode()->GetObject<Camera>());
    }

    NavCam& Nav() { return *mpCamera->GetNode()->GetObject<NavCam>(); }
    PropertySet& Props() { return *mpCamera->GetProps(); }

    static void Frame() { CameraFrames::Frame(); }

    // The camera orbits a new agent "target" there at a distance of 2, from +x.
    Agent* OrbitTargetAt(const Vector3& position) {
        Agent* target = mScene.CreateAgent("target", mhPlain, position, {}, true);
        Props().Set(kMode, NavCam::EnumMode(NavCam::eOrbit));
        Props().Set(kTarget, target->GetName());
        Props().Set(kTargetOffset, Vector3{});
        Props().Set(kOrbitOffset, Polar{2.0f, 1.5707964f, 0.0f});
        return target;
    }

    Vector3 Position() { return mpCamera->GetWorldPosition(); }
    Vector3 Facing() { return mpCamera->GetWorldTransform().mRot * Vector3::kUnitZ; }

    void FollowDolly(float keysEnd, float targetTime);
    // The dolly, given that length, is let go and followed afresh, and its next motion snaps.
    void RefollowDolly(float length) {
        mhDolly.GetObject()->mLength = length;
        AnimOrChore followed;
        followed.SetAnimation(mhDolly);
        Props().Set(Symbol("NavCam - Animation"), AnimOrChore());
        Frame();
        Props().Set(Symbol("NavCam - Animation"), followed);
        Frame();
        Nav().Settle(true);
    }

    // The dolly's facing, which counts the poses that are asked of it.
    class CountedFacing final : public AnimatedValueInterface<Quaternion> {
    public:
        explicit CountedFacing(std::int64_t& count) : mCount(count) {}
        void ComputeValue(float) override { ++mCount; }

    private:
        std::int64_t& mCount;
    };
    std::int64_t mFacingPoses = 0;

    Scene& mScene = MakeScene("room.scene");
    Handle<PropertySet> mhNavClass = MakeNavigatedCameraClass(mCache, mhCameraClass);
    Handle<Animation> mhDolly;
    Agent* mpCamera = nullptr;
    CameraFrames mFrames;
};

TEST_F(NavCamTest, OnlyAgentsWithBothModulesAreNavigated) {
    Agent* plainCamera = mScene.CreateAgent("plain", mhCameraClass, {}, {}, true);
    EXPECT_EQ(plainCamera->GetNode()->GetObject<NavCam>(), nullptr);
    ASSERT_NE(mpCamera->GetNode()->GetObject<NavCam>(), nullptr);
    EXPECT_NE(mpCamera->GetNode()->GetObject<AnimationManager>(), nullptr);
    EXPECT_NE(mpCamera->GetNode()->GetObject<Mover>(), nullptr);
}

TEST_F(NavCamTest, AnOrbitSnapsAroundItsTargetAndSettles) {
    OrbitTargetAt({});
    Frame();
    Frame();
    EXPECT_THAT(Position(), IsNear({2, 0, 0}));
    EXPECT_THAT(Facing(), IsNear({-1, 0, 0}));
    EXPECT_FALSE(Nav().IsMoving());
}

// An orbit around a target that stands at no number has no goal: the camera stays where it is, and orbits the
// target again once it stands somewhere.
TEST_F(NavCamTest, AnOrbitAroundATargetAtNoNumberWaitsForItsPlace) {
    Agent* target = OrbitTargetAt({std::nanf(""), 0, 0});
    Frame();
    Frame();
    EXPECT_THAT(Position(), IsNear({0, 0, 0}));
    target->GetNode()->SetWorldPosition({1, 0, 0});
    for (int frame = 0; frame < 60; ++frame) Frame();
    EXPECT_THAT(Position(), IsNear({3, 0, 0}, 0.1f));
    EXPECT_THAT(Facing(), IsNear({-1, 0, 0}, 0.05f));
}

// A relative orbit turns with its target; a plain one keeps the world's directions.
TEST_F(NavCamTest, ARelativeOrbitTurnsWithItsTarget) {
    Agent* target = OrbitTargetAt({1, 0, 0});
    target->GetNode()->SetLocalRotation(Quaternion::FromAxisAngle({0, 1, 0}, 1.5707964f));
    for (const bool relative : {false, true, false}) {
        SCOPED_TRACE(relative ? "relative" : "in the world");
        Props().Set(kNavCamOrbitRelative, relative);
        Frame();
        Nav().Settle(true);
        EXPECT_THAT(Position(), IsNear(relative ? Vector3{1, 0, -2} : Vector3{3, 0, 0}));
    }
}

// A navigated camera works only while it is its scene's current camera, unless it is always active. Left
// and taken again, it glides from where it stood, or stands at its goal at once where it resets on
// activation.
TEST_F(NavCamTest, ACameraThatIsNotTheScenesCurrentOneStandsUntilItIsAgain) {
    struct Case {
        bool alwaysActive, resetOnActivate;
        // Where the camera stands while another is current, and in the first frame back, along the way from
        // its place to its place after the target has moved.
        float whileLeft, firstFrameBack;
    };
    const Case cases[] = {{false, true, 0.0f, 1.0f}, {false, false, 0.0f, 0.5f}, {true, false, 1.0f, 1.0f}};
    Agent* target = OrbitTargetAt({});
    float at = 0.0f;
    for (const auto& [alwaysActive, resetOnActivate, whileLeft, firstFrameBack] : cases) {
        SCOPED_TRACE(testing::Message() << alwaysActive << resetOnActivate);
        Props().Set(kResetOnActivate, resetOnActivate);
        Props().Set(kNavCamAlwaysActive, alwaysActive);
        for (int frame = 0; frame < 60; ++frame) Frame();
        const Vector3 from = Position();
        ASSERT_THAT(from, IsNear({at + 2, 0, 0}, 0.1f));
        const Vector3 to{at + 12, 0, 0};

        Agent* other = mScene.CreateAgent("other", mhCameraClass, {0, 5, 0}, {}, true);
        mScene.PushCamera(other->GetNode()->GetObject<Camera>());
        // Behind the camera, which must move to see it.
        target->GetNode()->SetWorldPosition({at + 10, 0, 0});
        for (int frame = 0; frame < 60; ++frame) Frame();
        EXPECT_THAT(Position(), IsNear(from + (to - from) * whileLeft, 0.01f));

        mScene.QueueAgentDestroy(other);
        mScene.ProcessAgentDestroys();
        Frame();
        EXPECT_THAT(Position(), IsNear(from + (to - from) * firstFrameBack, 0.01f));
        at += 10;
    }
}

TEST_F(NavCamTest, AConversationCameraStandsTowardTheReferenceAgent) {
    mScene.CreateAgent("cam_nav", mhPlain, {0, 0, 10}, {}, true);
    Props().Set(kMode, NavCam::EnumMode(NavCam::eDynamicConversationCamera));
    Frame();
    Frame();
    EXPECT_THAT(Position(), IsNear({0, 0, 2}));
}

// The glide halves what is left at a dampen of 5 and frames of 0.1 s, and a scene time scale of 0 stops it.
TEST_F(NavCamTest, AGlideHalvesTheDistanceEachFrameUntilItSettles) {
    Props().Set(kResetOnActivate, false);
    Props().Set(kHome, Vector3{4, 0, 0});
    Frame();
    Nav().Settle(false);
    Agent* target = mScene.CreateAgent("far", mhPlain, {40, 0, 5}, {}, true);
    Props().Set(kTarget, target->GetName());
    std::vector<float> xs;
    int settledAt = 0;
    for (int step = 1; step <= 8; ++step) {
        Frame();
        xs.push_back(Position().x);
        if (!settledAt && !Nav().IsMoving()) settledAt = step;
    }
    EXPECT_THAT(std::vector(xs.begin(), xs.begin() + 6),
                testing::Pointwise(testing::FloatNear(1e-4f), {2.0f, 3.0f, 3.5f, 3.75f, 3.875f, 3.9375f}));
    EXPECT_EQ(settledAt, 6);

    const Vector3 before = Position();
    mScene.SetTimeScale(0.0f);
    Props().Set(kHome, Vector3{-4, 0, 0});
    Frame();
    Frame();
    EXPECT_THAT(Position(), IsNear(before));
}

// A camera of no mode is navigated no more: it stands where it is, with a home and a target off the screen.
TEST_F(NavCamTest, ACameraOfNoModeStandsWhereItIs) {
    Props().Set(kMode, NavCam::EnumMode(NavCam::eNone));
    Props().Set(kHome, Vector3{4, 0, 0});
    Agent* target = mScene.CreateAgent("far", mhPlain, {40, 0, 5}, {}, true);
    Props().Set(kTarget, target->GetName());
    for (int frame = 0; frame < 10; ++frame) Frame();
    EXPECT_THAT(Position(), IsNear({0, 0, 0}));
    EXPECT_THAT(Facing(), IsNear({0, 0, 1}));
}

// A target that no agent is yet is named once, and looked for again when its key is set again.
TEST_F(NavCamTest, AMissingTargetIsNamedOnceAndFoundWhenItsKeyIsSetAgain) {
    Props().Set(kMode, NavCam::EnumMode(NavCam::eLookAt));
    Props().Set(Symbol("NavCam - Dampen"), 0.0f);
    Props().Set(kTargetOffset, Vector3{});
    Props().Set(kTarget, String("ghost"));
    for (int frame = 0; frame < 5; ++frame) Frame();
    EXPECT_EQ(CountLines("NavCam::PeriodicCall: Unable to find \"ghost\""), 1);
    mScene.CreateAgent("ghost", mhPlain, {5, 0, 5}, {}, true);
    Frame();
    EXPECT_THAT(Facing(), IsNear({0, 0, 1}));
    Props().Set(kTarget, String("ghost"));
    Frame();
    EXPECT_THAT(Facing(), IsNear(Vector3{1, 0, 1}.Normalized(), 1e-3f));
}

// A glide of more than the whole way in one frame would overshoot and swing.
TEST_F(NavCamTest, ASlowFrameTakesTheCameraToItsGoalWithoutOvershooting) {
    Props().Set(kResetOnActivate, false);
    Props().Set(Symbol("NavCam - Dampen"), 10.0f);
    Props().Set(kHome, Vector3{4, 0, 0});
    Frame();
    Agent* target = mScene.CreateAgent("far", mhPlain, {40, 0, 5}, {}, true);
    Props().Set(kTarget, target->GetName());
    platform::SetClockStep(200);
    Frame();
    Frame();
    EXPECT_THAT(Position(), IsNear({4, 0, 0}));
    Frame();
    EXPECT_THAT(Position(), IsNear({4, 0, 0}));
    EXPECT_FALSE(Nav().IsMoving());
}

// A dolly "dolly.anm" as long as its keys, along x at 10 units a second from x = 0 up to `keysEnd`, facing +z
// all the way, followed in tracking mode, with the target "target" where the dolly is at `targetTime`, 5
// ahead.
void NavCamTest::FollowDolly(float keysEnd, float targetTime) {
    const Handle<Animation> hDolly = CacheNew<Animation>("dolly.anm");
    Animation& dolly = *hDolly.GetObject();
    AddNodeTrack<Vector3>(dolly, {{0.0f, Vector3{}}, {keysEnd, Vector3{10.0f * keysEnd, 0, 0}}});
    auto rotation = std::make_unique<CountedFacing>(mFacingPoses);
    rotation->mName = Symbol("absoluteNode");
    rotation->SetKind(AnimationValueInterfaceBase::kNode);
    dolly.AddValue(std::move(rotation));
    dolly.mLength = keysEnd;
    Agent* target = mScene.CreateAgent("target", mhPlain, {10.0f * targetTime, 0, 5}, {}, true);
    Props().Set(kTarget, target->GetName());
    Props().Set(kTargetOffset, Vector3{});
    Props().Set(kMode, NavCam::EnumMode(NavCam::eAnimation_Track));
    mhDolly = hDolly;
}

// Tracking takes the pose that looks straight at the target, and an animation of no length answers time 0.
TEST_F(NavCamTest, TrackingTakesThePoseThatFramesTheTargetBest) {
    FollowDolly(1.0f, 0.6f);
    for (const float length : {1.0f, 0.0f}) {
        RefollowDolly(length);
        Frame();
        EXPECT_NEAR(Position().x, length > 0.0f ? 6.0f : 0.0f, 1e-3f) << length;
        EXPECT_THAT(Facing(), IsNear({0, 0, 1}));
    }
}

// A camera that takes its position from the tracking pose turns to look at its aim from there, wherever the
// pose itself faces.
TEST_F(NavCamTest, APoseTrackedForItsPositionLooksAtTheAim) {
    FollowDolly(1.0f, 0.6f);
    Agent::FindAgent("target")->GetNode()->SetLocalPosition({6, 3, 5});
    Props().Set(kMode, NavCam::EnumMode(NavCam::eAnimation_Pos_ProceduralLookAt));
    RefollowDolly(1.0f);
    Frame();
    EXPECT_THAT(Position(), IsNear({6, 0, 0}, 1e-3f));
    EXPECT_THAT(Facing(), IsNear(Vector3{0, 3, 5} * (1.0f / std::sqrt(34.0f)), 1e-3f));
}

// The animation's field of view drives the camera's, snapped at once; an animation without the placement of
// its node is named.
TEST_F(NavCamTest, TheAnimationsFieldOfViewDrivesTheCamerasAndOneWithoutPlacementIsNamed) {
    FollowDolly(1.0f, 0.6f);
    auto fieldOfView = std::make_unique<KeyframedValue<float>>();
    fieldOfView->mName = Symbol("Field of View");
    fieldOfView->SetValue(0.0f, 30.0f, eTangentKnot);
    mhDolly.GetObject()->AddValue(std::move(fieldOfView));
    RefollowDolly(1.0f);
    Frame();
    EXPECT_NEAR(Props().Get<float>(Symbol("Field of View")), 30.0f, 1e-3f);
    EXPECT_EQ(mConsole.GetText().find("does not have"), std::string::npos);

    const Handle<Animation> still = CacheNew<Animation>("still.anm");
    still.GetObject()->mLength = 1.0f;
    AnimOrChore followed;
    followed.SetAnimation(still);
    Props().Set(Symbol("NavCam - Animation"), followed);
    Frame();
    EXPECT_THAT(mConsole.GetText(),
                testing::HasSubstr("NavCam::SetAnimation:\"still.anm\" does not have absoulte position and "
                                   "rotations data!\n"));
}

// A dolly that a script reads again while the camera follows it is followed afresh.
TEST_F(NavCamTest, ADollyReadAgainWhileFollowedIsFollowedAfresh) {
    FollowDolly(1.0f, 0.6f);
    RefollowDolly(1.0f);
    Animation raised;
    raised.mLength = 1.0f;
    AddNodeTrack<Vector3>(raised, {{0.0f, Vector3{0, 1, 0}}, {1.0f, Vector3{10, 1, 0}}});
    AddNodeTrack<Quaternion>(raised, {{0.0f, Quaternion()}});
    WriteResource("dolly.anm", raised);
    ASSERT_TRUE(mhDolly.Revert());
    Frame();
    Nav().Settle(true);
    Frame();
    EXPECT_NEAR(Position().y, 1.0f, 1e-3f);
}

// The camera's animation loads as its key changes, or as the camera is set up with it, and the load may run
// the loading call, whose script may remove the camera agent and its navigation with it: nothing is done with
// them after. An animation that the cache let go of loads only as the camera takes it to follow.
TEST_F(NavCamTest, ACameraThatTheLoadOfItsAnimationRemovesIsLeftAlone) {
    Animation dolly;
    dolly.mLength = 1.0f;
    AddNodeTrack<Vector3>(dolly, {{0.0f, Vector3{}}});
    AddNodeTrack<Quaternion>(dolly, {{0.0f, Quaternion()}});
    enum Way { kKeyChanges, kLetGoKeyChanges, kSetUp };
    for (const Way way : {kKeyChanges, kLetGoKeyChanges, kSetUp}) {
        const char* const names[] = {"far_dolly.anm", "let_go_dolly.anm", "far_start.anm"};
        const String file = names[way];
        SCOPED_TRACE(file);
        if (way == kLetGoKeyChanges) {
            // The camera is made again after the first case removed it.
            mpCamera = mScene.CreateAgent("cam", mhNavClass, {}, {}, true);
            ASSERT_TRUE(mpCamera);
        }
        WriteResource(file, dolly);
        if (way == kLetGoKeyChanges) {
            ASSERT_TRUE(Handle<Animation>(file).GetObject());
            ASSERT_TRUE(Handle<Animation>(file).Unload());
        }
        AnimOrChore followed;
        followed.SetAnimation(Handle<Animation>(file));
        if (way == kSetUp) {
            const Handle<PropertySet> follower = CacheNew<PropertySet>("far_follower.prop");
            follower.GetObject()->AddParent(mhNavClass);
            follower.GetObject()->Set(Symbol("NavCam - Animation"), followed);
            const AgentsRemovedAtLoad removing(mCache, mScene, {"cam"});
            EXPECT_FALSE(mScene.CreateAgent("cam", follower, {}, {}, true));
        } else {
            const AgentsRemovedAtLoad removing(mCache, mScene, {"cam"});
            Props().Set(Symbol("NavCam - Animation"), followed);
            PropertySet::ProcessModifiedList();
        }
        EXPECT_TRUE(Handle<Animation>(file).IsLoaded());
        EXPECT_FALSE(Agent::FindAgent("cam"));
        Frame();
    }
}

// Late in a long animation the finest steps no longer move a time in single precision: the search ends with
// the finest pose that it can tell apart.
TEST_F(NavCamTest, TrackingLateInALongAnimationEnds) {
    FollowDolly(8192.0f, 6000.25f);
    AnimOrChore followed;
    followed.SetAnimation(mhDolly);
    Props().Set(Symbol("NavCam - Animation"), followed);
    Frame();
    Nav().Settle(true);
    Frame();
    EXPECT_NEAR(Position().x, 60002.5f, 0.05f);
}

// An animation of an absurd length, as a damaged file may give, is searched in a bounded number of poses each
// frame: its first pass is coarser, and the finer passes around the best of it still find the pose.
TEST_F(NavCamTest, TrackingAnAbsurdlyLongAnimationAsksFewPosesAFrame) {
    FollowDolly(1e9f, 6e8f);
    for (const float length : {1e9f, std::numeric_limits<float>::max(), HUGE_VALF}) {
        RefollowDolly(length);
        mFacingPoses = 0;
        Frame();
        EXPECT_LT(mFacingPoses, 200000) << length;
        // Times there are 64 s apart, and a pass adds up some 80 steps of them.
        if (length == 1e9f) {
            EXPECT_NEAR(Position().x, 6e9f, 1e5f);
        }
    }
}

// A camera that rides on another agent, here one that is turned, stands where its goal is in the world and
// looks at its aim from there: the mover places it in its parent's frame. The placement that the scene keeps
// for it, and that of an animation that it follows, are in that frame too.
TEST_F(NavCamTest, ACameraOnAnotherAgentStandsAndLooksWhereTheWorldSays) {
    Agent* cart = mScene.CreateAgent("cart", mhPlain, {10, 0, 0}, {}, true);
    cart->GetNode()->SetLocalRotation(Quaternion::FromAxisAngle(Vector3::kUnitY, 1.5707964f));
    mpCamera->GetNode()->AttachTo(cart->GetNode(), true);
    Agent* target = mScene.CreateAgent("target", mhPlain, {12, 0, 5}, {}, true);
    Props().Set(kTarget, target->GetName());
    Props().Set(kTargetOffset, Vector3{});
    Props().Set(kHome, Vector3{0, 0, 2});
    PropertySet& placement = *mpCamera->GetSceneProperties().GetObject();
    placement.Set(kSceneStartPosition, Vector3{2, 0, 0});
    placement.Set(kSceneStartQuaterion, Quaternion());
    Animation& pose = *CacheNew<Animation>("pose.anm").GetObject();
    AddNodeTrack<Vector3>(pose, {{0.0f, Vector3{0, 0, -3}}});
    AddNodeTrack<Quaternion>(pose, {{0.0f, Quaternion()}});
    AnimOrChore followed;
    followed.SetAnimation(Handle<Animation>("pose.anm"));
    Props().Set(Symbol("NavCam - Animation"), followed);
    const struct {
        NavCam::Mode mMode;
        Vector3 mPosition;
        Vector3 mFacing;
    } kCases[] = {
        // The home 2 along the cart's z, which is the world's x.
        {NavCam::eLookAt, {12, 0, 0}, {0, 0, 1}},
        // 2 along the cart's x, which is the world's -z, facing along the cart's z.
        {NavCam::eScenePosition, {10, 0, -2}, {1, 0, 0}},
        {NavCam::eAnimation_Time, {7, 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : kCases) {
        Props().Set(kMode, NavCam::EnumMode(c.mMode));
        Frame();
        Nav().Settle(true);
        for (int frame = 0; frame < 60; ++frame) Frame();
        EXPECT_THAT(Position(), IsNear(c.mPosition, 1e-3f)) << c.mMode;
        EXPECT_THAT(Facing(), IsNear(c.mFacing, 1e-3f)) << c.mMode;
        EXPECT_FALSE(Nav().IsMoving()) << c.mMode;
    }
}

}  // namespace

// A camera looks where its target's animation puts it in the frame, though the target's own mover places it
// only after the cameras have moved.
TEST_F(NavCamTest, ALookAtAimsWhereTheTargetsAnimationPlacesItInTheFrame) {
    Agent* target = mScene.CreateAgent("target", mhPlain, {0, 0, 5}, {}, true);
    Props().Set(kMode, NavCam::EnumMode(NavCam::eLookAt));
    Props().Set(kTarget, target->GetName());
    Props().Set(kTargetOffset, Vector3{});
    Props().Set(Symbol("NavCam - Dampen"), 0.0f);
    Frame();
    ASSERT_THAT(Facing(), IsNear({0, 0, 1}, 1e-3f));

    const Handle<Animation> step = CacheNew<Animation>("step.anm");
    step.GetObject()->mLength = 1.0f;
    AddNodeTrack<Vector3>(*step.GetObject(), {{0.0f, Vector3{5, 0, 5}}});
    AnimationManager& manager = target->GetNode()->GetOrCreateObject<AnimationManager>();
    manager.SetAgent(target);
    const Ptr<PlaybackController> controller = MakeController(1.0f);
    manager.ApplyAnimation(*controller, *step.GetObject(), AnimationManager::kApplyAll);
    controller->Play();
    Frame();
    EXPECT_THAT(Facing(), IsNear(Vector3{1, 0, 1}.Normalized(), 1e-3f));
}

// A look-at turns the camera to its aim when it starts, and again when the aim leaves the middle of the
// picture; the glide ends within the least turn that is worth making.
TEST_F(NavCamTest, ALookAtTurnsToItsAimAndFollowsItOutOfTheMiddleAndBehindItself) {
    Agent* target = mScene.CreateAgent("target", mhPlain, {0, -1.3f, 5}, {}, true);
    Props().Set(kMode, NavCam::EnumMode(NavCam::eLookAt));
    Props().Set(kTarget, target->GetName());
    Props().Set(kTargetOffset, Vector3{0, 1.1f, 0});
    for (int frame = 0; frame < 30; ++frame) Frame();
    EXPECT_THAT(Facing(), IsNear(Vector3{0, -0.2f, 5}.Normalized(), 1e-3f));

    target->GetNode()->SetWorldPosition({0, -5, 5});
    for (int frame = 0; frame < 60; ++frame) Frame();
    const float turnLeft = std::acos(Dot(Facing(), Vector3{0, -3.9f, 5}.Normalized())) / kRadiansPerDegree;
    EXPECT_LT(turnLeft, 2.0f);
    EXPECT_FALSE(Nav().IsMoving());

    // An aim straight behind the camera is off the screen, though its mirror image lies in the middle.
    const Vector3 behind = Facing() * -5.0f;
    target->GetNode()->SetWorldPosition(behind - Vector3{0, 1.1f, 0});
    for (int frame = 0; frame < 60; ++frame) Frame();
    const float turnedAway = std::acos(Dot(Facing(), behind.Normalized())) / kRadiansPerDegree;
    EXPECT_LT(turnedAway, 2.0f);
}

}  // namespace kestrune
