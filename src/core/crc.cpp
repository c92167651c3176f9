#include "core/crc.h"

namespace kestrune {
namespace {

constexpr auto kCrc32Table = [] {
    constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320;
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? kReflectedPolynomial : 0);
        table[i] = crc;
    }
    return table;
}();

}  // namespace

std::uint32_t CRC32(std::uint32_t crc, ByteSpan data) {
    if (!data.data()) return 0;
    crc = ~crc;
    for (const std::uint8_t byte : data) crc = crc >> 8 ^ kCrc32Table[(crc ^ byte) & 0xFF];
    return ~crc;
}

}  // namespace kestrune
