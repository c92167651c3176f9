// The largest single request for memory while a watch lives, from the engine or a library: a reader of a
// damaged file must not make room for what the file only claims to hold. The sanitizers keep their own
// allocator, so there a watch sees nothing and IsAvailable() is false.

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
    [[nodiscard]] std::size_t GetLargest() const;
};

}  // namespace kestrune
