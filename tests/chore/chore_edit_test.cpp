#include "chore_fixture.h"
#include "render/assets/texture.h"
#include "support/growth.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::FloatNear;

class ChoreEditTest : public ChoreFixture {
protected:
    // A resource of the given length with the two control curves, in a chore of length 10.
    ChoreResource& MakeResource(float length) {
        mChore.mLength = 10.0f;
        ChoreResource& resource = *mChore.GetResource(mChore.AddResource("thing", 0));
        resource.mResLength = length;
        resource.EnsureControlCurves();
        return resource;
    }

    // "thing" of MakeResource gets a block at 1 and a second resource "other" of the same length blocks at 4
    // and 5.5, each as long as its resource.
    ChoreResource& AddSecondResource(ChoreResource& first) {
        EXPECT_EQ(first.AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
        ChoreResource& second = *mChore.GetResource(mChore.AddResource("other", 0));
        second.mResLength = first.mResLength;
        second.EnsureControlCurves();
        EXPECT_EQ(second.AddBlock(4.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
        EXPECT_EQ(second.AddBlock(5.5f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 1);
        return second;
    }

    // The time curve of the resource's one block, of that start and length, once looped.
    static const KeyframedValue<float>& LoopOneBlock(ChoreResource& resource, float start, float length) {
        EXPECT_EQ(resource.AddBlock(start, 0.0f, eTangentKnot, 0.0f, 0.0f, length, true, 1.0f), 0);
        resource.SetBlockSelected(0, true);
        resource.LoopSelectedBlocks();
        return *resource.FindKeyframedControlValue(Symbol("time"));
    }

    static std::vector<std::pair<float, float>> KeysOf(const KeyframedValue<float>& curve) {
        std::vector<std::pair<float, float>> keys;
        for (const auto& sample : curve.mSamples) keys.emplace_back(sample.mTime, sample.mValue);
        return keys;
    }

    Chore mChore;
};

TEST_F(ChoreEditTest, ABlockIsCutBeforeTheNextOneOrRefused) {
    constexpr float kCut = 4.0f - ChoreResource::kBlockGap - 0.000001f;
    struct Case {
        float mStart;
        float mLength;
        int mExpected;
        std::string_view mLine;
    };
    for (const Case& c :
         {Case{2.0f, -1.0f, 0, ""}, Case{2.0f, 3.0f, -1, "Scaled block doesn't fit.  Not inserting!"},
          Case{5.0f, -1.0f, -1, "Block too small!"}, Case{7.0f, -1.0f, 1, ""}}) {
        SCOPED_TRACE(c.mStart);
        mConsole.Clear();
        ChoreResource& resource = MakeResource(3.0f);
        ASSERT_EQ(resource.AddBlock(4.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, 2.0f, false, 1.0f), 0);
        EXPECT_EQ(resource.AddBlock(c.mStart, -1.0f, eTangentKnot, 0.0f, 0.0f, c.mLength, true, 1.0f),
                  c.mExpected);
        if (!c.mLine.empty()) {
            EXPECT_EQ(CountLines(c.mLine), 1);
        }
        if (c.mExpected == 0) {
            EXPECT_THAT(resource.mBlocks[0].mEndTime, FloatNear(kCut, 1e-5f));
        }
        EXPECT_EQ(resource.mBlocks.GetSize(), c.mExpected < 0 ? 1 : 2);
    }
}

TEST_F(ChoreEditTest, BlockKeysFadeTheContributionAndRunTheTimeFromZeroToOne) {
    ChoreResource& resource = MakeResource(0.3f);
    ASSERT_EQ(resource.AddBlock(1.0f, 0.25f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 0.8f), 0);
    const auto* time = resource.FindKeyframedControlValue(Symbol("time"));
    const auto* weight = resource.FindKeyframedControlValue(Symbol("contribution"));
    EXPECT_THAT(KeysOf(*time), ElementsAre(std::pair{1.0f, 0.0f}, std::pair{1.3f, 1.0f}));
    ASSERT_EQ(weight->mSamples.GetSize(), 4);
    EXPECT_THAT(weight->mSamples[1].mTime, FloatNear(1.135f, 1e-5f));
    EXPECT_THAT(weight->mSamples[2].mTime, FloatNear(1.165f, 1e-5f));
    EXPECT_EQ(weight->mSamples[1].mValue, 0.8f);

    // A gesture's pre- and post-delay lengthen its block, and its time waits at 0 through the one and holds 1
    // through the other.
    ChoreResource& gesture = *mChore.GetResource(mChore.AddResource("gesture", 0));
    gesture.mResLength = 1.0f;
    gesture.EnsureControlCurves();
    ASSERT_EQ(gesture.AddBlock(3.0f, 0.25f, eTangentKnot, 0.5f, 0.25f, -1.0f, true, 1.0f), 0);
    EXPECT_EQ(gesture.mBlocks[0].mEndTime, 4.75f);
    EXPECT_THAT(KeysOf(*gesture.FindKeyframedControlValue(Symbol("time"))),
                ElementsAre(std::pair{3.0f, 0.0f}, std::pair{3.5f, 0.0f}, std::pair{4.5f, 1.0f},
                            std::pair{4.75f, 1.0f}));
}

// A look-at fades in and out over its own fades, one shorter than both fades over just under half of itself
// each way, and one without fades turns at once; one that starts at 0 has no block.
TEST_F(ChoreEditTest, ALookAtsContributionFadesOverWhatItsLengthAllows) {
    mChore.mLength = 10.0f;
    ChoreAgent& agent = *mChore.GetAgent(mChore.AddAgent("A"));
    struct Case {
        float mStart;
        float mLength;
        float mFadeIn;
        float mFadeOut;
        std::vector<std::pair<float, float>> mKeys;
    };
    const Case cases[] = {
        {2.0f, 3.0f, 0.5f, 0.25f, {{2.0f, 0.0f}, {2.5f, 1.0f}, {4.75f, 1.0f}, {5.0f, 0.0f}}},
        {6.0f, 0.4f, 0.3f, 0.3f, {{6.0f, 0.0f}, {6.199f, 1.0f}, {6.201f, 1.0f}, {6.4f, 0.0f}}},
        {7.0f, 1.0f, 0.0f, 0.0f, {{7.0f, 0.0f}, {7.001f, 1.0f}, {7.999f, 1.0f}, {8.0f, 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mStart);
        const ChoreResource& look =
            *agent.AddProceduralLookAtWithFades(c.mStart, c.mLength, "B", "", {}, c.mFadeIn, c.mFadeOut);
        ASSERT_EQ(look.mBlocks.GetSize(), 1);
        EXPECT_THAT(look.mBlocks[0].mEndTime, FloatNear(c.mStart + c.mLength, 1e-5f));
        const auto keys = KeysOf(*look.FindKeyframedControlValue(Symbol("contribution")));
        ASSERT_EQ(keys.size(), c.mKeys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_THAT(keys[i].first, FloatNear(c.mKeys[i].first, 1e-5f)) << i;
            EXPECT_EQ(keys[i].second, c.mKeys[i].second) << i;
        }
    }
    EXPECT_TRUE(agent.AddProceduralLookAtWithFades(0.0f, 2.0f, "B", "", {}, 0.5f, 0.5f)->mBlocks.IsEmpty());
}

TEST_F(ChoreEditTest, LoopingRestartsTheTimeCurveEveryLengthOfTheResource) {
    ChoreResource& resource = MakeResource(1.0f);
    const auto& time = LoopOneBlock(resource, 0.0f, 2.5f);
    const std::vector<std::pair<float, float>> expected = {{0.0f, 0.0f}, {1.0f, 1.0f},    {1.0001f, 0.0f},
                                                           {2.0f, 1.0f}, {2.0001f, 0.0f}, {2.5f, 0.5f}};
    ASSERT_EQ(KeysOf(time).size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_THAT(time.mSamples[i].mTime, FloatNear(expected[i].first, 1e-5f));
        EXPECT_THAT(time.mSamples[i].mValue, FloatNear(expected[i].second, 1e-5f));
    }
    EXPECT_EQ(time.mSamples[1].mTangentMode, eTangentStepped);

    // Without a length, or cut at its very end, a block stays as it is.
    resource.mResLength = 0.0f;
    resource.LoopSelectedBlocks();
    EXPECT_EQ(time.mSamples.GetSize(), 6);
    resource.SplitSelectedBlocks(2.495f);
    EXPECT_EQ(resource.mBlocks.GetSize(), 1);
    resource.SplitSelectedBlocks(1.5f);
    ASSERT_EQ(resource.mBlocks.GetSize(), 2);
    EXPECT_EQ(resource.mBlocks[0].mEndTime, 1.5f);
    EXPECT_EQ(resource.mBlocks[1].mStartTime, 1.5f + ChoreResource::kBlockGap);
}

// Moves leave a block a rounding longer than whole loops of its resource: the time still runs to the end of
// the last loop there rather than starting again just before the end, with a key after it.
TEST_F(ChoreEditTest, ABlockARoundingLongerThanItsLoopsEndsOnTheirEnd) {
    ChoreResource& resource = MakeResource(1.0f);
    const auto& time = LoopOneBlock(resource, 1.0f, 2.00005f);
    ASSERT_EQ(time.mSamples.GetSize(), 4);
    EXPECT_THAT(time.mSamples[2].mTime, FloatNear(2.0001f, 1e-6f));
    EXPECT_EQ(time.mSamples[3].mTime, resource.mBlocks[0].mEndTime);
    EXPECT_THAT(time.mSamples[3].mValue, FloatNear(1.0f, 1e-4f));
    EXPECT_TRUE(resource.AreKeysInsideBlocks());
}

// So far out that a step of the resource's length leaves the time as it is, a block gets no loops.
TEST_F(ChoreEditTest, ABlockBeyondThePrecisionOfItsLengthGetsNoLoops) {
    ChoreResource& resource = MakeResource(1.0f);
    EXPECT_THAT(KeysOf(LoopOneBlock(resource, 1e8f, 1e8f)),
                ElementsAre(std::pair{1e8f, 0.0f}, std::pair{2e8f, 1e8f}));
}

// Each loop adds its keys to the time curve with the others at once, so that four times the loops take about
// four times as long, where adding them one by one, each with a look at every key, took sixteen times: a
// script that looped a block by a length of a thousandth held the frame for seconds.
TEST_F(ChoreEditTest, LoopsCostTheirNumberAndNotItsSquare) {
    const auto seconds = [&](int loops) {
        ChoreResource& resource = MakeResource(0.001f);
        mChore.mLength = 1000.0f;
        EXPECT_EQ(resource.AddBlock(0.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, 0.001f * float(loops), true, 1.0f),
                  0);
        resource.SetBlockSelected(0, true);
        mConsole.Clear();
        const double taken = SecondsOf([&] { resource.LoopSelectedBlocks(); });
        const auto& samples = resource.FindKeyframedControlValue(Symbol("time"))->mSamples;
        EXPECT_GE(samples.GetSize(), 2 * loops);
        EXPECT_TRUE(std::ranges::is_sorted(samples, {}, &KeyframedSample<float>::mTime));
        EXPECT_EQ(CountLines("KeyframedValue<float>::SetValue: Coincident samples!"), 1);
        mChore.RemoveResource(0);
        return taken;
    };
    EXPECT_LT(GrowthOfSeconds(2000, 8000, seconds), 11);
}

// The gap that a cut leaves holds no key of its own, so that nothing plays in it: here the block's fade-in
// key falls just after the cut.
TEST_F(ChoreEditTest, ACutLeavesAGapInWhichNothingPlays) {
    ChoreResource& resource = MakeResource(2.0f);
    ASSERT_EQ(resource.AddBlock(1.0f, 0.25f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    resource.SetBlockSelected(0, true);
    constexpr float kCut = 1.24f;
    resource.SplitSelectedBlocks(kCut);
    ASSERT_EQ(resource.mBlocks.GetSize(), 2);
    auto& weight = *resource.FindKeyframedControlValue(Symbol("contribution"));
    for (const auto* curve : {resource.FindKeyframedControlValue(Symbol("time")), &weight}) {
        for (const auto& [at, value] : KeysOf(*curve))
            EXPECT_FALSE(at > kCut + 1e-5f && at < kCut + ChoreResource::kBlockGap - 1e-5f) << at;
    }
    weight.ComputeValue(1.25f);
    EXPECT_EQ(weight.mValue, 0.0f);
    EXPECT_TRUE(resource.AreKeysInsideBlocks());
}

// A block shorter than an edge move leaves, or one past the chore's end, stops a move that it would otherwise
// turn round: a shrinking end would grow into the next block, a move to the right would go left onto the one
// before, and a look-at that starts after the chore's end would end before its start.
TEST_F(ChoreEditTest, AClampShortensAMoveAndNeverTurnsItRound) {
    ChoreResource& resource = MakeResource(1.0f);
    ASSERT_EQ(resource.AddBlock(2.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, 0.03f, true, 1.0f), 0);
    ASSERT_EQ(resource.AddBlock(9.5f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 1);
    resource.SetBlockSelected(1, true);
    const struct {
        const char* mMove;
        float mDelta;
        float mAllowed;
    } kMoves[] = {
        {"start", 0.5f, resource.ClampStartMove(0.5f, false)},
        {"end", -0.5f, resource.ClampEndMove(-0.5f, false)},
        {"end", 0.2f, resource.ClampEndMove(0.2f, false)},
        {"selected end", 0.2f, resource.ClampEndMove(0.2f, true)},
    };
    for (const auto& move : kMoves) EXPECT_EQ(move.mAllowed, 0.0f) << move.mMove << " by " << move.mDelta;
    float delta = 1.0f;
    resource.ClampSelectedKeyMove(delta, nullptr, nullptr);
    EXPECT_EQ(delta, 0.0f);
    EXPECT_TRUE(resource.mbMoveClamped);

    mChore.mLength = 5.0f;
    ChoreAgent& agent = *mChore.GetAgent(mChore.AddAgent("A"));
    const ChoreResource& look = *agent.AddProceduralLookAtWithFades(6.0f, 3.0f, "B", "", {}, 0.1f, 0.1f);
    ASSERT_EQ(look.mBlocks.GetSize(), 1);
    EXPECT_EQ(look.mBlocks[0].mStartTime, 6.0f);
    EXPECT_EQ(look.mBlocks[0].mEndTime, 7.0f);
}

// Selected blocks side by side move as one: only the first of them stops at what lies before, and only the
// last at what lies after.
TEST_F(ChoreEditTest, SelectedBlocksSideBySideMoveAsOne) {
    ChoreResource& resource = MakeResource(1.0f);
    ASSERT_EQ(resource.AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    ASSERT_EQ(resource.AddBlock(3.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 1);
    resource.SetBlockSelected(0, true);
    resource.SetBlockSelected(1, true);
    float left = -3.0f;
    resource.ClampSelectedKeyMove(left, nullptr, nullptr);
    EXPECT_THAT(left, FloatNear(-1.0f, 1e-5f));
    float right = 10.0f;
    resource.ClampSelectedKeyMove(right, nullptr, nullptr);
    EXPECT_THAT(right, FloatNear(6.0f, 1e-5f));
    EXPECT_TRUE(resource.mbMoveClamped);
}

// Each resource's answer is the next one's proposal, so the chore answers the largest move that all accept; a
// resource that plays audio and has a selected block cannot be stretched at all.
TEST_F(ChoreEditTest, TheChoresClampsChainThroughEveryResource) {
    ChoreResource& first = MakeResource(1.0f);
    ChoreResource& second = AddSecondResource(first);
    constexpr float kGap = ChoreResource::kBlockGap;
    EXPECT_THAT(mChore.ClampStartMove(-3.0f, false), FloatNear(5.0f + kGap - 5.5f, 1e-5f));
    EXPECT_THAT(mChore.ClampEndMove(5.0f, false), FloatNear(5.5f - kGap - 5.0f, 1e-5f));
    EXPECT_THAT(mChore.ClampStartMoveLockAudio(-3.0f, false), FloatNear(5.0f + kGap - 5.5f, 1e-5f));

    // Only the second resource's last block is selected: a move of its keys to the left stops short of the
    // block before it, and the first resource's block, which is not selected, does not limit it.
    second.SetBlockSelected(1, true);
    float delta = -2.0f;
    mChore.ClampSelectedKeyMove(delta, nullptr, nullptr);
    EXPECT_THAT(delta, FloatNear(5.0f + kGap - 5.5f, 1e-5f));
    EXPECT_TRUE(second.mbMoveClamped);
    EXPECT_FALSE(first.mbMoveClamped);

    CacheNew<SoundData>("beep.wav");
    ChoreResource& sound = *mChore.GetResource(mChore.AddResource("beep.wav", 0));
    ASSERT_FALSE(sound.HasNoAudio());
    sound.mResLength = 1.0f;
    sound.EnsureControlCurves();
    ASSERT_EQ(sound.AddBlock(8.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    EXPECT_THAT(mChore.ClampEndMoveLockAudio(0.2f, true), FloatNear(0.2f, 1e-6f));
    sound.SetBlockSelected(0, true);
    EXPECT_EQ(mChore.ClampEndMoveLockAudio(0.2f, true), 0.0f);
    EXPECT_EQ(mChore.ClampStartMoveLockAudio(-0.2f, true), 0.0f);
    EXPECT_THAT(mChore.ClampEndMoveLockAudio(5.0f, false), FloatNear(5.5f - kGap - 5.0f, 1e-5f));
}

// The chore's edits reach every resource: a selection from a time takes the blocks that start at or after it
// and nothing chosen before, and the moves of edges take the selected blocks' keys with them or leave them.
TEST_F(ChoreEditTest, TheChoresEditsSelectAndMoveTheBlocksOfEveryResource) {
    ChoreResource& first = MakeResource(1.0f);
    ChoreResource& second = AddSecondResource(first);
    first.SetBlockSelected(0, true);
    mChore.SelectFromTime(4.5f);
    EXPECT_EQ(first.GetNumSelectedBlocks(), 0);
    EXPECT_FALSE(second.mBlocks[0].mbSelected);
    EXPECT_TRUE(second.mBlocks[1].mbSelected);
    const KeyframedValue<float>& time = *second.FindKeyframedControlValue(Symbol("time"));
    std::vector<bool> selected;
    for (const auto& sample : time.mSamples) selected.push_back(sample.mbSelected);
    EXPECT_THAT(selected, ElementsAre(false, false, true, true));

    mChore.MoveStartsWithKeys(-0.3f, true);
    mChore.MoveEndsWithKeys(0.5f, true);
    EXPECT_THAT(KeysOf(time), ElementsAre(std::pair(4.0f, 0.0f), std::pair(5.0f, 1.0f),
                                          testing::Pair(FloatNear(5.2f, 1e-5f), 0.0f),
                                          testing::Pair(FloatNear(7.0f, 1e-5f), 1.0f)));
    mChore.ShiftStarts(0.1f, true);
    mChore.ShiftEnds(-0.1f, false);
    EXPECT_THAT(first.mBlocks[0].mStartTime, 1.0f);
    EXPECT_THAT(first.mBlocks[0].mEndTime, FloatNear(1.9f, 1e-5f));
    EXPECT_THAT(second.mBlocks[1].mStartTime, FloatNear(5.3f, 1e-5f));
    EXPECT_THAT(second.mBlocks[1].mEndTime, FloatNear(6.9f, 1e-5f));
    EXPECT_THAT(time.mSamples[2].mTime, FloatNear(5.2f, 1e-5f));

    second.mbMoveClamped = true;
    mChore.DeselectAll();
    EXPECT_EQ(second.GetNumSelectedBlocks(), 0);
    EXPECT_FALSE(second.mbMoveClamped);
    for (const auto& sample : time.mSamples) EXPECT_FALSE(sample.mbSelected);

    // An agent selects from a time in its own resources only.
    mChore.GetAgent(mChore.AddAgent("A"))->AddResourceIndex(1);
    mChore.GetAgent(0)->SelectResourcesFromTime(0.0f);
    EXPECT_EQ(first.GetNumSelectedBlocks(), 0);
    EXPECT_EQ(second.GetNumSelectedBlocks(), 2);
}

TEST_F(ChoreEditTest, ResourcesAreFoundByTimeAndAgentAndRemovedByWhatTheyHold) {
    ChoreResource& first = MakeResource(1.0f);
    ASSERT_EQ(first.AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    CacheNew<SoundData>("beep.wav");
    ChoreResource& sound = *mChore.GetResource(mChore.AddResource("beep.wav", 0));
    sound.mResLength = 2.0f;
    sound.EnsureControlCurves();
    ASSERT_EQ(sound.AddBlock(0.5f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    mChore.AddResource("empty", 0);
    ChoreAgent& ann = *mChore.GetAgent(mChore.AddAgent("Ann"));
    ChoreAgent& bea = *mChore.GetAgent(mChore.AddAgent("Bea"));
    for (const int index : {0, 1, 2}) ann.AddResourceIndex(index);
    bea.AddResourceIndex(1);

    DArray<int> found;
    EXPECT_TRUE(mChore.FindResourcesAtTime(1.5f, found, nullptr));
    EXPECT_THAT(found, ElementsAre(0, 1));
    EXPECT_TRUE(mChore.FindResourcesAtTime(1.5f, found, FindType<SoundData>()));
    EXPECT_THAT(found, ElementsAre(1));
    EXPECT_FALSE(mChore.FindResourcesAtTime(3.0f, found, nullptr));
    EXPECT_TRUE(found.IsEmpty());
    std::vector<ChoreAgent*> agents{&bea};
    mChore.GetAgentsForResource(sound, agents);
    EXPECT_THAT(agents, ElementsAre(&bea, &ann, &bea));

    EXPECT_FALSE(mChore.RenameResource("Thing", "stuff"));
    EXPECT_TRUE(mChore.RenameResource("thing", "stuff"));
    EXPECT_EQ(first.mResName, "stuff");

    mChore.RemoveResourcesWithoutBlocks();
    ASSERT_EQ(mChore.GetNumResources(), 2);
    EXPECT_EQ(mChore.GetResource(1), &sound);
    EXPECT_THAT(ann.mResources, ElementsAre(0, 1));

    ASSERT_NE(mChore.GetAutoDirectionProps(), nullptr);
    EXPECT_TRUE(mChore.mEditorProps.ExistKey(kChoreAutoDirectionKey));
    mChore.Clear();
    EXPECT_EQ(mChore.GetNumResources(), 0);
    EXPECT_EQ(mChore.GetNumAgents(), 0);
    PropertySet::ProcessModifiedList();
    EXPECT_FALSE(mChore.mEditorProps.ExistKey(kChoreAutoDirectionKey));
}

// Only resources that automatic acting made are candidates; a name takes those that only its agent plays, and
// an empty name or one that no agent carries takes them all.
TEST_F(ChoreEditTest, AutomaticActingsResourcesAreRemovedForOneAgentOrAll) {
    struct Case {
        const char* mName;
        std::vector<String> mLeft;
    };
    for (const Case& c : {Case{"ann", {"own", "shared", "bea's"}}, Case{"", {"own"}}, Case{"Cid", {"own"}}}) {
        SCOPED_TRACE(c.mName);
        mChore.Clear();
        ChoreAgent& ann = *mChore.GetAgent(mChore.AddAgent("Ann"));
        ChoreAgent& bea = *mChore.GetAgent(mChore.AddAgent("Bea"));
        const char* kNames[] = {"own", "ann's", "shared", "bea's"};
        for (const char* name : kNames) {
            ChoreResource& resource = *mChore.GetResource(mChore.AddResource(name, 0));
            if (resource.mResName != "own") resource.mAAStatus = ChoreResource::eAAGenerated;
        }
        for (const int index : {0, 1, 2}) ann.AddResourceIndex(index);
        for (const int index : {2, 3}) bea.AddResourceIndex(index);
        mChore.RemoveAutoActResources(c.mName);
        std::vector<String> left;
        for (const auto& resource : mChore.GetResources()) left.push_back(resource->mResName);
        EXPECT_EQ(left, c.mLeft);
    }
}

// The next line's block is the nearest that starts at or after the time; of two at one time the later
// resource wins, and what is no line is passed over.
TEST_F(ChoreEditTest, TheNextLanguageBlockIsTheNearestLineAtOrAfterTheTime) {
    mChore.mLength = 10.0f;
    for (const char* name : {"1.langres", "2.langres", "3.langres"}) CacheNew<LanguageResource>(name);
    const struct {
        const char* mName;
        std::vector<float> mStarts;
    } kResources[] = {
        {"1.langres", {1.0f, 6.0f}}, {"wave.anm", {3.0f}}, {"2.langres", {4.0f}}, {"3.langres", {6.0f}}};
    CacheNew<Animation>("wave.anm");
    for (const auto& entry : kResources) {
        ChoreResource& resource = *mChore.GetResource(mChore.AddResource(entry.mName, 0));
        resource.mResLength = 1.0f;
        for (const float start : entry.mStarts)
            ASSERT_GE(resource.AddBlock(start, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    }
    const struct {
        float mFrom;
        int mResource;
        float mTime;
    } kCases[] = {{0.0f, 0, 1.0f}, {1.5f, 2, 4.0f}, {4.0f, 2, 4.0f}, {4.5f, 3, 6.0f}, {6.5f, -1, 6.5f}};
    for (const auto& c : kCases) {
        ChoreResource* found = nullptr;
        float time = c.mFrom;
        mChore.FindNextLanguageBlock(found, time);
        EXPECT_EQ(found, c.mResource < 0 ? nullptr : mChore.GetResource(c.mResource)) << c.mFrom;
        EXPECT_EQ(time, c.mTime) << c.mFrom;
    }
}

// The list of guides is kept in the order given; an index past it changes nothing and reads 0.
TEST_F(ChoreEditTest, GuidesAndEditorSettingsReadBackWhatWasStored) {
    mChore.AddGuide(3.0f);
    mChore.AddGuide(1.0f);
    mChore.AddGuide(1.0f);
    EXPECT_THAT(mChore.GetGuides(), ElementsAre(3.0f, 1.0f, 1.0f));
    mChore.RemoveGuide(0);
    mChore.SetGuide(1, 6.0f);
    mChore.SetGuide(2, 9.0f);
    EXPECT_THAT(mChore.GetGuides(), ElementsAre(1.0f, 6.0f));
    EXPECT_EQ(mChore.GetGuide(1), 6.0f);
    EXPECT_EQ(mChore.GetGuide(2), 0.0f);
    EXPECT_EQ(mChore.GetGuide(-1), 0.0f);
    mChore.ClearGuides();
    EXPECT_TRUE(mChore.GetGuides().IsEmpty());

    EXPECT_EQ(mChore.GetSelectionMode(), 1);
    EXPECT_FALSE(mChore.GetGuidesEnabled());
    EXPECT_FALSE(mChore.GetSnapToGuides());
    EXPECT_FALSE(mChore.GetSnapGuidesToKeys());
    mChore.SetSelectionMode(3);
    mChore.SetGuidesEnabled(true);
    mChore.SetSnapToGuides(true);
    mChore.SetSnapGuidesToKeys(true);
    mChore.SetRespectBlocks(false);
    EXPECT_EQ(mChore.GetSelectionMode(), 3);
    EXPECT_TRUE(mChore.GetGuidesEnabled());
    EXPECT_TRUE(mChore.GetSnapToGuides());
    EXPECT_TRUE(mChore.GetSnapGuidesToKeys());
    EXPECT_FALSE(mChore.GetRespectBlocks());
}

// Retiming [2, 4] to 3 seconds: a block before it stays, one after it moves by the second gained, one inside
// it is scaled, and one across an end of it is scaled at that end and moved at the other.
TEST_F(ChoreEditTest, RetimingARangeScalesWhatLiesInItAndMovesWhatFollows) {
    struct Case {
        float mStart, mEnd;
        float mNewStart, mNewEnd;
    };
    for (const Case& c :
         {Case{0.5f, 1.5f, 0.5f, 1.5f}, Case{5.0f, 6.0f, 6.0f, 7.0f}, Case{2.5f, 3.5f, 2.75f, 4.25f},
          Case{1.0f, 5.0f, 1.0f, 6.0f}, Case{3.0f, 6.0f, 3.5f, 7.0f}, Case{1.0f, 3.0f, 1.0f, 3.5f}}) {
        SCOPED_TRACE(testing::Message() << c.mStart << " to " << c.mEnd);
        ChoreResource& resource = MakeResource(1.0f);
        ASSERT_EQ(resource.AddBlock(c.mStart, 0.0f, eTangentKnot, 0.0f, 0.0f, c.mEnd - c.mStart, false, 1.0f),
                  0);
        resource.RetimeRange(2.0f, 4.0f, 3.0f);
        EXPECT_THAT(resource.mBlocks[0].mStartTime, FloatNear(c.mNewStart, 1e-5f));
        EXPECT_THAT(resource.mBlocks[0].mEndTime, FloatNear(c.mNewEnd, 1e-5f));
        mChore.RemoveResource(0);
    }
}

// A camera key names the camera of the chore's own scene, whatever scene it named before; a track without
// keys is reported.
TEST_F(ChoreEditTest, ActiveCameraKeysAreQualifiedByTheChoresName) {
    mChore.mName = "inn";
    ChoreResource& resource = MakeResource(1.0f);
    EXPECT_FALSE(resource.QualifyActiveCameraKeys());
    auto track = std::make_unique<KeyframedValue<String>>();
    track->mName = kActiveCameraKey;
    auto& cameras =
        static_cast<KeyframedValue<String>&>(resource.mControlAnimation.AddValue(std::move(track)));
    mConsole.Clear();
    EXPECT_FALSE(resource.QualifyActiveCameraKeys());
    EXPECT_EQ(CountLines("inn has an unkeyed active camera."), 1);
    for (const char* name : {"door", "yard:gate", "inn:bar"})
        cameras.SetValue(float(cameras.mSamples.GetSize()), name);
    EXPECT_TRUE(resource.QualifyActiveCameraKeys());
    std::vector<String> names;
    for (const auto& sample : cameras.mSamples) names.push_back(sample.mValue);
    EXPECT_THAT(names, ElementsAre("inn:door", "inn:gate", "inn:bar"));
    EXPECT_FALSE(resource.QualifyActiveCameraKeys());
}

// A copy with its animation takes the other's blocks and keys, to be edited apart from them; without, it
// keeps its own.
TEST_F(ChoreEditTest, ACopiedResourceTakesTheBlocksAndKeysOnlyWhenAsked) {
    ChoreResource& source = MakeResource(2.0f);
    ASSERT_EQ(source.AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    source.SetResourceGroupInclude("walk", 0.5f);
    source.SetResourceGroupInclude("idle", 0.005f);
    source.mResourceProperties.Set(kMoodKey, 2.0f);
    ChoreResource& plain = *mChore.GetResource(mChore.AddResource("plain", 0));
    plain.CopyFrom(source, false);
    EXPECT_EQ(plain.mResName, "thing");
    EXPECT_EQ(plain.mResLength, 2.0f);
    EXPECT_TRUE(plain.mBlocks.IsEmpty());
    EXPECT_TRUE(plain.mControlAnimation.mValues.empty());
    EXPECT_EQ(plain.mResourceProperties.Get<float>(kMoodKey, 0.0f), 2.0f);
    EXPECT_EQ(plain.mResourceGroupInclude.size(), 1u);
    EXPECT_EQ(plain.mResourceGroupInclude.at("walk"), 0.5f);

    ChoreResource& copy = *mChore.GetResource(mChore.AddResource("copy", 0));
    copy.CopyFrom(source, true);
    ASSERT_EQ(copy.mBlocks.GetSize(), 1);
    EXPECT_EQ(copy.mBlocks[0].mEndTime, 3.0f);
    KeyframedValue<float>* time = copy.FindKeyframedControlValue(Symbol("time"));
    ASSERT_NE(time, nullptr);
    EXPECT_NE(time, source.FindKeyframedControlValue(Symbol("time")));
    EXPECT_EQ(KeysOf(*time), KeysOf(*source.FindKeyframedControlValue(Symbol("time"))));
    copy.RemoveBlockAt(2.0f);
    EXPECT_TRUE(copy.mBlocks.IsEmpty());
    EXPECT_TRUE(time->mSamples.IsEmpty());
    EXPECT_EQ(source.FindKeyframedControlValue(Symbol("time"))->mSamples.GetSize(), 2);
}

// Keying the blocks again gives each the default fade of its object's class and a time curve from 0 to 1.
TEST_F(ChoreEditTest, RekeyingBlocksReplacesTheirKeys) {
    ChoreResource& resource = MakeResource(2.0f);
    ASSERT_EQ(resource.AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, false, 0.5f), 0);
    KeyframedValue<float>& weight = *resource.FindKeyframedControlValue(Symbol("contribution"));
    weight.SetValue(2.0f, 0.2f, eTangentKnot);
    resource.RekeyBlocks();
    EXPECT_THAT(KeysOf(weight), ElementsAre(std::pair(1.0f, 0.0f), std::pair(1.25f, 1.0f),
                                            std::pair(2.75f, 1.0f), std::pair(3.0f, 0.0f)));
    EXPECT_THAT(KeysOf(*resource.FindKeyframedControlValue(Symbol("time"))),
                ElementsAre(std::pair(1.0f, 0.0f), std::pair(3.0f, 1.0f)));

    // A sound fades not at all: its blocks, added with the default fade or keyed again, step in and out.
    CacheNew<SoundData>("beep.wav");
    ChoreResource& sound = *mChore.GetResource(mChore.AddResource("beep.wav", 0));
    sound.mResLength = 1.0f;
    ASSERT_EQ(sound.AddBlock(5.0f, -1.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, false, 1.0f), 0);
    const KeyframedValue<float>& loud = *sound.FindKeyframedControlValue(Symbol("contribution"));
    EXPECT_THAT(KeysOf(loud), ElementsAre(std::pair(5.0f, 1.0f), std::pair(6.0f, 1.0f)));
    sound.RekeyBlocks();
    EXPECT_THAT(KeysOf(loud),
                ElementsAre(std::pair(5.0f, 0.0f), testing::Pair(FloatNear(5.0001f, 1e-6f), 1.0f),
                            testing::Pair(FloatNear(5.9999f, 1e-6f), 1.0f), std::pair(6.0f, 0.0f)));
}

TEST_F(ChoreEditTest, InsertingTimeMovesBlocksKeysAndGuidesAndLengthensTheChore) {
    ChoreResource& resource = MakeResource(2.0f);
    ASSERT_EQ(resource.AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    mChore.AddGuide(2.0f);
    mChore.AddGuide(5.0f);
    mChore.InsertTime(2.0f);
    EXPECT_EQ(mChore.mLength, 12.0f);
    EXPECT_EQ(resource.mBlocks[0].mStartTime, 3.0f);
    EXPECT_EQ(resource.mBlocks[0].mEndTime, 5.0f);
    EXPECT_EQ(resource.FindKeyframedControlValue(Symbol("time"))->mSamples[0].mTime, 3.0f);
    EXPECT_THAT(mChore.GetGuides(), ElementsAre(4.0f, 7.0f));
    mChore.SetLength(0.0f);
    EXPECT_EQ(mChore.mLength, 5.0f);
}

// A packed track of a resource's control animation follows the edits of the chore's time, as its blocks do.
TEST_F(ChoreEditTest, TimeEditsMoveTheKeysOfAPackedControlTrack) {
    struct Case {
        std::string_view mEdit;
        std::function<void(ChoreResource&)> mRun;
        std::vector<float> mTimes;
    };
    for (const Case& c :
         {Case{"shift", [](ChoreResource& resource) { resource.ShiftTime(2.0f); }, {3, 4}},
          Case{"retime", [](ChoreResource& resource) { resource.RetimeRange(0, 4, 8); }, {2, 4}},
          Case{"move",
               [](ChoreResource& resource) {
                   resource.SetBlockSelected(0, true);
                   resource.MoveSelectedBlocks(0.5f, nullptr, nullptr);
               },
               {1.5f, 2.5f}}}) {
        SCOPED_TRACE(c.mEdit);
        ChoreResource& resource = MakeResource(1.0f);
        ASSERT_EQ(resource.AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
        // The engine packs no node's track, but a file may hold one.
        KeyframedValue<Vector3> positions;
        positions.mName = kAbsoluteNodeName;
        positions.SetValue(1.0f, {});
        positions.SetValue(2.0f, {1, 0, 0});
        resource.mControlAnimation
            .AddValue(std::unique_ptr<AnimationValueInterfaceBase>(positions.GetCompressed()))
            .SetKind(AnimationValueInterfaceBase::kNode);
        c.mRun(resource);
        const auto* moved = dynamic_cast<KeyframedValue<Vector3>*>(
            resource.mControlAnimation.FindVector3Value(kAbsoluteNodeName));
        ASSERT_TRUE(moved);
        std::vector<float> times;
        for (const auto& sample : moved->mSamples) times.push_back(sample.mTime);
        EXPECT_THAT(times, ElementsAre(FloatNear(c.mTimes[0], 1e-4f), FloatNear(c.mTimes[1], 1e-4f)));
        mChore.RemoveResource(0);
    }
}

TEST_F(ChoreEditTest, RemovingResourcesRenumbersTheAgentsAndTakesWhatNoAgentPlays) {
    for (int i = 0; i < 5; ++i) mChore.AddResource(String("r") + String(i), 0);
    ChoreAgent& agent = *mChore.GetAgent(mChore.AddAgent("A"));
    EXPECT_EQ(mChore.AddAgent("a"), 0);
    for (const int index : {1, 2, 4}) agent.AddResourceIndex(index);
    agent.AddResourceIndex(4);
    mChore.RemoveResource(2);
    EXPECT_THAT(agent.mResources, ElementsAre(1, 3));
    mChore.RemoveUnreferencedResources();
    ASSERT_EQ(mChore.GetNumResources(), 2);
    EXPECT_EQ(mChore.GetResource(0)->mResName, "r1");
    EXPECT_EQ(mChore.mNumResources, 2);
    mChore.RemoveAgent(0);
    EXPECT_EQ(mChore.GetNumResources(), 0);
    EXPECT_EQ(mChore.GetResource(5), nullptr);
}

// A resource of the empty name, as an embedded one that a script leaves unnamed, is no resource of a new
// agent's, whose name was empty before it was given.
TEST_F(ChoreEditTest, AddingAnAgentRenamesNoResource) {
    mChore.AddResource("", 0);
    mChore.AddResource(" blocking", 0);
    mChore.AddAgent("A");
    EXPECT_EQ(mChore.GetResource(0)->mResName, "");
    EXPECT_EQ(mChore.GetResource(1)->mResName, " blocking");
}

TEST_F(ChoreEditTest, RenamingAnAgentRenamesItsOwnResources) {
    ChoreAgent& agent = *mChore.GetAgent(mChore.AddAgent("Ann"));
    ChoreResource* own = agent.GetAgentResource(true);
    ChoreResource* blocking = agent.GetBlockingResource(true);
    EXPECT_EQ(agent.GetAgentResource(false), own);
    EXPECT_TRUE(own->mbViewGraphs);
    EXPECT_FALSE(blocking->mbViewGraphs);
    EXPECT_EQ(blocking->mPriority, 100000);
    agent.SetAgentName("Bea");
    EXPECT_EQ(own->mResName, "Bea");
    EXPECT_EQ(blocking->mResName, "Bea blocking");
    EXPECT_THAT(agent.mResources, ElementsAre(0, 1));
    ChoreResource* copy = agent.DuplicateResource(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mResName, "Bea");
    EXPECT_EQ(agent.DuplicateResource(9), nullptr);
}

TEST_F(ChoreEditTest, EditorSettingsLiveInTheEditorPropertiesUntilArchiving) {
    EXPECT_TRUE(mChore.GetRespectBlocks());
    EXPECT_TRUE(mChore.mEditorProps.ExistKey(kRespectBlocksKey, KeyScope::eLocal));
    mChore.SetMoveKeysPastKeys(true);
    EXPECT_TRUE(mChore.GetMoveKeysPastKeys());
    for (const float guide : {-1.0f, 2.0f, -0.5f, 4.0f}) mChore.AddGuide(guide);
    mChore.RemoveNegativeGuides();
    EXPECT_THAT(mChore.GetGuides(), ElementsAre(2.0f, 4.0f));
    Meta::PrepareToArchive(mChore);
    EXPECT_FALSE(mChore.GetMoveKeysPastKeys());
    EXPECT_TRUE(mChore.GetGuides().IsEmpty());
}

TEST_F(ChoreEditTest, ATextureGivesItsResourceOneChannelOfEachKind) {
    CacheNew<K3Texture>("skin.d3dtx").GetObject()->mName = "skin";
    ChoreResource& resource = *mChore.GetResource(mChore.AddResource("skin.d3dtx", 0));
    resource.SetResourceName("skin.d3dtx");
    std::vector<int> kinds;
    for (const auto& value : resource.mControlAnimation.mValues) {
        EXPECT_EQ(value->mName, Symbol("skin"));
        kinds.push_back(value->GetKind());
    }
    EXPECT_THAT(kinds, ElementsAre(0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17));
}

}  // namespace
}  // namespace kestrune
