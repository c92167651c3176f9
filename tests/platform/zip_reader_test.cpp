#include "platform/zip_reader.h"

#include <gmock/gmock.h>

#include "support/zip_tool.h"

namespace kestrune::platform {
namespace {

// The fields of a local header and of a central directory entry.
constexpr std::size_t kLocalCompressedSize = 18, kLocalSize = 22;
constexpr std::size_t kCentralCompressedSize = 20, kCentralSize = 24;

// Sets one size of the only entry in both its headers, as a zip written wrongly has it.
Bytes WithSize(Bytes zip, bool compressed, std::uint32_t size) {
    const std::size_t central = LoadBytes<std::uint32_t>(&zip[zip.size() - 22 + 16]);
    StoreBytes(&zip[compressed ? kLocalCompressedSize : kLocalSize], size);
    StoreBytes(&zip[central + (compressed ? kCentralCompressedSize : kCentralSize)], size);
    return zip;
}

std::uint32_t SizeOf(const Bytes& zip, bool compressed) {
    return LoadBytes<std::uint32_t>(&zip[compressed ? kLocalCompressedSize : kLocalSize]);
}

// An entry whose headers claim more bytes than its data give, or fewer stored bytes than its data take, is
// read up to what it holds and no further: the headers that follow its data are never read as its bytes,
// whether it is read whole or from a place within it.
TEST(ZipReader, AnEntryIsReadNoFurtherThanItsDataReach) {
    // Bytes that do not deflate, which the zip program stores as they are.
    std::string shortText;
    for (std::uint32_t i = 0, x = 7; i < 200; ++i) shortText += char((x = x * 1103515245u + 12345u) >> 24);
    const std::string longText = std::string(5000, 'a') + "b" + std::string(5000, 'c');
    for (const std::string* content : std::array<const std::string*, 2>{&shortText, &longText}) {
        const Bytes zip = MakeZip({{"a.txt", *content}});
        const bool deflated = SizeOf(zip, true) != SizeOf(zip, false);
        ASSERT_EQ(deflated, content == &longText);
        const auto size = static_cast<std::uint32_t>(content->size());
        // Each with a place from which ten bytes lie past what the data hold, though not past the entry's
        // end.
        const std::tuple<const char*, Bytes, std::uint64_t> cases[] = {
            {"a size beyond the data", WithSize(zip, false, size + 64), size},
            {"stored bytes short of the data", WithSize(zip, true, SizeOf(zip, true) / 2), size - 10},
        };
        for (const auto& [name, damaged, past] : cases) {
            SCOPED_TRACE(testing::Message() << name << ", deflated " << deflated);
            ZipReader reader(
                [&data = damaged](std::uint64_t position, std::span<std::uint8_t> buffer) {
                    return position > data.size() ? 0 : CopyBytes(buffer, std::span(data).subspan(position));
                },
                damaged.size());
            const std::vector<ZipReader::Entry> entries = reader.ListEntries();
            ASSERT_EQ(entries.size(), 1u);
            Bytes whole(entries[0].mSize);
            ASSERT_TRUE(reader.OpenEntry(entries[0]));
            EXPECT_FALSE(reader.Read(whole));

            ASSERT_TRUE(reader.OpenEntry(entries[0]));
            Bytes ten(10);
            const bool sought = reader.Seek(past);
            EXPECT_FALSE(sought && reader.Read(ten));
        }
    }
}

// An entry stored as it is is read again from any place behind the reader, past a restart point or before
// the first, and its end still checks out against its sum.
TEST(ZipReader, AStoredEntryIsReadAgainFromAnyPlace) {
    std::string content;
    for (std::uint32_t i = 0, x = 11; i < 600000; ++i) content += char((x = x * 1103515245u + 12345u) >> 24);
    const Bytes zip = MakeZip({{"noise.bin", content}}, 0);
    ASSERT_EQ(SizeOf(zip, true), SizeOf(zip, false));
    ZipReader reader(
        [&](std::uint64_t position, std::span<std::uint8_t> buffer) {
            return CopyBytes(buffer, std::span(zip).subspan(position));
        },
        zip.size());
    const std::vector<ZipReader::Entry> entries = reader.ListEntries();
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(reader.OpenEntry(entries[0]));
    Bytes whole(content.size());
    ASSERT_TRUE(reader.Read(whole));
    for (const std::uint64_t position : {300000u, 10u, 270000u, 599990u}) {
        Bytes ten(10);
        ASSERT_TRUE(reader.Seek(position)) << position;
        EXPECT_TRUE(reader.Read(ten)) << position;
        EXPECT_EQ(AsText(ten), content.substr(position, 10)) << position;
    }
}

}  // namespace
}  // namespace kestrune::platform
