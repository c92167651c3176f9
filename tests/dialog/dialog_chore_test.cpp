#include <gmock/gmock.h>

#include "acting/palette_class_status.h"
#include "acting/style_guide.h"
#include "anim/animation.h"
#include "anim/playback_controller.h"
#include "api/script_groups.h"
#include "chore/chore_fixture.h"
#include "dialog/dialog_manager.h"
#include "dialog/dialog_resource.h"
#include "dialog/dialog_runtime.h"
#include "engine/periodic.h"
#include "language/subtitle.h"
#include "resource/obj_cache_mgr.h"
#include "script/script_manager.h"
#include "support/language_lines.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

// The solo item Speak plays an exchange whose chore keys the mood of A and says line 1 for A; the dialog
// manager plays A's part on B. The solo item Greet has A say lines 2 and 3 as timed text, Call has an actor
// whom no agent plays say line 4.
class DialogChoreTest : public ChoreFixture {
protected:
    DialogChoreTest() {
        RegisterLogicTypes();
        RegisterDialogTypes();
        DialogManager::Initialize();
        LanguageDatabase english;
        AddLine(english, 1, "Hello there.");
        AddLine(english, 2, "Good day.", "A");
        AddLine(english, 3, "Farewell.", "A");
        AddLine(english, 4, "Anyone?", "Nobody");
        WriteResource("english.langdb", english);
        LanguageDatabase::SetGameDatabase("english.langdb");

        Chore& chore = MakeChore("speech.chore", 2.0f);
        KeyMood(chore, "A", 0.0f, 1.0f, 1.0f);
        const int lineIndex = chore.AddResource("1.langres", 0);
        chore.GetAgent(chore.AddAgent("A"))->AddResourceIndex(lineIndex);
        ChoreResource& line = *chore.GetResource(lineIndex);
        line.mResLength = 1.0f;
        line.EnsureControlCurves();
        line.AddBlock(0.0f, 0.0f, 2, 0.0f, 0.0f, -1.0f, true, 1.0f);

        mhTalk = mCache.CacheObject("talk.dlg", std::make_unique<DialogResource>());
        DialogResource& talk = *mhTalk.GetObject();
        talk.SetName("talk.dlg");
        talk.AddExchange(talk.AddSoloItem("Speak"), "speech").mhChore = Handle<Chore>("speech.chore");
        DialogExchange& greeting = talk.AddExchange(talk.AddSoloItem("Greet"), "greeting");
        talk.AddLine(greeting, 2);
        talk.AddLine(greeting, 3);
        talk.AddLine(talk.AddExchange(talk.AddSoloItem("Call"), "call"), 4);
    }
    ~DialogChoreTest() override {
        DialogManager::Shutdown();
        Subtitle::DestroyAll();
        LanguageDatabase::Shutdown();
    }

    static void Step() {
        Frame(0.25f);
        DialogManager::Update();
        Periodic::CallAll();
    }

    // The controller of the line that the instance plays.
    static PlaybackController* LineController(int id) {
        const DialogInstance* instance = DialogManager::Get().FindInstance(id);
        const DialogItemInstance* item = instance ? instance->GetCurrentItemInstance() : nullptr;
        return item ? item->GetController() : nullptr;
    }
    static std::vector<String> SubtitleLines() {
        std::vector<String> lines;
        for (const Subtitle& subtitle : Subtitle::GetAll())
            lines.push_back(subtitle.GetLanguageResource().GetObjectName());
        return lines;
    }
    static bool StepsUntilEnded(int id) {
        for (int step = 0; step < 40 && DialogManager::Get().FindInstance(id); ++step) Step();
        return !DialogManager::Get().FindInstance(id);
    }
    // Runs the item of "talk.dlg", written as it stands, while the loading call reads the dialogs again: the
    // call runs, and the conversation ends.
    void RunWhileTheLoadingCallReadsTheDialogsAgain(const char* item) {
        WriteResource("talk.dlg", *mhTalk.GetObject());
        ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
        ScriptManager::Init();
        {
            const LoadingCallScope loading(mCache, "reverted = Revert('talk.dlg')");
            const int id = DialogManager::Get().RunDialog(mhTalk, item, "");
            Step();
            EXPECT_THAT(ScriptManager::ExecuteCommand("return reverted"), testing::ElementsAre("true"));
            EXPECT_TRUE(StepsUntilEnded(id));
        }
        ScriptManager::Shutdown();
    }

    Handle<DialogResource> mhTalk;
};

TEST_F(DialogChoreTest, TimedTextPlaysEachLineAsAChoreOfItsOwnOnceScriptsAskForIt) {
    DialogManager::Get().mTimedTextOptions.Set(TimedTextOptions::kUseCreateChores);
    const int id = DialogManager::Get().RunDialog(mhTalk, "greet", "");
    Step();
    PlaybackController* controller = LineController(id);
    ASSERT_TRUE(controller);
    const ChoreInst* instance = controller->GetObject<ChoreInst>();
    ASSERT_TRUE(instance && instance->GetChore());
    const Chore& chore = *instance->GetChore();
    EXPECT_EQ(chore.mName, "TimedText-generated chore");
    EXPECT_FALSE(ObjCacheMgr::Get()->ResourceExists(chore.mName));
    EXPECT_FLOAT_EQ(chore.mLength, 1.0f);
    EXPECT_FLOAT_EQ(controller->mLength, 1.0f);
    EXPECT_TRUE(
        controller->mFlags.Has(PlaybackController::kSkipSparseValues | PlaybackController::kTimedText));
    ASSERT_EQ(chore.GetNumAgents(), 1);
    ASSERT_EQ(chore.GetNumResources(), 1);
    EXPECT_EQ(chore.GetAgent(0)->mAgentName, "A");
    EXPECT_THAT(chore.GetAgent(0)->mResources, testing::ElementsAre(0));
    ChoreResource& line = *chore.GetResource(0);
    EXPECT_EQ(line.mResName, "2.langres");
    ASSERT_EQ(line.mBlocks.GetSize(), 1);
    EXPECT_EQ(line.mBlocks[0].mStartTime, 0.0f);
    EXPECT_FLOAT_EQ(line.mBlocks[0].mEndTime, 1.0f);
    KeyframedValue<float>* contribution = line.FindKeyframedControlValue(Symbol("contribution"));
    ASSERT_TRUE(contribution);
    for (const float at : {0.0f, 0.5f, 1.0f}) {
        contribution->ComputeValue(at);
        EXPECT_FLOAT_EQ(contribution->mValue, 1.0f) << at;
    }

    // The chore alone shows the line, once, on the speaker's agent under the line's controller.
    ASSERT_EQ(instance->GetAgentInsts().size(), 1u);
    EXPECT_EQ(instance->GetAgentInsts()[0]->GetAgent(), &AgentNamed("A"));
    EXPECT_THAT(SubtitleLines(), testing::ElementsAre("2.langres"));
    const Subtitle& shown = *Subtitle::GetAll().GetTail();
    EXPECT_EQ(shown.GetDialogInstanceID(), id);
    EXPECT_EQ(shown.GetController()->GetParent(), controller);

    // Its end takes the subtitle down and plays the next line, after which the item ends.
    for (int step = 0; step < 8 && SubtitleLines() != std::vector<String>{"3.langres"}; ++step) Step();
    EXPECT_THAT(SubtitleLines(), testing::ElementsAre("3.langres"));
    EXPECT_TRUE(StepsUntilEnded(id));
    EXPECT_THAT(SubtitleLines(), testing::IsEmpty());
    EXPECT_TRUE(ChoreInst::GetAll().IsEmpty());
}

TEST_F(DialogChoreTest, ASkippedLineEndsItsChore) {
    DialogManager::Get().mTimedTextOptions.Set(TimedTextOptions::kUseCreateChores);
    const int id = DialogManager::Get().RunDialog(mhTalk, "greet", "");
    Step();
    const ChoreInst* first = LineController(id) ? LineController(id)->GetObject<ChoreInst>() : nullptr;
    ASSERT_TRUE(first);
    DialogManager::Get().AdvanceLine(id);
    Step();
    ASSERT_EQ(ChoreInst::GetAll().GetSize(), 1);
    EXPECT_NE(ChoreInst::GetAll().GetHead(), first);
    EXPECT_THAT(SubtitleLines(), testing::ElementsAre("3.langres"));
    DialogManager::Get().AdvanceLine(id);
    EXPECT_TRUE(StepsUntilEnded(id));
    EXPECT_TRUE(ChoreInst::GetAll().IsEmpty());
}

// Without the option, and for a speaker whom no agent plays, the timed text shows the line itself.
TEST_F(DialogChoreTest, TimedTextShowsTheLineItselfWhereNoChoreSpeaksIt) {
    const struct {
        bool chores;
        const char* item;
        const char* line;
    } cases[] = {{false, "greet", "2.langres"}, {true, "call", "4.langres"}};
    for (const auto& each : cases) {
        DialogManager::Get().mTimedTextOptions = Flags(each.chores ? TimedTextOptions::kUseCreateChores : 0);
        const int id = DialogManager::Get().RunDialog(mhTalk, each.item, "");
        Step();
        PlaybackController* controller = LineController(id);
        ASSERT_TRUE(controller) << each.item;
        EXPECT_EQ(controller->GetObject<ChoreInst>() != nullptr, each.chores) << each.item;
        EXPECT_THAT(SubtitleLines(), testing::ElementsAre(each.line)) << each.item;
        EXPECT_EQ(Subtitle::GetAll().GetTail()->GetController().Get(), controller) << each.item;
        EXPECT_TRUE(StepsUntilEnded(id)) << each.item;
        EXPECT_THAT(SubtitleLines(), testing::IsEmpty()) << each.item;
    }
}

// A subtitle's create callback, as a script's may, reads the lines again while a chore takes its line in: the
// chore goes on with the line as read anew.
TEST_F(DialogChoreTest, AChoresLineGoesOnWhenItsCreateCallbackReadsTheLinesAgain) {
    static int made = 0;
    made = 0;
    Subtitle::GetCreateCallbacks().Add(MakeCallback(+[](int) {
        ++made;
        (void)Handle<LanguageDatabase>("english.langdb").Revert();
    }));
    const struct {
        bool chores;
        const char* item;
        int lines;
    } cases[] = {{false, "speak", 1}, {true, "greet", 2}};
    for (const auto& each : cases) {
        made = 0;
        DialogManager::Get().mTimedTextOptions = Flags(each.chores ? TimedTextOptions::kUseCreateChores : 0);
        const int id = DialogManager::Get().RunDialog(mhTalk, each.item, "");
        EXPECT_TRUE(StepsUntilEnded(id)) << each.item;
        EXPECT_EQ(made, each.lines) << each.item;
    }
    Subtitle::GetCreateCallbacks().Clear();
}

// A line that no database holds is passed over, and its load may run the loading call, whose script may read
// the dialogs again: the conversation ends, as it does whenever its dialogs go.
TEST_F(DialogChoreTest, AConversationWhoseDialogsTheLoadingCallReadsAgainAsALineLoadsEnds) {
    DialogResource& talk = *mhTalk.GetObject();
    DialogExchange& lost = talk.AddExchange(talk.AddSoloItem("Lost"), "lost");
    talk.AddLine(lost, 9);
    talk.AddLine(lost, 3);
    RunWhileTheLoadingCallReadsTheDialogsAgain("Lost");
    EXPECT_THAT(SubtitleLines(), testing::IsEmpty());
}

// The chore of an exchange loads as the exchange plays, and its load may run the loading call, whose script
// may read the dialogs again: the conversation ends.
TEST_F(DialogChoreTest, AConversationWhoseDialogsTheLoadingCallReadsAgainAsAnExchangesChoreLoadsEnds) {
    Chore far;
    far.mName = "far.chore";
    far.mLength = 1.0f;
    KeyMood(far, "A", 0.0f, 1.0f, 1.0f);
    WriteResource("far.chore", far);
    DialogResource& talk = *mhTalk.GetObject();
    talk.AddExchange(talk.AddSoloItem("Far"), "far").mhChore = Handle<Chore>("far.chore");
    RunWhileTheLoadingCallReadsTheDialogsAgain("Far");
}

TEST_F(DialogChoreTest, AnExchangePlaysItsChoreOnTheRemappedAgentsAndEndsWithIt) {
    Map<String, String> remap;
    remap[String("A")] = String("B");
    DialogManager::Get().SetChoreAgentRemap(remap);
    const int id = DialogManager::Get().RunDialog(mhTalk, "speak", "");
    ASSERT_GT(id, 0);
    for (int step = 0; step < 4; ++step) Step();
    EXPECT_EQ(MoodOf("A"), 0.0f);
    EXPECT_GT(MoodOf("B"), 0.0f);
    ASSERT_FALSE(Subtitle::GetAll().IsEmpty());
    // The line that the chore speaks is a subtitle of the conversation.
    EXPECT_EQ(Subtitle::GetAll().GetTail()->GetDialogInstanceID(), id);
    for (int step = 0; step < 20 && DialogManager::Get().FindInstance(id); ++step) Step();
    EXPECT_FALSE(DialogManager::Get().FindInstance(id));
}

// A chore that pauses at its end never completes, and the conversation waited on it for ever.
TEST_F(DialogChoreTest, AnExchangeWhoseChorePausesAtItsEndEndsWithIt) {
    mhChore.GetObject()->mbEndPause = true;
    const int id = DialogManager::Get().RunDialog(mhTalk, "speak", "");
    ASSERT_GT(id, 0);
    EXPECT_TRUE(StepsUntilEnded(id));
}

// An item that goes on to a branch offers that branch's choices once its lines have played; a branch id that
// names nothing, a branch without choices and a start in a branch that the dialog lacks end the conversation.
TEST_F(DialogChoreTest, AnItemGoesOnToItsBranchAndABranchThatCannotBeReachedEndsTheDialog) {
    DialogResource& talk = *mhTalk.GetObject();
    DialogDialog& walk = talk.AddDialog("Walk");
    DialogBranch& start = talk.AddBranch(walk, "start");
    DialogBranch& yard = talk.AddBranch(walk, "yard");
    talk.AddBranch(walk, "bare");
    DialogItem& go = talk.AddItem(start, "go");
    go.mFollowing = DialogItem::eGoToBranch;
    go.mNextBranch = yard.mUID;
    go.mhTexture = Handle<K3Texture>("gate.d3dtx");
    talk.AddLine(talk.AddExchange(go, "go"), 2);
    DialogItem& lost = talk.AddItem(start, "lost");
    lost.mFollowing = DialogItem::eGoToBranch;
    lost.mNextBranch = 99;
    talk.AddLine(talk.AddExchange(lost, "lost"), 3);
    talk.AddLine(talk.AddExchange(talk.AddItem(yard, "stay"), "stay"), 3);

    const auto choices = [](int id) {
        std::vector<String> names;
        const DialogInstance* instance = DialogManager::Get().FindInstance(id);
        for (int i = 0; instance && i < instance->GetNumChoices(); ++i)
            names.push_back(instance->GetChoiceName(i));
        return names;
    };
    const int id = DialogManager::Get().RunDialog(mhTalk, "walk", "");
    Step();
    ASSERT_THAT(choices(id), testing::ElementsAre("go", "lost"));
    DialogInstance& instance = *DialogManager::Get().FindInstance(id);
    EXPECT_EQ(instance.GetChoiceTexture(0).GetObjectName(), "gate.d3dtx");
    EXPECT_FALSE(instance.GetChoiceTexture(2).IsSet());
    instance.SelectChoice(0);
    for (int step = 0; step < 20 && choices(id).empty(); ++step) Step();
    EXPECT_THAT(choices(id), testing::ElementsAre("stay"));
    DialogManager::Get().StopInstance(id);

    const int second = DialogManager::Get().RunDialog(mhTalk, "walk", "start");
    Step();
    // The item that went on was played once, and is offered no more.
    ASSERT_THAT(choices(second), testing::ElementsAre("lost"));
    DialogManager::Get().FindInstance(second)->SelectChoice(0);
    mConsole.Clear();
    EXPECT_TRUE(StepsUntilEnded(second));
    EXPECT_EQ(CountLines("Dialog \"Walk\" cannot jump to branch \"99\""), 1);

    for (const char* branch : {"bare", "nowhere"}) {
        SCOPED_TRACE(branch);
        mConsole.Clear();
        const int ended = DialogManager::Get().RunDialog(mhTalk, "walk", branch);
        ASSERT_GT(ended, 0);
        EXPECT_TRUE(StepsUntilEnded(ended));
        EXPECT_EQ(CountLines("Dialog \"Walk\" has no branch \"nowhere\""),
                  branch == std::string_view("bare") ? 0 : 1);
    }

    // A conversation stopped before its start never begins.
    const int stopped = DialogManager::Get().RunDialog(mhTalk, "walk", "");
    EXPECT_TRUE(DialogManager::Get().StopInstance(stopped));
    EXPECT_FALSE(DialogManager::Get().FindInstance(stopped));
    EXPECT_FALSE(DialogManager::Get().IsAnyRunning());
    Step();
    EXPECT_FALSE(DialogManager::Get().FindInstance(stopped));
    EXPECT_FALSE(DialogManager::Get().StopInstance(stopped));
}

TEST_F(DialogChoreTest, TheIdlesThatAConversationStartsEndWithIt) {
    RegisterActingTypes();
    ActingPaletteClass::InitializeStatuses();
    auto calm = std::make_unique<Animation>();
    calm->mLength = 2.0f;
    mCache.CacheObject("calm.anm", std::move(calm));
    AnimOrChore idle;
    idle.SetByName("calm.anm");

    DialogManager& manager = DialogManager::Get();
    EXPECT_EQ(manager.GetCurrentInstanceID(), -1);
    const int id = manager.RunDialog(mhTalk, "speak", "");
    Step();
    ASSERT_TRUE(manager.FindInstance(id));
    // The one conversation that runs owns the idles that start meanwhile; of two, neither does.
    EXPECT_EQ(manager.GetCurrentInstanceID(), id);
    const int other = manager.RunDialog(mhTalk, "greet", "");
    Step();
    ASSERT_TRUE(manager.FindInstance(other));
    EXPECT_EQ(manager.GetCurrentInstanceID(), -1);
    ASSERT_TRUE(manager.StopInstance(other));
    Step();
    ASSERT_FALSE(manager.FindInstance(other));
    ASSERT_TRUE(manager.FindInstance(id));
    EXPECT_EQ(manager.GetCurrentInstanceID(), id);
    ASSERT_TRUE(ActingPaletteClass::PlayIdle("A", idle, manager.GetCurrentInstanceID()));
    ASSERT_TRUE(ActingPaletteClass::PlayIdle("C", idle, -1));
    for (int step = 0; step < 20 && DialogManager::Get().FindInstance(id); ++step) Step();
    ASSERT_FALSE(DialogManager::Get().FindInstance(id));
    ActingPaletteClass::PaletteClassStatus* status = nullptr;
    EXPECT_FALSE(ActingPaletteClass::GetCurrentStatus("A", status));
    EXPECT_TRUE(ActingPaletteClass::GetCurrentStatus("C", status));
    ActingPaletteClass::ShutdownStatuses();
}

}  // namespace
}  // namespace kestrune
