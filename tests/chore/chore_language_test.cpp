#include "audio/sound.h"
#include "chore_fixture.h"
#include "support/media_files.h"

namespace kestrune {
namespace {

using testing::FloatNear;

// A chore of length 6 whose line "1.langres", authored at 2 s, speaks for 2.5 s in the game's language, with
// a later block of another resource.
class ChoreLanguageTest : public ChoreFixture {
protected:
    ChoreLanguageTest() {
        const Bytes wav = EncodeSoundFile(MakeTone(440.0, 2.5, 22050), 1, 22050, SoundFileKind::eWav);
        mGame.Write("line.wav", wav);
        LanguageResource& line = *CacheNew<LanguageResource>("1.langres").GetObject();
        line.SetVoiceData(Handle<SoundData>("line.wav"));
        Chore& chore = MakeChore("talk.chore", 6.0f);
        ChoreResource& spoken = *chore.GetResource(chore.AddResource("1.langres", 0));
        EXPECT_THAT(spoken.mResLength, FloatNear(2.5f, 1e-3f));
        spoken.mResLength = 2.0f;
        spoken.AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f);
        ChoreResource& other = *chore.GetResource(chore.AddResource("other", 0));
        other.EnsureControlCurves();
        other.AddBlock(4.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, 1.0f, true, 1.0f);
        mpChore = &chore;
    }

    Chore* mpChore = nullptr;
};

TEST_F(ChoreLanguageTest, ALongerLineStretchesItsBlockAndMovesEverythingAfterIt) {
    EXPECT_FALSE(mpChore->HasNoAudio());
    EXPECT_FALSE(mpChore->SynchronizeLanguageResources("english.langdb"));
    EXPECT_FALSE(mpChore->mbLanguageSynchronized);

    mConsole.Clear();
    EXPECT_TRUE(mpChore->SynchronizeLanguageResources("german.langdb"));
    const ChoreResource& spoken = *mpChore->GetResource(0);
    EXPECT_THAT(spoken.mBlocks[0].mStartTime, FloatNear(1.0f, 1e-4f));
    EXPECT_THAT(spoken.mBlocks[0].mEndTime, FloatNear(3.5f, 1e-3f));
    const ChoreResource& other = *mpChore->GetResource(1);
    EXPECT_THAT(other.mBlocks[0].mStartTime, FloatNear(4.5f, 1e-3f));
    EXPECT_THAT(other.mBlocks[0].mEndTime, FloatNear(5.5f, 1e-3f));
    EXPECT_THAT(mpChore->mLength, FloatNear(6.53f, 1e-3f));
    EXPECT_EQ(CountLines("Examining block:"), 2);
    EXPECT_EQ(CountLines("Synchronized \"talk.chore\""), 1);

    mConsole.Clear();
    EXPECT_FALSE(mpChore->SynchronizeLanguageResources("german.langdb"));
    EXPECT_TRUE(mConsole.GetLines().empty());
}

// A line that is shorter in the game's language shrinks its block and draws what follows it nearer, but the
// chore keeps its length.
TEST_F(ChoreLanguageTest, AShorterLineShrinksItsBlockAndLeavesTheLengthOfTheChore) {
    ChoreResource& spoken = *mpChore->GetResource(0);
    spoken.mResLength = 3.0f;
    spoken.mBlocks[0].mEndTime = 4.0f;
    EXPECT_TRUE(mpChore->SynchronizeLanguageResources("german.langdb"));
    EXPECT_THAT(spoken.mBlocks[0].mStartTime, FloatNear(1.0f, 1e-4f));
    EXPECT_THAT(spoken.mBlocks[0].mEndTime, FloatNear(3.5f, 1e-3f));
    const ChoreResource& other = *mpChore->GetResource(1);
    EXPECT_THAT(other.mBlocks[0].mStartTime, FloatNear(3.5f, 1e-3f));
    EXPECT_THAT(other.mBlocks[0].mEndTime, FloatNear(4.5f, 1e-3f));
    EXPECT_EQ(mpChore->mLength, 6.0f);
    EXPECT_EQ(CountLines("Synchronized"), 0);
}

// A line without a voice, and a disabled line, are not fitted: they only move with the time that the fitted
// line adds before them.
TEST_F(ChoreLanguageTest, ALineWithoutAVoiceAndADisabledLineAreNotFitted) {
    CacheNew<LanguageResource>("2.langres");
    ChoreResource& silent = *mpChore->GetResource(mpChore->AddResource("2.langres", 0));
    silent.mResLength = 0.5f;
    silent.AddBlock(4.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, 2.0f, true, 1.0f);
    ChoreResource& disabled = *mpChore->GetResource(mpChore->AddResource("1.langres", 0));
    disabled.mResLength = 2.0f;
    disabled.AddBlock(0.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, 0.5f, true, 1.0f);
    disabled.mbEnabled = false;
    EXPECT_TRUE(mpChore->SynchronizeLanguageResources("german.langdb"));
    EXPECT_THAT(silent.mBlocks[0].mStartTime, FloatNear(4.5f, 1e-3f));
    EXPECT_THAT(silent.mBlocks[0].mEndTime, FloatNear(6.5f, 1e-3f));
    EXPECT_EQ(silent.mResLength, 0.5f);
    EXPECT_EQ(disabled.mBlocks[0].mEndTime, 0.5f);
    EXPECT_EQ(disabled.mResLength, 2.0f);
    EXPECT_EQ(CountLines("Examining block:"), 2);
}

// A block that starts at no number, as a script may add before all others, has no place among the lines and
// leaves the others to be fitted as they would be without it.
TEST_F(ChoreLanguageTest, ABlockThatStartsAtNoNumberIsPassedOver) {
    ChoreResource& spoken = *mpChore->GetResource(0);
    ASSERT_EQ(spoken.AddBlock(std::nanf(""), 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    EXPECT_TRUE(mpChore->SynchronizeLanguageResources("german.langdb"));
    EXPECT_THAT(spoken.mBlocks[1].mEndTime, FloatNear(3.5f, 1e-3f));
    EXPECT_THAT(mpChore->GetResource(1)->mBlocks[0].mStartTime, FloatNear(4.5f, 1e-3f));
}

// A chore that plays the speaking chore is fitted after it: its block grows as the nested chore did.
TEST_F(ChoreLanguageTest, ANestedChoreThatSpeaksIsFittedFirstAndItsBlockWithIt) {
    Chore& outer = MakeChore("scene.chore", 8.0f);
    ChoreResource& nested = *outer.GetResource(outer.AddResource("talk.chore", 0));
    ASSERT_EQ(nested.mhObject.As<Chore>(), mpChore);
    nested.mResLength = 6.0f;
    ASSERT_EQ(nested.AddBlock(1.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f), 0);
    EXPECT_FALSE(outer.HasNoAudio());
    EXPECT_TRUE(outer.SynchronizeLanguageResources("german.langdb"));
    EXPECT_TRUE(mpChore->mbLanguageSynchronized);
    EXPECT_THAT(mpChore->mLength, FloatNear(6.53f, 1e-3f));
    EXPECT_THAT(nested.mResLength, FloatNear(6.53f, 1e-3f));
    EXPECT_THAT(nested.mBlocks[0].mEndTime, FloatNear(7.53f, 1e-3f));
    EXPECT_THAT(outer.mLength, FloatNear(8.56f, 1e-3f));
}

// Blocks of one line that overlap cannot both be fitted: the second is given up after one try, and the first
// keeps its fit.
TEST_F(ChoreLanguageTest, ABlockThatOneRetimingCannotFitIsGivenUp) {
    ChoreResource& spoken = *mpChore->GetResource(0);
    ChoreResource::Block overlapping = spoken.mBlocks[0];
    overlapping.mStartTime = 2.0f;
    overlapping.mEndTime = 4.0f;
    spoken.mBlocks.Append(overlapping);
    EXPECT_TRUE(mpChore->SynchronizeLanguageResources("german.langdb"));
    EXPECT_EQ(CountLines("Failed to synchonize language resource, giving up!"), 1);
    EXPECT_THAT(spoken.mBlocks[0].mEndTime, FloatNear(3.5f, 1e-3f));
}

TEST_F(ChoreLanguageTest, ALinePlaysItsVoiceUnderItsResource) {
    mpChore->GetAgent(mpChore->AddAgent("A"))->AddResourceIndex(0);
    const Ptr<PlaybackController> controller = Play(*mpChore);
    const ChoreAgentInst& inst = *controller->GetObject<ChoreInst>()->GetAgentInsts()[0];
    ASSERT_FALSE(inst.GetControlRecords().empty());
    PlaybackController& own = *inst.GetControlRecords()[0].mpController;
    EXPECT_TRUE(own.mFlags.Has(PlaybackController::kVoice));
    int sounds = 0;
    own.ForEachObject<Sound>(
        [&](const Sound& sound) { sounds += sound.GetSoundData().GetObjectName() == "line.wav"; });
    EXPECT_EQ(sounds, 1);
}

}  // namespace
}  // namespace kestrune
