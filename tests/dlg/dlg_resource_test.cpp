#include "dlg/dlg.h"
#include "dlg/nodes/dlg_node_choices.h"
#include "dlg/nodes/dlg_node_chooser.h"
#include "dlg/nodes/dlg_node_exchange.h"
#include "dlg/nodes/dlg_node_jump.h"
#include "dlg/nodes/dlg_node_script.h"
#include "dlg/nodes/dlg_node_sequencer.h"
#include "dlg/nodes/dlg_node_start.h"
#include "dlg/nodes/dlg_node_text.h"
#include "dlg/nodes/dlg_node_wait.h"
#include "dlg_fixture.h"
#include "support/stream_files.h"

namespace kestrune {
namespace {

using testing::HasSubstr;
using testing::Not;

class DlgResource : public DlgFixture {
protected:
    static DlgNodeFactory FactoryOf(int typeID) {
        return DlgNodeClassInfo::FindByTypeID(typeID)->mpCreateNode;
    }

    // A node of the kind after the last node of the chain from the folder's first chain head; the first makes
    // that chain.
    DlgNode& Append(Dlg& dlg, int typeID) {
        DlgFolder& folder = *dlg.GetDefaultFolder();
        if (folder.mNodeChains.GetSize() == 0)
            return *dlg.CreateNode(FactoryOf(typeID), true, folder.GetID(), true);
        std::vector<DlgObjID> chain;
        dlg.CollectChainIDs(folder.mNodeChains[0].GetID(), chain);
        DlgNode& node = *dlg.CreateNode(FactoryOf(typeID), false, DlgObjID::kNull, true);
        EXPECT_TRUE(dlg.MoveNodes(node.GetID(), node.GetID(), chain.back(), DlgObjID::kNull));
        return node;
    }

    static std::vector<std::pair<Symbol, DlgObjID>> ClassesAndIds(const Dlg& dlg) {
        std::vector<std::pair<Symbol, DlgObjID>> listed;
        for (const auto& node : dlg.GetNodes())
            listed.emplace_back(DynamicRefTo(*node).mpType->GetTypeSymbol(), node->GetID());
        return listed;
    }

    // A dialog of every kind of node in one chain, with a branch under the choices node, conditions of every
    // kind, a choice with a rule and an exchange with a line and a note.
    void FillEveryKind(Dlg& dlg) {
        for (int id = 10; id <= 12; ++id) Append(dlg, id);
        for (int id = 1; id <= 9; ++id) Append(dlg, id);
        auto& choices = static_cast<DlgNodeChoices&>(*dlg.FindNodeByName(Symbol("Choices")));
        auto& choice = static_cast<DlgChoice&>(choices.mChoices.AddNewChild(true));
        choice.GetRule()->mName = "when";
        choice.GetRule()->mConditions.GetItem("", true);
        choice.AddCondition(std::make_unique<DlgConditionInput>()).GenerateNewID();
        DlgNode& branch = *dlg.CreateNode(FactoryOf(8), false, DlgObjID::kNull, true);
        choice.SetLinkID(branch.GetID());
        auto& wait = static_cast<DlgNodeWait&>(*dlg.FindNodeByName(Symbol("Wait")));
        wait.AddCondition(std::make_unique<DlgConditionTime>()).GenerateNewID();
        wait.AddCondition(std::make_unique<DlgConditionRule>()).GenerateNewID();
        auto& exchange = static_cast<DlgNodeExchange&>(*dlg.FindNodeByName(Symbol("Exchange")));
        exchange.AddNewLine().mLangResProxy.mID = 3;
        exchange.AddNewNote();
    }
};

TEST_F(DlgResource, ANewDialogHasItsDefaultFolder) {
    Dlg dlg(true);
    ASSERT_EQ(dlg.GetFolders().size(), 1u);
    EXPECT_EQ(dlg.GetDefaultFolder(), dlg.GetFolderAt(0));
    EXPECT_EQ(dlg.GetFolderAt(0)->mName, Symbol("Default"));
    EXPECT_FALSE(dlg.GetID().IsNull());
    dlg.Clear();
    EXPECT_EQ(dlg.GetDefaultFolder(), nullptr);
    EXPECT_EQ(dlg.FindNode(DlgObjID::kNull), nullptr);
}

TEST_F(DlgResource, AFolderIsItsIdentityNameAndChainHeads) {
    DlgFolder folder;
    folder.SetID(Id("f"));
    folder.mName = Symbol("Default");
    DlgChainHead head;
    head.SetID(Id("h"));
    head.SetLinkID(Id("n"));
    folder.mNodeChains.Append(head);
    const ByteWriter body = ByteWriter()
                                .Raw(OwnerPart(Id("f")).Get())
                                .Raw(Sym(Symbol("Default")).Get())
                                .Block(ByteWriter().I32(1).Raw(ChainHeadPart(Id("h"), Id("n")).Get()));
    EXPECT_EQ(WriteBody(RefTo(folder)), body.Get());
    DlgFolder read;
    ASSERT_TRUE(ReadBody(read, body));
    ASSERT_EQ(read.mNodeChains.GetSize(), 1);
    EXPECT_EQ(read.mNodeChains[0].GetLinkID(), Id("n"));

    // Sorted by an order that names one head again and again, past the number of heads.
    folder.AddChainHead(Id("m"));
    const DlgObjID second = folder.mNodeChains[1].GetID();
    const DlgObjID order[] = {second, second, second};
    folder.SortChainsByIDs(order);
    ASSERT_EQ(folder.mNodeChains.GetSize(), 2);
    EXPECT_EQ(folder.mNodeChains[0].GetLinkID(), Id("m"));
    EXPECT_EQ(folder.mNodeChains[1].GetLinkID(), Id("n"));
}

TEST_F(DlgResource, EveryKindOfNodeSavesAndLoadsAndASecondSaveIsTheSame) {
    Dlg dlg(true);
    dlg.mName = "test.bin";
    FillEveryKind(dlg);
    const Bytes first = WriteStreamFile(RefTo(dlg));
    EXPECT_EQ(dlg.mLangDB.mLanguageResources.size(), 50u);
    EXPECT_THAT(mConsole.GetText(), Not(HasSubstr("sanity")));

    Dlg read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), first));
    EXPECT_EQ(ClassesAndIds(read), ClassesAndIds(dlg));
    EXPECT_EQ(read.GetFolders().size(), 1u);
    EXPECT_EQ(read.mDefFolderID, dlg.mDefFolderID);
    const auto& choices = static_cast<DlgNodeChoices&>(*read.FindNodeByName(Symbol("Choices")));
    const DlgChoice& choice = choices.mChoices.GetTypedChild(0);
    EXPECT_TRUE(choice.HasRule());
    EXPECT_EQ(choice.GetCount(), 1);
    EXPECT_TRUE(read.FindNode(choice.GetLinkID()));
    EXPECT_EQ(static_cast<DlgNodeWait&>(*read.FindNodeByName(Symbol("Wait"))).GetCount(), 2);
    auto& exchange = static_cast<DlgNodeExchange&>(*read.FindNodeByName(Symbol("Exchange")));
    EXPECT_EQ(exchange.mEntries.GetSize(), 2);
    EXPECT_EQ(exchange.GetLines().GetLine(1)->mLangResProxy.mID, 3u);
    const LanguageRes& line = read.mLangDB.mLanguageResources.rbegin()->second;
    EXPECT_EQ(line.mLocalData[0].mText, "This is some text said by a character 49");
    EXPECT_EQ(WriteStreamFile(RefTo(read)), first);

    // An exchange whose lines went all saves without a collection of lines, and keeps its note.
    exchange.RemoveEntry(DlgNodeExchange::eLine, 1);
    ASSERT_TRUE(exchange.mFlags.Has(DlgNode::kHasLines));
    const Bytes emptied = WriteStreamFile(RefTo(read));
    EXPECT_FALSE(exchange.mFlags.Has(DlgNode::kHasLines));
    Dlg again;
    ASSERT_TRUE(ReadStreamFile(RefTo(again), emptied));
    const auto& without = static_cast<DlgNodeExchange&>(*again.FindNodeByName(Symbol("Exchange")));
    EXPECT_EQ(without.mFlags.Get() & (DlgNode::kHasLines | DlgNode::kHasNotes), DlgNode::kHasNotes);
    ASSERT_EQ(without.mEntries.GetSize(), 1);
    EXPECT_EQ(without.mEntries[0].mType, DlgNodeExchange::eNote);
}

TEST_F(DlgResource, ReadingTakesTheFileNameAsTheDialogsName) {
    Dlg dlg(true);
    dlg.mName = "old.dlog";
    Append(dlg, 11);
    WriteResource("Intro.dlog", dlg);
    mConsole.Clear();
    Handle<Dlg> loaded("Intro.dlog");
    ASSERT_TRUE(loaded.GetObject());
    // The cache names its records in lower case.
    EXPECT_EQ(loaded.GetObject()->mName, "intro.dlog");
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Internal dialog name does not match filename... updating to : intro.dlog\n"));

    // A name that differs only in case is kept.
    dlg.mName = "Outro.dlog";
    WriteResource("outro.dlog", dlg);
    mConsole.Clear();
    ASSERT_TRUE(Handle<Dlg>("outro.dlog").GetObject());
    EXPECT_EQ(Handle<Dlg>("outro.dlog").GetObject()->mName, "Outro.dlog");
    EXPECT_THAT(mConsole.GetText(), testing::Not(HasSubstr("Internal dialog name")));
}

TEST_F(DlgResource, SavingCutsDisagreeingLinksAndDeletesWhatNoChainReaches) {
    Dlg dlg(true);
    dlg.mName = "d";
    const DlgObjID a = Append(dlg, 11).GetID();
    const DlgObjID b = Append(dlg, 11).GetID();
    const DlgObjID c = Append(dlg, 11).GetID();
    dlg.FindNode(b)->mPrev.mDlgObjID = Id("nobody");
    (void)WriteStreamFile(RefTo(dlg));
    const String text = mConsole.GetText();
    EXPECT_THAT(text, HasSubstr("Warning, Dlg \"d\" has internal errors that it attempted to fix\n"));
    EXPECT_THAT(text, HasSubstr("Warning, dialog \"d\" didn't pass sanity check test\n"));
    EXPECT_EQ(std::ranges::count(text, '.') >= 2, true);
    EXPECT_TRUE(dlg.FindNode(a));
    EXPECT_FALSE(dlg.FindNode(b));
    EXPECT_FALSE(dlg.FindNode(c));
    // The Start node and A.
    EXPECT_EQ(dlg.GetNodes().size(), 2u);
    EXPECT_TRUE(dlg.FindNode(a)->mNext.mDlgObjID.IsNull());
}

TEST_F(DlgResource, ANodeWithoutAnIdentityIsGivenOneAndGoesAtTheSaveThatNoChainReachesItFrom) {
    Dlg dlg(true);
    dlg.mName = "d";
    const DlgObjID a = Append(dlg, 11).GetID();
    DlgNode& nameless = *dlg.CreateNode(FactoryOf(11), false, DlgObjID::kNull, false);
    ASSERT_TRUE(nameless.GetID().IsNull());
    EXPECT_FALSE(dlg.CheckNodeLinks());
    EXPECT_FALSE(nameless.GetID().IsNull());
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Warning, Dlg \"d\" has internal errors that it attempted to fix\n"));
    EXPECT_TRUE(dlg.CheckNodeLinks());
    (void)WriteStreamFile(RefTo(dlg));
    EXPECT_EQ(dlg.GetNodes().size(), 2u);
    EXPECT_TRUE(dlg.FindNode(a));
}

TEST_F(DlgResource, ARepairNeverCutsASoundLinkNorDeletesAReachableNode) {
    Dlg dlg(true);
    const DlgObjID a = Append(dlg, 11).GetID();
    const DlgObjID b = Append(dlg, 11).GetID();
    // A branch of a reachable chooser begins at a node that a stray node leads to.
    auto& chooser = static_cast<DlgNodeChooser&>(Append(dlg, 2));
    DlgNode& branch = *dlg.CreateNode(FactoryOf(11), false, DlgObjID::kNull, true);
    chooser.mOptions.AddNewChild(true).SetLinkID(branch.GetID());
    DlgNode& before = *dlg.CreateNode(FactoryOf(11), false, DlgObjID::kNull, true);
    before.mNext.mDlgObjID = branch.GetID();
    branch.mPrev.mDlgObjID = before.GetID();
    // A stray node that no chain reaches points at B, and its child into the middle of the chain.
    auto& stray = static_cast<DlgNodeChooser&>(*dlg.CreateNode(FactoryOf(2), false, DlgObjID::kNull, true));
    stray.mNext.mDlgObjID = b;
    stray.mOptions.AddNewChild(true).SetLinkID(a);
    const DlgObjID strayID = stray.GetID();
    const DlgObjID beforeID = before.GetID();
    const DlgObjID branchID = branch.GetID();
    EXPECT_FALSE(dlg.SanityCheck());
    EXPECT_FALSE(dlg.FindNode(strayID));
    EXPECT_FALSE(dlg.FindNode(beforeID));
    ASSERT_TRUE(dlg.FindNode(a) && dlg.FindNode(b) && dlg.FindNode(branchID));
    EXPECT_EQ(dlg.FindNode(a)->mNext.mDlgObjID, b);
    EXPECT_EQ(dlg.FindNode(b)->mPrev.mDlgObjID, a);
    EXPECT_TRUE(dlg.FindNode(branchID)->mPrev.mDlgObjID.IsNull());
    EXPECT_THAT(mConsole.GetText(), Not(HasSubstr("do not form a chain")));
    EXPECT_TRUE(dlg.SanityCheck());
}

TEST_F(DlgResource, AFolderChainToNoNodeIsRemovedWithALine) {
    Dlg dlg(true);
    dlg.mName = "d";
    Append(dlg, 11);
    dlg.GetDefaultFolder()->AddChainHead(Id("missing"));
    dlg.GetDefaultFolder()->AddChainHead(Id("missing"));
    EXPECT_TRUE(dlg.SanityCheck());
    EXPECT_EQ(dlg.GetDefaultFolder()->mNodeChains.GetSize(), 1);
    const String line = "Dlg \"d\" has an reference to non-existent node with id .  Deleting...\n";
    EXPECT_EQ(mConsole.GetText(), line + line);
}

TEST_F(DlgResource, ADialogWhoseLinksLoopSavesLoadsAndWalksOnce) {
    Dlg dlg(true);
    DlgNode& start = Append(dlg, 10);
    DlgNode& choices = Append(dlg, 1);
    // The post-choice branch leads back to the start, and the chain comes round to the start too.
    static_cast<DlgNodeChoices&>(choices).mPostChoice.GetChild(0).SetLinkID(start.GetID());
    choices.mNext.mDlgObjID = start.GetID();
    start.mPrev.mDlgObjID = choices.GetID();
    int visits = 0;
    dlg.WalkReachableNodes(start.GetID(), [&](const DlgObjID&) { ++visits; });
    EXPECT_EQ(visits, 2);
    std::vector<DlgObjID> chain;
    dlg.CollectChainIDs(start.GetID(), chain);
    EXPECT_EQ(chain.size(), 2u);
    EXPECT_EQ(dlg.FindRootChainNode(choices.GetID()), &start);

    const Bytes file = WriteStreamFile(RefTo(dlg));
    Dlg read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), file));
    EXPECT_EQ(read.GetNodes().size(), dlg.GetNodes().size());
    EXPECT_TRUE(read.DeleteChainFrom(read.GetNodes()[0]->GetID(), true));
}

// A visit may edit the dialog: here the visit of the second choice's branch deletes the first choice's
// branch, which waits to be visited after it.
TEST_F(DlgResource, AWalkGoesOnPastANodeThatAVisitDeletes) {
    Dlg dlg(true);
    Append(dlg, 10);
    auto& choices = static_cast<DlgNodeChoices&>(Append(dlg, 1));
    std::vector<DlgObjID> branches;
    for (int i = 0; i < 2; ++i) {
        const DlgObjID branch = dlg.CreateNode(FactoryOf(8), false, DlgObjID::kNull, true)->GetID();
        choices.mChoices.AddNewChild(true).SetLinkID(branch);
        branches.push_back(branch);
    }
    std::vector<DlgObjID> visited;
    dlg.WalkReachableNodes(choices.GetID(), [&](const DlgObjID& id) {
        visited.push_back(id);
        if (id == branches[1]) {
            EXPECT_TRUE(dlg.DeleteNode(branches[0], true));
        }
    });
    EXPECT_EQ(visited, (std::vector<DlgObjID>{choices.GetID(), branches[1]}));
}

TEST_F(DlgResource, ABadNodeCountOrNodeClassFailsTheLoad) {
    Dlg dlg(true);
    Append(dlg, 11);
    Bytes file = WriteStreamFile(RefTo(dlg));
    Dlg read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), file));
    // The text node's class symbol is the last of its kind in the file.
    const UInt64 text = Symbol("DlgNodeText").mCrc64;
    const auto at = std::search(file.begin(), file.end(), BytesOf(text).begin(), BytesOf(text).end());
    ASSERT_NE(at, file.end());
    const UInt64 other = Symbol("DlgConditionTime").mCrc64;
    std::ranges::copy(BytesOf(other), at);
    Dlg bad;
    EXPECT_FALSE(ReadStreamFile(RefTo(bad), file));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("A dialog element names no class of its kind."));
}

TEST_F(DlgResource, NavigationAnswersForNodesAndChainHeads) {
    Dlg dlg(true);
    DlgNode& start = Append(dlg, 10);
    DlgNode& choices = Append(dlg, 1);
    DlgChild& choice = static_cast<DlgNodeChoices&>(choices).mChoices.AddNewChild(true);
    DlgNode& branch = *dlg.CreateNode(FactoryOf(8), false, DlgObjID::kNull, true);
    choice.SetLinkID(branch.GetID());
    const DlgChainHead& head = dlg.GetDefaultFolder()->mNodeChains[0];

    EXPECT_EQ(dlg.GetPrevID(start.GetID()), head.GetID());
    EXPECT_EQ(dlg.GetPrevID(branch.GetID()), choice.GetID());
    EXPECT_EQ(dlg.GetNextID(head.GetID()), start.GetID());
    EXPECT_TRUE(dlg.GetNextID(choices.GetID()).IsNull());
    EXPECT_EQ(dlg.FindChildOwner(choice.GetID()), choices.GetID());
    EXPECT_TRUE(dlg.FindChildOwner(choices.GetID()).IsNull());
    EXPECT_EQ(dlg.FindRootChainNode(branch.GetID()), &start);
    EXPECT_EQ(dlg.FindChainHeadOf(choices.GetID()), &head);
    EXPECT_TRUE(dlg.ChainReaches(start.GetID(), start.GetID()));
    EXPECT_EQ(dlg.GetChainContextType(start.GetID()), 2);

    mConsole.Clear();
    EXPECT_FALSE(dlg.VerifySequential(DlgObjID::kNull, DlgObjID::kNull));
    EXPECT_TRUE(dlg.VerifySequential(choices.GetID(), DlgObjID::kNull));
    EXPECT_TRUE(dlg.VerifySequential(start.GetID(), choices.GetID()));
    EXPECT_EQ(mConsole.GetText(), "");
    EXPECT_FALSE(dlg.VerifySequential(Id("nobody"), DlgObjID::kNull));
    EXPECT_EQ(mConsole.GetText(), "Warning in Dlg::VerifySequential: bad node id(s) encountered\n");
}

// What the reflection's collection of typed objects finds in a dialog: every chain head of its folders and of
// its nodes' children, as the dialog's own walks do.
TEST_F(DlgResource, CollectingChainHeadsByTypeFindsThoseOfFoldersAndChildren) {
    Dlg dlg(true);
    Append(dlg, 10);
    auto& choices = static_cast<DlgNodeChoices&>(Append(dlg, 1));
    choices.mChoices.AddNewChild(true);
    auto& chooser = static_cast<DlgNodeChooser&>(*dlg.CreateNode(FactoryOf(2), true, dlg.mDefFolderID, true));
    chooser.mOptions.AddNewChild(true);
    chooser.mOptions.AddNewChild(true);

    Meta::CollectTypedInfo info{&TypeOf<DlgChainHead>()};
    EXPECT_EQ(Meta::CollectTyped(RefTo(dlg), info), MetaResult::eDone);
    std::set<void*> expected;
    for (DlgChainHead* head : dlg.CollectChainHeads()) expected.insert(head);
    // Two folder chains, two options, one choice and the choices node's post-choice child.
    EXPECT_EQ(expected.size(), 6u);
    EXPECT_EQ(std::set<void*>(info.mResults.begin(), info.mResults.end()), expected);
    EXPECT_EQ(info.mResults.size(), expected.size());
}

TEST_F(DlgResource, ANewChainBeginsWithAStartNode) {
    Dlg dlg(true);
    DlgNode& text = *dlg.CreateNode(FactoryOf(11), true, DlgObjID::kNull, true);
    ASSERT_EQ(dlg.GetNodes().size(), 2u);
    const DlgNode& start = *dlg.GetNodes()[0];
    EXPECT_EQ(start.GetTypeID(), 10);
    EXPECT_EQ(start.mNext.mDlgObjID, text.GetID());
    EXPECT_EQ(dlg.GetDefaultFolder()->mNodeChains[0].GetLinkID(), start.GetID());
    dlg.CreateNode(FactoryOf(10), true, DlgObjID::kNull, true);
    EXPECT_EQ(dlg.GetNodes().size(), 3u);
    dlg.CreateNode(FactoryOf(11), false, DlgObjID::kNull, true);
    EXPECT_EQ(dlg.GetDefaultFolder()->mNodeChains.GetSize(), 2);
}

TEST_F(DlgResource, MovesAnswerWhetherTheyMovedAnything) {
    Dlg dlg(true);
    const DlgObjID a = Append(dlg, 11).GetID();
    const DlgObjID b = Append(dlg, 11).GetID();
    const DlgObjID c = Append(dlg, 11).GetID();
    EXPECT_TRUE(dlg.MoveNodes(b, b, a, c));
    EXPECT_FALSE(dlg.MoveNodes(a, b, b, c));
    EXPECT_FALSE(dlg.MoveNodes(b, a, c, DlgObjID::kNull));
    EXPECT_FALSE(dlg.IsolateNode(b, a, true));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("do not form a chain"));

    // To the start of a chain whose head the isolation removes from the very folder it is in.
    const DlgChainHead& head = dlg.GetDefaultFolder()->mNodeChains[0];
    EXPECT_TRUE(dlg.MoveNodes(c, c, head.GetID(), DlgObjID::kNull));
    std::vector<DlgObjID> chain;
    dlg.CollectChainIDs(dlg.GetDefaultFolder()->mNodeChains[0].GetID(), chain);
    EXPECT_EQ(chain[1], c);
    EXPECT_EQ(dlg.FindNode(c)->mNext.mDlgObjID, dlg.GetNodes()[0]->GetID());
    EXPECT_TRUE(dlg.SanityCheck());

    // The start of a chain is named by its head, and by its first node as the one to go before; a head with
    // another node to go before is no place.
    const DlgObjID headID = dlg.GetDefaultFolder()->mNodeChains[0].GetID();
    const DlgObjID s = dlg.GetNodes()[0]->GetID();
    const auto chainNow = [&] {
        std::vector<DlgObjID> ids;
        dlg.CollectChainIDs(headID, ids);
        return std::vector<DlgObjID>(ids.begin() + 1, ids.end());
    };
    EXPECT_FALSE(dlg.MoveNodes(b, b, headID, a));
    EXPECT_TRUE(dlg.MoveNodes(b, b, headID, c));
    EXPECT_EQ(chainNow(), (std::vector<DlgObjID>{b, c, s, a}));
    EXPECT_TRUE(dlg.MoveNodes(a, a, DlgObjID::kNull, b));
    EXPECT_EQ(chainNow(), (std::vector<DlgObjID>{a, b, c, s}));
    EXPECT_TRUE(dlg.SanityCheck());

    // A run that is a whole chain moved to the start of its own chain.
    Dlg single(true);
    const DlgObjID only = single.CreateNode(FactoryOf(10), true, DlgObjID::kNull, true)->GetID();
    const DlgObjID onlyHead = single.GetDefaultFolder()->mNodeChains[0].GetID();
    EXPECT_TRUE(single.MoveNodes(only, only, onlyHead, DlgObjID::kNull));
}

TEST_F(DlgResource, AMoveIntoABranchUnderTheRunIsRefused) {
    // Start, Choices, Tail; a choice of the Choices node leads to a Chooser, whose option leads to a text.
    struct Fixture {
        DlgObjID mChoices, mTail, mChoice, mChooser, mOption, mText;
    };
    const auto make = [&](Dlg& dlg) {
        Append(dlg, 10);
        auto& choices = static_cast<DlgNodeChoices&>(Append(dlg, 1));
        Fixture ids{.mChoices = choices.GetID(), .mTail = Append(dlg, 11).GetID()};
        DlgChild& choice = choices.mChoices.AddNewChild(true);
        auto& chooser =
            static_cast<DlgNodeChooser&>(*dlg.CreateNode(FactoryOf(2), false, DlgObjID::kNull, true));
        choice.SetLinkID(chooser.GetID());
        DlgChild& option = chooser.mOptions.AddNewChild(true);
        option.SetLinkID(dlg.CreateNode(FactoryOf(11), false, DlgObjID::kNull, true)->GetID());
        ids.mChoice = choice.GetID();
        ids.mChooser = chooser.GetID();
        ids.mOption = option.GetID();
        ids.mText = option.GetLinkID();
        return ids;
    };
    // The places under the Choices node: after a node of its branches, at the start of a branch, in front
    // of a branch's first node.
    const std::vector<std::pair<DlgObjID Fixture::*, DlgObjID Fixture::*>> under{
        {&Fixture::mChooser, nullptr}, {&Fixture::mText, nullptr}, {&Fixture::mChoice, &Fixture::mChooser},
        {&Fixture::mOption, nullptr},  {nullptr, &Fixture::mText}, {nullptr, &Fixture::mChooser}};
    for (std::size_t place = 0; place < under.size(); ++place) {
        const auto [prev, next] = under[place];
        Dlg dlg(true);
        const Fixture ids = make(dlg);
        const DlgObjID prevID = prev ? ids.*prev : DlgObjID::kNull;
        const DlgObjID nextID = next ? ids.*next : DlgObjID::kNull;
        EXPECT_FALSE(dlg.MoveNodes(ids.mChoices, ids.mChoices, prevID, nextID)) << place;
        EXPECT_TRUE(dlg.SanityCheck()) << place << ": nothing was cut off from its folder";
        EXPECT_EQ(dlg.GetNodes().size(), 5u) << place;
        const DlgNode* choices = dlg.FindNode(ids.mChoices);
        EXPECT_TRUE(choices && choices->mNext.mDlgObjID == ids.mTail) << place;
    }
    // The same places take a node from outside, and the Choices node goes after the node that follows it.
    Dlg dlg(true);
    const Fixture ids = make(dlg);
    EXPECT_TRUE(dlg.MoveNodes(ids.mTail, ids.mTail, ids.mText, DlgObjID::kNull));
    EXPECT_TRUE(dlg.MoveNodes(ids.mTail, ids.mTail, ids.mChoices, DlgObjID::kNull));
    EXPECT_TRUE(dlg.MoveNodes(ids.mChoices, ids.mChoices, ids.mTail, DlgObjID::kNull));
    EXPECT_TRUE(dlg.SanityCheck());
    EXPECT_EQ(dlg.GetNodes().size(), 5u);
}

TEST_F(DlgResource, IsolatingTheFrontOfAChainMovesItsHeadOnAndAWholeChainLosesIt) {
    Dlg dlg(true);
    const DlgObjID a = Append(dlg, 10).GetID();
    const DlgObjID b = Append(dlg, 11).GetID();
    const DlgObjID c = Append(dlg, 11).GetID();
    const DlgFolder& folder = *dlg.GetDefaultFolder();
    ASSERT_EQ(dlg.IsolateNode(a, b, true), dlg.FindNode(a));
    ASSERT_EQ(folder.mNodeChains.GetSize(), 1);
    EXPECT_EQ(folder.mNodeChains[0].GetLinkID(), c);
    EXPECT_TRUE(dlg.FindNode(c)->mPrev.mDlgObjID.IsNull());
    EXPECT_EQ(dlg.FindNode(a)->mNext.mDlgObjID, b);
    EXPECT_TRUE(dlg.FindNode(b)->mNext.mDlgObjID.IsNull());

    ASSERT_TRUE(dlg.IsolateNode(c, c, true));
    EXPECT_EQ(folder.mNodeChains.GetSize(), 0);
    // Without unlinking, a head keeps its chain that the run was.
    Dlg kept(true);
    const DlgObjID only = Append(kept, 10).GetID();
    ASSERT_TRUE(kept.IsolateNode(only, only, false));
    ASSERT_EQ(kept.GetDefaultFolder()->mNodeChains.GetSize(), 1);
    EXPECT_EQ(kept.GetDefaultFolder()->mNodeChains[0].GetLinkID(), only);
}

TEST_F(DlgResource, RunsMoveWithTheRestOfTheirChainOrAloneAndToNewChainsOfAFolder) {
    // Start, a, b, c in the default folder; x after a start node in a folder of its own.
    Dlg dlg(true);
    const DlgObjID start = Append(dlg, 10).GetID();
    const DlgObjID a = Append(dlg, 11).GetID();
    const DlgObjID b = Append(dlg, 11).GetID();
    const DlgObjID c = Append(dlg, 11).GetID();
    const DlgObjID other = dlg.AddFolder(Symbol("Other")).GetID();
    const DlgObjID x = dlg.CreateNode(FactoryOf(11), true, other, true)->GetID();
    const auto chainOf = [&](DlgObjID folder, int index) {
        std::vector<DlgObjID> chain;
        dlg.CollectChainIDs(dlg.FindFolder(folder)->mNodeChains[index].GetLinkID(), chain);
        return chain;
    };
    const DlgObjID home = dlg.mDefFolderID;
    const DlgObjID otherStart = chainOf(other, 0)[0];
    using Ids = std::vector<DlgObjID>;

    // b and what follows it go after x; then a alone goes between start and b's old place.
    EXPECT_TRUE(dlg.MoveChainTail(b, x, DlgObjID::kNull));
    EXPECT_EQ(chainOf(home, 0), (Ids{start, a}));
    EXPECT_EQ(chainOf(other, 0), (Ids{otherStart, x, b, c}));
    EXPECT_TRUE(dlg.MoveNode(a, x, b));
    EXPECT_EQ(chainOf(home, 0), (Ids{start}));
    EXPECT_EQ(chainOf(other, 0), (Ids{otherStart, x, a, b, c}));
    EXPECT_TRUE(dlg.SanityCheck());

    // A run, a tail and a node each become a chain of a folder of their own head.
    EXPECT_TRUE(dlg.MoveNodesToNewChain(a, b, home));
    EXPECT_TRUE(dlg.MoveChainTailToNewChain(c, home));
    EXPECT_TRUE(dlg.MoveNodeToNewChain(x, home));
    ASSERT_EQ(dlg.GetDefaultFolder()->mNodeChains.GetSize(), 4);
    EXPECT_EQ(chainOf(home, 1), (Ids{a, b}));
    EXPECT_EQ(chainOf(home, 2), (Ids{c}));
    EXPECT_EQ(chainOf(home, 3), (Ids{x}));
    EXPECT_EQ(chainOf(other, 0), (Ids{otherStart}));
    EXPECT_TRUE(dlg.SanityCheck());
    EXPECT_EQ(dlg.GetNodes().size(), 6u);

    // Nothing moves without the folder or the node, nor a run that is no chain.
    mConsole.Clear();
    EXPECT_FALSE(dlg.MoveNodeToNewChain(x, Id("no folder")));
    EXPECT_FALSE(dlg.MoveChainTailToNewChain(Id("no node"), home));
    EXPECT_FALSE(dlg.MoveChainTail(Id("no node"), start, DlgObjID::kNull));
    EXPECT_FALSE(dlg.MoveNodesToNewChain(b, a, other));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("do not form a chain"));
    EXPECT_EQ(chainOf(home, 1), (Ids{a, b}));
    EXPECT_EQ(dlg.FindFolder(other)->mNodeChains.GetSize(), 1);
}

TEST_F(DlgResource, DeletingAnObjectTakesAFolderANodeOrAChildWithEverythingUnderIt) {
    // Start, Choices with two choices, each to a text; a second folder with a chain of its own.
    Dlg dlg(true);
    Append(dlg, 10);
    auto& choices = static_cast<DlgNodeChoices&>(Append(dlg, 1));
    const DlgObjID choicesID = choices.GetID();
    std::vector<DlgObjID> choiceIDs, branchIDs;
    for (int i = 0; i < 2; ++i) {
        DlgChild& choice = choices.mChoices.AddNewChild(true);
        choice.SetLinkID(dlg.CreateNode(FactoryOf(11), false, DlgObjID::kNull, true)->GetID());
        choiceIDs.push_back(choice.GetID());
        branchIDs.push_back(choice.GetLinkID());
    }
    const DlgObjID other = dlg.AddFolder(Symbol("Other")).GetID();
    dlg.CreateNode(FactoryOf(11), true, other, true);
    ASSERT_EQ(dlg.GetNodes().size(), 6u);

    // A child names nothing without its owner, nor does an identity that no object has.
    EXPECT_FALSE(dlg.DeleteObject(choiceIDs[0], DlgObjID::kNull, true));
    EXPECT_FALSE(dlg.DeleteObject(Id("nothing"), choicesID, true));
    EXPECT_EQ(dlg.GetNodes().size(), 6u);

    EXPECT_TRUE(dlg.DeleteObject(choiceIDs[0], choicesID, true));
    EXPECT_EQ(static_cast<DlgNodeChoices*>(dlg.FindNode(choicesID))->mChoices.GetCount(), 1);
    EXPECT_FALSE(dlg.FindNode(branchIDs[0]));
    EXPECT_TRUE(dlg.FindNode(branchIDs[1]));
    EXPECT_EQ(dlg.GetNodes().size(), 5u);

    EXPECT_TRUE(dlg.DeleteObject(other, DlgObjID::kNull, true));
    EXPECT_FALSE(dlg.FindFolder(other));
    EXPECT_EQ(dlg.GetNodes().size(), 3u);
    EXPECT_FALSE(dlg.DeleteObject(dlg.mDefFolderID, DlgObjID::kNull, true));

    EXPECT_TRUE(dlg.DeleteObject(choicesID, DlgObjID::kNull, true));
    EXPECT_EQ(dlg.GetNodes().size(), 1u);
    EXPECT_TRUE(dlg.SanityCheck());
    EXPECT_EQ(dlg.GetFolders().size(), 1u);
}

TEST_F(DlgResource, FindingInAChainEndsAtItsStop) {
    Dlg dlg(true);
    const DlgObjID a = Append(dlg, 10).GetID();
    const DlgObjID b = Append(dlg, 11).GetID();
    const DlgObjID c = Append(dlg, 11).GetID();
    const DlgChainHead* head = &dlg.GetDefaultFolder()->mNodeChains[0];
    const DlgObjID none = DlgObjID::kNull;
    struct Case {
        DlgObjID mWanted, mStart, mStop;
        bool mFound;
    };
    const Case cases[] = {
        {c, a, none, true},
        {c, head->GetID(), none, true},
        {a, b, none, false},
        {c, a, b, false},
        {b, a, b, false},
        {b, Id("nowhere"), none, false},
        {Id("nobody"), a, none, false},
    };
    for (const Case& each : cases) {
        const DlgNode* found = dlg.FindInChain(each.mWanted, each.mStart, each.mStop);
        EXPECT_EQ(found, each.mFound ? dlg.FindNode(each.mWanted) : nullptr)
            << dlg.FindNode(each.mWanted) << " from " << dlg.FindNode(each.mStart);
    }
    EXPECT_EQ(dlg.FindInChainOfHead(c, head, none), dlg.FindNode(c));
    EXPECT_EQ(dlg.FindInChainOfHead(c, head, b), nullptr);
    EXPECT_EQ(dlg.FindInChainOfHead(c, nullptr, none), nullptr);
    EXPECT_EQ(dlg.GetChainContextTypeOfChainHead(head->GetID()), 3);
    EXPECT_EQ(dlg.GetChainContextTypeOfChainHead(a), 1);
    EXPECT_EQ(dlg.FindFolderOfChainHead(head->GetID()), dlg.GetDefaultFolder());
    EXPECT_EQ(dlg.FindFolderOfChainHead(a), nullptr);
}

// A choice that leads nowhere takes a run as its branch, which a move gives back to the chain it came from.
TEST_F(DlgResource, ARunMovesIntoAnEmptyBranchAndBackOut) {
    Dlg dlg(true);
    Append(dlg, 10);
    auto& choices = static_cast<DlgNodeChoices&>(Append(dlg, 1));
    const DlgObjID a = Append(dlg, 11).GetID();
    const DlgObjID b = Append(dlg, 11).GetID();
    DlgChild& choice = choices.mChoices.AddNewChild(true);
    const DlgObjID choiceID = choice.GetID();
    EXPECT_TRUE(dlg.MoveNodes(a, b, choiceID, DlgObjID::kNull));
    EXPECT_EQ(static_cast<DlgNodeChoices*>(dlg.FindNode(choices.GetID()))->mChoices.GetChild(0).GetLinkID(),
              a);
    EXPECT_TRUE(dlg.FindNode(choices.GetID())->mNext.mDlgObjID.IsNull());
    EXPECT_EQ(dlg.FindNode(a)->mNext.mDlgObjID, b);
    EXPECT_TRUE(dlg.FindNode(a)->mPrev.mDlgObjID.IsNull());
    EXPECT_TRUE(dlg.SanityCheck());
    // And back out after the choices node.
    EXPECT_TRUE(dlg.MoveNodes(a, a, choices.GetID(), DlgObjID::kNull));
    EXPECT_EQ(static_cast<DlgNodeChoices*>(dlg.FindNode(choices.GetID()))->mChoices.GetChild(0).GetLinkID(),
              b);
    EXPECT_TRUE(dlg.SanityCheck());
    EXPECT_EQ(dlg.GetNodes().size(), 4u);
}

TEST_F(DlgResource, ARemovedNodeIsFoundNoMore) {
    Dlg dlg(true);
    Append(dlg, 10);
    const DlgObjID text = Append(dlg, 11).GetID();
    ASSERT_TRUE(dlg.FindNode(text));
    EXPECT_TRUE(dlg.RemoveNode(text));
    EXPECT_EQ(dlg.FindNode(text), nullptr);
    EXPECT_FALSE(dlg.RemoveNode(text));
}

TEST_F(DlgResource, DeletingAChoicesNodeDeletesEveryBranchUnderIt) {
    Dlg dlg(true);
    Append(dlg, 10);
    auto& choices = static_cast<DlgNodeChoices&>(Append(dlg, 1));
    for (int i = 0; i < 2; ++i) {
        DlgChild& choice = choices.mChoices.AddNewChild(true);
        auto& inner =
            static_cast<DlgNodeChooser&>(*dlg.CreateNode(FactoryOf(2), false, DlgObjID::kNull, true));
        choice.SetLinkID(inner.GetID());
        inner.mOptions.AddNewChild(true).SetLinkID(
            dlg.CreateNode(FactoryOf(8), false, DlgObjID::kNull, true)->GetID());
    }
    EXPECT_EQ(dlg.GetNodes().size(), 6u);
    EXPECT_TRUE(dlg.DeleteNodes(choices.GetID(), choices.GetID(), true));
    EXPECT_EQ(dlg.GetNodes().size(), 1u);
    EXPECT_FALSE(dlg.DeleteFolder(dlg.mDefFolderID));
    EXPECT_TRUE(dlg.SanityCheck());

    // A branch into the middle of a chain goes from there to the end, and the chain ends before it.
    const DlgNode& kept = Append(dlg, 11);
    const DlgObjID middle = Append(dlg, 11).GetID();
    Append(dlg, 11);
    auto& looping = static_cast<DlgNodeChoices&>(Append(dlg, 1));
    looping.mChoices.AddNewChild(true).SetLinkID(middle);
    EXPECT_EQ(dlg.GetNodes().size(), 5u);
    EXPECT_TRUE(dlg.DeleteNodes(looping.GetID(), looping.GetID(), true));
    EXPECT_EQ(dlg.GetNodes().size(), 2u);
    EXPECT_FALSE(dlg.FindNode(middle));
    EXPECT_TRUE(kept.mNext.mDlgObjID.IsNull());
}

TEST_F(DlgResource, CopyingAChainGivesNewIdentitiesAndPointsJumpsAtTheCopies) {
    Handle<Dlg> source = CacheNew<Dlg>("source.dlog");
    Dlg& src = *source.GetObject();
    src.mDefFolderID = src.AddFolder(Symbol("Default")).GetID();
    const DlgObjID a = Append(src, 10).GetID();
    const DlgObjID b = Append(src, 11).GetID();
    auto& jump = static_cast<DlgNodeJump&>(Append(src, 6));
    jump.mJumpToLink.mDlgObjID = a;

    Dlg target(true);
    const DlgNode* all = target.CopyChain(source, a, {}, true);
    ASSERT_TRUE(all);
    std::vector<DlgObjID> chain;
    target.CollectChainIDs(all->GetID(), chain);
    ASSERT_EQ(chain.size(), 3u);
    for (const DlgObjID& id : chain) EXPECT_FALSE(src.FindNode(id));
    EXPECT_EQ(static_cast<DlgNodeJump&>(*target.FindNode(chain[2])).mJumpToLink.mDlgObjID, chain[0]);

    Dlg filtered(true);
    const DlgNode* part = filtered.CopyChain(source, a, {a, b}, false);
    ASSERT_TRUE(part);
    const DlgNode* second = filtered.FindNode(part->mNext.mDlgObjID);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->mNext.mDlgObjID.IsNull());
    EXPECT_EQ(filtered.CopyChain(source, DlgObjID::kNull, {}, true), nullptr);

    // Of a choices node's three choices the filter lets one through: the copy keeps that one, under an
    // identity of its own, with a copy of its branch.
    auto& choices = static_cast<DlgNodeChoices&>(Append(src, 1));
    std::vector<DlgObjID> choiceIds;
    std::vector<DlgObjID> branches;
    for (int i = 0; i < 3; ++i) {
        DlgChild& choice = choices.mChoices.AddNewChild(true);
        choiceIds.push_back(choice.GetID());
        branches.push_back(src.CreateNode(FactoryOf(11), false, DlgObjID::kNull, true)->GetID());
        choice.SetLinkID(branches.back());
    }
    Dlg picked(true);
    const auto* copied = dynamic_cast<const DlgNodeChoices*>(
        picked.CopyChain(source, choices.GetID(), {choices.GetID(), choiceIds[1], branches[1]}, false));
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->mChoices.GetCount(), 1);
    const DlgChild& kept = copied->mChoices.GetChild(0);
    EXPECT_NE(kept.GetID(), choiceIds[1]);
    const DlgNode* branch = picked.FindNode(kept.GetLinkID());
    ASSERT_TRUE(branch);
    EXPECT_NE(branch->GetID(), branches[1]);
    EXPECT_EQ(picked.GetNodes().size(), 2u);

    Dlg whole;
    whole.CopyFrom(src);
    EXPECT_EQ(ClassesAndIds(whole), ClassesAndIds(src));
    EXPECT_EQ(whole.GetDefaultFolder()->mNodeChains[0].GetLinkID(), a);
}

TEST_F(DlgResource, CopyingAChildCopiesItsBranchAsFarAsTheFilterLetsIntoTheSetOfItsName) {
    Handle<Dlg> source = CacheNew<Dlg>("children.dlog");
    Dlg& src = *source.GetObject();
    src.mDefFolderID = src.AddFolder(Symbol("Default")).GetID();
    Append(src, 10);
    auto& choices = static_cast<DlgNodeChoices&>(Append(src, 1));
    DlgChild& choice = choices.mChoices.AddNewChild(true);
    choice.mName = "ask";
    const DlgObjID first = src.CreateNode(FactoryOf(11), false, DlgObjID::kNull, true)->GetID();
    const DlgObjID second = src.CreateNode(FactoryOf(11), false, DlgObjID::kNull, true)->GetID();
    choice.SetLinkID(first);
    src.FindNode(first)->mNext.mDlgObjID = second;
    src.FindNode(second)->mPrev.mDlgObjID = first;

    Dlg target(true);
    Append(target, 10);
    auto& into = static_cast<DlgNodeChoices&>(Append(target, 1));
    const DlgObjID text = Append(target, 11).GetID();
    const std::size_t nodes = target.GetNodes().size();

    const DlgChild* copy = target.CopyChild(source, choices.GetID(), into.GetID(), choice.GetID(), {first});
    ASSERT_TRUE(copy);
    ASSERT_EQ(into.mChoices.GetCount(), 1);
    EXPECT_EQ(&into.mChoices.GetChild(0), copy);
    EXPECT_EQ(copy->mName, "ask");
    EXPECT_NE(copy->GetID(), choice.GetID());
    const DlgNode* copied = target.FindNode(copy->GetLinkID());
    ASSERT_TRUE(copied);
    EXPECT_NE(copied->GetID(), first);
    EXPECT_TRUE(copied->mNext.mDlgObjID.IsNull());
    EXPECT_EQ(target.GetNodes().size(), nodes + 1);

    const DlgChild* whole =
        target.CopyChild(source, choices.GetID(), into.GetID(), choice.GetID(), {first, second});
    ASSERT_TRUE(whole);
    std::vector<DlgObjID> chain;
    target.CollectChainIDs(whole->GetLinkID(), chain);
    EXPECT_EQ(chain.size(), 2u);
    EXPECT_FALSE(target.FindNode(first) || target.FindNode(second));
    EXPECT_TRUE(target.SanityCheck());

    // Without the source node, the child, the target node or a set of the child's name, nothing is copied.
    const std::size_t before = target.GetNodes().size();
    EXPECT_FALSE(target.CopyChild(source, Id("nothing"), into.GetID(), choice.GetID(), {first}));
    EXPECT_FALSE(target.CopyChild(source, choices.GetID(), into.GetID(), Id("nothing"), {first}));
    EXPECT_FALSE(target.CopyChild(source, choices.GetID(), Id("nothing"), choice.GetID(), {first}));
    EXPECT_FALSE(target.CopyChild(source, choices.GetID(), text, choice.GetID(), {first}));
    EXPECT_FALSE(target.CopyChild(Handle<Dlg>(), choices.GetID(), into.GetID(), choice.GetID(), {first}));
    EXPECT_EQ(target.GetNodes().size(), before);
    EXPECT_EQ(into.mChoices.GetCount(), 2);
}

TEST_F(DlgResource, CopyingAFolderGivesEachChainANewHeadInANewFolderOfItsName) {
    Handle<Dlg> source = CacheNew<Dlg>("folders.dlog");
    Dlg& src = *source.GetObject();
    src.mDefFolderID = src.AddFolder(Symbol("Default")).GetID();
    DlgFolder& scenes = src.AddFolder(Symbol("Scenes"));
    const DlgObjID scenesID = scenes.GetID();
    const DlgObjID text = src.CreateNode(FactoryOf(11), true, scenesID, true)->GetID();
    auto& jump = static_cast<DlgNodeJump&>(*src.CreateNode(FactoryOf(6), true, scenesID, true));
    jump.mJumpToLink.mDlgObjID = text;

    Dlg target(true);
    ASSERT_TRUE(target.CopyFolder(source, scenesID));
    ASSERT_EQ(target.GetFolders().size(), 2u);
    const DlgFolder& copy = *target.GetFolderAt(1);
    EXPECT_EQ(copy.mName, Symbol("Scenes"));
    EXPECT_NE(copy.GetID(), scenesID);
    ASSERT_EQ(copy.mNodeChains.GetSize(), 2);
    std::vector<DlgObjID> first, second;
    target.CollectChainIDs(copy.mNodeChains[0].GetLinkID(), first);
    target.CollectChainIDs(copy.mNodeChains[1].GetLinkID(), second);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    for (const DlgObjID& id : first) EXPECT_FALSE(src.FindNode(id));
    // A jump into another chain of the folder names that chain's copy.
    EXPECT_EQ(static_cast<DlgNodeJump&>(*target.FindNode(second[1])).mJumpToLink.mDlgObjID, first[1]);
    EXPECT_TRUE(target.SanityCheck());

    // A chain head to no node copies no chain, and the answer says so; a missing folder makes none.
    scenes.AddChainHead(Id("nobody"));
    EXPECT_FALSE(target.CopyFolder(source, scenesID));
    EXPECT_EQ(target.GetFolders().size(), 3u);
    EXPECT_EQ(target.GetFolderAt(2)->mNodeChains.GetSize(), 2);
    EXPECT_FALSE(target.CopyFolder(source, Id("nothing")));
    EXPECT_FALSE(target.CopyFolder(Handle<Dlg>(), scenesID));
    EXPECT_EQ(target.GetFolders().size(), 3u);
}

TEST_F(DlgResource, BranchesNestedVeryDeeplyAreLoadedVisitedCopiedAndDeleted) {
    // Deeper than a walk that recursed per branch could go on the stack.
    constexpr int kDepth = 60000;
    Handle<Dlg> source = CacheNew<Dlg>("deep.dlog");
    {
        Dlg built(true);
        auto* outer = static_cast<DlgNodeChooser*>(&Append(built, 2));
        for (int i = 1; i < kDepth; ++i) {
            auto& inner =
                static_cast<DlgNodeChooser&>(*built.CreateNode(FactoryOf(2), false, DlgObjID::kNull, true));
            outer->mOptions.AddNewChild(true).SetLinkID(inner.GetID());
            outer = &inner;
        }
        ASSERT_TRUE(ReadStreamFile(RefTo(*source.GetObject()), WriteStreamFile(RefTo(built))));
    }
    Dlg& src = *source.GetObject();
    // The chain's Start node and the Choosers.
    ASSERT_EQ(src.GetNodes().size(), std::size_t{kDepth} + 1);
    const DlgObjID top = src.GetDefaultFolder()->mNodeChains[0].GetLinkID();
    int visited = 0;
    src.VisitFrom(top, [&](ObjectRef object) { visited += object.mpType == &TypeOf<DlgNodeChooser>(); }, {});
    EXPECT_EQ(visited, kDepth);
    Dlg target(true);
    ASSERT_TRUE(target.CopyChain(source, top, {}, true));
    EXPECT_EQ(target.GetNodes().size(), std::size_t{kDepth} + 1);
    EXPECT_TRUE(src.DeleteChainFrom(top, true));
    EXPECT_TRUE(src.GetNodes().empty());
}

}  // namespace
}  // namespace kestrune
