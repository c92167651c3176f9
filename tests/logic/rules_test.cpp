#include "logic/note.h"
#include "logic/rule.h"
#include "logic/runtime_game_logic.h"
#include "support/growth.h"
#include "support/resource_fixture.h"

namespace kestrune {
namespace {

using testing::HasSubstr;

constexpr Symbol kDoor{"door"};
constexpr Symbol kCount{"count"};

class Logic : public ResourceFixture {
protected:
    Logic() {
        RegisterLogicTypes();
        RuntimeGameLogic::Initialize();
        mDefaults = CacheNew<PropertySet>("defaults.prop");
        mDefaults.GetObject()->Set(kDoor, false);
        mDefaults.GetObject()->Set(kCount, 3);
        RuntimeGameLogic::Set(mDefaults);
    }
    ~Logic() override { RuntimeGameLogic::Shutdown(); }

    static PropertySet& Runtime() { return *RuntimeGameLogic::GetProps().GetObject(); }

    // A group with one "Game Logic" item holding the value.
    template <class T>
    static LogicGroup GroupOf(Symbol key, const T& value, int op = LogicGroup::eAll) {
        LogicGroup group(op, 1);
        group.GetItem("", true)->Set(key, value);
        return group;
    }

    Handle<PropertySet> mDefaults;
};

TEST_F(Logic, ARunOnceRuleActsOnceAndItsStateOutlivesAReload) {
    Rules rules;
    Rule* rule = rules.AddRule("a.b");
    rule->ToggleRunOnce();
    rule->mConditions = GroupOf(kDoor, false);
    rule->mActions = GroupOf(kDoor, true);
    WriteResource("bar.rules", rules);

    Handle<Rules> loaded("bar.rules");
    ASSERT_NE(loaded.GetObject(), nullptr);
    loaded.GetObject()->ExecuteAll();
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Executed Rule: \"a.b\"\nSetting Rule to Inactive: \"a.b\"\n"));
    EXPECT_EQ(Runtime().GetKeyValue<bool>(kDoor, KeyScope::eLocal), true);
    EXPECT_EQ(mDefaults.GetObject()->Get<bool>(kDoor), false);
    const Handle<PropertySet> state("bar:  ab");
    ASSERT_NE(state.GetObject(), nullptr);
    EXPECT_TRUE(state.GetObject()->Get<bool>(Rule::kInactiveKey));

    // A rule that is off neither holds nor acts, and a second copy of the file finds the state set and stays
    // off.
    Runtime().Set(kDoor, false);
    Rule* spent = loaded.GetObject()->FindRule("a.b");
    EXPECT_FALSE(spent->EvaluateConditions());
    mConsole.Clear();
    spent->PerformActions();
    Rules again;
    MetaStream stream;
    ASSERT_TRUE(stream.OpenMemory(WriteStreamFile(RefTo(rules)), "bar.rules"));
    ASSERT_TRUE(Succeeded(Meta::Serialize(again, stream)));
    EXPECT_TRUE(state.GetObject()->Get<bool>(Rule::kInactiveKey));
    again.ExecuteAll();
    loaded.GetObject()->ExecuteAll();
    EXPECT_EQ(Runtime().Get<bool>(kDoor), false);
    EXPECT_EQ(mConsole.GetText().find("Executed"), std::string::npos);

    // The state set is named by the file without its last extension and the rule without its dots and
    // slashes.
    Rules odd;
    odd.AddRule("x/y\\z.w");
    WriteResource("old.bar.rules", odd);
    ASSERT_NE(Handle<Rules>("old.bar.rules").GetObject(), nullptr);
    EXPECT_TRUE(mCache.ResourceExists("old.bar:  xyzw"));
}

TEST_F(Logic, AnEmptyGroupHoldsAtTheTopButNotBelow) {
    LogicGroup empty;
    EXPECT_TRUE(empty.Evaluate(RuntimeGameLogic::GetProps()));
    EXPECT_FALSE(empty.Evaluate(Handle<PropertySet>()));
    LogicGroup parent;
    parent.mLogicGroups.Append(GroupOf(kDoor, false));
    parent.mLogicGroups.Append(LogicGroup());
    EXPECT_FALSE(parent.Evaluate(RuntimeGameLogic::GetProps()));
    parent.mGroupOperator = LogicGroup::eAny;
    EXPECT_TRUE(parent.Evaluate(RuntimeGameLogic::GetProps()));
}

TEST_F(Logic, AKeyThatIsMissingOrOfAnotherTypeFailsTheItem) {
    const Handle<PropertySet>& logic = RuntimeGameLogic::GetProps();
    const struct {
        const char* mName;
        LogicGroup mGroup;
        bool mExpected;
    } cases[] = {
        {"equal", GroupOf(kCount, 3), true},
        {"different", GroupOf(kCount, 4), false},
        {"of another type", GroupOf(kCount, 3.0f), false},
        {"missing", GroupOf(Symbol("nowhere"), 1, LogicGroup::eAny), false},
    };
    for (auto c : cases) EXPECT_EQ(c.mGroup.Evaluate(logic), c.mExpected) << c.mName;

    // Under "one is enough" a missing key still fails the item, and a negated key passes when it differs but
    // fails when it is of another type.
    LogicGroup any = GroupOf(Symbol("nowhere"), 1, LogicGroup::eAny);
    any.GetItem("", false)->Set(kCount, 3);
    EXPECT_FALSE(any.Evaluate(logic));
    LogicGroup negated = GroupOf(kCount, 4);
    negated.GetItem("", false)->mKeyNegateList[kCount] = true;
    EXPECT_TRUE(negated.Evaluate(logic));
    LogicGroup negatedOther = GroupOf(kCount, 3.0f);
    negatedOther.GetItem("", false)->mKeyNegateList[kCount] = true;
    EXPECT_FALSE(negatedOther.Evaluate(logic));
    // A copy tests as the group does, and an item taken from a set tests its keys as they are.
    LogicGroup copied = negated;
    EXPECT_TRUE(copied.Evaluate(logic));
    PropertySet expected;
    expected.Set(kCount, 3);
    LogicGroup imported;
    imported.ImportItem(PropertySet(), "");
    EXPECT_TRUE(imported.IsEmpty());
    imported.ImportItem(expected, "");
    EXPECT_TRUE(imported.Evaluate(logic));
    // A test files the keys it looks at in the negation list.
    LogicGroup plain = GroupOf(kCount, 3);
    (void)plain.Evaluate(logic);
    EXPECT_EQ(plain.GetItem("", false)->mKeyNegateList.size(), 1u);
}

TEST_F(Logic, AnActionChangesOnlyKeysOfTheSameTypeThatDiffer) {
    const Handle<PropertySet>& logic = RuntimeGameLogic::GetProps();
    EXPECT_FALSE(GroupOf(kCount, 3).Apply(logic));
    EXPECT_FALSE(GroupOf(kCount, 9.0f).Apply(logic));
    EXPECT_FALSE(GroupOf(Symbol("nowhere"), 1).Apply(logic));
    EXPECT_FALSE(Runtime().ExistKey(Symbol("nowhere")));
    EXPECT_TRUE(GroupOf(kCount, 4).Apply(logic));
    EXPECT_EQ(Runtime().GetKeyValue<int>(kCount, KeyScope::eLocal), 4);
    EXPECT_EQ(mDefaults.GetObject()->Get<int>(kCount), 3);
}

// An item named for an agent aims at that agent's set, and one whose agent is missing holds and changes
// nothing. An action pass runs every item and every sub-group, and answers whether any of them changed a
// value.
TEST_F(Logic, ItemsAimAtTheAgentsOfTheirNamesAndAnActionRunsThemAll) {
    CacheNew<PropertySet>("lamp.prop").GetObject()->Set(kDoor, true);
    LogicGroup::SetAgentPropsFinder([](std::string_view name) {
        return name == "Lamp" ? Handle<PropertySet>(std::string_view("lamp.prop")) : Handle<PropertySet>();
    });
    const Handle<PropertySet>& logic = RuntimeGameLogic::GetProps();
    LogicGroup test = GroupOf(kDoor, false);
    test.GetItem("Lamp", true)->Set(kDoor, true);
    EXPECT_TRUE(test.Evaluate(logic));
    test.GetItem("Lamp", false)->Set(kDoor, false);
    EXPECT_FALSE(test.Evaluate(logic));
    LogicGroup nobody(LogicGroup::eAny, 1);
    nobody.GetItem("Nobody", true)->Set(kDoor, true);
    EXPECT_FALSE(nobody.Evaluate(logic));
    EXPECT_FALSE(nobody.Apply(logic));

    // All must hold, or one is enough, whichever item fails.
    LogicGroup all = GroupOf(kDoor, true);
    all.GetItem("Lamp", true)->Set(kDoor, true);
    EXPECT_FALSE(all.Evaluate(logic));
    all.mOperator = LogicGroup::eAny;
    all.GetItem("Lamp", false)->Set(kDoor, false);
    all.GetItem("", false)->Set(kDoor, false);
    EXPECT_TRUE(all.Evaluate(logic));
    // A cleared group has neither items nor sub-groups, and needs all of the items that it is given again.
    all.mLogicGroups.Append(GroupOf(kDoor, true));
    all.Clear();
    EXPECT_TRUE(all.Evaluate(logic));
    all.GetItem("", true)->Set(kDoor, true);
    all.GetItem("Lamp", true)->Set(kDoor, true);
    EXPECT_FALSE(all.Evaluate(logic));

    LogicGroup action = GroupOf(kCount, 5);
    action.GetItem("Lamp", true)->Set(kDoor, true);
    EXPECT_TRUE(action.Apply(logic));
    EXPECT_EQ(Runtime().Get<int>(kCount), 5);
    LogicGroup parent(LogicGroup::eAll, 2);
    parent.mLogicGroups.Append(GroupOf(kCount, 6));
    parent.mLogicGroups.Append(GroupOf(kCount, 6));
    EXPECT_TRUE(parent.Apply(logic));
    EXPECT_EQ(Runtime().Get<int>(kCount), 6);
    LogicGroup::SetAgentPropsFinder(nullptr);
}

// Only the items that aim at the logic set ask it for their keys, its parents searched, in sub-groups too; an
// item filed under the logic's name that aims at an agent asks nothing, and a logic set that is missing has
// no keys.
TEST_F(Logic, TheGameLogicKeysOfAGroupAreThoseOfItsItemsThatAimAtTheLogic) {
    const Handle<PropertySet>& logic = RuntimeGameLogic::GetProps();
    LogicGroup group = GroupOf(kCount, 9);
    group.GetItem("Lamp", true)->Set(Symbol("nowhere"), true);
    EXPECT_TRUE(group.GameLogicKeysExist(logic));
    EXPECT_FALSE(group.GameLogicKeysExist(Handle<PropertySet>()));

    LogicGroup misfiled;
    LogicGroup::LogicItem lamp("Lamp");
    lamp.Set(Symbol("nowhere"), true);
    misfiled.SetItem(LogicGroup::kGameLogicName, lamp);
    EXPECT_TRUE(misfiled.GameLogicKeysExist(logic));

    LogicGroup parent;
    parent.mLogicGroups.Append(GroupOf(kDoor, true));
    parent.mLogicGroups.Append(GroupOf(Symbol("nowhere"), true));
    EXPECT_FALSE(parent.GameLogicKeysExist(logic));
    parent.mLogicGroups.RemoveElement(1);
    EXPECT_TRUE(parent.GameLogicKeysExist(logic));
}

// A renamed rule is filed under its new name alone, in place of a rule that had it; a removed rule goes, and
// a name that no rule has is reported.
TEST_F(Logic, ARenamedRuleTakesItsNewNameAndARemovedOneGoes) {
    Rules rules;
    rules.AddRule("old")->ToggleRunOnce();
    rules.AddRule("other");
    rules.RenameRule("old", "other");
    rules.RenameRule("missing", "x");
    EXPECT_EQ(rules.GetRuleNames(), (std::set<String>{"other"}));
    ASSERT_NE(rules.FindRule("other"), nullptr);
    EXPECT_EQ(rules.FindRule("other")->mName, "other");
    EXPECT_TRUE(rules.FindRule("other")->mFlags.Has(Rule::kRunOnce));
    rules.RemoveRule("other");
    EXPECT_TRUE(rules.GetRuleNames().empty());
    EXPECT_EQ(mConsole.GetText().find("does not exist"), std::string::npos);
    rules.RemoveRule("other");
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Rules::RemoveRule: Rule named \"other\" does not exist.\n"));
}

// The set's logic reaches every rule that it holds, and a rule's run-once switch is found by its name.
TEST_F(Logic, ASetOfRulesHandsItsLogicToItsRulesAndTogglesOneByName) {
    const Handle<PropertySet> other = CacheNew<PropertySet>("other.prop");
    other.GetObject()->Set(kDoor, true);
    other.GetObject()->Set(kCount, 3);
    Rules rules;
    for (const char* name : {"count", "spare"}) {
        Rule& rule = *rules.AddRule(name);
        rule.mConditions = GroupOf(kDoor, true);
        rule.mActions = GroupOf(kCount, 5);
    }
    rules.SetLogicProps(other);
    rules.ToggleRuleRunOnce("count");
    rules.ToggleRuleRunOnce("missing");
    rules.ExecuteAll();
    EXPECT_EQ(other.GetObject()->Get<int>(kCount), 5);
    EXPECT_EQ(Runtime().Get<int>(kCount), 3);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Setting Rule to Inactive: \"count\""));
    EXPECT_TRUE(rules.FindRule("count")->mFlags.Has(Rule::kRunOnce));
    EXPECT_FALSE(rules.FindRule("spare")->mFlags.Has(Rule::kRunOnce));
    EXPECT_THAT(mConsole.GetText(), testing::Not(HasSubstr("Setting Rule to Inactive: \"spare\"")));

    // A rule whose logic is cleared holds at once and has nothing to do.
    Rule& spare = *rules.FindRule("spare");
    spare.ClearLogic();
    EXPECT_TRUE(spare.IsEmpty());
    other.GetObject()->Set(kDoor, false);
    EXPECT_TRUE(spare.EvaluateConditions());
}

// A copy of a rule acts as the rule does, on the same logic, and runs once as the rule would.
TEST_F(Logic, ACopiedRuleActsAsTheRuleDoes) {
    const Handle<PropertySet> other = CacheNew<PropertySet>("other.prop");
    other.GetObject()->Set(kCount, 3);
    Rule rule;
    rule.mName = "copied";
    rule.mAgentCategory = "guards";
    rule.ToggleRunOnce();
    rule.mConditions = GroupOf(kDoor, true);
    rule.mElse = GroupOf(kCount, 9);
    rule.SetLogicProps(other);
    Rule copy(rule);
    EXPECT_EQ(copy.mAgentCategory, "guards");
    copy.Execute();
    EXPECT_EQ(other.GetObject()->Get<int>(kCount), 9);
    EXPECT_EQ(Runtime().Get<int>(kCount), 3);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Setting Rule to Inactive: \"copied\""));
}

// A rule acts only when its actions change a value: one that changes nothing logs nothing and, run once,
// stays on.
TEST_F(Logic, ARuleThatChangesNothingHasNotActed) {
    Rule rule;
    rule.mName = "idle";
    rule.ToggleRunOnce();
    rule.mActions = GroupOf(kDoor, false);
    rule.Execute();
    EXPECT_EQ(mConsole.GetText().find("Executed"), std::string::npos);
    rule.mActions = GroupOf(kDoor, true);
    rule.Execute();
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Executed Rule: \"idle\"\n"));
}

TEST_F(Logic, ARuleWithItemsAndSubGroupsIsRepairedWhenRead) {
    Rules rules;
    Rule* rule = rules.AddRule("mixed");
    rule->mConditions = GroupOf(kDoor, false);
    rule->mConditions.mLogicGroups.Append(GroupOf(kCount, 1));
    rule->mActions = rule->mConditions;
    // A group of sub-groups alone keeps them, and one of them that mixes is repaired as well.
    Rule* nested = rules.AddRule("nested");
    nested->mConditions.mLogicGroups.Append(GroupOf(kCount, 3));
    nested->mConditions.mLogicGroups.Append(rule->mConditions);
    Rules read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(rules))));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Fixing conditions for rule named mixed\n"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Fixing actions for rule named mixed\n"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Fixing conditions for rule named nested\n"));
    ASSERT_NE(read.FindRule("mixed"), nullptr);
    EXPECT_TRUE(read.FindRule("mixed")->mConditions.mLogicGroups.IsEmpty());
    const LogicGroup& readNested = read.FindRule("nested")->mConditions;
    ASSERT_EQ(readNested.mLogicGroups.GetSize(), 2);
    EXPECT_TRUE(readNested.mLogicGroups[1].mLogicGroups.IsEmpty());
    EXPECT_FALSE(readNested.mLogicGroups[1].IsEmpty());
    EXPECT_EQ(rules.AddRule("mixed"), rule);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("A rule name \"mixed\" already exists."));
}

TEST_F(Logic, SettingTheSameDefaultsKeepsWhatActionsStored) {
    Runtime().Set(kCount, 7);
    RuntimeGameLogic::Set(mDefaults);
    EXPECT_EQ(Runtime().Get<int>(kCount), 7);
    const Handle<PropertySet> other = CacheNew<PropertySet>("other.prop");
    RuntimeGameLogic::Set(other);
    EXPECT_FALSE(Runtime().ExistKey(kCount));
    // Clearing the logic takes the callbacks on its keys with them.
    static int sCalls = 0;
    sCalls = 0;
    Runtime().AddKeyCallback(
        kCount, +[](int) { ++sCalls; });
    Runtime().Set(kCount, 1);
    PropertySet::ProcessModifiedList();
    ASSERT_EQ(sCalls, 1);
    RuntimeGameLogic::Clear();
    EXPECT_TRUE(Runtime().GetParents().empty());
    Runtime().Set(kCount, 2);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(sCalls, 1);
}

// The items of every loaded rule show the logic set's keys through it, and each action changes that set: a
// file of thousands of rules runs in time that grows as the file does.
TEST_F(Logic, AFileOfManyRulesRunsInTimeThatGrowsAsItDoes) {
    const auto seconds = [&](int count) {
        Rules rules;
        for (int i = 0; i < count; ++i) {
            const Symbol key(fmt::format("key{}", i));
            mDefaults.GetObject()->Set(key, false);
            Rule* rule = rules.AddRule(fmt::format("rule{}", i));
            rule->mConditions = GroupOf(kDoor, false);
            rule->mActions = GroupOf(key, true);
        }
        Rules read;
        EXPECT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(rules))));
        const double taken = SecondsOf([&] { read.ExecuteAll(); });
        EXPECT_TRUE(Runtime().Get<bool>(Symbol(fmt::format("key{}", count - 1))));
        Runtime().ClearKeys(true);
        mConsole.Clear();
        return taken;
    };
    EXPECT_LT(GrowthOfSeconds(250, 2000, seconds), 24);
}

TEST_F(Logic, NotesKeepTheirIdsAndTakeTheNameOfTheirFile) {
    NoteCollection collection;
    Note* first = nullptr;
    Note* second = nullptr;
    collection.AddNote(&first);
    collection.AddNote(&second);
    first->mName = "first";
    Note::Entry& entry = first->AddEntry("Bug", "Door sticks");
    entry.mAuthor = "ann";
    second->AddEntry("Idea", "More doors");
    second->AddEntry("Idea", "Fewer doors");

    NoteCollection read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(collection))));
    std::set<int> ids;
    read.GetNoteIDs(ids, true);
    EXPECT_EQ(ids, (std::set<int>{1, 2}));
    const Note& copy = *read.FindNote(1);
    ASSERT_EQ(copy.mEntries.size(), 1u);
    EXPECT_EQ(copy.mEntries[0]->miUniqueID, entry.miUniqueID);
    EXPECT_EQ(copy.mEntries[0]->mAuthor, "ann");
    EXPECT_EQ(copy.mEntries[0]->mCategory, "Bug");
    EXPECT_EQ(copy.mEntries[0]->mText, "Door sticks");
    EXPECT_EQ(copy.mEntries[0]->mStamp.GetTime(), entry.mStamp.GetTime());
    EXPECT_EQ(read.FindNote(2)->mEntries[1]->miUniqueID, 2);
    EXPECT_EQ(copy.mName, "first");

    // Writing advances the note's own generator by one; reading restores what was stored.
    Note note;
    note.mName = "x";
    const int before = note.miNextUniqueID;
    mGame.Write("y.note", WriteStreamFile(RefTo(note)));
    EXPECT_EQ(note.miNextUniqueID, before + 1);
    const Handle<Note> loaded("y.note");
    ASSERT_NE(loaded.GetObject(), nullptr);
    EXPECT_EQ(loaded.GetObject()->mName, "y");
    EXPECT_EQ(loaded.GetObject()->miNextUniqueID, before);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("has incorrect internal name.  Updating..."));

    // A copy of the collection owns notes of its own, and a note is removed once.
    NoteCollection copied;
    copied = read;
    read.FindNote(1)->mEntries[0]->mText = "changed";
    EXPECT_EQ(copied.FindNote(1)->mEntries[0]->mText, "Door sticks");
    EXPECT_TRUE(copied.RemoveNote(1));
    EXPECT_FALSE(copied.RemoveNote(1));
    EXPECT_EQ(copied.FindNote(1), nullptr);
    EXPECT_NE(read.FindNote(1), nullptr);
}

TEST_F(Logic, TheNoteToolsPreferencesAreWrittenWithTheirDefaults) {
    ASSERT_TRUE(WriteNoteToolPreferences(mGame.GetEnginePath()));
    PropertySet read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), mGame.Read("Preferences/tool_note.prop")));
    EXPECT_EQ(read.GetKeyValue<String>(Symbol(kNoteUserName)), String());
    EXPECT_EQ(read.GetKeyValue<bool>(Symbol(kNoteFilterByCategory)), false);
    EXPECT_EQ(read.GetKeyValue<Rect>(Symbol(kNoteEditorPosition)),
              (Rect{.left = 100, .right = 600, .top = 100, .bottom = 450}));
    EXPECT_EQ(read.GetKeys(KeyScope::eLocal).size(), 4u);
}

TEST_F(Logic, ACategoryNameIsTakenInAnyCase) {
    NoteCategory::Add("Bug", Color{1, 0, 0, 1});
    NoteCategory::Add("BUG", Color{0, 1, 0, 1});
    ASSERT_NE(NoteCategory::Find("bug"), nullptr);
    EXPECT_EQ(NoteCategory::Find("bug")->mColor.r, 1.0f);
    // A warning for the makers, below the level that reaches the player's log.
    ASSERT_FALSE(mConsole.GetLines().empty());
    EXPECT_EQ(mConsole.GetLines().back().mText, "Warning, Note Category with name \"BUG\" already exists");
    EXPECT_EQ(mConsole.GetLines().back().mChannel.mLevel, 1);
    NoteCategory::ClearAll();
    EXPECT_EQ(NoteCategory::Find("bug"), nullptr);
}

}  // namespace
}  // namespace kestrune
