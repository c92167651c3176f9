// The general heap: the C allocator, with size queries that never report memory as short.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kestrune::Heap {

[[nodiscard]] inline void* Alloc(std::size_t size) {
    return std::malloc(size);
}

// There is only one heap, whatever the index.
[[nodiscard]] inline void* AllocFromHeap(int /*heapIndex*/, std::size_t size) {
    return Alloc(size);
}

[[nodiscard]] inline void* Realloc(void* block, std::size_t size) {
    return std::realloc(block, size);
}

inline void Free(void* block) {
    std::free(block);
}

// The usable size, which can be more than was asked for.
[[nodiscard]] std::size_t GetBlockSize(void* block);

[[nodiscard]] constexpr bool IsValidBlock(const void* /*block*/) {
    return true;
}

[[nodiscard]] constexpr std::uint32_t GetTotalBytes() {
    return 0xFFFFFFFF;
}

[[nodiscard]] constexpr std::uint32_t GetUsedBytes() {
    return 0;
}

[[nodiscard]] constexpr std::uint32_t GetHeapUsedBytes(int /*heapIndex*/) {
    return 0;
}

}  // namespace kestrune::Heap
