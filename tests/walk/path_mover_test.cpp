#include <gmock/gmock.h>

#include <limits>

#include "scene/agent.h"
#include "support/scene_fixture.h"
#include "support/walk_fixture.h"
#include "walk/path_mover.h"

namespace kestrune {
namespace {

// A room whose floor runs from x = 0 to 4 and z = 0 to 2, with the walker Hero at (0.5, 0, 0.5) and frames
// of 0.1 s.
class PathMoverTest : public SceneFixture {
public:
    void Hear(PlaybackController* controller) { mCompleted.push_back(controller); }

protected:
    PathMoverTest() {
        mScene.Activate();
        mScene.SetWalkBoxes(mWalking.mhFloor);
        mpHero = mScene.CreateAgent("Hero", mWalking.mhWalker, At(0.5f, 0.5f), {}, true);
        mpMover = &mpHero->GetNode()->GetOrCreateObject<PathMover>();
        mpMover->SetAgent(mpHero);
    }

    Vector3 HeroPos() const { return mpHero->GetWorldPosition(); }
    Vector3 Facing() const { return mpHero->GetWorldTransform().mRot * Vector3::kUnitZ; }
    // Frames until the walk ends, at most the given number.
    int WalkFrames(int limit) {
        int frames = 0;
        while (mpMover->IsPathing() && frames < limit) {
            WalkingModules::Frame();
            ++frames;
        }
        return frames;
    }
    Scene& mScene = MakeScene("room.scene");
    WalkingModules mWalking{mCache, {"....", "...."}, 100};
    Agent* mpHero = nullptr;
    PathMover* mpMover = nullptr;
    std::vector<PlaybackController*> mCompleted;
};

TEST_F(PathMoverTest, AWalkWithoutAnimatorGoesAUnitASecondAndTurnsTowardItsWay) {
    const Ptr<PlaybackController> walk = mpMover->PathToPos(At(3.5f, 0.5f));
    ASSERT_TRUE(walk);
    EXPECT_TRUE(mpMover->IsPathing());
    EXPECT_NEAR(mpMover->GetDistanceRemaining(), 3.0f, 1e-4f);
    walk->mCompletionCallbacks.Add(MakeCallback(this, &PathMoverTest::Hear));
    WalkingModules::Frames(11);
    EXPECT_NEAR(HeroPos().x, 1.5f, 0.11f);
    // The turn is damped: min(1, 12.5 x 0.1) turns all the way at once.
    EXPECT_THAT(Facing(), IsNear({1, 0, 0}, 1e-3f));
    EXPECT_LT(WalkFrames(40), 40);
    EXPECT_THAT(HeroPos(), IsNear(At(3.5f, 0.5f), 1e-3f));
    EXPECT_THAT(mCompleted, testing::ElementsAre(walk.Get()));
    // The whole last step counts as walked.
    const float traveled = mpHero->GetProps()->Get<float>(kDistanceTraveled);
    EXPECT_GE(traveled, 3.0f);
    EXPECT_LT(traveled, 3.11f);
}

// An agent that names walk boxes of its own walks on them rather than on its scene's: here around a corner
// that the scene's floor does not have, where the scene's floor goes straight.
TEST_F(PathMoverTest, AnAgentWithWalkBoxesOfItsOwnWalksOnThem) {
    const Handle<WalkBoxes> own =
        mCache.CacheObject("own.wbox", std::make_unique<WalkBoxes>(Grid({"....", "###."})));
    mpHero->GetProps()->Set(kWalkAnimatorWalkBoxes, own);
    ASSERT_TRUE(mpMover->PathToPos(At(3.5f, 1.5f)));
    EXPECT_GT(mpMover->GetDistanceRemaining(), std::hypot(2.5f, 0.5f) + std::hypot(0.5f, 0.5f) - 1e-3f);
    EXPECT_LT(WalkFrames(60), 60);
    EXPECT_THAT(HeroPos(), IsNear(At(3.5f, 1.5f), 1e-3f));
}

TEST_F(PathMoverTest, AWalkStopsAtTheMaximumPathLengthAndTheScaleSpeedsItUp) {
    mpHero->GetProps()->Set(kMaxPathLength, 1.0f);
    WalkingModules::Frame();
    mpMover->mScale = 2.0f;
    ASSERT_TRUE(mpMover->PathToPos(At(3.5f, 0.5f)));
    EXPECT_LE(WalkFrames(20), 7);
    EXPECT_THAT(HeroPos(), IsNear(At(1.5f, 0.5f), 1e-3f));
}

// While its scene's time scale is no finite number, as a script's division by zero makes it, the walk stands
// still, and it goes on to its end once the scale is a number again.
TEST_F(PathMoverTest, AWalkStandsStillWhileItsScenesTimeScaleIsNoFiniteNumber) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    for (const float scale : {std::numeric_limits<float>::quiet_NaN(), kInfinity, -kInfinity}) {
        mpHero->GetNode()->SetLocalPosition(At(0.5f, 0.5f));
        ASSERT_TRUE(mpMover->PathToPos(At(3.5f, 0.5f)));
        WalkingModules::Frames(3);
        const float remaining = mpMover->GetDistanceRemaining();
        mScene.SetTimeScale(scale);
        WalkingModules::Frames(3);
        EXPECT_EQ(mpMover->GetDistanceRemaining(), remaining) << scale;
        EXPECT_TRUE(IsFinite(HeroPos())) << scale;
        mScene.SetTimeScale(1.0f);
        EXPECT_LT(WalkFrames(40), 40) << scale;
        EXPECT_THAT(HeroPos(), IsNear(At(3.5f, 0.5f), 1e-3f)) << scale;
    }
}

TEST_F(PathMoverTest, AWalkOfNoLengthStartsNothingAndANewWalkEndsTheOldOne) {
    EXPECT_FALSE(mpMover->PathToPos(HeroPos()));
    EXPECT_EQ(CountLines("Failed to find path..."), 1);
    // Beyond the floor the walk goes as near as it can, and does not count as reaching the target.
    ASSERT_TRUE(mpMover->PathToPos(At(9, 0.5f)));
    EXPECT_THAT(mpMover->GetPath()->mEnd, IsNear(At(4, 0.5f), 1e-3f));
    EXPECT_FALSE(mpMover->GetPath()->ReachesDestination());
    const Ptr<PlaybackController> first = mpMover->PathToPos(At(3.5f, 1.5f));
    ASSERT_TRUE(first);
    first->mCompletionCallbacks.Add(MakeCallback(this, &PathMoverTest::Hear));
    WalkingModules::Frames(3);
    const Ptr<PlaybackController> second = mpMover->PathToPos(At(0.5f, 1.5f));
    EXPECT_THAT(mCompleted, testing::ElementsAre(first.Get()));
    ASSERT_TRUE(second);
    mpMover->SetPath(nullptr);
    EXPECT_FALSE(mpMover->IsPathing());
    EXPECT_EQ(mpMover->GetController(), nullptr);
}

TEST_F(PathMoverTest, AnAgentDestroyedOnItsWayStillWakesWhoeverWaits) {
    const Ptr<PlaybackController> walk = mpMover->PathToPos(At(3.5f, 0.5f));
    ASSERT_TRUE(walk);
    walk->mCompletionCallbacks.Add(MakeCallback(this, &PathMoverTest::Hear));
    WalkingModules::Frames(2);
    mScene.QueueAgentDestroy(mpHero);
    mScene.ProcessAgentDestroys();
    EXPECT_THAT(mCompleted, testing::ElementsAre(walk.Get()));
    WalkingModules::Frames(2);
}

// The walk boxes may load as a walk begins, and the load may run the loading call, whose script may remove
// the agent and its mover with it: no walk begins.
TEST_F(PathMoverTest, AWalkWhoseWalkBoxesLoadAsTheAgentIsRemovedBeginsNothing) {
    const WalkBoxes far = Grid({"....", "...."});
    WriteResource("far.wbox", far);
    mpHero->GetProps()->Set(kWalkAnimatorWalkBoxes, Handle<WalkBoxes>("far.wbox"));
    {
        const AgentsRemovedAtLoad removing(mCache, mScene, {"Hero"});
        EXPECT_FALSE(mpMover->PathToPos(At(3.5f, 0.5f)));
    }
    EXPECT_TRUE(Handle<WalkBoxes>("far.wbox").IsLoaded());
    EXPECT_FALSE(Agent::FindAgent("Hero"));
    WalkingModules::Frames(2);
}

}  // namespace
}  // namespace kestrune
