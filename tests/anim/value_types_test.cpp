#include "anim/animation.h"
#include "anim/phoneme_key.h"
#include "anim/phoneme_table.h"
#include "support/anim_fixture.h"
#include "support/comma_locale.h"
#include "support/needs.h"

namespace kestrune {
namespace {

using ValueTypes = AnimFixture;

TEST_F(ValueTypes, PhonemeKeysAreTextsAndNumbers) {
    const PhonemeKey key{"MM", 0.25f};
    EXPECT_EQ(Meta::GetText(RefTo(key)), "MM 0.250000");
    PhonemeKey read;
    EXPECT_TRUE(Succeeded(Meta::FromString(read, String("MM 0.250000"))));
    EXPECT_EQ(read, key);
    EXPECT_FALSE(Succeeded(Meta::FromString(read, String("AA"))));
    EXPECT_EQ(read, key);
    EXPECT_FALSE(Meta::AreEquivalent(RefTo(PhonemeKey{"AA", 0.1f}), RefTo(PhonemeKey{"AA", 0.1000001f})));
    EXPECT_EQ(PhonemeKey().mPhoneme, "Neutral");
}

// The text has a point whatever locale a script has set, as it is written.
TEST_F(ValueTypes, PhonemeKeysReadTheirPointUnderACommaLocale) {
    const ClassicLocaleAfterwards restore;
    KESTRUNE_NEEDS(std::setlocale(LC_ALL, kCommaLocale), kCommaLocale);
    PhonemeKey read;
    EXPECT_TRUE(Succeeded(Meta::FromString(read, Meta::GetText(RefTo(PhonemeKey{"MM", 0.25f})))));
    EXPECT_EQ(read.mTransitionTime, 0.25f);
}

TEST_F(ValueTypes, AnAnimOrChoreNamesOneByItsExtension) {
    AnimOrChore value;
    value.SetByName("walk.anm");
    EXPECT_EQ(value.GetAnimation().GetObjectName(), "walk.anm");
    EXPECT_EQ(Meta::GetText(RefTo(value)), "walk.anm");
    value.SetByName("walk.ANM");
    EXPECT_TRUE(value.GetName().empty());

    AnimOrChore converted;
    EXPECT_TRUE(Succeeded(Meta::ConvertFrom(converted, RefTo(Handle<Animation>("run.anm")))));
    EXPECT_EQ(converted.GetName(), "run.anm");
    EXPECT_TRUE(Meta::AreEquivalent(RefTo(converted), RefTo(converted)));
}

TEST_F(ValueTypes, OnlyTheValueThatTookLocksGivesThemBack) {
    auto animation = std::make_unique<Animation>();
    animation->mLength = 3.0f;
    const Handle<Animation> handle = mCache.CacheObject("idle.anm", std::move(animation));
    HandleObjectInfo& record = *handle.GetRecord();
    {
        AnimOrChore value;
        value.SetAnimation(handle);
        EXPECT_EQ(value.GetLength(), 3.0f);
        value.Lock();
        value.Lock();
        EXPECT_EQ(record.GetLockCount(), 1);
        {
            const AnimOrChore copy(value);
            AnimOrChore assigned;
            assigned = value;
            EXPECT_FALSE(copy.HoldsLocks() || assigned.HoldsLocks());
        }
        EXPECT_EQ(record.GetLockCount(), 1);

        // Changing the value gives its locks back first.
        value.SetAnimation(handle);
        EXPECT_EQ(record.GetLockCount(), 0);
        value.Lock();
        AnimOrChore read;
        ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(value))));
        EXPECT_EQ(read.GetName(), "idle.anm");
        EXPECT_FALSE(read.HoldsLocks());
    }
    EXPECT_EQ(record.GetLockCount(), 0);
}

TEST_F(ValueTypes, APhonemeTableMergesWhatItReads) {
    const PhonemeTable fresh;
    EXPECT_EQ(fresh.mAnimations.size(), 11u);
    EXPECT_TRUE(fresh.GetPhonemeNames().empty());
    EXPECT_EQ(fresh.GetLength("XX"), 0.0f);

    auto animation = std::make_unique<Animation>();
    animation->mLength = 0.5f;
    const Handle<Animation> handle = mCache.CacheObject("aa.anm", std::move(animation));
    PhonemeTable table;
    table.mAnimations.clear();
    table.SetAnimation("AA", handle);
    table.SetAnimation("ZZ", handle);
    PhonemeTable read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(table))));
    EXPECT_EQ(read.mAnimations.size(), 12u);
    EXPECT_EQ(read.GetResourceName("ZZ"), "aa.anm");
    EXPECT_EQ(read.GetLength("AA"), 0.5f);
    EXPECT_EQ(read.GetAnimation("AA"), handle.GetObject());
    EXPECT_EQ(read.GetPhonemeNames(), (Set<String>{"AA", "ZZ"}));
}

}  // namespace
}  // namespace kestrune
