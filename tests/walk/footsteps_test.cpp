#include <gmock/gmock.h>

#include "anim/animated_value.h"
#include "audio/sound_system.h"
#include "support/media_files.h"
#include "support/scene_fixture.h"
#include "support/walk_fixture.h"
#include "walk/footsteps.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The agent Stepper with the foot node "foot" below its own, and the step sounds "step0.wav" and
// "step2.wav" in the game ("step1.wav" is missing). Its class inherits the footsteps and walk-animator
// modules.
class FootStepsTest : public SceneFixture {
protected:
    FootStepsTest() {
        RegisterAudioTypes();
        FootSteps::FillDefaults(*AgentModules::GetHandle(AgentModules::kFootsteps).GetObject());
        for (const char* name : {"step0.wav", "step2.wav"})
            mGame.Write(name, EncodeSoundFile(MakeTone(440.0, 0.2, 22050), 1, 22050, SoundFileKind::eWav));
        EXPECT_TRUE(SoundSystem::Initialize(false));
        mhStepper = mCache.CacheObject("stepper.prop", std::make_unique<PropertySet>());
        mhStepper.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kFootsteps));
        mhStepper.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kWalkAnimator));
        DCArray<Handle<SoundData>> sounds;
        for (const char* name : {"step0.wav", "step1.wav", "step2.wav"})
            sounds.Append(Handle<SoundData>(name));
        mhStepper.GetObject()->Set(kFootstepsSoundFiles, sounds);
        mhStepper.GetObject()->Set(kFootstepsFootNodes, DCArray<String>{String("foot"), String("nowhere")});
        mScene.Activate();
        mpStepper = mScene.CreateAgent("Stepper", mhStepper, {}, {}, true);
        mpFoot = Node::Create();
        mpFoot->mName = Symbol("foot");
        mpFoot->AttachTo(mpStepper->GetNode(), false);
        // Set up before the foot existed: naming the feet again finds it.
        Props().Set(kFootstepsFootNodes, DCArray<String>{String("foot"), String("nowhere")});
        WalkingModules::Frame();
    }
    ~FootStepsTest() override {
        PlaybackController::CompleteAll();
        SoundSystem::Shutdown();
    }

    PropertySet& Props() const { return *mpStepper->GetProps(); }
    // The foot at each height for one frame; the sounds that started, in order.
    std::vector<String> Walk(std::initializer_list<float> heights, float contribution = 1.0f) {
        std::vector<String> played;
        for (const float height : heights) {
            mpFoot->SetLocalPosition({0, height, 0});
            if (PlaybackController* forward = Animator().GetForwardController())
                forward->mContribution = contribution;
            const std::size_t before = PlaybackController::GetAll().GetSize();
            WalkingModules::Frame();
            int index = 0;
            for (const PlaybackController& controller : PlaybackController::GetAll()) {
                if (std::size_t(index++) >= before && controller.mName.StartsWith("step")) {
                    played.push_back(controller.mName);
                    EXPECT_FLOAT_EQ(controller.mContribution, 0.9f);
                }
            }
        }
        return played;
    }
    WalkAnimator& Animator() const { return *mpStepper->GetNode()->GetObject<WalkAnimator>(); }

    Scene& mScene = MakeScene("room.scene");
    WalkingModules mWalking{mCache, {"."}, 100};
    Handle<PropertySet> mhStepper;
    Agent* mpStepper = nullptr;
    Ptr<Node> mpFoot;
};

TEST_F(FootStepsTest, AFootStepsWhenItComesDownAfterRisingAndTheSoundsGoInOrder) {
    ASSERT_EQ(mpStepper->GetNode()->GetObject<FootSteps>()->GetMonitors().GetSize(), 1);
    // A walk animator without a walk would let no foot step.
    EXPECT_THAT(Walk({0.2f, 0.04f}), IsEmpty());
    Props().Set(kFootstepsUseWalkAnimator, false);
    EXPECT_THAT(Walk({0.2f, 0.04f, 0.06f, 0.04f, 0.08f, 0.04f}), ElementsAre("step0.wav", "step2.wav"));
    // The missing sound is passed over.
    EXPECT_THAT(Walk({0.2f, 0.04f, 0.2f, 0.04f}), ElementsAre("step0.wav", "step2.wav"));
}

TEST_F(FootStepsTest, AWalkThatIsNotBlendedInTakesNoSteps) {
    AnimOrChore walk;
    auto animation = std::make_unique<Animation>();
    animation->mLength = 1.0f;
    walk.SetAnimation(mCache.CacheObject("walk.anm", std::move(animation)));
    Props().Set(kWalkAnimationForward, walk);
    WalkingModules::Frame();
    EXPECT_THAT(Walk({0.2f, 0.04f, 0.2f}, 0.5f), IsEmpty());
    EXPECT_THAT(Walk({0.04f}, 0.9f), ElementsAre("step0.wav"));
    Props().Set(kFootstepsUseWalkAnimator, false);
    EXPECT_THAT(Walk({0.2f, 0.04f}, 0.0f), ElementsAre("step2.wav"));
}

// Heights given the wrong way round bound the same band, so that a foot that stands in it takes no steps.
TEST_F(FootStepsTest, HeightsGivenBackwardsStillBoundAStep) {
    Props().Set(kFootstepsUseWalkAnimator, false);
    Props().Set(kFootstepsMinHeight, 0.075f);
    Props().Set(kFootstepsMaxHeight, 0.05f);
    EXPECT_THAT(Walk({0.2f, 0.06f, 0.06f, 0.06f, 0.06f}), IsEmpty());
    EXPECT_THAT(Walk({0.04f, 0.06f, 0.04f, 0.2f, 0.04f}), ElementsAre("step0.wav", "step2.wav"));
}

TEST_F(FootStepsTest, APausedGameTakesNoSteps) {
    Props().Set(kFootstepsUseWalkAnimator, false);
    GetFrameClock().SetTimeScale(0.0f);
    const std::vector<String> played = Walk({0.2f, 0.04f});
    GetFrameClock().SetTimeScale(1.0f);
    EXPECT_THAT(played, IsEmpty());
}

// Sounds that are not preloaded load at the first step, which plays; a step of which no sound loads plays
// nothing.
TEST_F(FootStepsTest, SoundsThatAreNotPreloadedLoadAtTheStepAndMissingOnesPlayNothing) {
    mGame.Write("step_late.wav", EncodeSoundFile(MakeTone(440.0, 0.2, 22050), 1, 22050, SoundFileKind::eWav));
    Props().Set(kFootstepsUseWalkAnimator, false);
    Props().Set(kFootstepsPreload, false);
    WalkingModules::Frame();
    const Handle<SoundData> late("step_late.wav");
    Props().Set(kFootstepsSoundFiles, DCArray<Handle<SoundData>>{late});
    WalkingModules::Frame();
    EXPECT_FALSE(late.WasLoadAttempted());
    EXPECT_THAT(Walk({0.2f, 0.04f}), ElementsAre("step_late.wav"));

    Props().Set(kFootstepsSoundFiles, DCArray<Handle<SoundData>>{Handle<SoundData>("step_gone.wav"),
                                                                 Handle<SoundData>("step_lost.wav")});
    EXPECT_THAT(Walk({0.2f, 0.04f, 0.2f, 0.04f}), IsEmpty());
}

// A step sound loads at the step, or as the sounds are named while they are preloaded, and the load may run
// the loading call, whose script may remove the agent and its footsteps with it: nothing is done with them
// after.
TEST_F(FootStepsTest, AStepperThatTheLoadOfItsSoundsRemovesIsLeftAlone) {
    for (const char* name : {"step_far.wav", "step_farther.wav"})
        mGame.Write(name, EncodeSoundFile(MakeTone(440.0, 0.2, 22050), 1, 22050, SoundFileKind::eWav));
    Props().Set(kFootstepsUseWalkAnimator, false);
    Props().Set(kFootstepsPreload, false);
    mpFoot->SetLocalPosition({0, 0.2f, 0});
    WalkingModules::Frame();
    Props().Set(kFootstepsSoundFiles, DCArray<Handle<SoundData>>{Handle<SoundData>("step_far.wav")});
    WalkingModules::Frame();
    {
        const AgentsRemovedAtLoad removing(mCache, mScene, {"Stepper"});
        mpFoot->SetLocalPosition({0, 0.04f, 0});
        WalkingModules::Frame();
    }
    EXPECT_TRUE(Handle<SoundData>("step_far.wav").IsLoaded());
    EXPECT_FALSE(Agent::FindAgent("Stepper"));

    mpStepper = mScene.CreateAgent("Stepper", mhStepper, {}, {}, true);
    Props().Set(kFootstepsPreload, true);
    PropertySet::ProcessModifiedList();
    {
        const AgentsRemovedAtLoad removing(mCache, mScene, {"Stepper"});
        Props().Set(kFootstepsSoundFiles, DCArray<Handle<SoundData>>{Handle<SoundData>("step_farther.wav")});
        PropertySet::ProcessModifiedList();
    }
    EXPECT_TRUE(Handle<SoundData>("step_farther.wav").IsLoaded());
    EXPECT_FALSE(Agent::FindAgent("Stepper"));
    WalkingModules::Frame();
}

}  // namespace
}  // namespace kestrune
