#include "acting/procedural_look_at.h"
#include "acting/style_guide.h"
#include "anim/animation.h"
#include "anim/keyframed_value.h"
#include "api/script_groups.h"
#include "chore_fixture.h"
#include "script/script_manager.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

// A chore of 10 s for the agent A, whose guide "moods.style" has one class with a palette that is always
// active and places "wave.anm" (2 s) with 1 s between gestures, at full scale and contribution.
class GesturePlacementTest : public ChoreFixture {
protected:
    GesturePlacementTest() {
        RegisterActingTypes();
        for (const auto& [name, length] : {std::pair{"wave.anm", 2.0f}, {"blink.anm", 0.0f}}) {
            auto animation = std::make_unique<Animation>();
            animation->mLength = length;
            mCache.CacheObject(name, std::move(animation));
        }
        auto guide = std::make_unique<StyleGuide>();
        *guide->GetScaleRange() = {1.0f, 1.0f};
        *guide->GetContributionRange() = {1.0f, 1.0f};
        ActingPaletteClass& calm = guide->AddPaletteClass(true);
        calm.mName = "calm";
        ActingPalette& palette = calm.AddPalette();
        palette.mActiveDuring.mVal = ActingPalette::eAlways;
        palette.mTimeBetweenActions = {1.0f, 1.0f};
        palette.mFirstActionDelayRange = {};
        mpPalette = &palette;
        mhGuide = mCache.CacheObject("moods.style", std::move(guide));
        mpChore = &MakeChore("act.chore", 10.0f);
        mpAgent = mpChore->GetAgent(mpChore->AddAgent("A"));
        mRef.SetStyleGuide(mhGuide);
    }

    std::vector<float> BlockStarts(const char* name) const {
        std::vector<float> starts;
        DArray<int> found;
        mpChore->FindResourcesByName(name, found);
        for (const int index : found) {
            for (const auto& block : mpChore->GetResource(index)->mBlocks) starts.push_back(block.mStartTime);
        }
        return starts;
    }

    Handle<StyleGuide> mhGuide;
    ActingPalette* mpPalette = nullptr;
    Chore* mpChore = nullptr;
    ChoreAgent* mpAgent = nullptr;
    StyleGuideRef mRef;
};

TEST_F(GesturePlacementTest, GesturesFollowOneAnotherUntilTheRangeIsFull) {
    mpPalette->AddResource("wave.anm");
    const DCArray<TRange<float>> ranges{{0.0f, 10.0f}};
    mpChore->AutoActAgentGestures(*mpAgent, &mRef, nullptr, &ranges);
    EXPECT_EQ(BlockStarts("wave.anm"), (std::vector<float>{0.0f, 3.0f, 6.0f}));
    const auto* idle = dynamic_cast<KeyframedValue<String>*>(
        mpAgent->GetAgentResource(false)->mControlAnimation.FindAnimatedValue(Symbol("Style Idle")));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(*static_cast<const String*>(const_cast<KeyframedValue<String>*>(idle)->GetSampleValuePtr(0)),
              "calm");

    // Placing again reuses the generated resource.
    mpChore->AutoActAgentGestures(*mpAgent, &mRef, nullptr, &ranges);
    DArray<int> found;
    mpChore->FindResourcesByName("wave.anm", found);
    EXPECT_EQ(found.GetSize(), 1);
}

// At half scale a wave lasts a second; the gestures go onto a resource of their own, never onto the maker's
// own resource of the same animation.
TEST_F(GesturePlacementTest, ScaledGesturesTakeTheirScaledLengthOnAResourceOfTheirOwn) {
    *mhGuide.GetObject()->GetScaleRange() = {0.5f, 0.5f};
    mpPalette->AddResource("wave.anm");
    const int own = mpChore->AddResource("wave.anm", 0);
    mpAgent->AddResourceIndex(own);
    mpChore->GetResource(own)->AddBlock(0.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f);
    const DCArray<TRange<float>> ranges{{0.0f, 10.0f}};
    mpChore->AutoActAgentGestures(*mpAgent, &mRef, nullptr, &ranges);

    DArray<int> found;
    mpChore->FindResourcesByName("wave.anm", found);
    ASSERT_EQ(found.GetSize(), 2);
    const ChoreResource& mine = *mpChore->GetResource(own);
    ASSERT_EQ(mine.mBlocks.GetSize(), 1);
    EXPECT_NE(mine.mAAStatus, ChoreResource::eAAGenerated);
    EXPECT_TRUE(mine.mResourceGroupInclude.empty());
    const ChoreResource& made = *mpChore->GetResource(found[0] == own ? found[1] : found[0]);
    EXPECT_EQ(made.mAAStatus, ChoreResource::eAAGenerated);
    std::vector<std::pair<float, float>> blocks;
    for (const auto& block : made.mBlocks) blocks.emplace_back(block.mStartTime, block.mEndTime);
    EXPECT_EQ(blocks, (std::vector<std::pair<float, float>>{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}));
}

// With the agent's lines at [2, 4] and [7, 8], a palette active while talking gestures within them, where the
// second is too short for a whole gesture, and one active while listening in the gaps between them.
TEST_F(GesturePlacementTest, TalkingAndListeningPalettesGestureInAndBetweenTheLines) {
    mpPalette->AddResource("wave.anm");
    ChoreResource line;
    std::vector<Chore::AgentBlock> lines(2, Chore::AgentBlock{"A", &line, {}});
    lines[0].mBlock.mStartTime = 2.0f;
    lines[0].mBlock.mEndTime = 4.0f;
    lines[1].mBlock.mStartTime = 7.0f;
    lines[1].mBlock.mEndTime = 8.0f;
    const struct {
        ActingPalette::ActiveDuring mActiveDuring;
        std::vector<float> mStarts;
        int mFailures;
    } kCases[] = {{ActingPalette::eTalking, {2.0f}, 1}, {ActingPalette::eListening, {0.0f, 4.0f, 8.0f}, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.mActiveDuring));
        mpChore->RemoveAutoActResources("");
        mpPalette->mActiveDuring.mVal = c.mActiveDuring;
        mConsole.Clear();
        mpChore->AutoActAgentGestures(*mpAgent, &mRef, &lines, nullptr);
        EXPECT_EQ(BlockStarts("wave.anm"), c.mStarts);
        EXPECT_EQ(CountLines("Failed to place any gestures."), c.mFailures);
    }

    // A reference that names no class places nothing, and says so.
    StyleGuideRef none;
    mpChore->RemoveAutoActResources("");
    mpChore->AutoActAgentGestures(*mpAgent, &none, &lines, nullptr);
    EXPECT_TRUE(BlockStarts("wave.anm").empty());
    EXPECT_EQ(
        CountLines("Chore::AutoActAgentGestures error: style guide reference provided for agent \"A\" with "
                   "no palette class"),
        1);
}

TEST_F(GesturePlacementTest, AGestureOfNoLengthEndsItsRange) {
    mpPalette->mTimeBetweenActions = {};
    mpPalette->AddResource("blink.anm");
    mpPalette->AddResource("missing.anm");
    const DCArray<TRange<float>> ranges{{0.0f, 10.0f}};
    mpChore->AutoActAgentGestures(*mpAgent, &mRef, nullptr, &ranges);
    EXPECT_EQ(BlockStarts("blink.anm").size(), 1u);
    // The palette's own resources are left as they were.
    EXPECT_EQ(mpPalette->mResourcePtrs[1]->GetName(), "missing.anm");
}

// Gestures far shorter than the gap that a chore resource keeps between its blocks, one after another with
// hardly a pause, step through the chore no faster than that gap, rather than by a hundred thousand steps in
// 10 s that each try a block the resource refuses, enough in a long chore to hold the frame for seconds.
TEST_F(GesturePlacementTest, TinyGesturesStepThroughTheChoreByTheBlockGap) {
    auto tick = std::make_unique<Animation>();
    tick->mLength = 1e-6f;
    mCache.CacheObject("tick.anm", std::move(tick));
    mpPalette->mTimeBetweenActions = {1e-4f, 1e-4f};
    mpPalette->AddResource("tick.anm");
    const DCArray<TRange<float>> ranges{{0.0f, 10.0f}};
    mpChore->PlaceAgentGestures(*mpAgent, *mpPalette, ranges, 0.0f, 0.0f, 0.0f);
    const std::size_t placed = BlockStarts("tick.anm").size();
    EXPECT_GT(placed, 100u);
    const auto refused = std::ranges::count_if(
        mConsole.GetLines(), [](const ConsoleLine& line) { return line.mText == "Block too small!"; });
    EXPECT_LE(placed + static_cast<std::size_t>(refused), std::size_t{10 * 60});
}

// A range of the palette or its resource that holds no number places nothing, rather than gestures at no
// time or, for a range without an end, without end; a contribution of no number is a full one.
TEST_F(GesturePlacementTest, RangesOfNoNumberLeaveNoNumberInTheChore) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ActingResource& wave = *mpPalette->AddResource("wave.anm");
    const std::pair<TRange<float>*, TRange<float>> spoilers[] = {
        {&mpPalette->mFirstActionDelayRange, {nan, nan}},
        {&mpPalette->mSpilloutBufPostRange, {0.0f, nan}},
        {wave.GetScaleRange(), {nan, nan}},
    };
    const DCArray<TRange<float>> ranges{{0.0f, 10.0f}};
    for (const auto& [range, spoilt] : spoilers) {
        mpPalette->mFirstActionDelayRange = mpPalette->mSpilloutBufPostRange = {};
        *wave.GetScaleRange() = {1.0f, 1.0f};
        *range = spoilt;
        mpChore->AutoActAgentGestures(*mpAgent, &mRef, nullptr, &ranges);
        EXPECT_THAT(BlockStarts("wave.anm"), testing::IsEmpty());
    }
    float scale = 0.0f;
    EXPECT_FALSE(Chore::FitGestureScale(scale, 2.0f, 0.0f, 0.0f, {1.0f, 1.0f}, nan));

    *wave.GetScaleRange() = {1.0f, 1.0f};
    *wave.GetContributionRange() = {nan, nan};
    mpChore->AutoActAgentGestures(*mpAgent, &mRef, nullptr, &ranges);
    EXPECT_EQ(BlockStarts("wave.anm").size(), 3u);
    DArray<int> found;
    mpChore->FindResourcesByName("wave.anm", found);
    ASSERT_EQ(found.GetSize(), 1);
    KeyframedValue<float>& weight =
        *mpChore->GetResource(found[0])->FindKeyframedControlValue(kContributionName);
    for (int key = 0; key < weight.GetNumSamples(); ++key)
        EXPECT_TRUE(std::isfinite(*static_cast<const float*>(weight.GetSampleValuePtr(key)))) << key;
}

// The acting resources' loads may run the loading call, whose script may read the guide or the chore again:
// the gestures are then placed no further, into nothing of what had gone, and a placement that loads nothing
// places them.
TEST_F(GesturePlacementTest, AGuideOrAChoreThatTheLoadingCallReadsAgainTakesNoGestureFromWhatHadGone) {
    Animation sway;
    sway.mLength = 2.0f;
    WriteResource("sway.anm", sway);
    StyleGuide guide;
    *guide.GetScaleRange() = {1.0f, 1.0f};
    *guide.GetContributionRange() = {1.0f, 1.0f};
    ActingPalette& palette = guide.AddPaletteClass(true).AddPalette();
    palette.mActiveDuring.mVal = ActingPalette::eAlways;
    palette.mTimeBetweenActions = {1.0f, 1.0f};
    palette.mFirstActionDelayRange = {};
    palette.AddResource("sway.anm");
    WriteResource("read.style", guide);
    Chore chore;
    chore.mName = "read.chore";
    chore.mLength = 10.0f;
    chore.AddAgent("A");
    WriteResource("read.chore", chore);
    const Handle<Chore> hChore("read.chore");
    const Handle<Animation> hSway("sway.anm");
    const DCArray<TRange<float>> ranges{{0.0f, 10.0f}};
    const auto place = [&](bool automatic) {
        StyleGuideRef ref;
        ref.SetStyleGuide(Handle<StyleGuide>("read.style"));
        mpChore = hChore.GetObject();
        ChoreAgent& agent = *mpChore->GetAgent(0);
        if (automatic) return mpChore->AutoActAgentGestures(agent, &ref, nullptr, &ranges);
        mpChore->PlaceAgentGestures(agent, *ref.GetPaletteClass()->mPalettePtrs[0], ranges, 0.0f, 0.0f, 0.0f);
    };
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    ScriptManager::Init();
    for (const bool automatic : {false, true}) {
        for (const char* read : {"read.style", "read.chore"}) {
            SCOPED_TRACE(testing::Message() << automatic << " " << read);
            (void)hChore.Revert();
            (void)hSway.Unload();
            ASSERT_TRUE(hChore.GetObject() && Handle<StyleGuide>("read.style").GetObject());
            ASSERT_FALSE(hSway.IsLoaded());
            {
                const LoadingCallScope loading(mCache, "reverted = Revert('" + std::string(read) + "')");
                place(automatic);
                EXPECT_THAT(ScriptManager::ExecuteCommand("return reverted"), testing::ElementsAre("true"));
            }
            place(automatic);
            EXPECT_EQ(BlockStarts("sway.anm"), (std::vector<float>{0.0f, 3.0f, 6.0f}));
        }
    }
    ScriptManager::Shutdown();
}

TEST_F(GesturePlacementTest, RangesIntersectAndGapsFillTheChore) {
    DCArray<TRange<float>> out;
    Chore::IntersectRanges(out, {{0, 4}, {6, 9}}, {{1, 7}, {8, 12}});
    ASSERT_EQ(out.GetSize(), 3);
    EXPECT_EQ(out[0], (TRange<float>{1, 4}));
    EXPECT_EQ(out[1], (TRange<float>{6, 7}));
    EXPECT_EQ(out[2], (TRange<float>{8, 9}));
    DCArray<TRange<float>> gaps;
    mpChore->GetGaps(gaps, {{0, 2}, {5, 6}});
    ASSERT_EQ(gaps.GetSize(), 2);
    EXPECT_EQ(gaps[0], (TRange<float>{2, 5}));
    EXPECT_EQ(gaps[1], (TRange<float>{6, 10}));
    float scale = 0.0f;
    EXPECT_FALSE(Chore::FitGestureScale(scale, 2.0f, 0.5f, 0.5f, {1.0f, 1.0f}, 2.5f));
    EXPECT_EQ(scale, -1.0f);
    EXPECT_TRUE(Chore::FitGestureScale(scale, 2.0f, 0.0f, 0.0f, {0.5f, 2.0f}, 3.0f));
    EXPECT_LE(scale * 2.0f, 3.0f);
}

TEST_F(GesturePlacementTest, LooksAtOneTargetCloseTogetherBecomeOneLookAt) {
    (*mpChore->GetStyleGuideRefs())["A"].SetStyleGuide(mhGuide);
    const auto look = [&](float start, float end) {
        return Chore::LookAtRecord{mpAgent, "B", "LookHere", {}, start, end};
    };
    Map<String, std::vector<Chore::LookAtRecord>> records;
    records["A"] = {look(1, 2), look(2.5f, 3), look(3.8f, 5)};
    mpChore->PlaceLookAts(records, 305, 10, 0.3f);
    DArray<int> placed;
    mpChore->FindResourcesByName("Procedural Look At", placed);
    ASSERT_EQ(placed.GetSize(), 2);
    const ChoreResource& first = *mpChore->GetResource(placed[0]);
    const ChoreResource& second = *mpChore->GetResource(placed[1]);
    EXPECT_EQ(first.mPriority, 305);
    EXPECT_EQ(second.mPriority, 315);
    ASSERT_EQ(first.mBlocks.GetSize(), 1);
    EXPECT_FLOAT_EQ(first.mBlocks[0].mStartTime, 1.0f);
    EXPECT_FLOAT_EQ(first.mBlocks[0].mEndTime, 3.0f);
    EXPECT_EQ(first.mResourceProperties.Get<String>(Procedural_LookAt::kTargetAgentKey), "B");
    EXPECT_EQ(first.mAAStatus, ChoreResource::eAAGenerated);

    // A guide that generates no look-ats gets none.
    mhGuide.GetObject()->mbGeneratesLookAts = false;
    mpChore->PlaceLookAts(records, 305, 10, 0.3f);
    mpChore->FindResourcesByName("Procedural Look At", placed);
    EXPECT_EQ(placed.GetSize(), 2);
}

TEST_F(GesturePlacementTest, LoadingTheChoreLoadsTheIdlesOfTheAgentsMoods) {
    Animation still;
    still.mLength = 3.0f;
    WriteResource("still.anm", still);
    WriteResource("other.anm", still);
    ActingPaletteClass& calm = *mhGuide.GetObject()->mPaletteClassPtrs[0];
    calm.GetDefaultPaletteGroup()->mIdle.SetByName("still.anm");
    // A mood whose idle is a chore.
    WriteResource("sway.chore", Chore());
    calm.AddGroup("restless").mIdle.SetByName("sway.chore");
    const Handle<Chore> sway("sway.chore");
    ASSERT_FALSE(sway.IsLoaded());
    ActingPaletteClass& cross = mhGuide.GetObject()->AddPaletteClass(true);
    cross.mName = "cross";
    cross.GetDefaultPaletteGroup()->mIdle.SetByName("other.anm");
    const Handle<Animation> wanted("still.anm");
    const Handle<Animation> unwanted("other.anm");
    ASSERT_FALSE(wanted.IsLoaded());

    Chore::AddStyleGuideKey(*mpAgent, "moods", 0.0f);
    Chore::AddStyleIdleKey(*mpAgent, "CALM", "", 1.0f);
    Meta::LoadDependantResources(RefTo(*mpChore));
    EXPECT_TRUE(wanted.IsLoaded());
    EXPECT_TRUE(sway.IsLoaded());
    EXPECT_FALSE(unwanted.IsLoaded());
}

TEST_F(GesturePlacementTest, ALookInsideAnotherDoesNotShortenIt) {
    (*mpChore->GetStyleGuideRefs())["A"].SetStyleGuide(mhGuide);
    Map<String, std::vector<Chore::LookAtRecord>> records;
    records["A"] = {{mpAgent, "B", "LookHere", {}, 1, 6}, {mpAgent, "B", "LookHere", {}, 2, 3}};
    mpChore->PlaceLookAts(records, 305, 10, 0.3f);
    DArray<int> placed;
    mpChore->FindResourcesByName("Procedural Look At", placed);
    ASSERT_EQ(placed.GetSize(), 1);
    const ChoreResource& look = *mpChore->GetResource(placed[0]);
    ASSERT_EQ(look.mBlocks.GetSize(), 1);
    EXPECT_FLOAT_EQ(look.mBlocks[0].mStartTime, 1.0f);
    EXPECT_FLOAT_EQ(look.mBlocks[0].mEndTime, 6.0f);
}

}  // namespace
}  // namespace kestrune
