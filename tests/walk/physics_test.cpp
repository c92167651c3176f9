#include <gmock/gmock.h>

#include <limits>

#include "core/frame_clock.h"
#include "platform/clock.h"
#include "scene/agent.h"
#include "support/math_matchers.h"
#include "support/scene_fixture.h"
#include "walk/physics.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

// A scene with the agent "Ball" at the origin, the physics manager running, and frames of the given length.
class PhysicsTest : public SceneFixture {
protected:
    PhysicsTest() {
        Physics::Initialize();
        mScene.Activate();
        mpBall = mScene.CreateAgent("Ball", mhPlain, {}, {}, true);
        Step(100);
    }
    ~PhysicsTest() override {
        Physics::Shutdown();
        platform::SetClockStep(std::nullopt);
    }

    static void Step(int milliseconds) {
        platform::SetClockStep(milliseconds);
        GetFrameClock().StartFrameClock();
    }
    static void Frame() {
        GetFrameClock().UpdateFrameTimer();
        Periodic::CallAll();
    }
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    Vector3 BallPos() const { return mpBall->GetNode()->mLocalTransform.mTrans; }
    void Listen() {
        Physics::GetDoneMovingCallbacks().Add(MakeCallback(this, &PhysicsTest::First));
        Physics::GetDoneMovingCallbacks().Add(MakeCallback(this, &PhysicsTest::Second));
    }
    void First(const String& name) {
        mHeard.push_back("first " + name);
        if (mOnFirst) mOnFirst();
    }
    void Second(const String& name) { mHeard.push_back("second " + name); }

    Scene& mScene = MakeScene("room.scene");
    Agent* mpBall = nullptr;
    std::vector<String> mHeard;
    std::function<void()> mOnFirst;
};

TEST_F(PhysicsTest, AThrowWithGravityArcsOntoItsTargetAndTellsEveryCallbackOnce) {
    Listen();
    Physics::MoveAgentTo(*mpBall, {.mTarget = {2, 0, 0}, .mTime = 1, .mbDriveNode = true, .mbGravity = true});
    Frames(5);
    EXPECT_THAT(BallPos(), IsNear({1, 1.225f, 0}));
    EXPECT_THAT(Physics::GetMovingAgentPos(*mpBall), IsNear({1, 1.225f, 0}));
    EXPECT_TRUE(mHeard.empty());
    for (int frame = 0; frame < 6 && mHeard.empty(); ++frame) Frame();
    EXPECT_THAT(BallPos(), IsNear({2, 0, 0}));
    // Ended and dropped in the frame in which it was heard, though the state was made after the manager.
    EXPECT_FALSE(Physics::IsMoving(*mpBall));
    Frames(3);
    EXPECT_THAT(mHeard, ElementsAre("first Ball", "second Ball"));
}

TEST_F(PhysicsTest, ATimedDropBouncesToAQuarterAndNeverEndsBelowTheGround) {
    Step(10);
    mpBall->GetNode()->SetLocalPosition({0, 1, 0});
    Physics::MoveAgent(*mpBall, {}, {0, -Physics::kGravity, 0}, true, Physics::EndMode::eTime, 1.3f, 0.5f);
    float highestAfterBounce = 0.0f, lowest = 1.0f;
    bool bounced = false;
    while (Physics::IsMoving(*mpBall)) {
        const float before = BallPos().y;
        Frame();
        const float y = BallPos().y;
        lowest = std::min(lowest, y);
        if (y > before) bounced = true;
        if (bounced) highestAfterBounce = std::max(highestAfterBounce, y);
    }
    EXPECT_GE(lowest, -1e-4f);
    EXPECT_NEAR(highestAfterBounce, 0.25f, 0.002f);
    EXPECT_GE(BallPos().y, 0.0f);
}

// Once the hops stop shrinking they can be shorter than a frame: the ball still never sinks into the ground.
TEST_F(PhysicsTest, HopsShorterThanAFrameStayAboveTheGround) {
    for (const auto& [milliseconds, elasticity] : {std::pair{33, 0.03f}, {200, 0.5f}, {200, 0.01f}}) {
        Step(milliseconds);
        mpBall->GetNode()->SetLocalPosition({0, 1, 0});
        Physics::MoveAgent(*mpBall, {1, 0, 0}, {0, -Physics::kGravity, 0}, true, Physics::EndMode::eTime, 3,
                           elasticity);
        float lowest = 1.0f;
        while (Physics::IsMoving(*mpBall)) {
            Frame();
            lowest = std::min(lowest, BallPos().y);
        }
        EXPECT_GE(lowest, -1e-3f) << milliseconds << " ms, elasticity " << elasticity;
        EXPECT_NEAR(BallPos().x, 3.0f, 1e-3f) << milliseconds << " ms, elasticity " << elasticity;
    }
}

// The ground holds an agent that a contact leaves without speed upwards, one that starts on it, and one that
// falls without gravity; only a contact that sends it up lifts it again.
TEST_F(PhysicsTest, TheGroundHoldsWhatNoBounceLifts) {
    struct Case {
        float mHeight;
        Vector3 mVelocity;
        float mGravity, mElasticity, mHighestAfterLanding;
        Vector3 mEnd;
    };
    for (const Case& c : {Case{1, {1, -1, 0}, Physics::kGravity, 0.0f, 0, {3, 0, 0}},
                          Case{0.04f, {}, Physics::kGravity, 0.0f, 0, {0, 0, 0}},
                          Case{1, {1, -1, 0}, Physics::kGravity, -0.5f, 0, {3, 0, 0}},
                          Case{0, {1, 0, 0}, Physics::kGravity, 0.5f, 0, {3, 0, 0}},
                          Case{1, {0, -1, 0}, 0, 0.5f, 1, {0, 1, 0}}}) {
        Step(10);
        mpBall->GetNode()->SetLocalPosition({0, c.mHeight, 0});
        Physics::MoveAgent(*mpBall, c.mVelocity, {0, -c.mGravity, 0}, true, Physics::EndMode::eTime, 3,
                           c.mElasticity);
        float lowest = c.mHeight, highest = 0.0f;
        bool landed = false;
        while (Physics::IsMoving(*mpBall)) {
            Frame();
            const float y = BallPos().y;
            lowest = std::min(lowest, y);
            landed = landed || y <= 0.02f;
            if (landed) highest = std::max(highest, y);
        }
        const std::string label = "from " + std::to_string(c.mHeight) + ", elasticity " +
                                  std::to_string(c.mElasticity) + ", gravity " + std::to_string(c.mGravity);
        EXPECT_GE(lowest, -1e-3f) << label;
        EXPECT_NEAR(highest, c.mHighestAfterLanding, 0.02f) << label;
        EXPECT_THAT(BallPos(), IsNear(c.mEnd, 1e-3f)) << label;
    }
}

TEST_F(PhysicsTest, ADropTurnsAtTheGroundWithinTheFrameOfImpact) {
    Step(10);
    mpBall->GetNode()->SetLocalPosition({0, 1, 0});
    Physics::MoveAgent(*mpBall, {}, {0, -Physics::kGravity, 0}, false, Physics::EndMode::eTime, 2, 0.5f);
    Frames(45);
    // Without driving the node, only the move's own position goes. The impact comes at 0.45175 s.
    EXPECT_THAT(BallPos(), IsNear({0, 1, 0}));
    EXPECT_NEAR(Physics::GetMovingAgentPos(*mpBall).y, 1.0f - 4.9f * 0.45f * 0.45f, 1e-4f);
    Frame();
    const float since = 0.46f - 0.45175f;
    EXPECT_NEAR(Physics::GetMovingAgentPos(*mpBall).y, 2.2136f * since - 4.9f * since * since, 1e-4f);
}

TEST_F(PhysicsTest, AMoveInStoppedModeSurvivesAnUpdateWithoutTime) {
    Physics::MoveAgent(*mpBall, {1, 0, 0}, {}, true, Physics::EndMode::eStopped, 0, std::nullopt);
    // The scripts run before the periodic pass, so a move they start first gets an update of no time.
    Periodic::CallAll();
    EXPECT_TRUE(Physics::IsMoving(*mpBall));
    Frames(2);
    EXPECT_THAT(BallPos(), IsNear({0.2f, 0, 0}));
}

TEST_F(PhysicsTest, NoTimeLandsOnTheTargetAndNoSpeedStartsNothing) {
    Listen();
    Physics::MoveAgentToBySpeed(*mpBall, {.mTarget = {3, 0, 0}, .mTime = 0});
    EXPECT_FALSE(Physics::IsMoving(*mpBall));
    Physics::MoveAgentThrough(*mpBall, {.mTarget = {3, 0, 0}, .mTime = 0, .mbDriveNode = true},
                              Physics::EndMode::eStopped, 0.5f);
    Frame();
    EXPECT_THAT(BallPos(), IsNear({3, 0, 0}));
    EXPECT_FALSE(Physics::IsMoving(*mpBall));
    EXPECT_THAT(mHeard, ElementsAre("first Ball", "second Ball"));
}

// A time so short that the velocity is no finite number, as a denormal time or a speed near the largest float
// gives, lands on the target as no time does.
TEST_F(PhysicsTest, ATimeTooShortForAFiniteVelocityLandsOnTheTarget) {
    const struct {
        Vector3 mTarget;
        float mTime;
        bool mbGravity, mbBySpeed;
    } cases[] = {{{2, 1, 0}, 1e-40f, false, false},
                 {{2, 1, 0}, 1e-40f, true, false},
                 {{0.5f, 0, 0}, 3e38f, true, true}};
    for (const auto& c : cases) {
        mpBall->GetNode()->SetLocalPosition({});
        const Physics::Throw move{
            .mTarget = c.mTarget, .mTime = c.mTime, .mbDriveNode = true, .mbGravity = c.mbGravity};
        c.mbBySpeed ? Physics::MoveAgentToBySpeed(*mpBall, move) : Physics::MoveAgentTo(*mpBall, move);
        Frame();
        EXPECT_THAT(BallPos(), IsNear(c.mTarget)) << c.mTime;
        EXPECT_FALSE(Physics::IsMoving(*mpBall));
    }
}

TEST_F(PhysicsTest, AMoveToWhereTheAgentStandsStopsTheMoveButASpeedMoveKeepsIt) {
    Listen();
    Physics::MoveAgentTo(*mpBall, {.mTarget = {2, 0, 0}, .mTime = 1});
    Physics::MoveAgentToBySpeed(*mpBall, {.mTarget = {}, .mTime = 1});
    EXPECT_TRUE(Physics::IsMoving(*mpBall));
    Physics::MoveAgentTo(*mpBall, {.mTarget = {}, .mTime = 1});
    EXPECT_FALSE(Physics::IsMoving(*mpBall));
    EXPECT_TRUE(mHeard.empty());
}

// A move through a point at a speed takes the time that the distance asks: in the timed mode it ends there,
// in the stopped mode it goes on beyond it, and one through where the agent stands leaves the move under way.
TEST_F(PhysicsTest, AMoveThroughAPointAtASpeedPassesItAtTheTimeItsDistanceTakes) {
    Physics::MoveAgentThroughBySpeed(*mpBall, {.mTarget = {2, 0, 0}, .mTime = 4, .mbDriveNode = true},
                                     Physics::EndMode::eTime, std::nullopt);
    Frames(5);
    EXPECT_THAT(BallPos(), IsNear({2, 0, 0}));
    EXPECT_FALSE(Physics::IsMoving(*mpBall));

    Physics::MoveAgentThroughBySpeed(*mpBall, {.mTarget = {0, 0, 0}, .mTime = 2, .mbDriveNode = true},
                                     Physics::EndMode::eStopped, std::nullopt);
    Frames(15);
    EXPECT_THAT(BallPos(), IsNear({-1, 0, 0}));
    EXPECT_TRUE(Physics::IsMoving(*mpBall));
    Physics::MoveAgentThroughBySpeed(*mpBall, {.mTarget = BallPos(), .mTime = 2}, Physics::EndMode::eTime,
                                     std::nullopt);
    Frame();
    EXPECT_THAT(BallPos(), IsNear({-1.2f, 0, 0}));
}

TEST_F(PhysicsTest, ACallbackThatStopsItsAgentIsCalledOnceAndOneThatMovesItAgainKeepsTheNewMove) {
    Listen();
    mOnFirst = [&] { Physics::StopMovingAgent(*mpBall, true); };
    Physics::MoveAgentTo(*mpBall, {.mTarget = {1, 0, 0}, .mTime = 0.05f});
    Frame();
    EXPECT_THAT(mHeard, ElementsAre("first Ball", "second Ball"));

    mHeard.clear();
    mOnFirst = [&] {
        mOnFirst = nullptr;
        Physics::MoveAgentTo(*mpBall, {.mTarget = {3, 0, 0}, .mTime = 0.2f, .mbDriveNode = true});
    };
    Physics::MoveAgentTo(*mpBall, {.mTarget = {2, 0, 0}, .mTime = 0.05f, .mbDriveNode = true});
    Frame();
    EXPECT_TRUE(Physics::IsMoving(*mpBall));
    Frames(3);
    EXPECT_THAT(BallPos(), IsNear({3, 0, 0}));
    EXPECT_THAT(mHeard, ElementsAre("first Ball", "second Ball", "first Ball", "second Ball"));
}

TEST_F(PhysicsTest, StoppingEverythingGoesFromTheNewestAndADestroyedAgentLeavesQuietly) {
    Agent* other = mScene.CreateAgent("Other", mhPlain, {}, {}, true);
    Listen();
    Physics::MoveAgentTo(*mpBall, {.mTarget = {1, 0, 0}, .mTime = 1});
    Physics::MoveAgentTo(*other, {.mTarget = {1, 0, 0}, .mTime = 1});
    mOnFirst = [&] { Physics::StopAllMovingAgents(true); };
    Physics::StopAllMovingAgents(true);
    EXPECT_THAT(mHeard, ElementsAre("first Other", "first Ball", "second Ball", "second Other"));

    mHeard.clear();
    Physics::MoveAgentTo(*other, {.mTarget = {1, 0, 0}, .mTime = 1});
    mScene.QueueAgentDestroy(other);
    mScene.ProcessAgentDestroys();
    Frames(11);
    EXPECT_TRUE(mHeard.empty());
}

TEST_F(PhysicsTest, TheSceneTimeScaleSlowsAMove) {
    mScene.mTimeScale = 0.5f;
    Physics::MoveAgentTo(*mpBall, {.mTarget = {2, 0, 0}, .mTime = 1, .mbDriveNode = true});
    Frames(10);
    EXPECT_THAT(BallPos(), IsNear({1, 0, 0}));
    Frames(11);
    EXPECT_FALSE(Physics::IsMoving(*mpBall));
}

// A scene's time scale of no finite number holds a move where it is, rather than making its place none.
TEST_F(PhysicsTest, AMoveHoldsWhileTheSceneTimeScaleIsNoFiniteNumber) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    for (const float scale : {std::numeric_limits<float>::quiet_NaN(), kInfinity, -kInfinity}) {
        mpBall->GetNode()->SetLocalPosition({});
        Physics::MoveAgent(*mpBall, {1, 0, 0}, {}, true, Physics::EndMode::eTime, 1.0f, std::nullopt);
        Frames(5);
        const Vector3 before = BallPos();
        mScene.SetTimeScale(scale);
        Frames(3);
        EXPECT_THAT(BallPos(), IsNear(before)) << scale;
        mScene.SetTimeScale(1.0f);
        Frames(6);
        EXPECT_THAT(BallPos(), IsNear({1, 0, 0})) << scale;
    }
}

TEST_F(PhysicsTest, AMoveKeepsItsPaceAWeekIntoARun) {
    FrameClock& clock = GetFrameClock();
    const FrameClock before = clock;
    clock.SetTimeScale(10.0f);
    Step(200);
    while (clock.GetTotalTime() < 7 * 86400.0f) clock.UpdateFrameTimer();
    clock.SetTimeScale(1.0f);
    Step(10);
    Physics::MoveAgentTo(*mpBall, {.mTarget = {2, 0, 0}, .mTime = 1, .mbDriveNode = true});
    // There a float total time moves in sixteenths of a second.
    Frames(47);
    EXPECT_THAT(BallPos(), IsNear({0.94f, 0, 0}));
    Frames(54);
    EXPECT_FALSE(Physics::IsMoving(*mpBall));
    clock = before;
}

TEST(PhysicsEndMode, OnlyTimeInAnyCaseIsTimeMode) {
    for (const auto& [text, mode] : {std::pair{"time", Physics::EndMode::eTime},
                                     {"TiMe", Physics::EndMode::eTime},
                                     {"stopped", Physics::EndMode::eStopped},
                                     {"", Physics::EndMode::eStopped},
                                     {"times", Physics::EndMode::eStopped}})
        EXPECT_EQ(Physics::EndModeFromText(text), mode) << text;
}

}  // namespace
}  // namespace kestrune
