#include "acting/palette_class_status.h"
#include "acting/style_guide.h"
#include "anim/animation.h"
#include "engine/periodic.h"
#include "scene/agent.h"
#include "support/scene_fixture.h"

namespace kestrune {
namespace {

using testing::HasSubstr;
using Status = ActingPaletteClass::PaletteClassStatus;

// The agent Hero, idles "calm.anm" and "angry.anm" of 2 s, and a guide whose one class has the groups
// "Default" (calm), "cross" (angry, into it in 0.2 s) and "livid" (angry, 0.7 s).
class IdleStatusTest : public SceneFixture {
protected:
    IdleStatusTest() {
        RegisterActingTypes();
        ActingPaletteClass::InitializeStatuses();
        mScene.Activate();
        for (const char* name : {"calm.anm", "angry.anm"}) {
            auto idle = std::make_unique<Animation>();
            idle->mLength = 2.0f;
            mCache.CacheObject(name, std::move(idle));
        }
        mpHero = mScene.CreateAgent("Hero", mhPlain, {}, {}, true);
        mpClass = &mGuide.AddPaletteClass(true);
        mpClass->GetDefaultPaletteGroup()->mIdle.SetByName("calm.anm");
        mpClass->GetDefaultPaletteGroup()->mTalkingIdle.SetByName("angry.anm");
        ActingPaletteGroup& cross = mpClass->AddGroup("cross");
        cross.mIdle.SetByName("angry.anm");
        cross.mIdleTransitionTimeOverride = 0.2f;
        ActingPaletteGroup& livid = mpClass->AddGroup("livid");
        livid.mIdle.SetByName("angry.anm");
        livid.mIdleTransitionTimeOverride = 0.7f;
    }
    ~IdleStatusTest() override { ActingPaletteClass::ShutdownStatuses(); }

    static void Frame(float dt = 0.05f) {
        PlaybackController::UpdateAll(dt, dt);
        Periodic::CallAll();
    }
    static Status* Current() {
        Status* status = nullptr;
        ActingPaletteClass::GetCurrentStatus("Hero", status);
        return status;
    }
    static AnimOrChore Idle(const char* name) {
        AnimOrChore idle;
        idle.SetByName(name);
        return idle;
    }
    bool Play(const char* group, int owner = -1) {
        const ActingPaletteGroup* found = mpClass->FindGroupByName(group);
        return ActingPaletteClass::PlayPaletteClassIdle("Hero", {}, mpClass, found ? found->miUniqueID : -1,
                                                        owner);
    }

    Scene& mScene = MakeScene("room.scene");
    Agent* mpHero = nullptr;
    StyleGuide mGuide;
    ActingPaletteClass* mpClass = nullptr;
};

TEST_F(IdleStatusTest, ANewIdleCrossFadesAtTheOldPhaseAndTakesTheOldPriority) {
    ASSERT_TRUE(Play("Default"));
    Status* first = Current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mPriority, -600);
    ASSERT_TRUE(first->mpController);
    EXPECT_EQ(first->mpController->mName, "calm.anm");
    EXPECT_EQ(mpHero->GetProps()->Get<AnimOrChore>(Symbol("Talking Idle")).GetName(), "angry.anm");
    EXPECT_FALSE(Play("Default"));
    EXPECT_FALSE(ActingPaletteClass::PlayPaletteClassIdle("Hero", {}, mpClass, 999, -1));
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(first->mState, Status::eActive);

    ASSERT_TRUE(Play("cross"));
    Status* second = Current();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->mPriority, -599);
    EXPECT_NEAR(second->mpController->GetTime() / 2.0f, first->mpController->GetTime() / 2.0f, 1e-5f);
    PlaybackController* firstController = first->mpController;

    // In over 0.2 s, counting the frame that only starts the controller; then the first fades out in 0.01 s
    // and gives up its place.
    float elapsed = 0.0f;
    while (second->mState == Status::eTransitioningIn && elapsed < 1.0f) {
        EXPECT_EQ(first->mState, Status::eActive);
        Frame(0.02f);
        elapsed += 0.02f;
    }
    EXPECT_GE(elapsed, 0.2f - 1e-4f);
    EXPECT_LE(elapsed, 0.22f + 1e-4f);
    EXPECT_EQ(second->mState, Status::eActive);
    EXPECT_EQ(first->mState, Status::eTransitioningOut);
    EXPECT_TRUE(firstController->mFlags.Has(PlaybackController::kFadingOut));
    // The monitor deletes the first once it has stopped.
    for (int i = 0; i < 3; ++i) Frame(0.02f);
    EXPECT_EQ(second->mPriority, -600);
    EXPECT_EQ(second->mpController->mPriority, -600);
    EXPECT_EQ(second->mpPrevStatus, nullptr);
    Frame();
    ActingPaletteClass::RemoveFinishedStatuses();
    EXPECT_EQ(Current(), second);

    // Asking for the group of an idle that fades out starts it again.
    ASSERT_TRUE(Play("livid"));
    Status* third = Current();
    EXPECT_TRUE(third->mpController->mFlags.Has(PlaybackController::kFadingIn));
    for (int i = 0; i < 20; ++i) Frame();
    ASSERT_EQ(Current(), third);
    ASSERT_TRUE(ActingPaletteClass::PlayPaletteClassIdle("Hero", {}, nullptr, -1, -1));
    EXPECT_EQ(third->mState, Status::eTransitioningOut);
    EXPECT_TRUE(Play("livid"));
}

TEST_F(IdleStatusTest, ExplicitIdlesRestartEndOnAnEmptyIdleAndRefuseAMissingOne) {
    ASSERT_TRUE(ActingPaletteClass::PlayIdle("Hero", Idle("calm.anm"), -1));
    Status* first = Current();
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FALSE(ActingPaletteClass::PlayIdle("Hero", Idle("missing.anm"), -1));
    EXPECT_EQ(Current(), first);

    ASSERT_TRUE(ActingPaletteClass::PlayIdle("Hero", Idle("calm.anm"), -1));
    Status* again = Current();
    EXPECT_NE(again, first);
    EXPECT_EQ(again->mPriority, -599);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(again->mpPrevStatus, nullptr);

    // An idle without a group fades out over the preference's time, 0.5 s without one.
    ASSERT_TRUE(ActingPaletteClass::PlayIdle("Hero", AnimOrChore(), -1));
    EXPECT_EQ(Current(), again);
    EXPECT_EQ(again->mState, Status::eTransitioningOut);
    PlaybackController* fading = again->mpController;
    Frame(0.25f);
    EXPECT_NEAR(fading->mContribution, 0.5f, 1e-4f);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(Current(), nullptr);
}

TEST_F(IdleStatusTest, AnIdleForAMissingAgentPlaysNothingAndEndsItsPredecessor) {
    ASSERT_TRUE(ActingPaletteClass::PlayIdle("Nobody", Idle("calm.anm"), -1));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Play Error, unable to find agent: Nobody"));
    Status* status = nullptr;
    ASSERT_TRUE(ActingPaletteClass::GetCurrentStatus("Nobody", status));
    EXPECT_EQ(status->mState, Status::eActive);
    EXPECT_FALSE(status->mpController);
}

// The idle's file loads as it starts, and the load may run the loading call, whose script may remove the
// agent, which the idle then does not find, or end the idle before it, which it then does not follow.
TEST_F(IdleStatusTest, AnIdleWhoseLoadRemovesItsAgentOrEndsTheIdleBeforeItPlaysNothingOfThem) {
    Animation wave;
    wave.mLength = 2.0f;
    WriteResource("wave.anm", wave);
    {
        const AgentsRemovedAtLoad removing(mCache, mScene, {"Hero"});
        EXPECT_TRUE(ActingPaletteClass::PlayIdle("Hero", Idle("wave.anm"), -1));
    }
    EXPECT_FALSE(Agent::FindAgent("Hero"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Play Error, unable to find agent: Hero"));
    ASSERT_TRUE(Current());
    EXPECT_FALSE(Current()->mpController);
    EXPECT_EQ(PlaybackController::GetAll().GetSize(), 0);

    // The idle that it would follow may end meanwhile, with its owner.
    mpHero = mScene.CreateAgent("Hero", mhPlain, {}, {}, true);
    ASSERT_TRUE(ActingPaletteClass::PlayIdle("Hero", Idle("calm.anm"), 7));
    WriteResource("wave_again.anm", wave);
    mCache.SetLoadingProgressHook([] { ActingPaletteClass::StopIdlesForOwner(7); });
    EXPECT_TRUE(ActingPaletteClass::PlayIdle("Hero", Idle("wave_again.anm"), -1));
    mCache.SetLoadingProgressHook(nullptr);
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current()->mExplicitIdle.GetName(), "wave_again.anm");
    EXPECT_EQ(Current()->mOwnerKey, -1);
}

// The agent goes while its idle plays, with the room that it stood in or with a game that a load takes down,
// and an agent of its name comes with the next room: the same idle plays on it, and the old one lets go.
TEST_F(IdleStatusTest, AnAgentMadeAgainUnderItsNameGetsItsIdleAgain) {
    ASSERT_TRUE(Play("Default"));
    for (int i = 0; i < 30; ++i) Frame();
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "a game loaded" : "a room entered again");
        Status* old = Current();
        ASSERT_EQ(old->mState, Status::eActive);
        Agent::Destroy(std::exchange(mpHero, nullptr));
        if (loaded) PlaybackController::CompleteAll();
        mpHero = mScene.CreateAgent("Hero", mhPlain, {}, {}, true);
        EXPECT_TRUE(Play("Default"));
        for (int i = 0; i < 30; ++i) Frame();
        ASSERT_TRUE(Current());
        EXPECT_NE(Current(), old);
        EXPECT_EQ(Current()->mState, Status::eActive);
        ASSERT_TRUE(Current()->mpController);
        EXPECT_TRUE(Current()->mpController->mFlags.Has(PlaybackController::kPlaying));
        EXPECT_EQ(PlaybackController::GetAll().GetSize(), 1) << "the idle of the agent that went lets go";
    }
}

// A script kills the idle's controller, or fades it out to its end, while its status is current: asking for
// the same idle then plays it again rather than being refused for an idle that no longer plays.
TEST_F(IdleStatusTest, AnIdleWhoseControllerAScriptEndedPlaysAgainWhenAskedFor) {
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "faded out");
        ASSERT_TRUE(Play("Default"));
        for (int i = 0; i < 20; ++i) Frame();
        Status* old = Current();
        ASSERT_EQ(old->mState, Status::eActive);
        const Ptr<PlaybackController> ended = old->mpController;
        if (killed) {
            ended->Complete();
        } else {
            ended->FadeOut(0.1f);
        }
        for (int i = 0; i < 5; ++i) Frame();
        ASSERT_TRUE(ended->mFlags.Has(PlaybackController::kCompleted));

        EXPECT_TRUE(Play("Default"));
        Status* again = Current();
        ASSERT_NE(again, old);
        EXPECT_EQ(again->mPriority, -600);
        ASSERT_TRUE(again->mpController);
        EXPECT_TRUE(again->mpController->mFlags.Has(PlaybackController::kPlaying));
        for (int i = 0; i < 20; ++i) Frame();
        EXPECT_EQ(again->mState, Status::eActive);
        ActingPaletteClass::DeleteAllStatuses();
    }
}

TEST_F(IdleStatusTest, AnOwnerStopsItsOwnIdlesAndClearsTheStyleKeys) {
    PropertySet& props = *mpHero->GetProps();
    props.Set(Symbol("Style Idles On"), true);
    props.Set(Symbol("Style Guide"), String("moods"));
    ASSERT_TRUE(Play("Default", 7));
    ASSERT_TRUE(ActingPaletteClass::PlayIdle("Nobody", Idle("calm.anm"), 3));
    ActingPaletteClass::StopIdlesForOwner(7);
    Status* status = nullptr;
    EXPECT_FALSE(ActingPaletteClass::GetCurrentStatus("Hero", status));
    EXPECT_TRUE(ActingPaletteClass::GetCurrentStatus("Nobody", status));
    EXPECT_EQ(props.Get<bool>(Symbol("Style Idles On"), true), false);
    EXPECT_EQ(props.Get<String>(Symbol("Style Guide")), String());

    // A class that goes takes its statuses along.
    ASSERT_TRUE(Play("cross"));
    ASSERT_TRUE(Play("Default"));
    mGuide.RemovePaletteClass(mpClass->miUniqueID);
    EXPECT_FALSE(ActingPaletteClass::GetCurrentStatus("Hero", status));
    ActingPaletteClass::DeleteAllStatuses();
    EXPECT_FALSE(ActingPaletteClass::GetCurrentStatus("Nobody", status));
}

// The idle of a class that goes, with its guide, while it plays has nothing left to end it: it fades out
// over its group's time rather than loop on under every later idle.
TEST_F(IdleStatusTest, AnIdleWhoseClassGoesFadesOut) {
    ASSERT_TRUE(Play("cross"));
    for (int i = 0; i < 20; ++i) Frame();
    ASSERT_EQ(Current()->mState, Status::eActive);
    const PlaybackController& idle = *Current()->mpController;
    mGuide.RemovePaletteClass(mpClass->miUniqueID);
    EXPECT_TRUE(idle.mFlags.Has(PlaybackController::kFadingOut));
    ASSERT_TRUE(ActingPaletteClass::PlayIdle("Hero", Idle("calm.anm"), -1));
    for (int i = 0; i < 20; ++i) Frame();
    ASSERT_EQ(PlaybackController::GetAll().GetSize(), 1);
    EXPECT_EQ(PlaybackController::GetAll().begin()->mName, "calm.anm");
}

}  // namespace
}  // namespace kestrune
