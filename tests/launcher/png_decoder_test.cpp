#include "launcher/png_decoder.h"

#include <gmock/gmock.h>

#include <algorithm>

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

TEST(PngDecoder, PaethPicksTheNearestNeighbour) {
    EXPECT_EQ(PaethPredictor(10, 20, 10), 20);
    EXPECT_EQ(PaethPredictor(20, 10, 10), 20);
    EXPECT_EQ(PaethPredictor(10, 10, 10), 10);
    EXPECT_EQ(PaethPredictor(100, 200, 250), 100);
    EXPECT_EQ(PaethPredictor(5, 9, 7), 7);
}

}  // namespace
}  // namespace kestrune
