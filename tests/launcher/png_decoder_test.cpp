#include "launcher/png_decoder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>

#include "support/png_writer.h"
#include "support/temp_folder.h"

namespace kestrune {
namespace {

using testing::ElementsAreArray;

struct Format {
    int mColourType;
    int mBitDepth;
};

constexpr Format kFormats[] = {{0, 1}, {0, 8}, {2, 8}, {2, 16}, {3, 4}, {3, 8}, {4, 8}, {6, 8}};

std::vector<std::uint8_t> Palette() {
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < 16; ++i)
        palette.insert(palette.end(), {std::uint8_t(i * 16), std::uint8_t(255 - i), 7});
    return palette;
}

// Samples that vary in every direction, so that each filter has work to do, and the RGBA bytes that they
// stand for, worked out from the samples alone.
std::pair<PngSource, std::vector<std::uint8_t>> MakeImage(Format format, int width, int height) {
    PngSource source{width, height, format.mColourType, format.mBitDepth};
    const std::size_t rowBytes = source.GetRowBytes();
    source.mSamples.assign(rowBytes * height, 0);
    std::vector<std::uint8_t> rgba;
    const std::vector<std::uint8_t> palette = Palette();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &source.mSamples[y * rowBytes];
        for (int x = 0; x < width; ++x) {
            const auto sample = [&](int channel) {
                return std::uint8_t((x * 37 + y * 91 + channel * 53 + 11) % 251);
            };
            switch (format.mColourType * 100 + format.mBitDepth) {
            case 1: {
                const bool on = (x + y * 3) % 3 == 0;
                if (on) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
                const std::uint8_t v = on ? 255 : 0;
                rgba.insert(rgba.end(), {v, v, v, 255});
                break;
            }
            case 8:
                row[x] = sample(0);
                rgba.insert(rgba.end(), {row[x], row[x], row[x], 255});
                break;
            case 208:
                for (int c = 0; c < 3; ++c) row[x * 3 + c] = sample(c);
                rgba.insert(rgba.end(), {sample(0), sample(1), sample(2), 255});
                break;
            case 216:
                for (int c = 0; c < 3; ++c) {
                    row[x * 6 + c * 2] = sample(c);
                    row[x * 6 + c * 2 + 1] = sample(c + 3);
                }
                rgba.insert(rgba.end(), {sample(0), sample(1), sample(2), 255});
                break;
            case 304:
            case 308: {
                const int index = (x * 5 + y * 3) % 16;
                if (format.mBitDepth == 8)
                    row[x] = std::uint8_t(index);
                else
                    row[x / 2] |= std::uint8_t(x % 2 ? index : index << 4);
                rgba.insert(rgba.end(),
                            {palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2], 255});
                break;
            }
            case 408:
                row[x * 2] = sample(0);
                row[x * 2 + 1] = sample(1);
                rgba.insert(rgba.end(), {sample(0), sample(0), sample(0), sample(1)});
                break;
            default:
                for (int c = 0; c < 4; ++c) row[x * 4 + c] = sample(c);
                rgba.insert(rgba.end(), {sample(0), sample(1), sample(2), sample(3)});
                break;
            }
        }
    }
    if (format.mColourType == 3) source.mPalette = palette;
    return {source, rgba};
}

std::vector<std::uint8_t> Decoded(PngDecoderRaw& decoder, const Bytes& file, int expectedAnswer = 1) {
    EXPECT_EQ(decoder.DecodeBytes(file), expectedAnswer);
    return {decoder.GetPixels().begin(), decoder.GetPixels().end()};
}

TEST(PngDecoder, DecodesWhatAnotherEncoderWrote) {
    using Deflate = PngSource::Deflate;
    for (const Format format : kFormats) {
        for (const auto& [width, height] : {std::pair{3, 2}, {9, 9}, {1, 5}, {40, 30}}) {
            for (const bool interlaced : {false, true}) {
                for (int filter = 0; filter < 5; ++filter) {
                    for (const Deflate deflate : {Deflate::eStored, Deflate::eFixed, Deflate::eDynamic}) {
                        auto [source, expected] = MakeImage(format, width, height);
                        source.mbInterlaced = interlaced;
                        source.mFilter = filter;
                        source.mDeflate = deflate;
                        SCOPED_TRACE(testing::Message()
                                     << "colour type " << format.mColourType << ", depth " << format.mBitDepth
                                     << ", " << width << "x" << height << ", interlaced " << interlaced
                                     << ", filter " << filter << ", deflate " << int(deflate));
                        PngDecoderRaw decoder;
                        EXPECT_THAT(Decoded(decoder, source.Encode()), ElementsAreArray(expected));
                        EXPECT_EQ(decoder.GetWidth(), width);
                        EXPECT_EQ(decoder.GetHeight(), height);
                    }
                }
            }
        }
    }
}

TEST(PngDecoder, ColourKeysMakePixelsTransparent) {
    struct Case {
        Format mFormat;
        std::vector<std::uint8_t> mTransparency;
    };
    const Case cases[] = {
        {{0, 8}, {0, 11}},
        {{2, 8}, {0, 11, 0, 64, 0, 117}},
        // A key of 16-bit samples matches both bytes of each.
        {{2, 16}, {11, 170, 64, 223, 117, 25}},
        // The first bytes of an indexed image's chunk, up to three, are the indices that are transparent.
        {{3, 8}, {0}},
        {{3, 8}, {5, 10, 15, 20}},
    };
    for (const Case& testCase : cases) {
        auto [source, expected] = MakeImage(testCase.mFormat, 9, 9);
        source.mTransparency = testCase.mTransparency;
        const std::size_t keys = std::min<std::size_t>(testCase.mTransparency.size(), 3);
        const auto isKey = [&](int index) {
            return std::find(testCase.mTransparency.begin(), testCase.mTransparency.begin() + keys, index) !=
                   testCase.mTransparency.begin() + keys;
        };
        for (std::size_t i = 0; i < expected.size(); i += 4) {
            if (testCase.mFormat.mColourType == 3) {
                if (isKey(source.mSamples[i / 4])) expected[i + 3] = 0;
            } else if (expected[i] == 11 && (testCase.mFormat.mColourType == 0 ||
                                             (expected[i + 1] == 64 && expected[i + 2] == 117))) {
                expected[i + 3] = 0;
            }
        }
        SCOPED_TRACE(testing::Message()
                     << testCase.mFormat.mColourType << " " << testCase.mTransparency.size());
        PngDecoderRaw decoder;
        const std::vector<std::uint8_t> pixels = Decoded(decoder, source.Encode());
        EXPECT_THAT(pixels, ElementsAreArray(expected));
        EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0), 0);

        // The keys stay for the next file unless they are reset.
        source.mTransparency.clear();
        EXPECT_THAT(Decoded(decoder, source.Encode()), ElementsAreArray(expected));
        decoder.ResetKeys();
        EXPECT_THAT(Decoded(decoder, source.Encode()),
                    ElementsAreArray(MakeImage(testCase.mFormat, 9, 9).second));
    }
}

// Rewrites one chunk of a file, and sets its CRC, which the decoder ignores anyway.
Bytes WithChunk(Bytes file, std::string_view type, const std::vector<std::uint8_t>& data) {
    std::size_t position = 8;
    while (position + 8 <= file.size()) {
        const std::uint32_t length =
            file[position] << 24 | file[position + 1] << 16 | file[position + 2] << 8 | file[position + 3];
        if (std::string_view(reinterpret_cast<const char*>(&file[position + 4]), 4) == type) {
            file.erase(file.begin() + position + 8, file.begin() + position + 8 + length);
            file.insert(file.begin() + position + 8, data.begin(), data.end());
            const std::uint32_t size = static_cast<std::uint32_t>(data.size());
            for (int i = 0; i < 4; ++i) file[position + i] = std::uint8_t(size >> (24 - 8 * i));
            return file;
        }
        position += 12 + length;
    }
    ADD_FAILURE() << "no chunk " << type;
    return file;
}

TEST(PngDecoder, AnIndexBeyondThePaletteLeavesItsPixelClear) {
    auto [source, expected] = MakeImage({3, 8}, 4, 1);
    PngDecoderRaw decoder;
    const std::vector<std::uint8_t> pixels = Decoded(
        decoder, WithChunk(source.Encode(), "PLTE", {source.mPalette.begin(), source.mPalette.begin() + 6}));
    // Indices 0, 5, 10, 15: only the first is in the palette.
    EXPECT_THAT(std::vector(pixels.begin(), pixels.begin() + 4),
                ElementsAreArray(std::vector(expected.begin(), expected.begin() + 4)));
    EXPECT_THAT(std::vector(pixels.begin() + 4, pixels.end()), testing::Each(0));
}

constexpr std::string_view kImageData = "IDAT";

// The image data in two chunks, the second of which the file holds only in part.
Bytes CutInTheSecondImageChunk(const Bytes& file) {
    const auto idat = std::search(file.begin(), file.end(), kImageData.begin(), kImageData.end());
    const std::size_t start = std::size_t(idat - file.begin()) - 4;
    const std::uint32_t length =
        file[start] << 24 | file[start + 1] << 16 | file[start + 2] << 8 | file[start + 3];
    const std::uint32_t first = length / 2;
    Bytes cut(file.begin(), file.begin() + start);
    const auto chunk = [&](std::size_t from, std::uint32_t size) {
        for (int i = 0; i < 4; ++i) cut.push_back(std::uint8_t(size >> (24 - 8 * i)));
        cut.insert(cut.end(), {'I', 'D', 'A', 'T'});
        cut.insert(cut.end(), file.begin() + start + 8 + from, file.begin() + start + 8 + from + size);
        cut.insert(cut.end(), 4, 0);
    };
    chunk(0, first);
    chunk(first, length - first);
    cut.resize(cut.size() - 10);
    return cut;
}

TEST(PngDecoder, AFileCutShortGivesWhatItHolds) {
    auto [source, expected] = MakeImage({6, 8}, 16, 16);
    source.mDeflate = PngSource::Deflate::eStored;
    PngDecoderRaw decoder;
    const std::vector<std::uint8_t> pixels = Decoded(decoder, CutInTheSecondImageChunk(source.Encode()));
    ASSERT_EQ(pixels.size(), expected.size());
    // About half the rows, whole, and nothing after them.
    const std::size_t same =
        std::size_t(std::mismatch(pixels.begin(), pixels.end(), expected.begin()).first - pixels.begin());
    EXPECT_GE(same, expected.size() / 2 - 16 * 4 * 2);
    EXPECT_LT(same, expected.size());
    EXPECT_THAT(std::vector(pixels.begin() + std::ptrdiff_t(same / 64 + 1) * 64, pixels.end()),
                testing::Each(0));
}

TEST(PngDecoder, OnlyWhatIsNoPngIsRefused) {
    auto [source, expected] = MakeImage({3, 8}, 9, 9);
    const Bytes good = source.Encode();
    Bytes wrongSignature = good;
    wrongSignature[7] = 0x0B;
    for (const auto& [name, file] :
         {std::pair{"a palette of 7 bytes", WithChunk(good, "PLTE", {1, 2, 3, 4, 5, 6, 7})},
          {"a wrong signature", wrongSignature},
          {"a part of the signature", Bytes(good.begin(), good.begin() + 7)}}) {
        PngDecoderRaw decoder;
        EXPECT_EQ(decoder.DecodeBytes(file), -1) << name;
        EXPECT_TRUE(decoder.GetPixels().empty()) << name;
    }
}

// The chunks were walked, so the file is read; but the data gives no pixel, or the format none at all.
TEST(PngDecoder, DataThatGivesNothingIsStillRead) {
    auto [source, expected] = MakeImage({3, 8}, 9, 9);
    const Bytes good = source.Encode();
    Bytes presetDictionary = good;
    // The first IDAT chunk's zlib flags: set the preset-dictionary bit.
    const auto idat =
        std::search(presetDictionary.begin(), presetDictionary.end(), kImageData.begin(), kImageData.end());
    idat[5] |= 0x20;
    auto [grey2, unused] = MakeImage({0, 8}, 4, 4);
    const Bytes twoBitGrey = WithChunk(grey2.Encode(), "IHDR", {0, 0, 0, 4, 0, 0, 0, 4, 2, 0, 0, 0, 0});

    struct Case {
        const char* mName;
        Bytes mFile;
        int mWidth;
    };
    const Case cases[] = {
        {"a preset dictionary", presetDictionary, 9},
        {"only the signature", Bytes(good.begin(), good.begin() + 8), 0},
        {"a 2-bit grey image", twoBitGrey, 0},
        {"no header", WithChunk(good, "IHDR", {1, 2, 3}), 0},
        {"a size too large to hold",
         WithChunk(good, "IHDR", {0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 8, 3, 0, 0, 0}), 0},
    };
    for (const Case& testCase : cases) {
        PngDecoderRaw decoder;
        EXPECT_EQ(decoder.DecodeBytes(testCase.mFile), 1) << testCase.mName;
        EXPECT_EQ(decoder.GetWidth(), testCase.mWidth) << testCase.mName;
        EXPECT_THAT(decoder.GetPixels(), testing::Each(0)) << testCase.mName;
    }
    // A refused format keeps what an earlier file gave.
    PngDecoderRaw decoder;
    EXPECT_EQ(decoder.DecodeBytes(good), 1);
    EXPECT_EQ(decoder.DecodeBytes(twoBitGrey), 1);
    EXPECT_EQ(decoder.GetWidth(), 9);
    EXPECT_THAT(decoder.GetPixels(), ElementsAreArray(expected));
}

// A header is no reason to allocate: what the data cannot fill is refused before any pixel is made.
TEST(PngDecoder, AHeaderThatItsDataCannotFillAllocatesNothing) {
    auto [source, expected] = MakeImage({6, 8}, 9, 9);
    const Bytes good = source.Encode();
    const std::pair<const char*, Bytes> cases[] = {
        {"4000 by 4000 pixels, within the limit, from the data of 9 by 9",
         WithChunk(good, "IHDR", {0, 0, 0x0F, 0xA0, 0, 0, 0x0F, 0xA0, 8, 6, 0, 0, 0})},
        // Whose bytes, and bytes of rows, come to 2^64 and 2^64 + 2^31: the data would seem to fill them.
        {"2^31 by 2^31 pixels from 2.1 MB of data",
         WithChunk(WithChunk(good, "IHDR", {0x80, 0, 0, 0, 0x80, 0, 0, 0, 8, 6, 0, 0, 0}), "IDAT",
                   std::vector<std::uint8_t>(2'100'000))},
    };
    for (const auto& [name, file] : cases) {
        PngDecoderRaw decoder;
        EXPECT_EQ(decoder.DecodeBytes(file), 1) << name;
        EXPECT_TRUE(decoder.GetPixels().empty()) << name;
        EXPECT_EQ(decoder.GetWidth(), 0) << name;
    }
}

TEST(PngDecoder, ReadsFilesAndFlipsRows) {
    TempFolder folder;
    auto [source, expected] = MakeImage({6, 8}, 2, 3);
    folder.Write("skin.png", source.Encode());
    PngDecoderRaw decoder;
    EXPECT_EQ(decoder.DecodeFile(folder.GetEnginePath() + "missing.png"), -1);
    ASSERT_EQ(decoder.DecodeFile(folder.GetEnginePath() + "SKIN.PNG"), 1);
    decoder.FlipVertical();
    std::vector<std::uint8_t> flipped;
    for (int y = 2; y >= 0; --y)
        flipped.insert(flipped.end(), expected.begin() + y * 8, expected.begin() + y * 8 + 8);
    EXPECT_THAT(decoder.GetPixels(), ElementsAreArray(flipped));
}

// A zlib stream written bit by bit, as deflate packs them: fields from their lowest bit, codes from their
// highest.
class DeflateBits {
public:
    explicit DeflateBits(std::uint8_t header = 0x78) : mBytes{header, 0x01} {}

    DeflateBits& Field(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
        return *this;
    }
    DeflateBits& Code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
        return *this;
    }
    // A block's head: whether it is the last, and its kind.
    DeflateBits& Block(bool last, int kind) { return Field(last, 1).Field(kind, 2); }
    // To the next whole byte, where a stored block's length begins.
    DeflateBits& Align() {
        mCount = (mCount + 7) / 8 * 8;
        return *this;
    }
    // The fixed codes: a literal byte, the length codes from 256 up, and the distance codes.
    DeflateBits& Literal(std::uint8_t byte) { return Code(0x30 + byte, 8); }
    DeflateBits& Length(int symbol) {
        return symbol < 280 ? Code(symbol - 256, 7) : Code(0xC0 + symbol - 280, 8);
    }
    DeflateBits& Distance(int symbol) { return Code(symbol, 5); }

    // The head of a block of its own codes, up to the lengths of the code lengths' code for eighteen of its
    // symbols: those that the map gives, and none for the others.
    DeflateBits& Dynamic(int literals, int distances, const std::map<int, int>& lengthCodes) {
        constexpr int kOrder[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
        Block(true, 2).Field(literals - 257, 5).Field(distances - 1, 5).Field(18 - 4, 4);
        for (const int symbol : kOrder) Field(lengthCodes.contains(symbol) ? lengthCodes.at(symbol) : 0, 3);
        return *this;
    }
    // Code lengths under the code of kShortCodes, in which 1 is 00, 17 is 01 and 18 is 10: a run of zeros
    // (three or more), and a length of 1.
    static inline const std::map<int, int> kShortCodes = {{1, 2}, {17, 2}, {18, 2}};
    DeflateBits& Zeros(int count) {
        while (count > 10) {
            // A run leaves none, or at least three, for the next.
            int run = std::min(count, 138);
            if (count - run > 0 && count - run < 3) run -= 3;
            Code(2, 2).Field(run - 11, 7);
            count -= run;
        }
        return count > 0 ? Code(1, 2).Field(count - 3, 3) : *this;
    }
    DeflateBits& One() { return Code(0, 2); }

    [[nodiscard]] Bytes Take() const { return mBytes; }

private:
    void Bit(std::uint32_t bit) {
        if (mCount % 8 == 0) mBytes.push_back(0);
        mBytes.back() |= std::uint8_t(bit << (mCount % 8));
        ++mCount;
    }
    Bytes mBytes;
    int mCount = 0;
};

// Gathers what an inflation gives, and stops it after a number of bytes if asked to.
class ByteSink final : public PngDecoderGeneric {
public:
    explicit ByteSink(std::size_t limit) : mLimit(limit) {}
    int PutByte(std::uint8_t byte) override {
        if (mBytes.size() == mLimit) return 0;
        mBytes.push_back(byte);
        return 1;
    }
    [[nodiscard]] std::string GetText() const { return {mBytes.begin(), mBytes.end()}; }

private:
    std::size_t mLimit;
    std::vector<std::uint8_t> mBytes;
};

// Each way in which a deflate stream can be damaged fails the inflation, after the bytes that came before
// the damage and none after, where the stream would otherwise go on to give more; a sink that stops is told
// apart from damage.
TEST(PngDecoder, TheInflaterRefusesEachDamageOfItsStream) {
    using Result = InflateResult;
    // A fixed block of "A" and a copy of it three times over, then a stored one of "ok".
    const Bytes twoBlocks = DeflateBits()
                                .Block(false, 1)
                                .Literal('A')
                                .Length(257)
                                .Distance(0)
                                .Length(256)
                                .Block(true, 0)
                                .Align()
                                .Field(2, 16)
                                .Field(0xFFFD, 16)
                                .Field('o', 8)
                                .Field('k', 8)
                                .Take();
    // A block of its own codes whose only literal is 'A', with the code 0, and whose next code of length 1
    // is the block's end (1); behind it, zeros for the distances, and as many more as asked for.
    const auto onlyA = [](int literals, int distances, int more) {
        return DeflateBits()
            .Dynamic(literals, distances, DeflateBits::kShortCodes)
            .Zeros(65)
            .One()
            .Zeros(190)
            .One()
            .Zeros(distances + more)
            .Code(0, 1)
            .Code(1, 1)
            .Take();
    };
    // Five codes of two bits, the last of which no bits can give: 0, 1, 8 and 17, and no 18, so that the
    // zeros come in runs of ten at most.
    DeflateBits overflowing;
    overflowing.Dynamic(257, 1, {{0, 2}, {1, 2}, {8, 2}, {17, 2}, {18, 2}});
    const auto runs = [&](int count) {
        for (; count > 0; count -= 10) overflowing.Code(3, 2).Field(std::min(count, 10) - 3, 3);
    };
    runs(65);
    overflowing.Code(1, 2);
    runs(190);
    overflowing.Code(1, 2).Code(0, 2).Code(0, 1).Code(1, 1);

    struct Case {
        const char* mName;
        Bytes mStream;
        Result mResult;
        std::string mGiven;
        std::size_t mSinkLimit = SIZE_MAX;
    };
    const Case cases[] = {
        {"two blocks", twoBlocks, Result::eDone, "AAAAok"},
        {"a block of its own codes", onlyA(257, 3, 0), Result::eDone, "A"},
        {"a sink that stops", twoBlocks, Result::eStoppedBySink, "AA", 2},
        {"a stream cut short", Bytes(twoBlocks.begin(), twoBlocks.end() - 1), Result::eFailed, "AAAAo"},
        {"a window of 64 KB", DeflateBits(0x88).Block(true, 1).Literal('A').Length(256).Take(),
         Result::eFailed, ""},
        {"a copy from before the first byte",
         DeflateBits().Block(true, 1).Literal('A').Length(257).Distance(1).Length(256).Take(),
         Result::eFailed, "A"},
        {"length code 286",
         DeflateBits().Block(true, 1).Literal('A').Length(286).Distance(0).Literal('B').Length(256).Take(),
         Result::eFailed, "A"},
        // Which the fixed code leaves without a symbol.
        {"distance code 30",
         DeflateBits().Block(true, 1).Literal('A').Length(257).Distance(30).Literal('B').Length(256).Take(),
         Result::eFailed, "A"},
        {"a block of kind 3", DeflateBits().Block(true, 3).Take(), Result::eFailed, ""},
        {"a stored length that its complement denies",
         DeflateBits()
             .Block(true, 0)
             .Align()
             .Field(2, 16)
             .Field(0xFFFC, 16)
             .Field('o', 8)
             .Field('k', 8)
             .Take(),
         Result::eFailed, ""},
        {"a stored length cut short", DeflateBits().Block(true, 0).Align().Field(2, 16).Take(),
         Result::eFailed, ""},
        // Their lengths are all there, of 'A', the block's end and zeros.
        {"287 literal codes", onlyA(287, 3, 30), Result::eFailed, ""},
        {"31 distance codes", onlyA(257, 31, 0), Result::eFailed, ""},
        {"zeros past the last distance", onlyA(257, 1, 2), Result::eFailed, ""},
        {"code lengths' codes that overflow", overflowing.Take(), Result::eFailed, ""},
        {"a repeat of the last length before any",
         DeflateBits().Dynamic(257, 1, {{16, 1}, {17, 1}}).Code(0, 1).Field(0, 2).Take(), Result::eFailed,
         ""},
        // 'A' is 0 and 257 is 1, which would be taken for the block's end.
        {"no code for the block's end",
         DeflateBits()
             .Dynamic(258, 3, DeflateBits::kShortCodes)
             .Zeros(65)
             .One()
             .Zeros(191)
             .One()
             .Zeros(3)
             .Code(0, 1)
             .Take(),
         Result::eFailed, ""},
    };
    for (const Case& testCase : cases) {
        ByteSink sink(testCase.mSinkLimit);
        EXPECT_EQ(Inflater(sink).Inflate(testCase.mStream), testCase.mResult) << testCase.mName;
        EXPECT_EQ(sink.GetText(), testCase.mGiven) << testCase.mName;
    }
}

TEST(PngDecoder, PaethPicksTheNearestNeighbour) {
    EXPECT_EQ(PaethPredictor(10, 20, 10), 20);
    EXPECT_EQ(PaethPredictor(20, 10, 10), 20);
    EXPECT_EQ(PaethPredictor(10, 10, 10), 10);
    EXPECT_EQ(PaethPredictor(100, 200, 250), 100);
    EXPECT_EQ(PaethPredictor(5, 9, 7), 7);
}

}  // namespace
}  // namespace kestrune
