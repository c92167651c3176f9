#include "anim/animated_value_types.h"
#include "anim/animation.h"
#include "anim/keyframed_value.h"
#include "anim/playback_controller.h"
#include "anim/skeleton.h"
#include "api/script_groups.h"
#include "scene/scene.h"
#include "script/lua.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class ControllerFunctions : public ScriptFixture {
protected:
    ControllerFunctions() : ScriptFixture(GetScriptFunctionGroups()) { RegisterAnimationTypes(); }
    ~ControllerFunctions() override { PlaybackController::CompleteAll(); }

    // A controller of the length, held here, and in the script as the global of that name.
    Ptr<PlaybackController> Make(std::string_view global, float length = 4.0f) {
        Ptr<PlaybackController> controller = new PlaybackController;
        controller->SetLength(length);
        ScriptManager::GetScriptObject(controller.Get(), FindType<PlaybackController>())->PushTable(State());
        lua_setglobal(State(), String(global).c_str());
        return controller;
    }

    // Frames of the controllers and the script threads.
    static void RunFrames(int count, float seconds = 0.1f) {
        for (int i = 0; i < count; ++i) {
            PlaybackController::UpdateAll(seconds, seconds);
            ScriptManager::Update(seconds);
        }
    }
};

TEST_F(ControllerFunctions, ReadAndWriteTheControllersState) {
    const Ptr<PlaybackController> c = Make("c");
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"ControllerGetLength(c)", {"4"}},
        {"ControllerSetTimePercent(c, 0.5)", {}},
        {"ControllerGetTime(c)", {"2"}},
        {"ControllerSetVolume(c, 0.25)", {}},
        {"ControllerGetContribution(c)", {"0.25"}},
        {"ControllerSetContribution(c, 0.75)", {}},
        {"ControllerGetContribution(c)", {"0.75"}},
        {"ControllerIsPlaying(c)", {"false"}},
        {"ControllerPause(c)", {}},
        {"ControllerIsPlaying(c)", {"true"}},
        {"ControllerIsPaused(c)", {"true"}},
        {"ControllerGetLength({})", {"nil"}},
        {"ControllerGetContribution(5)", {"0"}},
        {"ControllerIsPlaying()", {"false"}},
        {"ControllerGetTime({})", {"0"}},
        {"ControllerSetLength(c, 6)", {}},
        {"ControllerGetLength(c)", {"6"}},
    };
    for (const auto& [command, results] : cases) EXPECT_THAT(Run(command), results) << command;

    Run("ControllerSetLanguage(c, true) ControllerSetVoice(c, false) ControllerSetPriority(c, 2.7)");
    EXPECT_FALSE(c->mFlags.Has(PlaybackController::kVoice));
    EXPECT_EQ(c->mPriority, 2);
    Run("ControllerSetLooping(c, true) ControllerSetMusic(c, 1) ControllerSetTime(c, 1)");
    EXPECT_TRUE(c->mFlags.Has(PlaybackController::kLooping | PlaybackController::kMusic));
    EXPECT_TRUE(c->mFlags.Has(PlaybackController::kTimeSetExplicitly));
}

// Each of the flag functions sets its own flag and clears it again, and the language flag is the voice flag.
TEST_F(ControllerFunctions, TheFlagFunctionsSetAndClearTheirOwnFlag) {
    using Flag = PlaybackController;
    constexpr std::uint32_t kAll = Flag::kLooping | Flag::kEndPause | Flag::kTimeSyncDisabled | Flag::kVoice |
                                   Flag::kMusic | Flag::kAmbient | Flag::kDrift;
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"ControllerSetLooping", Flag::kLooping},
        {"ControllerSetEndPause", Flag::kEndPause},
        {"ControllerDisableTimeSync", Flag::kTimeSyncDisabled},
        {"ControllerSetVoice", Flag::kVoice},
        {"ControllerSetMusic", Flag::kMusic},
        {"ControllerSetAmbient", Flag::kAmbient},
        {"ControllerSetLanguage", Flag::kVoice},
        {"ControllerDrift", Flag::kDrift},
    };
    const Ptr<PlaybackController> c = Make("c");
    for (const auto& [function, flag] : cases) {
        Run(String(function) + "(c, true)");
        EXPECT_EQ(c->mFlags.Get() & kAll, flag) << function;
        Run(String(function) + "(c, false)");
        EXPECT_EQ(c->mFlags.Get() & kAll, 0u) << function;
    }
}

// Playing and pausing are asked of the root, but a controller started under a root that does not play counts
// as playing, and is waited for.
TEST_F(ControllerFunctions, PlayingAndPausedAreTheRootsOrTheControllersOwnStart) {
    const Ptr<PlaybackController> root = Make("root", 100.0f), child = Make("child", 100.0f);
    child->SetParent(root.Get());
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"ControllerPlay(root)", {}},
        {"return ControllerIsPlaying(child), ControllerIsPaused(child)", {"true", "false"}},
        {"ControllerPause(root)", {}},
        {"return ControllerIsPlaying(child), ControllerIsPaused(child)", {"true", "true"}},
        {"ControllerStop(root) ControllerPause(child)", {}},
        {"return ControllerIsPlaying(child), ControllerIsPaused(child)", {"true", "false"}},
        {"ControllerStop(child)", {}},
        {"return ControllerIsPlaying(child), ControllerIsPaused(child)", {"false", "false"}},
    };
    for (const auto& [command, results] : cases) EXPECT_THAT(Run(command), results) << command;

    for (const char* start : {"ControllerPlay(root)", "ControllerStop(root) ControllerPlay(child)"}) {
        Run(String(start) + " woken = nil ThreadStart(function() ControllerWait(child) woken = true end)");
        EXPECT_THAT(Run("woken"), ElementsAre("nil")) << start;
        Run("ControllerStop(child) ControllerStop(root)");
        RunFrames(1);
        EXPECT_THAT(Run("woken"), ElementsAre("nil")) << start;
        child->CallEndCallbacks();
        RunFrames(1);
        EXPECT_THAT(Run("woken"), ElementsAre("true")) << start;
    }
}

// A fade to a weight starts from the weight that the controller has, its parent's counted in.
TEST_F(ControllerFunctions, FadeToStartsFromTheEffectiveContribution) {
    const Ptr<PlaybackController> root = Make("root"), child = Make("child");
    child->SetParent(root.Get());
    root->mContribution = 0.5f;
    Run("ControllerFadeTo(child, 1, 0.5)");
    EXPECT_FLOAT_EQ(child->mContribution, 0.5f);
    EXPECT_FALSE(child->mFlags.Has(PlaybackController::kFadeActive));
    Run("ControllerSetContribution(child, 1) ControllerFadeTo(child, 1, 0)");
    EXPECT_FLOAT_EQ(child->mContribution, 0.5f);
    EXPECT_TRUE(child->mFlags.Has(PlaybackController::kFadeActive));
}

// A kill runs the controller's end callbacks, unless its root holds them back, and completes it.
TEST_F(ControllerFunctions, KillRunsTheEndCallbacksThatTheRootDoesNotHoldBack) {
    struct Ends {
        void End(PlaybackController&) { ++mCount; }
        int mCount = 0;
    };
    for (const bool suppressed : {false, true}) {
        Ends ends;
        const Ptr<PlaybackController> c = Make("c", 100.0f);
        c->mFlags.Set(PlaybackController::kCallbacksSuppressed, suppressed);
        c->mEndCallbacks.Add(MakeCallback(&ends, &Ends::End));
        Run("ControllerPlay(c) ControllerKill(c)");
        EXPECT_EQ(ends.mCount, suppressed ? 0 : 1) << suppressed;
        EXPECT_TRUE(c->mFlags.Has(PlaybackController::kCompleted)) << suppressed;
        c->mEndCallbacks.Clear();
    }
}

// A skeleton that no agent has used gets its rest pose first, so that the keys turn by the bone's rotation.
TEST_F(ControllerFunctions, AnimationHomogenizeComputesTheRestPoseFirst) {
    Skeleton::Entry bone;
    bone.mJointName = "arm";
    bone.mLocalPos = {1, 1, 0};
    bone.mAnimTranslationScale = {2, 1, 1};
    auto skeleton = std::make_unique<Skeleton>();
    skeleton->mEntries.Append(bone);
    Skeleton rest = *skeleton;
    rest.ComputeRestPose();
    ASSERT_NE(rest.mEntries[0].mHomogenizeQuat, Quaternion{});
    const Handle<Skeleton> hSkeleton = mCache.CacheObject("body.skl", std::move(skeleton));
    auto animation = std::make_unique<Animation>();
    auto arm = std::make_unique<KeyframedValue<Vector3>>();
    arm->mName = "arm";
    arm->SetValue(0.0f, {1, 1, 0});
    auto& keys = static_cast<KeyframedValue<Vector3>&>(animation->AddValue(std::move(arm)));
    const Handle<Animation> hAnimation = mCache.CacheObject("wave.anm", std::move(animation));

    EXPECT_THAT(Run("return AnimationHomogenize('wave.anm', 'body.skl')"), ElementsAre("true"));
    EXPECT_TRUE(hSkeleton.GetObject()->IsRestPoseComputed());
    const Vector3 expected = rest.mEntries[0].mHomogenizeQuat.Conjugate() * Vector3{1, 1, 0}.Normalized();
    const Vector3 key = keys.mSamples[0].mValue;
    EXPECT_NEAR(key.x, expected.x, 1e-5f);
    EXPECT_NEAR(key.y, expected.y, 1e-5f);
    EXPECT_NEAR(key.z, expected.z, 1e-5f);
}

// The skeleton's load may run the loading call, whose script may read the animation again: the tracks of the
// animation that was read are made to fit.
TEST_F(ControllerFunctions, AnimationHomogenizeFindsTheAnimationAfterTheSkeletonLoads) {
    WriteResource("wave.anm", Animation());
    Skeleton skeleton;
    skeleton.mEntries.Append(Skeleton::Entry());
    WriteResource("body.skl", skeleton);
    ASSERT_TRUE(Handle<Animation>("wave.anm").GetObject());
    const LoadingCallScope loading(mCache, "reverted = Revert('wave.anm')");
    EXPECT_THAT(Run("return AnimationHomogenize('wave.anm', 'body.skl'), reverted"),
                ElementsAre("true", "true"));
}

TEST_F(ControllerFunctions, FadeToEndsAtOnceWithoutTime) {
    const Ptr<PlaybackController> c = Make("c");
    Run("ControllerFadeTo(c, 0, 0.5)");
    EXPECT_FLOAT_EQ(c->mContribution, 0.5f);
    EXPECT_FALSE(c->mFlags.Has(PlaybackController::kFadeActive));
    Run("ControllerPlay(c) ControllerFadeTo(c, 1, 0)");
    EXPECT_TRUE(c->mFlags.Has(PlaybackController::kFadeActive));
    RunFrames(12);
    EXPECT_FLOAT_EQ(c->mContribution, 0.0f);
}

TEST_F(ControllerFunctions, FindAnswersTheLaterOfTwoNames) {
    const Ptr<PlaybackController> first = Make("first"), second = Make("second");
    first->SetName("walk");
    second->SetName("walk");
    EXPECT_THAT(Run("ControllerFind('walk') == second"), ElementsAre("true"));
    EXPECT_THAT(Run("ControllerFind('Walk')"), ElementsAre("nil"));
    // A name that a script gives is found as the controller's own.
    Run("ControllerSetName(first, 'run')");
    EXPECT_EQ(first->mName, "run");
    EXPECT_THAT(Run("ControllerFind('run') == first, ControllerFind('walk') == second"),
                ElementsAre("true", "true"));
}

TEST_F(ControllerFunctions, AWaitingThreadRunsOnOnceTheControllerHasEnded) {
    const Ptr<PlaybackController> c = Make("c", 0.3f);
    const Ptr<PlaybackController> idle = Make("idle");
    Run("ControllerPlay(c) ThreadStart(function() ControllerWait(idle) ControllerWait(c) waited = true end)");
    RunFrames(2);
    EXPECT_THAT(Run("waited"), ElementsAre("nil"));
    RunFrames(6);
    EXPECT_THAT(Run("waited"), ElementsAre("true"));

    // A kill wakes at once, and the script object then names no controller.
    const Ptr<PlaybackController> killed = Make("killed", 100.0f);
    Run("ControllerPlay(killed) ThreadStart(function() ControllerWait(killed) woken = true end)");
    RunFrames(1);
    Run("ControllerKill(killed)");
    RunFrames(1);
    EXPECT_THAT(Run("woken"), ElementsAre("true"));
    EXPECT_THAT(Run("ControllerGetLength(killed)"), ElementsAre("nil"));
}

// A controller that completes without ending, as one does that fades out at once, wakes whoever waits for its
// end too, and lets go of it.
TEST_F(ControllerFunctions, AWaitEndsWhenTheControllerCompletesWithoutItsEnd) {
    for (const char* fadeOut :
         {"ControllerFadeOut(c, 0)", "ControllerSetVolume(c, 0) ControllerFadeOut(c, 2)"}) {
        const Ptr<PlaybackController> c = Make("c", 100.0f);
        Run("woken = nil ControllerPlay(c) ThreadStart(function() ControllerWait(c) woken = true end)");
        RunFrames(1);
        Run(fadeOut);
        RunFrames(2);
        EXPECT_TRUE(c->mFlags.Has(PlaybackController::kCompleted)) << fadeOut;
        EXPECT_THAT(Run("woken"), ElementsAre("true")) << fadeOut;
        EXPECT_TRUE(c->mEndCallbacks.IsEmpty() && c->mCompletionCallbacks.IsEmpty()) << fadeOut;
        EXPECT_EQ(c->GetRefCount(), 1) << fadeOut;
    }
}

// A wake ends the thread's waits: a controller that it waited on wakes it no more when it ends, whatever the
// thread waits for by then.
TEST_F(ControllerFunctions, AThreadWokenOutOfAWaitIsNotWokenAgainByThatController) {
    const Ptr<PlaybackController> first = Make("first", 100.0f), second = Make("second", 100.0f);
    Run("ControllerPlay(first) ControllerPlay(second) step = 0 waiter = ThreadStart(function()"
        " ControllerWait(first) step = 1 ControllerWait(second) step = 2 Sleep(100) step = 3 end)");
    Run("ThreadWake(waiter)");
    Run("ControllerKill(first)");
    RunFrames(2);
    EXPECT_THAT(Run("step"), ElementsAre("1"));
    Run("ControllerKill(second)");
    RunFrames(2);
    EXPECT_THAT(Run("step"), ElementsAre("2"));
}

// A wait whose yield the interpreter refuses, across a pcall, leaves the thread awake and counting no wait.
TEST_F(ControllerFunctions, AWaitThatCannotYieldLeavesTheThreadAwake) {
    const Ptr<PlaybackController> c = Make("c", 100.0f);
    Run("ControllerPlay(c) ThreadStart(function() refused = pcall(ControllerWait, c)"
        " sleeping = ThreadIsSleeping(GetCurrentThread()) Sleep(0.2) woke = true end)");
    RunFrames(4);
    EXPECT_THAT(Run("refused, sleeping, woke"), ElementsAre("false", "false", "true"));
}

TEST_F(ControllerFunctions, AWaitOutlivesItsThread) {
    const Ptr<PlaybackController> c = Make("c", 0.3f);
    Run("ControllerPlay(c) ThreadStart(function() ControllerWait(c) end)");
    RunFrames(1);
    // A fresh state forgets the thread; the end of the controller then wakes nobody.
    ScriptManager::Shutdown();
    ScriptManager::Init();
    RunFrames(6);
    EXPECT_TRUE(c->mFlags.Has(PlaybackController::kCompleted));
}

// Held by the wait alone, a looping controller whose thread is killed goes once a fresh script state has let
// go of it: the leak check stops it, which completes it without its end callbacks.
TEST_F(ControllerFunctions, AWaitOfAKilledThreadLetsGoOfALoopingControllerThatTheScriptsLetGo) {
    Make("looping");
    Run("ControllerSetLooping(looping, true) ControllerPlay(looping)"
        " ThreadKill(ThreadStart(function() ControllerWait(looping) end))");
    RunFrames(2);
    ASSERT_EQ(PlaybackController::GetAll().GetSize(), 1);
    ScriptManager::Shutdown();
    ScriptManager::Init();
    RunFrames(1);
    EXPECT_EQ(PlaybackController::GetAll().GetSize(), 0);
}

TEST_F(ControllerFunctions, AControllerThatIsGoneIsNoneToTheScript) {
    Make("c");  // Held by nobody: the next update deletes it.
    RunFrames(1);
    EXPECT_TRUE(PlaybackController::GetAll().IsEmpty());
    EXPECT_THAT(Run("ControllerGetLength(c)"), ElementsAre("nil"));
    EXPECT_THAT(Run("ControllerIsPlaying(c)"), ElementsAre("false"));
}

// However a controller that a script was given goes, its record goes with it, so that a long play in which
// scripts start thousands of animations, chores and sounds keeps no more records than its first minute.
TEST_F(ControllerFunctions, TheRecordsOfControllersThatGoDoNotPileUp) {
    const std::pair<const char*, const char*> ways[] = {
        {"deleted by the update once nothing holds it", ""},
        {"killed by the script", "ControllerKill(c)"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        const auto round = [&] {
            Make("c", 100.0f);
            Run(way.second);
            RunFrames(1);
        };
        round();
        const int records = ScriptManager::GetPlainObjects().GetSize();
        for (int i = 0; i < 20; ++i) round();
        EXPECT_TRUE(PlaybackController::GetAll().IsEmpty());
        EXPECT_EQ(ScriptManager::GetPlainObjects().GetSize(), records);
    }
}

// A name or a scene given as a number becomes a text, which may run a finalizer of the script's that removes
// every scene, and with them every controller that nothing holds: the controller is found after.
TEST_F(ControllerFunctions, ANumberIsReadBeforeTheController) {
    const Handle<Scene> room = CacheNew<Scene>("room.scene");
    CacheNew<Scene>("5.scene");
    for (const char* command : {"ControllerSetName(c, 5)", "ControllerSetScene(c, 5)"}) {
        room.GetObject()->Activate();
        Make("c");  // Held by nobody: the removal deletes it.
        EXPECT_TRUE(RunsTheFinalizer("SceneRemoveAll()", command)) << command;
    }
}

// A controller lives where the engine made it, until nothing holds it: a key of a property set holds none,
// which the update would delete under it.
TEST_F(ControllerFunctions, NoPropertyHoldsAControllerOfItsOwn) {
    CacheNew<PropertySet>("x.prop");
    EXPECT_THAT(
        Run("PropertyCreate('x.prop', 'k', 'PlaybackController') return PropertyExists('x.prop', 'k')"),
        ElementsAre("false"));
    RunFrames(1);
    EXPECT_TRUE(PlaybackController::GetAll().IsEmpty());
}

TEST_F(ControllerFunctions, AResourceOfAnotherClassIsReported) {
    const Handle<PropertySet> set = CacheNew<PropertySet>("x.prop");
    ScriptManager::PushObject(State(), set);
    lua_setglobal(State(), "set");
    mConsole.Clear();
    EXPECT_THAT(Run("ControllerGetLength(set)"), ElementsAre("nil"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("ScriptObject is not of requested type."));
}

}  // namespace
}  // namespace kestrune
