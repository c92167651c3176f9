// The largest single request for memory while a watch lives, from the engine or a library: a reader of a
// damaged file must not make room for what the file only claims to hold. The sanitizers keep their own
// allocator, so there a watch sees nothing and IsAvailable() is false. What the heap holds in use is known
// under either allocator.

#pragma once

#include <cstddef>

namespace kestrune {

class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    [[nodiscard]] static bool IsAvailable();
    // The bytes that the program's allocations hold now: a process that must not grow compares two.
    [[nodiscard]] static std::size_t GetBytesInUse();
    [[nodiscard]] std::size_t GetLargest() const;
};

}  // namespace kestrune
