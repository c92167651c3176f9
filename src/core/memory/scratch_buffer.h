#pragma once

#include <memory>

#include "core/bytes.h"

namespace kestrune {

// Uninitialised room for temporary input and output. Users nest (a stream reads from an archive, say), so
// each has bytes of its own. While a thread holds one, the loading display leaves it alone.
class ScratchBuffer {
public:
    // The size of the pieces in which large data is copied.
    static constexpr std::size_t kDefaultSize = 0x102000;

    explicit ScratchBuffer(std::size_t size = kDefaultSize)
        : mpBytes(std::make_unique_for_overwrite<std::uint8_t[]>(size)), mSize(size) {
        ++sDepth;
    }
    ~ScratchBuffer() { --sDepth; }

    [[nodiscard]] WritableByteSpan GetBytes() const { return {mpBytes.get(), mSize}; }

    [[nodiscard]] static bool IsScratchInUse() { return sDepth > 0; }

private:
    static inline thread_local int sDepth = 0;

    std::unique_ptr<std::uint8_t[]> mpBytes;
    std::size_t mSize;
};

}  // namespace kestrune
