#include <gmock/gmock.h>

#include <cstring>
#include <set>
#include <tuple>

#include "platform/dds.h"
#include "platform/image_file.h"
#include "platform/strips.h"
#include "support/allocation_watch.h"
#include "support/png_writer.h"

namespace kestrune::platform {
namespace {

using testing::Each;

std::vector<std::uint8_t> Gradient(int width, int height, bool opaque = false) {
    std::vector<std::uint8_t> texels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            texels.insert(texels.end(), {std::uint8_t(x * 255 / std::max(width - 1, 1)),
                                         std::uint8_t(y * 255 / std::max(height - 1, 1)), std::uint8_t(128),
                                         std::uint8_t(opaque || (x + y) % 2 ? 255 : 64)});
        }
    }
    return texels;
}

Image MakeImage(PixelFormat format, int width, int height, bool opaque = false) {
    Image image = *Image::Create(format, width, height, 1);
    EncodeLevel(Gradient(width, height, opaque), image.GetLevel(0), format);
    return image;
}

int LargestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                      bool withAlpha) {
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (withAlpha || i % 4 != 3) largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

// What each format keeps of colour and alpha.
TEST(Images, EveryFormatKeepsWhatItsBitsHold) {
    struct Case {
        PixelFormat mFormat;
        int mColourError;                 // -1: the format holds no colour that a round trip keeps.
        int mAlphaError;                  // -1: alpha reads as 255.
        bool mbOpaqueColourOnly = false;  // The colour of a texel that is not opaque is lost.
        bool mbOpaqueSource = false;      // Transparent texels cost the blocks a colour.
    };
    const Case cases[] = {
        {PixelFormat::eA8R8G8B8, 0, 0},     {PixelFormat::eX8R8G8B8, 0, -1},
        {PixelFormat::eA8B8G8R8, 0, 0},     {PixelFormat::eX8B8G8R8, 0, -1},
        {PixelFormat::eR5G6B5, 8, -1},      {PixelFormat::eA1R5G5B5, 8, 128},
        {PixelFormat::eX1R5G5B5, 8, -1},    {PixelFormat::eA4R4G4B4, 17, 17},
        {PixelFormat::eX4R4G4B4, 17, -1},   {PixelFormat::eA8R3G3B2, 73, 0},
        {PixelFormat::eA8, -1, 0},          {PixelFormat::eDXT1, 40, -1, false, true},
        {PixelFormat::eDXT3, 40, 17},       {PixelFormat::eDXT5, 40, 40},
        {PixelFormat::eDXT2, 40, 17, true}, {PixelFormat::eDXT4, 40, 40, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.mFormat));
        const std::vector<std::uint8_t> source = Gradient(16, 16, test.mbOpaqueSource);
        const std::vector<std::uint8_t> back =
            DecodeLevel(MakeImage(test.mFormat, 16, 16, test.mbOpaqueSource).GetLevel(0), test.mFormat);
        ASSERT_EQ(back.size(), source.size());
        for (std::size_t i = 0; i < back.size() && test.mColourError >= 0; ++i) {
            if (i % 4 == 3 || (test.mbOpaqueColourOnly && source[i / 4 * 4 + 3] != 255)) continue;
            ASSERT_LE(std::abs(back[i] - source[i]), test.mColourError) << i;
        }
        for (std::size_t i = 3; i < back.size(); i += 4) {
            if (test.mAlphaError == -1) {
                ASSERT_EQ(back[i], 255);
            } else if (test.mAlphaError >= 0) {
                ASSERT_LE(std::abs(back[i] - source[i]), test.mAlphaError);
            }
        }
    }
    // A format of few bits keeps the nearest of its values: 5 and alpha 128 are nearer 8 and 255, 4 and 127
    // nearer 0.
    Image few = *Image::Create(PixelFormat::eA1R5G5B5, 2, 1, 1);
    EncodeLevel(std::vector<std::uint8_t>{5, 5, 5, 128, 4, 4, 4, 127}, few.GetLevel(0),
                PixelFormat::eA1R5G5B5);
    EXPECT_EQ(DecodeLevel(few.GetLevel(0), PixelFormat::eA1R5G5B5),
              (std::vector<std::uint8_t>{8, 8, 8, 255, 0, 0, 0, 0}));
}

// The premultiplied block formats give their colours divided by their alpha, at most full; a texel of no
// alpha keeps the colour stored. One block of 66, 65, 66 (8, 16, 8 in 5:6:5) under the alphas 0, 136, 255,
// and 17 for the rest.
TEST(Images, PremultipliedBlocksGiveTheirColoursDividedByTheirAlpha) {
    const std::array<std::uint8_t, 8> colour = {0x08, 0x42, 0x08, 0x42, 0, 0, 0, 0};
    const std::pair<PixelFormat, std::array<std::uint8_t, 8>> alphas[] = {
        {PixelFormat::eDXT2, {0x80, 0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}},
        // 17 and 136 as the two alphas, 0 and 255 at the indices 6 and 7 that they leave.
        {PixelFormat::eDXT4, {17, 136, 0xCE, 0x01, 0, 0, 0, 0}},
    };
    for (const auto& [format, alpha] : alphas) {
        SCOPED_TRACE(static_cast<int>(format));
        Image image = *Image::Create(format, 4, 4, 1);
        std::ranges::copy(alpha, image.GetLevel(0).mBytes.begin());
        std::ranges::copy(colour, image.GetLevel(0).mBytes.begin() + 8);
        const std::vector<std::uint8_t> texels = DecodeLevel(image.GetLevel(0), format);
        EXPECT_EQ(std::vector(texels.begin(), texels.begin() + 16),
                  (std::vector<std::uint8_t>{66, 65, 66, 0, 123, 121, 123, 136, 66, 65, 66, 255, 255, 255,
                                             255, 17}));
    }
}

TEST(Images, LuminanceAndBumpFormatsRoundTrip) {
    std::vector<std::uint8_t> grey;
    for (int i = 0; i < 16; ++i)
        grey.insert(grey.end(), {std::uint8_t(i * 16), std::uint8_t(i * 16), std::uint8_t(i * 16), 200});
    Image luminance = *Image::Create(PixelFormat::eA8L8, 4, 4, 1);
    EncodeLevel(grey, luminance.GetLevel(0), PixelFormat::eA8L8);
    EXPECT_EQ(DecodeLevel(luminance.GetLevel(0), PixelFormat::eA8L8), grey);
    // Grey made from colour weighs green most and blue least: blue, green and red at full.
    Image primaries = *Image::Create(PixelFormat::eL8, 3, 1, 1);
    EncodeLevel(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255},
                primaries.GetLevel(0), PixelFormat::eL8);
    EXPECT_EQ(primaries.GetLevel(0).mBytes, (std::vector<std::uint8_t>{29, 149, 77}));

    // Signed parts are biased by 128 in red and green.
    Image bump = *Image::Create(PixelFormat::eV8U8, 1, 1, 1);
    bump.GetLevel(0).mBytes = {0xFE, 0x05};
    EXPECT_EQ(DecodeLevel(bump.GetLevel(0), PixelFormat::eV8U8),
              (std::vector<std::uint8_t>{255, 133, 126, 255}));
    for (const PixelFormat format : {PixelFormat::eV8U8, PixelFormat::eX8L8V8U8, PixelFormat::eL6V5U5}) {
        Image image = *Image::Create(format, 1, 1, 1);
        EncodeLevel(std::vector<std::uint8_t>{252, 96, 160, 255}, image.GetLevel(0), format);
        const std::vector<std::uint8_t> back = DecodeLevel(image.GetLevel(0), format);
        EXPECT_NEAR(back[2], 160, 8) << int(format);
        EXPECT_NEAR(back[1], 96, 8) << int(format);
    }
}

TEST(Images, ARequestFor24BitsGetsAnXFormatAndSizesAreChecked) {
    const std::optional<Image> image = Image::Create(PixelFormat::eR8G8B8, 5, 3, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), PixelFormat::eX8R8G8B8);
    EXPECT_EQ(image->GetLevelCount(), 3);
    EXPECT_EQ(image->GetLevel(2).mWidth, 1);
    EXPECT_EQ(Image::Create(PixelFormat::eDXT1, 5, 3, 1)->GetLevel(0).mBytes.size(), 16u);
    EXPECT_FALSE(Image::Create(PixelFormat::eA8R8G8B8, 0, 3, 1));
    EXPECT_FALSE(Image::Create(PixelFormat::eA8R8G8B8, 3, 0, 1));
    EXPECT_FALSE(Image::Create(PixelFormat::eA8R8G8B8, Image::kMaxSize + 1, 3, 1));
    EXPECT_FALSE(Image::Create(PixelFormat::eA8R8G8B8, 3, Image::kMaxSize + 1, 1));
    // A chain asked for longer than it can be stops at 1 x 1.
    EXPECT_EQ(Image::Create(PixelFormat::eA8R8G8B8, 4, 2, 9)->GetLevelCount(), 3);
    EXPECT_FALSE(Image::Create(static_cast<PixelFormat>(99), 4, 4, 1));
    EXPECT_EQ(RoundUpToPowerOfTwo(300), 512);
    EXPECT_EQ(RoundUpToPowerOfTwo(256), 256);
}

TEST(Images, CopiesScaleByTheirFilterButMoveEqualLevelsUnchanged) {
    const Image source = MakeImage(PixelFormat::eDXT5, 8, 8);
    Image same = *Image::Create(PixelFormat::eDXT5, 8, 8, 1);
    ASSERT_TRUE(CopyLevel(source.GetLevel(0), PixelFormat::eDXT5, {}, same.GetLevel(0), PixelFormat::eDXT5,
                          Filter::eLinear));
    EXPECT_EQ(same.GetLevel(0).mBytes, source.GetLevel(0).mBytes);

    const std::vector<std::uint8_t> checker = {0,   0,   0,   255, 200, 200, 200, 255,
                                               200, 200, 200, 255, 0,   0,   0,   255};
    EXPECT_EQ(ScaleTexels(checker, 2, 2, 1, 1, Filter::eBox),
              (std::vector<std::uint8_t>{100, 100, 100, 255}));
    EXPECT_EQ(ScaleTexels(checker, 2, 2, 1, 1, Filter::eTriangle),
              (std::vector<std::uint8_t>{100, 100, 100, 255}));
    EXPECT_EQ(ScaleTexels(checker, 2, 2, 4, 4, Filter::eNone).size(), 64u);
    // Enlarged by the box, every texel is one of the source's, also where its centre lies between two.
    EXPECT_EQ(ScaleTexels(std::vector<std::uint8_t>(checker.begin(), checker.begin() + 8), 2, 1, 3, 1,
                          Filter::eBox),
              (std::vector<std::uint8_t>{0, 0, 0, 255, 200, 200, 200, 255, 200, 200, 200, 255}));

    Image target = *Image::Create(PixelFormat::eA8R8G8B8, 2, 2, 1);
    EXPECT_FALSE(CopyLevel(source.GetLevel(0), PixelFormat::eDXT5, Rect{4, 4, 9, 8}, target.GetLevel(0),
                           PixelFormat::eA8R8G8B8, Filter::eNone));
    EXPECT_TRUE(CopyLevel(source.GetLevel(0), PixelFormat::eDXT5, Rect{0, 0, 4, 4}, target.GetLevel(0),
                          PixelFormat::eA8R8G8B8, Filter::eBox));
    // Beside, above or below the source, or without a row or a column.
    for (const Rect rect :
         {Rect{-1, 0, 4, 4}, Rect{0, -1, 4, 4}, Rect{0, 4, 4, 9}, Rect{0, 4, 4, 4}, Rect{4, 0, 4, 4}}) {
        EXPECT_FALSE(CopyLevel(source.GetLevel(0), PixelFormat::eDXT5, rect, target.GetLevel(0),
                               PixelFormat::eA8R8G8B8, Filter::eNone))
            << rect.mLeft << " " << rect.mTop << " " << rect.mRight << " " << rect.mBottom;
    }
    // Texels fewer than the level holds leave it as it was.
    Image blank = *Image::Create(PixelFormat::eA8R8G8B8, 2, 2, 1);
    EncodeLevel(std::vector<std::uint8_t>(8, 9), blank.GetLevel(0), PixelFormat::eA8R8G8B8);
    EXPECT_THAT(blank.GetLevel(0).mBytes, Each(0));
}

TEST(Images, TheBoxFilterAveragesEachLevelFromTheOneAbove) {
    Image image = *Image::Create(PixelFormat::eA8R8G8B8, 2, 2, 0);
    image.GetLevel(0).mBytes = {0, 0, 0, 0, 100, 100, 100, 100, 50, 50, 50, 50, 250, 250, 250, 250};
    const std::uint64_t generation = image.GetGeneration();
    BoxFilterChain(image);
    EXPECT_EQ(image.GetLevel(1).mBytes, (std::vector<std::uint8_t>{100, 100, 100, 100}));
    // The renderer uploads the new levels.
    EXPECT_GT(image.GetGeneration(), generation);
    // Averages go to the nearest value.
    image.GetLevel(0).mBytes = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    BoxFilterChain(image);
    EXPECT_EQ(image.GetLevel(1).mBytes, (std::vector<std::uint8_t>{1, 1, 1, 1}));
}

// The head of an 8 x 8 image of one level, as the format publishes it.
TEST(Dds, FilesHaveTheirPublishedHead) {
    const Image image = MakeImage(PixelFormat::eA8R8G8B8, 8, 8);
    std::vector<std::uint8_t> file = WriteDds(image, true);
    ASSERT_EQ(file.size(), 384u);
    const auto word = [&](int index) {
        return file[index * 4] | file[index * 4 + 1] << 8 | file[index * 4 + 2] << 16 |
               std::uint32_t(file[index * 4 + 3]) << 24;
    };
    EXPECT_EQ(word(0), FourCC('D', 'D', 'S', ' '));
    EXPECT_EQ(word(1), 124u);
    EXPECT_EQ(word(2), 0x100Fu);  // Caps, height, width, pitch, pixel format.
    EXPECT_EQ(word(3), 8u);
    EXPECT_EQ(word(4), 8u);
    EXPECT_EQ(word(5), 32u);
    EXPECT_EQ(word(7), 0u);
    EXPECT_EQ(word(19), 32u);
    EXPECT_EQ(word(20), 0x41u);
    EXPECT_EQ(word(22), 32u);
    EXPECT_EQ(word(23), 0xFF0000u);
    EXPECT_EQ(word(26), 0xFF000000u);
    EXPECT_EQ(word(27), 0x1000u);
    EXPECT_TRUE(std::equal(file.begin() + 128, file.end(), image.GetLevel(0).mBytes.begin()));

    // The chain of a compressed 8 x 8 image: its linear size, its count of levels, and the caps of a complex
    // texture with levels.
    file = WriteDds(*Image::Create(PixelFormat::eDXT1, 8, 8, 0), true);
    EXPECT_EQ(file.size(), 184u);
    EXPECT_EQ(word(2), 0xA1007u);  // Caps, height, width, pixel format, levels, linear size.
    EXPECT_EQ(word(5), 32u);
    EXPECT_EQ(word(7), 4u);
    EXPECT_EQ(word(20), 4u);
    EXPECT_EQ(word(21), FourCC('D', 'X', 'T', '1'));
    EXPECT_EQ(word(27), 0x401008u);
}

TEST(Dds, OneLevelOrTheChainComeBackAndDamageIsRefused) {
    for (const PixelFormat format :
         {PixelFormat::eDXT1, PixelFormat::eL6V5U5, PixelFormat::eA8L8, PixelFormat::eR5G6B5}) {
        Image image = MakeImage(format, 8, 4);
        image = *ConvertImage(*Image::Create(format, 8, 4, 0), format);
        const std::vector<std::uint8_t> chain = WriteDds(image, true);
        const std::optional<Image> back = ReadDds(chain);
        ASSERT_TRUE(back) << int(format);
        EXPECT_EQ(back->GetFormat(), format);
        EXPECT_EQ(back->GetLevelCount(), 4);
        EXPECT_EQ(ReadDds(WriteDds(image, false))->GetLevelCount(), 1);

        std::vector<std::uint8_t> shortened(chain.begin(), chain.end() - 1);
        EXPECT_FALSE(ReadDds(shortened));
        EXPECT_TRUE(ReadDdsInfo(shortened));
    }
    std::vector<std::uint8_t> odd = WriteDds(MakeImage(PixelFormat::eA8R8G8B8, 2, 2), true);
    odd[23 * 4] = 0x12;  // A red mask that no format has.
    EXPECT_FALSE(ReadDdsInfo(odd));

    // The head of a 4 x 2 chain with words changed.
    const auto changed = [](std::initializer_list<std::pair<int, std::uint32_t>> words) {
        std::vector<std::uint8_t> file = WriteDds(*Image::Create(PixelFormat::eA8R8G8B8, 4, 2, 0), true);
        for (const auto& [word, value] : words) std::memcpy(&file[4 + word * 4], &value, 4);
        return file;
    };
    ASSERT_TRUE(ReadDdsInfo(changed({})));
    EXPECT_FALSE(ReadDdsInfo(changed({{0, 128}})));    // a head of another size
    EXPECT_FALSE(ReadDdsInfo(changed({{2, 16385}})));  // a height past the largest image
    EXPECT_FALSE(ReadDdsInfo(changed({{3, 16385}})));  // a width past it
    EXPECT_FALSE(ReadDdsInfo(changed({{2, 0}})));      // no height
    EXPECT_FALSE(ReadDdsInfo(changed({{3, 0}})));      // no width
    EXPECT_TRUE(ReadDdsInfo(changed({{2, 16384}, {3, 16384}})));
    EXPECT_FALSE(ReadDdsInfo(changed({{19, 4}, {20, FourCC('D', 'X', '1', '0')}})));  // no block format
    // A count of levels past the chain gives the chain; without its flag the count is not read.
    EXPECT_EQ(ReadDdsInfo(changed({{6, 0xFFFFFFFF}}))->mLevelCount, 3);
    EXPECT_EQ(ReadDdsInfo(changed({{1, 0x100F}}))->mLevelCount, 1);
    // An alpha mask without the flag of alpha pixels, or the flag without the mask, names no format.
    EXPECT_FALSE(ReadDdsInfo(changed({{19, 0x40}})));
    EXPECT_FALSE(ReadDdsInfo(changed({{25, 0}})));
    EXPECT_FALSE(IsDdsFile(std::vector<std::uint8_t>{'D', 'D'}));
}

// A file of 24 bits a texel, red in the high byte, is read as the colours it stores.
TEST(Dds, ATwentyFourBitFileGivesItsTexels) {
    std::vector<std::uint8_t> file = WriteDds(*Image::Create(PixelFormat::eX8R8G8B8, 2, 1, 1), false);
    const auto setWord = [&](int word, std::uint32_t value) { std::memcpy(&file[4 + word * 4], &value, 4); };
    setWord(4, 6);    // pitch
    setWord(21, 24);  // bits
    file.resize(128);
    file.insert(file.end(), {1, 2, 3, 4, 5, 6});
    const std::optional<LoadedImage> back = DecodeImageFile(file, ImageFileType::eDds);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mFileFormat, PixelFormat::eR8G8B8);
    EXPECT_EQ(DecodeLevel(back->mImage.GetLevel(0), back->mImage.GetFormat()),
              (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

// A volume is read as its first slice, each level of it from its own first slice, where the levels hold fewer
// slices the smaller they are; a cube map as its first face, whose levels come before the other faces. The
// lower levels of a volume were read from the slices of the top one.
TEST(Dds, AVolumeOrACubeMapGivesItsFirstSliceOrFaceAtEveryLevel) {
    for (const bool volume : {true, false}) {
        SCOPED_TRACE(volume ? "volume" : "cube map");
        std::vector<std::uint8_t> file = WriteDds(*Image::Create(PixelFormat::eL8, 4, 4, 3), true);
        file.resize(128);
        const auto setWord = [&](int word, std::uint32_t value) { std::memcpy(&file[word * 4], &value, 4); };
        // Four slices at the top, two below it and one at the bottom; six faces of their whole chains.
        setWord(2, volume ? 0x80100F | 0x20000 : 0x2100F);
        setWord(6, volume ? 4 : 0);
        setWord(28, volume ? 0x200000 : 0xFE00);
        const std::vector<int> counts = volume ? std::vector{4, 2, 1} : std::vector{1, 1, 1};
        for (int face = 0; face < (volume ? 1 : 6); ++face)
            for (int level = 0; level < 3; ++level)
                for (int slice = 0; slice < counts[level]; ++slice)
                    file.insert(file.end(), std::size_t(16 >> (2 * level)),
                                std::uint8_t(100 * face + 10 * level + slice));
        const std::optional<Image> back = ReadDds(file);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->GetLevelCount(), 3);
        for (int level = 0; level < 3; ++level)
            EXPECT_THAT(back->GetLevel(level).mBytes, Each(std::uint8_t(10 * level))) << level;
        file.pop_back();
        EXPECT_EQ(ReadDds(file).has_value(), !volume);
    }
}

// A head that claims the largest image, and the chain below it, over a file of a few bytes.
TEST(Dds, AFileThatLacksItsLevelsMakesNoRoomForThem) {
    for (const int levels : {1, 15}) {
        Image image = *Image::Create(PixelFormat::eA8R8G8B8, 2, 2, 1);
        std::vector<std::uint8_t> file = WriteDds(image, true);
        const auto setWord = [&](int word, std::uint32_t value) {
            std::memcpy(&file[4 + word * 4], &value, 4);
        };
        setWord(2, 16384);  // height
        setWord(3, 16384);  // width
        setWord(1, 0x100F | (levels > 1 ? 0x20000 : 0));
        setWord(6, levels);
        file.resize(132);

        const AllocationWatch watch;
        EXPECT_FALSE(ReadDds(file));
        if (AllocationWatch::IsAvailable()) {
            EXPECT_LT(watch.GetLargest(), std::size_t{1} << 20) << levels;
        }
        ASSERT_TRUE(ReadDdsInfo(file));
        EXPECT_EQ(ReadDdsInfo(file)->mLevelCount, levels);
    }
}

TEST(ImageFiles, EachKindComesBackWithItsOwnFormat) {
    struct Case {
        ImageFileType mType;
        PixelFormat mImageFormat;
        PixelFormat mFileFormat;
        int mError;
    };
    const Case cases[] = {
        {ImageFileType::ePng, PixelFormat::eA8R8G8B8, PixelFormat::eA8R8G8B8, 0},
        {ImageFileType::ePng, PixelFormat::eX8R8G8B8, PixelFormat::eR8G8B8, 0},
        // The blocks of DXT1 count as opaque.
        {ImageFileType::ePng, PixelFormat::eDXT1, PixelFormat::eR8G8B8, 0},
        {ImageFileType::eBmp, PixelFormat::eX8R8G8B8, PixelFormat::eR8G8B8, 0},
        {ImageFileType::eTga, PixelFormat::eA8R8G8B8, PixelFormat::eA8R8G8B8, 0},
        {ImageFileType::eJpeg, PixelFormat::eA8R8G8B8, PixelFormat::eR8G8B8, 24},
        {ImageFileType::eDds, PixelFormat::eA4R4G4B4, PixelFormat::eA4R4G4B4, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.mType));
        const Image image = MakeImage(test.mImageFormat, 16, 8);
        const std::optional<LoadedImage> back =
            DecodeImageFile(EncodeImageFile(image, test.mType), test.mType);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->mFileFormat, test.mFileFormat);
        ASSERT_EQ(back->mImage.GetWidth(), 16);
        EXPECT_LE(LargestDifference(DecodeLevel(image.GetLevel(0), image.GetFormat()),
                                    DecodeLevel(back->mImage.GetLevel(0), back->mImage.GetFormat()), false),
                  test.mError);
    }
    EXPECT_FALSE(DecodeImageFile(std::vector<std::uint8_t>(40, 7), ImageFileType::ePng));
    // A file of another kind than the one asked for is refused, though the image library could read it.
    const std::vector<std::uint8_t> png =
        EncodeImageFile(MakeImage(PixelFormat::eA8R8G8B8, 4, 4), ImageFileType::ePng);
    EXPECT_FALSE(DecodeImageFile(png, ImageFileType::eBmp));
    EXPECT_FALSE(DecodeImageFile(png, ImageFileType::eJpeg));
    constexpr std::string_view kDrawing = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)";
    EXPECT_FALSE(
        DecodeImageFile(std::vector<std::uint8_t>(kDrawing.begin(), kDrawing.end()), ImageFileType::ePng));
    // A BMP with the oldest head, whose fields are of 16 bits: 2 x 2 texels of 24 bits, the rows from the
    // bottom, each filled out to 4 bytes.
    const std::vector<std::uint8_t> oldest = {'B', 'M', 42, 0,  0, 0, 0, 0, 0, 0, 26, 0, 0, 0,
                                              12,  0,   0,  0,  2, 0, 2, 0, 1, 0, 24, 0, 7, 8,
                                              9,   10,  11, 12, 0, 0, 1, 2, 3, 4, 5,  6, 0, 0};
    const std::optional<LoadedImage> bitmap = DecodeImageFile(oldest, ImageFileType::eBmp);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(DecodeLevel(bitmap->mImage.GetLevel(0), bitmap->mImage.GetFormat()),
              (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
    EXPECT_FALSE(ImageFileTypeOf("tif"));
    EXPECT_EQ(ImageFileTypeOf("JPG"), ImageFileType::eJpeg);
}

// A TGA whose colour map has 32-bit entries gives each texel the alpha of its entry, with or without an
// entry below half, stored plainly with an identification field before the map or run-length encoded.
TEST(ImageFiles, ATgaColourMapKeepsTheAlphaOfEachEntry) {
    struct Case {
        std::uint8_t mImageType;
        std::vector<std::uint8_t> mIdentification;
        std::array<std::uint8_t, 4> mAlphas;
        std::vector<std::uint8_t> mPixels;
    };
    const Case cases[] = {
        {1, {'i', 'd', '!'}, {255, 200, 100, 0}, {0, 1, 2, 3}},
        {9, {}, {255, 200, 255, 130}, {0x80 | 1, 3, 0x01, 1, 2}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(int(test.mImageType));
        // 4 x 1 texels, the first row at the top, entries of 32 bits.
        std::vector<std::uint8_t> file = {std::uint8_t(test.mIdentification.size()),
                                          1,
                                          test.mImageType,
                                          0,
                                          0,
                                          4,
                                          0,
                                          32,
                                          0,
                                          0,
                                          0,
                                          0,
                                          4,
                                          0,
                                          1,
                                          0,
                                          8,
                                          0x28};
        file.insert(file.end(), test.mIdentification.begin(), test.mIdentification.end());
        for (int entry = 0; entry < 4; ++entry)
            file.insert(file.end(), {std::uint8_t(entry * 60), 10, 20, test.mAlphas[entry]});
        file.insert(file.end(), test.mPixels.begin(), test.mPixels.end());
        const std::optional<LoadedImage> back = DecodeImageFile(file, ImageFileType::eTga);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->mFileFormat, PixelFormat::eA8R8G8B8);
        const std::vector<std::uint8_t> texels =
            DecodeLevel(back->mImage.GetLevel(0), back->mImage.GetFormat());
        const std::array<int, 4> entries =
            test.mImageType == 1 ? std::array{0, 1, 2, 3} : std::array{3, 3, 1, 2};
        for (int x = 0; x < 4; ++x) {
            const int entry = entries[x];
            EXPECT_EQ(std::vector(texels.begin() + x * 4, texels.begin() + x * 4 + 4),
                      (std::vector<std::uint8_t>{std::uint8_t(entry * 60), 10, 20, test.mAlphas[entry]}))
                << x;
        }
    }
}

// A TGA stored from the right to the left, of any kind, and a grey one of 16 bits, a grey and an alpha byte
// in each pixel, plainly or in runs: read as their texels lie, 2 x 2 here, the rows from the top.
TEST(ImageFiles, TgasFromTheRightAndGreyWithAlphaGiveTheirTexels) {
    using Texels = std::array<std::array<std::uint8_t, 4>, 4>;  // Blue, green, red and alpha.
    struct Case {
        const char* mName;
        std::array<std::uint8_t, 3> mKind;  // Image type, bits and descriptor.
        std::vector<std::uint8_t> mPixels;
        PixelFormat mFileFormat;
        Texels mTexels;
    };
    constexpr Texels kColours = {{{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}}};
    constexpr Texels kGreys = {{{10, 10, 10, 255}, {20, 20, 20, 255}, {30, 30, 30, 255}, {40, 40, 40, 255}}};
    const Case cases[] = {
        {"colour, right to left",
         {2, 24, 0x30},
         {4, 5, 6, 1, 2, 3, 10, 11, 12, 7, 8, 9},
         PixelFormat::eR8G8B8,
         kColours},
        {"colour with alpha in runs, right to left from the bottom",
         {10, 32, 0x18},
         {0x80 | 1, 9, 9, 9, 90, 0x01, 4, 5, 6, 40, 1, 2, 3, 10},
         PixelFormat::eA8R8G8B8,
         Texels{{{1, 2, 3, 10}, {4, 5, 6, 40}, {9, 9, 9, 90}, {9, 9, 9, 90}}}},
        {"grey, right to left", {3, 8, 0x30}, {20, 10, 40, 30}, PixelFormat::eR8G8B8, kGreys},
        {"grey with alpha",
         {3, 16, 0x28},
         {10, 0, 20, 100, 30, 200, 40, 255},
         PixelFormat::eA8R8G8B8,
         Texels{{{10, 10, 10, 0}, {20, 20, 20, 100}, {30, 30, 30, 200}, {40, 40, 40, 255}}}},
        {"grey with alpha in runs, right to left from the bottom",
         {11, 16, 0x18},
         {0x01, 40, 255, 30, 200, 0x80 | 1, 10, 50},
         PixelFormat::eA8R8G8B8,
         Texels{{{10, 10, 10, 50}, {10, 10, 10, 50}, {30, 30, 30, 200}, {40, 40, 40, 255}}}},
        {"grey with alpha in runs, a run first",
         {11, 16, 0x28},
         {0x80 | 1, 10, 50, 0x01, 30, 200, 40, 255},
         PixelFormat::eA8R8G8B8,
         Texels{{{10, 10, 10, 50}, {10, 10, 10, 50}, {30, 30, 30, 200}, {40, 40, 40, 255}}}},
        {"grey of 16 bits without alpha",
         {3, 16, 0x20},
         {10, 0, 20, 0, 30, 0, 40, 0},
         PixelFormat::eR8G8B8,
         kGreys},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mName);
        const auto [type, bits, descriptor] = test.mKind;
        std::vector<std::uint8_t> file = {0, 0, type, 0, 0, 0, 0, 0,    0,
                                          0, 0, 0,    2, 0, 2, 0, bits, descriptor};
        file.insert(file.end(), test.mPixels.begin(), test.mPixels.end());
        const std::optional<LoadedImage> back = DecodeImageFile(file, ImageFileType::eTga);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->mFileFormat, test.mFileFormat);
        const std::vector<std::uint8_t> texels =
            DecodeLevel(back->mImage.GetLevel(0), back->mImage.GetFormat());
        for (std::size_t at = 0; at < 4; ++at)
            EXPECT_TRUE(std::equal(test.mTexels[at].begin(), test.mTexels[at].end(), texels.begin() + at * 4))
                << at;
    }
    // A head that claims the most pixels over two and half of one is refused at once.
    const std::vector<std::uint8_t> claimed = {0,    0,    3,    0,    0,  0,    0,  0,  0,  0,  0, 0,
                                               0xFF, 0xFF, 0xFF, 0xFF, 16, 0x28, 10, 20, 30, 40, 50};
    EXPECT_FALSE(DecodeImageFile(claimed, ImageFileType::eTga));
}

// A CMYK JPEG of a red texel and one of half black, as its writers store them, each ink inverted under the
// Adobe marker: read as light, opaque. Without the marker the inks are stored as they are: full black here.
// Its Huffman tables, or a table of arithmetic conditioning, may come before its frame, which still tells its
// four components.
TEST(ImageFiles, ACmykJpegGivesTheColoursOfItsInks) {
    const std::vector<std::uint8_t> adobe = {0xFF, 0xEE, 0x00, 0x0E, 0x41, 0x64, 0x6F, 0x62,
                                             0x65, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00};
    // One table of ones, for every component.
    std::vector<std::uint8_t> tail = {0xFF, 0xDB, 0x00, 0x43, 0x00};
    tail.insert(tail.end(), 64, 0x01);
    tail.insert(
        tail.end(),
        {0xFF, 0xC0, 0x00, 0x14, 0x08, 0x00, 0x01, 0x00, 0x02, 0x04, 0x43, 0x11, 0x00, 0x4D, 0x11, 0x00, 0x59,
         0x11, 0x00, 0x4B, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x07, 0xFF, 0xC4, 0x00, 0x1E, 0x10, 0x00,
         0x01, 0x03, 0x04, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07,
         0x08, 0x09, 0x06, 0x39, 0x78, 0xB8, 0x38, 0x77, 0xB7, 0xFF, 0xDA, 0x00, 0x0E, 0x04, 0x43, 0x00, 0x4D,
         0x00, 0x59, 0x00, 0x4B, 0x00, 0x00, 0x3F, 0x00, 0x7F, 0x02, 0xF9, 0x89, 0xDB, 0x59, 0x46, 0x9E, 0x00,
         0x33, 0x7D, 0x75, 0x4E, 0x45, 0xF3, 0x13, 0xB6, 0xB2, 0x8D, 0x3C, 0x00, 0x66, 0xFA, 0xEA, 0x9C, 0x97,
         0xF7, 0x61, 0xCA, 0x67, 0x2B, 0xDF, 0xEB, 0x27, 0xA2, 0xD4, 0x67, 0xFF, 0xD9});
    const auto marker = [&](std::uint8_t code) {
        const std::array<std::uint8_t, 2> bytes = {0xFF, code};
        return std::search(tail.begin(), tail.end(), bytes.begin(), bytes.end()) - tail.begin();
    };
    std::vector<std::uint8_t> huffmanFirst = tail;
    std::rotate(huffmanFirst.begin() + marker(0xC0), huffmanFirst.begin() + marker(0xC4),
                huffmanFirst.begin() + marker(0xDA));
    std::vector<std::uint8_t> conditioningFirst = tail;
    conditioningFirst.insert(conditioningFirst.begin() + marker(0xC0), {0xFF, 0xCC, 0x00, 0x04, 0x00, 0x10});
    const std::tuple<const char*, bool, const std::vector<std::uint8_t>*> cases[] = {
        {"marked", true, &tail},
        {"unmarked", false, &tail},
        {"Huffman tables first", true, &huffmanFirst},
        {"conditioning first", true, &conditioningFirst},
    };
    for (const auto& [name, marked, rest] : cases) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> file = {0xFF, 0xD8};
        if (marked) file.insert(file.end(), adobe.begin(), adobe.end());
        file.insert(file.end(), rest->begin(), rest->end());
        const std::optional<LoadedImage> back = DecodeImageFile(file, ImageFileType::eJpeg);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->mFileFormat, PixelFormat::eR8G8B8);
        const std::vector<std::uint8_t> expected =
            marked ? std::vector<std::uint8_t>{0, 0, 255, 255, 128, 128, 128, 255}
                   : std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 255};
        EXPECT_LE(LargestDifference(DecodeLevel(back->mImage.GetLevel(0), back->mImage.GetFormat()), expected,
                                    true),
                  2);
    }
}

// A grey image whose one grey value is transparent, at every depth that grey takes: the transparent texels
// keep their grey and lose their alpha, the others stay opaque.
TEST(ImageFiles, AGreyPngWithATransparentGreyKeepsItsGreysAndItsKey) {
    for (const int depth : {1, 2, 4, 8, 16}) {
        SCOPED_TRACE(depth);
        const int largest = (1 << depth) - 1, key = largest / 3 ? largest / 3 : 1;
        const int values[] = {0, key, largest, key, largest, 0, 0};
        PngSource source{7, 1, 0, depth};
        source.mSamples.assign(source.GetRowBytes(), 0);
        std::vector<std::uint8_t> expected;
        for (int x = 0; x < 7; ++x) {
            const int bit = x * depth;
            if (depth == 16) {
                source.mSamples[x * 2] = std::uint8_t(values[x] >> 8);
                source.mSamples[x * 2 + 1] = std::uint8_t(values[x]);
            } else {
                source.mSamples[bit / 8] |= std::uint8_t(values[x] << (8 - depth - bit % 8));
            }
            const auto grey = std::uint8_t(values[x] * 255 / largest);
            expected.insert(expected.end(), {grey, grey, grey, std::uint8_t(values[x] == key ? 0 : 255)});
        }
        source.mTransparency = {std::uint8_t(key >> 8), std::uint8_t(key)};
        const std::optional<LoadedImage> back = DecodeImageFile(source.Encode(), ImageFileType::ePng);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->mFileFormat, PixelFormat::eA8R8G8B8);
        EXPECT_EQ(DecodeLevel(back->mImage.GetLevel(0), back->mImage.GetFormat()), expected);
    }
}

// A head that claims more than any image may hold is refused before a decoder makes room for it, which the
// sanitizers would report.
// So is one within that size whose file is far too small to make it.
TEST(ImageFiles, ASizeBeyondTheLargestImageIsRefusedUnread) {
    const Image image = MakeImage(PixelFormat::eX8R8G8B8, 16, 8);
    for (const bool withinTheLargest : {false, true}) {
        // The width and the height that follows it.
        const auto widen = [&](std::vector<std::uint8_t>& file, std::size_t at, int bytes, bool bigEndian) {
            const std::uint32_t size = withinTheLargest ? 16000 : bytes == 2 ? 0xFFFF : 0x7FFFFFF0;
            for (const std::size_t field : {at, at + bytes}) {
                for (int i = 0; i < bytes; ++i)
                    file[field + (bigEndian ? bytes - 1 - i : i)] =
                        static_cast<std::uint8_t>(size >> (8 * i));
            }
        };
        for (const ImageFileType type :
             {ImageFileType::eBmp, ImageFileType::ePng, ImageFileType::eTga, ImageFileType::eJpeg}) {
            SCOPED_TRACE(static_cast<int>(type));
            std::vector<std::uint8_t> file = EncodeImageFile(image, type);
            ASSERT_TRUE(DecodeImageFile(file, type));
            if (type == ImageFileType::eBmp) widen(file, 18, 4, false);
            if (type == ImageFileType::ePng) widen(file, 16, 4, true);
            if (type == ImageFileType::eTga) widen(file, 12, 2, false);
            if (type == ImageFileType::eJpeg) {
                const std::array<std::uint8_t, 2> frame = {0xFF, 0xC0};
                const auto at = std::search(file.begin(), file.end(), frame.begin(), frame.end());
                ASSERT_NE(at, file.end());
                widen(file, static_cast<std::size_t>(at - file.begin()) + 5, 2, true);
            }
            const AllocationWatch watch;
            EXPECT_FALSE(DecodeImageFile(file, type));
            if (AllocationWatch::IsAvailable()) {
                EXPECT_LT(watch.GetLargest(), std::size_t{1} << 20);
            }
        }
    }
    // A height alone that no image can hold is refused as well, also a BMP's below 0, which stands for rows
    // from the top: the field, its bytes, its order and the height.
    const std::tuple<ImageFileType, std::size_t, int, bool, std::uint32_t> heights[] = {
        {ImageFileType::eBmp, 22, 4, false, 0x7FFFFFF0},
        {ImageFileType::eBmp, 22, 4, false, 0x80000010},
        {ImageFileType::ePng, 20, 4, true, 0x7FFFFFF0},
        {ImageFileType::eTga, 14, 2, false, 0xFFFF}};
    for (const auto& [type, at, bytes, bigEndian, height] : heights) {
        SCOPED_TRACE(static_cast<int>(type));
        std::vector<std::uint8_t> file = EncodeImageFile(image, type);
        for (int i = 0; i < bytes; ++i)
            file[at + (bigEndian ? bytes - 1 - i : i)] = static_cast<std::uint8_t>(height >> (8 * i));
        const AllocationWatch watch;
        EXPECT_FALSE(DecodeImageFile(file, type));
        if (AllocationWatch::IsAvailable()) {
            EXPECT_LT(watch.GetLargest(), std::size_t{1} << 20);
        }
    }

    // Bytes between a JPEG's markers, which its decoder passes over, and fill bytes before a marker do not
    // hide the frame from the check: 16000 by 16000 pixels.
    std::vector<std::uint8_t> jpeg = EncodeImageFile(image, ImageFileType::eJpeg);
    jpeg.insert(jpeg.begin() + 2, 20, 0x14);
    const std::array<std::uint8_t, 2> frame = {0xFF, 0xC0};
    jpeg.insert(std::search(jpeg.begin(), jpeg.end(), frame.begin(), frame.end()), 2, 0xFF);
    ASSERT_TRUE(DecodeImageFile(jpeg, ImageFileType::eJpeg));
    const auto at = std::search(jpeg.begin(), jpeg.end(), frame.begin(), frame.end()) + 5;
    for (const std::size_t field : {0, 2})
        std::copy_n(std::array<std::uint8_t, 2>{0x3E, 0x80}.begin(), 2, at + field);
    const AllocationWatch watch;
    EXPECT_FALSE(DecodeImageFile(jpeg, ImageFileType::eJpeg));
    if (AllocationWatch::IsAvailable()) {
        EXPECT_LT(watch.GetLargest(), std::size_t{1} << 20);
    }
}

// Triangles as rotated so that the smallest index leads, which keeps their winding.
std::multiset<std::array<std::uint32_t, 3>> Triangles(const std::vector<PrimitiveGroup>& groups) {
    std::multiset<std::array<std::uint32_t, 3>> triangles;
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (a == b || b == c || a == c) return;
        while (a > b || a > c) std::tie(a, b, c) = std::tuple(b, c, a);
        triangles.insert({a, b, c});
    };
    for (const PrimitiveGroup& group : groups) {
        const std::vector<std::uint32_t>& s = group.mIndices;
        if (group.mType == PrimitiveGroup::Type::eList) {
            for (std::size_t i = 0; i + 2 < s.size(); i += 3) add(s[i], s[i + 1], s[i + 2]);
        } else {
            for (std::size_t i = 0; i + 2 < s.size(); ++i)
                i % 2 ? add(s[i + 1], s[i], s[i + 2]) : add(s[i], s[i + 1], s[i + 2]);
        }
    }
    return triangles;
}

TEST(Strips, KeepEveryTriangleAndItsWindingAndListShortStrips) {
    constexpr int kSide = 12;
    std::vector<std::uint32_t> indices;
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const std::uint32_t c = y * (kSide + 1) + x;
            indices.insert(indices.end(), {c, c + kSide + 1, c + 1, c + 1, c + kSide + 1, c + kSide + 2});
        }
    }
    const std::vector<PrimitiveGroup> groups = GenerateStrips(indices);
    EXPECT_EQ(Triangles(groups), Triangles({{PrimitiveGroup::Type::eList, indices}}));
    EXPECT_EQ(std::ranges::count(groups, PrimitiveGroup::Type::eStrip, &PrimitiveGroup::mType), 1);

    const std::vector<std::uint32_t> few(indices.begin(), indices.begin() + 30);
    const std::vector<PrimitiveGroup> listed = GenerateStrips(few);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].mType, PrimitiveGroup::Type::eList);
    EXPECT_EQ(Triangles(listed), Triangles({{PrimitiveGroup::Type::eList, few}}));
    EXPECT_TRUE(GenerateStrips(std::vector<std::uint32_t>{1, 2}).empty());

    // The settings: lists alone; strips kept apart; and a strip of the least length kept a strip.
    const std::vector<PrimitiveGroup> lists = GenerateStrips(indices, {.mbListsOnly = true});
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].mType, PrimitiveGroup::Type::eList);
    EXPECT_EQ(Triangles(lists), Triangles({{PrimitiveGroup::Type::eList, indices}}));
    const std::vector<PrimitiveGroup> apart =
        GenerateStrips(indices, {.mbStitchStrips = false, .mMinStripLength = 1});
    EXPECT_EQ(Triangles(apart), Triangles({{PrimitiveGroup::Type::eList, indices}}));
    ASSERT_GT(std::ranges::count(apart, PrimitiveGroup::Type::eStrip, &PrimitiveGroup::mType), 1);
    std::size_t longest = 0;
    for (const PrimitiveGroup& group : apart) longest = std::max(longest, Triangles({group}).size());
    const std::vector<PrimitiveGroup> least =
        GenerateStrips(indices, {.mbStitchStrips = false, .mMinStripLength = static_cast<int>(longest)});
    EXPECT_TRUE(std::ranges::any_of(least, [&](const PrimitiveGroup& group) {
        return group.mType == PrimitiveGroup::Type::eStrip && Triangles({group}).size() == longest;
    }));
}

}  // namespace
}  // namespace kestrune::platform
