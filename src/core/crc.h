// Both checksums chain: the CRC of b, started from the CRC of a, is the CRC of a followed by b.

#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/bytes.h"
#include "core/integers.h"
#include "core/string.h"

namespace kestrune {

// The CRC-32 of zip and PNG files. A view of nothing at all (a null address) answers 0, whatever came before.
[[nodiscard]] std::uint32_t CRC32(std::uint32_t crc, ByteSpan data);

namespace detail {

inline constexpr auto kCrc64Table = [] {
    constexpr UInt64 kPolynomial = 0x42F0E1EBA9EA3693;
    std::array<UInt64, 256> table{};
    for (UInt64 i = 0; i < table.size(); ++i) {
        UInt64 crc = i << 56;
        for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc >> 63 ? kPolynomial : 0);
        table[i] = crc;
    }
    return table;
}();

constexpr UInt64 AddToCrc64(UInt64 crc, std::uint8_t byte) {
    return crc << 8 ^ kCrc64Table[crc >> 56 ^ byte];
}

}  // namespace detail

// CRC-64/ECMA-182.
[[nodiscard]] constexpr UInt64 CRC64Buffer(UInt64 crc, ByteSpan data) {
    for (const std::uint8_t byte : data) crc = detail::AddToCrc64(crc, byte);
    return crc;
}

// The same over a text in lower case, up to its first zero byte.
[[nodiscard]] constexpr UInt64 CRC64(UInt64 crc, std::string_view text) {
    for (const char c : text) {
        if (c == '\0') break;
        crc = detail::AddToCrc64(crc, static_cast<std::uint8_t>(ToLower(c)));
    }
    return crc;
}

}  // namespace kestrune
