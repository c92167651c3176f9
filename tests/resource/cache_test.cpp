#include <random>

#include <fmt/core.h>

#include "resource/test_resource.h"

namespace kestrune {
namespace {

using Cache = CandleFixture;

TEST_F(Cache, FlushAllFollowsChainsAndSparesWhatIsPinned) {
    ASSERT_TRUE(Handle<Candle>("b.candle").GetObject());
    Handle<Candle>("a.candle").GetObject()->mhHeld = Handle<Candle>("b.candle");
    CacheNew<Candle>("pinned.candle").SetNonPurgable(true);
    const Handle<Candle> held = CacheNew<Candle>("held.candle");
    Candle elsewhere;
    const HandleBase borrowed = mCache.AddObjectInfo(HandleObjectInfo::Create("borrowed", RefTo(elsewhere)));

    mCache.FlushAll();
    EXPECT_THAT(mCache.GetResourceNames(), testing::ElementsAre("borrowed", "held.candle", "pinned.candle"));
    EXPECT_FALSE(held.IsLoaded());
    EXPECT_EQ(Candle::sDestroyedCount, 3);
    EXPECT_EQ(mCache.FindObjectInfoByObject(&elsewhere), borrowed);
    borrowed.GetRecord()->ForgetObject();
}

// A loaded file needs no request and a failed one cannot be had; one still to load is asked of its directory,
// which for a folder has nothing to fetch ahead.
TEST_F(Cache, AFileIsRequestedOnlyWhileItIsStillToLoad) {
    const Handle<Candle> loaded("a.candle"), waiting("b.candle"), missing("missing.candle");
    ASSERT_TRUE(loaded.GetObject());
    EXPECT_FALSE(missing.GetObject());
    EXPECT_TRUE(loaded.GetRecord()->RequestFile());
    EXPECT_FALSE(missing.GetRecord()->RequestFile());
    EXPECT_FALSE(waiting.GetRecord()->RequestFile());
    EXPECT_FALSE(waiting.IsLoaded());

    EXPECT_FALSE(HandleBase::IsObjectUncached(loaded.GetObject()));
    const Candle elsewhere;
    EXPECT_TRUE(HandleBase::IsObjectUncached(&elsewhere));
}

TEST_F(Cache, AFlushedRecordKeepsALockedObjectAndLeavesItsSuccessorAlone) {
    HandleLock<Candle> old("a.candle");
    const Candle* object = old.GetObject();
    mCache.FlushCachedObject(old);
    EXPECT_EQ(old.GetObject(), object);

    const Handle<Candle> successor("a.candle");
    mCache.FlushCachedObject(old);
    mCache.RemoveObjectInfo(old);
    EXPECT_EQ(mCache.AddObjectInfo(old), successor);
    EXPECT_FALSE(old.IsCached());

    old.Clear();
    mCache.Update();
    EXPECT_EQ(Candle::sDestroyedCount, 1);
    EXPECT_EQ(mCache.FindObjectInfo("A.candle"), successor);
}

// The CRC of "b" begins with 0x71 and that of "a" with 0xE8.
TEST_F(Cache, TheCursorSkipsOnlyALeadingFailure) {
    std::vector<String> sameBucket;
    for (int i = 100; sameBucket.size() < 2; ++i) {
        if (String(i).Crc32(true) >> 24 == 0) sameBucket.emplace_back(i);
    }
    std::ranges::sort(sameBucket);
    const Handle<Candle> failed(sameBucket[0]), good(sameBucket[1]), a("a"), b("b");
    EXPECT_FALSE(failed.GetObject());
    EXPECT_FALSE(b.GetObject());

    std::vector<String> names;
    for (HandleBase entry = mCache.GetFirstObjectInfo(); entry.IsSet(); entry = mCache.GetNextObjectInfo()) {
        names.push_back(entry.GetObjectName());
    }
    EXPECT_THAT(names, testing::ElementsAre(sameBucket[1], "b", "a"));
}

// Entries go in an order of their own while the rest are looked up in another case.
TEST_F(Cache, EntriesStayFoundWhileOthersGo) {
    const int before = mCache.GetEntryCount();
    std::vector<HandleBase> entries;
    for (int i = 0; i < 3000; ++i)
        entries.push_back(mCache.FindOrCreateObjectInfo(fmt::format("Wick_{}.candle", i)));
    std::ranges::shuffle(entries, std::mt19937(7));

    constexpr std::size_t kBatch = 250;
    for (std::size_t gone = 0;; gone += kBatch) {
        ASSERT_EQ(mCache.GetEntryCount(), before + static_cast<int>(entries.size() - gone));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const HandleBase found = mCache.FindObjectInfo(String(entries[i].GetObjectName()).ToUpper());
            EXPECT_EQ(found.IsSet() ? found.GetRecord() : nullptr,
                      i < gone ? nullptr : entries[i].GetRecord())
                << entries[i].GetObjectName();
        }
        if (gone == entries.size()) break;
        for (std::size_t i = gone; i < gone + kBatch; ++i) mCache.RemoveObjectInfo(entries[i]);
    }
}

// A record that nothing refers to any longer goes at the cache's next step, unless something refers to it
// again before then.
TEST_F(Cache, ARecordReferredToAgainBeforeTheStepOutlivesIt) {
    const Candle elsewhere;
    HandleBase loose = HandleObjectInfo::Create("loose", RefTo(elsewhere));
    HandleObjectInfo* record = loose.GetRecord();
    const int records = HandleObjectInfo::GetAll().GetSize();
    loose.Clear();
    const HandleBase again(record);
    mCache.Update();
    EXPECT_EQ(HandleObjectInfo::GetAll().GetSize(), records);
    EXPECT_EQ(again.GetObjectName(), "loose");
}

TEST_F(Cache, ReclaimingTakesTheLeastRecentlyUsedOfTheClass) {
    const Handle<PropertySet> other = CacheNew<PropertySet>("other.prop");
    const Handle<Candle> a("a.candle"), b("b.candle");
    ASSERT_TRUE(a.GetObject() && b.GetObject());
    GetFrameClock().UpdateFrameTimer();
    ASSERT_TRUE(a.GetObject());

    EXPECT_FALSE(mCache.ReclaimMemory(100, ObjCacheMgr::kAllHeaps, FindType<Candle>()));
    EXPECT_TRUE(other.IsLoaded() && a.IsLoaded() && !b.IsLoaded());
}

TEST(CacheLife, HandlesAndSetsOutliveTheCacheAndTheRegistry) {
    HandleBase survivor;
    {
        PropertySet child;
        RegisterTypes<PropertySet>();
        {
            const ObjCacheMgr cache;
            child.AddParent(GetOrCreatePropertySet("parent.prop"));
            survivor = GetOrCreatePropertySet("other.prop");
        }
        EXPECT_TRUE(Handle<PropertySet>("parent.prop").IsEmpty());
        EXPECT_FALSE(survivor.IsCached() || survivor.GetObject());
        Meta::ShutdownRegistry();
    }
    survivor.Clear();
    HandleObjectInfo::FreeUnreferenced();
    EXPECT_TRUE(HandleObjectInfo::GetAll().IsEmpty());
}

}  // namespace
}  // namespace kestrune
