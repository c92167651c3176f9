#include <gmock/gmock.h>

#include "anim/playback_controller.h"
#include "dialog/dialog_manager.h"
#include "dialog/dialog_resource.h"
#include "dialog/dialog_runtime.h"
#include "language/language_database.h"
#include "logic/logic_group.h"
#include "render/assets/font.h"
#include "render/text/text_render_object.h"
#include "support/byte_writer.h"
#include "support/language_lines.h"
#include "support/render_assets.h"
#include "support/resource_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

class DialogResourceTest : public ResourceFixture {
protected:
    DialogResourceTest() {
        RegisterRenderTypes();
        RegisterLogicTypes();
        RegisterLanguageTypes();
        RegisterDialogTypes();
    }
};

// The members of the resource, as the default pass writes them, for a resource that holds nothing.
ByteWriter EmptyMembers() {
    ByteWriter members;
    for (int next = 0; next < 7; ++next) members.I32(1);
    members.Block(ByteWriter().U32(0)).Block(ByteWriter().U32(0)).Block(ByteWriter().U32(0));
    return members.I32(0).Block(ByteWriter().Text(""));
}

TEST_F(DialogResourceTest, AnEmptyResourceIsItsMembersAndSixCountsOfNothing) {
    ByteWriter body = EmptyMembers();
    for (int map = 0; map < 6; ++map) body.U32(0);
    DialogResource empty;
    EXPECT_EQ(WriteBody(RefTo(empty)), body.Get());

    DialogResource read;
    read.SetName("other.dlg");
    ASSERT_TRUE(ReadBody(read, body));
    // The name is the stream's file name, without folders.
    EXPECT_EQ(read.GetName(), "test.bin");
    EXPECT_TRUE(read.mResDialogs.empty());
}

TEST_F(DialogResourceTest, ElementsComeBackInAscendingIdsAndUnreachedOnesAreDropped) {
    DialogResource resource;
    DialogDialog& dialog = resource.AddDialog("Greeting");
    DialogBranch& start = resource.AddBranch(dialog, "start");
    resource.AddBranch(dialog, "later");
    DialogItem& item = resource.AddItem(start, "[softly] hello");
    item.mPlaybackMode.mVal = DialogItem::eShuffleRepeatAll;
    item.mUserData = Symbol("wave");
    item.mFollowing = DialogItem::eEndDialog;
    DialogExchange& exchange = resource.AddExchange(item, "first");
    resource.AddLine(exchange, 7);
    resource.AddSoloItem("Mutter");
    resource.AddText("Sign", 9);
    // An exchange that no item lists.
    DialogItem& orphanOwner = resource.AddItem(start, "gone");
    resource.AddExchange(orphanOwner, "orphan");
    start.mItems.RemoveElement(1);

    resource.SetName("talk.dlg");
    WriteResource("talk.dlg", resource);
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("Removing unreferenced dialog item 3 from resource talk.dlg\n"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Removing unreferenced dialog exchange from resource 2"));

    const Handle<DialogResource> handle("talk.dlg");
    const DialogResource* read = handle.GetObject();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetName(), "talk.dlg");
    std::vector<int> branchIds;
    for (const auto& [id, branch] : read->mResBranches) branchIds.push_back(id);
    EXPECT_THAT(branchIds, ElementsAre(1, 2));
    EXPECT_EQ(read->mResExchanges.size(), 1u);
    const DialogItem* readItem = read->FindDialog("GREETING") ? read->Get<DialogItem>(1) : nullptr;
    ASSERT_TRUE(readItem);
    EXPECT_EQ(readItem->mName, "[softly] hello");
    EXPECT_EQ(readItem->mPlaybackMode.mVal, DialogItem::eShuffleRepeatAll);
    EXPECT_EQ(readItem->mUserData, Symbol("wave"));
    EXPECT_EQ(readItem->mFollowing, DialogItem::eEndDialog);
    EXPECT_EQ(readItem->mpResource, read);
    EXPECT_EQ(readItem->GetExchange(0)->mLines.GetSize(), 1);
    EXPECT_TRUE(read->FindItem("mutter"));
    EXPECT_FALSE(read->FindItem("hello"));
    EXPECT_EQ(read->FindText("sign")->mLangResProxy.mLangID, 9);
    EXPECT_EQ(read->FindBranch(*read->FindDialog("greeting"), "LATER")->mUID, 2);
}

TEST_F(DialogResourceTest, EachElementsRuleKeepsItsOwnState) {
    DialogResource resource;
    for (const char* name : {"Mutter", "Grumble"}) {
        DialogItem& item = resource.AddSoloItem(name);
        item.mFlags.Set(DialogBase::kUsesRule);
        item.mRule.mActions.GetItem("", true)->Set(Symbol("Spoke"), true);
    }
    resource.SetName("moods.dlg");
    WriteResource("moods.dlg", resource);

    const Handle<DialogResource> handle("moods.dlg");
    DialogResource* read = handle.GetObject();
    ASSERT_TRUE(read);
    DialogItem* mutter = read->FindItem("mutter");
    DialogItem* grumble = read->FindItem("grumble");
    ASSERT_TRUE(mutter && grumble);
    EXPECT_EQ(mutter->mRule.mName, "moods.dlg:Mutter");
    EXPECT_NE(mutter->mRule.GetStateProps(), grumble->mRule.GetStateProps());
    mutter->mRule.SetInactive();
    EXPECT_FALSE(mutter->mRule.IsActive());
    EXPECT_TRUE(grumble->mRule.IsActive());
}

TEST_F(DialogResourceTest, AResourceThatDoesNotReadWholeFailsUntouched) {
    DialogResource resource;
    DialogItem& item = resource.AddSoloItem("Mutter");
    resource.AddExchange(item, "first");
    Bytes file = WriteStreamFile(RefTo(resource));
    mConsole.Clear();
    // Cut inside the exchange.
    file.resize(file.size() - 6);
    DialogResource read;
    EXPECT_FALSE(ReadStreamFile(RefTo(read), file));
    EXPECT_THAT(mConsole.GetText(), Not(HasSubstr("Removing unreferenced")));

    // Counts that the stream cannot hold fail before anything is made.
    ByteWriter body = EmptyMembers();
    body.U32(0x7FFFFFFF);
    DialogResource huge;
    EXPECT_FALSE(ReadBody(huge, body));
    EXPECT_TRUE(huge.mResDialogs.empty());

    // Ids that name nothing are passed over.
    DialogResource dangling;
    DialogDialog& dialog = dangling.AddDialog("talk");
    dialog.mBranches.Append(42);
    dialog.mStartBranch = 42;
    dangling.mSoloItems.Append(17);
    EXPECT_FALSE(dangling.FindBranch(dialog, "x"));
    EXPECT_FALSE(dangling.GetItem(0));
    EXPECT_FALSE(dangling.GetDialog(3));
}

TEST_F(DialogResourceTest, TheDefaultSetsExistOnceTheSystemMadeThem) {
    EXPECT_FALSE(GetDialogDefaultProps<DialogItem>().IsSet());
    InitializeDialogSystem();
    const PropertySet* item = GetDialogDefaultProps<DialogItem>().GetObject();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetKeys(KeyScope::eLocal).size(), 4u);
    EXPECT_TRUE(item->Get<bool>(kDlgVisible, false));
    EXPECT_EQ(item->Get<int>(kDlgCurrentExchangeIndex, 5), 0);
    EXPECT_FALSE(item->Get<bool>(kDlgVisited, true));
    EXPECT_TRUE(item->Get<DCArray<int>>(kDlgUsedExchangeIDs).IsEmpty());
    EXPECT_TRUE(GetDialogDefaultProps<DialogLine>().GetObject());
}

TEST_F(DialogResourceTest, ATextAgentShowsTheDialogTextThatItNames) {
    LanguageDatabase english;
    AddLine(english, 9, "[loud] Keep out! {look at door}");
    WriteResource("english.langdb", english);
    LanguageDatabase::SetGameDatabase("english.langdb");
    DialogResource signs;
    signs.AddText("Door", 9);
    WriteResource("signs.dlg", signs);

    RenderObject_Text text(nullptr);
    text.mhFont = mCache.CacheObject("test.font", std::make_unique<Font>(MakeFont()));
    text.SetText(String("own words"));
    text.SetDialogTextName(String("door"));
    text.BuildGeometry();
    EXPECT_EQ(text.mText, "own words");
    text.SetDialogFile(Handle<DialogResource>("signs.dlg"));
    text.BuildGeometry();
    EXPECT_EQ(text.mText, "Keep out!");
    // A name that the resource does not hold leaves the text as it is.
    text.SetText(String("own words"));
    text.SetDialogTextName(String("window"));
    text.BuildGeometry();
    EXPECT_EQ(text.mText, "own words");
    LanguageDatabase::Shutdown();
}

// A resource in the cache with one solo item of three exchanges; the game logic is a set of the test's.
class DialogItemTest : public DialogResourceTest {
protected:
    DialogItemTest() {
        mhResource = mCache.CacheObject("talk.dlg", std::make_unique<DialogResource>());
        DialogResource& resource = *mhResource.GetObject();
        resource.SetName("talk.dlg");
        DialogItem& item = resource.AddSoloItem("Mutter");
        for (const char* name : {"a", "b", "c"}) resource.AddExchange(item, name);
        mpItem = &item;
    }
    ~DialogItemTest() override { DialogManager::RemoveAllInstances(); }

    // The exchanges, by name, that the item plays in turn.
    std::vector<String> Play(int times) {
        std::vector<String> played;
        for (int i = 0; i < times; ++i) {
            DialogItemInstance instance(*mpItem, 1);
            if (!instance.IsPlayable()) {
                played.push_back("-");
                continue;
            }
            instance.Start();
            DialogExchange* exchange = mpItem->GetExchange(instance.GetCurrentExchangeIndex());
            played.push_back(exchange ? exchange->mName : String("?"));
        }
        return played;
    }

    Handle<DialogResource> mhResource;
    DialogItem* mpItem = nullptr;
};

TEST_F(DialogItemTest, EachPlaybackModeChoosesItsExchanges) {
    const std::pair<DialogItem::PlaybackMode, std::vector<String>> cases[] = {
        {DialogItem::eSequentialLooping, {"a", "b", "c", "a"}},
        {DialogItem::eSequentialRepeatFinal, {"a", "b", "c", "c"}},
        {DialogItem::eSequentialDieOff, {"a", "b", "c", "-"}},
    };
    for (const auto& [mode, expected] : cases) {
        DialogManager::ClearRuntimeState();
        mpItem->mPlaybackMode.mVal = mode;
        EXPECT_EQ(Play(4), expected) << mode;
    }
    // A shuffle plays each once a round.
    const std::pair<DialogItem::PlaybackMode, int> shuffles[] = {{DialogItem::eShuffleRepeatAll, 6},
                                                                 {DialogItem::eShuffleDieOff, 3},
                                                                 {DialogItem::eShuffleRepeatFinal, 6}};
    for (const auto& [mode, playable] : shuffles) {
        DialogManager::ClearRuntimeState();
        mpItem->mPlaybackMode.mVal = mode;
        std::vector<String> played = Play(6);
        std::vector<String> firstRound(played.begin(), played.begin() + 3);
        std::sort(firstRound.begin(), firstRound.end());
        EXPECT_THAT(firstRound, ElementsAre("a", "b", "c")) << mode;
        EXPECT_EQ(std::count(played.begin(), played.end(), String("-")), 6 - playable) << mode;
        if (mode == DialogItem::eShuffleRepeatFinal) {
            EXPECT_EQ(played[3], played[2]);
        }
        if (mode == DialogItem::eShuffleRepeatAll) {
            std::vector<String> secondRound(played.begin() + 3, played.end());
            std::sort(secondRound.begin(), secondRound.end());
            EXPECT_THAT(secondRound, ElementsAre("a", "b", "c"));
        }
    }
    DialogManager::ClearRuntimeState();
    mpItem->mPlaybackMode.mVal = DialogItem::eFirstThenShuffleRepeatRemaining;
    const std::vector<String> played = Play(5);
    EXPECT_EQ(played[0], "a");
    EXPECT_EQ(std::count(played.begin(), played.end(), String("a")), 1);
}

TEST_F(DialogItemTest, AnExchangeWhoseRuleFailsIsPassedOverAndItsActionsRunAsItEnds) {
    Handle<PropertySet> game = CacheNew<PropertySet>("game.prop");
    game.GetObject()->Set(Symbol("Met"), false);
    game.GetObject()->Set(Symbol("Greeted"), false);
    DialogExchange& a = *mpItem->GetExchange(0);
    DialogExchange& b = *mpItem->GetExchange(1);
    b.mRule.SetLogicProps(game);
    b.mRule.mConditions.GetItem("", true)->Set(Symbol("Met"), true);
    a.mRule.SetLogicProps(game);
    a.mRule.mActions.GetItem("", true)->Set(Symbol("Greeted"), true);

    const std::pair<DialogItem::PlaybackMode, std::vector<String>> cases[] = {
        {DialogItem::eSequentialLooping, {"a", "c", "a", "c"}},
        {DialogItem::eSequentialRepeatFinal, {"a", "c", "c", "c"}},
        {DialogItem::eSequentialDieOff, {"a", "c", "-", "-"}},
        {DialogItem::eShuffleDieOff, {"a", "c", "-", "-"}},
    };
    for (const auto& [mode, expected] : cases) {
        DialogManager::ClearRuntimeState();
        game.GetObject()->Set(Symbol("Greeted"), false);
        mpItem->mPlaybackMode.mVal = mode;
        std::vector<String> played = Play(4);
        // A shuffle plays its two in either order.
        if (mode == DialogItem::eShuffleDieOff) std::sort(played.begin(), played.begin() + 2);
        EXPECT_EQ(played, expected) << mode;
        // The exchange a has no lines, so it ended as it began, and its rule's actions ran.
        EXPECT_TRUE(game.GetObject()->Get<bool>(Symbol("Greeted"))) << mode;
    }

    // With every exchange refused, the item is not offered at all.
    for (int i : {0, 2}) {
        mpItem->GetExchange(i)->mRule.SetLogicProps(game);
        mpItem->GetExchange(i)->mRule.mConditions.GetItem("", true)->Set(Symbol("Met"), true);
    }
    DialogManager::ClearRuntimeState();
    mpItem->mPlaybackMode.mVal = DialogItem::eSequentialLooping;
    EXPECT_FALSE(mpItem->IsPlayable());
    game.GetObject()->Set(Symbol("Met"), true);
    EXPECT_THAT(Play(3), ElementsAre("a", "b", "c"));
}

TEST_F(DialogItemTest, ItsStateLivesInTheRuntimeDialogLogic) {
    mpItem->mPlaybackMode.mVal = DialogItem::eSequentialDieOff;
    EXPECT_THAT(Play(1), ElementsAre("a"));
    const PropertySet* logic = DialogManager::GetRuntimeProps().GetObject();
    ASSERT_TRUE(logic);
    const PropertySet* state = logic->GetKeyValuePtr<PropertySet>(Symbol("talk.dlg:1"));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->Get<int>(kDlgCurrentExchangeIndex), 1);
    EXPECT_TRUE(state->Get<bool>(kDlgVisited));
    EXPECT_THAT(state->Get<DCArray<int>>(kDlgUsedExchangeIDs), ElementsAre(1));

    // An instance's sp_ keys are false until set; a look from outside changes nothing.
    DialogItemInstance look(*mpItem, DialogItemInstance::kNoInstance);
    EXPECT_FALSE(look.GetSp(4));
    DialogItemInstance instance(*mpItem, 1);
    instance.SetSp(4, true);
    EXPECT_TRUE(look.GetSp(4));
    EXPECT_TRUE(mpItem->IsPlayable());

    // A rule whose conditions fail hides the item.
    Handle<PropertySet> game = CacheNew<PropertySet>("game.prop");
    game.GetObject()->Set(Symbol("Met"), false);
    mpItem->mRule.SetLogicProps(game);
    mpItem->mRule.mConditions.GetItem("", true)->Set(Symbol("Met"), true);
    EXPECT_FALSE(mpItem->IsPlayable());
    game.GetObject()->Set(Symbol("Met"), true);
    EXPECT_TRUE(mpItem->IsPlayable());

    // A game hides an item through its state, and shows it again.
    PropertySet* own =
        DialogManager::GetRuntimeProps().GetObject()->GetKeyValuePtr<PropertySet>(Symbol("talk.dlg:1"));
    own->Set(kDlgVisible, false);
    EXPECT_FALSE(mpItem->IsPlayable());
    own->Set(kDlgVisible, true);
    EXPECT_TRUE(mpItem->IsPlayable());

    DialogManager::ClearRuntimeState();
    EXPECT_FALSE(logic->ExistKey(Symbol("talk.dlg:1")));
}

}  // namespace
}  // namespace kestrune
