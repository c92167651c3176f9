#include "meta/callback.h"

#include "meta/obj_owner.h"
#include "meta/test_types.h"
#include "support/meta_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

struct Listener {
    void OnNumber(int value) {
        mHeard.push_back(value);
        if (mAction) mAction();
    }
    void OnShort(const short& value) { mHeard.push_back(-value); }
    void OnText(const String&) { mHeard.push_back(0); }

    std::vector<int> mHeard;
    std::function<void()> mAction;
};

class Callbacks : public MetaFixture {
protected:
    static CallbackPtr For(Listener& listener) { return MakeCallback(&listener, &Listener::OnNumber); }

    Listener mA, mB, mC;
    std::unique_ptr<CallbackList> mpList = std::make_unique<CallbackList>();
};

TEST_F(Callbacks, AValueIsConvertedOrTheCallSkipped) {
    mpList->Add(For(mA));
    mpList->Add(MakeCallback(&mA, &Listener::OnShort));
    mpList->Add(MakeCallback(&mA, &Listener::OnText));
    mpList->Call(RefTo(7));
    mpList->Call(RefTo(Lantern::EnumFuel{Lantern::eWax}));
    mpList->Call(RefTo(1.5f));
    EXPECT_THAT(mA.mHeard, ElementsAre(7, -7, 2));
}

TEST_F(Callbacks, RemovalGoesByObjectAndTarget) {
    mpList->Add(MakeCallback(&mA, &Listener::OnShort));
    for (Listener* listener : {&mB, &mA, &mA, &mC}) mpList->Add(For(*listener));
    EXPECT_TRUE(mpList->Remove(*For(mA)));
    mpList->RemoveAllOf(&mC);
    EXPECT_FALSE(mpList->Remove(*For(mC)));
    mpList->Call(RefTo(1));
    EXPECT_THAT(mA.mHeard, ElementsAre(-1, 1));
    EXPECT_THAT(mB.mHeard, ElementsAre(1));
}

std::vector<int> sFreeHeard;
void HeardFirst(int value) {
    sFreeHeard.push_back(value);
}
void HeardSecond(int value) {
    sFreeHeard.push_back(-value);
}

// A plain function is removed by the function it calls, and with the others of no object together.
TEST_F(Callbacks, PlainFunctionsGoByTheirFunctionOrAllTogether) {
    sFreeHeard.clear();
    mpList->Add(MakeCallback(&HeardFirst));
    mpList->Add(MakeCallback(&HeardSecond));
    mpList->Add(MakeCallback(&HeardFirst));
    mpList->Add(For(mA));
    EXPECT_TRUE(mpList->Remove(*MakeCallback(&HeardFirst)));
    EXPECT_FALSE(mpList->Remove(*MakeCallback(+[](int) {})));
    mpList->Call(RefTo(3));
    EXPECT_THAT(sFreeHeard, ElementsAre(-3, 3));

    mpList->RemoveAllOf(nullptr);
    sFreeHeard.clear();
    mpList->Call(RefTo(4));
    EXPECT_TRUE(sFreeHeard.empty());
    EXPECT_THAT(mA.mHeard, ElementsAre(3, 4));
}

// A callback that counts how often it is looked at.
class Counted final : public FunctionBase {
public:
    explicit Counted(const void* object) : mpObject(object) {}
    void Call(ValueRef) override {}
    [[nodiscard]] bool IsSameCallback(const FunctionBase& other) const override {
        ++sLooks;
        return mpObject == other.GetObject();
    }
    [[nodiscard]] const void* GetObject() const override { return mpObject; }

    static inline int sLooks = 0;

private:
    const void* mpObject;
};

// Removing the callbacks of one object looks at none of another, so that thousands of objects, each removing
// its own from one list, cost their number and not its square; the first added of an object goes first.
TEST_F(Callbacks, RemovalLooksOnlyAtTheCallbacksOfItsObject) {
    constexpr int kCount = 2000;
    std::vector<char> objects(kCount);
    for (const char& object : objects) mpList->Add(std::make_unique<Counted>(&object));
    mpList->Add(For(mA));
    mpList->Add(MakeCallback(&mA, &Listener::OnShort));
    mpList->Add(For(mA));
    Counted::sLooks = 0;
    for (int i = kCount - 1; i >= 0; i -= 2) EXPECT_TRUE(mpList->Remove(Counted(&objects[i])));
    for (int i = kCount - 2; i >= 0; i -= 2) mpList->RemoveAllOf(&objects[i]);
    EXPECT_LE(Counted::sLooks, kCount / 2);
    EXPECT_EQ(mpList->GetSize(), 3);
    EXPECT_TRUE(mpList->Remove(*For(mA)));
    mpList->Call(RefTo(4));
    EXPECT_THAT(mA.mHeard, ElementsAre(-4, 4));
}

TEST_F(Callbacks, ACallbackMayDoAnythingToItsList) {
    const std::pair<std::function<void()>, std::vector<std::size_t>> cases[] = {
        {[&] { mpList->Remove(*For(mA)); }, {1, 1, 1}},
        {[&] { mpList->Remove(*For(mB)); }, {1, 0, 1}},
        {[&] { mpList->Add(For(mA)); }, {1, 1, 1}},
        {[&] { mpList->RemoveAllOf(&mA), mpList->Call(RefTo(2)); }, {1, 2, 2}},
        {[&] { mpList->Clear(); }, {1, 0, 0}},
        {[&] { mpList.reset(); }, {1, 0, 0}},
    };
    for (const auto& [action, callCounts] : cases) {
        mpList = std::make_unique<CallbackList>();
        for (Listener* listener : {&mA, &mB, &mC}) mpList->Add(For(*listener = {}));
        mA.mAction = action;
        mpList->Call(RefTo(1));
        EXPECT_EQ((std::vector{mA.mHeard.size(), mB.mHeard.size(), mC.mHeard.size()}), callCounts);
    }
}

TEST(ObjOwner, FindsTheOldestAndDeletesTheNewestFirst) {
    struct Part {
        ~Part() { mOnDelete(); }
        std::function<void()> mOnDelete;
    };
    std::vector<int> deleted;
    {
        ObjOwner owner;
        const auto add = [&](int id) {
            Part* part = owner.AddObject(std::make_unique<Part>(), "Name");
            part->mOnDelete = [&, id] {
                deleted.push_back(id);
                owner.RemoveObject<int>("name");
            };
            return part;
        };
        const Part* oldest = add(1);
        owner.GetOrCreateObject<int>("name") = 5;
        add(2);
        add(3);

        EXPECT_EQ(owner.GetObject<Part>("NAME"), oldest);
        EXPECT_EQ(owner.GetOrCreateObject<int>("name"), 5);
        EXPECT_EQ(owner.GetObject<Part>(), nullptr);
        EXPECT_EQ(ObjOwner(owner).GetObject<Part>("name"), nullptr);
        owner.RemoveObject<Part>("name");
    }
    EXPECT_THAT(deleted, ElementsAre(1, 3, 2));
}

}  // namespace
}  // namespace kestrune
