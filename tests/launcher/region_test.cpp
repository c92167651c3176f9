#include "launcher/region.h"

#include <gmock/gmock.h>

#include <functional>

#include "support/png_writer.h"
#include "support/temp_folder.h"

namespace kestrune {
namespace {

// The columns of each row that a region holds.
std::vector<std::vector<int>> Columns(const Region* region, int width, int height) {
    std::vector<std::vector<int>> rows(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (region && region->Contains(x, y)) rows[y].push_back(x);
        }
    }
    return rows;
}

class SkinImages : public testing::Test {
protected:
    std::string Write(std::string_view name, int width, int height,
                      const std::vector<std::uint32_t>& colours) {
        mFolder.Write(name, EncodeRgbPng(width, height, colours));
        return mFolder.GetEnginePath() + std::string(name);
    }

    TempFolder mFolder;
};

TEST_F(SkinImages, AHitMapGivesOneRegionForEachColour) {
    constexpr std::uint32_t kGreen = 0x00FF00, kRed = 0xFF0000, kBlack = 0, kShadow = 0x202020;
    SkinBitmap map;
    ASSERT_TRUE(Rgn::LoadBitmap(
        Write("map.PNG", 4, 2, {kGreen, kRed, kRed, kBlack, kGreen, kRed, kRed, kShadow}), map));
    RegionMap regions;
    Rgn::Build(map, regions, 0x00FF00, KeyByteOrder::eColourRef);
    // Red as 0x00BBGGRR; black and the shadow grey make no region of their own.
    EXPECT_EQ(regions.size(), 2u);
    const std::vector<std::vector<int>> middle{{1, 2}, {1, 2}};
    EXPECT_EQ(Columns(Rgn::GetRegion(regions, 0x0000FF), 4, 2), middle);
    const std::vector<std::vector<int>> outline{{1, 2, 3}, {1, 2, 3}};
    EXPECT_EQ(Columns(Rgn::GetRegion(regions, 0x00FF00), 4, 2), outline);
    EXPECT_EQ(Rgn::GetRegion(regions, 0xFFFF00), nullptr);
    const platform::Rect box = Rgn::GetRegion(regions, 0x0000FF)->GetBox();
    EXPECT_EQ(std::tuple(box.mLeft, box.mTop, box.mRight, box.mBottom), std::tuple(1, 0, 3, 2));

    RegionMap rgb;
    Rgn::Build(map, rgb, 0x123456, KeyByteOrder::eRgb);
    EXPECT_EQ(Columns(Rgn::GetRegion(rgb, 0xFF0000), 4, 2), middle);
}

TEST_F(SkinImages, TheWidthIsRoundedUpByRepeatingTheLastColumn) {
    SkinBitmap bitmap;
    ASSERT_TRUE(
        Rgn::LoadPng(Write("skin.png", 5, 1, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F}), bitmap));
    EXPECT_EQ(bitmap.mWidth, 8);
    EXPECT_EQ(bitmap.mHeight, 1);
    const std::vector<std::uint8_t> expected{3,  2,  1,  6,  5,  4,  9,  8,  7,  12, 11, 10,
                                             15, 14, 13, 15, 14, 13, 15, 14, 13, 15, 14, 13};
    EXPECT_EQ(bitmap.mBgr, expected);
}

TEST_F(SkinImages, AFileThatCannotBeLoadedKeepsTheEarlierBitmap) {
    SkinBitmap bitmap;
    ASSERT_TRUE(Rgn::LoadBitmap(Write("a.png", 4, 1, {1, 2, 3, 4}), bitmap));
    mFolder.Write("broken.png", "\x89PNG\r\n\x1a\nnothing");
    mFolder.Write("grey.txt", "text");
    for (const std::string name : {"broken.png", "missing.png", "grey.txt", "noextension"})
        EXPECT_FALSE(Rgn::LoadBitmap(mFolder.GetEnginePath() + name, bitmap)) << name;
    EXPECT_EQ(bitmap.mWidth, 4);
    EXPECT_EQ(bitmap.mBgr.size(), 12u);
}

TEST_F(SkinImages, ButtonsPaintOnlyTheirRegion) {
    // A 4 by 1 map whose middle two pixels are the button.
    SkinBitmap map, normal, hover, pressed;
    ASSERT_TRUE(Rgn::LoadBitmap(Write("map.png", 4, 1, {0x112233, 0xFF0000, 0xFF0000, 0x112233}), map));
    ASSERT_TRUE(Rgn::LoadBitmap(Write("n.png", 4, 1, {0x010101, 0x010101, 0x010101, 0x010101}), normal));
    ASSERT_TRUE(Rgn::LoadBitmap(Write("h.png", 4, 1, {0x020202, 0x020202, 0x020202, 0x020202}), hover));
    ASSERT_TRUE(Rgn::LoadBitmap(Write("p.png", 4, 1, {0x030303, 0x030303, 0x030303, 0x030303}), pressed));
    RegionMap regions;
    Rgn::Build(map, regions, 0x00FF00, KeyByteOrder::eColourRef);
    const Region* region = Rgn::GetRegion(regions, 0x0000FF);
    const SkinButton button{1, "", region, {}, &normal, &hover, &pressed, {0, 0, 4, 1}};
    const auto paint = [&](auto&& operation) {
        SkinCanvas canvas{SkinBitmap{4, 1, std::vector<std::uint8_t>(12, 9)}};
        operation(canvas);
        std::vector<int> firstBytes;
        for (int x = 0; x < 4; ++x) firstBytes.push_back(canvas.mPixels.GetPixel(x, 0)[0]);
        return firstBytes;
    };
    using V = std::vector<int>;
    EXPECT_EQ(paint([&](SkinCanvas& c) { Rgn::PaintButtonState(button, c, 0, 0, -1, false, false); }),
              (V{9, 1, 1, 9}));
    EXPECT_EQ(paint([&](SkinCanvas& c) { Rgn::PaintButtonState(button, c, 1, 0, -1, false, false); }),
              (V{9, 2, 2, 9}));
    EXPECT_EQ(paint([&](SkinCanvas& c) { Rgn::PaintButtonState(button, c, 2, 0, 1, true, false); }),
              (V{9, 3, 3, 9}));
    EXPECT_EQ(paint([&](SkinCanvas& c) { Rgn::PaintButtonState(button, c, 2, 0, 2, true, false); }),
              (V{9, 9, 9, 9}));
    int pressedId = -1;
    bool hit = false;
    EXPECT_EQ(paint([&](SkinCanvas& c) { Rgn::PaintButtonIfHit(button, c, 3, 0, pressedId, hit, false); }),
              (V{9, 9, 9, 9}));
    EXPECT_FALSE(hit);
    EXPECT_EQ(paint([&](SkinCanvas& c) { Rgn::PaintButtonIfHit(button, c, 1, 0, pressedId, hit, false); }),
              (V{9, 3, 3, 9}));
    EXPECT_TRUE(hit);
    EXPECT_EQ(pressedId, 1);
}

// A caption stands centred in its button, 14 pixels below the top of its rectangle, on no background: in
// the normal colour within the region's box; in white 16 below the top when the button is hit; in the
// colour of its state, 2 lower again while pressed, when the state is painted.
TEST_F(SkinImages, CaptionsStandWhereTheirButtonsStateSaysInItsColour) {
    SkinBitmap map;
    ASSERT_TRUE(Rgn::LoadBitmap(Write("map.png", 4, 2, {0, 0xFF0000, 0xFF0000, 0, 0, 0xFF0000, 0, 0}), map));
    RegionMap regions;
    Rgn::Build(map, regions, 0x00FF00, KeyByteOrder::eColourRef);
    SkinButton button{7, "Play", Rgn::GetRegion(regions, 0x0000FF), {.mFace = "Sans"}};
    button.mRect = {0, 0, 4, 40};
    button.mNormalColour = 0x111111, button.mHoverColour = 0x222222, button.mPressedColour = 0x333333;
    struct Case {
        const char* what;
        std::function<void(SkinCanvas&)> paint;
        platform::Rect rect;
        std::uint32_t colour;
    };
    int pressedId = -1;
    bool hit = false;
    const Case cases[] = {
        {"in the region",
         [&](SkinCanvas& c) { Rgn::DrawCaptionInRegion(c, button); },
         {1, 14, 3, 2},
         0x111111},
        {"hit",
         [&](SkinCanvas& c) { Rgn::PaintButtonIfHit(button, c, 1, 1, pressedId, hit, true); },
         {0, 16, 4, 40},
         0xFFFFFF},
        {"outside",
         [&](SkinCanvas& c) { Rgn::PaintButtonState(button, c, 0, 0, -1, false, true); },
         {0, 14, 4, 40},
         0x111111},
        {"hovered",
         [&](SkinCanvas& c) { Rgn::PaintButtonState(button, c, 1, 0, -1, false, true); },
         {0, 14, 4, 40},
         0x222222},
        {"pressed",
         [&](SkinCanvas& c) { Rgn::PaintButtonState(button, c, 1, 0, 7, true, true); },
         {0, 16, 4, 40},
         0x333333},
        {"another pressed",
         [&](SkinCanvas& c) { Rgn::PaintButtonState(button, c, 1, 0, 8, true, true); },
         {0, 14, 4, 40},
         0x111111},
    };
    for (const Case& test : cases) {
        SkinCanvas canvas{SkinBitmap{4, 2, std::vector<std::uint8_t>(24, 9)}};
        test.paint(canvas);
        ASSERT_EQ(canvas.mLabels.size(), 1u) << test.what;
        const SkinLabel& label = canvas.mLabels[0];
        EXPECT_EQ(label.mText, "Play") << test.what;
        EXPECT_EQ(label.mFont.mFace, "Sans") << test.what;
        EXPECT_EQ(std::tuple(label.mRect.mLeft, label.mRect.mTop, label.mRect.mRight, label.mRect.mBottom),
                  std::tuple(test.rect.mLeft, test.rect.mTop, test.rect.mRight, test.rect.mBottom))
            << test.what;
        EXPECT_EQ(label.mColour, test.colour) << test.what;
        EXPECT_TRUE(label.mbCentred && label.mbTransparent) << test.what;
    }
    EXPECT_EQ(pressedId, 7);

    // A button without a region shows no caption of its region, and a caption that is not wanted shows none.
    SkinCanvas canvas{SkinBitmap{4, 2, std::vector<std::uint8_t>(24, 9)}};
    Rgn::DrawCaptionInRegion(canvas, SkinButton{});
    Rgn::PaintButtonState(button, canvas, 1, 0, -1, false, false);
    EXPECT_TRUE(canvas.mLabels.empty());
}

}  // namespace
}  // namespace kestrune
