#include "support/growth.h"
#include "support/resource_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

enum Fuel : int { eOil = 1, eWax = 2 };
struct EnumFuel : Enum<Fuel> {};
KESTRUNE_REFLECT(struct, EnumFuel);

void Describe(TypeBuilder<EnumFuel>& type) {
    DescribeEnum(type, {{"eOil", eOil}, {"eWax", eWax}});
}

// mChild has the parents mFirst and mSecond; mFirst has the parent mRoot.
class Properties : public ResourceFixture {
protected:
    Properties() {
        mFirst.AddParent(mRoot.GetHandle());
        mChild.AddParent(mFirst.GetHandle());
        mChild.AddParent(mSecond.GetHandle());
    }

    PropertySet mRoot, mFirst, mSecond, mChild;
};

TEST_F(Properties, AKeyKeepsItsTypeAndItsAddress) {
    RegisterTypes<EnumFuel>();
    mChild.Set("fuel", EnumFuel{eOil});
    EXPECT_TRUE(mChild.Set("fuel", 2));
    EXPECT_FALSE(mChild.Set("fuel", 1.0f));
    EXPECT_EQ(mChild.Get<EnumFuel>("fuel"), eWax);

    using Table = Map<String, int>;
    mChild.Set("table", Table{{"a", 1}});
    const Table* table = mChild.GetKeyValuePtr<Table>("table");
    mChild.Set("table", Table{{"b", 2}});
    mChild.Set("table", *table);
    EXPECT_EQ(mChild.GetKeyValuePtr<Table>("table"), table);
    EXPECT_THAT(*table, ElementsAre(testing::Pair("b", 2)));

    mChild.CreateKey("table", TypeOf<String>());
    EXPECT_EQ(mChild.GetKeyValue<String>("table"), "");
    mChild.Set("table", String(100, 't'));
    mChild.Set("table", *mChild.GetKeyValuePtr<String>("table"));
    EXPECT_EQ(mChild.Get<String>("table"), String(100, 't'));

    // A key of an enumeration that a script defines takes a value of any such enumeration, and no other.
    const auto scriptEnum = [](const String& name) -> const MetaClassDescription& {
        return DefineRuntimeType<ScriptEnum>(name).AddFlags(ClassFlag::kScriptEnum).GetDescription();
    };
    const ScriptEnum calm{"calm"};
    EXPECT_TRUE(mChild.SetKeyValue("mood", {&calm, &scriptEnum("ScriptEnum:Mood")}));
    EXPECT_TRUE(mChild.SetKeyValue("mood", {&calm, &scriptEnum("ScriptEnum:Tone")}));
    EXPECT_FALSE(mChild.Set("mood", String("calm")));
}

TEST_F(Properties, InheritDepthFirstAndByExactType) {
    mRoot.Set("key", 1);
    mSecond.Set("key", 2);
    EXPECT_EQ(mChild.Get<int>("key"), 1);
    EXPECT_FALSE(mChild.GetKeyValue<int>("key", KeyScope::eLocal));
    EXPECT_EQ(mChild.Get("key", 0.5f), 0.5f);
    mChild.SetIfAbsent("key", 3);
    EXPECT_TRUE(mChild.GetKeys(KeyScope::eLocal).empty());

    mFirst.Set("key", "text");
    EXPECT_EQ(mChild.Get<int>("key"), 2);
    EXPECT_EQ(mChild.FindKeyHolder("key"), mFirst.GetHandle());
    mChild.MakeLocal("key");
    EXPECT_FALSE(mChild.GetKeyValue<int>("key"));
    EXPECT_EQ(mChild.GetKeyValue<String>("key", KeyScope::eLocal), "text");
    EXPECT_EQ(mChild.FindKeyOrigin("key"), mRoot.GetHandle());
    EXPECT_EQ(mChild.CountOwnKeys(), 0);
}

TEST_F(Properties, ARemovedKeyGoesWithThePassUnlessItIsSetAgainAndAnErasedOneAtOnce) {
    for (const char* key : {"gone", "set", "restored"}) {
        mChild.Set(key, 1);
        EXPECT_TRUE(mChild.RemoveKey(key) && mChild.ExistKey(key));
    }
    mFirst.Set("erased", 1);
    EXPECT_TRUE(mFirst.EraseKey("erased"));
    EXPECT_FALSE(mChild.ExistKey("erased"));
    EXPECT_FALSE(mFirst.EraseKey("erased"));
    mChild.Set("set", 2);
    mChild.RestoreKey("restored");
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(mChild.GetKeys(KeyScope::eLocal), (std::set<Symbol>{"set", "restored"}));
}

void Unheard(int) {}

// A script may take the keys of a large set away one by one, each with its own pass, while as many others of
// the set are watched.
TEST_F(Properties, KeysRemovedOneByOneGoInTimeThatGrowsAsTheyDo) {
    const auto seconds = [&](int count) {
        PropertySet set;
        std::vector<Symbol> keys;
        for (int i = 0; i < count; ++i) {
            set.Set(keys.emplace_back(fmt::format("key{}", i)), i);
            const Symbol watched(fmt::format("watched{}", i));
            set.Set(watched, i);
            set.AddKeyCallback(watched, Unheard);
        }
        set.ProcessModified(true);
        return SecondsOf([&] {
            for (const Symbol key : keys) {
                set.RemoveKey(key);
                set.ProcessModified(true);
            }
        });
    };
    // Sixteen times the keys no longer fit the caches that a thousand do, so each lookup of a map costs more.
    EXPECT_LT(GrowthOfSeconds(1000, 16000, seconds), 100);
}

TEST_F(Properties, OnlyWhatWouldBeInheritedIsRedundant) {
    for (const char* key : {"same", "kept", "shadowed", "type", "leaving"}) {
        mChild.Set(key, 0);
        mSecond.Set(key, 0);
    }
    mChild.GetKeyInfo("kept")->Keep();
    mRoot.Set("shadowed", 1);
    mRoot.Set("type", 0.0f);
    mSecond.RemoveKey("leaving");
    mChild.RemoveRedundantKeys();
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(mChild.GetKeys(KeyScope::eLocal), (std::set<Symbol>{"kept", "shadowed", "type", "leaving"}));
}

// A set holds all keys of another when each key local to that one is found in it, its own or inherited, of
// whatever type or value; the other's parents are not asked.
TEST_F(Properties, HoldingAllKeysOfAnotherCountsInheritedKeysAndOnlyItsLocalOnes) {
    PropertySet wanted, wantedParent;
    wanted.AddParent(wantedParent.GetHandle());
    EXPECT_TRUE(mChild.HasAllKeysOf(wanted)) << "nothing asked";
    mRoot.Set("rooted", 1);
    mChild.Set("own", 2.0f);
    wanted.Set("rooted", String("another type"));
    wanted.Set("own", 7.0f);
    wantedParent.Set("elsewhere", 3);
    EXPECT_TRUE(mChild.HasAllKeysOf(wanted));
    wanted.Set("missing", 4);
    EXPECT_FALSE(mChild.HasAllKeysOf(wanted));
    EXPECT_FALSE(mRoot.HasAllKeysOf(mChild));
}

TEST_F(Properties, ImportKeepsAnonymousParentsApartAndObeysItsFilter) {
    mChild.Set("own", 1);
    mSecond.Set("inherited", 2);
    PropertySet copy, filtered;
    copy.ImportKeyValues(mChild);
    EXPECT_THAT(copy.GetKeys(KeyScope::eLocal), ElementsAre(Symbol("own")));
    EXPECT_THAT(copy.GetParentList(), ElementsAre(mFirst.GetHandle(), mSecond.GetHandle()));

    filtered.ImportKeyValues(mChild, KeyScope::eInherited, true, mSecond.GetHandle());
    EXPECT_THAT(filtered.GetKeys(KeyScope::eLocal), ElementsAre(Symbol("inherited")));
    EXPECT_THAT(filtered.GetParentList(), ElementsAre(mSecond.GetHandle()));
}

TEST_F(Properties, NoParentIsAddedTwiceOrInACircle) {
    for (PropertySet* parent : {&mFirst, &mRoot, &mChild}) {
        mConsole.Clear();
        mFirst.AddParent(parent->GetHandle());
        EXPECT_EQ(mConsole.GetText(), "Property set parent is already a parent, can't add twice!\n");
    }
    EXPECT_THAT(mFirst.GetParentList(), ElementsAre(mRoot.GetHandle()));
}

// Each set of a rung has both sets of the rung above as parents, so that a walk along every way from the
// bottom to the top would take two to the power of the rungs.
TEST_F(Properties, ASetThatReachesAnAncestorOnManyWaysVisitsItOnce) {
    constexpr int kRungs = 48;
    std::vector<std::array<PropertySet, 2>> ladder(kRungs);
    for (int rung = 1; rung < kRungs; ++rung) {
        for (PropertySet& set : ladder[rung]) {
            for (PropertySet& parent : ladder[rung - 1]) set.AddParent(parent.GetHandle());
        }
    }
    PropertySet& top = ladder.front()[1];
    PropertySet& bottom = ladder.back()[0];
    top.Set("key", 1);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(bottom.Get<int>("key"), 1);
    EXPECT_FALSE(bottom.ExistKey("missing"));
    EXPECT_EQ(bottom.GetKeys(KeyScope::eInherited).size(), 1u);
    static int sCalls = 0;
    sCalls = 0;
    bottom.AddKeyCallback(
        "key", +[](int) { ++sCalls; });
    top.Set("key", 2);
    top.ProcessModified(true);
    EXPECT_EQ(sCalls, 1);
}

// A script can make a chain of parents as long as it likes, from either end.
TEST_F(Properties, SeeAndReachNoFurtherThanTheLastGeneration) {
    constexpr int kLast = PropertySet::kMaxGenerations;
    // Each set takes a parent that has none yet, so nothing is refused, and the chain is deeper than the
    // stack.
    std::vector<PropertySet> chain(200'000);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].AddParent(chain[i + 1].GetHandle());
    EXPECT_FALSE(chain.front().ExistKey("missing"));
    chain[kLast].Set("near", 1);
    chain[kLast + 1].Set("far", 1);
    chain.back().Set("top", 1);
    chain.back().ProcessModified(true);
    EXPECT_THAT(chain.front().GetKeys(KeyScope::eInherited), ElementsAre(Symbol("near")));
    EXPECT_EQ(mConsole.GetText(), "");

    // Each set takes the one made before it: the one that would see beyond the last generation is refused.
    std::vector<PropertySet> tower(kLast + 2);
    for (std::size_t i = 1; i < tower.size(); ++i) tower[i].AddParent(tower[i - 1].GetHandle());
    EXPECT_EQ(mConsole.GetText(), "Property set parent has too many ancestors, can't add!\n");
    EXPECT_TRUE(tower[kLast].IsMyParent(tower.front().GetHandle()));
    EXPECT_TRUE(tower.back().GetParentList().empty());
}

TEST_F(Properties, RemovingAParentCanTakeItsOverridesAlong) {
    mFirst.Set("first", 1);
    mSecond.Set("second", 1);
    for (const char* key : {"first", "second", "own"}) mChild.Set(key, 2);
    mChild.RemoveParent(mFirst.GetHandle());
    mChild.RemoveParent(mSecond.GetHandle(), PropertySet::Overrides::eRemove);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(mChild.GetKeys(KeyScope::eInherited), (std::set<Symbol>{"first", "own"}));
    EXPECT_EQ(mFirst.GetHandle().GetRecord()->GetLockCount(), 0);
}

TEST_F(Properties, ADestroyedSetLeavesNothingPointingAtIt) {
    auto middle = std::make_unique<PropertySet>();
    const Handle<PropertySet> handle = middle->GetHandle();
    middle->AddParent(mRoot.GetHandle());
    mSecond.AddParent(handle);
    middle->MarkModified(PropertySet::kValueChanged);
    const CallbackPtr writer = middle->CreateKeyFunction("key");
    writer->Call(RefTo(4));
    EXPECT_EQ(mSecond.Get<int>("key"), 4);

    middle.reset();
    writer->Call(RefTo(5));
    PropertySet::ProcessModifiedList();
    EXPECT_FALSE(handle.GetObject());
    EXPECT_TRUE(mSecond.GetParentList().empty());
    EXPECT_THAT(mRoot.GetChildren(), ElementsAre(&mFirst));
}

// A class set may be the parent of thousands of agents' sets, which come and go in any order.
TEST_F(Properties, ASetOfManyChildrenKeepsTheirOrderAndLetsGoOfEachAtOnce) {
    static int changes = 0;
    std::vector<PropertySet> children(8);
    for (PropertySet& child : children) {
        child.AddParent(mSecond.GetHandle());
        child.GetChangeCallbacks().Add(MakeCallback(+[](PropertySet*) { ++changes; }));
    }
    for (int i : {6, 0, 2}) children[i].RemoveParent(mSecond.GetHandle());
    children[0].AddParent(mSecond.GetHandle());
    EXPECT_THAT(mSecond.GetChildren(), ElementsAre(&mChild, &children[1], &children[3], &children[4],
                                                   &children[5], &children[7], &children[0]));
    PropertySet::ProcessModifiedList();
    changes = 0;
    mSecond.Set("key", 3);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(changes, 6);
    for (int i : {3, 4, 1}) children[i].ClearParents();
    EXPECT_THAT(mSecond.GetChildren(), ElementsAre(&mChild, &children[5], &children[7], &children[0]));
    for (int i : {5, 7, 0}) children[i].ClearParents();
    mChild.ClearParents();
    EXPECT_TRUE(mSecond.GetChildren().empty());
    EXPECT_EQ(mSecond.GetHandle().GetRecord()->GetLockCount(), 0);

    const auto seconds = [&](int count) {
        std::vector<PropertySet> many(count);
        for (PropertySet& child : many) child.AddParent(mRoot.GetHandle());
        return SecondsOf([&] {
            for (PropertySet& child : many) child.ClearParents();
        });
    };
    EXPECT_LT(GrowthOfSeconds(2000, 32000, seconds), 40);
}

TEST_F(Properties, ChangedAndRuntimeSetsStayInTheCache) {
    WriteResource("file.prop", PropertySet());
    Handle<PropertySet>("file.prop").GetObject()->Set("key", 1);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("\"file.prop\" has been modified, marking it a non-purgable."));

    const Handle<PropertySet> failed("runtime.prop");
    EXPECT_FALSE(failed.GetObject());
    EXPECT_EQ(GetOrCreatePropertySet("Runtime.prop"), failed);
    mCache.FlushAll();
    EXPECT_TRUE(failed.GetObject()->mPropertyFlags.Has(PropertySet::kRuntime) && !failed.HasLoadFailed());
    EXPECT_EQ(GetOrCreatePropertySet("file.prop").GetObject()->Get<int>("key"), 1);
}

}  // namespace
}  // namespace kestrune
