#include <gmock/gmock.h>

#include <functional>
#include <stdexcept>
#include <tuple>

#include "anim/playback_controller.h"
#include "api/script_groups.h"
#include "chore/chore.h"
#include "dialog/dialog_manager.h"
#include "dialog/dialog_resource.h"
#include "dialog/dialog_runtime.h"
#include "engine/periodic.h"
#include "language/language_database.h"
#include "language/subtitle.h"
#include "logic/note.h"
#include "logic/rule.h"
#include "render/assets/texture.h"
#include "render/render_device.h"
#include "render/render_property_types.h"
#include "scene/agent.h"
#include "support/language_lines.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// "talk.dlg" holds the dialog Greeting, whose start branch offers "[softly] Hello" (an item that plays once:
// lines 11 and 12, then the same branch) and "Goodbye" (line 14 each time, then the end), and the solo item
// Mutter (line 15). The scripts keep what the callbacks tell in the table `heard`.
class DialogFunctions : public ScriptFixture {
protected:
    DialogFunctions() : ScriptFixture(GetScriptFunctionGroups()) {
        RegisterLogicTypes();
        RegisterLanguageTypes();
        RegisterDialogTypes();
        LanguageDatabase english;
        AddLine(english, 10, "[softly] Hello");
        AddLine(english, 11, "Hi there.");
        AddLine(english, 12, "Nice day.");
        AddLine(english, 13, "Goodbye");
        AddLine(english, 14, "Bye now.");
        AddLine(english, 15, "Hmm.");
        WriteResource("english.langdb", english);
        LanguageDatabase::SetGameDatabase("english.langdb");
        InitializeDialogSystem();
        DialogManager::Initialize();

        mhTalk = mCache.CacheObject("talk.dlg", std::make_unique<DialogResource>());
        DialogResource& talk = *mhTalk.GetObject();
        talk.SetName("talk.dlg");
        DialogDialog& greeting = talk.AddDialog("Greeting");
        DialogBranch& start = talk.AddBranch(greeting, "start");
        DialogItem& hello = talk.AddItem(start, "hello");
        hello.mDisplayText.mLangID = 10;
        hello.mUserData = Symbol("wave");
        DialogExchange& greet = talk.AddExchange(hello, "greet");
        talk.AddLine(greet, 11);
        talk.AddLine(greet, 12);
        DialogItem& bye = talk.AddItem(start, "bye");
        bye.mDisplayText.mLangID = 13;
        bye.mFollowing = DialogItem::eEndDialog;
        bye.mPlaybackMode.mVal = DialogItem::eSequentialLooping;
        talk.AddLine(talk.AddExchange(bye, "leave"), 14);
        DialogItem& again = talk.AddItem(talk.AddBranch(greeting, "later"), "again");
        again.mPlaybackMode.mVal = DialogItem::eSequentialLooping;
        talk.AddLine(talk.AddExchange(again, "repeat"), 12);
        DialogItem& mutter = talk.AddSoloItem("Mutter");
        mutter.mbCutscene = true;
        talk.AddLine(talk.AddExchange(mutter, "mumble"), 15);
        talk.AddText("Sign", 10);

        Run("heard = {} "
            "function Hear(what) return function(id) table.insert(heard, what .. id) end end "
            "OnBegin = Hear('begin') OnEnd = Hear('end') OnChoice = Hear('choice') OnItem = Hear('item') "
            "DialogUISetDlgBeginCallback('OnBegin') DialogUISetDlgEndCallback('OnEnd') "
            "DialogUISetNewChoiceCallback('OnChoice')");
    }
    ~DialogFunctions() override {
        DialogManager::Shutdown();
        Subtitle::DestroyAll();
        PlaybackController::CompleteAll();
        LanguageDatabase::Shutdown();
    }

    // The steps of a frame that conversations take part in, in the frame's order.
    static void Frame(float seconds = 0.5f) {
        PlaybackController::UpdateAll(seconds, seconds);
        ScriptManager::Update(seconds);
        DialogManager::Update();
        Periodic::CallAll();
    }
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // Frames until the condition holds, a few seconds at most.
    static bool FramesUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 20; ++i) {
            if (condition()) return true;
            Frame();
        }
        return condition();
    }
    static bool FramesUntil(std::string_view luaCondition) {
        return FramesUntil(
            [&] { return Run("return " + std::string(luaCondition)) == std::vector<String>{"true"}; });
    }
    static String NewestLine() {
        return Subtitle::GetAll().IsEmpty()
                   ? String()
                   : Subtitle::GetAll().GetTail()->GetLanguageResource().GetObjectName();
    }

    static std::vector<String> Heard() { return Run("return table.concat(heard, ' ')"); }

    // The item "Mutter" of the dialogs as they are written to their file, beside a logic set of one key that
    // its rules can be given.
    DialogItem& MutterBesideALogicSet(const char* file, const char* key, bool value) {
        WriteResource("talk.dlg", *mhTalk.GetObject());
        PropertySet logic;
        logic.Set(Symbol(key), value);
        WriteResource(file, logic);
        DialogItem* mutter = mhTalk.GetObject()->FindItem("Mutter", true);
        if (!mutter) throw std::runtime_error("the dialogs hold no item Mutter");
        return *mutter;
    }

    Handle<DialogResource> mhTalk;
};

TEST_F(DialogFunctions, AScriptRunsAConversationThroughItsChoices) {
    EXPECT_THAT(Run("return DialogRun('talk', 'greeting'), DialogIsRunning(1), DialogIsRunning()"),
                ElementsAre("1", "true", "true"));
    // Nothing starts before the manager's step.
    EXPECT_THAT(Heard(), ElementsAre(""));
    EXPECT_THAT(Run("return DialogGetNumChoices(1)"), ElementsAre("0"));
    Frame();
    EXPECT_THAT(Heard(), ElementsAre("begin1 choice1"));

    const std::pair<std::string, std::vector<String>> cases[] = {
        {"DialogGetNumChoices(1), DialogGetNumChoices(2)", {"2", "-1"}},
        {"DialogGetChoiceDispText(1, 1), DialogGetChoiceDispText(1, 2)", {"Hello", "Goodbye"}},
        {"DialogGetChoiceFirstLine(1, 1), DialogGetChoiceName(1, 2)", {"Hi there.", "bye"}},
        {"DialogGetChoiceUserdata(1, 1) ~= nil, DialogGetChoiceUserdata(1, 3)", {"true", "nil"}},
        {"DialogGetInstanceActiveDlgName(1), DialogGetInstanceActiveDlgName(5)", {"Greeting", ""}},
        {"DialogSelectChoice(1, 0), DialogSelectChoice(1, 3), DialogSelectChoice(1, -1)",
         {"false", "false", "false"}},
        {"DialogGetText('talk', 'sign'), DialogGetText('talk', 'none'), DialogExists('talk', 'mutter')",
         {"Hello", "", "true"}},
    };
    for (const auto& [command, results] : cases) EXPECT_THAT(Run("return " + command), results) << command;

    // The chosen item's lines play as timed text, each a subtitle of the conversation.
    EXPECT_THAT(Run("return DialogSelectChoice(1, 1), DialogGetNumChoices(1)"), ElementsAre("true", "0"));
    ASSERT_FALSE(Subtitle::GetAll().IsEmpty());
    const Subtitle& first = *Subtitle::GetAll().GetTail();
    EXPECT_EQ(first.GetDialogInstanceID(), 1);
    EXPECT_EQ(first.GetLanguageResource().GetObjectName(), "11.langres");
    EXPECT_THAT(Run("return DialogGetCurPlaybackController(1) ~= nil, DialogGetPlaybackController() ~= nil"),
                ElementsAre("true", "true"));
    EXPECT_TRUE(FramesUntil([] { return NewestLine() == "12.langres"; }));
    // An advanced line ends at the next step; the item stays in its branch, whose one choice is left.
    Run("DialogAdvanceCurrentLine(1)");
    Frame();
    EXPECT_THAT(Run("return DialogGetNumChoices(1), DialogGetChoiceName(1, 1)"), ElementsAre("1", "bye"));
    EXPECT_THAT(Heard(), ElementsAre("begin1 choice1 choice1"));

    Run("DialogSelectChoice(1, 1)");
    EXPECT_TRUE(FramesUntil("not DialogIsRunning(1)"));
    EXPECT_THAT(Heard(), ElementsAre("begin1 choice1 choice1 end1"));
    EXPECT_THAT(Run("return DialogIsRunning(1), DialogIsRunning()"), ElementsAre("false", "false"));

    // The item that plays once is spent for the next run too, until the runtime state is cleared.
    Run("DialogRun('talk', 'greeting')");
    Frame();
    EXPECT_THAT(Run("return DialogGetNumChoices(2)"), ElementsAre("1"));
    Run("DialogStop(2) DialogClearRuntimeState() DialogRun('talk', 'greeting')");
    Frames(2);
    EXPECT_THAT(Run("return DialogGetNumChoices(3)"), ElementsAre("2"));
}

TEST_F(DialogFunctions, WaitingThreadsWakeWhenTheirConversationEndsOrNeverBegins) {
    // DialogStop resumes the waiting thread before it returns.
    Run("ThreadStart(function() DialogRunAndWait('talk', 'greeting') woke = 'stopped' end)");
    Frame();
    EXPECT_THAT(Run("return woke"), ElementsAre("nil"));
    EXPECT_THAT(Run("local stopped = DialogStop(1) return stopped, woke, DialogIsRunning(1)"),
                ElementsAre("true", "stopped", "true"));
    Frame();
    EXPECT_THAT(Run("return DialogIsRunning(1)"), ElementsAre("false"));

    // A pending start that is cancelled, or replaced, wakes its thread, and begins and ends for nobody.
    Run("heard = {} ThreadStart(function() DialogRunAndWait('talk', 'greeting') woke = 'cancelled' end)");
    EXPECT_THAT(Run("DialogStopAll() return woke, DialogIsRunning()"), ElementsAre("cancelled", "false"));
    Run("ThreadStart(function() DialogRunAndWait('talk', 'greeting') woke = 'replaced' end)");
    EXPECT_THAT(Run("local id = DialogRun('talk', 'greeting') return woke, id"),
                ElementsAre("replaced", "4"));
    Frame();
    EXPECT_THAT(Heard(), ElementsAre("begin4 choice4"));

    // A dialog that has ended but is still in the manager's map is not waited for.
    Run("DialogStop(4) ThreadStart(function() DialogWait(4) woke = 'at once' end)");
    EXPECT_THAT(Run("return woke, DialogIsRunning(4)"), ElementsAre("at once", "true"));
    // Nor is it waited for once continued: no end would come.
    EXPECT_THAT(Run("return ThreadIsSleeping(ThreadStart(function() DialogContinueAndWait(4, 'later') end))"),
                ElementsAre("false"));

    // A solo item plays its exchange and ends by itself.
    Run("ThreadStart(function() DialogRunAndWait('talk', 'mutter') woke = 'solo' end)");
    EXPECT_THAT(Run("return DialogIsSoloItemRunning(5), DialogIsSoloItemCutscene(5)"),
                ElementsAre("true", "true"));
    EXPECT_TRUE(FramesUntil("woke == 'solo'"));
    EXPECT_THAT(Run("return DialogIsRunning(5)"), ElementsAre("false"));
    EXPECT_THAT(Heard(), ElementsAre("begin4 choice4 begin5 end4 end5"));

    // Leaving the room removes every conversation, running, pending or continued, and wakes who waits for it.
    Run("woke = {} function Wait(start) ThreadStart(function() start() table.insert(woke, 'x') end) end "
        "Wait(function() DialogRunAndWait('talk', 'greeting') end) "
        "Wait(function() DialogRunAndWait('talk', 'mutter') end)");
    Frame();
    Run("Wait(function() DialogContinueAndWait(6, 'later') end) "
        "Wait(function() DialogRunAndWait('talk', 'mutter') end)");
    EXPECT_THAT(Run("SceneRemoveAll() return #woke, DialogIsRunning()"), ElementsAre("4", "false"));
}

// Every thread that waits for a conversation wakes as it ends, also when the first one woken leaves the room,
// which removes the conversation before the others have heard of its end.
TEST_F(DialogFunctions, EveryWaitingThreadWakesAlsoWhenTheFirstWokenLeavesTheRoom) {
    Run("ThreadStart(function() DialogRunAndWait('talk', 'greeting') SceneRemoveAll() woke = 'left' end) "
        "ThreadStart(function() DialogWait(1) alsoWoke = true end)");
    Frame();
    EXPECT_THAT(Run("local stopped = DialogStop(1) return stopped, woke, alsoWoke, DialogIsRunning()"),
                ElementsAre("true", "left", "true", "false"));
}

// Solo items that start in one step stay pending until their turn: the begin callback of the first may leave
// the room, which takes the others with it, or stop one of them, which then never begins.
TEST_F(DialogFunctions, SoloItemsThatStartTogetherStayPendingUntilTheirTurn) {
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"SceneRemoveAll()", {"true", "nil", "false", "false"}},
        {"stopped = DialogStop(id + 1)", {"true", "true", "true", "true"}},
    };
    for (const auto& [action, results] : cases) {
        Run(std::string(
                "function OnBegin(id) table.insert(heard, 'begin' .. id) if not done then done = true ") +
            action + " end end DialogUISetDlgBeginCallback('OnBegin') heard = {} done = false stopped = nil");
        Run("first = DialogRun('talk', 'mutter') DialogRun('talk', 'mutter')");
        Frame();
        EXPECT_THAT(Run("return table.concat(heard, ' ') == 'begin' .. first, stopped, DialogIsRunning(), "
                        "DialogIsRunning(first)"),
                    results)
            << action;
        Run("DialogStopAll()");
        Frames(2);
    }
}

// A thread that a replaced start wakes may start the next conversation and wait for it at once, inside the
// start that replaced its own: its start replaces that one in turn, which a thread that waits for it then
// waits no longer for, and the thread's wait ends with its conversation.
TEST_F(DialogFunctions, AStartThatAWokenThreadMakesIsNotDroppedWithTheThreadWaiting) {
    // A conversation is continued in the instance of the solo item.
    const std::pair<const char*, const char*> cases[] = {
        {"", "DialogRun('talk', 'greeting') outer = true"},
        {"solo = DialogRun('talk', 'mutter')", "DialogContinue(solo, 'greeting') outer = true"},
        {"", "ThreadStart(function() DialogRunAndWait('talk', 'greeting') outer = true end)"},
    };
    for (const auto& [setUp, start] : cases) {
        Run(setUp);
        Frame();
        Run("outer = nil step = 0 waiter = ThreadStart(function() DialogRunAndWait('talk', 'greeting') step "
            "= 1"
            " DialogRunAndWait('talk', 'greeting') step = 2 end)");
        Run(start);
        EXPECT_THAT(Run("return step, ThreadIsSleeping(waiter)"), ElementsAre("1", "true")) << start;
        Frame();
        EXPECT_THAT(Run("return outer"), ElementsAre("true")) << start;
        EXPECT_THAT(Run("DialogStopAll() return step"), ElementsAre("2")) << start;
        Frames(2);
    }
}

// A wait that something else ends, or whose thread is killed, takes its wake off the conversation, which
// would otherwise gather one for every such wait until it ended.
TEST_F(DialogFunctions, AWaitEndedOtherwiseLeavesNoWakeOnTheConversation) {
    const int id = DialogManager::Get().RunDialog(mhTalk, "greeting", "");
    Frame();
    const CallbackList& wakes = DialogManager::Get().FindInstance(id)->mEndCallbacks;
    const int before = wakes.GetSize();
    Run("waiter = ThreadStart(function() while true do DialogWait(" + std::to_string(id) + ") end end)");
    for (int i = 0; i < 100; ++i) Run("ThreadWake(waiter)");
    EXPECT_EQ(wakes.GetSize(), before + 1);
    Run("ThreadKill(waiter)");
    Frame();
    EXPECT_EQ(wakes.GetSize(), before);
}

// A wait whose yield the interpreter refuses, across a pcall, leaves the thread awake.
TEST_F(DialogFunctions, AWaitThatCannotYieldLeavesTheThreadAwake) {
    Run("ThreadStart(function() refused = pcall(DialogRunAndWait, 'talk', 'greeting')"
        " sleeping = ThreadIsSleeping(GetCurrentThread()) end)");
    EXPECT_THAT(Run("return refused, sleeping"), ElementsAre("false", "false"));
}

// A finalizer of the script's that the collector runs as the list of notes is made, and that unloads the
// resource or reads it again, leaves the list whole.
TEST_F(DialogFunctions, AFinalizerThatUnloadsTheResourceLeavesItsNotesWhole) {
    Note* note = nullptr;
    mhTalk.GetObject()->FindItem("mutter")->mNotes.AddNote(&note);
    for (const char* text : {"first", "second", "third"}) note->AddEntry("voice", text);
    WriteResource("talk.dlg", *mhTalk.GetObject());
    for (const char* action : {"Unload('talk.dlg')", "Revert('talk.dlg')"}) {
        for (int turn = 1; turn <= 4; ++turn) {
            ArmFinalizer(action);
            EXPECT_THAT(
                Run("armed = " + std::to_string(turn) +
                    " local notes = DialogGetSoloItemNotes('talk', 'Mutter') "
                    "return armed, notes[1].text, notes[3].text, notes[3].category, table.getn(notes)"),
                ElementsAre("false", "first", "third", "voice", "3"))
                << action << " " << turn;
        }
    }
}

// A name given as a number becomes a text, which may run a finalizer of the script's, and that may end every
// conversation or unload the resource: what the name is looked up in is found after.
TEST_F(DialogFunctions, ANameGivenAsANumberIsReadBeforeWhatItIsLookedUpIn) {
    DialogResource& talk = *mhTalk.GetObject();
    talk.AddLine(talk.AddExchange(talk.AddSoloItem("5"), "five"), 15);
    WriteResource("talk.dlg", talk);
    const std::tuple<const char*, const char*, std::vector<String>> cases[] = {
        {"SceneRemoveAll()", "DialogSetBranch(nil, 'greeting', 5) return DialogIsRunning()", {"false"}},
        {"SceneRemoveAll()", "return DialogJumpToBranch(nil, 5)", {"false"}},
        {"Unload('talk.dlg')", "return DialogGetSoloItemNumExchanges('talk', 5)", {"1"}},
        {"Revert('talk.dlg')", "return type(DialogGetSoloItemNotes('talk', 5))", {"table"}},
    };
    for (const auto& [action, command, results] : cases) {
        Run("DialogRun('talk', 'greeting')");
        Frame();
        ArmFinalizer(action);
        EXPECT_THAT(Run(std::string("armed = 1 ") + command), results) << command;
        EXPECT_THAT(Run("return armed"), ElementsAre("false")) << command;
    }
}

TEST_F(DialogFunctions, BadNamesAndIdsGiveTheDefaults) {
    mhTalk.GetObject()->AddSoloItem("greeting");
    const std::pair<std::string, std::string> errors[] = {
        {"DialogRun('missing', 'greeting')", "Invalid handle to DialogResource\n"},
        {"DialogRun('talk', 'nobody')",
         "Error: Dialog resource \"talk.dlg\" has neither a dialog nor solo item with name \"nobody\"\n"},
        {"DialogRun('talk', 'Greeting')",
         "Error: Dialog resource \"talk.dlg\" has both a dialog and solo item with name \"Greeting\"\n"},
    };
    for (const auto& [command, message] : errors) {
        mConsole.Clear();
        EXPECT_THAT(Run("return " + command), ElementsAre("-1")) << command;
        EXPECT_THAT(mConsole.GetText(), HasSubstr(message)) << command;
    }
    mhTalk.GetObject()->mSoloItems.RemoveElement(1);
    const std::pair<std::string, std::vector<String>> cases[] = {
        {"DialogStop(9), DialogContinue(9, 'greeting'), DialogJumpToBranch(9, 'start')",
         {"false", "false", "false"}},
        {"DialogGetAllNames('talk', 'SOLO')[1], table.getn(DialogGetAllNames('talk', 'other'))",
         {"Mutter", "0"}},
        {"table.getn(DialogGetAllNames('talk', 'solo', 3)), DialogGetAllNames('missing')", {"3", "nil"}},
        {"DialogExists('talk', 'sign'), DialogExists('missing', 'greeting')", {"false", "false"}},
        {"DialogGetSoloItemNumExchanges('talk', 'mutter'), DialogGetSoloItemUserdata('talk', 'x')",
         {"1", "nil"}},
        {"table.getn(DialogGetSoloItemNotes('talk', 'mutter')), DialogGetSoloItemNotes('talk', 'x')", {"0"}},
        {"TimedTextUseCreateChores(1, 2)", {"1", "2"}},
        {"DialogClearRuntimeState('x')", {"x"}},
        {"DialogSanityCheck('y')", {}},
    };
    for (const auto& [command, results] : cases) EXPECT_THAT(Run("return " + command), results) << command;

    // The notes of a solo item and of its exchanges, numbered from 1 across all of them.
    DialogItem& mutter = *mhTalk.GetObject()->FindItem("mutter");
    Note* note = nullptr;
    mutter.mNotes.AddNote(&note);
    note->AddEntry("voice", "mumbled");
    note->AddEntry("tone", "low");
    mutter.GetExchange(0)->mNotes.AddNote(&note);
    note->AddEntry("timing", "slow");
    EXPECT_THAT(Run("local notes = DialogGetSoloItemNotes('talk', 'mutter') "
                    "return table.getn(notes), notes[1].category, notes[2].text, notes[3].category"),
                ElementsAre("3", "voice", "low", "timing"));

    // The test callback is called with two texts only when asked.
    Run("function Test(a, b) tested = a .. b end DialogUISetDlgTestCallback('Test')");
    EXPECT_TRUE(DialogUI::Get()->CallDlgTest("x", "y"));
    EXPECT_THAT(Run("return tested"), ElementsAre("xy"));
    Run("DialogUISetDlgTestCallback('')");
    EXPECT_FALSE(DialogUI::Get()->CallDlgTest("x", "y"));

    // A continuation of a pending id does not count; one of the active dialog by its own name changes
    // nothing.
    EXPECT_THAT(Run("local id = DialogRun('talk', 'greeting') return DialogContinue(id, 'greeting')"),
                ElementsAre("false"));
    Frame();
    mConsole.Clear();
    EXPECT_THAT(Run("return DialogContinue(1, 'GREETING')"), ElementsAre("true"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("trying to run dialog twice\n"));
    // One that names a dialog which the resource lacks says so at its start, and the dialog plays on.
    EXPECT_THAT(Run("return DialogContinue(1, 'nowhere')"), ElementsAre("true"));
    Frame();
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Dialog resource \"talk.dlg\" has no dialog \"nowhere\"\n"));
    EXPECT_THAT(Run("return DialogGetInstanceActiveDlgName(1)"), ElementsAre("Greeting"));

    // A solo item cannot go on with a dialog; it plays on.
    EXPECT_THAT(Run("solo = DialogRun('talk', 'mutter') return solo"), ElementsAre("2"));
    Frame();
    mConsole.Clear();
    EXPECT_THAT(Run("return DialogContinue(solo, 'greeting')"), ElementsAre("true"));
    Frame();
    EXPECT_THAT(
        mConsole.GetText(),
        HasSubstr("Error, attempted to run a dialog on a dialog instance already running a solo item\n"));
    EXPECT_THAT(Run("return DialogIsSoloItemRunning(solo), DialogGetInstanceActiveDlgName(solo)"),
                ElementsAre("true", ""));

    Run("DialogSetChoreAgentRemap('a', 'b', 'c', 'd')");
    EXPECT_EQ(DialogManager::Get().GetChoreAgentRemap().size(), 2u);
    Run("DialogSetChoreAgentRemap('a', 'b', 'c')");
    EXPECT_TRUE(DialogManager::Get().GetChoreAgentRemap().empty());

    // A solo item that the resource no longer lists when its turn comes says so.
    Run("DialogRun('talk', 'mutter')");
    mhTalk.GetObject()->mSoloItems.ClearElements();
    mConsole.Clear();
    Frame();
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Dialog resource \"talk.dlg\" has no solo item \"mutter\"\n"));
}

// A new script, as LoadScript starts it, begins without the old one's callbacks: the dialog UI's, the four
// subtitle lists and the rollover functions, also those that the old one's InputMapperDeactivateAll, which
// the engine calls as the old state goes, sets.
TEST_F(DialogFunctions, ANewScriptStartsWithoutTheOldOnesCallbacks) {
    RegisterRenderTypes();
    Run("SubtitleSetCreateCallback('OnItem') SubtitleSetDestroyCallback('OnItem') "
        "SubtitleSetBeginSequenceCallback('OnItem') SubtitleSetEndSequenceCallback('OnItem') "
        "RolloverSetRolledOnCallback('OnItem') RolloverSetRolledOffCallback('OnItem')"
        " function InputMapperDeactivateAll() DialogUISetDlgTestCallback('OnItem')"
        " DialogUISetItemBeginCallback('OnItem') end");
    CallbackList* const lists[] = {
        &Subtitle::GetCreateCallbacks(),
        &Subtitle::GetDestroyCallbacks(),
        &Subtitle::GetBeginSequenceCallbacks(),
        &Subtitle::GetEndSequenceCallbacks(),
        &DialogUI::Get()->GetCallbacks(DialogUI::eDialogBegin),
        &DialogUI::Get()->GetCallbacks(DialogUI::eDialogEnd),
    };
    for (const CallbackList* list : lists) ASSERT_FALSE(list->IsEmpty());

    WriteScript("next.lua", "heard = {}");
    Run("LoadScript('next.lua')");
    Frame();
    ASSERT_THAT(Run("return heard ~= nil"), ElementsAre("true"));
    for (const CallbackList* list : lists) EXPECT_TRUE(list->IsEmpty());
    EXPECT_EQ(RenderDevice::GetRolledOnCallback(), "");
    EXPECT_EQ(RenderDevice::GetRolledOffCallback(), "");
    EXPECT_TRUE(DialogUI::Get()->GetCallbacks(DialogUI::eItemBegin).IsEmpty());
    EXPECT_FALSE(DialogUI::Get()->CallDlgTest("x", "y"));
    Run("DialogRun('talk', 'greeting')");
    Frames(3);
    EXPECT_TRUE(DialogManager::Get().IsAnyRunning());
    EXPECT_THAT(Heard(), ElementsAre(""));
}

TEST_F(DialogFunctions, CallbackSettersReplaceOrAddAndBindTheFunctionOfTheMoment) {
    // A begin callback that replaces its own list finishes this call; the new one hears the next begin.
    Run("function OnBegin(id) table.insert(heard, 'first' .. id) DialogUISetDlgBeginCallback('Later') end "
        "function Later(id) table.insert(heard, 'later' .. id) end "
        "DialogUISetDlgBeginCallback('OnBegin') DialogUISetNewChoiceCallback('Nobody') "
        "DialogUISetItemBeginCallback('OnItem') DialogUISetItemBeginCallback('OnItem')");
    EXPECT_EQ(DialogUI::Get()->GetCallbacks(DialogUI::eItemBegin).GetSize(), 2);
    Run("DialogRun('talk', 'greeting')");
    Frame();
    // The callback keeps the function that the global held when it was set.
    Run("Later = Hear('redefined') DialogRun('talk', 'greeting')");
    Frame();
    // The new dialog begins before the stopped one is removed, in the same step.
    EXPECT_THAT(Heard(), ElementsAre("first1 later2 end1"));
    Run("DialogSelectChoice(2, 2)");
    EXPECT_THAT(Heard(), ElementsAre("first1 later2 end1 item2 item2"));
}

TEST_F(DialogFunctions, ScriptsSteerTheBranchesAndMayEndEverythingFromACallback) {
    Run("id = DialogRun('talk', 'greeting')");
    Frame();
    EXPECT_THAT(
        Run("return DialogJumpToBranch(nil, ''), DialogJumpToBranch(nil, 'later'), DialogGetNumChoices(1)"),
        ElementsAre("false", "true", "2"));
    Frame();
    EXPECT_THAT(Run("return DialogGetNumChoices(1), DialogGetChoiceName(1, 1)"), ElementsAre("1", "again"));

    // An exchange that the item played before is told of by its id.
    Run("function Repeated(exchange) table.insert(heard, 'repeated' .. exchange) end "
        "DialogSetExchangeRepeatedCallback('Repeated') heard = {}");
    for (int time = 0; time < 2; ++time) {
        Run("DialogSelectChoice(1, 1)");
        EXPECT_TRUE(FramesUntil("DialogGetNumChoices(1) == 1"));
    }
    EXPECT_THAT(Heard(), ElementsAre("choice1 repeated3 choice1"));

    // DialogSetBranch goes back to the start; an item's begin callback may end every conversation at once.
    Run("DialogSetBranch(nil, 'greeting', 'start') "
        "function Clear(id) SceneRemoveAll() end DialogUISetItemBeginCallback('Clear')");
    Frame();
    EXPECT_THAT(Run("return DialogGetNumChoices(1), DialogSelectChoice(1, 2), DialogIsRunning()"),
                ElementsAre("2", "true", "false"));
    Frame();
    EXPECT_THAT(Run("return DialogRun('talk', 'greeting')"), ElementsAre("2"));
}

// A jump asked for while an item plays waits for the item's end; a branch whose last choice is spent ends the
// conversation once that choice has played.
TEST_F(DialogFunctions, AJumpWaitsForThePlayingItemAndASpentBranchEndsTheConversation) {
    DialogResource& talk = *mhTalk.GetObject();
    const DialogBranch& later = *talk.FindBranch(*talk.FindDialog("Greeting"), "later");
    talk.Get<DialogItem>(later.mItems[0])->mPlaybackMode.mVal = DialogItem::eSequentialDieOff;
    Run("DialogRun('talk', 'greeting')");
    Frame();
    EXPECT_THAT(Run("return DialogSelectChoice(1, 1), DialogJumpToBranch(1, 'later')"),
                ElementsAre("true", "true"));
    Frame();
    EXPECT_EQ(NewestLine(), "11.langres");
    EXPECT_TRUE(FramesUntil([] { return NewestLine() == "12.langres"; }));
    EXPECT_TRUE(FramesUntil("DialogGetNumChoices(1) == 1"));
    EXPECT_THAT(Run("return DialogGetChoiceName(1, 1)"), ElementsAre("again"));

    // "again" plays once, and then nothing is left to choose.
    Run("heard = {} DialogSelectChoice(1, 1)");
    EXPECT_TRUE(FramesUntil("not DialogIsRunning(1)"));
    EXPECT_THAT(Heard(), ElementsAre("end1"));
}

// A jump to a branch that the dialog lacks ends the conversation, and says so.
TEST_F(DialogFunctions, AJumpToABranchThatTheDialogLacksEndsTheConversation) {
    Run("DialogRun('talk', 'greeting')");
    Frame();
    EXPECT_THAT(Run("return DialogJumpToBranch(1, 'nowhere')"), ElementsAre("true"));
    EXPECT_TRUE(FramesUntil("not DialogIsRunning(1)"));
    EXPECT_THAT(Heard(), ElementsAre("begin1 choice1 end1"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Dialog \"Greeting\" cannot jump to branch \"nowhere\"\n"));
}

// A choice shows its item's picture, and a solo item whose exchange plays a chore tells that chore.
TEST_F(DialogFunctions, AChoiceGivesItsPictureAndASoloItemTheChoreThatItPlays) {
    RegisterRenderTypes();
    RegisterChoreTypes();
    CacheNew<K3Texture>("wave.d3dtx");
    CacheNew<Chore>("mumble.chore").GetObject()->mLength = 5.0f;
    DialogResource& talk = *mhTalk.GetObject();
    const DialogBranch& start = *talk.FindBranch(*talk.FindDialog("Greeting"), "start");
    talk.Get<DialogItem>(start.mItems[0])->mhTexture = Handle<K3Texture>("wave.d3dtx");
    DialogItem& mutter = *talk.FindItem("mutter");
    mutter.GetExchange(0)->mhChore = Handle<Chore>("mumble.chore");

    Run("id = DialogRun('talk', 'greeting') solo = DialogRun('talk', 'mutter')");
    Frame();
    EXPECT_THAT(Run("return ResourceGetName(DialogGetChoiceTexture(id, 1)), DialogGetChoiceTexture(id, 2),"
                    " ResourceGetName(DialogGetSoloItemChore(solo)), DialogGetSoloItemChore(id)"),
                ElementsAre("wave.d3dtx", "nil", "mumble.chore", "nil"));
}

// The arguments choose the instance, the dialog and its branch, and the lines that a call answers for.
TEST_F(DialogFunctions, ArgumentsChooseTheInstanceTheDialogAndTheBranch) {
    DialogResource& talk = *mhTalk.GetObject();
    DialogDialog& other = talk.AddDialog("Other");
    talk.AddLine(talk.AddExchange(talk.AddItem(talk.AddBranch(other, "first"), "one"), "x"), 14);
    talk.AddLine(talk.AddExchange(talk.AddItem(talk.AddBranch(other, "second"), "[aside] two"), "y"), 14);
    DialogItem& hum = talk.AddSoloItem("Hum");
    hum.mUserData = Symbol("hush");
    talk.AddLine(talk.AddExchange(hum, "hum"), 13);
    talk.AddSoloItem("Empty");

    // A start that fails yields for one step.
    Run("ThreadStart(function() DialogRunAndWait('talk', 'nobody') failed = true end)");
    EXPECT_THAT(Run("return failed"), ElementsAre("nil"));
    Frame();
    EXPECT_THAT(Run("return failed"), ElementsAre("true"));

    EXPECT_THAT(
        Run("local hum = DialogRun('talk', 'hum') return DialogIsSoloItemCutscene(hum), DialogStop(hum)"),
        ElementsAre("false", "true"));
    const std::pair<std::string, std::vector<String>> cases[] = {
        {"DialogIsRunning(99), DialogIsRunning()", {"false", "true"}},
        {"DialogExists('talk', 'other'), SymbolStringCompare(DialogGetSoloItemUserdata('talk', 'hum'), "
         "'hush')",
         {"true", "true"}},
        // A solo item without exchanges is there, but not to be played.
        {"DialogExists('talk', 'empty'), DialogExists('talk', 'empty', true)", {"true", "false"}},
        {"DialogSelectChoice(id, 1)", {"true"}},
        // Without one id, or with -1, the controller is the active dialog's.
        {"DialogGetCurPlaybackController(-1) == DialogGetCurPlaybackController(id)", {"true"}},
        {"DialogGetCurPlaybackController(99, 0) == DialogGetCurPlaybackController(id), "
         "DialogGetCurPlaybackController(99)",
         {"true", "nil"}},
    };
    Run("id = DialogRun('talk', 'greeting')");
    Frame();
    for (const auto& [command, results] : cases) EXPECT_THAT(Run("return " + command), results) << command;
    ASSERT_EQ(NewestLine(), "11.langres");
    // -1 advances every instance's line.
    Run("DialogAdvanceCurrentLine(-1)");
    Frame();
    EXPECT_EQ(NewestLine(), "12.langres");

    // A cutscene is one while it waits to start and while it plays.
    EXPECT_THAT(Run("solo = DialogRun('talk', 'mutter') return DialogIsSoloItemCutscene(solo)"),
                ElementsAre("true"));
    Frame();
    EXPECT_THAT(Run("return DialogIsSoloItemRunning(solo), DialogIsSoloItemCutscene(solo)"),
                ElementsAre("true", "true"));
    EXPECT_THAT(Run("return DialogGetPlaybackController(solo, 0) ~= DialogGetPlaybackController(solo)"),
                ElementsAre("true"));
    // A dialog that the instance has not run begins in the branch named; a choice's name keeps its brackets.
    EXPECT_THAT(Run("return DialogContinue(id, 'Other', 'second')"), ElementsAre("true"));
    Frame();
    EXPECT_THAT(Run("return DialogGetInstanceActiveDlgName(id), DialogGetChoiceName(id, 1)"),
                ElementsAre("Other", "[aside] two"));
    // One that it ran goes on where it was, in the branch of its choices that it had reached: the branch
    // named is not used.
    EXPECT_THAT(Run("return DialogContinue(id, 'greeting', 'later')"), ElementsAre("true"));
    Frame();
    ASSERT_TRUE(FramesUntil("DialogGetChoiceName(id, 1) ~= ''"));
    EXPECT_THAT(Run("return DialogGetInstanceActiveDlgName(id), DialogGetChoiceName(id, 1)"),
                ElementsAre("Greeting", "bye"));

    Run("TimedTextUseCreateChores()");
    EXPECT_TRUE(DialogManager::Get().mTimedTextOptions.Has(TimedTextOptions::kUseCreateChores));
}

// A script may read a resource again while it plays, between frames or from a callback: what plays it ends.
TEST_F(DialogFunctions, ConversationsEndWhenTheResourceThatTheyPlayIsReadAgain) {
    WriteResource("talk.dlg", *mhTalk.GetObject());
    Run("DialogRun('talk', 'greeting') DialogRun('talk', 'mutter')");
    Frame();
    Run("DialogSelectChoice(1, 1) heard = {}");
    Frame();
    EXPECT_THAT(Run("return Revert('talk.dlg'), DialogIsSoloItemCutscene(2), DialogGetChoiceDispText(1, 1)"),
                ElementsAre("true", "false", ""));
    Frame();
    EXPECT_THAT(Run("return DialogIsRunning()"), ElementsAre("false"));
    EXPECT_THAT(Heard(), ElementsAre("end1 end2"));

    Run("function ReadAgain(id) Revert('talk.dlg') end DialogUISetItemBeginCallback('ReadAgain') heard = {} "
        "DialogRun('talk', 'greeting')");
    Frame();
    Run("DialogSelectChoice(3, 1)");
    Frame();
    EXPECT_THAT(Run("return DialogIsRunning()"), ElementsAre("false"));
    EXPECT_THAT(Heard(), ElementsAre("begin3 choice3 end3"));

    // A start that waits for the manager's step plays what was read.
    Run("DialogUISetItemBeginCallback('') heard = {} DialogRun('talk', 'greeting') Revert('talk.dlg')");
    Frame();
    EXPECT_THAT(Run("return DialogIsRunning(4), DialogGetNumChoices(4), DialogGetChoiceDispText(4, 2)"),
                ElementsAre("true", "2", "Goodbye"));
    EXPECT_THAT(Heard(), ElementsAre("begin4 choice4"));
}

// The game's lines may load as a choice's text is read from them, and the loading call's script may read the
// dialogs again meanwhile: the text is read all the same.
TEST_F(DialogFunctions, AChoicesTextIsReadWhenItsLinesLoadAndTheDialogsAreReadAgain) {
    WriteResource("talk.dlg", *mhTalk.GetObject());
    Run("DialogRun('talk', 'greeting')");
    Frame();
    Run("Unload('english.langdb')");
    const LoadingCallScope loading(mCache, "reverted = Revert('talk.dlg')");
    EXPECT_THAT(Run("return DialogGetChoiceDispText(1, 2), reverted"), ElementsAre("Goodbye", "true"));
}

// A proxy that lives in dialogs that the loading call reads again as the game's lines load for it gives the
// text back all the same, and writes nothing into the element that has gone.
TEST_F(DialogFunctions, AProxyGivesItsTextWhenItsLinesLoadAndTheDialogsThatHoldItAreReadAgain) {
    WriteResource("talk.dlg", *mhTalk.GetObject());
    LanguageResourceProxy& proxy = mhTalk.GetObject()->FindText("Sign")->GetLangResProxy();
    Run("Unload('english.langdb')");
    const LoadingCallScope loading(mCache, "reverted = Revert('talk.dlg')");
    EXPECT_EQ(proxy.GetText(true), "[softly] Hello");
    EXPECT_THAT(Run("return reverted"), ElementsAre("true"));
}

// The rules of an item's exchanges may load the game's logic set as they are tested, and the loading call's
// script may read the dialogs again: the call waits for the next load, and the item is found meanwhile.
TEST_F(DialogFunctions, ASoloItemIsFoundWhenTheLoadOfItsExchangesLogicWouldReadTheDialogsAgain) {
    DialogItem& mutter = MutterBesideALogicSet("met.prop", "Met", true);
    Rule& rule = mutter.GetExchange(0)->mRule;
    rule.SetLogicProps(Handle<PropertySet>("met.prop"));
    rule.mConditions.GetItem("", true)->Set(Symbol("Met"), true);
    const LoadingCallScope loading(mCache, "reverted = Revert('talk.dlg')");
    EXPECT_EQ(mhTalk.GetObject()->FindItem("Mutter", true), &mutter);
    EXPECT_TRUE(Handle<PropertySet>("met.prop").IsLoaded());
    EXPECT_THAT(Run("return reverted"), ElementsAre("nil"));
    Run("Unload('english.langdb')");
    EXPECT_TRUE(LanguageDatabase::GetGameDatabase().GetObject());
    EXPECT_THAT(Run("return reverted"), ElementsAre("true"));
}

// The actions of an item's exchange and of the item may load the game's logic set as they run at the
// exchange's end, and the loading call's script may read the dialogs again.
TEST_F(DialogFunctions, AnItemEndsWhenTheLoadOfItsActionsLogicWouldReadTheDialogsAgain) {
    DialogItem& mutter = MutterBesideALogicSet("acts.prop", "Muttered", false);
    for (Rule* rule : {&mutter.GetExchange(0)->mRule, &mutter.mRule}) {
        rule->SetLogicProps(Handle<PropertySet>("acts.prop"));
        rule->mActions.GetItem("", true)->Set(Symbol("Muttered"), true);
    }
    Run("DialogRun('talk', 'mutter')");
    Frame();
    ASSERT_THAT(Run("return DialogIsRunning()"), ElementsAre("true"));
    const LoadingCallScope loading(mCache, "reverted = Revert('talk.dlg')");
    EXPECT_TRUE(FramesUntil("not DialogIsRunning()"));
    const Handle<PropertySet> changed("acts.prop");
    ASSERT_TRUE(changed.IsLoaded());
    EXPECT_TRUE(changed.GetObject()->Get<bool>(Symbol("Muttered")));
}

// A subtitle's create callback may read the lines again: the line goes on to its voice from the lines read.
TEST_F(DialogFunctions, ALineGoesOnWhenItsCreateCallbackReadsTheLinesAgain) {
    Run("made = 0 function Made(id) made = made + 1 Revert('english.langdb') end "
        "SubtitleSetCreateCallback('Made') DialogRun('talk', 'greeting')");
    Frame();
    Run("DialogSelectChoice(1, 1)");
    EXPECT_EQ(NewestLine(), "11.langres");
    EXPECT_TRUE(FramesUntil([] { return NewestLine() == "12.langres"; }));
    EXPECT_THAT(Run("return made, DialogIsRunning(1)"), ElementsAre("2", "true"));
}

}  // namespace
}  // namespace kestrune
