// Files know `int`, `long` and their unsigned kinds as four types of 32 bits, each with its own name and
// operations. The compiler's `long` has 64 bits and is no reflected type: a stored member uses these instead.

#pragma once

#include <cstdint>

namespace kestrune {

template <class Integer>
struct LongInteger {
    constexpr LongInteger(Integer value = 0) : mValue(value) {}
    constexpr operator Integer() const { return mValue; }

    Integer mValue;
};

using Long = LongInteger<std::int32_t>;
using ULong = LongInteger<std::uint32_t>;

// Not std::uint64_t, which is the compiler's `unsigned long`.
using UInt64 = unsigned long long;

}  // namespace kestrune
