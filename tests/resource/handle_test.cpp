#include "resource/test_resource.h"

namespace kestrune {
namespace {

using Handles = CandleFixture;
using Records = CandleFixture;

TEST_F(Handles, ShareOneRecordAndLoadOnFirstUse) {
    Handle<Candle> first("A.candle"), second("a.CANDLE");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.GetRecord()->GetHandleCount(), 3);
    EXPECT_FALSE(first.IsLoaded() || first.WasLoadAttempted());

    EXPECT_EQ(first.GetObject()->mLength, 1);
    {
        const HandleLock<Candle> lock(first), copy(lock);
        EXPECT_FALSE(first.Unload());
    }
    first.SetNonPurgable(true);
    EXPECT_FALSE(first.Unload()) << "it is marked to stay";
    first.SetNonPurgable(false);
    EXPECT_EQ(first.GetObject()->mEvents, "lock unlock ");
    EXPECT_TRUE(first.Unload());
    EXPECT_TRUE(first.IsAvailable());
    EXPECT_EQ(CountLines("Loaded: a.candle"), 1);
    EXPECT_EQ(second.GetObject()->mLength, 1);
    EXPECT_EQ(CountLines("Loaded: a.candle"), 2);

    first.Unload();
    first.Clear();
    mCache.Update();
    EXPECT_TRUE(mCache.ResourceExists("a.candle"));
    const int recordCount = HandleObjectInfo::GetAll().GetSize();
    second.Clear();
    mCache.Update();
    EXPECT_FALSE(mCache.ResourceExists("a.candle"));
    EXPECT_EQ(HandleObjectInfo::GetAll().GetSize(), recordCount - 1);
}

TEST_F(Handles, YieldNothingForAnotherClassOrAnUnknownName) {
    const Handle<Candle> candle("a.candle");
    const Handle<PropertySet> wrong("a.candle");
    EXPECT_EQ(wrong, candle);
    EXPECT_TRUE(candle.GetObject());
    EXPECT_FALSE(wrong.GetObject());

    const HandleBase unknown("a.xyz");
    EXPECT_EQ(unknown, Handle<Candle>(""));
    EXPECT_NE(unknown, HandleBase());
    EXPECT_FALSE(unknown.IsSet() || unknown.GetObject() || unknown.Revert() || unknown.QuickSave());
    EXPECT_EQ(HandleBase("b.candle").As<Candle>()->mLength, 2);
}

// A name is asked for as another kind first: its record is still of the kind that its extension names, so
// the resource of that name loads for its own kind, and nothing is read as the other.
TEST_F(Handles, ANameOfAnotherKindKeepsTheKindOfItsExtension) {
    const std::pair<const char*, const MetaClassDescription*> cases[] = {
        {"A.CANDLE", FindType<Candle>()},           {"b.prop.candle", FindType<Candle>()},
        {"b.candle.prop", FindType<PropertySet>()}, {"b", FindType<PropertySet>()},
        {"b.tone", FindType<PropertySet>()},
    };
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(Handle<PropertySet>(name).GetClassDescription(), kind) << name;
        EXPECT_EQ(Handle<Candle>(name).GetClassDescription(), kind) << name;
    }

    const Handle<PropertySet> wrong("b.candle");
    EXPECT_FALSE(wrong.GetObject());
    EXPECT_FALSE(wrong.WasLoadAttempted());
    const Candle* candle = Handle<Candle>("b.candle").GetObject();
    ASSERT_TRUE(candle);
    EXPECT_EQ(candle->mLength, 2);
}

TEST_F(Handles, AreStoredAndConvertedByNameWithoutLoading) {
    Handle<Chore> chore("ABC");
    EXPECT_EQ(WriteBody(RefTo(chore)), ByteWriter().Text("abc").Get());
    EXPECT_EQ(Meta::GetObjectState(RefTo(chore)), 0x352441C2u);
    EXPECT_TRUE(ReadBody(chore, ByteWriter().Text("")));

    Handle<Skeleton> skeleton;
    EXPECT_EQ(Meta::ConvertFrom(skeleton, RefTo(chore)), MetaResult::eDone);
    EXPECT_EQ(Meta::GetText(RefTo(skeleton)), "abc");
    EXPECT_FALSE(skeleton.WasLoadAttempted());
    EXPECT_TRUE(Meta::AreEquivalent(RefTo(skeleton), RefTo(Handle<Skeleton>("abc"))));
    EXPECT_EQ(Meta::ConvertFrom(skeleton, RefTo(7)), MetaResult::eFailed);
    Meta::FromString(skeleton, "");
    EXPECT_TRUE(skeleton.IsEmpty());
}

TEST_F(Handles, ALockHoldsExactlyOneLockWhateverTheRoute) {
    const Handle<Candle> a("a.candle"), b("b.candle");
    HandleLock<Candle> lock(a);
    EXPECT_EQ(a.GetObject()->mEvents, "lock ");

    Meta::FromString(lock, "a.candle");
    Meta::ConvertFrom(lock, RefTo(a));
    EXPECT_TRUE(ReadBody(lock, ByteWriter().Text("")));
    EXPECT_EQ(a.GetObject()->mEvents, "lock ");

    EXPECT_TRUE(ReadBody(lock, ByteWriter().Text("b.candle")));
    EXPECT_EQ(a.GetRecord()->GetLockCount(), 0);
    EXPECT_EQ(b.GetRecord()->GetLockCount(), 1);

    // A text converts by name; a value of another kind is refused and leaves the lock where it was.
    EXPECT_EQ(Meta::ConvertFrom(lock, RefTo(String("a.candle"))), MetaResult::eDone);
    EXPECT_EQ(a.GetRecord()->GetLockCount(), 1);
    EXPECT_EQ(b.GetRecord()->GetLockCount(), 0);
    EXPECT_EQ(Meta::ConvertFrom(lock, RefTo(7)), MetaResult::eFailed);
    EXPECT_EQ(a.GetRecord()->GetLockCount(), 1);

    // An untyped handle shares the record of any handle, and of nothing else.
    HandleBase any;
    EXPECT_EQ(Meta::ConvertFrom(any, RefTo(b)), MetaResult::eDone);
    EXPECT_EQ(any.GetRecord(), b.GetRecord());
    EXPECT_EQ(Meta::ConvertFrom(any, RefTo(7)), MetaResult::eFailed);
    EXPECT_EQ(any.GetRecord(), b.GetRecord());
}

TEST_F(Handles, OnlyTheUntypedOneVisitsTheDependantsOfWhatIsLoaded) {
    const Handle<Candle> a("a.candle"), missing("missing.candle");
    Meta::LoadDependantResources(a);
    EXPECT_EQ(Meta::LoadDependantResources(a), MetaResult::eDone);
    EXPECT_EQ(std::exchange(a.GetObject()->mEvents, ""), "lock dependants unlock ");
    EXPECT_EQ(Meta::LoadDependantResources(HandleBase(a)), MetaResult::eDone);
    EXPECT_EQ(a.GetObject()->mEvents, "lock dependants unlock ");

    EXPECT_EQ(Meta::LoadDependantResources(missing), MetaResult::eNotHandled);
    EXPECT_EQ(Meta::LoadDependantResources(HandleBase(missing)), MetaResult::eFailed);
}

TEST_F(Records, AFailureIsReportedOnceAndLastsUntilARevert) {
    const Handle<Candle> late("late.candle");
    EXPECT_FALSE(late.GetObject());
    WriteResource("late.candle", Candle{3});
    EXPECT_FALSE(late.GetObject());
    EXPECT_EQ(CountLines("Failed to load: late.candle"), 1);
    EXPECT_TRUE(late.Revert());
    EXPECT_EQ(late.GetObject()->mLength, 3);

    EXPECT_FALSE(late.Revert("missing.candle"));
    EXPECT_TRUE(late.IsLoaded() && !late.HasLoadFailed());
    EXPECT_EQ(late.GetObject()->mLength, 3);
    EXPECT_TRUE(late.Revert("b.candle"));
    EXPECT_EQ(late.GetObject()->mLength, 2);
    EXPECT_EQ(late.GetObject()->mName, "late.candle");
}

TEST_F(Records, ALoadCannotReenterItself) {
    mCache.SetLoadingProgressHook([] {
        const Handle<Candle> same("a.candle");
        EXPECT_FALSE(same.GetObject() || same.Revert());
        GetObjectCache().FlushAll();
    });
    EXPECT_TRUE(Handle<Candle>("a.candle").GetObject());
    EXPECT_EQ(CountLines("Loaded: a.candle"), 1);
}

TEST_F(Records, QuickSaveReplacesTheFileOnlyWithAWholeObject) {
    const Handle<Candle> a("a.candle");
    a.GetObject()->mLength = 9;
    EXPECT_TRUE(a.QuickSave() && a.Revert());
    EXPECT_EQ(a.GetObject()->mLength, 9);
    EXPECT_FALSE(CacheNew<Candle>("nowhere.candle").QuickSave());

    mGame.Write("bad.candle", "damaged");
    EXPECT_FALSE(Handle<Candle>("bad.candle").QuickSave());
    EXPECT_EQ(mGame.ReadText("bad.candle"), "damaged");

    mGame.Write("refused.prop", "old");
    const Handle<PropertySet> refused = CacheNew<PropertySet>("refused.prop");
    refused.GetObject()->mPropertyFlags.Set(PropertySet::kNotSerialized);
    EXPECT_FALSE(refused.QuickSave());
    EXPECT_EQ(mGame.ReadText("refused.prop"), "old");

    for (bool (*save)() : {+[] { return false; }, +[] { return true; }}) {
        refused.GetRecord()->SetSaveFunction(save);
        EXPECT_EQ(refused.QuickSave(), save());
        EXPECT_EQ(CountLines("HandleObjectInfo::QuickSave: Saved to \"refused.prop\"."), save());
    }
}

}  // namespace
}  // namespace kestrune
