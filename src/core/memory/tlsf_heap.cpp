#include "core/memory/tlsf_heap.h"

#include <algorithm>
#include <cstring>

namespace kestrune {

TlsfHeap::TlsfHeap(int id, std::span<std::byte> range) : mID(id), mRange(range) {
    std::ranges::fill(range, std::byte{});
    mpPool = tlsf_create(range.data(), range.size());
}

void* TlsfHeap::AllocAligned(std::size_t size, std::size_t alignment) {
    void* block = mpPool ? tlsf_allocate_aligned(mpPool, alignment, size) : nullptr;
    if (block) mUsedBytes += GetBlockFootprint(block);
    return block;
}

void TlsfHeap::Free(void* block) {
    if (!block) return;
    mUsedBytes -= GetBlockFootprint(block);
    tlsf_release(mpPool, block);
}

void* TlsfHeap::Realloc(void* block, std::size_t size) {
    void* moved = Alloc(size);
    if (moved && block) {
        std::memcpy(moved, block, std::min(GetBlockSize(block), size));
        Free(block);
    }
    return moved;
}

bool TlsfHeap::Contains(const void* address) const {
    const std::less_equal<const void*> notAfter;
    return notAfter(mRange.data(), address) && notAfter(address, mRange.data() + mRange.size());
}

ScriptHeap::ScriptHeap(std::size_t size)
    : mSize(size),
      mpMemory(std::make_unique_for_overwrite<std::byte[]>(size)),
      mpPool(tlsf_create(mpMemory.get(), size)) {}

void* ScriptHeap::Realloc(void* block, std::size_t size) {
    const std::size_t oldSize = GetBlockSize(block);
    void* result = mpPool ? tlsf_resize(mpPool, block, size) : nullptr;
    if (result || size == 0) {
        mUsedBytes += GetBlockSize(result) - oldSize;
        mPeakBytes = std::max(mPeakBytes, mUsedBytes);
    }
    return result;
}

}  // namespace kestrune
