#include <gtest/gtest.h>

#include <numeric>

#include "platform/data_source.h"

namespace kestrune::platform {
namespace {

std::vector<std::uint8_t> Counting(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

std::vector<std::uint8_t> ReadUpTo(DataSource& source, std::size_t count) {
    std::vector<std::uint8_t> buffer(count);
    buffer.resize(static_cast<std::size_t>(source.Read(buffer)));
    return buffer;
}

// A window of a source reads its own bytes alone, wherever another reader has left the source, and seeks only
// within itself; bytes in memory seek only within themselves.
TEST(DataSources, AWindowReadsItsOwnBytesAloneWhereverItsSourceWasLeft) {
    auto memory = std::make_unique<MemorySource>(Counting(16));
    MemorySource& source = *memory;
    SourceRange range(std::move(memory), 4, 6);
    EXPECT_EQ(ReadUpTo(range, 4), (std::vector<std::uint8_t>{4, 5, 6, 7}));
    ASSERT_TRUE(source.Seek(0));
    EXPECT_EQ(ReadUpTo(range, 4), (std::vector<std::uint8_t>{8, 9}));
    EXPECT_TRUE(ReadUpTo(range, 4).empty());
    EXPECT_FALSE(range.Seek(7));
    EXPECT_TRUE(range.Seek(1));
    EXPECT_EQ(ReadUpTo(range, 3), (std::vector<std::uint8_t>{5, 6, 7}));
    EXPECT_EQ(range.Tell(), 4);

    EXPECT_FALSE(source.Seek(17));
    EXPECT_TRUE(source.Seek(16));
    EXPECT_TRUE(ReadUpTo(source, 4).empty());
    // A window of less than nothing holds nothing.
    SourceRange none(std::make_unique<MemorySource>(Counting(16)), 2, -3);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_TRUE(ReadUpTo(none, 4).empty());
}

}  // namespace
}  // namespace kestrune::platform
