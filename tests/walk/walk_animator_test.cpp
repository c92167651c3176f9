#include <gmock/gmock.h>

#include "anim/animated_value.h"
#include "scene/agent.h"
#include "support/scene_fixture.h"
#include "support/walk_fixture.h"

namespace kestrune {
namespace {

constexpr Symbol kRelativeNode{"relativeNode"};

// The walker Hero at the origin, a walk "walk.anm" whose stride moves 2 units a second forward, an idle
// "idle.anm" of 2 s, and frames of 0.025 s.
class WalkAnimatorTest : public SceneFixture {
protected:
    WalkAnimatorTest() {
        mScene.Activate();
        auto walk = std::make_unique<Animation>();
        walk->mLength = 1.0f;
        auto stride = std::make_unique<SingleValue<Vector3>>();
        stride->mName = kRelativeNode;
        stride->mValue = {0, 0, 2};
        walk->AddValue(std::move(stride));
        mhWalk = mCache.CacheObject("walk.anm", std::move(walk));
        auto idle = std::make_unique<Animation>();
        idle->mLength = 2.0f;
        mhIdle = mCache.CacheObject("idle.anm", std::move(idle));
        mpHero = mScene.CreateAgent("Hero", mWalking.mhWalker, {}, {}, true);
    }

    static AnimOrChore Named(const Handle<Animation>& animation) {
        AnimOrChore value;
        value.SetAnimation(animation);
        return value;
    }
    WalkAnimator& Animator() const { return *mpHero->GetNode()->GetObject<WalkAnimator>(); }
    PlaybackController& Forward() const { return *Animator().GetForwardController(); }
    PropertySet& Props() const { return *mpHero->GetProps(); }
    // The agent goes the distance along its own z axis in one frame.
    void Step(float distance) {
        Node& node = *mpHero->GetNode();
        node.SetLocalPosition(node.mLocalTransform.mTrans + Vector3{0, 0, distance});
        WalkingModules::Frame();
    }

    Scene& mScene = MakeScene("room.scene");
    WalkingModules mWalking{mCache, {"."}, 25};
    Handle<Animation> mhWalk, mhIdle;
    Agent* mpHero = nullptr;
};

TEST_F(WalkAnimatorTest, TheStrideSetsTheRateAndTheWalkFadesInAndOut) {
    Props().Set(kWalkAnimationForward, Named(mhWalk));
    WalkingModules::Frame();
    ASSERT_EQ(Animator().GetForwardAnimation(), mhWalk.GetObject());
    EXPECT_FALSE(Forward().IsRootPlaying());
    std::vector<float> contributions;
    for (int i = 0; i < 5; ++i) {
        Step(0.025f);
        contributions.push_back(Forward().mContribution);
    }
    EXPECT_THAT(contributions,
                testing::Pointwise(testing::FloatNear(1e-4f), {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));
    // One unit a second against a stride of two: half speed.
    EXPECT_NEAR(Forward().GetTime(), 5 * 0.0125f, 1e-4f);
    Step(-0.025f);
    EXPECT_NEAR(Forward().GetTime(), 4 * 0.0125f, 1e-4f);

    contributions.clear();
    for (int i = 0; i < 5; ++i) {
        WalkingModules::Frame();
        contributions.push_back(Forward().mContribution);
    }
    EXPECT_THAT(contributions,
                testing::Pointwise(testing::FloatNear(1e-4f), {0.75f, 0.5f, 0.25f, 0.0f, 0.0f}));
    EXPECT_FALSE(Forward().IsRootPlaying());
    EXPECT_EQ(Forward().GetTime(), 0.0f);
}

TEST_F(WalkAnimatorTest, WithoutBlendingOrFadeTimeTheWalkJumps) {
    for (const auto& [blend, fade] : {std::pair{false, 0.1f}, {true, 0.0f}}) {
        Props().Set(kWalkAnimationBlendAnimations, blend);
        Props().Set(kWalkAnimationFadeInTime, fade);
        Props().Set(kWalkAnimationFadeOutTime, fade);
        Props().Set(kWalkAnimationForward, Named(mhWalk));
        WalkingModules::Frame();
        Step(0.025f);
        EXPECT_EQ(Forward().mContribution, 1.0f);
        WalkingModules::Frame();
        EXPECT_EQ(Forward().mContribution, 0.0f);
        Props().Set(kWalkAnimationForward, AnimOrChore());
        WalkingModules::Frame();
    }
}

TEST_F(WalkAnimatorTest, AMoverMadeForAWalkerWithAWalkKnowsIt) {
    Props().Set(kWalkAnimationForward, Named(mhWalk));
    WalkingModules::Frame();
    Mover& mover = mpHero->GetNode()->GetOrCreateObject<Mover>();
    mover.SetAgent(mpHero);
    EXPECT_EQ(mover.mMoverFlags, std::uint32_t{Mover::kMoverHasWalkAnimator});
}

TEST_F(WalkAnimatorTest, AJumpIsNoWalk) {
    Props().Set(kWalkAnimationForward, Named(mhWalk));
    WalkingModules::Frame();
    Animator().ResetMotion();
    Step(3.0f);
    EXPECT_FALSE(Forward().IsRootPlaying());
}

TEST_F(WalkAnimatorTest, IdlesVaryTheirSpeedAndHidingStopsThemAndTheShadow) {
    Props().Set(kIdleScaleRange, TRange<float>{1.0f, 1.0f});
    Props().Set(kWalkAnimationIdle, Named(mhIdle));
    Props().Set(kWalkAnimationEyes, Named(mhIdle));
    Props().Set(kShadowProperties, mhPlain);
    WalkingModules::Frame();
    AnimationManager& manager = *mpHero->GetNode()->GetObject<AnimationManager>();
    PlaybackController* idle = manager.FindController("idle.anm");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->mTimeScale, 1.0f);
    std::vector<const PlaybackController*> playing;
    for (const PlaybackController& controller : PlaybackController::GetAll()) {
        if (controller.mName == "idle.anm" && controller.IsRootPlaying()) playing.push_back(&controller);
    }
    ASSERT_EQ(playing.size(), 2u);
    const PlaybackController* eyes = playing[0] == idle ? playing[1] : playing[0];
    EXPECT_GE(eyes->mTimeScale, 0.85f);
    EXPECT_LE(eyes->mTimeScale, 1.15f);

    Agent* shadow = Agent::FindAgent("Hero_shadow");
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->GetNode()->GetParent(), mpHero->GetNode());
    EXPECT_THAT(shadow->GetWorldPosition(), IsNear({0, 0.001f, 0}));
    mpHero->SetHidden(true);
    EXPECT_TRUE(shadow->IsHidden());
    EXPECT_FALSE(idle->IsRootPlaying());
    EXPECT_FALSE(eyes->IsRootPlaying());
    mpHero->SetHidden(false);
    EXPECT_TRUE(idle->IsRootPlaying());

    // A class that brings its shadow gives each of its agents one as it is set up.
    mWalking.mhWalker.GetObject()->Set(kShadowProperties, mhPlain);
    Agent* other = mScene.CreateAgent("Other", mWalking.mhWalker, {2, 0, 0}, {}, true);
    Agent* otherShadow = Agent::FindAgent("Other_shadow");
    ASSERT_TRUE(otherShadow);
    EXPECT_EQ(otherShadow->GetNode()->GetParent(), other->GetNode());
    EXPECT_THAT(otherShadow->GetWorldPosition(), IsNear({2, 0.001f, 0}));

    // The same idle again keeps the running controller.
    Props().Set(kWalkAnimationIdle, Named(mhIdle));
    WalkingModules::Frame();
    EXPECT_EQ(manager.FindController("idle.anm"), idle);
}

TEST_F(WalkAnimatorTest, TalkingFadesTheTalkingIdleInAndOut) {
    Props().Set(kTalkingIdle, Named(mhIdle));
    Props().Set(kTalking, true);
    WalkingModules::Frame();
    AnimationManager& manager = *mpHero->GetNode()->GetObject<AnimationManager>();
    const Ptr<PlaybackController> talk(manager.FindController("idle.anm"));
    ASSERT_TRUE(talk);
    EXPECT_LT(talk->mContribution, 1.0f);
    WalkingModules::Frames(5);
    EXPECT_EQ(talk->mContribution, 1.0f);
    Props().Set(kTalking, false);
    WalkingModules::Frames(6);
    EXPECT_TRUE(talk->mFlags.Has(PlaybackController::kCompleted));
}

}  // namespace
}  // namespace kestrune
