#include <functional>

#include "props/key_bindings.h"
#include "support/growth.h"
#include "support/resource_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr Symbol kKey{"Key"};

struct Listener {
    explicit Listener(PropertySet& set) { mKeys.Attach(set).Bind(kKey, &Listener::Hear); }

    void Hear(int value) { mHeard.push_back(value); }

    std::vector<int> mHeard;
    bool mbLit = false;
    KeyBindings<Listener> mKeys{this};
};

class KeyCallbacks : public ResourceFixture {
protected:
    KeyCallbacks() { mChild.AddParent(mParent.GetHandle()); }

    PropertySet mParent, mChild;
};

TEST_F(KeyCallbacks, WaitForThePassAndReachOnlyThoseWhoInherit) {
    PropertySet overriding;
    overriding.AddParent(mParent.GetHandle());
    overriding.Set(kKey, 0);
    const Listener inheritor(mChild), deaf(overriding);

    mParent.Set(kKey, 1);
    mParent.Set(kKey, 2);
    EXPECT_THAT(inheritor.mHeard, IsEmpty());
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(inheritor.mHeard, ElementsAre(2));
    EXPECT_THAT(deaf.mHeard, IsEmpty());
}

TEST_F(KeyCallbacks, FollowAKeyThroughRemovalAndReturn) {
    PropertySet root;
    const Listener ofParent(mParent), ofChild(mChild);
    const std::function<void()> steps[] = {
        [&] { mParent.Set(kKey, 1); },
        [&] { mParent.RemoveKey(kKey); },
        [&] { mParent.Set(kKey, 2); },
        [&] { root.Set(kKey, 3), mParent.AddParent(root.GetHandle()), mParent.RemoveKey(kKey); },
    };
    for (const auto& step : steps) {
        step();
        PropertySet::ProcessModifiedList();
    }
    EXPECT_THAT(ofParent.mHeard, ElementsAre(1, 2, 3));
    EXPECT_THAT(ofChild.mHeard, ElementsAre(1, 2, 3));
}

void Unheard(int) {}

// A set may watch thousands of keys: each is found among them without a search of the others.
TEST_F(KeyCallbacks, ManyWatchedKeysAreFoundInTimeThatGrowsAsTheyDo) {
    const auto seconds = [&](int count) {
        PropertySet set;
        std::vector<Symbol> keys;
        for (int i = 0; i < count; ++i) keys.emplace_back(fmt::format("key{}", i));
        return SecondsOf([&] {
            for (const Symbol key : keys) set.AddKeyCallback(key, Unheard);
            for (const Symbol key : keys) EXPECT_TRUE(set.HasKeyCallback(key));
            for (const Symbol key : keys) set.RemoveKeyCallbacks(key);
        });
    };
    // Sixteen times the keys no longer fit the caches that a thousand do, so each lookup of a map costs more.
    EXPECT_LT(GrowthOfSeconds(1000, 16000, seconds), 100);
}

TEST_F(KeyCallbacks, BindingsDeliverAtOnceAndEndWithTheirObject) {
    const Listener earlier(mChild);
    mChild.Set(kKey, 1);
    mParent.Set("lit", true);

    auto later = std::make_unique<Listener>(mChild);
    later->mKeys.Bind("lit", &Listener::mbLit).CallAll();
    EXPECT_THAT(later->mHeard, ElementsAre(1));
    EXPECT_TRUE(later->mbLit);
    EXPECT_THAT(earlier.mHeard, IsEmpty());

    later.reset();
    mParent.Set("lit", false);
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(earlier.mHeard, ElementsAre(1));
    EXPECT_TRUE(mChild.HasKeyCallback("lit"));

    // The pass took the change that nobody heard, so a newcomer hears only what follows.
    Listener newcomer(mChild);
    newcomer.mKeys.Bind("lit", &Listener::mbLit);
    newcomer.mbLit = true;
    mChild.Set(kKey, 5);
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(newcomer.mHeard, ElementsAre(5));
    EXPECT_TRUE(newcomer.mbLit);

    // What one object is told again is no change for the others.
    newcomer.mKeys.CallAll();
    mParent.Set("lit", true);
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(earlier.mHeard, ElementsAre(1, 5));
    EXPECT_THAT(newcomer.mHeard, ElementsAre(5, 5));
}

TEST_F(KeyCallbacks, SetCallbacksTellNewKeysFromNewValues) {
    static String events;
    events.clear();
    mChild.GetKeySetCallbacks().Add(MakeCallback(+[](PropertySet*) { events += "keys "; }));
    mChild.GetChangeCallbacks().Add(MakeCallback(+[](PropertySet*) { events += "change "; }));
    mChild.CreateKey(kKey, TypeOf<int>());
    PropertySet::ProcessModifiedList();
    mParent.Set("other", 1);
    mParent.ProcessModified(true);
    EXPECT_EQ(events, "keys change change ");
    mChild.RemoveKey(kKey);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(events, "keys change change keys change ");
}

TEST_F(KeyCallbacks, MayDoAnything) {
    using SetPtr = std::unique_ptr<PropertySet>;
    const struct {
        void (*mpMischief)(SetPtr&);
        std::size_t mLaterCalls;
    } kCases[] = {
        {[](SetPtr& set) { set.reset(); }, 0},
        {[](SetPtr& set) { set->Clear(); }, 0},
        {[](SetPtr& set) { set->ClearKeys(); }, 0},
        {[](SetPtr& set) { set->RemoveKeyCallbacks(kKey); }, 0},
        {[](SetPtr& set) { set->Set(kKey, 1); }, 1},
        {[](SetPtr& set) { set->CreateKey(kKey, TypeOf<int>()); }, 1},
        {[](SetPtr& set) { set->RemoveKey(kKey), PropertySet::ProcessModifiedList(); }, 1},
    };
    for (const auto& test : kCases) {
        SetPtr set = std::make_unique<PropertySet>();
        KeyBindings<SetPtr> keys(&set);
        keys.Attach(*set).Bind<int>(kKey, [&](const int& value) {
            test.mpMischief(set);
            EXPECT_EQ(value, 1);
        });
        const Listener later(*set);
        set->Set(kKey, 1);
        PropertySet::ProcessModifiedList();
        EXPECT_EQ(later.mHeard.size(), test.mLaterCalls) << &test - kCases;
    }
}

TEST_F(KeyCallbacks, EndlessChainsDoNotHoldUpTheFrame) {
    Listener one(mChild);
    one.mKeys.Bind<int>("a", [&](int value) { mChild.Set("b", value + 1); }).Bind<int>("b", [&](int value) {
        mChild.Set("a", value + 1);
    });
    mChild.Set("a", 0);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(mChild.Get<int>("a"), 20);

    PropertySet ping, pong;
    ping.AddKeyCallback(kKey, pong.CreateKeyFunction(kKey));
    pong.AddKeyCallback(kKey, ping.CreateKeyFunction(kKey));
    ping.Set(kKey, 1);
    PropertySet::ProcessModifiedList();
    EXPECT_TRUE(ping.IsModified() || pong.IsModified());
}

}  // namespace
}  // namespace kestrune
