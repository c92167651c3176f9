// A two-level segregated-fit allocator: constant-time allocation inside one fixed range of memory. Blocks are
// aligned to 8 bytes, hold at least 24 and cost 8 more. It takes no lock.

#pragma once

#include <cstddef>
#include <functional>

namespace kestrune {

struct TlsfPool;

// Null, with a message, when the size is out of range. The memory must be aligned to 8 bytes and stays its
// owner's, who frees it after tlsf_dispose.
[[nodiscard]] TlsfPool* tlsf_create(void* memory, std::size_t size);
void tlsf_dispose(TlsfPool* pool);

// What a pool needs for itself; the rest is its one initial free block.
[[nodiscard]] std::size_t tlsf_overhead_size();

// Null for size 0 and when the pool has no room.
[[nodiscard]] void* tlsf_allocate(TlsfPool* pool, std::size_t size);
[[nodiscard]] void* tlsf_allocate_aligned(TlsfPool* pool, std::size_t alignment, std::size_t size);
void tlsf_release(TlsfPool* pool, void* memory);

// Like realloc. Size 0 releases. Shrinking never fails; a failure to grow leaves the block as it was.
[[nodiscard]] void* tlsf_resize(TlsfPool* pool, void* memory, std::size_t size);

[[nodiscard]] std::size_t tlsf_usable_size(const void* memory);

// Visits every block in address order. Without a walker, prints them.
using TlsfWalker = std::function<void(void* memory, std::size_t size, bool used)>;
void tlsf_walk(TlsfPool* pool, const TlsfWalker& walker = {});

}  // namespace kestrune
