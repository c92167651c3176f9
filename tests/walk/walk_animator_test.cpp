#include <gmock/gmock.h>

#include <functional>
#include <string_view>

#include "anim/animated_value.h"
#include "anim/keyframed_value.h"
#include "audio/sound_data.h"
#include "chore/chore.h"
#include "chore/chore_inst.h"
#include "language/language_database.h"
#include "language/subtitle.h"
#include "render/render_property_types.h"
#include "scene/agent.h"
#include "support/language_lines.h"
#include "support/scene_fixture.h"
#include "support/walk_fixture.h"
#include "walk/path_mover.h"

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

    // The same walk again goes on under the controller that plays it.
    const PlaybackController* walking = &Forward();
    Props().Set(kWalkAnimationForward, Named(mhWalk));
    Step(0.025f);
    EXPECT_EQ(&Forward(), walking);
    EXPECT_NEAR(Forward().mContribution, 0.25f, 1e-4f);
}

// A walk that a script reads again while it plays goes on at the rate of the stride that it read.
TEST_F(WalkAnimatorTest, AWalkReadAgainWhileItPlaysTakesItsNewStride) {
    Animation longer;
    longer.mLength = 1.0f;
    auto stride = std::make_unique<KeyframedValue<Vector3>>();
    stride->mName = kRelativeNode;
    stride->SetValue(0.0f, Vector3{0, 0, 4}, 2);
    longer.AddValue(std::move(stride));
    WriteResource("walk.anm", longer);
    Props().Set(kWalkAnimationForward, Named(mhWalk));
    WalkingModules::Frame();
    Step(0.025f);
    ASSERT_TRUE(mhWalk.Revert());
    Step(0.025f);
    EXPECT_EQ(Animator().GetForwardAnimation(), mhWalk.GetObject());
    const float before = Forward().GetTime();
    Step(0.025f);
    // One unit a second against a stride of four.
    EXPECT_NEAR(Forward().GetTime() - before, 0.25f * 0.025f, 1e-4f);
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

// A class may name itself as its shadow's: the shadow, an agent of that class, brings no shadow of its own,
// whether the class brings it at set-up or a change of the key does later.
TEST_F(WalkAnimatorTest, AShadowBringsNoShadowOfItsOwn) {
    mWalking.mhWalker.GetObject()->Set(kShadowProperties, mWalking.mhWalker);
    mScene.CreateAgent("Other", mWalking.mhWalker, {2, 0, 0}, {}, true);
    Props().Set(kShadowProperties, mWalking.mhWalker);
    WalkingModules::Frame();
    for (const char* name : {"Other", "Hero"}) {
        EXPECT_TRUE(Agent::FindAgent(String(name) + "_shadow")) << name;
        EXPECT_FALSE(Agent::FindAgent(String(name) + "_shadow_shadow")) << name;
    }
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

TEST_F(WalkAnimatorTest, AnIdleScaleRangeOfNoNumberLeavesTheIdleAtItsOwnSpeed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Props().Set(kIdleScaleRange, TRange<float>{1.0f, nan});
    Props().Set(kWalkAnimationIdle, Named(mhIdle));
    WalkingModules::Frame();
    const PlaybackController* idle =
        mpHero->GetNode()->GetObject<AnimationManager>()->FindController("idle.anm");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->mTimeScale, 1.0f);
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

// An agent that starts talking with a talking idle that it had before fades that idle in, and a talking idle
// taken away while it talks fades the one that played out; the next start of talking finds none to play.
TEST_F(WalkAnimatorTest, StartingToTalkFadesInTheTalkingIdleThatTheAgentHas) {
    Props().Set(kTalkingIdle, Named(mhIdle));
    WalkingModules::Frame();
    AnimationManager& manager = mpHero->GetNode()->GetOrCreateObject<AnimationManager>();
    EXPECT_FALSE(manager.FindController("idle.anm")) << "not talking yet";

    Props().Set(kTalking, true);
    WalkingModules::Frame();
    const Ptr<PlaybackController> talk(manager.FindController("idle.anm"));
    ASSERT_TRUE(talk);
    WalkingModules::Frames(2);
    EXPECT_GT(talk->mContribution, 0.0f);
    EXPECT_LT(talk->mContribution, 1.0f);
    WalkingModules::Frames(3);
    EXPECT_EQ(talk->mContribution, 1.0f);

    Props().Set(kTalkingIdle, AnimOrChore());
    WalkingModules::Frames(6);
    EXPECT_TRUE(talk->mFlags.Has(PlaybackController::kCompleted));
    Props().Set(kTalking, false);
    WalkingModules::Frame();
    Props().Set(kTalking, true);
    WalkingModules::Frame();
    EXPECT_FALSE(manager.FindController("idle.anm"));
}

// Another talking idle while the agent talks cross-fades from the one that plays, and the same one again
// keeps it playing.
TEST_F(WalkAnimatorTest, AnotherTalkingIdleWhileTalkingCrossFadesAndTheSameOneKeepsPlaying) {
    Props().Set(kTalkingIdle, Named(mhIdle));
    Props().Set(kTalking, true);
    WalkingModules::Frames(6);
    AnimationManager& manager = *mpHero->GetNode()->GetObject<AnimationManager>();
    const Ptr<PlaybackController> talk(manager.FindController("idle.anm"));
    ASSERT_TRUE(talk);
    ASSERT_EQ(talk->mContribution, 1.0f);
    Props().Set(kTalkingIdle, Named(mhIdle));
    WalkingModules::Frames(3);
    EXPECT_EQ(manager.FindController("idle.anm"), talk.Get());
    EXPECT_EQ(talk->mContribution, 1.0f);

    auto chat = std::make_unique<Animation>();
    chat->mLength = 2.0f;
    const Handle<Animation> hChat = mCache.CacheObject("chat.anm", std::move(chat));
    Props().Set(kTalkingIdle, Named(hChat));
    WalkingModules::Frames(3);
    const Ptr<PlaybackController> chatting(manager.FindController("chat.anm"));
    ASSERT_TRUE(chatting);
    EXPECT_GT(chatting->mContribution, 0.0f);
    EXPECT_LT(chatting->mContribution, 1.0f);
    EXPECT_GT(talk->mContribution, 0.0f);
    EXPECT_LT(talk->mContribution, 1.0f);
    WalkingModules::Frames(3);
    EXPECT_EQ(chatting->mContribution, 1.0f);
    EXPECT_TRUE(talk->mFlags.Has(PlaybackController::kCompleted));
}

// The same walker with "stride.chore", whose agent "default" plays the walk.
// A walk or an idle loads as its key changes, or as the agent is set up with it, and the load may run the
// loading call, whose script may remove the agent and its animator with it: nothing is played on them after.
TEST_F(WalkAnimatorTest, AnAgentThatTheLoadOfItsWalkRemovesIsLeftAlone) {
    // Those named "let_go" were loaded before and let go by the cache, which a question whether they are
    // there loads no more.
    const std::pair<const char*, Symbol> kCases[] = {
        {"far_walk.anm", kWalkAnimationForward}, {"far_idle.anm", kWalkAnimationIdle},
        {"far_talk.anm", kTalkingIdle},          {"let_go_walk.anm", kWalkAnimationForward},
        {"let_go_idle.anm", kWalkAnimationIdle}, {"far_start.anm", Symbol()}};
    for (const auto& [file, key] : kCases) {
        SCOPED_TRACE(file);
        WriteResource(file, *mhIdle.GetObject());
        if (std::string_view(file).starts_with("let_go")) {
            ASSERT_TRUE(Handle<Animation>(file).GetObject());
            ASSERT_TRUE(Handle<Animation>(file).Unload());
        }
        const AnimOrChore named = Named(Handle<Animation>(file));
        if (key.IsEmpty()) {
            // Set up with the walk that its class names.
            const Handle<PropertySet> walker = CacheNew<PropertySet>("far_walker.prop");
            walker.GetObject()->AddParent(mWalking.mhWalker);
            walker.GetObject()->Set(kWalkAnimationForward, named);
            const AgentsRemovedAtLoad removing(mCache, mScene, {"Hero"});
            EXPECT_FALSE(mScene.CreateAgent("Hero", walker, {}, {}, true));
        } else {
            if (!Agent::FindAgent("Hero"))
                mpHero = mScene.CreateAgent("Hero", mWalking.mhWalker, {}, {}, true);
            Props().Set(kTalking, key == kTalkingIdle);
            PropertySet::ProcessModifiedList();
            const AgentsRemovedAtLoad removing(mCache, mScene, {"Hero"});
            Props().Set(key, named);
            PropertySet::ProcessModifiedList();
        }
        EXPECT_TRUE(Handle<Animation>(file).IsLoaded());
        EXPECT_FALSE(Agent::FindAgent("Hero"));
        WalkingModules::Frames(2);
    }
}

class WalkAnimatorChoreTest : public WalkAnimatorTest {
protected:
    WalkAnimatorChoreTest() {
        RegisterRenderTypes();
        RegisterLanguageTypes();
        RegisterAudioTypes();
        RegisterChoreTypes();
        auto chore = std::make_unique<Chore>();
        chore->mName = "stride.chore";
        chore->mLength = 1.0f;
        const int walk = chore->AddResource("walk.anm", 0);
        chore->GetResource(walk)->AddBlock(0.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, false, 1.0f);
        chore->GetAgent(chore->AddAgent("default"))->AddResourceIndex(walk);
        mhChore = mCache.CacheObject("stride.chore", std::move(chore));
    }
    ~WalkAnimatorChoreTest() override {
        Props().Set(kWalkAnimationForward, AnimOrChore());
        PlaybackController::CompleteAll();
    }

    AnimOrChore Chored() const {
        AnimOrChore value;
        value.SetChore(mhChore);
        return value;
    }
    // What a controller's chore plays on the walker.
    ChoreAgentInst* PlayedOnHero(const PlaybackController& controller) const {
        const ChoreInst* instance = controller.GetObject<ChoreInst>();
        return instance ? instance->FindAgentInstByName("Hero") : nullptr;
    }

    Handle<Chore> mhChore;
};

// The chore's play on the agent is the walk: its stride sets the rate as an animation's does.
TEST_F(WalkAnimatorChoreTest, AForwardChorePlaysOnTheAgentAndItsStrideSetsTheRate) {
    Props().Set(kWalkAnimationForward, Chored());
    WalkingModules::Frame();
    ChoreAgentInst* played = PlayedOnHero(Forward());
    ASSERT_TRUE(played);
    EXPECT_EQ(Animator().GetForwardAnimation(), played);
    EXPECT_EQ(Forward().mPriority, WalkAnimator::kForwardPriority);
    EXPECT_EQ(Forward().mName, "stride.chore");
    EXPECT_FALSE(Forward().IsRootPlaying());
    for (int i = 0; i < 4; ++i) Step(0.025f);
    EXPECT_EQ(Forward().mContribution, 1.0f);
    EXPECT_NEAR(Forward().GetTime(), 4 * 0.0125f, 1e-4f);

    // Another value ends the chore with its controller.
    const Ptr<PlaybackController> forward(&Forward());
    Props().Set(kWalkAnimationForward, AnimOrChore());
    WalkingModules::Frame();
    EXPECT_TRUE(forward->mFlags.Has(PlaybackController::kCompleted));
}

// A walk goes at the speed of the chore's stride, also after the walk has been changed on the way.
TEST_F(WalkAnimatorChoreTest, AWalkGoesAtTheSpeedOfTheChoresStride) {
    mScene.SetWalkBoxes(mWalking.mhFloor);
    Props().Set(kWalkAnimationForward, Chored());
    WalkingModules::Frame();
    PathMover& mover = mpHero->GetNode()->GetOrCreateObject<PathMover>();
    mover.SetAgent(mpHero);
    ASSERT_TRUE(mover.PathToPos(At(0.9f, 0.9f)));
    const auto stepped = [&] {
        const float before = mover.GetDistanceRemaining();
        WalkingModules::Frame();
        return before - mover.GetDistanceRemaining();
    };
    stepped();
    EXPECT_NEAR(stepped(), 2.0f * 0.025f, 1e-4f);
    for (const AnimOrChore& walk : {AnimOrChore(), Chored()}) {
        Props().Set(kWalkAnimationForward, walk);
        WalkingModules::Frame();
    }
    stepped();
    EXPECT_NEAR(stepped(), 2.0f * 0.025f, 1e-4f);
}

// A chore that puts the walker in its place: the jump there is no walk.
TEST_F(WalkAnimatorChoreTest, AChoreThatPlacesTheAgentMakesItsJumpNoWalk) {
    auto jump = std::make_unique<Animation>();
    jump->mLength = 1.0f;
    auto place = std::make_unique<SingleValue<Vector3>>();
    place->mName = Symbol("absoluteNode");
    place->SetKind(AnimationValueInterfaceBase::kNode);
    jump->AddValue(std::move(place));
    mCache.CacheObject("jump.anm", std::move(jump));
    auto chore = std::make_unique<Chore>();
    chore->mName = "jump.chore";
    chore->mLength = 1.0f;
    chore->GetAgent(chore->AddAgent("Hero"))->AddResourceIndex(chore->AddResource("jump.anm", 0));
    const Handle<Chore> hJump = mCache.CacheObject("jump.chore", std::move(chore));

    Props().Set(kWalkAnimationForward, Named(mhWalk));
    WalkingModules::Frame();
    const Ptr<PlaybackController> controller(new PlaybackController);
    hJump.GetObject()->CreateInstance(100, nullptr, *controller);
    controller->Play();
    Step(3.0f);
    EXPECT_FALSE(Forward().IsRootPlaying());
    Step(0.025f);
    EXPECT_TRUE(Forward().IsRootPlaying());
}

TEST_F(WalkAnimatorChoreTest, IdleAndTalkingChoresPlayAtTheirOwnPriorities) {
    Props().Set(kWalkAnimationIdle, Chored());
    Props().Set(kWalkAnimationIdleFace, Chored());
    Props().Set(kWalkAnimationEyes, Chored());
    Props().Set(kTalkingIdle, Chored());
    Props().Set(kTalking, true);
    WalkingModules::Frame();
    std::vector<int> priorities;
    for (const PlaybackController& controller : PlaybackController::GetAll()) {
        if (controller.mName != "stride.chore") continue;
        EXPECT_TRUE(controller.IsRootPlaying());
        EXPECT_TRUE(PlayedOnHero(controller));
        priorities.push_back(controller.mPriority);
    }
    // Body, face, eyes and talking; a chore's priority is its controller's.
    EXPECT_THAT(priorities, testing::UnorderedElementsAre(-1000, -1000, -598, 10000));

    WalkAnimator::UseCurrentPriorities();
    Props().Set(kWalkAnimationIdleFace, AnimOrChore());
    WalkingModules::Frame();
    Props().Set(kWalkAnimationIdleFace, Chored());
    WalkingModules::Frame();
    priorities.clear();
    for (const PlaybackController& controller : PlaybackController::GetAll()) {
        if (controller.mName == "stride.chore" && controller.IsRootPlaying())
            priorities.push_back(controller.mPriority);
    }
    EXPECT_THAT(priorities, testing::UnorderedElementsAre(-1000, -1001, -598, 10000));
}

// An idle may be a chore that says a line, whose subtitle begins a sequence as the idle plays; the sequence's
// callbacks, as a script's may, may remove every scene, and the agent and its animator with it.
TEST_F(WalkAnimatorChoreTest, AnIdleWhosePlayRemovesTheAgentIsLeftAlone) {
    LanguageDatabase english;
    AddLine(english, 1, "Mm-hm.");
    WriteResource("english.langdb", english);
    LanguageDatabase::SetGameDatabase("english.langdb");
    Chore& chore = *mhChore.GetObject();
    const int index = chore.AddResource("1.langres", 0);
    ChoreResource& line = *chore.GetResource(index);
    line.mResLength = 1.0f;
    line.EnsureControlCurves();
    line.AddBlock(0.0f, 0.0f, 2, 0.0f, 0.0f, -1.0f, true, 1.0f);
    chore.GetAgent(0)->AddResourceIndex(index);
    static bool removing = false;
    Subtitle::GetBeginSequenceCallbacks().Add(MakeCallback(+[](int) {
        if (removing) Scene::RemoveAll();
    }));
    const struct {
        const char* name;
        std::function<void()> prepare, act;
    } kCases[] = {
        {"a talking idle while the agent talks", [&] { Props().Set(kTalking, true); },
         [&] { Props().Set(kTalkingIdle, Chored()); }},
        {"talk that comes to a talking idle", [&] { Props().Set(kTalkingIdle, Chored()); },
         [&] { Props().Set(kTalking, true); }},
        // The idles of a hidden agent stop, and play again as it shows.
        {"an idle as its agent shows",
         [&] {
             Props().Set(kWalkAnimationIdle, Chored());
             PropertySet::ProcessModifiedList();
             mpHero->SetHidden(true);
             Subtitle::ResetSequences();
         },
         [&] { mpHero->SetHidden(false); }},
    };
    for (const auto& each : kCases) {
        SCOPED_TRACE(each.name);
        removing = false;
        each.prepare();
        PropertySet::ProcessModifiedList();
        removing = true;
        each.act();
        PropertySet::ProcessModifiedList();
        EXPECT_FALSE(Agent::FindAgent("Hero"));
        Subtitle::DestroyAll();
        mScene.Activate();
        mpHero = mScene.CreateAgent("Hero", mWalking.mhWalker, {}, {}, true);
    }
    Subtitle::ClearCallbacks();
    LanguageDatabase::Shutdown();
}

}  // namespace
}  // namespace kestrune
