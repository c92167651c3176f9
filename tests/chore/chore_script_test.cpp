#include "acting/procedural_look_at.h"
#include "acting/style.h"
#include "acting/style_guide.h"
#include "anim/skeleton.h"
#include "api/script_groups.h"
#include "audio/sound.h"
#include "chore_fixture.h"
#include "scene/skeleton_instance.h"
#include "script/script_manager.h"
#include "support/media_files.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::FloatNear;

class ChoreScriptTest : public ChoreFixture {
protected:
    ChoreScriptTest() {
        ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
        ScriptManager::Init();
    }
    ~ChoreScriptTest() override {
        PlaybackController::CompleteAll();
        ScriptManager::Shutdown();
    }

    static std::vector<String> Run(std::string_view text) { return ScriptManager::ExecuteCommand(text); }

    static void RunFrames(int count, float seconds = 0.25f) {
        for (int i = 0; i < count; ++i) {
            Frame(seconds);
            ScriptManager::Update(seconds);
        }
    }
};

TEST_F(ChoreScriptTest, AScriptBuildsAChoreAndPlaysItOnAnotherAgent) {
    MakeChore("built.chore", 1.0f);
    Run("ChoreAddAgent('built', 'A')");
    EXPECT_THAT(Run("return ChoreAddAgent('built', 'a')"), ElementsAre("false"));
    EXPECT_EQ(CountLines("built.chore already has an agent named \"a.\""), 1);
    EXPECT_THAT(Run("return ChoreAddPropertyKey('built', 'A', 'Mood', 'float', 0, '0', 1)"),
                ElementsAre("true"));
    Run("ChoreAddPropertyKey('built', 'A', 'Mood', 'float', 2, '10', 1) ChoreSetLength('built', 2)");
    EXPECT_THAT(Run("return ChoreGetLength('built')"), ElementsAre("2"));
    EXPECT_THAT(Run("local t = ChoreGetAgents('built') return t[0], t[1]"), ElementsAre("A", "nil"));

    Run("c = ChorePlay('built', 7.9, 'A', 'B')");
    EXPECT_THAT(Run("return ControllerGetLength(c), ControllerIsPlaying(c)"), ElementsAre("2", "true"));
    EXPECT_EQ(CountLines("Remapping chore agent \"A\" to world agent \"B\""), 1);
    EXPECT_THAT(Run("return ControllerFind('built.chore') == c"), ElementsAre("true"));
    EXPECT_THAT(Run("return ChoreGetLength(ControllerGetChore(c)), ControllerGetChore(ControllerFind('x'))"),
                ElementsAre("2", "nil"));
    const PlaybackController* controller = nullptr;
    PlaybackController::GetAll().ForEach([&](const PlaybackController& each) {
        if (each.mName == "built.chore") controller = &each;
    });
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->mPriority, 7);
    RunFrames(3);
    EXPECT_THAT(MoodOf("B"), FloatNear(2.5f, 1e-4f));
    EXPECT_EQ(MoodOf("A"), 0.0f);
}

// A finalizer of the script's that the collector runs as the table of names is made, and that unloads the
// chore, or as the first name goes into it, and that removes that agent, leaves the table whole.
TEST_F(ChoreScriptTest, AFinalizerThatUnloadsTheChoreLeavesItsAgentNamesWhole) {
    const std::pair<const char*, int> cases[] = {{"Unload('told0.chore')", 1},
                                                 {"ChoreRemoveAgent('told1', 'A')", 2}};
    // One finalizer for every case, which runs the case's action.
    ArmFinalizer("act()");
    for (int i = 0; i < std::ssize(cases); ++i) {
        const auto& [action, turn] = cases[i];
        MakeChore(fmt::format("told{}.chore", i), 1.0f);
        Run(fmt::format("chore = 'told{}' ChoreAddAgent(chore, 'A') ChoreAddAgent(chore, 'B')", i));
        Run(fmt::format("function act() {} end", action));
        EXPECT_THAT(
            Run(fmt::format("armed = {} local t = ChoreGetAgents(chore) return armed, t[0], t[1]", turn)),
            ElementsAre("false", "A", "B"))
            << action;
    }
}

// A name or a position given as a number becomes a text, which may run a finalizer of the script's that
// unloads the chore: the chore and its agent are found after.
TEST_F(ChoreScriptTest, ANumberIsReadBeforeTheChoreThatItIsFor) {
    const char* const arguments[] = {
        "ChorePlay(chore, 100, 5, 'A')",     "ChoreSetAttachmentAgent(chore, 'A', 5)",
        "ChoreRemoveBlockingAnim(chore, 5)", "ChoreAddBlockingKey(chore, 'A', 0, 5, '0 0 0 1')",
        "ChoreAddBlockingAnim(chore, 5)",    "ChoreSetAttachmentPosition(chore, 5, 1, 2, 3)",
    };
    for (int i = 0; i < std::ssize(arguments); ++i) {
        const String name = fmt::format("told{}.chore", i);
        MakeChore(name, 1.0f);
        Run(fmt::format("chore = '{}' ChoreAddAgent(chore, 'A') ChoreAddAgent(chore, '5')", name));
        EXPECT_TRUE(RunsTheFinalizer(fmt::format("Unload('{}')", name), arguments[i])) << arguments[i];
    }
}

TEST_F(ChoreScriptTest, AWaitingThreadResumesAtTheEndOrWhenTheChoreIsKilled) {
    Chore& chore = MakeChore("wait.chore", 1.0f);
    KeyMood(chore, "A", 1.0f, 1.0f, 1.0f);
    Run("ThreadStart(function() ChorePlayAndWait('wait') done = true end)");
    RunFrames(2);
    EXPECT_THAT(Run("return done"), ElementsAre("nil"));
    RunFrames(6);
    EXPECT_THAT(Run("return done"), ElementsAre("true"));
    PlaybackController::DeleteUnreferenced();
    EXPECT_TRUE(ChoreInst::GetAll().IsEmpty());

    Run("ThreadStart(function() ChorePlayAndWait('wait') killed = true end)");
    RunFrames(1);
    Run("ControllerKill(ControllerFind('wait.chore'))");
    RunFrames(1);
    EXPECT_THAT(Run("return killed"), ElementsAre("true"));
    // A chore that does not load is no wait.
    Run("ThreadStart(function() ChorePlayAndWait('missing') missing = true end)");
    RunFrames(1);
    EXPECT_THAT(Run("return missing, ChorePlay('missing')"), ElementsAre("true", "nil"));
}

// The loading call runs while a play loads the chore's resources, and its script may read the chore again:
// the play goes on with the chore that was read.
TEST_F(ChoreScriptTest, AChoreThatTheLoadingCallReadsAgainPlaysAsItWasRead) {
    WriteResource("wave.anm", Animation());
    Chore& chore = MakeChore("played.chore", 2.0f);
    KeyMood(chore, "A", 0.0f, 1.0f, 1.0f);
    chore.GetAgent(0)->AddResourceIndex(chore.AddResource("wave.anm", 0));
    WriteResource("played.chore", chore);
    chore.mLength = 1.0f;
    // The animation was loaded as it was added.
    Run("Unload('wave.anm')");
    const LoadingCallScope loading(mCache, "reverted = Revert('played.chore')");
    EXPECT_THAT(Run("return ControllerGetLength(ChorePlay('played')), reverted"), ElementsAre("2", "true"));
}

// A play loads the idles of the style guides that an agent's keys name, and each load may run the loading
// call, whose script may read the guide again: the idles are still loaded.
TEST_F(ChoreScriptTest, AStyleGuideThatTheLoadingCallReadsAgainHasItsIdlesLoadedForAPlay) {
    RegisterActingTypes();
    WriteResource("calm.anm", Animation());
    StyleGuide guide;
    ActingPaletteClass& calm = guide.AddPaletteClass(true);
    calm.mName = "calm";
    calm.GetDefaultPaletteGroup()->mIdle.SetByName("calm.anm");
    calm.AddGroup("cross").mIdle.SetByName("calm.anm");
    WriteResource("actor.style", guide);
    ASSERT_TRUE(Handle<StyleGuide>("actor.style").GetObject());
    Chore& chore = MakeChore("styled.chore", 1.0f);
    ChoreResource& own = *chore.GetAgent(chore.AddAgent("A"))->GetAgentResource(true);
    for (const auto& [key, text] :
         {std::pair{Style::kStyleGuideKey, "actor"}, {Style::kStyleIdleKey, "calm"}}) {
        auto track = std::make_unique<KeyframedValue<String>>();
        track->mName = key;
        track->SetValue(0.0f, String(text), eTangentKnot);
        own.mControlAnimation.AddValue(std::move(track));
    }
    const LoadingCallScope loading(mCache, "reverted = Revert('actor.style')");
    EXPECT_THAT(Run("return ChorePlay('styled') ~= nil, reverted"), ElementsAre("true", "true"));
    EXPECT_TRUE(Handle<Animation>("calm.anm").IsLoaded());
}

// The build of a play may load what the chore's resources add, and the loading call may run again at such a
// load, and read the chore again while the build walks it: the play goes on with the chore that was read.
TEST_F(ChoreScriptTest, AChoreThatTheLoadingCallReadsAgainWhileAPlayIsBuiltPlaysAsItWasRead) {
    Chore& chore = MakeChore("played.chore", 2.0f);
    KeyMood(chore, "A", 0.0f, 1.0f, 1.0f);
    for (const char* name : {"wave.anm", "other.anm"}) {
        WriteResource(name, Animation());
        chore.GetAgent(0)->AddResourceIndex(chore.AddResource(name, 0));
    }
    WriteResource("played.chore", chore);
    // Only the chore that is read has the second animation, which its build then loads.
    chore.RemoveResource(2);
    chore.mLength = 1.0f;
    Run("Unload('wave.anm') Unload('other.anm')");
    const LoadingCallScope loading(mCache, "reverted = Revert('played.chore')",
                                   LoadingCallScope::kAtEveryLoad);
    EXPECT_THAT(Run("return ControllerGetLength(ChorePlay('played')), reverted"), ElementsAre("2", "true"));
}

// A voice that the synchronisation of the lines loads may run the loading call, whose script may read the
// chore again: the chore that was read is synchronised when it is asked.
TEST_F(ChoreScriptTest, AChoreThatTheLoadingCallReadsAgainAsItsVoicesLoadIsSynchronisedWhenAsked) {
    mGame.Write("line.wav", EncodeSoundFile(MakeTone(440.0, 2.5, 22050), 1, 22050, SoundFileKind::eWav));
    CacheNew<LanguageResource>("1.langres").GetObject()->SetVoiceData(Handle<SoundData>("line.wav"));
    Chore& chore = MakeChore("talk.chore", 6.0f);
    ChoreResource& spoken = *chore.GetResource(chore.AddResource("1.langres", 0));
    spoken.mResLength = 2.0f;
    spoken.AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f);
    WriteResource("talk.chore", chore);
    Run("Unload('line.wav')");
    {
        const LoadingCallScope loading(mCache, "reverted = Revert('talk.chore')");
        EXPECT_FALSE(chore.SynchronizeLanguageResources("german.langdb"));
        EXPECT_THAT(Run("return reverted"), ElementsAre("true"));
    }
    Chore& read = *Handle<Chore>("talk.chore").GetObject();
    EXPECT_TRUE(read.SynchronizeLanguageResources("german.langdb"));
    EXPECT_THAT(read.GetResource(0)->mBlocks[0].mEndTime, FloatNear(3.5f, 1e-3f));
}

// The added chore's load may run the loading call, whose script may read the chore again: the chore that was
// read takes the added one.
TEST_F(ChoreScriptTest, AChoreThatTheLoadingCallReadsAgainTakesTheChoreAddedToIt) {
    Chore extra;
    extra.mName = "extra.chore";
    extra.mLength = 1.0f;
    extra.AddAgent("A");
    WriteResource("extra.chore", extra);
    WriteResource("base.chore", MakeChore("base.chore", 2.0f));
    const LoadingCallScope loading(mCache, "reverted = Revert('base.chore')");
    EXPECT_THAT(Run("ChoreAddChore('base', 'extra', 0) return reverted, ChoreGetAgents('base')[0]"),
                ElementsAre("true", "A"));
}

// The load of the object that a resource names or is to name may run the loading call, whose script may read
// the chore again: the chore that was read takes the resource that is added, copied or named, and the block
// that is added. A's resources are "wave.anm" and "still", which names nothing.
TEST_F(ChoreScriptTest, AChoreThatTheLoadingCallReadsAgainTakesTheEditsOfItsResources) {
    Animation wave;
    wave.mLength = 1.0f;
    WriteResource("wave.anm", wave);
    Chore base;
    base.mName = "base.chore";
    ChoreAgent& agent = *base.GetAgent(base.AddAgent("A"));
    for (const char* name : {"wave.anm", "still"}) agent.AddResourceIndex(base.AddResource(name, 0));
    WriteResource("base.chore", base);
    const struct {
        const char* mCall;
        std::vector<String> mResults;
        int mBlocks;
    } cases[] = {
        {"ChoreAddResource('base', 'A', 'wave.anm')", {"true", "0", "2"}, 0},
        {"ChoreDuplicateResource('base', 'A', 0)", {"true", "0", "2"}, 0},
        {"ChoreSetResourceName('base', 1, 'wave.anm')", {"true", "0", "1"}, 0},
        {"ChoreAddBlock('base', 0, 1)", {"true", "0"}, 1},
    };
    for (const auto& each : cases) {
        Run("Revert('base.chore') Unload('wave.anm') reverted = nil");
        ASSERT_TRUE(Handle<Chore>("base.chore").GetObject());
        {
            const LoadingCallScope loading(mCache, "reverted = Revert('base.chore')");
            EXPECT_THAT(Run(std::string(each.mCall) +
                            " return reverted, ChoreGetResourceIDs('base', 'A', 'wave.anm')"),
                        ElementsAreArray(each.mResults))
                << each.mCall;
        }
        EXPECT_EQ(Handle<Chore>("base.chore").GetObject()->GetResource(0)->mBlocks.GetSize(), each.mBlocks)
            << each.mCall;
    }
}

TEST_F(ChoreScriptTest, EditingFunctionsAnswerWhetherTheyDidTheirWork) {
    Chore& chore = MakeChore("edit.chore", 10.0f);
    Run("ChoreAddAgent('edit', 'A')");
    EXPECT_THAT(Run("return ChoreAddResource('edit', 'A', 'thing'), ChoreAddResource('edit', 'X', 'thing')"),
                ElementsAre("0", "-1"));
    chore.GetResource(0)->EnsureControlCurves();
    EXPECT_THAT(Run("return ChoreAddBlock('edit', 0, 1, 0), ChoreAddBlock('edit', 0, 1.5, 0)"),
                ElementsAre("true", "false"));
    Run("ChoreInsertTime('edit', 2)");
    EXPECT_EQ(chore.mLength, 12.0f);
    EXPECT_EQ(chore.GetResource(0)->mBlocks[0].mStartTime, 3.0f);
    EXPECT_EQ(chore.GetResource(0)->mBlocks[0].mEndTime, 5.0f);
    EXPECT_THAT(Run("return ChoreRenameAgent('edit', 'A', 'Ann'), ChoreRenameAgent('edit', 'Ann', 'ANN')"),
                ElementsAre("true", "false"));
    EXPECT_THAT(Run("return ChoreGetResourcePriority('edit', 99), ChoreSetResourcePriority('edit', 99, 3)"),
                ElementsAre("0", "false"));
    Run("ChoreSetResourceGroups('edit', 0, 'arms', 0.005) ChoreSetResourceSetTimeSync('edit', 0, false)");
    EXPECT_EQ(chore.GetResource(0)->mResourceGroupInclude.at("arms"), 0.005f);
    EXPECT_TRUE(chore.GetResource(0)->mFlags.Has(ChoreResource::kTimeSyncOff));
    Run("ChoreSetResourceGroups('edit', 0, 'arms')");
    EXPECT_EQ(CountLines("Error, invalid number of params to ChoreSetResourceGroups"), 1);
    // One group at a time: a weight below 0.01 takes the group out, any other is kept, also above 1.
    Run("ChoreSetResourceGroup('edit', 0, 'legs', 0.5) ChoreSetResourceGroup('edit', 0, 'tail', 2) "
        "ChoreSetResourceGroup('edit', 0, 'arms', 0.005) ChoreSetResourceGroup('edit', 99, 'legs', 1)");
    EXPECT_EQ(chore.GetResource(0)->mResourceGroupInclude,
              (Map<String, float>{{"legs", 0.5f}, {"tail", 2.0f}}));
    EXPECT_THAT(Run("return ChoreAddBlockingKey('edit', 'Ann', 1)"), ElementsAre("true"));
    EXPECT_THAT(Run("return ChoreAddPropertyValueAnim('edit', 'Ann', 'style idle', 'nothing')"),
                ElementsAre("false"));
    EXPECT_EQ(CountLines("Type name \"nothing\" is invalid."), 1);
    Run("ChoreRemoveResource('edit', 'Ann', 0)");
    EXPECT_EQ(chore.FindAgentIndexForResource(0), 0);
    EXPECT_EQ(chore.GetResource(0)->mResName, "Ann blocking");
}

TEST_F(ChoreScriptTest, APlayTakesItsPriorityAndPairsOfAgentsFromItsArguments) {
    Chore& chore = MakeChore("pairs.chore", 2.0f);
    KeyMood(chore, "A", 0.0f, 4.0f, 2.0f);
    const struct {
        const char* mCall;
        int mPriority;
        const char* mPlayer;  // the world agent that the chore's "A" plays on
    } kCases[] = {
        {"ChorePlay('pairs')", 100, "A"},
        {"ChorePlay('pairs', -3.5)", -3, "A"},
        {"ChorePlay('pairs', 7.9, 'A')", 7, "A"},
        // An unpaired fifth argument is no name of a pair.
        {"ChorePlay('pairs', 100, 'A', 'B', 'A')", 100, "B"},
        {"ChorePlay('pairs', 100, 'A', 'B', 'A', 'C')", 100, "C"},
    };
    for (const auto& each : kCases) {
        Run(fmt::format("c = {}", each.mCall));
        const PlaybackController* controller = nullptr;
        PlaybackController::GetAll().ForEach([&](const PlaybackController& played) {
            if (played.mName == "pairs.chore") controller = &played;
        });
        ASSERT_NE(controller, nullptr) << each.mCall;
        EXPECT_EQ(controller->mPriority, each.mPriority) << each.mCall;
        RunFrames(2);
        for (const char* name : {"A", "B", "C"})
            EXPECT_EQ(MoodOf(name) > 0.0f, std::string_view(name) == each.mPlayer)
                << each.mCall << " " << name;
        PlaybackController::CompleteAll();
        PlaybackController::DeleteUnreferenced();
        RunFrames(1);
        for (const char* name : {"A", "B", "C"}) AgentNamed(name).GetProps()->Set(kMoodKey, 0.0f);
    }
}

TEST_F(ChoreScriptTest, ResourcesAreFoundByTheirNamesInAnyCaseAndOnlyInTheirAgent) {
    Chore& chore = MakeChore("res.chore", 10.0f);
    MakeChore("part.chore", 1.0f).AddAgent("C");
    mhChore = Handle<Chore>("res.chore");
    const struct {
        const char* mCall;
        std::vector<String> mResults;
    } kSteps[] = {
        {"ChoreAddAgent('res', 'A') ChoreAddAgent('res', 'B') return ChoreAddResource('res', 'A', "
         "'walk.anm')",
         {"0"}},
        {"return ChoreAddResource('res', 'a', 'WALK.anm'), ChoreAddResource('res', 'A', 'run.anm', true)",
         {"1", "2"}},
        {"return ChoreAddResource('res', 'A', 'talk.anm', true, 'inner')", {"3"}},
        {"return ChoreGetResourceIDs('res', 'A', 'walk.ANM')", {"0", "1"}},
        {"return ChoreGetResourceIDs('res', 'B', 'walk.anm')", {}},
        {"return ChoreExistResource('res', 'A', 'Walk.anm'), ChoreExistResource('res', 'A', 'jump.anm'), "
         "ChoreExistResource('res', 'B', 'walk.anm')",
         {"true", "false", "false"}},
        {"return ChoreExistsResource('res', 'INNER'), ChoreExistsResource('res', 'run.anm')",
         {"true", "false"}},
        {"return ChoreDuplicateResource('res', 'A', 1), ChoreDuplicateResource('res', 'B', 1)",
         {"true", "false"}},
        {"return ChoreGetResourceIDs('res', 'A', 'walk.anm')", {"0", "1", "4"}},
        // An added chore is one resource of one block, whose agents join; a second add changes nothing.
        {"ChoreAddChore('res', 'part', 2) ChoreAddChore('res', 'part', 5) ChoreAddChore('res', 'none', 0) "
         "return ChoreExistsResource('res', 'part.chore'), ChoreExistsResource('res', 'none.chore'), "
         "ChoreGetAgents('res')[2]",
         {"true", "false", "C"}},
        {"return ChoreRemoveResource('res', 'X', 0), ChoreRemoveResource('res', 'B', 0)", {"false", "true"}},
        {"return ChoreRemoveAgent('part', 'c'), ChoreRemoveAgent('part', 'C')", {"true", "false"}},
    };
    for (const auto& step : kSteps) EXPECT_EQ(Run(step.mCall), step.mResults) << step.mCall;
    EXPECT_EQ(chore.GetResource(2)->mResName, "");
    EXPECT_TRUE(chore.GetResource(2)->mbEmbedded);
    EXPECT_EQ(chore.GetResource(3)->mResName, "inner");
    chore.GetResource(0)->EnsureControlCurves();
    Run("ChoreSetResourceName('res', 0, 'jump.anm') ChoreResourceRemoveAnimatedValue('res', 0, "
        "'contribution')");
    EXPECT_EQ(chore.GetResource(0)->mResName, "jump.anm");
    EXPECT_EQ(chore.GetResource(0)->FindKeyframedControlValue(kContributionName), nullptr);
    EXPECT_NE(chore.GetResource(0)->FindKeyframedControlValue(kTimeName), nullptr);
    // The added chore's agent plays it, with one block from the start that the first add gave.
    EXPECT_THAT(chore.GetAgent(2)->mResources, ElementsAre(5));
    ASSERT_EQ(chore.GetResource(5)->mBlocks.GetSize(), 1);
    EXPECT_EQ(chore.GetResource(5)->mBlocks[0].mStartTime, 2.0f);
}

TEST_F(ChoreScriptTest, ARandomVoiceIsOneOfTheAgentsVoxResources) {
    Chore& chore = MakeChore("sfx.chore", 10.0f);
    Run("ChoreAddAgent('sfx', 'A') ChoreAddResource('sfx', 'A', 'hum.low.vox') ChoreAddResource('sfx', 'A', "
        "'HUM.VOX') "
        "ChoreAddResource('sfx', 'A', 'hum.anm')");
    for (int i = 0; i < 3; ++i) chore.GetResource(i)->SetEnabled(false);
    for (int i = 0; i < 4; ++i) {
        Run("ChoreAgentEnableRandomSFX('sfx', 'A')");
        EXPECT_TRUE(chore.GetResource(0)->mbEnabled);
        EXPECT_FALSE(chore.GetResource(1)->mbEnabled);
        EXPECT_FALSE(chore.GetResource(2)->mbEnabled);
    }
    // The largest draw picks the last of them.
    Run("ChoreAddResource('sfx', 'A', 'hiss.vox')");
    SeedForDraw(Random::kMax);
    Run("ChoreAgentEnableRandomSFX('sfx', 'A')");
    EXPECT_FALSE(chore.GetResource(0)->mbEnabled);
    EXPECT_TRUE(chore.GetResource(3)->mbEnabled);

    // The chore's load may run the loading call, whose script may remove the agent: no voice changes.
    for (int i = 0; i < 4; ++i) chore.GetResource(i)->SetEnabled(false);
    WriteResource("sfx.chore", chore);
    Run("Unload('sfx.chore')");
    const LoadingCallScope loading(mCache, "SceneRemoveAll() removed = true");
    EXPECT_THAT(Run("ChoreAgentEnableRandomSFX('sfx', 'A') return removed"), ElementsAre("true"));
    const Chore& read = *Handle<Chore>("sfx.chore").GetObject();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(read.GetResource(i)->mbEnabled) << i;
}

TEST_F(ChoreScriptTest, ABlockTakesTheFadeEdgesAndKeyModeThatItsArgumentsGive) {
    Chore& chore = MakeChore("blocks.chore", 10.0f);
    Run("ChoreAddAgent('blocks', 'A')");
    const struct {
        const char* mArguments;  // after the chore and the index
        bool mbEmbedded;
        std::vector<float> mWeightTimes;
        int mMode;
    } kCases[] = {
        {"1", false, {1.0f, 1.25f, 2.75f, 3.0f}, eTangentKnot},
        {"1", true, {1.0f, 1.25f, 2.75f, 3.0f}, eTangentFlat},
        {"1, 0.5", false, {1.0f, 1.5f, 2.5f, 3.0f}, eTangentKnot},
        {"1, 0", false, {1.0f, 1.0001f, 2.9999f, 3.0f}, eTangentKnot},
        {"1, 0, false", false, {1.0f, 3.0f}, eTangentKnot},
        {"1, 0.5, true, 3", false, {1.0f, 1.5f, 2.5f, 3.0f}, eTangentFlat},
        // Seven arguments read none of the optional ones.
        {"1, 0.5, false, 3, 0", false, {1.0f, 1.25f, 2.75f, 3.0f}, eTangentKnot},
    };
    for (const auto& each : kCases) {
        const int index = chore.AddResource("thing", 0);
        ChoreResource& resource = *chore.GetResource(index);
        resource.EnsureControlCurves();
        resource.mbEmbedded = each.mbEmbedded;
        EXPECT_THAT(Run(fmt::format("return ChoreAddBlock('blocks', {}, {})", index, each.mArguments)),
                    ElementsAre("true"));
        KeyframedValue<float>& weight = *resource.FindKeyframedControlValue(kContributionName);
        std::vector<float> times;
        for (int i = 0; i < weight.GetNumSamples(); ++i) times.push_back(weight.GetSampleTime(i));
        EXPECT_THAT(times, testing::Pointwise(FloatNear(1e-5f), each.mWeightTimes)) << each.mArguments;
        EXPECT_EQ(weight.GetSampleTangentMode(0), each.mMode) << each.mArguments;
    }
    const struct {
        const char* mCall;
        std::vector<String> mResults;
    } kSteps[] = {
        {"return ChoreRemoveBlock('blocks', 0, 2), ChoreRemoveBlock('none', 0, 2)", {"true", "false"}},
        {"return ChoreGetLength('none'), ChoreSetLength('none', 3), ChoreAddBlock('none', 0, 1)",
         {"0", "false", "false"}},
    };
    for (const auto& step : kSteps) EXPECT_EQ(Run(step.mCall), step.mResults) << step.mCall;
    EXPECT_TRUE(chore.GetResource(0)->mBlocks.IsEmpty());
    // A selected block is split at the time given.
    ChoreResource& last = *chore.GetResource(chore.GetNumResources() - 1);
    last.mBlocks[0].mbSelected = true;
    Run("ChoreSplitSelectedBlocks('blocks', 2)");
    ASSERT_EQ(last.mBlocks.GetSize(), 2);
    EXPECT_EQ(last.mBlocks[0].mEndTime, 2.0f);
}

TEST_F(ChoreScriptTest, AttachmentsAndBlockingKeysAreTheNamedAgentsOwn) {
    Chore& chore = MakeChore("attach.chore", 10.0f);
    Run("ChoreAddAgent('attach', 'A') ChoreAddAgent('attach', 'B')");
    const ChoreAgent::Attachment& attachment = chore.GetAgent(1)->mAttachment;
    Run("ChoreSetAttachmentAgent('attach', 'B', 'A', 'hand') ChoreSetAttachmentPosition('attach', 'B', 1, 2, "
        "3) "
        "ChoreSetAttachmentPreserveWorldPos('attach', 'B', false) ChoreSetAttachmentLeaveAttached('attach', "
        "'B', 1)");
    EXPECT_TRUE(attachment.mbDoAttach);
    EXPECT_EQ(attachment.mAttachTo, "A");
    EXPECT_EQ(attachment.mAttachToNode, "hand");
    EXPECT_EQ(attachment.mAttachPos, (Vector3{1, 2, 3}));
    EXPECT_FALSE(attachment.mbAttachPreserveWorldPos);
    EXPECT_TRUE(attachment.mbLeaveAttachedWhenComplete);
    Run("ChoreSetAttachmentAgent('attach', 'B', '', '') ChoreSetAttachmentRotation('attach', 'B', 10, 90, "
        "30)");
    EXPECT_FALSE(attachment.mbDoAttach);
    EXPECT_EQ(attachment.mAttachToNode, "");
    Quaternion turned;
    turned.SetEuler(10.0f * 0.017453292f, 90.0f * 0.017453292f, 30.0f * 0.017453292f);
    EXPECT_EQ(attachment.mAttachQuat, turned);
    Run("ChoreSetAttachmentQuaternion('attach', 'B', 0, 0, 0, 2)");
    EXPECT_EQ(attachment.mAttachQuat, (Quaternion{0, 0, 0, 1}));
    EXPECT_EQ(chore.GetAgent(0)->mAttachment.mAttachTo, "");

    // Blocking keys are stepped unless a mode is given; removing the blocking also takes the agent's own
    // placement values.
    Run("ChoreAddBlockingKey('attach', 'A', 1, '1,2,3', '0,0,0,1') "
        "ChoreAddBlockingKey('attach', 'A', 2, '1,2,3', '0,0,0,1', 1)");
    ChoreResource& blocking = *chore.GetAgent(0)->GetBlockingResource(false);
    const auto& positions = *dynamic_cast<KeyframedValue<Vector3>*>(
        blocking.mControlAnimation.FindAnimatedValue(kAbsoluteNodeName, FindType<Vector3>()));
    EXPECT_EQ(positions.mSamples[0].mTangentMode, eTangentStepped);
    EXPECT_EQ(positions.mSamples[1].mTangentMode, eTangentKnot);
    blocking.mbViewGraphs = true;
    EXPECT_THAT(Run("return ChoreAddBlockingAnim('attach', 'A')"), ElementsAre("true"));
    EXPECT_FALSE(blocking.mbViewGraphs);
    ChoreResource& own = *chore.GetAgent(0)->GetAgentResource(true);
    own.PrepareBlockingControls();
    Run("ChoreRemoveBlockingAnim('attach', 'A')");
    EXPECT_EQ(chore.GetAgent(0)->GetBlockingResource(false), nullptr);
    EXPECT_EQ(own.mControlAnimation.FindAnimatedValue(kAbsoluteNodeName), nullptr);
}

TEST_F(ChoreScriptTest, AKeyedPropertyValueIsMarkedForTheAgentsProperties) {
    Chore& chore = MakeChore("props.chore", 10.0f);
    Run("ChoreAddAgent('props', 'A') ChoreAddPropertyValueAnim('props', 'A', 'style idle', 'String') "
        "ChoreAddPropertyValueAnim('props', 'A', 'Mood', 'float')");
    const Animation& keys = chore.GetAgent(0)->GetAgentResource(false)->mControlAnimation;
    const auto* idle = keys.FindAnimatedValue(Symbol("Style Idle"));
    const auto* mood = keys.FindAnimatedValue(Symbol("Mood"));
    ASSERT_TRUE(idle && mood);
    EXPECT_TRUE(idle->HasFlags(AnimationValueInterfaceBase::kPropertyValue));
    EXPECT_TRUE(idle->HasFlags(AnimationValueInterfaceBase::kStyleIdle));
    EXPECT_TRUE(mood->HasFlags(AnimationValueInterfaceBase::kPropertyValue));
    EXPECT_FALSE(mood->HasFlags(AnimationValueInterfaceBase::kStyleIdle));
    // A type that no value can be keyed in adds nothing.
    EXPECT_THAT(Run("return ChoreAddPropertyValueAnim('props', 'A', 'Set', 'PropertySet')"),
                ElementsAre("false"));
    EXPECT_EQ(keys.FindAnimatedValue(Symbol("Set")), nullptr);
}

// Hero's skeleton is pelvis > head; the chore turns the head towards A.
TEST_F(ChoreScriptTest, AScriptForcesTheConstraintOfTheLookAtsThatAChoreMixesIntoAValue) {
    RegisterActingTypes();
    Skeleton& skeleton = *mCache.CacheObject("hero.skl", std::make_unique<Skeleton>()).GetObject();
    for (const auto& [name, parent] : {std::pair{"pelvis", -1}, {"head", 0}}) {
        Skeleton::Entry& entry = skeleton.mEntries.Append({});
        entry.mJointName = name;
        entry.mParentIndex = parent;
    }
    const Handle<PropertySet> hero = CacheNew<PropertySet>("hero.prop");
    hero.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
    hero.GetObject()->Set(kSkeletonFileSymbol, Handle<Skeleton>("hero.skl"));
    mScene->CreateAgent("Hero", hero, {}, {}, true);
    Agent::SetupPendingAgents();

    Procedural_LookAt::FillModuleDefaults(*CacheNew<PropertySet>(Procedural_LookAt::kModuleFile).GetObject());
    Chore& chore = MakeChore("look.chore", 4.0f);
    ChoreAgent& agent = *chore.GetAgent(chore.AddAgent("Hero"));
    ChoreResource& look = *agent.AddProceduralLookAt(0.5f, 3.0f, "A", "", {}, 0.2f);
    look.mResourceProperties.Set(Procedural_LookAt::kHostAgentNodeKey, String("head"));
    const auto& lookAt = *static_cast<const Procedural_LookAt*>(look.mhObject.GetObject());
    Run("ChorePlay('look')");
    RunFrames(2);
    ASSERT_EQ(lookAt.GetValue()->mName, Symbol("head:procedural look"));

    const struct {
        const char* mCall;
        int mForced;
    } kSteps[] = {
        {"ChoreForceLookAtConstraint('Hero', 'look.chore', 'head:procedural look', 1)", 1},
        // Another value, another chore or another agent changes nothing.
        {"ChoreForceLookAtConstraint('Hero', 'look.chore', 'head', 0)", 1},
        {"ChoreForceLookAtConstraint('Hero', 'other.chore', 'head:procedural look', 0)", 1},
        {"ChoreForceLookAtConstraint('Hero', 'LOOK.chore', 'head:procedural look', 0)", 1},
        {"ChoreForceLookAtConstraint('A', 'look.chore', 'head:procedural look', 0)", 1},
        {"ChoreForceLookAtConstraint('Hero', 'look.chore', 'head:procedural look', -1)", -1},
    };
    for (const auto& step : kSteps) {
        Run(step.mCall);
        EXPECT_EQ(lookAt.mForcedConstraint, step.mForced) << step.mCall;
    }
}

}  // namespace
}  // namespace kestrune
