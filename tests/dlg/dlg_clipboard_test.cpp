#include "dlg/dlg_clipboard.h"
#include "dlg/nodes/dlg_node_choices.h"
#include "dlg_fixture.h"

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

}  // namespace
}  // namespace kestrune
