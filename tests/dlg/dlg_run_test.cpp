#include "dlg/nodes/dlg_node_chooser.h"
#include "dlg/nodes/dlg_node_chore.h"
#include "dlg/nodes/dlg_node_jump.h"
#include "dlg/nodes/dlg_node_logic.h"
#include "dlg/nodes/dlg_node_wait.h"
#include "dlg/run/dlg_manager.h"
#include "dlg_fixture.h"
#include "platform/clock.h"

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
}

TEST_F(DlgRun, AnExitPostedWithAJumpWins) {
    DlgInstance instance(DlgContext(mhDlg, DlgContext::eModeRun), mStart->GetID());
    instance.Start();
    instance.GetRequests().Add(DlgContextRequest::eRequestJump, DlgContextRequest::kJumpPriority).mJumpTo =
        mStart->GetID();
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

TEST_F(DlgRun, AChooserThatNestsItselfEndsTheRun) {
    auto& chooser = Then<DlgNodeChooser>(2);
    chooser.mOptions.AddNewChild(true).SetLinkID(chooser.GetID());
    // The inner visit ends its sub-dialog at once, and the outer one is done after it.
    (void)Start();
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_TRUE(Manager().GetInstances().empty());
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

}  // namespace
}  // namespace kestrune
