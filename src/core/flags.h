#pragma once

#include <cstdint>

namespace kestrune {

// A word of named bits. Its owner declares the names as constants or as a plain enumeration.
struct Flags {
    constexpr Flags(std::uint32_t bits = 0) : mFlags(static_cast<std::int32_t>(bits)) {}

    [[nodiscard]] constexpr std::uint32_t Get() const { return static_cast<std::uint32_t>(mFlags); }

    // Whether any bit of the mask is set.
    [[nodiscard]] constexpr bool Has(std::uint32_t mask) const { return (Get() & mask) != 0; }

    constexpr void Set(std::uint32_t mask, bool on = true) { *this = on ? Get() | mask : Get() & ~mask; }
    constexpr void Clear(std::uint32_t mask) { Set(mask, false); }

    friend constexpr bool operator==(Flags, Flags) = default;

    std::int32_t mFlags;
};

}  // namespace kestrune
