#include "meta/test_types.h"
#include "support/meta_fixture.h"
#include "support/stream_files.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

class Containers : public MetaFixture {};

TEST_F(Containers, ArraysThroughTheInterface) {
    DCArray<String> array{"a", "b"};
    ContainerInterface& container = array;
    container.AddElement(0, nullptr, &array[1]);
    container.AddElement(99, nullptr, nullptr);
    container.SetElement(99, nullptr, &array[0]);
    EXPECT_THAT(array, ElementsAre("b", "a", "b", ""));

    for (const int index : {7, -1, 0}) container.RemoveElement(index);
    EXPECT_THAT(array, ElementsAre("a", "b"));
    EXPECT_EQ(container.GetElement(2), nullptr);
    EXPECT_EQ(container.GetElementName(12), "12");

    DCArray<bool> flags;
    std::vector<int> capacities;
    for (int i = 0; i < 9; ++i) {
        flags.Append(i == 8);
        capacities.push_back(flags.GetCapacity());
    }
    EXPECT_THAT(capacities, ElementsAre(4, 4, 4, 4, 8, 8, 8, 8, 16));
    EXPECT_TRUE(*flags.GetElementRef(8).As<bool>());
}

TEST_F(Containers, MapsAndSetsThroughTheInterface) {
    Map<int, String> map{{3, "c"}, {1, "a"}};
    EXPECT_EQ(map.GetElementName(0) + map.GetElementName(2), "1");
    EXPECT_EQ(map.GetElement(-1), map.Find(1));
    const int key = 3;
    map.AddElement(0, &key, nullptr);
    map.AddElement(0, nullptr, nullptr);
    map.ClearElements();
    for (const int index : {-1, 2, 0}) map.RemoveElement(index);
    EXPECT_THAT(map, ElementsAre(Pair(3, "")));

    Set<int> set{3};
    set.AddElement(0, nullptr, &key);
    set.AddElement(0, nullptr, nullptr);
    set.SetElement(0, nullptr, &key);
    EXPECT_THAT(set, ElementsAre(0, 3));
    EXPECT_FALSE(set.IsKeyed());
}

TEST_F(Containers, StoredForms) {
    EXPECT_EQ(WriteBody(RefTo(DCArray<int>{7, 9})), Hex("02 00 00 00 07 00 00 00 09 00 00 00"));
    EXPECT_EQ(WriteBody(RefTo(DArray<bool>{true, false})), Hex("02 00 00 00 31 30"));
    EXPECT_EQ(WriteBody(RefTo(SArray<int, 3>({1, 2, 3}))), ByteWriter().I32(1).I32(2).I32(3).Get());
    EXPECT_EQ(WriteBody(RefTo(Map<String, int>{{"b", 2}, {"a", 1}})),
              ByteWriter().I32(2).Text("a").I32(1).Text("b").I32(2).Get());
    EXPECT_EQ(WriteBody(RefTo(DCArray<DCArray<String>>{{"s"}, {}})),
              ByteWriter().I32(2).I32(1).Text("s").I32(0).Get());
    EXPECT_EQ(WriteBody(RefTo(Map<int, Ptr<Lantern>>{{9, nullptr}, {4, nullptr}})),
              ByteWriter().I32(2).I32(4).I32(9).Get());
}

TEST_F(Containers, ReadingAddsToWhatIsThere) {
    const ByteWriter threeOneThree = ByteWriter().I32(3).I32(3).I32(1).I32(3);
    DCArray<int> array;
    array.Append(5);
    List<int> list{5};
    Set<int> set{5};
    Map<int, int> map{{5, 5}};
    ASSERT_TRUE(ReadBody(array, threeOneThree) && ReadBody(list, threeOneThree) &&
                ReadBody(set, threeOneThree));
    ASSERT_TRUE(ReadBody(map, ByteWriter().I32(2).I32(1).I32(10).I32(1).I32(20)));

    EXPECT_THAT(array, ElementsAre(5, 3, 1, 3));
    EXPECT_EQ(array.GetCapacity(), 7);
    EXPECT_THAT(list, ElementsAre(5, 3, 1, 3));
    EXPECT_THAT(set, ElementsAre(1, 3, 5));
    EXPECT_THAT(map, ElementsAre(Pair(1, 20), Pair(5, 5)));
}

TEST_F(Containers, ImpossibleCountsFailAtOnce) {
    for (const int count : {0x7FFFFFFF, 3, -1}) {
        mConsole.Clear();
        DCArray<int> array;
        EXPECT_FALSE(ReadBody(array, ByteWriter().I32(count).I32(1).I32(2))) << count;
        EXPECT_LE(array.GetCapacity(), 8);
        EXPECT_THAT(mConsole.GetText(), HasSubstr("test.bin"));
    }

    // Pointers take no bytes, so only a fixed limit can catch their count.
    DCArray<Ptr<Lantern>> pointers;
    EXPECT_TRUE(ReadBody(pointers, ByteWriter().I32(5)));
    EXPECT_EQ(pointers.GetSize(), 5);
    EXPECT_FALSE(ReadBody(pointers, ByteWriter().I32(0x2000000)));
}

// Under a layout of no members an element takes no bytes either, and the larger it is in memory, the fewer of
// it a stream may hold.
TEST_F(Containers, ElementsOfNoBytesAreBoundByTheirMemory) {
    const std::vector<StoredVersion> table = VersionsWithoutMembers(mGame, TypeOf<Lantern>());
    for (const int count : {5, 1 << 21, 1 << 24}) {
        DCArray<Lantern> array;
        EXPECT_EQ(ReadStreamFile(RefTo(array), MakeStreamFile(table, ByteWriter().I32(count).Get())),
                  count == 5)
            << count;
        EXPECT_LE(array.GetSize(), 5);
    }
}

}  // namespace
}  // namespace kestrune
