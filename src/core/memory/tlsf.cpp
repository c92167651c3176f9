#include "core/memory/tlsf.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/memory/poison.h"

namespace kestrune {
namespace {

constexpr std::size_t kAlignment = 8;
constexpr std::size_t kMaxBlockSize = 0x40000000;

// Each power of two is a class, divided into 32 lists. Class 0 has the small sizes, one list for each.
constexpr int kListBits = 5;
constexpr int kListCount = 1 << kListBits;
constexpr std::size_t kSmallSizeLimit = kListCount * kAlignment;
constexpr int kSmallSizeBits = std::countr_zero(kSmallSizeLimit);
constexpr int kClassCount = std::bit_width(kMaxBlockSize) - kSmallSizeBits + 1;

// A block's header. Only the size word is the block's own while it is in use: the link before it is the last
// word of the previous block's payload, and the two behind it are the start of its own.
struct Block {
    static constexpr std::size_t kOverhead = sizeof(std::size_t);
    static constexpr std::size_t kPayloadOffset = sizeof(Block*) + kOverhead;
    static constexpr std::size_t kMinSize = 3 * sizeof(Block*);

    static Block* At(void* address) { return static_cast<Block*>(address); }
    static Block* Of(const void* payload) {
        return At(const_cast<std::byte*>(static_cast<const std::byte*>(payload)) - kPayloadOffset);
    }

    std::byte* GetPayload() { return reinterpret_cast<std::byte*>(this) + kPayloadOffset; }
    Block* GetNext() { return Of(GetPayload() + mSize + kOverhead); }

    void SetFree(bool free) {
        mbFree = free;
        GetNext()->mbPreviousFree = free;
        if (free) GetNext()->mpPrevious = this;
    }

    [[nodiscard]] bool CanSplit(std::size_t size) const { return mSize >= size + kOverhead + kMinSize; }

    // Keeps `size` bytes and answers the rest, which is marked as used and is on no list.
    Block* Split(std::size_t size) {
        const std::size_t restSize = mSize - size - kOverhead;
        mSize = size;
        Block* rest = GetNext();
        rest->mSize = restSize;
        rest->mbPreviousFree = false;
        rest->SetFree(false);
        return rest;
    }

    void AbsorbNext() { mSize = mSize + kOverhead + GetNext()->mSize; }

    Block* mpPrevious;  // Valid only while the previous block is free.
    std::size_t mbFree : 1;
    std::size_t mbPreviousFree : 1;
    std::size_t mSize : 62;
    Block* mpNextFree;
    Block* mpPreviousFree;
};

struct ListIndex {
    int mClass;
    int mList;
};

constexpr std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

// Zero when no block can have that size.
std::size_t ToBlockSize(std::size_t request) {
    return request == 0 || request >= kMaxBlockSize ? 0
                                                    : std::max(AlignUp(request, kAlignment), Block::kMinSize);
}

ListIndex ListOf(std::size_t size) {
    if (size < kSmallSizeLimit) return {0, static_cast<int>(size / kAlignment)};
    const int topBit = static_cast<int>(std::bit_width(size)) - 1;
    return {topBit - kSmallSizeBits + 1, static_cast<int>(size >> (topBit - kListBits)) - kListCount};
}

// The first list in which every block is large enough.
ListIndex FirstListFor(std::size_t size) {
    const std::size_t listWidth = std::bit_floor(size) >> kListBits;
    return ListOf(size < kSmallSizeLimit ? size : size + listWidth - 1);
}

}  // namespace

struct TlsfPool {
    // The first block has no previous one, so its unused link may overlap the pool's last word.
    Block* GetFirstBlock() { return Block::At(reinterpret_cast<std::byte*>(this + 1) - sizeof(Block*)); }

    void Link(Block* block) {
        const auto [sizeClass, list] = ListOf(block->mSize);
        Block*& head = mFreeLists[sizeClass][list];
        block->mpNextFree = head;
        block->mpPreviousFree = nullptr;
        if (head) head->mpPreviousFree = block;
        head = block;
        mClassBits |= 1u << sizeClass;
        mListBits[sizeClass] |= 1u << list;
    }

    void Unlink(Block* block) {
        const auto [sizeClass, list] = ListOf(block->mSize);
        Block*& head = mFreeLists[sizeClass][list];
        (block->mpPreviousFree ? block->mpPreviousFree->mpNextFree : head) = block->mpNextFree;
        if (block->mpNextFree) block->mpNextFree->mpPreviousFree = block->mpPreviousFree;
        if (!head) mListBits[sizeClass] &= ~(1u << list);
        if (!mListBits[sizeClass]) mClassBits &= ~(1u << sizeClass);
    }

    // A block of at least that size, marked as used, or null.
    Block* Take(std::size_t size) {
        if (size == 0 || size > kMaxBlockSize) return nullptr;
        auto [sizeClass, list] = FirstListFor(size);
        std::uint32_t lists = mListBits[sizeClass] & (~0u << list);
        if (!lists) {
            const std::uint32_t classes = mClassBits & (~1u << sizeClass);
            if (!classes) return nullptr;
            sizeClass = std::countr_zero(classes);
            lists = mListBits[sizeClass];
        }
        Block* block = mFreeLists[sizeClass][std::countr_zero(lists)];
        Unlink(block);
        block->SetFree(false);
        return block;
    }

    // Frees a used block and merges it with its free neighbours; its payload is poisoned, unless the caller
    // knows that it is already.
    void Release(Block* block, bool poisoned = false) {
        if (!poisoned) PoisonMemory(block->GetPayload(), block->mSize);
        if (block->mbPreviousFree) {
            block = block->mpPrevious;
            Unlink(block);
            block->AbsorbNext();
        }
        if (block->GetNext()->mbFree) {
            Unlink(block->GetNext());
            block->AbsorbNext();
        }
        block->SetFree(true);
        Link(block);
    }

    // Gives back what a used block has beyond the size, and answers its payload. A block from the free lists
    // is poisoned whole already: poisoning it again would cost the size of the largest free block, the
    // whole pool at first, for every allocation.
    void* HandOut(Block* block, std::size_t size, bool poisoned) {
        if (!poisoned) PoisonMemory(block->GetPayload(), block->mSize);
        if (block->CanSplit(size)) Release(block->Split(size), true);
        UnpoisonMemory(block->GetPayload(), block->mSize);
        return block->GetPayload();
    }

    std::size_t mSize = 0;
    std::uint32_t mClassBits = 0;
    std::uint32_t mListBits[kClassCount] = {};
    Block* mFreeLists[kClassCount][kListCount] = {};
};

std::size_t tlsf_overhead_size() {
    // The size words of the first block and of the empty block that ends the pool.
    return sizeof(TlsfPool) + 2 * Block::kOverhead;
}

TlsfPool* tlsf_create(void* memory, std::size_t size) {
    const std::size_t overhead = tlsf_overhead_size();
    if (!memory || size < overhead + Block::kMinSize || size > overhead + kMaxBlockSize) {
        std::printf("tlsf_create: Pool size must be between %zu and %zu bytes.\n", overhead + Block::kMinSize,
                    overhead + kMaxBlockSize);
        return nullptr;
    }

    auto* pool = ::new (memory) TlsfPool{.mSize = size / kAlignment * kAlignment};
    Block* block = pool->GetFirstBlock();
    block->mSize = pool->mSize - overhead;
    block->mbPreviousFree = false;
    block->GetNext()->mSize = 0;
    block->GetNext()->mbFree = false;
    pool->Release(block);
    return pool;
}

void tlsf_dispose(TlsfPool* pool) {
    if (pool) UnpoisonMemory(pool, pool->mSize);
}

void* tlsf_allocate(TlsfPool* pool, std::size_t size) {
    size = ToBlockSize(size);
    Block* block = pool->Take(size);
    return block ? pool->HandOut(block, size, true) : nullptr;
}

void* tlsf_allocate_aligned(TlsfPool* pool, std::size_t alignment, std::size_t size) {
    if (alignment <= kAlignment) return tlsf_allocate(pool, size);

    // A gap before the aligned address must be large enough to become a free block.
    constexpr std::size_t kMinGap = Block::kOverhead + Block::kMinSize;
    size = ToBlockSize(size);
    Block* block = size ? pool->Take(size + alignment + kMinGap) : nullptr;
    if (!block) return nullptr;

    const auto start = reinterpret_cast<std::uintptr_t>(block->GetPayload());
    if (start % alignment != 0) {
        Block* gap = block;
        block = gap->Split(AlignUp(start + kMinGap, alignment) - start - Block::kOverhead);
        pool->Release(gap, true);
    }
    return pool->HandOut(block, size, true);
}

void tlsf_release(TlsfPool* pool, void* memory) {
    if (memory) pool->Release(Block::Of(memory));
}

void* tlsf_resize(TlsfPool* pool, void* memory, std::size_t size) {
    if (!memory) return tlsf_allocate(pool, size);
    if (size == 0) {
        tlsf_release(pool, memory);
        return nullptr;
    }
    size = ToBlockSize(size);
    if (size == 0) return nullptr;

    Block* block = Block::Of(memory);
    Block* next = block->GetNext();
    if (size > block->mSize && next->mbFree && size <= block->mSize + Block::kOverhead + next->mSize) {
        pool->Unlink(next);
        block->AbsorbNext();
        block->SetFree(false);
    }
    if (size <= block->mSize) return pool->HandOut(block, size, false);

    void* moved = tlsf_allocate(pool, size);
    if (moved) {
        std::memcpy(moved, memory, block->mSize);
        pool->Release(block);
    }
    return moved;
}

std::size_t tlsf_usable_size(const void* memory) {
    return memory ? Block::Of(memory)->mSize : 0;
}

void tlsf_walk(TlsfPool* pool, const TlsfWalker& walker) {
    for (Block* block = pool->GetFirstBlock(); block->mSize != 0; block = block->GetNext()) {
        void* memory = block->GetPayload();
        const std::size_t size = block->mSize;
        if (walker) {
            walker(memory, size, !block->mbFree);
        } else {
            std::printf("\t%p %s size: %zx\n", memory, block->mbFree ? "free" : "used", size);
        }
    }
}

}  // namespace kestrune
