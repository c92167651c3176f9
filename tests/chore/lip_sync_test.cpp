#include "chore/lip_sync.h"
#include "anim/skeleton.h"
#include "api/script_groups.h"
#include "chore_fixture.h"
#include "core/frame_clock.h"
#include "platform/clock.h"
#include "scene/node.h"
#include "scene/skeleton_instance.h"
#include "script/script_manager.h"
#include "support/math_matchers.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::FloatNear;

// The agent "Mouth" inherits the lip-sync module and names "mouth.ptable", whose AA and EE have animations
// and whose OO has a chore.
class LipSyncTest : public ChoreFixture {
protected:
    LipSyncTest() {
        platform::SetClockStep(125);
        GetFrameClock().StartFrameClock();
        PhonemeTable& table = *CacheNew<PhonemeTable>("mouth.ptable").GetObject();
        table.SetAnimation("AA", CacheNew<Animation>("aa.anm"));
        table.SetAnimation("EE", CacheNew<Animation>("ee.anm"));
        Chore& chore = MakeChore("oo.chore", 1.0f);
        KeyMood(chore, "Mouth", 1.0f, 1.0f, 1.0f);
        table.SetChore("OO", mhChore);
        const Handle<PropertySet> face = CacheNew<PropertySet>("face.prop");
        face.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kLipsync));
        face.GetObject()->Set(kPhonemeTableKey, Handle<PhonemeTable>("mouth.ptable"));
        mpAgent = mScene->CreateAgent("Mouth", face, {}, {}, true);
        mpLipSync = mpAgent->GetNode()->GetObject<LipSync>();
    }
    ~LipSyncTest() override { platform::SetClockStep(std::nullopt); }

    void Say(const char* phoneme, float transition) {
        mpAgent->GetProps()->Set(kPhonemeKey, PhonemeKey(phoneme, transition));
        PropertySet::ProcessModifiedList();
    }

    void Step() {
        GetFrameClock().UpdateFrameTimer();
        mpLipSync->PeriodicCall();
    }

    // A jaw animation of one bone keyed at the given times.
    void WriteJawAnimation(std::string_view name, std::initializer_list<std::pair<float, Quaternion>> keys) {
        Animation open;
        open.mLength = 1.0f;
        auto jaw = std::make_unique<KeyframedValue<Quaternion>>();
        jaw->mName = Symbol("jaw");
        jaw->SetKind(AnimationValueInterfaceBase::kBone);
        for (const auto& [time, rotation] : keys) jaw->SetValue(time, rotation, eTangentKnot);
        open.AddValue(std::move(jaw));
        WriteResource(name, open);
    }

    // The agent "Talker" with a jaw, whose table "jaw.ptable" shows AA by "open.anm", a written file that
    // turns the jaw; answers the jaw's node.
    const Node& MakeTalker() {
        CacheNew<Skeleton>("jaw.skl").GetObject()->mEntries.Append({}).mJointName = "jaw";
        WriteJawAnimation("open.anm",
                          {{0.0f, Quaternion()}, {1.0f, Quaternion::FromAxisAngle(Vector3::kUnitX, 0.5f)}});
        CacheNew<PhonemeTable>("jaw.ptable").GetObject()->SetAnimation("AA", Handle<Animation>("open.anm"));
        PropertySet& face = *CacheNew<PropertySet>("jaw_face.prop").GetObject();
        face.AddParent(AgentModules::GetHandle(AgentModules::kLipsync));
        face.AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
        face.Set(kSkeletonFileSymbol, Handle<Skeleton>("jaw.skl"));
        face.Set(kPhonemeTableKey, Handle<PhonemeTable>("jaw.ptable"));
        mpAgent = mScene->CreateAgent("Talker", face.GetHandle(), {}, {}, true);
        mpLipSync = mpAgent->GetNode()->GetObject<LipSync>();
        return *mpAgent->GetNode()->GetObject<SkeletonInstance>()->FindNodeData(Symbol("jaw"))->mNode;
    }

    // The class "lips_face.prop" of the lip-sync module, and on file the table "lips.ptable", whose AA and EE
    // are "a1.anm" and "e1.anm", also on file.
    Handle<PropertySet> MakeLipsFace() {
        for (const char* name : {"a1.anm", "e1.anm"}) WriteResource(name, Animation());
        PhonemeTable lips;
        lips.SetAnimation("AA", Handle<Animation>("a1.anm"));
        lips.SetAnimation("EE", Handle<Animation>("e1.anm"));
        WriteResource("lips.ptable", lips);
        const Handle<PropertySet> face = CacheNew<PropertySet>("lips_face.prop");
        face.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kLipsync));
        return face;
    }

    // One frame of the lip sync and of the agent's pose.
    void Pose() {
        Step();
        PlaybackController::UpdateAll(0.125f, 0.125f);
        mpAgent->GetNode()->GetObject<AnimationManager>()->Update(AnimationManager::kApplySkeleton);
    }

    Agent* mpAgent = nullptr;
    LipSync* mpLipSync = nullptr;
};

TEST_F(LipSyncTest, ANewPhonemeFadesInOverItsTransitionAndThenThePreviousOneDrops) {
    ASSERT_NE(mpLipSync, nullptr);
    Say("AA", 0.0f);
    Step();
    // A transition of no time takes its target at once.
    EXPECT_EQ(mpLipSync->GetContribution("AA"), 1.0f);

    Say("EE", 0.5f);
    std::vector<float> fade;
    for (int i = 0; i < 5; ++i) {
        Step();
        fade.push_back(mpLipSync->GetContribution("EE"));
        if (i < 4) {
            EXPECT_EQ(mpLipSync->GetContribution("AA"), 1.0f) << i;
        }
    }
    EXPECT_THAT(fade,
                testing::Pointwise(FloatNear(1e-5f), std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(mpLipSync->GetContribution("AA"), 0.0f);

    // A phoneme that the table lacks fades the current one out.
    Say("Neutral", 0.25f);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(mpLipSync->GetContribution("EE"), 0.0f);

    // Phonemes faster than their transitions, of 0.3 s in frames of 0.125 s: the one entering stops where it
    // is, the one leaving drops at once, and the last frame of a fade ends on its target.
    const auto contributions = [&] {
        return std::pair{mpLipSync->GetContribution("AA"), mpLipSync->GetContribution("EE")};
    };
    const auto near = [](float a, float e) {
        return testing::Pair(FloatNear(a, 1e-5f), FloatNear(e, 1e-5f));
    };
    constexpr float kOneFrame = 0.125f / 0.3f;
    Say("AA", 0.3f);
    Step();
    Step();
    EXPECT_THAT(contributions(), near(kOneFrame, 0.0f));
    Say("EE", 0.3f);
    Step();
    Step();
    EXPECT_THAT(contributions(), near(kOneFrame, kOneFrame));
    Say("AA", 0.3f);
    EXPECT_THAT(contributions(), near(0.0f, kOneFrame));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_THAT(contributions(), near(2.0f * kOneFrame, kOneFrame));
    Step();
    EXPECT_THAT(contributions(), near(1.0f, 0.0f));
}

TEST_F(LipSyncTest, APhonemeShownByAChorePlaysItsAgentInstance) {
    ASSERT_NE(mpLipSync, nullptr);
    Say("OO", 0.0f);
    Step();
    EXPECT_EQ(mpLipSync->GetContribution("OO"), 1.0f);
    EXPECT_EQ(ChoreInst::GetAll().GetSize(), 1);
    // A chore without the agent shows nothing, and keeps no instance.
    PhonemeTable& table = *Handle<PhonemeTable>("mouth.ptable").GetObject();
    Chore& stranger = MakeChore("stranger.chore", 1.0f);
    KeyMood(stranger, "Nobody", 1.0f, 1.0f, 1.0f);
    table.SetChore("EE", mhChore);
    Ptr<PlaybackController> probe = new PlaybackController;
    EXPECT_EQ(GetPhonemeAnimation(table, "EE", *mpAgent, *probe), nullptr);
    EXPECT_EQ(probe->GetObject<ChoreInst>(), nullptr);
    EXPECT_EQ(ChoreInst::GetAll().GetSize(), 1);
    // Another table takes over, and the old one goes once nothing of it shows.
    PhonemeTable& other = *CacheNew<PhonemeTable>("other.ptable").GetObject();
    other.SetAnimation("AA", Handle<Animation>("aa.anm"));
    mpAgent->GetProps()->Set(kPhonemeTableKey, Handle<PhonemeTable>("other.ptable"));
    PropertySet::ProcessModifiedList();
    Say("AA", 0.25f);
    EXPECT_EQ(mpLipSync->GetTableCount(), 2);
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(mpLipSync->GetContribution("AA"), 1.0f);
    EXPECT_EQ(mpLipSync->GetTableCount(), 1);
}

// A phoneme of no length is a pose: it holds, and its controller neither ends nor complains.
TEST_F(LipSyncTest, APhonemeOfNoLengthHoldsItsPose) {
    PhonemeTable& table = *CacheNew<PhonemeTable>("poses.ptable").GetObject();
    table.SetAnimation("AA", Handle<Animation>("aa.anm"));
    Chore& pose = MakeChore("pose.chore", 1.0f);
    KeyMood(pose, "Mouth", 1.0f, 1.0f, 1.0f);
    pose.mLength = 0.0f;
    table.SetChore("OO", mhChore);
    mpAgent->GetProps()->Set(kPhonemeTableKey, Handle<PhonemeTable>("poses.ptable"));
    Say("OO", 0.0f);
    Step();
    for (int frame = 0; frame < 4; ++frame) {
        Frame(0.1f);
        Step();
    }
    EXPECT_EQ(mpLipSync->GetContribution("OO"), 1.0f);
    EXPECT_EQ(ChoreInst::GetAll().GetSize(), 1);
    EXPECT_THAT(mConsole.GetText(), testing::Not(testing::HasSubstr("zero length")));
}

// The animations of a table in use keep playing when memory runs short: the cache does not unload them,
// which would leave the mouth still.
TEST_F(LipSyncTest, APhonemesAnimationStaysLoadedWhileItsTableIsInUse) {
    const Node& bone = MakeTalker();
    ASSERT_NE(mpLipSync, nullptr);
    Say("AA", 0.0f);
    std::vector<Quaternion> poses;
    for (int frame = 0; frame < 5; ++frame) {
        if (frame == 2) mCache.UnloadAllUnloadable();
        Pose();
        poses.push_back(bone.mLocalTransform.mRot);
    }
    for (int frame = 1; frame < 5; ++frame)
        EXPECT_THAT(poses[frame], testing::Not(IsSameRotation(poses[frame - 1]))) << frame;
}

// A phoneme's animation that a script reads again while its table is in use shows as it was read, where the
// table's mixers lost the values that went with the old object.
TEST_F(LipSyncTest, APhonemesAnimationReadAgainShowsAsRead) {
    const Node& bone = MakeTalker();
    ASSERT_NE(mpLipSync, nullptr);
    Say("AA", 0.0f);
    for (int frame = 0; frame < 2; ++frame) Pose();
    const Quaternion turned = Quaternion::FromAxisAngle(Vector3::kUnitY, 0.7f);
    WriteJawAnimation("open.anm", {{0.0f, turned}});
    ASSERT_TRUE(Handle<Animation>("open.anm").Revert());
    for (int frame = 0; frame < 2; ++frame) Pose();
    EXPECT_THAT(bone.mLocalTransform.mRot, IsSameRotation(turned));
    EXPECT_EQ(mpLipSync->GetContribution("AA"), 1.0f);
}

// A phoneme's load as an agent takes its table may run the loading call, whose script may read the table
// again: every phoneme of the table that was taken shows.
TEST_F(LipSyncTest, ATableThatTheLoadingCallReadsAgainAsItsPhonemesLoadShowsThemAll) {
    PropertySet& face = *MakeLipsFace().GetObject();
    face.Set(kPhonemeTableKey, Handle<PhonemeTable>("lips.ptable"));
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    ScriptManager::Init();
    {
        const LoadingCallScope loading(mCache, "reverted = Revert('lips.ptable')",
                                       LoadingCallScope::kAtEveryLoad);
        mpAgent = mScene->CreateAgent("Lips", face.GetHandle(), {}, {}, true);
        EXPECT_THAT(ScriptManager::ExecuteCommand("return reverted"), testing::ElementsAre("true"));
    }
    ScriptManager::Shutdown();
    mpLipSync = mpAgent->GetNode()->GetObject<LipSync>();
    ASSERT_NE(mpLipSync, nullptr);
    Say("EE", 0.0f);
    Step();
    EXPECT_EQ(mpLipSync->GetContribution("EE"), 1.0f);
}

// The load of the table that an agent's key names, or of one of its phonemes, may run the loading call, whose
// script may remove the agent and its lip sync with it: the table is taken no further.
TEST_F(LipSyncTest, ATableWhoseLoadRemovesTheAgentIsTakenNoFurther) {
    const Handle<PropertySet> face = MakeLipsFace();
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    ScriptManager::Init();
    for (const bool tableLoaded : {false, true}) {
        if (!mScene->mbActive) mScene->Activate();
        Agent& agent = *mScene->CreateAgent("Lips", face, {}, {}, true);
        ASSERT_NE(agent.GetNode()->GetObject<LipSync>(), nullptr);
        for (const char* name : {"lips.ptable", "a1.anm", "e1.anm"}) HandleBase(name).Unload();
        if (tableLoaded) {
            ASSERT_TRUE(Handle<PhonemeTable>("lips.ptable").GetObject());
        }
        const LoadingCallScope loading(mCache, "SceneRemoveAll() removed = true");
        agent.GetProps()->Set(kPhonemeTableKey, Handle<PhonemeTable>("lips.ptable"));
        PropertySet::ProcessModifiedList();
        EXPECT_THAT(ScriptManager::ExecuteCommand("return removed"), testing::ElementsAre("true"))
            << tableLoaded;
        EXPECT_EQ(Agent::FindAgent("Lips"), nullptr) << tableLoaded;
        (void)ScriptManager::ExecuteCommand("removed = nil");
    }

    // The same when the load is of a resource that the agent plays in a phoneme's chore, which then gives
    // the agent no instance.
    WriteResource("jaw1.anm", Animation());
    Chore& say = MakeChore("say.chore", 1.0f);
    say.GetAgent(say.AddAgent("Lips"))->AddResourceIndex(say.AddResource("jaw1.anm", 0));
    CacheNew<PhonemeTable>("say.ptable").GetObject()->SetChore("OO", mhChore);
    if (!mScene->mbActive) mScene->Activate();
    Agent& agent = *mScene->CreateAgent("Lips", face, {}, {}, true);
    HandleBase("jaw1.anm").Unload();
    const LoadingCallScope loading(mCache, "SceneRemoveAll() removed = true");
    agent.GetProps()->Set(kPhonemeTableKey, Handle<PhonemeTable>("say.ptable"));
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(ScriptManager::ExecuteCommand("return removed"), testing::ElementsAre("true"));
    EXPECT_EQ(Agent::FindAgent("Lips"), nullptr);
    ScriptManager::Shutdown();
}

}  // namespace
}  // namespace kestrune
