#include "meta/test_types.h"
#include "support/meta_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::Pair;

class Operations : public MetaFixture {
protected:
    template <class T>
    static String Reprint(const String& text) {
        T value{};
        Meta::FromString(value, text);
        return Meta::GetText(RefTo(value));
    }

    template <class T>
    static bool AreEquivalent(const T& a, const T& b) {
        return Meta::AreEquivalent(RefTo(a), RefTo(b));
    }

    template <class To, class From>
    static std::optional<To> Convert(const From& from, To to = {}) {
        return Meta::ConvertFrom(to, RefTo(from)) == MetaResult::eDone ? std::optional(to) : std::nullopt;
    }

    template <class T>
    static T Halfway(T from, const T& to) {
        Meta::Interpolate(from, {0.5f, &to});
        return from;
    }
};

TEST_F(Operations, TextForms) {
    const std::pair<String, const char*> cases[] = {
        {Reprint<int>(" 12abc"), "12"},
        {Reprint<float>("2.5"), "2.500000"},
        {Reprint<bool>("T"), "True"},
        {Reprint<bool>("true"), "True"},
        {Reprint<bool>("True"), "True"},
        {Reprint<bool>("t"), "True"},
        {Reprint<bool>("yes"), "False"},
        {Reprint<bool>("1"), "True"},
        {Reprint<bool>("TRUE"), "True"},
        {Reprint<bool>("tRUE"), "False"},
        {Reprint<bool>(" true"), "False"},
        {Reprint<ULong>("3000000000"), "-1294967296"},
        {Reprint<ULong>("-1"), "-1"},
        {Reprint<ULong>("4294967297"), "-1"},
        {Reprint<ULong>("-4294967297"), "-1"},
        {Reprint<ULong>("-4294967295"), "1"},
        {Reprint<Vector3>("1,2"), "1.000000,2.000000,2.000000"},
        {Reprint<Color>("0.25"), "0.250000,0.250000,0.250000,0.250000"},
        {Reprint<Symbol>("name"), ""},
        {Reprint<Lantern::EnumFuel>("eWax"), "eWax"},
    };
    for (const auto& [result, expected] : cases) EXPECT_EQ(result, expected);
    EXPECT_EQ(mConsole.GetText(), "");

    EXPECT_EQ(Reprint<Lantern::EnumFuel>("ewax"), "");
    EXPECT_EQ(Reprint<Sphere>("1"), "");
    EXPECT_EQ(mConsole.GetText(),
              "MetaOperation_FromString: EnumFuel - Enum value \"ewax\" not found!\n"
              "MetaOperation_Totring: EnumFuel - Value \"0\" not found!\n"
              "Type is: class Sphere\n");

    // A type without operations of its own is a "K3 Object" of no length with the default fade.
    Lantern lantern;
    String name;
    float length = 1.0f, fade = 0.0f;
    EXPECT_EQ(Meta::GetObjectName(lantern, name), MetaResult::eFailed);
    EXPECT_EQ(Meta::GetLength(lantern, length), MetaResult::eFailed);
    EXPECT_EQ(Meta::GetDefaultFadeTime(lantern, fade), MetaResult::eDone);
    EXPECT_EQ(std::tuple(name, length, fade), std::tuple(String("K3 Object"), 0.0f, 0.25f));
}

TEST_F(Operations, Equivalence) {
    EXPECT_FALSE(AreEquivalent(0.0f, -0.0f));
    EXPECT_TRUE(AreEquivalent(DCArray<float>{NAN}, {NAN}));
    EXPECT_FALSE(AreEquivalent(DCArray<int>{1}, {1, 2}));
    EXPECT_TRUE(AreEquivalent(Quaternion{0, 0, 0, 1}, {-0.0f, 0, 0, 1}));
    EXPECT_TRUE(AreEquivalent(Vector3{}, {5e-5f, 0, 0}));
    EXPECT_FALSE(AreEquivalent(Vector3{}, {2e-4f, 0, 0}));
    EXPECT_FALSE(AreEquivalent(Polar{1, 0, 0}, {1, 0, 1}));
    EXPECT_FALSE(AreEquivalent(Polar{1, 0, 0}, {1, 1, 0}));
    EXPECT_TRUE(AreEquivalent(Polar{1, 2, 3}, {1 + 5e-7f, 2, 3}));
    EXPECT_TRUE(AreEquivalent(DCArray<Vector2>{}, {}));

    // The line is written once in a process, however often the operation is missed, also when this test runs
    // again in it.
    static bool sReported = false;
    EXPECT_FALSE(AreEquivalent(DCArray<Vector2>{{1, 1}}, {{1, 1}}));
    EXPECT_FALSE(AreEquivalent(Vector2{}, {}));
    EXPECT_EQ(mConsole.GetText(), std::exchange(sReported, true)
                                      ? ""
                                      : "Need to implement MetaOperation_Equivalence for \"Vector2\"\n");
}

TEST_F(Operations, Conversions) {
    EXPECT_EQ(Convert<short>(70000), 4464);
    EXPECT_EQ(Convert<int>(Flags(6)), 6);
    EXPECT_EQ(Convert<ULong>(-1), 0xFFFFFFFF);
    EXPECT_EQ(Convert<Symbol>(String("abc")), Symbol("abc"));
    EXPECT_EQ(Convert<Lantern::EnumFuel>(2)->mVal, Lantern::eWax);
    EXPECT_FALSE(Convert<int>(1.0f));
    EXPECT_FALSE(Convert<int>(Lantern::EnumFuel{Lantern::eOil}));

    EXPECT_THAT(*Convert(Set<String>{"b", "a"}, DCArray<String>{"x"}), ElementsAre("a", "b", "x"));
    EXPECT_THAT(*Convert(Map<String, int>{{"k", 70000}}, Map<Symbol, short>{}),
                ElementsAre(Pair(Symbol("k"), 4464)));
    EXPECT_FALSE(Convert<DCArray<int>>(Map<int, int>{{1, 2}}));
}

TEST_F(Operations, Interpolation) {
    EXPECT_EQ(Halfway(10, 5), 7);
    EXPECT_EQ(Halfway<ULong>(10, 5), 7u);
    EXPECT_EQ(Halfway<String>("a", "b"), "b");
    EXPECT_EQ(Halfway<Vector3>({}, {2, 4, 6}), (Vector3{1, 2, 3}));
}

TEST_F(Operations, ObjectState) {
    EXPECT_EQ(Meta::GetObjectState(RefTo(DCArray<float>{1.0f, 2.0f})), 0x2E3FA576u);
    EXPECT_EQ(Meta::GetObjectState(RefTo(Map<String, int>{{"b", 2}, {"a", 1}})), 0x832FFFDDu);
    EXPECT_EQ(Meta::GetObjectState(RefTo(Set<int>{1})), 0u);
    EXPECT_EQ(Meta::GetObjectState(RefTo(Symbol("abc"))), 0u);

    const std::uint32_t plain = Meta::GetObjectState(RefTo(Lantern{}));
    EXPECT_EQ(Meta::GetObjectState(RefTo(Lantern{.mbSelected = true})), plain);
    EXPECT_NE(Meta::GetObjectState(RefTo(Lantern{.mColor = {1, 0, 0}})), plain);
}

TEST_F(Operations, CollectTypedLooksInsideContainersButNotInsideAFind) {
    Lantern lantern{.mParts = {Lantern{}}};
    Meta::CollectTypedInfo colors{&TypeOf<Color>()}, lanterns{&TypeOf<Lantern>()};
    Meta::CollectTyped(lantern, colors);
    Meta::CollectTyped(lantern, lanterns);
    EXPECT_THAT(colors.mResults, ElementsAre(&lantern.mColor, &lantern.mParts[0].mColor));
    EXPECT_THAT(lanterns.mResults, ElementsAre(&lantern));
}

}  // namespace
}  // namespace kestrune
