#include <set>

#include "api/script_groups.h"
#include "chore/chore_inst.h"
#include "dlg/nodes/dlg_node_chooser.h"
#include "dlg/nodes/dlg_node_chore.h"
#include "dlg/nodes/dlg_node_jump.h"
#include "dlg/nodes/dlg_node_logic.h"
#include "dlg/nodes/dlg_node_script.h"
#include "dlg/nodes/dlg_node_wait.h"
#include "dlg/run/dlg_manager.h"
#include "dlg/run/dlg_node_instance_choices.h"
#include "dlg/run/dlg_node_instance_sequencer.h"
#include "dlg_fixture.h"
#include "platform/clock.h"
#include "script/script_manager.h"
#include "support/growth.h"
#include "support/script_fixture.h"
#include "support/stream_files.h"

namespace kestrune {
namespace {

using testing::HasSubstr;

constexpr Symbol kDoor{"door"};

class DlgRun : public DlgFixture {
protected:
    DlgRun() {
        platform::SetClockStep(500);
        mhDlg = CacheNew<Dlg>("run.dlog");
        Dlg& dlg = *mhDlg.GetObject();
        dlg.mDefFolderID = dlg.AddFolder(Symbol("Default")).GetID();
        mStart = dlg.CreateNode(Factory(10), true, DlgObjID::kNull, true);
        mLast = mStart;
        GetOrCreatePropertySet(DlgContext::kAllDlgStateProp)
            .GetObject()
            ->mPropertyFlags.Set(PropertySet::kRuntime);
    }
    ~DlgRun() override {
        DlgManager::Get()->StopAllInstances();
        PlaybackController::CompleteAll();
        PlaybackController::DeleteUnreferenced();
        platform::SetClockStep(std::nullopt);
    }

    static DlgNodeFactory Factory(int typeID) { return DlgNodeClassInfo::FindByTypeID(typeID)->mpCreateNode; }
    Dlg& TheDlg() { return *mhDlg.GetObject(); }

    // A node of the kind at the end of the chain.
    template <class Kind = DlgNode>
    Kind& Then(int typeID) {
        DlgNode* node = TheDlg().CreateNode(Factory(typeID), false, DlgObjID::kNull, true);
        EXPECT_TRUE(TheDlg().MoveNodes(node->GetID(), node->GetID(), mLast->GetID(), DlgObjID::kNull));
        mLast = node;
        return static_cast<Kind&>(*node);
    }

    int Start() {
        return Manager().StartInstance(DlgContext(mhDlg, DlgContext::eModeRun), mStart->GetID(), true);
    }
    static DlgManager& Manager() { return *DlgManager::Get(); }
    static void Frame() {
        platform::StepClock();
        PlaybackController::UpdateAll(0.5f, 0.5f);
        Manager().PeriodicCall();
    }

    // A Logic node in a chain of its own that moves the counter from `from` to `from` + 1.
    DlgNodeLogic& Step(int from) {
        auto& logic =
            static_cast<DlgNodeLogic&>(*TheDlg().CreateNode(Factory(7), false, DlgObjID::kNull, true));
        logic.mRule.mConditions.GetItem("", true)->Set(kCounter, from);
        logic.mRule.mActions.GetItem("", true)->Set(kCounter, from + 1);
        return logic;
    }
    static int Counter() { return RuntimeGameLogic::GetProps().GetObject()->Get<int>(kCounter); }
    static void SetCounter(int value) { RuntimeGameLogic::GetProps().GetObject()->Set(kCounter, value); }
    static constexpr Symbol kCounter{"counter"};

    Handle<Dlg> mhDlg;
    DlgNode* mStart;
    DlgNode* mLast;
};

TEST_F(DlgRun, ARunPassesItsNodesAndEndsAtAnExit) {
    Then(11);
    Then(4);
    Then(5);
    static std::vector<int> stopped;
    stopped.clear();
    Manager().mInstanceStoppedCallbacks.Add(MakeCallback(+[](int id) { stopped.push_back(id); }));
    const int id = Start();
    ASSERT_NE(id, -1);
    ASSERT_TRUE(Manager().GetInstance(id));
    EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), mLast);
    Frame();
    EXPECT_FALSE(Manager().GetInstance(id));
    EXPECT_EQ(stopped, std::vector<int>{id});
    Manager().mInstanceStoppedCallbacks.Clear();
}

TEST_F(DlgRun, AnUnknownStartNodeStartsNothing) {
    int calls = 0;
    static int* counter = nullptr;
    counter = &calls;
    Manager().mInstanceStartedCallbacks.Add(MakeCallback(+[](int) { ++*counter; }));
    EXPECT_EQ(Manager().StartInstance(DlgContext(mhDlg, DlgContext::eModeRun), Id("nobody"), true), -1);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(Manager().GetInstances().empty());
    Manager().mInstanceStartedCallbacks.Clear();
}

TEST_F(DlgRun, ARunStartedByNameBeginsAtTheNodeOfThatName) {
    Then(11);
    DlgNode& exit = Then(5);
    exit.mName = Symbol("farewell");
    const DlgContext context(mhDlg, DlgContext::eModeRun);
    const int id = Manager().StartInstanceByName(context, Symbol("farewell"), true);
    ASSERT_NE(id, -1);
    ASSERT_TRUE(Manager().GetInstance(id) && Manager().GetInstance(id)->GetCurrentNodeInstance());
    EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), &exit);
    EXPECT_EQ(Manager().StartInstanceByName(context, Symbol("nobody"), true), -1);
    EXPECT_EQ(Manager().StartInstanceByName(DlgContext(Handle<Dlg>(), DlgContext::eModeRun),
                                            Symbol("farewell"), true),
              -1);
    EXPECT_EQ(Manager().GetInstances().size(), 1u);
}

TEST_F(DlgRun, AChainThatLoopsThroughInstantNodesEndsWithinOneUpdate) {
    DlgNode& text = Then(11);
    text.mNext.mDlgObjID = mStart->GetID();
    mStart->mPrev.mDlgObjID = text.GetID();
    const int id = Start();
    ASSERT_NE(id, -1);
    EXPECT_FALSE(Manager().GetInstance(id)->IsRunning());
    Frame();
    EXPECT_TRUE(Manager().GetInstances().empty());
}

// A run notes the nodes that it enters in an update in a set, so that a chain of sixteen times the instant
// nodes, which one update runs through, takes some twenty times as long, where a search of the nodes entered
// made it two hundred times: a chain of 60,000 nodes held its frame for a second.
TEST_F(DlgRun, AChainOfInstantNodesCostsItsLengthAndNotItsSquare) {
    const auto seconds = [&](int length) {
        DlgNode* start = TheDlg().CreateNode(Factory(10), true, DlgObjID::kNull, true);
        DlgNode* last = start;
        for (int i = 0; i <= length; ++i) {
            DlgNode* node = TheDlg().CreateNode(Factory(i < length ? 11 : 5), false, DlgObjID::kNull, true);
            last->mNext.mDlgObjID = node->GetID();
            node->mPrev.mDlgObjID = last->GetID();
            last = node;
        }
        int id = -1;
        const double taken = SecondsOf([&] {
            id = Manager().StartInstance(DlgContext(mhDlg, DlgContext::eModeRun), start->GetID(), true);
        });
        const DlgInstance* run = Manager().GetInstance(id);
        const DlgNodeInstance* reached = run ? run->GetCurrentNodeInstance() : nullptr;
        EXPECT_EQ(reached ? reached->GetNode() : nullptr, last);
        Frame();
        EXPECT_TRUE(Manager().GetInstances().empty());
        // Nodes are referred to weakly through a table of a fixed size, which the runs must not fill.
        EXPECT_TRUE(TheDlg().DeleteChainFrom(start->GetID(), true));
        return taken;
    };
    EXPECT_LT(GrowthOfSeconds(2000, 32000, seconds), 40);
}

TEST_F(DlgRun, ALoopThroughAJumpTakesAFrameATurn) {
    auto& jump = Then<DlgNodeJump>(6);
    jump.mJumpToLink.mDlgObjID = mStart->GetID();
    const int id = Start();
    for (int frame = 0; frame < 5; ++frame) {
        Frame();
        ASSERT_TRUE(Manager().GetInstance(id));
        EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), &jump);
    }
}

TEST_F(DlgRun, AJumpByNameReachesItsNodeInTheNextFrame) {
    auto& jump = Then<DlgNodeJump>(6);
    DlgNode& target = *TheDlg().CreateNode(Factory(12), true, DlgObjID::kNull, true);
    target.mName = Symbol("there");
    jump.mJumpToName = Symbol("there");
    // The wait holds for ever, with a condition of no time that is never given input.
    static_cast<DlgNodeWait&>(target).AddCondition(std::make_unique<DlgConditionInput>());
    const int id = Start();
    EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), &jump);
    Frame();
    EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), &target);

    // A run can start at a node by name too.
    DlgInstance byName(DlgContext(mhDlg, DlgContext::eModeRun), Symbol("there"));
    byName.Start();
    ASSERT_TRUE(byName.IsRunning());
    EXPECT_EQ(byName.GetCurrentNodeInstance()->GetNode(), &target);
}

TEST_F(DlgRun, AnExitPostedWithAJumpWins) {
    DlgInstance instance(DlgContext(mhDlg, DlgContext::eModeRun), mStart->GetID());
    instance.Start();
    instance.GetRequests()
        .Add(DlgContextRequest::eRequestJump, DlgContextRequest::kJumpPriority)
        .mArgs.Set(kJumpToNodeIdSymbol, mStart->GetID());
    instance.GetRequests().Add(DlgContextRequest::eRequestExit, DlgContextRequest::kExitPriority);
    instance.ProcessRequests();
    EXPECT_FALSE(instance.IsRunning());
    EXPECT_FALSE(instance.GetRequests().Front());
}

TEST_F(DlgRun, AWaitHoldsUntilItsTimeHasPassed) {
    auto& wait = Then<DlgNodeWait>(12);
    auto time = std::make_unique<DlgConditionTime>();
    time->mSeconds = 1.0f;
    wait.AddCondition(std::move(time));
    Then(11);
    const int id = Start();
    Frame();
    ASSERT_TRUE(Manager().GetInstance(id));
    EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), &wait);
    Frame();
    EXPECT_FALSE(Manager().GetInstance(id));
}

// A run goes on when the cache lets go of all it may: its node instances reach their nodes only weakly, so
// the dialog under it stays loaded.
TEST_F(DlgRun, ARunsDialogStaysLoadedWhileItRuns) {
    auto& wait = Then<DlgNodeWait>(12);
    auto time = std::make_unique<DlgConditionTime>();
    time->mSeconds = 1.0f;
    wait.AddCondition(std::move(time));
    Then<DlgNodeLogic>(7).mRule.mActions.GetItem("", true)->Set(kDoor, true);
    PropertySet& runtime = *RuntimeGameLogic::GetProps().GetObject();
    runtime.Set(kDoor, false);
    WriteResource("talk.dlog", TheDlg());
    const Handle<Dlg> talk("talk.dlog");
    const int id = Manager().StartInstance(DlgContext(talk, DlgContext::eModeRun), mStart->GetID(), true);
    Frame();
    ASSERT_TRUE(Manager().GetInstance(id));

    mCache.UnloadAllUnloadable();
    for (int frame = 0; frame < 3 && Manager().GetInstance(id); ++frame) Frame();
    EXPECT_FALSE(Manager().GetInstance(id));
    EXPECT_TRUE(runtime.Get<bool>(kDoor));
}

TEST_F(DlgRun, ALogicNodePerformsItsActionsWhenItsConditionsHold) {
    auto& logic = Then<DlgNodeLogic>(7);
    logic.mRule.mConditions.GetItem("", true)->Set(kDoor, false);
    logic.mRule.mActions.GetItem("", true)->Set(kDoor, true);
    logic.mRule.mElse.GetItem("", true)->Set(kDoor, false);
    PropertySet& runtime = *RuntimeGameLogic::GetProps().GetObject();
    runtime.Set(kDoor, false);
    (void)Start();
    EXPECT_TRUE(runtime.Get<bool>(kDoor));
    (void)Start();
    EXPECT_TRUE(runtime.Get<bool>(kDoor));
}

TEST_F(DlgRun, AScriptNodeRunsItsLineOnceAndTheRunGoesOnAlsoWhenTheLineFails) {
    Then<DlgNodeScript>(8).mScriptText = "visits = (visits or 0) + 1";
    Then(8);
    Then<DlgNodeScript>(8).mScriptText = "error('broken')";
    DlgNode& exit = Then(5);
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    ScriptManager::Init();
    const int id = Start();
    ASSERT_TRUE(Manager().GetInstance(id) && Manager().GetInstance(id)->GetCurrentNodeInstance());
    EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), &exit);
    EXPECT_THAT(ScriptManager::ExecuteCommand("return visits"), testing::ElementsAre("1"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("broken"));
    // A dry run passes the node without running its line.
    EXPECT_NE(Manager().StartInstance(DlgContext(mhDlg, DlgContext::eModeDryRun), mStart->GetID(), true), -1);
    EXPECT_THAT(ScriptManager::ExecuteCommand("return visits"), testing::ElementsAre("1"));
    Manager().StopAllInstances();
    ScriptManager::Shutdown();
}

// In a dry run the nodes that act have no effect and hold nothing: the run passes them all in one update.
TEST_F(DlgRun, ADryRunPassesEveryNodeThatActsWithoutItsEffect) {
    PropertySet& runtime = *RuntimeGameLogic::GetProps().GetObject();
    runtime.Set(kDoor, false);
    auto& logic = Then<DlgNodeLogic>(7);
    logic.mRule.mActions.GetItem("", true)->Set(kDoor, true);
    Then<DlgNodeWait>(12).AddCondition(std::make_unique<DlgConditionInput>());
    Handle<Chore> chore = CacheNew<Chore>("dry.chore");
    chore.GetObject()->mLength = 1.0f;
    Then<DlgNodeChore>(3).mChore = chore;
    Then(5);
    const int id = Manager().StartInstance(DlgContext(mhDlg, DlgContext::eModeDryRun), mStart->GetID(), true);
    ASSERT_NE(id, -1);
    EXPECT_FALSE(Manager().GetInstance(id) && Manager().GetInstance(id)->IsRunning());
    EXPECT_FALSE(runtime.Get<bool>(kDoor));
    EXPECT_TRUE(ChoreInst::GetAll().IsEmpty());
}

TEST_F(DlgRun, TheSweepRemovesTheVeryInstanceThatFinished) {
    const DlgContext context(mhDlg, DlgContext::eModeRun);
    auto& wait = Then<DlgNodeWait>(12);
    wait.AddCondition(std::make_unique<DlgConditionInput>());
    DlgNode& quick = *TheDlg().CreateNode(Factory(11), true, DlgObjID::kNull, true);
    // Two instances of one context share its id; the one that waits was started first.
    const int id = Manager().StartInstance(context, mStart->GetID(), true);
    EXPECT_EQ(Manager().StartInstance(context, quick.GetID(), true), id);
    Frame();
    ASSERT_EQ(Manager().GetInstances().size(), 1u);
    EXPECT_TRUE(Manager().GetInstances()[0]->IsRunning());

    Manager().RequestStop(id, false);
    EXPECT_EQ(Manager().GetInstances().size(), 1u);
    Frame();
    EXPECT_TRUE(Manager().GetInstances().empty());
}

TEST_F(DlgRun, AChoreNodeHoldsTheRunUntilItsChoreCompletes) {
    Handle<Chore> chore = CacheNew<Chore>("wave.chore");
    chore.GetObject()->mLength = 1.0f;
    auto& node = Then<DlgNodeChore>(3);
    node.mChore = chore;
    Then(11);
    const int id = Start();
    ASSERT_TRUE(Manager().GetInstance(id));
    EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), &node);
    int frames = 0;
    while (Manager().GetInstance(id) && frames < 10) {
        Frame();
        ++frames;
    }
    EXPECT_GE(frames, 2);
    EXPECT_LT(frames, 10);

    // A stopped run stops the chore that its node plays.
    node.mLooping = true;
    const int again = Start();
    Manager().GetInstance(again)->GetCurrentNodeInstance()->RequestStop();
    Frame();
    EXPECT_FALSE(Manager().GetInstance(again));
    // Nothing can play the stopped chore again: its instance goes with it.
    Frame();
    PlaybackController::DeleteUnreferenced();
    EXPECT_TRUE(ChoreInst::GetAll().IsEmpty());
}

TEST_F(DlgRun, AChoreNodePassesAChoreThatDoesNotLoadAndFadesInOneThatAsksForIt) {
    auto& missing = Then<DlgNodeChore>(3);
    missing.mChore = Handle<Chore>("missing.chore");
    auto& faded = Then<DlgNodeChore>(3);
    Handle<Chore> chore = CacheNew<Chore>("faded.chore");
    chore.GetObject()->mLength = 1.0f;
    chore.GetObject()->mbChoreBackgroundFade = true;
    faded.mChore = chore;
    Then(11);
    const int id = Start();
    ASSERT_TRUE(Manager().GetInstance(id));
    EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), &faded);
    ASSERT_EQ(ChoreInst::GetAll().GetSize(), 1);
    const PlaybackController& controller = *ChoreInst::GetAll().GetHead()->GetController();
    EXPECT_TRUE(controller.mFlags.Has(PlaybackController::kFadingIn));
    EXPECT_LT(controller.mContribution, 1.0f);
}

// The chore's load may run the loading call, whose script may read the dialog again: the chore plays as the
// node gave it, and holds the run until it completes.
TEST_F(DlgRun, AChoreNodeWhoseDialogTheLoadingCallReadsAgainPlaysItsChore) {
    Chore wave;
    wave.mLength = 1.0f;
    WriteResource("wave.chore", wave);
    auto& node = Then<DlgNodeChore>(3);
    node.mChore = Handle<Chore>("wave.chore");
    node.mPriority = 7;
    Then(11);
    WriteResource("run.dlog", TheDlg());
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    ScriptManager::Init();
    {
        const LoadingCallScope loading(mCache, "reverted = Revert('run.dlog')");
        const int id = Start();
        EXPECT_THAT(ScriptManager::ExecuteCommand("return reverted"), testing::ElementsAre("true"));
        ASSERT_EQ(ChoreInst::GetAll().GetSize(), 1);
        EXPECT_EQ(ChoreInst::GetAll().GetHead()->GetController()->mPriority, 7);
        ASSERT_TRUE(Manager().GetInstance(id));
        for (int frame = 0; frame < 10 && Manager().GetInstance(id); ++frame) Frame();
        EXPECT_FALSE(Manager().GetInstance(id));
    }
    ScriptManager::Shutdown();
}

// A chore node that a run lets go of, as an exit or a jump does, leaves its chore to play on to its end; a
// looping chore has none, and went on playing for ever, held by its own instance.
TEST_F(DlgRun, AChoreLeftByTheRunPlaysOnToItsEndAndALoopingOneEnds) {
    Handle<Chore> chore = CacheNew<Chore>("wave.chore");
    chore.GetObject()->mLength = 1.0f;
    auto& node = Then<DlgNodeChore>(3);
    node.mChore = chore;
    for (const bool looping : {false, true}) {
        SCOPED_TRACE(looping);
        node.mLooping = looping;
        const int id = Start();
        ASSERT_EQ(ChoreInst::GetAll().GetSize(), 1);
        Manager().StopInstance(id);
        Frame();
        EXPECT_EQ(ChoreInst::GetAll().GetSize(), looping ? 0 : 1);
        for (int frame = 0; frame < 4; ++frame) Frame();
        EXPECT_TRUE(ChoreInst::GetAll().IsEmpty());
    }
    EXPECT_TRUE(PlaybackController::GetAll().IsEmpty());
}

// A chore that pauses at its end never completes, and the run waited on it for ever.
TEST_F(DlgRun, AChoreNodeWhoseChorePausesAtItsEndLetsTheRunGoOn) {
    Handle<Chore> chore = CacheNew<Chore>("hold.chore");
    chore.GetObject()->mLength = 1.0f;
    chore.GetObject()->mbEndPause = true;
    Then<DlgNodeChore>(3).mChore = chore;
    Then(11);
    const int id = Start();
    for (int frame = 0; frame < 10 && Manager().GetInstance(id); ++frame) Frame();
    EXPECT_FALSE(Manager().GetInstance(id));
}

TEST_F(DlgRun, AChooserRunsTheFirstOptionThatHoldsAndIsDoneAfterItsChain) {
    auto& chooser = Then<DlgNodeChooser>(2);
    const auto option = [&](int value) -> DlgChooserOption& {
        auto& logic =
            static_cast<DlgNodeLogic&>(*TheDlg().CreateNode(Factory(7), false, DlgObjID::kNull, true));
        logic.mRule.mConditions.GetItem("", true)->Set(kDoor, false);
        logic.mRule.mActions.GetItem("", true)->Set(Symbol("ran"), value);
        auto& added = static_cast<DlgChooserOption&>(chooser.mOptions.AddNewChild(true));
        added.SetLinkID(logic.GetID());
        return added;
    };
    auto rule = std::make_unique<DlgConditionRule>();
    rule->mRule.mConditions.GetItem("", true)->Set(kDoor, true);
    option(1).AddCondition(std::move(rule));
    auto time = std::make_unique<DlgConditionTime>();
    time->mSeconds = 1.0f;
    option(2).AddCondition(std::move(time));
    option(3);
    DlgNode& after = Then(11);
    PropertySet& runtime = *RuntimeGameLogic::GetProps().GetObject();
    runtime.Set(kDoor, false);
    runtime.Set(Symbol("ran"), 0);

    const int id = Start();
    EXPECT_EQ(runtime.Get<int>(Symbol("ran")), 3);
    EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), &chooser);
    Frame();
    EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), &chooser);
    Frame();
    EXPECT_FALSE(Manager().GetInstance(id));
    (void)after;
}

// Without an option that holds, or where the first that holds leads nowhere, a Chooser runs nothing and the
// run goes on past it at once.
TEST_F(DlgRun, AChooserWithoutAnOptionThatLeadsAnywhereRunsNothing) {
    PropertySet& runtime = *RuntimeGameLogic::GetProps().GetObject();
    runtime.Set(kDoor, false);
    SetCounter(0);
    for (const bool emptyFirst : {false, true}) {
        SCOPED_TRACE(emptyFirst);
        mStart = TheDlg().CreateNode(Factory(10), true, DlgObjID::kNull, true);
        mLast = mStart;
        auto& chooser = Then<DlgNodeChooser>(2);
        for (int option = 0; option < 2; ++option) {
            auto& added = static_cast<DlgChooserOption&>(chooser.mOptions.AddNewChild(true));
            if (emptyFirst && option == 0) continue;
            // A chain that would count.
            added.SetLinkID(Step(0).GetID());
            if (emptyFirst) continue;
            auto rule = std::make_unique<DlgConditionRule>();
            rule->mRule.mConditions.GetItem("", true)->Set(kDoor, true);
            added.AddCondition(std::move(rule));
        }
        DlgNode& exit = Then(5);
        const int id = Start();
        ASSERT_TRUE(Manager().GetInstance(id) && Manager().GetInstance(id)->GetCurrentNodeInstance());
        EXPECT_EQ(Manager().GetInstance(id)->GetCurrentNodeInstance()->GetNode(), &exit);
        EXPECT_EQ(Counter(), 0);
        Manager().StopAllInstances();
    }
}

TEST_F(DlgRun, AChooserThatNestsItselfEndsTheRun) {
    auto& chooser = Then<DlgNodeChooser>(2);
    chooser.mOptions.AddNewChild(true).SetLinkID(chooser.GetID());
    // The inner visit ends its sub-dialog at once, and the outer one is done after it.
    (void)Start();
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_TRUE(Manager().GetInstances().empty());
}

// Each sub-dialog runs inside the one above it, so that Choosers and Sequencers nested in a file deeper
// than the stack would end the program: the run ends at a depth that no dialog reaches, as at a Chooser
// that nests itself. The two kinds take turns, and both count.
TEST_F(DlgRun, ChoosersAndSequencersNestedDeeperThanTheStackEndTheRun) {
    constexpr int kDepth = 50000;
    const auto nest = [](DlgNode& node) -> DlgChildSet& {
        if (auto* chooser = dynamic_cast<DlgNodeChooser*>(&node)) return chooser->mOptions;
        return static_cast<DlgNodeSequencer&>(node).mElements;
    };
    DlgNode* outer = &Then(2);
    for (int i = 1; i < kDepth; ++i) {
        DlgNode& inner = *TheDlg().CreateNode(Factory(i % 2 == 0 ? 2 : 9), false, DlgObjID::kNull, true);
        nest(*outer).AddNewChild(true).SetLinkID(inner.GetID());
        outer = &inner;
    }
    (void)Start();
    for (int frame = 0; frame < 1000 && !Manager().GetInstances().empty(); ++frame) Frame();
    EXPECT_TRUE(Manager().GetInstances().empty());
    EXPECT_THAT(mConsole.GetText(), HasSubstr("\"run.dlog\": Choosers and Sequencers are nested too deeply"));
}

// Runs of one context keep apart: a second run that reaches the Chooser that the first one is inside runs its
// option too.
TEST_F(DlgRun, EveryRunOfAContextRunsAChooserThatAnotherIsInside) {
    auto& chooser = Then<DlgNodeChooser>(2);
    auto& wait = static_cast<DlgNodeWait&>(*TheDlg().CreateNode(Factory(12), false, DlgObjID::kNull, true));
    auto time = std::make_unique<DlgConditionTime>();
    time->mSeconds = 10.0f;
    wait.AddCondition(std::move(time));
    chooser.mOptions.AddNewChild(true).SetLinkID(wait.GetID());
    const DlgContext context(mhDlg, DlgContext::eModeRun);
    for (int run = 0; run < 2; ++run)
        ASSERT_NE(Manager().StartInstance(context, mStart->GetID(), true), UID::InvalidID);
    Frame();
    ASSERT_EQ(Manager().GetInstances().size(), 2u);
    for (const auto& run : Manager().GetInstances()) {
        EXPECT_EQ(run->GetCurrentNodeInstance()->GetNode(), &chooser);
        EXPECT_EQ(run->GetCurrentNodeInstance()->GetState(), DlgNodeInstance::eStateRunning);
    }
}

// The manager runs before every other periodic object, also those made before it.
TEST_F(DlgRun, TheManagerIsTheFirstPeriodicObject) {
    struct Earlier final : Periodic {
        void PeriodicCall() override {}
    } earlier;
    DlgManager::Destroy();
    DlgManager::Create();
    EXPECT_EQ(Periodic::GetAll().GetHead(), DlgManager::Get());
}

TEST_F(DlgRun, AContextWarnsWhenItsLastingStateStaysOutOfSaveGames) {
    GetOrCreatePropertySet(DlgContext::kAllDlgStateProp)
        .GetObject()
        ->mPropertyFlags.Clear(PropertySet::kRuntime);
    mConsole.Clear();
    const DlgContext context(mhDlg, DlgContext::eModeRun);
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Warning, DlgContext created with instance properties not flagged"));
    EXPECT_TRUE(context.GetInstanceProps());
    EXPECT_EQ(DlgContext(context).miUniqueID, context.miUniqueID);
}

// Names the kind slots that were called; every node instance still arrives at VisitNodeInstance.
class SlotRecorder final : public DlgContextVisitor {
public:
    void VisitInstance(DlgInstance&) override { mSlots.emplace_back("instance"); }
    void VisitStart(DlgNodeInstanceStart& instance) override {
        mSlots.emplace_back("start");
        DlgContextVisitor::VisitStart(instance);
    }
    void VisitText(DlgNodeInstanceText& instance) override {
        mSlots.emplace_back("text");
        DlgContextVisitor::VisitText(instance);
    }
    void VisitExchange(DlgNodeInstanceExchange& instance) override {
        mSlots.emplace_back("exchange");
        DlgContextVisitor::VisitExchange(instance);
    }
    void VisitNodeInstance(DlgNodeInstance&) override { ++mVisitCount; }

    std::vector<std::string> mSlots;
};

class SlotRecorderFactory final : public DlgContextVisitorFactory {
public:
    [[nodiscard]] std::shared_ptr<DlgContextVisitor> Create() const override {
        return std::make_shared<SlotRecorder>();
    }
};

TEST_F(DlgRun, AVisitorSeesEachContextOnceThroughTheSlotOfItsKind) {
    Then(11);
    Then(4);
    Then(7);
    Then(5);
    DlgContext context(mhDlg, DlgContext::eModeRun);
    const SlotRecorderFactory factory;
    const auto recorder = std::dynamic_pointer_cast<SlotRecorder>(context.AddVisitor(factory));
    ASSERT_TRUE(recorder);
    EXPECT_FALSE(context.AddNodeFinder(factory));
    const int id = Manager().StartInstance(context, mStart->GetID(), true);
    // The exit holds the run for a frame and is not visited again.
    Frame();
    EXPECT_FALSE(Manager().GetInstance(id));
    EXPECT_EQ(recorder->mSlots, (std::vector<std::string>{"instance", "start", "text", "exchange"}));
    EXPECT_EQ(recorder->mVisitCount, 5);
}

TEST_F(DlgRun, APropertyCollectorGathersTheNodesSetsOfItsCategory) {
    constexpr Symbol kA{"a"}, kB{"b"}, kC{"c"};
    const Handle<PropertySet> parent = GetOrCreatePropertySet("collected parent.prop");
    DlgNode& first = Then(11);
    first.GetProps(1)->Set(kA, 1);
    first.GetProps(1)->Set(kB, 2);
    first.GetProps(1)->AddParent(parent);
    DlgNode& second = Then(11);
    second.GetProps(1)->Set(kB, 3);
    second.GetProps(2)->Set(kC, 4);
    (void)Then(11);

    DlgContext context(mhDlg, DlgContext::eModeRun);
    const auto all = std::dynamic_pointer_cast<DlgVisitorPropCollector>(
        context.AddVisitor(DlgVisitorPropCollectorFactory::Get()));
    const auto filtered = std::dynamic_pointer_cast<DlgVisitorPropCollector>(
        context.AddVisitor(DlgVisitorPropCollectorFactory::Get()));
    ASSERT_TRUE(all && filtered);
    filtered->mKeyFilter.Set(kB, 0);
    (void)Manager().StartInstance(context, mStart->GetID(), true);

    EXPECT_EQ(all->mVisitCount, 5);
    EXPECT_EQ(all->mCollectedProps.GetKeys(KeyScope::eLocal), (std::set<Symbol>{kA, kB}));
    EXPECT_EQ(all->mCollectedProps.Get<int>(kB), 3);
    EXPECT_EQ(all->mCollectedProps.GetParents(), std::vector<Handle<PropertySet>>{parent});
    EXPECT_EQ(filtered->mCollectedProps.GetKeys(KeyScope::eLocal), std::set<Symbol>{kB});
    EXPECT_TRUE(filtered->mCollectedProps.GetParents().empty());
}

TEST_F(DlgRun, AJumpRequestRunsItsPendingNodesAfterTheTargetsChain) {
    DlgInstance instance(DlgContext(mhDlg, DlgContext::eModeRun), mStart->GetID());
    instance.Start();
    SetCounter(0);
    DCArray<DlgObjID> pending;
    pending.Append(Step(1).GetID());
    PropertySet& args =
        instance.GetRequests().Add(DlgContextRequest::eRequestJump, DlgContextRequest::kJumpPriority).mArgs;
    args.Set(kJumpToNodeIdSymbol, Step(0).GetID());
    args.Set(kPendingNodesPostJumpSymbol, pending);
    instance.ProcessRequests();
    EXPECT_FALSE(instance.GetRequests().Front());
    EXPECT_EQ(instance.Update(), DlgInstance::eFinished);
    EXPECT_EQ(Counter(), 2);
}

class DlgChoicesRun : public DlgRun {
protected:
    // Start, the Choices node, and a Wait that never holds.
    DlgChoicesRun() : mChoices(Then<DlgNodeChoices>(1)) {
        Then<DlgNodeWait>(12).AddCondition(std::make_unique<DlgConditionInput>());
        RuntimeGameLogic::GetProps().GetObject()->Set(kDoor, false);
    }

    DlgChoice& Choice(DlgObjID chain) {
        auto& added = static_cast<DlgChoice&>(mChoices.mChoices.AddNewChild(true));
        added.SetLinkID(chain);
        return added;
    }
    static std::unique_ptr<DlgConditionTime> After(float seconds) {
        auto time = std::make_unique<DlgConditionTime>();
        time->mSeconds = seconds;
        return time;
    }
    std::vector<DlgChoiceInstance*> Offered(int id) const {
        const DlgInstance* run = Manager().GetInstance(id);
        return run ? DlgNodeInstanceChoices::CollectChoiceInstances(*run) : std::vector<DlgChoiceInstance*>();
    }
    static int InputOf(const DlgChoiceInstance& choice) {
        int input = -1;
        EXPECT_TRUE(choice.GetInputInstanceID(input));
        return input;
    }

    DlgNodeChoices& mChoices;
};

TEST_F(DlgChoicesRun, OnlyChoicesWhoseChainsHoldTheRunAreOfferedAndATakenOneRunsThePreAndPostChains) {
    DlgChoice& byInput = Choice(Step(0).GetID());
    byInput.AddCondition(std::make_unique<DlgConditionInput>());
    DlgChoice& timed = Choice(Step(10).GetID());
    timed.AddCondition(After(3.0f));
    Choice(Step(20).GetID()).GetRule()->mConditions.GetItem("", true)->Set(kDoor, true);
    Choice(DlgObjID::kNull);
    (void)mChoices.EnsurePreChoice();
    (void)mChoices.EnsurePostChoice();
    ASSERT_TRUE(mChoices.GetFirstPreChoice() && mChoices.GetFirstPostChoice());
    mChoices.GetFirstPreChoice()->SetLinkID(Step(1).GetID());
    mChoices.GetFirstPostChoice()->SetLinkID(Step(2).GetID());
    SetCounter(0);

    const int id = Start();
    const std::vector<DlgChoiceInstance*> offered = Offered(id);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0]->GetChoice(), &byInput);
    EXPECT_EQ(offered[1]->GetChoice(), &timed);
    EXPECT_EQ(Counter(), 0);
    SetInputState(InputOf(*offered[0]), true);
    // Its own chain, then the pre-choice chain, then the post-choice chain, within the next frame.
    Frame();
    EXPECT_EQ(Counter(), 3);
    EXPECT_FALSE(Manager().GetInstance(id));
    EXPECT_TRUE(CollectInputIDs(false).empty());
}

TEST_F(DlgChoicesRun, WithoutInputTheTimedChoiceIsTakenAndAChainBackToTheNodeOffersBothAgain) {
    Choice(Step(11).GetID()).AddCondition(std::make_unique<DlgConditionInput>());
    DlgNodeLogic& timedChain = Step(10);
    Choice(timedChain.GetID()).AddCondition(After(3.0f));
    auto& back = static_cast<DlgNodeJump&>(*TheDlg().CreateNode(Factory(6), false, DlgObjID::kNull, true));
    ASSERT_TRUE(TheDlg().MoveNodes(back.GetID(), back.GetID(), timedChain.GetID(), DlgObjID::kNull));
    back.mJumpToLink.mDlgObjID = mChoices.GetID();
    SetCounter(10);

    const int id = Start();
    int frames = 0;
    while (Counter() == 10 && frames < 10) {
        EXPECT_EQ(Offered(id).size(), 2u);
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(Counter(), 11);
    EXPECT_TRUE(Offered(id).empty());
    // The jump back takes a frame; the second visit offers both again, and they stay offered.
    for (int frame = 0; frame < 3; ++frame) Frame();
    const std::vector<DlgChoiceInstance*> again = Offered(id);
    ASSERT_EQ(again.size(), 2u);
    SetInputState(InputOf(*again[0]), true);
    Frame();
    EXPECT_EQ(Counter(), 12);
}

TEST_F(DlgChoicesRun, StoppingTheRunWithdrawsItsChoicesAndInputChoicesAreAnnounced) {
    static std::vector<int> announced;
    announced.clear();
    DlgChoiceInputCallbacks().Add(MakeCallback(+[](int id) { announced.push_back(id); }));
    Choice(Step(0).GetID()).AddCondition(std::make_unique<DlgConditionInput>());
    Choice(Step(1).GetID()).AddCondition(After(1.0f));
    // The run shares the property set of the context that it was started from.
    const DlgContext context(mhDlg, DlgContext::eModeRun);
    const int id = Manager().StartInstance(context, mStart->GetID(), true);
    EXPECT_EQ(announced, std::vector<int>{id});
    EXPECT_EQ(Offered(id).size(), 2u);
    const auto* active =
        context.GetSharedProps().GetKeyValuePtr<PropertySet>(kDlgActiveInstanceChoicesSymbol);
    ASSERT_TRUE(active);
    const auto* list = active->GetKeyValuePtr<DlgChoiceList>(mChoices.GetID().mID);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetSize(), 2);
    Manager().StopInstance(id);
    EXPECT_FALSE(Manager().GetInstance(id));
    EXPECT_TRUE(CollectInputIDs(false).empty());
    EXPECT_FALSE(context.GetSharedProps().ExistKey(kDlgActiveInstanceChoicesSymbol));
    EXPECT_FALSE(context.GetSharedProps().ExistKey(kDlgPendingInstanceChoicesSymbol));
}

TEST_F(DlgChoicesRun, ChoicesStillOfferedGoWithTheRunsLastContext) {
    Choice(Step(0).GetID()).AddCondition(std::make_unique<DlgConditionInput>());
    {
        DlgInstance run(DlgContext(mhDlg, DlgContext::eModeRun), mStart->GetID());
        run.Start();
        EXPECT_EQ(run.Update(), DlgInstance::eRunning);
        EXPECT_EQ(DlgNodeInstanceChoices::CollectChoiceInstances(run).size(), 1u);
        // The choice's and the waiting node's.
        EXPECT_EQ(CollectInputIDs(false).size(), 2u);
    }
    EXPECT_TRUE(CollectInputIDs(false).empty());
}

TEST_F(DlgChoicesRun, WithNothingAfterTheChoicesTheRunEndsAndItsChoicesGo) {
    // A chain of its own: Start, Choices, and nothing after.
    DlgNode& start = *TheDlg().CreateNode(Factory(10), true, DlgObjID::kNull, true);
    auto& choices =
        static_cast<DlgNodeChoices&>(*TheDlg().CreateNode(Factory(1), false, DlgObjID::kNull, true));
    ASSERT_TRUE(TheDlg().MoveNodes(choices.GetID(), choices.GetID(), start.GetID(), DlgObjID::kNull));
    auto& choice = static_cast<DlgChoice&>(choices.mChoices.AddNewChild(true));
    choice.SetLinkID(Step(0).GetID());
    choice.AddCondition(std::make_unique<DlgConditionInput>());
    const int id = Manager().StartInstance(DlgContext(mhDlg, DlgContext::eModeRun), start.GetID(), true);
    ASSERT_NE(id, -1);
    EXPECT_FALSE(Manager().GetInstance(id)->IsRunning());
    EXPECT_EQ(Offered(id).size(), 1u);
    Frame();
    EXPECT_FALSE(Manager().GetInstance(id));
    EXPECT_TRUE(CollectInputIDs(false).empty());
}

class DlgSequencerRun : public DlgRun {
protected:
    DlgSequencerRun() { RuntimeGameLogic::GetProps().GetObject()->Set(kDoor, false); }

    // After the start, a sequencer whose element i sets the counter to i + 1.
    DlgNodeSequencer& SequencerOf(int count) {
        auto& sequencer = Then<DlgNodeSequencer>(9);
        for (int i = 0; i < count; ++i) {
            auto& logic =
                static_cast<DlgNodeLogic&>(*TheDlg().CreateNode(Factory(7), false, DlgObjID::kNull, true));
            logic.mRule.mConditions.GetItem("", true)->Set(kDoor, false);
            logic.mRule.mActions.GetItem("", true)->Set(kCounter, i + 1);
            sequencer.mElements.AddNewChild(true).SetLinkID(logic.GetID());
        }
        return sequencer;
    }
    // What each run plays, 0 for nothing; every run starts afresh on the lasting state.
    std::vector<int> Play(int runs) {
        std::vector<int> played;
        for (int run = 0; run < runs; ++run) {
            SetCounter(0);
            (void)Start();
            played.push_back(Counter());
            for (int frame = 0; frame < 4 && !Manager().GetInstances().empty(); ++frame) Frame();
            EXPECT_TRUE(Manager().GetInstances().empty());
        }
        return played;
    }
};

TEST_F(DlgSequencerRun, ElementsPlayByTheirUsesAndLifetimes) {
    using S = DlgNodeSequencer;
    const struct {
        const char* name;
        void (*setup)(S&);
        std::vector<int> played;
    } cases[] = {
        {"looping", [](S&) {}, {1, 2, 3, 1, 2, 3}},
        {"dying off", [](S& s) { s.mLifetimeMode = S::eDieOff; }, {1, 2, 3, 0, 0}},
        {"twice", [](S& s) { s.mElements.GetTypedChild(0).mRepeat = S::eTwo; }, {1, 1, 2, 3, 1, 1}},
        {"without limit",
         [](S& s) { s.mElements.GetTypedChild(1).mRepeat = S::eIndefinitely; },
         {1, 2, 2, 2}},
        {"an element dying off",
         [](S& s) { s.mElements.GetTypedChild(0).mbDieOff = true; },
         {1, 2, 3, 2, 3, 2}},
        {"out of range", [](S& s) { s.mElements.GetTypedChild(1).mRepeat = S::eMaxPlusOne; }, {1, 3, 1, 3}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        mStart = TheDlg().CreateNode(Factory(10), true, DlgObjID::kNull, true);
        mLast = mStart;
        S& sequencer = SequencerOf(3);
        each.setup(sequencer);
        EXPECT_EQ(Play(static_cast<int>(each.played.size())), each.played);
    }
}

TEST_F(DlgSequencerRun, AShuffleKeepsPinnedElementsInPlaceAndNeverRepeatsAcrossCycles) {
    DlgNodeSequencer& sequencer = SequencerOf(6);
    sequencer.mPlaybackMode = DlgNodeSequencer::eShuffle;
    sequencer.mElements.GetTypedChild(0).mPlayPosition = DlgNodeSequencer::eFirst;
    sequencer.mElements.GetTypedChild(5).mPlayPosition = DlgNodeSequencer::eLast;
    const std::vector<int> played = Play(6 * 8);
    std::set<std::vector<int>> orders;
    for (int cycle = 0; cycle < 8; ++cycle) {
        const std::vector<int> order(played.begin() + cycle * 6, played.begin() + cycle * 6 + 6);
        EXPECT_EQ(order.front(), 1);
        EXPECT_EQ(order.back(), 6);
        EXPECT_EQ(std::set<int>(order.begin(), order.end()), (std::set<int>{1, 2, 3, 4, 5, 6}));
        if (cycle > 0) {
            EXPECT_NE(order[1], played[cycle * 6 - 2]);
        }
        orders.insert(order);
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST_F(DlgSequencerRun, WithoutElementsItPlaysNothingAndSaysSoAtEachVisit) {
    (void)SequencerOf(0);
    Then(8);
    EXPECT_EQ(Play(2), (std::vector<int>{0, 0}));
    const std::string text = mConsole.GetText();
    const std::string warning = "AdvanceCurrentElem called when the current element instance is invalid.";
    EXPECT_NE(text.find(warning), std::string::npos);
}

// The state kept for a sequencer whose elements changed since, as a save of an older dialog keeps it.
TEST_F(DlgSequencerRun, AnElementRemovedSinceItsStateWasKeptGivesANewOrderThatKeepsDieOff) {
    DlgNodeSequencer& sequencer = SequencerOf(3);
    sequencer.mElements.GetTypedChild(0).mbDieOff = true;
    EXPECT_EQ(Play(2), (std::vector<int>{1, 2}));
    ASSERT_TRUE(sequencer.mElements.RemoveChild(sequencer.mElements.GetChild(2).GetID()));
    EXPECT_EQ(Play(3), (std::vector<int>{2, 2, 2}));
}

TEST_F(DlgSequencerRun, ItsStateGoesThroughASaveAndIsGoneWhenAllDialogStateIsCleared) {
    (void)SequencerOf(3);
    EXPECT_EQ(Play(2), (std::vector<int>{1, 2}));
    PropertySet& state = *GetOrCreatePropertySet(DlgContext::kAllDlgStateProp).GetObject();
    const Bytes saved = WriteStreamFile(RefTo(state));
    DlgManager::ClearAllDialogState();
    EXPECT_TRUE(state.GetKeys(KeyScope::eLocal).empty());
    state.mPropertyFlags.Set(PropertySet::kRuntime);
    EXPECT_EQ(Play(1), (std::vector<int>{1}));
    DlgManager::ClearAllDialogState();
    ASSERT_TRUE(ReadStreamFile(RefTo(state), saved));
    EXPECT_EQ(Play(2), (std::vector<int>{3, 1}));
}

}  // namespace
}  // namespace kestrune
