#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/linked_list.h"
#include "core/ptr.h"
#include "core/weak_ptr.h"

namespace kestrune {

struct Counted {
    void ModifyRefCount(int delta) {
        mCount += delta;
        mbReachedZero |= mCount == 0;
    }

    int mCount = 0;
    bool mbReachedZero = false;
};

template <>
inline constexpr bool kCountsReferences<Counted> = true;

namespace {

TEST(Ptr, TakesTheNewObjectBeforeItDropsTheOld) {
    Counted object;
    {
        Ptr<Counted> pointer = &object;
        pointer = &object;
        EXPECT_FALSE(object.mbReachedZero);
        const Ptr<Counted> copy = pointer;
        EXPECT_EQ(object.mCount, 2);
        pointer = nullptr;
    }
    EXPECT_EQ(object.mCount, 0);
}

TEST(WeakPointerSlotTable, IdsAreIndexAndSerialAndZeroIsNothing) {
    WeakPointerSlotTable table(2);
    int a, b;
    EXPECT_EQ(table.Take(&a), 0x00010000u);
    EXPECT_EQ(table.Take(&b), 0x00010001u);
    EXPECT_EQ(table.Take(&b), 0u);
    table.Free(0);
    EXPECT_EQ(table.Resolve(0x00010000), &a);
    EXPECT_EQ(table.Resolve(0x0001FFFF), nullptr);

    table.Free(0x00010000);
    std::uint32_t id = table.Take(&b);
    EXPECT_EQ(id, 0x00020000u);
    EXPECT_EQ(table.Resolve(0x00010000), nullptr);
}

// A slot whose serial has had every value retires rather than wrap, so that no old id resolves to a newer
// object; the next object takes another slot.
TEST(WeakPointerSlotTable, ASlotRetiresBeforeItsSerialWraps) {
    WeakPointerSlotTable table(2);
    int a, b;
    const std::uint32_t first = table.Take(&a);
    std::uint32_t id = first;
    for (int serial = 2; serial <= 0xFFFF; ++serial) {
        table.Free(id);
        id = table.Take(&b);
        ASSERT_EQ(id, std::uint32_t(serial) << 16);
    }
    table.Free(id);
    EXPECT_EQ(table.Take(&b), 0x00010001u);
    EXPECT_EQ(table.Resolve(first), nullptr);
    EXPECT_EQ(table.Take(&b), 0u) << "Both slots are spent or held.";
}

TEST(WeakPtr, FollowsItsObjectAndNotACopy) {
    struct Watched : std::string, WeakPointerID<Watched> {};
    std::optional<Watched> object(std::in_place);
    const Watched copy = *object;
    const WeakPtr<Watched> toObject = &*object, toCopy = &copy;
    EXPECT_EQ(toObject.Get(), &*object);

    object.emplace();
    EXPECT_FALSE(toObject);
    EXPECT_EQ(toCopy.Get(), &copy);
}

struct Letter : ListNode<Letter>, ListNode<Letter, 1> {
    Letter(char value) : mValue(value) {}
    char mValue;
};

template <int N>
std::string Spell(const LinkedList<Letter, N>& list) {
    std::string text;
    for (const Letter& letter : list) text += letter.mValue;
    return text;
}

TEST(LinkedList, KeepsOrderAndMembership) {
    LinkedList<Letter> list, other;
    LinkedList<Letter, 1> second;
    Letter a('a'), b('b'), c('c');
    list.PushBack(&c);
    list.PushFront(&a);
    list.Insert(&c, &b);
    second.PushBack(&b);
    {
        Letter copy = b;
        EXPECT_FALSE(list.Contains(&copy));
        list.Insert(nullptr, &copy);
        EXPECT_EQ(Spell(list), "abcb");
    }
    other.Remove(&b);
    EXPECT_EQ(Spell(list), "abc");
    EXPECT_TRUE(LinkedList<Letter>(list).IsEmpty());

    other.PushBack(&b);
    EXPECT_EQ(list.PopBack(), &c);
    EXPECT_EQ(Spell(list) + Spell(other) + Spell(second), "abb");
    EXPECT_EQ(list.GetSize(), 1);
}

TEST(LinkedList, ForEachSurvivesAnyChange) {
    auto list = std::make_unique<LinkedList<Letter>>();
    for (const char value : std::string("abcdef")) list->PushBack(new Letter(value));

    std::string visited;
    list->ForEach([&](Letter& letter) {
        visited += letter.mValue;
        if (letter.mValue == 'a') {
            delete list->GetNext(&letter);
            delete &letter;
        } else if (letter.mValue == 'c') {
            list->Insert(list->GetNext(&letter), new Letter('x'));
        } else if (letter.mValue == 'e') {
            list->DeleteAll();
            list.reset();
        }
    });
    EXPECT_EQ(visited, "acxde");
}

}  // namespace
}  // namespace kestrune
