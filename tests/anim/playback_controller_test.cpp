#include "support/anim_fixture.h"

namespace kestrune {
namespace {

using Controllers = AnimFixture;
using Flag = PlaybackController;

// Records which of a controller's lists ran, in order.
struct Recorder {
    void End(PlaybackController&) { mEvents += "end "; }
    void PlayingState(PlaybackController& controller) {
        mEvents += controller.mFlags.Has(Flag::kPlaying) ? "playing " : "stopped ";
    }
    void Completion(PlaybackController&) { mEvents += "complete "; }

    void Attach(PlaybackController& controller) {
        controller.mEndCallbacks.Add(MakeCallback(this, &Recorder::End));
        controller.mPlayingStateCallbacks.Add(MakeCallback(this, &Recorder::PlayingState));
        controller.mCompletionCallbacks.Add(MakeCallback(this, &Recorder::Completion));
    }

    String mEvents;
};

TEST_F(Controllers, PlayToTheEndThenCompleteAFrameLaterAndReleaseOnDeletion) {
    const Handle<PropertySet> resource = CacheNew<PropertySet>("kept.prop");
    Recorder recorder;
    Ptr<PlaybackController> controller = MakeController(1.0f);
    controller->AddResource(*resource.GetRecord());
    recorder.Attach(*controller);
    controller->Play();
    EXPECT_EQ(recorder.mEvents, "playing ");

    std::vector<float> times;
    for (int frame = 0; frame < 5; ++frame) {
        PlaybackController::UpdateAll(0.25f, 0.25f);
        times.push_back(controller->mTime);
    }
    EXPECT_EQ(times, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_FALSE(controller->mFlags.Has(Flag::kEndReached));
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_TRUE(controller->mFlags.Has(Flag::kEndReached));
    EXPECT_EQ(recorder.mEvents, "playing ");
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(recorder.mEvents, "playing end stopped complete ");
    EXPECT_TRUE(controller->mFlags.Has(Flag::kCompleted));

    const int count = PlaybackController::GetAll().GetSize();
    EXPECT_EQ(resource.GetRecord()->GetLockCount(), 1);
    controller = nullptr;
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(PlaybackController::GetAll().GetSize(), count - 1);
    EXPECT_EQ(resource.GetRecord()->GetLockCount(), 0);
}

// A controller keeps what it locks: a resource whose last handle goes while the controller plays stays in
// the cache, locked, until the controller ends.
TEST_F(Controllers, AControllerKeepsTheResourcesThatItLocks) {
    Ptr<PlaybackController> controller = MakeController(1.0f);
    Handle<PropertySet> named("missing.prop");
    controller->AddResource(*named.GetRecord());
    named.Clear();
    mCache.FlushAll();
    const HandleBase kept = mCache.FindObjectInfo("missing.prop");
    ASSERT_TRUE(kept.GetRecord());
    EXPECT_EQ(kept.GetRecord()->GetLockCount(), 1);

    controller = nullptr;
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(kept.GetRecord()->GetLockCount(), 0);
}

TEST_F(Controllers, PauseAtTheEndRunsOnlyTheEndCallbacks) {
    Recorder recorder;
    const Ptr<PlaybackController> controller = MakeController(0.5f);
    controller->mFlags.Set(Flag::kEndPause);
    Start(*controller);
    recorder.Attach(*controller);
    for (int frame = 0; frame < 4; ++frame) PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(recorder.mEvents, "end ");
    EXPECT_TRUE(controller->IsRootPlaying() && controller->IsRootPaused());
    EXPECT_EQ(controller->mTime, 0.5f);
    EXPECT_FALSE(controller->mFlags.Has(Flag::kCompleted));
}

// Played backwards, a controller ends at the start of its range, where an end pause does not hold it.
TEST_F(Controllers, PlayedBackwardsItEndsAtItsStartAndCompletes) {
    Recorder recorder;
    const Ptr<PlaybackController> controller = MakeController(1.0f);
    controller->mFlags.Set(Flag::kEndPause);
    controller->mTimeScale = -1.0f;
    Start(*controller);
    controller->SetTime(0.6f);
    recorder.Attach(*controller);
    PlaybackController::UpdateAll(0.5f, 0.5f);
    EXPECT_NEAR(controller->mTime, 0.1f, 1e-6f);
    PlaybackController::UpdateAll(0.5f, 0.5f);
    EXPECT_EQ(controller->mTime, 0.0f);
    EXPECT_TRUE(controller->mFlags.Has(Flag::kEndReached));
    PlaybackController::UpdateAll(0.5f, 0.5f);
    EXPECT_EQ(recorder.mEvents, "end stopped complete ");
    EXPECT_TRUE(controller->mFlags.Has(Flag::kCompleted));
}

TEST_F(Controllers, AnUnheldControllerIsDeletedBeforeItAdvances) {
    const int count = PlaybackController::GetAll().GetSize();
    (new PlaybackController)->Play();
    PlaybackController::UpdateAll(0.0f, 0.0f);
    EXPECT_EQ(PlaybackController::GetAll().GetSize(), count);
}

TEST_F(Controllers, LoopCountsEveryWrapAtOnce) {
    struct Case {
        float mTimeScale, mFrom, mStep, mTime;
        int mLoops;
    };
    for (const Case& test : {Case{1.0f, 0.9f, 2.3f, 0.2f, 3}, Case{1.0f, 0.0f, 2.0f, 1.0f, 1},
                             Case{-1.0f, 0.1f, 0.3f, 0.8f, 1}, Case{1.0f, 0.5f, 1e30f, 0.0f, INT_MAX}}) {
        SCOPED_TRACE(test.mStep);
        const Ptr<PlaybackController> controller = MakeController(1.0f);
        controller->mFlags.Set(Flag::kLooping);
        controller->mTimeScale = test.mTimeScale;
        controller->SetTime(test.mFrom);
        Start(*controller, 0.0001f);
        controller->SetTime(test.mFrom);
        PlaybackController::UpdateAll(test.mStep, test.mStep);
        EXPECT_NEAR(controller->mTime, test.mTime, 1e-5f);
        EXPECT_EQ(controller->mLoops, test.mLoops);
    }
}

// Steps far finer than the time's own precision, as of a fast frame rate or a slowed clock late in a long
// controller, still add up to the time that passed, rather than round away or run fast.
TEST_F(Controllers, FineStepsAddUpLateInALongController) {
    struct Case {
        float mLength, mFrom, mStep;
        int mFrames;
    };
    for (const Case& test : {Case{4000.0f, 2500.0f, 1e-4f, 10000}, Case{600.0f, 550.0f, 1e-3f, 1000},
                             Case{1200.0f, 1100.0f, 7e-5f, 10000}}) {
        SCOPED_TRACE(test.mStep);
        const Ptr<PlaybackController> controller = MakeController(test.mLength);
        Start(*controller, test.mStep);
        controller->SetTime(test.mFrom);
        for (int frame = 0; frame < test.mFrames; ++frame)
            PlaybackController::UpdateAll(test.mStep, test.mStep);
        EXPECT_NEAR(controller->mTime, test.mFrom + static_cast<float>(test.mFrames) * test.mStep, 1e-3f);
    }
}

TEST_F(Controllers, AStepThatIsNoNumberIsABadTime) {
    const Ptr<PlaybackController> controller = MakeController(1.0f);
    controller->mFlags.Set(Flag::kLooping);
    controller->SetTime(0.5f);
    Start(*controller);
    controller->mTimeScale = std::numeric_limits<float>::infinity();
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(controller->mTime, 0.0f);
    EXPECT_EQ(CountLines("Bad time!"), 1);
}

TEST_F(Controllers, SetTimeWrapsAndClamps) {
    const Ptr<PlaybackController> controller = MakeController(2.0f);
    for (const auto& [time, looping, expected] :
         {std::tuple{-0.5f, false, 1.5f}, std::tuple{2.5f, false, 2.0f}, std::tuple{2.5f, true, 0.5f}}) {
        controller->mFlags.Set(Flag::kLooping, looping);
        controller->SetTime(time);
        EXPECT_EQ(controller->mTime, expected) << time;
    }

    controller->SetLength(3.0f);
    controller->SetPlayRangeStart(2.98f);
    EXPECT_FLOAT_EQ(controller->GetPlayRangeStart(), 2.95f);
    controller->SetPlayRangeEnd(0.0f);
    EXPECT_FLOAT_EQ(controller->GetPlayRangeEnd(), 3.0f);

    controller->SetLength(0.0f);
    controller->mFlags.Set(Flag::kLooping);
    controller->SetTime(0.5f);
    EXPECT_EQ(controller->mTime, 0.0f);
    EXPECT_EQ(CountLines("Bad time!"), 1);
}

TEST_F(Controllers, AChildFollowsItsParentAndDetachesWhenItCompletes) {
    const Ptr<PlaybackController> parent = MakeController(), child = MakeController();
    parent->mContribution = 0.5f;
    child->mContribution = 0.5f;
    child->SetParent(parent);
    EXPECT_EQ(child->GetContribution(), 0.25f);
    child->mFlags.Set(Flag::kZeroContribution);
    EXPECT_EQ(child->GetContribution(), 0.0f);

    parent->Play();
    child->Play();
    EXPECT_FALSE(child->mFlags.Has(Flag::kPlaying));
    EXPECT_TRUE(child->IsRootPlaying());
    EXPECT_EQ(PlaybackController::CollectControllersOfRoot(*parent).size(), 2u);

    // The parent's completion list holds the child.
    PlaybackController* unheld = child;
    const int count = PlaybackController::GetAll().GetSize();
    const_cast<Ptr<PlaybackController>&>(child) = nullptr;
    PlaybackController::DeleteUnreferenced();
    EXPECT_EQ(PlaybackController::GetAll().GetSize(), count);
    parent->Complete();
    EXPECT_EQ(parent->mCompletionCallbacks.GetSize(), 0);
    PlaybackController::DeleteUnreferenced();
    EXPECT_EQ(PlaybackController::GetAll().GetSize(), count - 1);
    EXPECT_FALSE(IsListed(unheld));
}

TEST_F(Controllers, FadeInReachesItsTargetUnderAWeakParent) {
    const Ptr<PlaybackController> parent = MakeController(10.0f), child = MakeController(10.0f);
    parent->mContribution = 0.5f;
    child->SetParent(parent);
    // Played before its parent, the child has a playing bit of its own, and so advances.
    child->FadeIn(1.0f);
    parent->Play();
    EXPECT_EQ(child->mContribution, 0.0f);
    PlaybackController::UpdateAll(0.25f, 0.25f);
    for (int frame = 0; frame < 4; ++frame) PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(child->mContribution, 0.5f);
    EXPECT_FALSE(child->mFlags.Has(Flag::kFadeActive | Flag::kFadingIn));
}

// A fade steps the controller's own contribution, so that under a weak parent it takes its whole time: were
// it to step the weight that the parent scales, it would end early going down, and never going up.
TEST_F(Controllers, FadeOutUnderAWeakParentTakesItsWholeTime) {
    const Ptr<PlaybackController> parent = MakeController(10.0f), child = MakeController(10.0f);
    parent->mContribution = 0.5f;
    child->SetParent(parent);
    Start(*child);
    Start(*parent);
    child->FadeOut(1.0f);
    for (int frame = 0; frame < 3; ++frame) PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(child->mContribution, 0.125f);
    EXPECT_TRUE(child->mFlags.Has(Flag::kFadingOut));
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(child->mContribution, 0.0f);
    EXPECT_TRUE(child->mFlags.Has(Flag::kEndReached));
}

TEST_F(Controllers, AFadeBeyondOneEndsAtTheClamp) {
    const Ptr<PlaybackController> controller = MakeController(10.0f);
    Start(*controller);
    controller->StartFade(1.0f, 0.5f, 2.0f);
    for (int frame = 0; frame < 3; ++frame) PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(controller->mContribution, 1.0f);
    EXPECT_FALSE(controller->mFlags.Has(Flag::kFadeActive));
    controller->mContribution = 0.3f;
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(controller->mContribution, 0.3f);
}

// A fade ends at its target when a long frame steps past it, and the clamp to [0, 1] ends it only at the
// bound that it moves to: a fade down from a volume above 1 fades, rather than stopping at 1.
TEST_F(Controllers, AFadeEndsAtItsTargetAndGoesOnFromAboveOne) {
    struct Case {
        float mFrom, mTo, mDuration;
        std::vector<float> mContributions;
        bool mbFading;
    };
    for (const Case& test : {Case{0.2f, 0.6f, 0.1f, {0.6f}, false}, Case{0.8f, 0.3f, 0.1f, {0.3f}, false},
                             Case{2.0f, 0.0f, 1.0f, {1.0f, 0.5f, 0.0f}, true},
                             Case{1.5f, 0.5f, 1.0f, {1.0f, 0.75f, 0.5f}, false}}) {
        SCOPED_TRACE(test.mFrom);
        const Ptr<PlaybackController> controller = MakeController(10.0f);
        Start(*controller);
        controller->mContribution = test.mFrom;
        if (test.mTo == 0.0f) {
            controller->FadeOut(test.mDuration);
        } else {
            controller->StartFade(test.mDuration, test.mFrom, test.mTo);
        }
        std::vector<float> contributions;
        for (std::size_t frame = 0; frame < test.mContributions.size(); ++frame) {
            EXPECT_TRUE(controller->mFlags.Has(Flag::kFadeActive));
            PlaybackController::UpdateAll(0.25f, 0.25f);
            contributions.push_back(controller->mContribution);
        }
        EXPECT_EQ(contributions, test.mContributions);
        EXPECT_FALSE(controller->mFlags.Has(Flag::kFadeActive));
        EXPECT_EQ(controller->mFlags.Has(Flag::kEndReached), test.mbFading);
    }
}

// A fade over an endless time, up or down, holds the weight where it starts for as long as it plays.
TEST_F(Controllers, AFadeOverAnEndlessTimeNeverMoves) {
    for (const auto& [from, to] : {std::pair{0.0f, 1.0f}, std::pair{0.2f, 0.8f}, std::pair{0.8f, 0.2f}}) {
        SCOPED_TRACE(from);
        const Ptr<PlaybackController> controller = MakeController(10.0f);
        Start(*controller);
        controller->StartFade(INFINITY, from, to);
        for (int frame = 0; frame < 3; ++frame) PlaybackController::UpdateAll(0.25f, 0.25f);
        EXPECT_EQ(controller->mContribution, from);
        EXPECT_TRUE(controller->mFlags.Has(Flag::kFadeActive));
    }
}

// A fade to a target that a fade out is turned into holds the controller at the target, as one over no time
// does; the fade out would otherwise still end it there.
TEST_F(Controllers, AFadeToATargetReplacesAFadeOut) {
    for (const float duration : {0.0f, 0.5f}) {
        SCOPED_TRACE(duration);
        Recorder recorder;
        const Ptr<PlaybackController> controller = MakeController(10.0f);
        Start(*controller);
        recorder.Attach(*controller);
        controller->FadeOut(1.0f);
        PlaybackController::UpdateAll(0.25f, 0.25f);
        controller->StartFade(duration, controller->GetContribution(), 0.5f);
        for (int frame = 0; frame < 4; ++frame) PlaybackController::UpdateAll(0.25f, 0.25f);
        EXPECT_EQ(controller->mContribution, 0.5f);
        EXPECT_EQ(recorder.mEvents, "");
        EXPECT_TRUE(controller->IsRootPlaying());
    }
}

TEST_F(Controllers, FadeOutEndsTheControllerAndFollowsGameTime) {
    Recorder recorder;
    const Ptr<PlaybackController> controller = MakeController(10.0f);
    controller->mFlags.Set(Flag::kTimeSyncDisabled);
    Start(*controller);
    recorder.Attach(*controller);
    controller->FadeOut(0.5f);
    PlaybackController::UpdateAll(0.25f, 1.0f);
    EXPECT_FLOAT_EQ(controller->mContribution, 0.5f);
    EXPECT_FLOAT_EQ(controller->mTime, 1.0f);
    PlaybackController::UpdateAll(0.25f, 1.0f);
    EXPECT_TRUE(controller->mFlags.Has(Flag::kEndReached));
    PlaybackController::UpdateAll(0.25f, 1.0f);
    EXPECT_EQ(recorder.mEvents, "end stopped complete ");

    // Without a contribution it completes at once, and its end callbacks do not run.
    const Ptr<PlaybackController> silent = MakeController();
    Start(*silent);
    Recorder quiet;
    quiet.Attach(*silent);
    silent->mContribution = 0.0f;
    silent->FadeOut(1.0f);
    EXPECT_EQ(quiet.mEvents, "stopped complete ");
}

TEST_F(Controllers, CrossFadeToTheCurrentWeight) {
    const Ptr<PlaybackController> to = MakeController(10.0f);
    Start(*to);
    to->mContribution = 0.0f;
    PlaybackController::CrossFade(nullptr, to, 1.0f, -1.0f);
    for (int frame = 0; frame < 4; ++frame) PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(to->mContribution, 1.0f);
}

TEST_F(Controllers, SuppressedCallbacksStillStopAndComplete) {
    Recorder recorder;
    const Ptr<PlaybackController> controller = MakeController();
    controller->mFlags.Set(Flag::kCallbacksSuppressed);
    controller->Play();
    recorder.Attach(*controller);
    controller->CallEndCallbacks();
    controller->Complete();
    EXPECT_EQ(recorder.mEvents, "stopped ");
    EXPECT_TRUE(controller->mFlags.Has(Flag::kCompleted));
}

// So does a length that is no number, which would hold the controller where it is, never to end.
TEST_F(Controllers, AZeroLengthEndsAtOnce) {
    for (const float length : {0.0f, std::nanf("")}) {
        mConsole.Clear();
        Recorder recorder;
        const Ptr<PlaybackController> controller = MakeController(length);
        Start(*controller);
        recorder.Attach(*controller);
        PlaybackController::UpdateAll(0.25f, 0.25f);
        EXPECT_EQ(recorder.mEvents, "end stopped complete ") << length;
        EXPECT_EQ(CountLines("Playback Controller has zero length!"), 1) << length;
    }
}

TEST_F(Controllers, AScriptLettingGoOfALoopReportsAndCompletesIt) {
    Recorder recorder;
    const Ptr<PlaybackController> looping = MakeController(), drifting = MakeController();
    for (PlaybackController* controller : {looping.Get(), drifting.Get()}) {
        controller->mFlags.Set(Flag::kLooping);
        controller->Play();
        Meta::ScriptLock(*controller);
    }
    looping->mName = "idle";
    drifting->mFlags.Set(Flag::kDrift);
    recorder.Attach(*looping);
    EXPECT_TRUE(looping->mFlags.Has(Flag::kScriptHeld));
    Meta::ScriptUnlock(*looping);
    Meta::ScriptUnlock(*drifting);
    EXPECT_EQ(recorder.mEvents, "stopped complete ");
    EXPECT_EQ(CountLines("Possibly leaked playback controller \"idle\""), 1);
    EXPECT_EQ(mConsole.GetLines().size(), 1u);

    String name;
    Meta::GetObjectName(*looping, name);
    EXPECT_EQ(name, "Controller: idle");
}

// A callback of the pass can let go of the next controller and ask for deletion; that waits until the pass is
// over.
TEST_F(Controllers, DeletionAskedForDuringTheUpdateWaitsForItsEnd) {
    struct Killer {
        void End(PlaybackController&) {
            mpVictim = nullptr;
            PlaybackController::DeleteUnreferenced();
            mbVictimStillListed = IsListed(mpWatched);
        }
        Ptr<PlaybackController> mpVictim;
        PlaybackController* mpWatched = nullptr;
        bool mbVictimStillListed = false;
    } killer;
    const Ptr<PlaybackController> first = MakeController(0.25f);
    killer.mpVictim = killer.mpWatched = MakeController();
    Start(*first);
    Start(*killer.mpVictim);
    first->mEndCallbacks.Add(MakeCallback(&killer, &Killer::End));
    PlaybackController::UpdateAll(0.5f, 0.5f);
    PlaybackController::UpdateAll(0.5f, 0.5f);
    EXPECT_TRUE(killer.mbVictimStillListed);
    EXPECT_FALSE(IsListed(killer.mpWatched));
}

TEST_F(Controllers, AStreamKeepsTheHoldersCount) {
    const Ptr<PlaybackController> controller = MakeController(2.0f), copy = MakeController();
    controller->mName = "walk";
    EXPECT_TRUE(ReadStreamFile(RefTo(*copy), WriteStreamFile(RefTo(*controller))));
    EXPECT_EQ(copy->mName, "walk");
    EXPECT_EQ(copy->mLength, 2.0f);
    EXPECT_EQ(copy->GetRefCount(), 1);
}

}  // namespace
}  // namespace kestrune
