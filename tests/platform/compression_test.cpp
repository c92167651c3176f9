#include <gtest/gtest.h>

#include "platform/compression.h"

namespace kestrune::platform {
namespace {

// What is inflated must fit its room; a stream that would make more is refused, as is a damaged one.
TEST(Compression, InflatesWhatFitsItsRoomAndRefusesTheRest) {
    std::vector<std::uint8_t> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 % 251);
    std::vector<std::uint8_t> packed = Deflate(data);

    std::vector<std::uint8_t> room(1200);
    EXPECT_EQ(Inflate(packed, room), 1000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), room.begin()));
    std::vector<std::uint8_t> less(999);
    EXPECT_FALSE(Inflate(packed, less));
    packed[packed.size() / 2] ^= 0xFF;
    EXPECT_FALSE(Inflate(packed, room));
}

}  // namespace
}  // namespace kestrune::platform
