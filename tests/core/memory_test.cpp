#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>

#include "core/memory/pool.h"
#include "core/memory/scratch_buffer.h"
#include "core/memory/tlsf_heap.h"

#ifdef KESTRUNE_SANITIZE
#include <sanitizer/asan_interface.h>
#endif

namespace kestrune {
namespace {

TEST(Pool, GrowsByBlocksAndReusesTheLastFreedUnit) {
    using Unit = std::array<std::uint64_t, 4>;
    GPool<Unit, 2, 3> pool;
    Unit* first = pool.New(Unit{1, 2, 3, 4});
    EXPECT_EQ(pool.New(), first + 1);
    EXPECT_EQ(pool.GetBlockCount(), 1);

    (void)pool.New();
    EXPECT_EQ(pool.GetBlockCount(), 2);
    EXPECT_EQ(pool.GetTotalBytes(), 5 * sizeof(Unit));

    pool.Delete(first);
    Unit foreign;
    EXPECT_FALSE(pool.Free(&foreign));
    EXPECT_FALSE(pool.Free(nullptr));
    EXPECT_EQ(pool.GetUsedBytes(), 2 * sizeof(Unit));
    ASSERT_EQ(pool.Alloc(true), first);
    EXPECT_EQ(*first, Unit{});
}

class Tlsf : public testing::Test {
protected:
    ~Tlsf() override { tlsf_dispose(mpPool); }

    std::vector<std::size_t> GetFreeSizes() {
        std::vector<std::size_t> sizes;
        tlsf_walk(mpPool, [&](void*, std::size_t size, bool used) {
            if (!used) sizes.push_back(size);
        });
        return sizes;
    }

    static constexpr std::size_t kUsableSize = 1 << 18;
    std::vector<std::byte> mMemory = std::vector<std::byte>(kUsableSize + tlsf_overhead_size());
    TlsfPool* mpPool = tlsf_create(mMemory.data(), mMemory.size());
};

TEST_F(Tlsf, RoundsRequestsAndRefusesImpossibleOnes) {
    EXPECT_EQ(tlsf_usable_size(tlsf_allocate(mpPool, 1)), 24u);
    EXPECT_EQ(tlsf_usable_size(tlsf_allocate(mpPool, 25)), 32u);
    for (const std::size_t size : {std::size_t{0}, kUsableSize, std::size_t{0x3FFFFFFF}, SIZE_MAX}) {
        EXPECT_EQ(tlsf_allocate(mpPool, size), nullptr) << size;
    }
    std::vector<std::byte> tooSmall(tlsf_overhead_size() + 23);
    EXPECT_EQ(tlsf_create(tooSmall.data(), tooSmall.size()), nullptr);
}

TEST_F(Tlsf, AFullPoolStillShrinksABlock) {
    void* block = tlsf_allocate(mpPool, 4096);
    while (tlsf_allocate(mpPool, 1)) continue;
    for (const std::size_t size : {std::size_t{8192}, std::size_t{0x40000000}, SIZE_MAX})
        EXPECT_EQ(tlsf_resize(mpPool, block, size), nullptr) << size;
    EXPECT_EQ(tlsf_resize(mpPool, block, 64), block);
    EXPECT_NE(tlsf_allocate(mpPool, 2048), nullptr);
}

TEST_F(Tlsf, RandomUseKeepsContentsAndEndsAsOneFreeBlock) {
    std::mt19937 random(1);
    std::array<WritableByteSpan, 200> blocks;
    for (int step = 0; step < 20000; ++step) {
        const std::uint8_t index = random() % blocks.size();
        WritableByteSpan& block = blocks[index];
        const std::size_t size = random() % 4 == 0 ? 0 : random() % (1 << random() % 14);
        const std::size_t alignment = block.empty() ? 1 << random() % 9 : 8;

        void* memory = block.empty() ? tlsf_allocate_aligned(mpPool, alignment, size)
                                     : tlsf_resize(mpPool, block.data(), size);
        if (!memory && size != 0) continue;
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignment, 0u);

        const std::size_t kept = std::min(block.size(), size);
        block = {static_cast<std::uint8_t*>(memory), size};
        ASSERT_EQ(std::size_t(std::ranges::count(block.first(kept), index)), kept);
        std::ranges::fill(block, index);
    }
    for (const WritableByteSpan block : blocks) tlsf_release(mpPool, block.data());
    EXPECT_EQ(GetFreeSizes(), std::vector{kUsableSize});
}

TEST(TlsfHeap, CountsFootprints) {
    std::vector<std::byte> range(100000);
    TlsfHeap heap(1, range);
    auto* text = static_cast<char*>(heap.Alloc(40));
    std::strcpy(text, "moved");
    text = static_cast<char*>(heap.Realloc(text, 400));
    EXPECT_STREQ(text, "moved");
    EXPECT_TRUE(heap.Contains(text));
    EXPECT_EQ(heap.Realloc(text, 200000), nullptr);
    EXPECT_EQ(heap.GetUsedBytes(), tlsf_overhead_size() + 416);
    heap.Free(text);
    EXPECT_EQ(heap.GetUsedBytes(), tlsf_overhead_size());
}

TEST(ScriptHeap, TotalFollowsTheLiveBlocks) {
    ScriptHeap heap;
    void* block = heap.Realloc(heap.Alloc(100), 1000);
    EXPECT_EQ(heap.Realloc(block, heap.GetSize()), nullptr);
    EXPECT_EQ(heap.GetUsedBytes(), 1000u);
    heap.Free(block);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetPeakBytes(), 1000u);
}

TEST(ScratchBuffer, UsersNest) {
    {
        const ScratchBuffer outer;
        EXPECT_NE(ScratchBuffer(16).GetBytes().data(), outer.GetBytes().data());
        EXPECT_TRUE(ScratchBuffer::IsScratchInUse());
    }
    EXPECT_FALSE(ScratchBuffer::IsScratchInUse());
}

#ifdef KESTRUNE_SANITIZE
TEST(AllocatorDeathTest, TheSanitizerSeesUseAfterFree) {
    GPool<int, 4, 4> pool;
    int* unit = pool.New();
    pool.Delete(unit);
    EXPECT_DEATH(*unit = 1, "use-after-poison");

    ScriptHeap heap;
    auto* block = static_cast<char*>(heap.Alloc(64));
    EXPECT_DEATH(block[64] = 1, "use-after-poison");
    heap.Free(block);
    EXPECT_DEATH(block[0] = 1, "use-after-poison");
}

// What is handed out is open and all else stays poisoned, also what a shrunk block gives back; and an
// allocation costs no more in a large pool than in a small one, though the free block that it splits is
// larger.
TEST_F(Tlsf, OnlyWhatIsHandedOutIsOpen) {
    const auto isOpen = [](const void* memory, std::size_t size) {
        return __asan_region_is_poisoned(const_cast<void*>(memory), size) == nullptr;
    };
    auto* block = static_cast<std::byte*>(tlsf_allocate(mpPool, 256));
    auto* aligned = static_cast<std::byte*>(tlsf_allocate_aligned(mpPool, 256, 64));
    EXPECT_TRUE(isOpen(block, 256));
    EXPECT_TRUE(isOpen(aligned, 64));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 256));
    EXPECT_TRUE(__asan_address_is_poisoned(aligned + 64));
    EXPECT_TRUE(__asan_address_is_poisoned(aligned - 1));
    EXPECT_EQ(tlsf_resize(mpPool, block, 64), block);
    EXPECT_TRUE(isOpen(block, 64));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 64));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 255));

    // The least of three rounds of small allocations, against the noise of a shared machine.
    const auto seconds = [](std::size_t heapSize) {
        double least = 1e9;
        for (int round = 0; round < 3; ++round) {
            ScriptHeap heap(heapSize);
            std::vector<void*> blocks;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 4000; ++i) blocks.push_back(heap.Alloc(16));
            for (void* each : blocks) heap.Free(each);
            least = std::min(least,
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return least;
    };
    const double small = seconds(std::size_t{1} << 20);
    EXPECT_LT(seconds(std::size_t{64} << 20), small * 8);
}
#endif

}  // namespace
}  // namespace kestrune
