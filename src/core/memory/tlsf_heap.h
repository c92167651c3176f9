// Private heaps of a fixed size that keep count of what they hand out. Neither takes a lock.

#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "core/memory/tlsf.h"

namespace kestrune {

// A heap over memory that stays its owner's. When the range is too small for a pool, every allocation fails.
class TlsfHeap {
public:
    TlsfHeap(int id, std::span<std::byte> range);
    ~TlsfHeap() { tlsf_dispose(mpPool); }
    TlsfHeap(const TlsfHeap&) = delete;
    TlsfHeap& operator=(const TlsfHeap&) = delete;

    [[nodiscard]] void* Alloc(std::size_t size) { return AllocAligned(size, 1); }
    [[nodiscard]] void* AllocAligned(std::size_t size, std::size_t alignment);
    void Free(void* block);

    // Always moves the block. On failure it stays allocated.
    [[nodiscard]] void* Realloc(void* block, std::size_t size);

    [[nodiscard]] int GetID() const { return mID; }
    [[nodiscard]] bool Contains(const void* address) const;
    [[nodiscard]] std::size_t GetUsedBytes() const { return mUsedBytes; }
    [[nodiscard]] float GetUsedFraction() const { return static_cast<float>(mUsedBytes) / mRange.size(); }

    [[nodiscard]] static std::size_t GetBlockSize(const void* block) { return tlsf_usable_size(block); }
    [[nodiscard]] static std::size_t GetBlockFootprint(const void* block) { return GetBlockSize(block) + 16; }

private:
    int mID;
    std::span<std::byte> mRange;
    TlsfPool* mpPool = nullptr;
    std::size_t mUsedBytes = tlsf_overhead_size();
};

// The memory of the Lua state. Its fixed size is what stops a script that allocates without end.
class ScriptHeap {
public:
    static constexpr std::size_t kDefaultSize = 0x500000;

    explicit ScriptHeap(std::size_t size = kDefaultSize);
    ~ScriptHeap() { tlsf_dispose(mpPool); }

    [[nodiscard]] void* Alloc(std::size_t size) { return Realloc(nullptr, size); }
    void Free(void* block) { (void)Realloc(block, 0); }

    // As tlsf_resize.
    [[nodiscard]] void* Realloc(void* block, std::size_t size);

    [[nodiscard]] std::size_t GetSize() const { return mSize; }
    [[nodiscard]] std::size_t GetUsedBytes() const { return mUsedBytes; }
    [[nodiscard]] std::size_t GetPeakBytes() const { return mPeakBytes; }
    [[nodiscard]] static std::size_t GetBlockSize(const void* block) { return tlsf_usable_size(block); }

private:
    std::size_t mSize;
    std::unique_ptr<std::byte[]> mpMemory;
    TlsfPool* mpPool;
    std::size_t mUsedBytes = 0;
    std::size_t mPeakBytes = 0;
};

}  // namespace kestrune
