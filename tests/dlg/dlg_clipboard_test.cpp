#include "dlg/dlg_clipboard.h"
#include "dlg/nodes/dlg_node_choices.h"
#include "dlg/nodes/dlg_node_exchange.h"
#include "dlg_fixture.h"
#include "support/stream_files.h"

namespace kestrune {
namespace {

using testing::HasSubstr;

class DlgClipboardTest : public DlgFixture {
protected:
    DlgClipboardTest() {
        mhSource = CacheNew<Dlg>("source.dlog");
        Dlg& dlg = *mhSource.GetObject();
        dlg.mDefFolderID = dlg.AddFolder(Symbol("Default")).GetID();
        mStart = dlg.CreateNode(Factory(10), true, DlgObjID::kNull, true)->GetID();
        mChoices = dlg.CreateNode(Factory(1), false, DlgObjID::kNull, true)->GetID();
        EXPECT_TRUE(dlg.MoveNodes(mChoices, mChoices, mStart, DlgObjID::kNull));
        mChoice = static_cast<DlgNodeChoices*>(dlg.FindNode(mChoices))->mChoices.AddNewChild(true).GetID();
        mFolder = dlg.AddFolder(Symbol("Other")).GetID();
    }
    ~DlgClipboardTest() override { DlgClipboard::Get().Shutdown(); }

    static DlgNodeFactory Factory(int typeID) { return DlgNodeClassInfo::FindByTypeID(typeID)->mpCreateNode; }

    Handle<Dlg> mhSource;
    DlgObjID mStart, mChoices, mChoice, mFolder;
};

TEST_F(DlgClipboardTest, AFolderAndANodeChainGiveTwoGroups) {
    DlgClipboard& clipboard = DlgClipboard::Get();
    clipboard.Copy(mhSource, {mFolder, mStart, mChoices, mChoice});
    EXPECT_EQ(clipboard.GetNumGroups(nullptr), 2);
    ASSERT_EQ(clipboard.GetNumGroups(&TypeOf<DlgFolder>()), 1);
    EXPECT_TRUE((*clipboard.GetGroups(&TypeOf<DlgFolder>()))[0].mIDs.empty());
    const DlgClipboard::ObjGroup& nodes = (*clipboard.GetGroups(&TypeOf<DlgNode>()))[0];
    EXPECT_EQ(nodes.mPrimaryID, mStart);
    EXPECT_EQ(nodes.mIDs, (std::set<DlgObjID>{mStart, mChoices, mChoice}));
    EXPECT_EQ(clipboard.GetNodes().size(), 2u);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("\nDialog Clipboard Contents\n"));
}

// A copied exchange holds its lines and notes once, whichever road the copy takes, also once the copy is
// written and read back.
TEST_F(DlgClipboardTest, ACopiedExchangeHoldsItsLinesAndNotesOnceOnEveryRoad) {
    Dlg& source = *mhSource.GetObject();
    auto& exchange =
        static_cast<DlgNodeExchange&>(*source.CreateNode(Factory(4), true, DlgObjID::kNull, true));
    exchange.AddNewLine().mLangResProxy.mID = 7;
    exchange.AddNewNote();
    const DlgObjID id = exchange.GetID();
    const auto holdsOnce = [](DlgNode* node) {
        auto* copy = dynamic_cast<DlgNodeExchange*>(node);
        ASSERT_TRUE(copy);
        ASSERT_EQ(copy->mEntries.GetSize(), 2);
        EXPECT_EQ(copy->mEntries[0].mType, DlgNodeExchange::eLine);
        EXPECT_EQ(copy->mEntries[1].mType, DlgNodeExchange::eNote);
        ASSERT_EQ(copy->GetLines().mLines.size(), 1u);
        EXPECT_EQ(copy->GetLines().GetLine(copy->mEntries[0].mID)->mLangResProxy.mID, 7u);
        EXPECT_EQ(copy->GetNotes().mNotes.size(), 1u);
        EXPECT_TRUE(copy->GetNotes().FindNote(copy->mEntries[1].mID));
    };

    Dlg whole;
    whole.CopyFrom(source);
    holdsOnce(whole.FindNode(id));
    Dlg read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(whole))));
    holdsOnce(read.FindNode(id));

    DlgClipboard& clipboard = DlgClipboard::Get();
    clipboard.Copy(mhSource, {id});
    holdsOnce(clipboard.FindNode(id));

    Dlg chains;
    DlgNode* chain = chains.CopyChain(mhSource, id, {}, true);
    ASSERT_TRUE(chain);
    EXPECT_NE(chain->GetID(), id);
    holdsOnce(chain);
    EXPECT_EQ(chains.GetNodes().size(), 1u);
}

TEST_F(DlgClipboardTest, AChildWithoutItsNodeStartsAGroupOfItsOwnClass) {
    DlgClipboard& clipboard = DlgClipboard::Get();
    clipboard.Copy(mhSource, {mChoice});
    ASSERT_EQ(clipboard.GetNumGroups(&TypeOf<DlgChoice>()), 1);
    EXPECT_EQ((*clipboard.GetGroups(&TypeOf<DlgChoice>()))[0].mOwnerID, mChoices);
}

TEST_F(DlgClipboardTest, ASelectionThatLeadsToItselfIsReportedOnce) {
    Dlg& dlg = *mhSource.GetObject();
    dlg.FindNode(mStart)->mPrev.mDlgObjID = mChoices;
    dlg.FindNode(mChoices)->mNext.mDlgObjID = mStart;
    DlgClipboard& clipboard = DlgClipboard::Get();
    clipboard.Copy(mhSource, {mFolder, mStart, mChoices});
    EXPECT_EQ(clipboard.GetNumGroups(&TypeOf<DlgFolder>()), 1);
    EXPECT_EQ(clipboard.GetNumGroups(&TypeOf<DlgNode>()), 0);
    const String warning = "Warning, unable to account for all dialog obj ids during clipboard inventory\n";
    const String text = mConsole.GetText();
    EXPECT_EQ(text.find(warning), text.rfind(warning));
    EXPECT_NE(text.find(warning), String::npos);
}

TEST_F(DlgClipboardTest, ItsHandleIsOneRecordInTheCacheThatNeverDeletesIt) {
    DlgClipboard& clipboard = DlgClipboard::Get();
    clipboard.Copy(mhSource, {mStart});
    const Handle<Dlg> first = clipboard.GetHandle();
    const Handle<Dlg> second = clipboard.GetHandle();
    EXPECT_EQ(first.GetRecord(), second.GetRecord());
    EXPECT_EQ(first.GetObject(), &clipboard);
    EXPECT_EQ(Handle<Dlg>(DlgClipboard::kResourceName).GetObject(), &clipboard);
    // Neither flushing nor unloading reaches the clipboard itself.
    mCache.FlushAll();
    EXPECT_EQ(clipboard.GetNumGroups(nullptr), 1);
    EXPECT_EQ(clipboard.GetNodes().size(), 2u);
}

// Opened as a dialog resource, the clipboard can be the source of a copy: it keeps the dialog it holds and
// takes the new selection from it.
TEST_F(DlgClipboardTest, CopyingFromItselfKeepsWhatItHolds) {
    DlgClipboard& clipboard = DlgClipboard::Get();
    clipboard.Copy(mhSource, {mStart, mChoices});
    clipboard.Copy(clipboard.GetHandle(), {mChoices, mChoice});
    EXPECT_EQ(clipboard.GetNodes().size(), 2u);
    EXPECT_EQ(clipboard.GetDefaultFolder()->mNodeChains[0].GetLinkID(), mStart);
    ASSERT_EQ(clipboard.GetNumGroups(nullptr), 1);
    const DlgClipboard::ObjGroup& nodes = (*clipboard.GetGroups(&TypeOf<DlgNode>()))[0];
    EXPECT_EQ(nodes.mPrimaryID, mChoices);
    EXPECT_EQ(nodes.mIDs, (std::set<DlgObjID>{mChoices, mChoice}));
    EXPECT_EQ(nodes.mhDlg.GetObject(), &clipboard);
}

}  // namespace
}  // namespace kestrune
