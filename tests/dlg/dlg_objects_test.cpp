#include "dlg/dlg_chain_context.h"
#include "dlg/dlg_element.h"
#include "dlg/dlg_line.h"
#include "dlg/dlg_text_target.h"
#include "dlg/nodes/dlg_node_choices.h"
#include "dlg/nodes/dlg_node_chooser.h"
#include "dlg/nodes/dlg_node_chore.h"
#include "dlg/nodes/dlg_node_exchange.h"
#include "dlg/nodes/dlg_node_jump.h"
#include "dlg/nodes/dlg_node_script.h"
#include "dlg/nodes/dlg_node_sequencer.h"
#include "dlg/nodes/dlg_node_start.h"
#include "dlg/nodes/dlg_node_text.h"
#include "dlg/nodes/dlg_node_wait.h"
#include "dlg_fixture.h"

namespace kestrune {
namespace {

using DlgObjects = DlgFixture;

template <class Kind>
std::unique_ptr<Kind> Make() {
    return std::unique_ptr<Kind>(static_cast<Kind*>(Kind::CreateNode().release()));
}

TEST_F(DlgObjects, GeneratedIdentitiesAreNeverNullAndNeverRepeat) {
    EXPECT_EQ(DlgObjID(), DlgObjID::kNull);
    EXPECT_EQ(DlgObjID::kNull.mID, Symbol("_*_**_TheEnd_**_*_"));
    std::set<DlgObjID> seen;
    for (int i = 0; i < 1000; ++i) {
        const DlgObjID id = DlgObjID::GenerateNew();
        EXPECT_FALSE(id.IsNull());
        EXPECT_FALSE(id.mID.IsEmpty());
        EXPECT_TRUE(seen.insert(id).second);
    }
}

TEST_F(DlgObjects, RegeneratingANodeRenewsItsOwnIdentitiesAndKeepsEveryLink) {
    auto node = Make<DlgNodeChoices>();
    node->SetID(Id("node"));
    node->mNext.mDlgObjID = Id("next");
    node->mPrev.mDlgObjID = Id("prev");
    DlgChild& choice = node->mChoices.AddNewChild(false);
    choice.SetID(Id("choice"));
    choice.SetLinkID(Id("branch"));
    auto& time = static_cast<DlgConditionTime&>(
        static_cast<DlgChoice&>(choice).AddCondition(std::make_unique<DlgConditionTime>()));

    EXPECT_TRUE(Succeeded(Meta::Generate(DynamicRefTo(static_cast<DlgNode&>(*node)))));
    EXPECT_NE(node->GetID(), Id("node"));
    EXPECT_NE(choice.GetID(), Id("choice"));
    EXPECT_FALSE(time.GetID().IsNull());
    EXPECT_NE(node->mPostChoice.GetChild(0).GetID(), node->GetID());
    EXPECT_EQ(node->mNext.mDlgObjID, Id("next"));
    EXPECT_EQ(node->mPrev.mDlgObjID, Id("prev"));
    EXPECT_EQ(choice.GetLinkID(), Id("branch"));
}

TEST_F(DlgObjects, AChildSetIsACountAndEachChildWithItsClass) {
    DlgChildSetChoicesChild set;
    DlgChild& child = set.AddNewChild(false);
    child.SetID(Id("a"));
    child.SetLinkID(Id("first"));
    child.mName = "hi";
    const ByteWriter childPart =
        ByteWriter().Block(ByteWriter().Block(ChainHeadPart(Id("a"), Id("first"))).Raw(Text("hi").Get()));
    const ByteWriter body = ByteWriter().Block(
        ByteWriter().I32(1).Raw(Sym(Symbol("DlgChoicesChild")).Get()).Raw(childPart.Get()));
    EXPECT_EQ(WriteBody(RefTo(set)), body.Get());

    DlgChildSetChoicesChild read;
    ASSERT_TRUE(ReadBody(read, body));
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_EQ(read.GetChild(0).GetID(), Id("a"));
    EXPECT_EQ(read.GetChild(0).GetLinkID(), Id("first"));
    EXPECT_EQ(read.GetChild(0).mName, "hi");

    DlgChildSetChoicesChild empty;
    EXPECT_EQ(WriteBody(RefTo(empty)), ByteWriter().Block(ByteWriter().I32(0)).Get());
}

// An element of an unknown class, of a class of another kind, or a count that cannot be, fails the read.
TEST_F(DlgObjects, ABadElementOrCountFailsTheRead) {
    const auto setOf = [](const ByteWriter& content) { return ByteWriter().Block(content); };
    const ByteWriter badElements[] = {
        setOf(ByteWriter().I32(-1)),
        setOf(ByteWriter().I32(1000)),
        setOf(ByteWriter().I32(1).Raw(Sym(Symbol("NoSuchClass")).Get()).U32(0)),
        setOf(ByteWriter().I32(1).Raw(Sym(Symbol("DlgConditionTime")).Get()).U32(0)),
        setOf(ByteWriter().I32(1).Raw(Sym(Symbol("DlgChoice")).Get()).U32(0)),
    };
    for (const ByteWriter& body : badElements) {
        DlgChildSetChoicesChild set;
        EXPECT_FALSE(ReadBody(set, body));
        EXPECT_EQ(set.GetCount(), 0);
    }
}

TEST_F(DlgObjects, ChildrenAreFoundRemovedAndSortedByIdentity) {
    DlgChildSetChoicesChild set;
    for (const char* name : {"a", "b", "c"}) set.AddNewChild(false).SetID(Id(name));
    int index = 0;
    EXPECT_EQ(set.FindChild(Id("b"), &index), &set.GetChild(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(set.FindChild(Id("x"), &index), nullptr);
    EXPECT_EQ(index, -1);

    const DlgObjID order[] = {Id("c"), Id("x"), Id("a")};
    set.SortChildrenByIDs(order);
    EXPECT_EQ(set.GetChild(0).GetID(), Id("c"));
    EXPECT_EQ(set.GetChild(1).GetID(), Id("a"));
    EXPECT_EQ(set.GetChild(2).GetID(), Id("b"));
    // An identity named more often than there are children moves nothing past the end.
    const DlgObjID repeated[] = {Id("b"), Id("b"), Id("b"), Id("b")};
    set.SortChildrenByIDs(repeated);
    EXPECT_EQ(set.GetChild(0).GetID(), Id("b"));
    EXPECT_EQ(set.GetChild(1).GetID(), Id("a"));
    EXPECT_EQ(set.GetChild(2).GetID(), Id("c"));
    EXPECT_TRUE(set.RemoveChild(Id("a")));
    EXPECT_FALSE(set.RemoveChild(Id("a")));
    EXPECT_EQ(set.GetCount(), 2);
}

TEST_F(DlgObjects, AConditionSetStoresEachConditionWithItsClassAndReadingReplaces) {
    DlgConditionSet set;
    set.AddCondition(std::make_unique<DlgConditionInput>()).SetID(Id("input"));
    set.AddCondition(std::make_unique<DlgConditionTime>()).SetID(Id("time"));
    const ByteWriter body = ByteWriter()
                                .I32(2)
                                .Raw(Sym(Symbol("DlgConditionInput")).Get())
                                .Block(OwnerPart(Id("input")))
                                .Raw(Sym(Symbol("DlgConditionTime")).Get())
                                .Block(OwnerPart(Id("time")))
                                .F32(1.0f);
    EXPECT_EQ(WriteBody(RefTo(set)), body.Get());

    DlgConditionSet read;
    read.AddCondition(std::make_unique<DlgConditionRule>());
    ASSERT_TRUE(ReadBody(read, body));
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_TRUE(dynamic_cast<DlgConditionInput*>(read.GetConditions()[0].get()));
    EXPECT_EQ(read.FindCondition(Id("time")), read.GetConditions()[1].get());
}

TEST_F(DlgObjects, CopyingConditionsClonesThemWithoutIdentities) {
    DlgConditionSet set;
    auto time = std::make_unique<DlgConditionTime>();
    time->mSeconds = 3.0f;
    time->SetID(Id("time"));
    set.AddCondition(std::move(time));
    set.AddCondition(std::make_unique<DlgConditionRule>());
    set.AddCondition(std::make_unique<DlgConditionInput>());

    DlgConditionSet copy;
    copy.CopyFrom(&set);
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(static_cast<DlgConditionTime&>(*copy.GetConditions()[0]).mSeconds, 3.0f);
    EXPECT_TRUE(copy.GetConditions()[0]->GetID().IsNull());
    EXPECT_TRUE(dynamic_cast<DlgConditionRule*>(copy.GetConditions()[1].get()));
    EXPECT_TRUE(dynamic_cast<DlgConditionInput*>(copy.GetConditions()[2].get()));
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.GetCount(), 3);
    const DlgConditionSet none;
    copy.CopyFrom(&none);
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_FALSE(copy.RemoveCondition(Id("time")));

    // A removal takes the condition of that identity and moves the later ones down.
    EXPECT_TRUE(set.RemoveCondition(Id("time")));
    ASSERT_EQ(set.GetCount(), 2);
    EXPECT_TRUE(dynamic_cast<DlgConditionRule*>(set.GetConditions()[0].get()));
    EXPECT_EQ(set.FindCondition(Id("time")), nullptr);
}

TEST_F(DlgObjects, TheRegistryListsTheTwelveKindsInTypeIdOrder) {
    const char* names[] = {"Choices", "Chooser", "Chore",     "Exchange", "Exit", "Jump",
                           "Logic",   "Script",  "Sequencer", "Start",    "Text", "Wait"};
    const std::uint32_t flags[] = {0x31, 0x32, 0x01, 0x29, 0x01, 0x02, 0x01, 0x01, 0x32, 0x22, 0x2C, 0x01};
    const int contexts[] = {2, 1, 2, 2, 2, 1, 2, 2, 1, 1, 3, 2};
    ASSERT_EQ(DlgNodeClassInfo::GetRegistry().size(), 12u);
    for (int id = 1; id <= 12; ++id) {
        const DlgNodeClassInfo* info = DlgNodeClassInfo::FindByTypeID(id);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->mName, Symbol(names[id - 1]));
        EXPECT_EQ(info->mClassFlags.Get(), flags[id - 1]);
        const std::unique_ptr<DlgNode> node = info->mpCreateNode();
        EXPECT_EQ(node->GetTypeID(), id);
        EXPECT_EQ(node->mName, Symbol(names[id - 1]));
        EXPECT_EQ(node->mChainContextTypeID, contexts[id - 1]) << names[id - 1];
        EXPECT_EQ(node->mNext.mRequiredCCType, contexts[id - 1]);
        EXPECT_EQ(node->GetClassInfo(), info);
        EXPECT_EQ(DynamicRefTo(*node).mpType->GetTypeSymbol(),
                  Symbol(fmt::format("DlgNode{}", names[id - 1])));
    }
    EXPECT_FALSE(DlgNodeClassInfo::FindByTypeID(13));

    DlgSystemShutdown();
    EXPECT_TRUE(DlgNodeClassInfo::GetRegistry().empty());
    DlgSystemInitialize();
    EXPECT_EQ(DlgNodeClassInfo::GetRegistry().size(), 12u);
}

TEST_F(DlgObjects, ANewChoicesNodeHasOnePostChoiceChild) {
    auto node = Make<DlgNodeChoices>();
    EXPECT_EQ(node->mChoices.GetCount(), 0);
    EXPECT_EQ(node->mPreChoice.GetCount(), 0);
    ASSERT_EQ(node->mPostChoice.GetCount(), 1);
    EXPECT_FALSE(node->mPostChoice.GetChild(0).GetID().IsNull());
    EXPECT_TRUE(node->mPostChoice.GetChild(0).GetLinkID().IsNull());
    EXPECT_FALSE(node->EnsurePostChoice());
    EXPECT_TRUE(node->EnsurePreChoice());

    std::vector<DlgChildSet*> sets{nullptr, nullptr};
    EXPECT_EQ(node->CollectChildSets(sets), 5);
    EXPECT_EQ(sets[2], &node->mPreChoice);
    EXPECT_EQ(sets[3], &node->mChoices);
    // In the order of the names' CRCs.
    std::vector<DlgChildSet*> byName;
    EXPECT_EQ(node->CollectChildSetsByName(byName), 3);
    EXPECT_EQ(byName, (std::vector<DlgChildSet*>{&node->mPostChoice, &node->mPreChoice, &node->mChoices}));
}

TEST_F(DlgObjects, ChainContextTypesAreAdoptedOnlyFromUnspecified) {
    auto jump = DlgNodeClassInfo::FindByTypeID(6)->mpCreateNode();
    EXPECT_TRUE(jump->AdoptChainContextTypeID(3));
    EXPECT_EQ(jump->mChainContextTypeID, 3);
    EXPECT_EQ(jump->mPrev.mRequiredCCType, 3);
    auto wait = DlgNodeClassInfo::FindByTypeID(12)->mpCreateNode();
    EXPECT_FALSE(wait->AdoptChainContextTypeID(3));
    EXPECT_EQ(wait->mChainContextTypeID, 2);
}

TEST_F(DlgObjects, AnEmptyPropertySetIsNotStored) {
    auto text = Make<DlgNodeText>();
    text->SetID(Id("t"));
    (void)text->GetProps(2);
    text->GetProps(4)->Set(Symbol("k"), 5);
    EXPECT_EQ(text->mFlags.Get(), 0x6u);
    EXPECT_FALSE(text->GetProps(3));

    const Bytes file = WriteStreamFile(RefTo(static_cast<DlgNode&>(*text)));
    EXPECT_EQ(text->mFlags.Get(), 0x4u);
    DlgNodeText read;
    ASSERT_TRUE(ReadStreamFile(RefTo(static_cast<DlgNode&>(read)), file));
    EXPECT_FALSE(read.HasProps(2));
    ASSERT_TRUE(read.HasProps(4));
    EXPECT_EQ(read.GetProps(4)->Get<int>(Symbol("k")), 5);
    EXPECT_EQ(read.GetID(), Id("t"));
}

TEST_F(DlgObjects, StateKeysContinueTheIdentityOverTheirText) {
    auto node = Make<DlgNodeSequencer>();
    node->SetID(Id("seq"));
    node->RegisterStateKey(1, "complete cycles");
    node->RegisterStateKey(1, "other");
    EXPECT_EQ(node->GetStateKey(1), Symbol(Id("seq").mID).Concat("complete cycles"));
    EXPECT_TRUE(node->GetStateKey(2).IsEmpty());
}

TEST_F(DlgObjects, CriteriaPassByTypeIdsAndClassFlags) {
    const auto node = [](int id) { return DlgNodeClassInfo::FindByTypeID(id)->mpPrototype.get(); };
    DlgNodeCriteria criteria;
    EXPECT_FALSE(criteria.Test(node(1)));
    criteria.mDefaultResult = {{DlgNodeCriteria::eDefaultToPass}};
    EXPECT_TRUE(criteria.Test(node(1)));
    EXPECT_FALSE(criteria.Test(nullptr));

    criteria.mDefaultResult = {{DlgNodeCriteria::eDefaultToNotPass}};
    criteria.AddClassID(1);
    criteria.mClassFlags = 0x4;
    EXPECT_TRUE(criteria.Test(node(1)));
    EXPECT_TRUE(criteria.Test(node(11)));
    EXPECT_FALSE(criteria.Test(node(12)));
    std::set<int> ids;
    criteria.CollectMatchingTypeIDs(ids);
    EXPECT_EQ(ids, (std::set<int>{1, 11}));

    DlgNodeCriteria forbidden;
    forbidden.mTestType = {{DlgNodeCriteria::eForbidden}};
    forbidden.mCriteriaThreshold = {{DlgNodeCriteria::eAll}};
    forbidden.mDefaultResult = {{DlgNodeCriteria::eDefaultToPass}};
    forbidden.AddClassID(11);
    forbidden.mClassFlags = 0x8;
    EXPECT_FALSE(forbidden.Test(node(11)));
    EXPECT_TRUE(forbidden.Test(node(4)));

    // Without criteria in use, every kind of test gives its default.
    for (const auto test : {DlgNodeCriteria::eRequired, DlgNodeCriteria::eForbidden}) {
        for (const auto threshold : {DlgNodeCriteria::eAny, DlgNodeCriteria::eAll}) {
            for (const auto result : {DlgNodeCriteria::eDefaultToPass, DlgNodeCriteria::eDefaultToNotPass}) {
                DlgNodeCriteria none;
                none.mTestType = {{test}};
                none.mCriteriaThreshold = {{threshold}};
                none.mDefaultResult = {{result}};
                EXPECT_EQ(none.Test(node(11)), result == DlgNodeCriteria::eDefaultToPass)
                    << test << threshold << result;
            }
        }
    }
    // Of the ids {11} and the flag 0x8, a text node meets both, an exchange node the flag alone and a wait
    // node neither.
    struct Row {
        DlgNodeCriteria::TestT mTest;
        DlgNodeCriteria::DefaultResultT mDefault;
        DlgNodeCriteria::ThresholdT mThreshold;
        std::array<bool, 3> mPasses;
    };
    const Row rows[] = {
        {DlgNodeCriteria::eRequired,
         DlgNodeCriteria::eDefaultToPass,
         DlgNodeCriteria::eAny,
         {true, true, false}},
        {DlgNodeCriteria::eRequired,
         DlgNodeCriteria::eDefaultToPass,
         DlgNodeCriteria::eAll,
         {true, false, false}},
        {DlgNodeCriteria::eRequired,
         DlgNodeCriteria::eDefaultToNotPass,
         DlgNodeCriteria::eAny,
         {true, true, false}},
        {DlgNodeCriteria::eRequired,
         DlgNodeCriteria::eDefaultToNotPass,
         DlgNodeCriteria::eAll,
         {true, false, false}},
        {DlgNodeCriteria::eForbidden,
         DlgNodeCriteria::eDefaultToPass,
         DlgNodeCriteria::eAny,
         {false, false, true}},
        {DlgNodeCriteria::eForbidden,
         DlgNodeCriteria::eDefaultToPass,
         DlgNodeCriteria::eAll,
         {false, true, true}},
        {DlgNodeCriteria::eForbidden,
         DlgNodeCriteria::eDefaultToNotPass,
         DlgNodeCriteria::eAny,
         {false, false, true}},
        {DlgNodeCriteria::eForbidden,
         DlgNodeCriteria::eDefaultToNotPass,
         DlgNodeCriteria::eAll,
         {false, true, true}},
    };
    for (const Row& row : rows) {
        DlgNodeCriteria some;
        some.mTestType = {{row.mTest}};
        some.mDefaultResult = {{row.mDefault}};
        some.mCriteriaThreshold = {{row.mThreshold}};
        some.AddClassID(11);
        some.mClassFlags = 0x8;
        const int kinds[] = {11, 4, 12};
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(some.Test(node(kinds[i])), row.mPasses[i])
                << row.mTest << row.mDefault << row.mThreshold << " " << kinds[i];
    }

    // With eAny, one criterion met is enough to forbid.
    forbidden.mCriteriaThreshold = {{DlgNodeCriteria::eAny}};
    EXPECT_FALSE(forbidden.Test(node(4)));

    // Flags are met when the node has one of them, or with eAll when it has every one.
    DlgNodeCriteria flags;
    flags.mDefaultResult = {{DlgNodeCriteria::eDefaultToNotPass}};
    flags.mClassFlags = 0xC;
    EXPECT_TRUE(flags.Test(node(4)));
    flags.mFlagsThreshold = {{DlgNodeCriteria::eAll}};
    EXPECT_TRUE(flags.Test(node(11)));
    EXPECT_FALSE(flags.Test(node(4)));
}

TEST_F(DlgObjects, AChoiceStoresItsRuleAfterItsFlagsAndKeepsEachParentOnce) {
    CacheNew<PropertySet>(kChoicePresentationFile);
    DlgChoice choice;
    EXPECT_EQ(choice.mPropsPres.GetParents().size(), 1u);
    choice.GetRule();
    const Bytes withoutRule = WriteBody(RefTo(choice));
    EXPECT_FALSE(choice.HasRule());

    choice.GetRule()->mName = "r";
    choice.GetRule()->mConditions.GetItem("", true);
    const Bytes withRule = WriteBody(RefTo(choice));
    EXPECT_GT(withRule.size(), withoutRule.size());

    DlgChoice read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), MakeCurrentStreamFile(withRule)));
    EXPECT_TRUE(read.HasRule());
    EXPECT_EQ(read.GetRule()->mName, "r");
    EXPECT_EQ(read.mPropsPres.GetParents().size(), 1u);
}

TEST_F(DlgObjects, CopyingAChooserCopiesItsOptionsAndClonesTheirConditions) {
    DlgNodeChooser chooser;
    for (const char* name : {"a", "b"}) {
        DlgChild& option = chooser.mOptions.AddNewChild(false);
        option.SetID(Id(name));
        option.SetLinkID(Id(std::string(name) + "-chain"));
    }
    auto time = std::make_unique<DlgConditionTime>();
    time->mSeconds = 2.0f;
    chooser.mOptions.GetTypedChild(0).AddCondition(std::move(time));

    DlgNodeChooser copy;
    copy.CopyFrom(chooser);
    ASSERT_EQ(copy.mOptions.GetCount(), 2);
    EXPECT_EQ(copy.mOptions.GetChild(1).GetID(), Id("b"));
    EXPECT_EQ(copy.mOptions.GetChild(1).GetLinkID(), Id("b-chain"));
    const DlgChooserOption& option = copy.mOptions.GetTypedChild(0);
    ASSERT_EQ(option.GetCount(), 1);
    EXPECT_EQ(static_cast<DlgConditionTime&>(*option.GetConditions()[0]).mSeconds, 2.0f);
    EXPECT_TRUE(option.GetConditions()[0]->GetID().IsNull());
}

TEST_F(DlgObjects, CopyingAnExchangeCopiesItsEntriesLinesAndNotes) {
    DlgNodeExchange exchange;
    exchange.AddNewLine().mLangResProxy.mID = 7;
    exchange.AddNewNote();
    EXPECT_EQ(exchange.mFlags.Get(), 0x18u);

    DlgNodeExchange copy;
    copy.CopyFrom(exchange);
    ASSERT_EQ(copy.mEntries.GetSize(), 2);
    EXPECT_EQ(copy.GetLines().GetLine(1)->mLangResProxy.mID, 7u);
    EXPECT_TRUE(copy.GetNotes().FindNote(copy.mEntries[1].mID));

    exchange.RemoveLines();
    EXPECT_EQ(exchange.mEntries.GetSize(), 1);
    EXPECT_EQ(exchange.mFlags.Get(), 0x8u);
}

TEST_F(DlgObjects, RemovingAnExchangeEntryTakesItsLineOrNoteAndKeepsTheOrderOfTheRest) {
    DlgNodeExchange exchange;
    const int first = exchange.AddNewLine().miUniqueID;
    exchange.AddNewNote();
    const int second = exchange.AddNewLine().miUniqueID;
    const int note = exchange.mEntries[1].mID;
    // An entry that a damaged file repeats.
    exchange.mEntries.Append(exchange.mEntries[0]);
    std::vector<int> lines;
    EXPECT_EQ(exchange.GetEntryIDs(DlgNodeExchange::eLine, lines), 3);
    EXPECT_EQ(lines, (std::vector<int>{first, second, first}));

    exchange.RemoveEntry(DlgNodeExchange::eLine, first);
    EXPECT_FALSE(exchange.GetLines().GetLine(first));
    ASSERT_EQ(exchange.mEntries.GetSize(), 3);
    EXPECT_EQ(exchange.mEntries[0].mID, note);
    EXPECT_EQ(exchange.mEntries[1].mID, second);
    EXPECT_EQ(exchange.mEntries[2].mID, first);
    // Of no entry, or of an entry of the other type, nothing goes.
    exchange.RemoveEntry(DlgNodeExchange::eNote, second);
    exchange.RemoveEntry(DlgNodeExchange::eLine, 99);
    EXPECT_EQ(exchange.mEntries.GetSize(), 3);
    EXPECT_TRUE(exchange.GetLines().GetLine(second));
    exchange.RemoveEntry(DlgNodeExchange::eNote, note);
    EXPECT_FALSE(exchange.GetNotes().FindNote(note));
    std::vector<int> notes{7};
    EXPECT_EQ(exchange.GetEntryIDs(DlgNodeExchange::eNote, notes), 0);
    EXPECT_EQ(notes, std::vector<int>{7});
}

TEST_F(DlgObjects, CopyingAKindCopiesItsOwnMembersWithTheBase) {
    DlgNodeScript script;
    script.mScriptText = "Open()";
    script.mName = Symbol("opener");
    DlgNodeScript scriptCopy;
    scriptCopy.CopyFrom(script);
    EXPECT_EQ(scriptCopy.mScriptText, "Open()");
    EXPECT_EQ(scriptCopy.mName, Symbol("opener"));

    DlgNodeChore chore;
    chore.mPriority = 7;
    chore.mLooping = true;
    DlgNodeChore choreCopy;
    choreCopy.CopyFrom(chore);
    EXPECT_EQ(choreCopy.mPriority, 7);
    EXPECT_TRUE(choreCopy.mLooping);

    DlgNodeJump jump;
    jump.mJumpToLink.mDlgObjID = Id("target");
    jump.mJumpToName = Symbol("target");
    DlgNodeJump jumpCopy;
    jumpCopy.CopyFrom(jump);
    EXPECT_EQ(jumpCopy.mJumpToLink.mDlgObjID, Id("target"));
    EXPECT_EQ(jumpCopy.mJumpToName, Symbol("target"));

    DlgNodeSequencer sequencer;
    sequencer.mPlaybackMode = DlgNodeSequencer::eShuffle;
    sequencer.mLifetimeMode = DlgNodeSequencer::eDieOff;
    auto& element = static_cast<DlgNodeSequencer::Element&>(sequencer.mElements.AddNewChild(true));
    element.mRepeat = DlgNodeSequencer::eThree;
    element.mPlayPosition = DlgNodeSequencer::eLast;
    element.mbDieOff = true;
    element.SetLinkID(Id("element-chain"));
    sequencer.GetProps(2)->Set(Symbol("mood"), 4);
    const Handle<PropertySet> moods = GetOrCreatePropertySet("moods.prop");
    sequencer.GetProps(2)->AddParent(moods);
    DlgNodeSequencer sequencerCopy;
    sequencerCopy.CopyFrom(sequencer);
    EXPECT_EQ(sequencerCopy.mPlaybackMode, DlgNodeSequencer::eShuffle);
    EXPECT_EQ(sequencerCopy.mLifetimeMode, DlgNodeSequencer::eDieOff);
    ASSERT_EQ(sequencerCopy.mElements.GetCount(), 1);
    const DlgNodeSequencer::Element& copied = sequencerCopy.mElements.GetTypedChild(0);
    EXPECT_EQ(copied.mRepeat, DlgNodeSequencer::eThree);
    EXPECT_EQ(copied.mPlayPosition, DlgNodeSequencer::eLast);
    EXPECT_TRUE(copied.mbDieOff);
    EXPECT_EQ(copied.GetLinkID(), Id("element-chain"));
    // The node's property sets go with it, each of its own.
    ASSERT_TRUE(sequencerCopy.mFlags.Has(2));
    EXPECT_EQ(sequencerCopy.GetProps(2)->Get<int>(Symbol("mood")), 4);
    EXPECT_NE(sequencerCopy.GetProps(2), sequencer.GetProps(2));
    EXPECT_EQ(sequencerCopy.GetProps(2)->GetParents(), std::vector<Handle<PropertySet>>{moods});
}

// More objects than the tables once held can all be reached.
TEST_F(DlgObjects, WeakIdsReachBeyondTheFormerTableSizes) {
    std::vector<std::unique_ptr<DlgConditionTime>> conditions(5000);
    for (auto& condition : conditions) condition = std::make_unique<DlgConditionTime>();
    for (const auto& condition : conditions) {
        const WeakPtr<DlgCondition, kDlgWeakSlots> weak(condition.get());
        ASSERT_NE(weak.mWeakPointerID, 0u);
        EXPECT_EQ(weak.Get(), condition.get());
    }
}

TEST_F(DlgObjects, TheTextDumpIsAHeadingAndForNodesWithChildrenAnEnd) {
    struct Recorder : DlgTextTarget {
        void Append(const String& text, const PropertySet&) override { mTexts.push_back(text); }
        std::vector<String> mTexts;
    };
    Recorder recorder;
    DlgNodeChoices choices;
    DlgNodeText text;
    EXPECT_TRUE(Succeeded(Meta::SendToTextTarget(DynamicRefTo(static_cast<DlgNode&>(choices)), recorder)));
    EXPECT_TRUE(
        Succeeded(Meta::SendToTextTargetAlt1(DynamicRefTo(static_cast<DlgNode&>(choices)), recorder)));
    EXPECT_TRUE(Succeeded(Meta::SendToTextTarget(DynamicRefTo(static_cast<DlgNode&>(text)), recorder)));
    EXPECT_EQ(recorder.mTexts, (std::vector<String>{"Choices:", "<<", "id", ">>", " ", "", "\n\n", "END",
                                                    "\n\n", "Text: ", "", "\n\n"}));

    // The other kinds with a heading, and a folder, each with its bracketed identity.
    DlgNodeChooser chooser;
    DlgNodeSequencer sequencer;
    DlgNodeExchange exchange;
    DlgNodeStart start;
    DlgFolder folder;
    const std::pair<ObjectRef, const char*> headed[] = {
        {DynamicRefTo(static_cast<DlgNode&>(chooser)), "Chooser: "},
        {DynamicRefTo(static_cast<DlgNode&>(sequencer)), "Sequencer: "},
        {DynamicRefTo(static_cast<DlgNode&>(exchange)), "Exchange:"},
        {DynamicRefTo(static_cast<DlgNode&>(start)), "Start:"},
        {RefTo(folder), "Folder:"},
    };
    for (const auto& [object, label] : headed) {
        recorder.mTexts.clear();
        EXPECT_TRUE(Succeeded(Meta::SendToTextTarget(object, recorder))) << label;
        EXPECT_EQ(recorder.mTexts, (std::vector<String>{label, "<<", "id", ">>", " ", "", "\n\n"}));
    }
}

TEST_F(DlgObjects, ALineListsTheActingCommandsThatFailToParse) {
    String report = "old";
    EXPECT_TRUE(DlgLine().CheckActingCommands(report));
    EXPECT_EQ(report, "");
    EXPECT_TRUE(DlgLine::CheckActingCommands("Hello there. {stop}", "guide", report));
    EXPECT_EQ(report, "");
    EXPECT_FALSE(DlgLine::CheckActingCommands("{stop} Well. {Pause 1.5} Then {Pause 2}", "guide", report));
    EXPECT_EQ(report, "The following acting commands failed to parse:\n\n- Pause 1.5\n- Pause 2\n");
}

TEST_F(DlgObjects, ALineReadsTheTextAndSpeakerOfTheLineItNamesInALiveDatabase) {
    LanguageDB database;
    LanguageRes& res = *database.CreateResource();
    const LocalizeInfo info = database.GetCurrentLocalizeInfo();
    res.SetText("Well. {Pause 1.5}", info);
    res.SetPrefix("guide", info);
    DlgLine line;
    line.mLangResProxy.mID = res.mID;
    EXPECT_EQ(line.mLangResProxy.GetText(), "Well. {Pause 1.5}");
    EXPECT_EQ(line.mLangResProxy.GetPrefix(), "guide");
    String report;
    EXPECT_FALSE(line.CheckActingCommands(report));
    EXPECT_EQ(report, "The following acting commands failed to parse:\n\n- Pause 1.5\n");
    line.mLangResProxy.mID = res.mID + 1;
    EXPECT_EQ(line.mLangResProxy.GetText(), "");
    EXPECT_TRUE(line.CheckActingCommands(report));
}

TEST_F(DlgObjects, ANewLineNeverTakesTheIdOfALineInUse) {
    DlgLineCollection lines;
    lines.AddLine().mLangResProxy.mID = 7;
    lines.AddLine().mLangResProxy.mID = 8;
    ASSERT_TRUE(lines.RemoveLine(2));
    EXPECT_EQ(lines.AddLine().miUniqueID, 3);
    // As after a wrap, or as a damaged file may leave it.
    lines.miNextUniqueID = 1;
    EXPECT_EQ(lines.AddLine().miUniqueID, 2);
    EXPECT_EQ(lines.GetLine(1)->mLangResProxy.mID, 7u);
    EXPECT_EQ(lines.mLines.size(), 3u);
}

TEST_F(DlgObjects, ChainContextsJudgeChainsAndNodesByCategory) {
    Dlg dlg(true);
    const auto make = [&](int typeID) {
        return dlg.CreateNode(DlgNodeClassInfo::FindByTypeID(typeID)->mpCreateNode, false, DlgObjID::kNull,
                              true);
    };
    const auto link = [](DlgNode* a, DlgNode* b) {
        a->mNext.mDlgObjID = b->GetID();
        b->mPrev.mDlgObjID = a->GetID();
    };
    DlgNode* start = make(10);
    DlgNode* logic = make(7);
    DlgNode* text = make(11);
    link(start, logic);
    const DlgNodeChainContext& action = *DlgNodeChainContext::GetChainContext(eCCAction);
    start->mChainContextTypeID = eCCData;
    EXPECT_FALSE(action.IsChainValid(&dlg, logic->GetID()));
    start->mChainContextTypeID = eCCAction;
    EXPECT_TRUE(action.IsChainValid(&dlg, logic->GetID()));
    link(logic, text);
    EXPECT_FALSE(action.IsChainValid(&dlg, start->GetID()));
    // A node of no chain type is accepted anywhere, whatever its kind.
    text->mChainContextTypeID = eCCUnspecified;
    EXPECT_TRUE(action.CanChainAcceptNode(&dlg, start->GetID(), text->GetID()));
    text->mChainContextTypeID = eCCData;
    EXPECT_FALSE(action.IsNodeAccepted(&dlg, text->GetID()));
    EXPECT_TRUE(DlgNodeChainContext::GetChainContext(eCCData)->IsNodeAccepted(&dlg, text->GetID()));
    DlgNodeCriteria criteria;
    action.GetNodeCriteria(criteria, nullptr, DlgObjID::kNull);
    EXPECT_EQ(criteria.mClassFlags, Flags(0x3));
    EXPECT_TRUE(DlgNodeChainContext::GetChainContext(eCCUnspecified)->IsNodeAccepted(&dlg, text->GetID()));
    EXPECT_FALSE(DlgNodeChainContext::GetChainContext(4));

    mConsole.Clear();
    text->mPrev.mDlgObjID = Id("gone");
    DlgNode* head = start;
    EXPECT_FALSE(DlgNodeChainContext::GetFirstInChain(&dlg, text->GetID(), head));
    EXPECT_EQ(head, nullptr);
    EXPECT_THAT(mConsole.GetText(),
                testing::HasSubstr("Error in DlgNodeChainContext::GetFirstInChain - bad chain"));
    ASSERT_TRUE(DlgNodeChainContext::GetFirstInChain(&dlg, logic->GetID(), head));
    EXPECT_EQ(head, start);
}

// The unspecified context answers as the context that the folder chain of the node requires, and for a node
// of no folder chain as any chain would.
TEST_F(DlgObjects, TheUnspecifiedContextDefersToTheContextOfTheNodesFolderChain) {
    Dlg dlg(true);
    const auto make = [&](int typeID, bool newChain) {
        return dlg.CreateNode(DlgNodeClassInfo::FindByTypeID(typeID)->mpCreateNode, newChain, DlgObjID::kNull,
                              true);
    };
    DlgNode* text = make(11, true);
    DlgNode* start = dlg.FindNode(text->mPrev.mDlgObjID);
    ASSERT_TRUE(start);
    start->mChainContextTypeID = eCCData;
    DlgNode* loose = make(7, false);
    const DlgNodeChainContext& any = *DlgNodeChainContext::GetChainContext(eCCUnspecified);
    EXPECT_EQ(DlgNodeChainContextUnspecified::GetOtherChainContext(eCCUnspecified), nullptr);
    EXPECT_EQ(DlgNodeChainContextUnspecified::GetOtherChainContext(eCCData),
              DlgNodeChainContext::GetChainContext(eCCData));

    const auto criteria = [&](DlgObjID node, bool ofChain) {
        DlgNodeCriteria out;
        if (ofChain) {
            any.GetChainNodeCriteriaAlt1(&dlg, node, out);
        } else {
            any.GetNodeCriteria(out, &dlg, node);
        }
        return out.mClassFlags;
    };
    // A data chain: its nodes are data nodes, and it takes no action node.
    EXPECT_TRUE(any.IsChainValid(&dlg, text->GetID()));
    EXPECT_EQ(criteria(text->GetID(), false), Flags(0x6));
    EXPECT_EQ(criteria(text->GetID(), true), Flags(0x6));
    EXPECT_FALSE(any.CanChainAcceptNodeAlt1(&dlg, text->GetID(), loose->GetID()));
    // Outside every folder chain, and without a dialog, anything goes.
    EXPECT_TRUE(any.IsChainValid(&dlg, loose->GetID()));
    EXPECT_TRUE(any.CanChainAcceptNode(&dlg, loose->GetID(), text->GetID()));
    EXPECT_EQ(criteria(loose->GetID(), false), Flags(0x7));
    EXPECT_EQ(criteria(loose->GetID(), true), Flags(0x7));
    EXPECT_EQ(criteria(DlgObjID::kNull, false), Flags(0x7));
    EXPECT_TRUE(any.IsChainValid(nullptr, text->GetID()));
    EXPECT_FALSE(any.IsNodeAccepted(nullptr, text->GetID()));

    // An action node in the chain makes it an action chain, which its text node spoils.
    ASSERT_TRUE(dlg.MoveNodes(loose->GetID(), loose->GetID(), text->GetID(), DlgObjID::kNull));
    EXPECT_FALSE(any.IsChainValid(&dlg, text->GetID()));
    EXPECT_EQ(criteria(text->GetID(), true), Flags(0x3));
}

}  // namespace
}  // namespace kestrune
