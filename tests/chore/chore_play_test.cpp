#include <map>

#include "acting/idle_player.h"
#include "anim/animation_mixer.h"
#include "anim/skeleton.h"
#include "audio/sound.h"
#include "audio/sound_system.h"
#include "chore_fixture.h"
#include "language/subtitle.h"
#include "platform/clock.h"
#include "render/render_device.h"
#include "scene/mover.h"
#include "scene/nav_cam.h"
#include "scene/skeleton_instance.h"
#include "support/growth.h"
#include "support/math_matchers.h"
#include "support/media_files.h"

namespace kestrune {
namespace {

using testing::FloatNear;

class ChorePlayTest : public ChoreFixture {
protected:
    // The chore "ride.chore" of a second, which attaches A to the target while it plays.
    ChoreAgent::Attachment& MakeRide(const char* target) {
        Chore& chore = MakeChore("ride.chore", 1.0f);
        KeyMood(chore, "A", 0.0f, 0.0f, 1.0f);
        ChoreAgent::Attachment& attachment = chore.GetAgent(0)->mAttachment;
        attachment.mbDoAttach = true;
        attachment.mAttachTo = target;
        return attachment;
    }
};

// Moves the root of what plays the animation from the origin to `to` over its first second.
void AddRootMotion(Animation& animation, const Vector3& to) {
    auto position = std::make_unique<KeyframedValue<Vector3>>();
    position->mName = Symbol("absoluteNode");
    position->SetKind(AnimationValueInterfaceBase::kNode);
    position->SetValue(0.0f, Vector3{}, eTangentKnot);
    position->SetValue(1.0f, to, eTangentKnot);
    animation.AddValue(std::move(position));
}

TEST_F(ChorePlayTest, AKeyedPropertyFollowsTheChoreAndNothingIsLeftAfterItsEnd) {
    Chore& chore = MakeChore("wave.chore", 2.0f);
    KeyMood(chore, "A", 0.0f, 10.0f, 2.0f);
    HandleObjectInfo& record = *mhChore.GetRecord();
    const int locks = record.GetLockCount();
    PlaybackController* controller = Play(chore).Get();
    EXPECT_EQ(controller->mPriority, 100);
    EXPECT_EQ(controller->mLength, 2.0f);
    EXPECT_EQ(controller->mName, "wave.chore");
    EXPECT_EQ(record.GetLockCount(), locks + 1);
    ASSERT_EQ(ChoreInst::GetAll().GetSize(), 1);

    Frame(0.25f);
    Frame(0.5f);
    EXPECT_THAT(MoodOf("A"), FloatNear(2.5f, 1e-4f));
    for (int i = 0; i < 8; ++i) Frame(0.25f);
    EXPECT_THAT(MoodOf("A"), FloatNear(10.0f, 1e-4f));
    EXPECT_TRUE(ChoreInst::GetAll().IsEmpty());
    PlaybackController::DeleteUnreferenced();
    EXPECT_FALSE(IsListed(controller));
    EXPECT_TRUE(PlaybackController::GetAll().IsEmpty());
    EXPECT_EQ(record.GetLockCount(), locks);
}

TEST_F(ChorePlayTest, NamesMapChoreAgentsToWorldAgentsAndMissingAgentsAreReported) {
    Chore& chore = MakeChore("pair.chore", 1.0f);
    KeyMood(chore, "A", 4.0f, 4.0f, 1.0f);
    KeyMood(chore, "X", 4.0f, 4.0f, 1.0f);
    KeyMood(chore, "C", 6.0f, 6.0f, 1.0f);
    Map<String, String> names;
    names["A"] = "b";
    const Ptr<PlaybackController> controller = Play(chore, &names);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_EQ(MoodOf("A"), 0.0f);
    EXPECT_EQ(MoodOf("B"), 4.0f);
    EXPECT_EQ(MoodOf("C"), 6.0f);
    EXPECT_EQ(CountLines("Remapping chore agent \"A\" to world agent \"b\""), 1);
    EXPECT_EQ(CountLines("pair.chore: Chore agent \"X\" could not be found in the world."), 1);
    ChoreInst* instance = controller->GetObject<ChoreInst>();
    ASSERT_NE(instance, nullptr);
    // The agent's own name, whatever case the map used.
    EXPECT_EQ(instance->GetRemappedAgentName("A"), "B");
    EXPECT_EQ(instance->FindAgentInstByName("B"), instance->FindAgentInst(&AgentNamed("B")));
}

TEST_F(ChorePlayTest, AMissingSceneAgentIsTheBottomScenesOwn) {
    mScene->CreateAgent("room.scene", mhClass, {}, {}, true);
    ASSERT_NE(mScene->GetSceneAgent(), nullptr);
    Chore& chore = MakeChore("scenes.chore", 1.0f);
    KeyMood(chore, "gone.scene", 1.0f, 1.0f, 1.0f);
    KeyMood(chore, "away.SCENE", 1.0f, 1.0f, 1.0f);
    // A copy taken over from a referenced scene stands aside for the scene's own agent too, which then plays
    // both chore agents; an agent of the scene's own plays its own.
    mScene->CreateAgent("copy.scene", mhClass, {}, {}, true)->mbImportedFromReference = true;
    KeyMood(chore, "copy.scene", 1.0f, 1.0f, 1.0f);
    Agent& here = *mScene->CreateAgent("here.scene", mhClass, {}, {}, true);
    KeyMood(chore, "here.scene", 1.0f, 1.0f, 1.0f);
    const Ptr<PlaybackController> controller = Play(chore);
    const ChoreInst& instance = *controller->GetObject<ChoreInst>();
    ASSERT_EQ(instance.GetAgentInsts().size(), 3u);
    EXPECT_EQ(instance.GetAgentInsts()[0]->GetAgent(), mScene->GetSceneAgent());
    EXPECT_EQ(instance.GetAgentInsts()[1]->GetAgent(), mScene->GetSceneAgent());
    EXPECT_EQ(instance.GetAgentInsts()[2]->GetAgent(), &here);
    EXPECT_EQ(CountLines("copy.scene not found! Replacing with current scene: room.scene"), 1);
    EXPECT_EQ(
        CountLines("ChoreInst::Build() - gone.scene not found! Replacing with current scene: room.scene"), 1);
    EXPECT_EQ(CountLines("Chore agent \"away.SCENE\" could not be found in the world."), 1);
}

// A chore that plays on the scene's own agent has a camera layer of its name until it completes, so that the
// "Active Camera" that it keys ("chore:agent") shows that camera while it plays.
TEST_F(ChorePlayTest, AChoreOnTheSceneAgentShowsTheCameraThatItKeysWhileItPlays) {
    const Handle<PropertySet> sceneClass = CacheNew<PropertySet>("scene_class.prop");
    sceneClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kScene));
    sceneClass.GetObject()->Set(kActiveCameraKey, String());
    mScene->CreateAgent("room.scene", sceneClass, {}, {}, true);
    const Camera* wide =
        mScene->CreateAgent("Wide", mhCameraClass, {}, {}, true)->GetNode()->GetObject<Camera>();
    const Camera* close =
        mScene->CreateAgent("Close", mhCameraClass, {}, {}, true)->GetNode()->GetObject<Camera>();
    ASSERT_TRUE(wide && close);
    mScene->SetActiveCamera("room.scene:Wide");
    ASSERT_EQ(mScene->GetCamera(), wide);
    Chore& chore = MakeChore("lights.chore", 0.5f);
    const auto keyCamera = [&] {
        ChoreResource& keys = *chore.GetAgent(chore.AddAgent("room.scene"))->GetAgentResource(true);
        auto track = std::make_unique<KeyframedValue<String>>();
        track->mName = kActiveCameraKey;
        track->SetKind(AnimationValueInterfaceBase::kProperty);
        track->AddFlags(AnimationValueInterfaceBase::kPropertyValue);
        track->SetValue(0.0f, String("lights.chore:Close"), eTangentStepped);
        keys.mControlAnimation.AddValue(std::move(track));
    };
    keyCamera();
    KeyMood(chore, "A", 1.0f, 1.0f, 0.5f);
    // The layer goes with the chore's end, also when a script removes the chore agent or destroys the
    // scene's agent while it plays.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Ptr<PlaybackController> controller = Play(chore);
        Frame(0.25f);
        PropertySet::ProcessModifiedList();
        EXPECT_EQ(mScene->GetCamera(), close);
        if (round == 1) chore.RemoveAgent(chore.FindAgentIndex("room.scene"));
        if (round == 2) {
            mScene->QueueAgentDestroy(&AgentNamed("room.scene"));
            mScene->ProcessAgentDestroys();
        }
        for (int i = 0; i < 6; ++i) Frame(0.25f);
        PropertySet::ProcessModifiedList();
        EXPECT_EQ(mScene->GetCamera(), wide);
        if (round == 1) keyCamera();
    }
}

TEST_F(ChorePlayTest, CompletionRaisesTheRenderDelayAndDropsTheAgents) {
    Chore& chore = MakeChore("delay.chore", 0.5f);
    chore.mRenderDelay = 3;
    chore.mbResetNavCamsOnExit = true;
    KeyMood(chore, "A", 1.0f, 1.0f, 0.5f);
    RenderDevice::SkipDelayedFrame();
    while (RenderDevice::GetDelayFrames() > 0) RenderDevice::SkipDelayedFrame();
    RenderDevice::DelayFrames(1);
    const Ptr<PlaybackController> controller = Play(chore);
    ChoreInst& instance = *controller->GetObject<ChoreInst>();
    controller->CallEndCallbacks();
    controller->Complete();
    EXPECT_EQ(RenderDevice::GetDelayFrames(), 3);
    EXPECT_EQ(CountLines("ChoreInst::PlaybackCompleted: \"delay.chore\" is reseting nav cameras..."), 1);
    EXPECT_FALSE(instance.IsInUpdateList());
    EXPECT_EQ(instance.GetController(), nullptr);
    ASSERT_EQ(instance.GetAgentInsts().size(), 1u);
    EXPECT_EQ(instance.GetAgentInsts()[0]->GetAgent(), nullptr);
    while (RenderDevice::GetDelayFrames() > 0) RenderDevice::SkipDelayedFrame();
}

// Scripts may remove what plays, or destroy the agent it plays on; the instance runs on to its end.
TEST_F(ChorePlayTest, RemovingResourcesAgentsOrTheWorldAgentDuringPlaybackDoesNoHarm) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Chore& chore = MakeChore("edit.chore", 1.0f);
        KeyMood(chore, "A", 0.0f, 8.0f, 1.0f);
        const Ptr<PlaybackController> controller = Play(chore);
        Frame(0.25f);
        Frame(0.25f);
        if (round == 0) chore.RemoveResource(0);
        if (round == 1) chore.RemoveAgent(0);
        if (round == 2) {
            mScene->QueueAgentDestroy(&AgentNamed("A"));
            mScene->ProcessAgentDestroys();
            ASSERT_EQ(Agent::FindAgent("A"), nullptr);
        }
        mhChore.Unload();
        Frame(0.25f);
        if (round < 2) {
            EXPECT_THAT(MoodOf("A"), FloatNear(4.0f, 1e-4f));
        }
        for (int i = 0; i < 4; ++i) Frame(0.25f);
        EXPECT_TRUE(ChoreInst::GetAll().IsEmpty());
        if (round == 2) mScene->CreateAgent("A", mhClass, {}, {}, true);
    }
}

TEST_F(ChorePlayTest, AChoreThatHoldsItselfPlaysWithoutEndlessRecursion) {
    Chore& chore = MakeChore("loop.chore", 1.0f);
    KeyMood(chore, "A", 3.0f, 3.0f, 1.0f);
    const int self = chore.AddResource("loop.chore", Chore::kAttachToChoreAgents);
    EXPECT_TRUE(chore.GetAgent(0)->HasResourceIndex(self));
    EXPECT_TRUE(chore.HasNoAudio());
    const Ptr<PlaybackController> controller = Play(chore);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_EQ(MoodOf("A"), 3.0f);
}

// Each chore names the next one twice, so that the last is reached along 2^40 ways.
TEST_F(ChorePlayTest, ChoresThatShareANestedChoreWalkIntoItOnce) {
    mGame.Write("beep.wav", EncodeSoundFile(MakeTone(440.0, 0.1, 22050), 1, 22050, SoundFileKind::eWav));
    constexpr int kLevels = 40;
    for (const bool sounds : {false, true}) {
        for (int level = kLevels; level >= 0; --level) {
            Chore& chore = MakeChore(fmt::format("level{}.chore", level), 1.0f);
            if (level == kLevels && sounds) chore.AddResource("beep.wav", 0);
            for (int i = 0; i < 2 && level < kLevels; ++i)
                chore.AddResource(fmt::format("level{}.chore", level + 1), 0);
        }
        Chore& top = *mhChore.GetObject();
        EXPECT_EQ(top.HasNoAudio(), !sounds);
        const Ptr<PlaybackController> controller = Play(top);
        EXPECT_NE(controller->GetObject<ChoreInst>(), nullptr);
    }
}

// The outer agent plays the nested chore's agent of its own name, else its "default" one, else nothing.
TEST_F(ChorePlayTest, ANestedChorePlaysForTheOuterAgentThroughItsOwnNameOrItsDefaultAgent) {
    Chore& inner = MakeChore("inner.chore", 1.0f);
    KeyMood(inner, "DEFAULT", 0.0f, 6.0f, 1.0f);
    KeyMood(inner, "C", 0.0f, 2.0f, 1.0f);
    const Handle<Chore> innerHandle = mhChore;
    KeyMood(MakeChore("lone.chore", 1.0f), "X", 0.0f, 5.0f, 1.0f);
    const Handle<Chore> loneHandle = mhChore;
    Chore& outer = MakeChore("outer.chore", 2.0f);
    const int index = outer.AddResource("inner.chore", 0);
    const int lone = outer.AddResource("lone.chore", 0);
    outer.GetAgent(outer.AddAgent("B"))->AddResourceIndex(index);
    outer.GetAgent(outer.AddAgent("C"))->AddResourceIndex(index);
    outer.GetAgent(outer.AddAgent("A"))->AddResourceIndex(lone);
    for (const int each : {index, lone}) {
        ASSERT_EQ(outer.GetResource(each)->AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, false, 1.0f),
                  0);
    }
    const Ptr<PlaybackController> controller = Play(outer);
    Frame(0.25f);
    Frame(0.5f);
    EXPECT_EQ(MoodOf("B"), 0.0f);
    Frame(1.0f);
    EXPECT_THAT(MoodOf("B"), FloatNear(3.0f, 1e-3f));
    EXPECT_THAT(MoodOf("C"), FloatNear(1.0f, 1e-3f));
    EXPECT_EQ(MoodOf("A"), 0.0f);
}

// A script can put each chore of a chain inside the one before, deeper than the stack.
TEST_F(ChorePlayTest, ChoresNestedDeeperThanAnyGameAreLeftOutWithALine) {
    constexpr int kChores = 30'000;
    const auto name = [](int i) { return "c" + std::to_string(i) + ".chore"; };
    std::vector<Chore*> chores;
    for (int i = 0; i < kChores; ++i) chores.push_back(&MakeChore(name(i), 1.0f));
    for (int i = 0; i + 1 < kChores; ++i) {
        const int index = chores[i]->AddResource(name(i + 1), 0);
        chores[i]->GetAgent(chores[i]->AddAgent(i == 0 ? "B" : "DEFAULT"))->AddResourceIndex(index);
    }
    const Ptr<PlaybackController> controller = Play(*chores.front());
    Frame(0.25f);
    // One line for the loads and one for the instances.
    EXPECT_EQ(CountLines("Chores are nested more than 100 deep, the rest is left out."), 2);
}

TEST_F(ChorePlayTest, ASoundPlaysUnderItsResourceDrivenByItsPanAndPitchCurves) {
    mGame.Write("beep.wav", EncodeSoundFile(MakeTone(440.0, 1.0, 22050), 1, 22050, SoundFileKind::eWav));
    Chore& chore = MakeChore("beep.chore", 3.0f);
    const int index = chore.AddResource("beep.wav", 0);
    chore.GetAgent(chore.AddAgent("A"))->AddResourceIndex(index);
    ChoreResource& resource = *chore.GetResource(index);
    EXPECT_THAT(resource.mResLength, FloatNear(1.0f, 1e-3f));
    for (const char* curve : {"time", "contribution", "pan", "pitch"})
        EXPECT_NE(resource.FindControlValue(Symbol(curve)), nullptr) << curve;
    ASSERT_EQ(resource.AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    auto& pitch = *resource.FindKeyframedControlValue(Symbol("pitch"));
    pitch.SetValue(1.75f, 1.5f, eTangentKnot);
    const Ptr<PlaybackController> controller = Play(chore);
    const ChoreAgentInst& inst = *controller->GetObject<ChoreInst>()->GetAgentInsts()[0];
    ASSERT_FALSE(inst.GetControlRecords().empty());
    PlaybackController& own = *inst.GetControlRecords()[0].mpController;
    Sound* sound = nullptr;
    own.ForEachObject<Sound>([&](Sound& each) { sound = &each; });
    ASSERT_NE(sound, nullptr);
    Frame(0.25f);
    Frame(1.75f);
    sound->Update();
    EXPECT_THAT(sound->GetPitch(), FloatNear(1.5f, 1e-4f));
    EXPECT_THAT(own.GetTime(), FloatNear(0.75f, 1e-3f));
}

// A chore's sound is heard in every pass of a looping chore, which sets the time of the sound's resource back
// to its start.
TEST_F(ChorePlayTest, TheSoundOfALoopingChoreIsHeardInEveryPass) {
    ASSERT_TRUE(SoundSystem::Initialize(false));
    mGame.Write("beep.wav", EncodeSoundFile(MakeTone(440.0, 0.5, 22050), 1, 22050, SoundFileKind::eWav));
    Chore& chore = MakeChore("beep.chore", 1.0f);
    const int index = chore.AddResource("beep.wav", 0);
    chore.GetAgent(chore.AddAgent("A"))->AddResourceIndex(index);
    ASSERT_EQ(chore.GetResource(index)->AddBlock(0.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, false, 1.0f),
              0);
    Ptr<PlaybackController> controller = Play(chore);
    controller->mFlags.Set(PlaybackController::kLooping);
    constexpr float kFrame = 0.05f;
    std::vector<float> samples(
        static_cast<std::size_t>(kFrame * platform::Mixer::kDefaultSampleRate * platform::Mixer::kChannels));
    for (int frame = 0; frame < 60; ++frame) {
        Frame(kFrame);
        SoundSystem::Update();
        SoundSystem::GetMixer()->Render(samples);
        const bool heard = RootMeanSquare(samples, platform::Mixer::kChannels, 0) > 0.1f;
        // What is heard over a frame is where the chore's time stood at its start.
        const float time = controller->GetTime() - kFrame;
        if (InRange(time, 0.05f, 0.4f)) {
            EXPECT_TRUE(heard) << frame;
        } else if (InRange(time, 0.55f, 0.9f)) {
            EXPECT_FALSE(heard) << frame;
        }
    }
    EXPECT_EQ(controller->mLoops, 2);
    controller = nullptr;
    PlaybackController::CompleteAll();
    SoundSystem::Shutdown();
}

// Joints mix by the weights of the groups that the resource plays on: the sum of include weight times
// membership, at most 1, and nothing below 0.001.
TEST_F(ChorePlayTest, ResourceGroupsWeighTheJointsOfTheSkeleton) {
    const Handle<Skeleton> hSkeleton = CacheNew<Skeleton>("body.skl");
    Skeleton& skeleton = *hSkeleton.GetObject();
    const std::pair<const char*, std::map<String, float>> joints[] = {
        {"pelvis", {{"legs", 0.5f}}},
        {"spine", {{"arms", 1.0f}, {"legs", 0.7f}}},
        {"head", {{"tiny", 1.0f}}},
        {"tail", {}}};
    for (const auto& [name, groups] : joints) {
        Skeleton::Entry& entry = skeleton.mEntries.Append({});
        entry.mJointName = Symbol(name);
        entry.mParentIndex = skeleton.mEntries.GetSize() - 2;
        for (const auto& [group, share] : groups) entry.mResourceGroupMembership[group] = share;
    }
    const Handle<PropertySet> body = CacheNew<PropertySet>("body.prop");
    body.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
    body.GetObject()->Set(kSkeletonFileSymbol, hSkeleton);
    mScene->CreateAgent("Body", body, {}, {}, true);

    Animation& pose = *CacheNew<Animation>("pose.anm").GetObject();
    pose.mLength = 1.0f;
    for (const auto& joint : joints) {
        auto track = std::make_unique<KeyframedValue<Quaternion>>();
        track->mName = Symbol(joint.first);
        track->SetKind(AnimationValueInterfaceBase::kBone);
        track->SetValue(0.0f, Quaternion(), eTangentKnot);
        track->SetValue(1.0f, Quaternion(), eTangentKnot);
        pose.AddValue(std::move(track));
    }
    auto mood = std::make_unique<KeyframedValue<float>>();
    mood->mName = Symbol("Mood");
    mood->SetValue(0.0f, 0.0f, eTangentKnot);
    mood->SetValue(1.0f, 1.0f, eTangentKnot);
    pose.AddValue(std::move(mood));
    Chore& chore = MakeChore("groups.chore", 1.0f);
    const int index = chore.AddResource("pose.anm", 0);
    chore.GetAgent(chore.AddAgent("Body"))->AddResourceIndex(index);
    ChoreResource& resource = *chore.GetResource(index);
    for (const auto& [group, weight] : {std::pair{"legs", 1.0f}, {"arms", 1.0f}, {"tiny", 0.0005f}})
        resource.mResourceGroupInclude[group] = weight;
    const Ptr<PlaybackController> controller = Play(chore);
    const ChoreAgentInst& inst = *controller->GetObject<ChoreInst>()->GetAgentInsts()[0];
    const auto weightOf = [&](const char* joint) {
        const auto* mixer = dynamic_cast<AnimationMixer<Quaternion>*>(inst.FindAnimatedValue(Symbol(joint)));
        return mixer && mixer->mMixedValues.GetHead() ? mixer->mMixedValues.GetHead()->mContributionScale
                                                      : -1.0f;
    };
    EXPECT_THAT(weightOf("pelvis"), FloatNear(0.5f, 1e-6f));
    EXPECT_EQ(weightOf("spine"), 1.0f);
    EXPECT_EQ(weightOf("head"), -1.0f);
    EXPECT_EQ(weightOf("tail"), -1.0f);
    // A value of no joint plays whole, as the engine's preference lets it by default.
    const auto* moodMixer = dynamic_cast<AnimationMixer<float>*>(inst.FindAnimatedValue(Symbol("Mood")));
    ASSERT_TRUE(moodMixer && moodMixer->mMixedValues.GetHead());
    EXPECT_EQ(moodMixer->mMixedValues.GetHead()->mContributionScale, 1.0f);
}

// A resource that sets no pose plays only the values that change, those of two keys or more.
TEST_F(ChorePlayTest, AResourceOfNoPoseLeavesOutTheValuesOfOneKey) {
    Animation& still = *CacheNew<Animation>("still.anm").GetObject();
    still.mLength = 1.0f;
    for (const auto& [name, keys] : {std::pair{"Hold", 1}, {"Sway", 2}}) {
        auto value = std::make_unique<KeyframedValue<float>>();
        value->mName = Symbol(name);
        for (int key = 0; key < keys; ++key) value->SetValue(float(key), float(key), eTangentKnot);
        still.AddValue(std::move(value));
    }
    Chore& chore = MakeChore("still.chore", 1.0f);
    const int index = chore.AddResource("still.anm", 0);
    chore.GetAgent(chore.AddAgent("A"))->AddResourceIndex(index);
    for (const bool noPose : {false, true}) {
        chore.GetResource(index)->SetNoPose(noPose);
        const Ptr<PlaybackController> controller = Play(chore);
        const ChoreAgentInst& inst = *controller->GetObject<ChoreInst>()->GetAgentInsts()[0];
        EXPECT_EQ(inst.FindAnimatedValue(Symbol("Hold")) == nullptr, noPose);
        EXPECT_NE(inst.FindAnimatedValue(Symbol("Sway")), nullptr);
        controller->Stop();
        controller->Complete();
    }
}

TEST_F(ChorePlayTest, AnAttachedAgentHangsOnItsTargetWhilePlayingAndKeepsItsPlaceAfterwards) {
    Agent& a = AgentNamed("A");
    Agent& b = AgentNamed("B");
    b.GetNode()->SetLocalPosition({5.0f, 0.0f, 0.0f});
    a.GetNode()->SetLocalPosition({1.0f, 0.0f, 0.0f});
    ChoreAgent::Attachment& attachment = MakeRide("B");
    Chore& chore = *mhChore.GetObject();
    const Ptr<PlaybackController> controller = Play(chore);
    EXPECT_EQ(a.GetNode()->GetParent(), b.GetNode());
    b.GetNode()->SetLocalPosition({7.0f, 0.0f, 0.0f});
    EXPECT_THAT(a.GetNode()->GetGlobalTransform().mTrans, IsNear(Vector3{3.0f, 0.0f, 0.0f}));
    controller->Stop();
    EXPECT_EQ(a.GetNode()->GetParent(), nullptr);
    EXPECT_THAT(a.GetNode()->GetGlobalTransform().mTrans, IsNear(Vector3{3.0f, 0.0f, 0.0f}));

    // An agent never hangs on itself, nor on one that hangs from it.
    attachment.mAttachTo = "A";
    const Ptr<PlaybackController> again = Play(chore);
    EXPECT_EQ(a.GetNode()->GetParent(), nullptr);
    b.GetNode()->AttachTo(a.GetNode(), true);
    attachment.mAttachTo = "B";
    const Ptr<PlaybackController> loop = Play(chore);
    EXPECT_EQ(a.GetNode()->GetParent(), nullptr);
    EXPECT_EQ(b.GetNode()->GetParent(), a.GetNode());
}

// An agent attached to a joint of its target hangs on that joint's node; on a target without a skeleton, or
// a joint that the skeleton lacks, it hangs on the target itself.
TEST_F(ChorePlayTest, AnAgentAttachedToAJointHangsOnTheJointsNode) {
    const Handle<Skeleton> hSkeleton = CacheNew<Skeleton>("arm.skl");
    for (const auto& [name, parent] : {std::pair{"shoulder", -1}, {"hand", 0}}) {
        Skeleton::Entry& entry = hSkeleton.GetObject()->mEntries.Append({});
        entry.mJointName = Symbol(name);
        entry.mParentIndex = parent;
    }
    const Handle<PropertySet> armed = CacheNew<PropertySet>("armed.prop");
    armed.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
    armed.GetObject()->Set(kSkeletonFileSymbol, hSkeleton);
    Agent& holder = *mScene->CreateAgent("Holder", armed, {}, {}, true);
    Agent::SetupPendingAgents();
    Node* hand = holder.FindNode(Symbol("hand"));
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(hand, holder.GetNode());

    const struct {
        const char* mTarget;
        const char* mNode;
        Node* mParent;
    } cases[] = {{"Holder", "hand", hand},
                 {"Holder", "foot", holder.GetNode()},
                 {"B", "hand", AgentNamed("B").GetNode()}};
    for (const auto& [target, node, parent] : cases) {
        ChoreAgent::Attachment& attachment = MakeRide(target);
        attachment.mAttachToNode = node;
        const Ptr<PlaybackController> controller = Play(*mhChore.GetObject());
        EXPECT_EQ(AgentNamed("A").GetNode()->GetParent(), parent) << target << " " << node;
        controller->Stop();
    }
}

// A spoken line's own animation plays with the line; a resource that filters mover data takes no root motion
// from its animation.
TEST_F(ChorePlayTest, ALinesAnimationPlaysWithItAndMoverDataIsFilteredWhereAsked) {
    // The mood rises from 0 to 1 over the animation's second, and its root moves.
    Animation& nod = *CacheNew<Animation>("nod.anm").GetObject();
    nod.mLength = 1.0f;
    auto mood = std::make_unique<KeyframedValue<float>>();
    mood->mName = Symbol("Mood");
    mood->SetKind(AnimationValueInterfaceBase::kProperty);
    mood->AddFlags(AnimationValueInterfaceBase::kPropertyValue);
    mood->SetValue(0.0f, 0.0f, eTangentKnot);
    mood->SetValue(1.0f, 1.0f, eTangentKnot);
    nod.AddValue(std::move(mood));
    AddRootMotion(nod, {4, 0, 0});
    CacheNew<LanguageResource>("1.langres").GetObject()->SetAnimation(Handle<Animation>("nod.anm"));
    Chore& chore = MakeChore("line.chore", 2.0f);
    ChoreAgent& agent = *chore.GetAgent(chore.AddAgent("A"));
    const int index = chore.AddResource("1.langres", 0);
    agent.AddResourceIndex(index);
    ChoreResource& line = *chore.GetResource(index);
    line.mResLength = 1.0f;
    line.AddBlock(0.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f);
    const Ptr<PlaybackController> controller = Play(chore);
    for (int frame = 0; frame < 2; ++frame) Frame(0.25f);
    EXPECT_GT(MoodOf("A"), 0.0f);
    controller->Stop();

    // The filter of the resource, or of the chore agent for every resource it plays.
    const auto valuesOf = [&](bool filter, bool agentFilter = false) {
        Chore& walk = MakeChore(filter ? "filtered.chore" : agentFilter ? "still.chore" : "walk.chore", 2.0f);
        const int nodIndex = walk.AddResource("nod.anm", 0);
        ChoreAgent& walker = *walk.GetAgent(walk.AddAgent("B"));
        walker.AddResourceIndex(nodIndex);
        walker.SetFilterMoverData(agentFilter);
        ChoreResource& resource = *walk.GetResource(nodIndex);
        resource.SetFilterMoverData(filter);
        resource.AddBlock(0.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f);
        const Ptr<PlaybackController> played = Play(walk);
        std::vector<Symbol> names;
        const ChoreInst* instance = played->GetObject<ChoreInst>();
        for (const auto& value : instance->GetAgentInsts().at(0)->mValues) names.push_back(value->mName);
        played->Stop();
        return names;
    };
    EXPECT_THAT(valuesOf(false), testing::UnorderedElementsAre(Symbol("Mood"), Symbol("absoluteNode")));
    EXPECT_THAT(valuesOf(true), testing::ElementsAre(Symbol("Mood")));
    EXPECT_THAT(valuesOf(false, true), testing::ElementsAre(Symbol("Mood")));
}

// An idle that is a chore plays its default actor, in any of its spellings, on the agent whose idle it is.
TEST_F(ChorePlayTest, AnIdleChorePlaysItsDefaultActorOnTheIdlesAgent) {
    IdlePlayer::SetChoreStarter(
        [](Chore& chore, int priority, const Map<String, String>& agentNames,
           PlaybackController& controller) { chore.CreateInstance(priority, &agentNames, controller); });
    Chore& chore = MakeChore("fidget.chore", 1.0f);
    KeyMood(chore, "DEFAULT", 1.0f, 1.0f, 1.0f);
    AnimOrChore idle;
    idle.SetByName("fidget.chore");
    const Ptr<PlaybackController> controller = IdlePlayer::Play(idle, 10, "B", {}, 0.0f, "ChorePlayTest");
    ASSERT_TRUE(controller);
    Frame(0.25f);
    EXPECT_GT(MoodOf("B"), 0.0f);
    EXPECT_EQ(MoodOf("A"), 0.0f);
    EXPECT_TRUE(controller->mFlags.Has(PlaybackController::kLooping));
    controller->Stop();
    IdlePlayer::SetChoreStarter(nullptr);
}

// A resource set to play as music plays under a controller of the music's group; the others do not.
TEST_F(ChorePlayTest, AResourceSetToPlayAsMusicPlaysUnderAMusicController) {
    CacheNew<SoundData>("song.wav");
    Chore& chore = MakeChore("song.chore", 2.0f);
    ChoreAgent& agent = *chore.GetAgent(chore.AddAgent("A"));
    for (const float length : {1.5f, 1.25f}) {
        const int index = chore.AddResource("song.wav", 0);
        agent.AddResourceIndex(index);
        ChoreResource& resource = *chore.GetResource(index);
        resource.mResLength = length;
        resource.SetPlayAsMusic(length == 1.5f);
        resource.EnsureControlCurves();
        resource.AddBlock(0.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f);
    }
    const Ptr<PlaybackController> controller = Play(chore);
    std::map<float, bool> music;
    PlaybackController::GetAll().ForEach([&](const PlaybackController& child) {
        if (child.GetParent() == controller.Get())
            music[child.mLength] = child.mFlags.Has(PlaybackController::kMusic);
    });
    EXPECT_EQ(music, (std::map<float, bool>{{1.25f, false}, {1.5f, true}}));
}

// Without its world position kept, an attached agent takes the chore's place on its target; it may stay there
// after the chore, and an attachment to "nothing" takes it off whatever holds it.
TEST_F(ChorePlayTest, AnAttachmentPlacesTheAgentOnItsTargetOrTakesItOff) {
    Agent& a = AgentNamed("A");
    Agent& b = AgentNamed("B");
    Agent& c = AgentNamed("C");
    b.GetNode()->SetLocalPosition({5.0f, 0.0f, 0.0f});
    ChoreAgent::Attachment& attachment = MakeRide("B");
    Chore& chore = *mhChore.GetObject();
    attachment.mbAttachPreserveWorldPos = false;
    attachment.mbLeaveAttachedWhenComplete = true;
    attachment.mAttachPos = {0.0f, 2.0f, 0.0f};
    const Ptr<PlaybackController> controller = Play(chore);
    EXPECT_EQ(a.GetNode()->GetParent(), b.GetNode());
    EXPECT_THAT(a.GetNode()->GetGlobalTransform().mTrans, IsNear(Vector3{5.0f, 2.0f, 0.0f}));
    controller->Stop();
    EXPECT_EQ(a.GetNode()->GetParent(), b.GetNode());

    // A target of no agent changes nothing.
    attachment.mAttachTo = "Nobody";
    Play(chore)->Stop();
    EXPECT_EQ(a.GetNode()->GetParent(), b.GetNode());

    c.GetNode()->SetLocalPosition({1.0f, 0.0f, 0.0f});
    c.GetNode()->AttachTo(b.GetNode(), false);
    ASSERT_THAT(c.GetNode()->GetGlobalTransform().mTrans, IsNear(Vector3{6.0f, 0.0f, 0.0f}));
    Chore& off = MakeChore("off.chore", 1.0f);
    KeyMood(off, "C", 0.0f, 0.0f, 1.0f);
    off.GetAgent(0)->mAttachment.mbDoAttach = true;
    off.GetAgent(0)->mAttachment.mAttachTo = "NOTHING";
    const Ptr<PlaybackController> leaving = Play(off);
    EXPECT_EQ(c.GetNode()->GetParent(), nullptr);
    EXPECT_THAT(c.GetNode()->GetGlobalTransform().mTrans, IsNear(Vector3{6.0f, 0.0f, 0.0f}));
}

// A navigation camera "cam" follows the chore agent of its own name. The chore of 2 s stretches "pan.anm",
// which moves from x = 0 to x = 10 in 1 s, over its whole length.
TEST_F(ChorePlayTest, ANavigationCameraFollowsTheChoreAgentOfItsName) {
    NavCam::FillDefaults(*AgentModules::GetHandle(AgentModules::kNavCam).GetObject());
    const Handle<PropertySet> navClass = CacheNew<PropertySet>("nav_class.prop");
    navClass.GetObject()->AddParent(mModules.mhCameraClass);
    navClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kNavCam));
    Agent& camera = *mScene->CreateAgent("cam", navClass, {}, {}, true);
    mScene->PushCamera(camera.GetNode()->GetObject<Camera>());
    NavCam& nav = *camera.GetNode()->GetObject<NavCam>();

    Animation& pan = *CacheNew<Animation>("pan.anm").GetObject();
    pan.mLength = 1.0f;
    AddRootMotion(pan, {10, 0, 0});
    auto rotation = std::make_unique<SingleValue<Quaternion>>();
    rotation->mName = Symbol("absoluteNode");
    rotation->SetKind(AnimationValueInterfaceBase::kNode);
    pan.AddValue(std::move(rotation));
    Chore& chore = MakeChore("pan.chore", 2.0f);
    const int index = chore.AddResource("pan.anm", 0);
    ChoreResource& resource = *chore.GetResource(index);
    resource.EnsureControlCurves();
    resource.AddBlock(0.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, 2.0f, false, 1.0f);
    chore.GetAgent(chore.AddAgent("CAM"))->AddResourceIndex(index);

    platform::SetClockStep(100);
    GetFrameClock().StartFrameClock();
    PropertySet& props = *camera.GetProps();
    props.Set(kNavCamMode, NavCam::EnumMode(NavCam::eAnimation_Time));
    AnimOrChore followed;
    followed.SetChore(mhChore);
    props.Set(kNavCamAnimation, followed);
    const auto frame = [&] {
        GetFrameClock().UpdateFrameTimer();
        Frame(GetFrameClock().GetFrameTime());
        PropertySet::ProcessModifiedList();
        NavCam::UpdateAll();
        Mover::UpdateAll(GetFrameClock().GetFrameTime());
    };
    for (const auto& [time, x] : {std::pair{1.0f, 5.0f}, {1.5f, 7.5f}}) {
        props.Set(kNavCamAnimationTime, time);
        nav.Settle(true);
        frame();
        EXPECT_NEAR(camera.GetWorldPosition().x, x, 1e-3f) << time;
    }
    EXPECT_TRUE(nav.GetObject<ChoreAgentInst>());

    // Letting go of the chore ends its resource, which the camera's controller would otherwise keep.
    const auto running = [] {
        int count = 0;
        for (const PlaybackController& controller : PlaybackController::GetAll())
            count += !controller.mFlags.Has(PlaybackController::kCompleted);
        return count;
    };
    const int before = running();
    props.Set(kNavCamAnimation, AnimOrChore());
    frame();
    EXPECT_FALSE(nav.GetObject<ChoreAgentInst>());
    EXPECT_EQ(running(), before - 1);
    platform::SetClockStep(std::nullopt);
}

// A camera's chore may say a line for it, whose subtitle begins a sequence as the camera plays the chore; the
// sequence's callbacks, as a script's may, may remove every scene, and the camera's agent with it.
TEST_F(ChorePlayTest, ANavigationCameraWhosePlayRemovesItsAgentIsLeftAlone) {
    NavCam::FillDefaults(*AgentModules::GetHandle(AgentModules::kNavCam).GetObject());
    const Handle<PropertySet> navClass = CacheNew<PropertySet>("nav_class.prop");
    navClass.GetObject()->AddParent(mModules.mhCameraClass);
    navClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kNavCam));
    CacheNew<LanguageResource>("1.langres");
    Chore& chore = MakeChore("say.chore", 2.0f);
    const int index = chore.AddResource("1.langres", 0);
    chore.GetResource(index)->mResLength = 1.0f;
    chore.GetResource(index)->AddBlock(0.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f);
    chore.GetAgent(chore.AddAgent("CAM"))->AddResourceIndex(index);
    // The lines of the tests before would hold a sequence begun already.
    Subtitle::DestroyAll();
    Subtitle::GetBeginSequenceCallbacks().Add(MakeCallback(+[](int) { Scene::RemoveAll(); }));
    for (const NavCam::Mode mode : {NavCam::eLookAt, NavCam::eAnimation_Track, NavCam::eAnimation_Time}) {
        SCOPED_TRACE(mode);
        if (!mScene->mbActive) mScene->Activate();
        Agent& camera = *mScene->CreateAgent("cam", navClass, {}, {}, true);
        mScene->PushCamera(camera.GetNode()->GetObject<Camera>());
        PropertySet& props = *camera.GetProps();
        props.Set(kNavCamMode, NavCam::EnumMode(mode));
        AnimOrChore followed;
        followed.SetChore(mhChore);
        props.Set(kNavCamAnimation, followed);
        PropertySet::ProcessModifiedList();
        NavCam::UpdateAll();
        EXPECT_FALSE(Agent::FindAgent("cam"));
        Subtitle::DestroyAll();
    }
    Subtitle::ClearCallbacks();
}

// Each agent of a chore finds its own resource and instance, and at the end each takes its callbacks off the
// chore's controller, without a look at every other: a chore over 8,000 agents took two seconds to start and
// held the frame of its end for seven.
TEST_F(ChorePlayTest, AChoreOverACrowdStartsAndEndsInTimeThatGrowsAsItsAgentsDo) {
    std::map<int, Handle<Chore>> chores;
    for (const int count : {400, 3200}) {
        Chore& chore = MakeChore(fmt::format("crowd{}.chore", count), 1.0f);
        for (int i = 0; i < count; ++i) {
            const String name(fmt::format("Crowd{}_{}", count, i));
            mScene->CreateAgent(name, mhClass, {}, {}, true);
            KeyMood(chore, name, 0.0f, 1.0f, 1.0f);
        }
        chores[count] = mhChore;
    }
    const auto seconds = [&](int count, bool end) {
        Ptr<PlaybackController> controller;
        const double start = SecondsOf([&] { controller = Play(*chores[count].GetObject()); });
        Frame(0.5f);
        Frame(0.6f);
        Frame(0.5f);
        EXPECT_EQ(MoodOf(fmt::format("Crowd{}_0", count)), 1.0f);
        const double ending = SecondsOf([&] { Frame(0.5f); });
        EXPECT_TRUE(controller->mFlags.Has(PlaybackController::kCompleted));
        controller = nullptr;
        PlaybackController::DeleteUnreferenced();
        return end ? ending : start;
    };
    EXPECT_LT(GrowthOfSeconds(400, 3200, [&](int count) { return seconds(count, false); }), 24);
    EXPECT_LT(GrowthOfSeconds(400, 3200, [&](int count) { return seconds(count, true); }), 24);
}

}  // namespace
}  // namespace kestrune
