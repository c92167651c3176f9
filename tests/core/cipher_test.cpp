#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

#include "core/blowfish.h"
#include "core/symbol.h"
#include "support/byte_writer.h"

namespace kestrune {
namespace {

static_assert(Symbol("123456789").mCrc64 == 0x6C40DF5F0B497347);
static_assert(Symbol("ABC").mCrc64 == 0x66501A349A0E0855);
static_assert(Symbol("ab").Concat("C") == Symbol("abc"));
static_assert(Symbol("") == Symbol());
static_assert(Symbol::FromCrc(1) < Symbol::FromCrc(1ull << 63));

TEST(Crc, ChainsAndFoldsOnlyLetters) {
    EXPECT_EQ(CRC32(CRC32(0, AsBytes("1234")), AsBytes("56789")), 0xCBF43926);
    EXPECT_EQ(CRC32(5, {}), 0u);
    EXPECT_EQ(CRC32(5, AsBytes("")), 5u);
    EXPECT_EQ(String("ABC").Crc32(false), 0x352441C2u);
    EXPECT_NE(CRC64Buffer(0, AsBytes("ABC")), CRC64(0, "ABC"));
    EXPECT_EQ(CRC64Buffer(0, AsBytes("\xC4")), CRC64(0, "\xC4"));
}

TEST(Blowfish, MatchesThePublishedVectorWithLittleEndianHalves) {
    Bytes block = Hex("11 11 11 11 11 11 11 11");
    Blowfish(Hex("01 23 45 67 89 AB CD EF")).Encrypt(block);
    EXPECT_EQ(block, ByteWriter().U32(0x61F9C380).U32(0x2281B096).Get());
}

TEST(Blowfish, EngineKey) {
    // Enough blocks for the interleaved path and for the single one.
    ByteWriter plain, enciphered;
    for (int i = 0; i < 7; ++i) {
        plain.U64(0).Raw(Hex("00 01 02 03 04 05 06 07"));
        enciphered.Raw(Hex("F7 86 0C 1C 5D E8 F7 C5 BD 5A 76 26 99 91 17 91"));
    }
    Bytes data = plain.Get();
    GetEngineCipher().Encrypt(data);
    EXPECT_EQ(data, enciphered.Get());
    GetEngineCipher().Decrypt(data);
    EXPECT_EQ(data, plain.Get());

    GetEngineCipher().Encrypt(std::span(data).first(12));
    EXPECT_EQ(data, plain.Get());
}

TEST(BlowfishDeathTest, AMalformedKeyEndsTheProcessWithoutShowingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto useKey = [] {
        setenv("KESTRUNE_CIPHER_KEY", "secret", 1);
        GetEngineCipher();
    };
    EXPECT_EXIT(useKey(), testing::ExitedWithCode(1), "^KESTRUNE_CIPHER_KEY must be .* zero.\n$");
}

}  // namespace
}  // namespace kestrune
