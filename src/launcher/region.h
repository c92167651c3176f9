// Skinned windows: images of the window's looks, and a hit map in which each zone is one flat colour. A hit
// map becomes one region per colour; the background colour's region is inverted into the window's outline.
// Painting composes a canvas that the platform's window shows: pixels, clipped to regions, and text labels.

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/browser_window.h"

namespace kestrune {

// 24-bit pixels in the order blue, green, red, rows top to bottom, no padding.
struct SkinBitmap {
    int mWidth = 0;
    int mHeight = 0;
    std::vector<std::uint8_t> mBgr;

    [[nodiscard]] bool IsEmpty() const { return mBgr.empty(); }
    [[nodiscard]] const std::uint8_t* GetPixel(int x, int y) const {
        return &mBgr[(std::size_t(y) * mWidth + x) * 3];
    }
};

// A set of pixels, kept as runs of one row each.
class Region {
public:
    // The last column is inclusive.
    void AddRun(int y, int first, int last) { mRects.push_back({first, y, last + 1, y + 1}); }
    [[nodiscard]] bool Contains(int x, int y) const;
    [[nodiscard]] bool IsEmpty() const { return mRects.empty(); }
    // The bounding box; empty for an empty region.
    [[nodiscard]] platform::Rect GetBox() const;
    // The rectangle (0, 0, width, height) less this region.
    [[nodiscard]] Region InvertedWithin(int width, int height) const;
    [[nodiscard]] const std::vector<platform::Rect>& GetRects() const { return mRects; }

private:
    std::vector<platform::Rect> mRects;
};

using RegionMap = std::map<std::uint32_t, Region>;

// Text goes to the window as it is: the window draws it with the fonts it has.
using SkinFont = platform::WindowFont;
using SkinLabel = platform::WindowLabel;

struct SkinCanvas {
    SkinBitmap mPixels;
    std::vector<SkinLabel> mLabels;
    // Painting reaches only this region's pixels, when there is one.
    const Region* mpClip = nullptr;
};

struct SkinButton {
    std::uint32_t mId = 0;
    std::string mCaption;
    const Region* mpRegion = nullptr;
    SkinFont mFont;
    const SkinBitmap* mpNormal = nullptr;
    const SkinBitmap* mpHover = nullptr;
    const SkinBitmap* mpPressed = nullptr;
    platform::Rect mRect;
    std::uint32_t mNormalColour = 0;
    std::uint32_t mHoverColour = 0;
    std::uint32_t mPressedColour = 0;

    [[nodiscard]] bool Contains(int x, int y) const { return mpRegion && mpRegion->Contains(x, y); }
};

// How a hit map's bytes become colour keys: eColourRef gives 0x00BBGGRR, eRgb 0x00RRGGBB.
enum class KeyByteOrder { eColourRef = 2, eRgb = 0 };

namespace Rgn {

// By the extension, ".bmp" or ".png" in any case. The bitmap is unchanged when the file cannot be loaded.
bool LoadBitmap(std::string_view path, SkinBitmap& bitmap);
// Rounds the width up to a multiple of 4, repeating the last column.
bool LoadPng(std::string_view path, SkinBitmap& bitmap);
bool LoadBmp(std::string_view path, SkinBitmap& bitmap);

// One region per colour but 0x000000 and 0x202020; the inverted key's region becomes its complement.
void Build(const SkinBitmap& bitmap, RegionMap& regions, std::uint32_t invertedKey, KeyByteOrder order);
[[nodiscard]] const Region* GetRegion(const RegionMap& regions, std::uint32_t key);

void DrawLabel(SkinCanvas& canvas, std::string_view text, const SkinFont& font, std::uint32_t colour,
               const platform::Rect& rect, bool transparent);
void DrawButtonCaption(SkinCanvas& canvas, std::string_view text, const SkinFont& font, std::uint32_t colour,
                       platform::Rect rect, bool transparent);
// False without a bitmap.
bool BlitBitmapArea(SkinCanvas& canvas, const SkinBitmap* bitmap, const platform::Rect& rect);
void DrawCaptionInRegion(SkinCanvas& canvas, const SkinButton& button);
// Paints the button pressed when the point is in it; then the pressed id is its id and hit is true.
void PaintButtonIfHit(const SkinButton& button, SkinCanvas& canvas, int x, int y, int& pressedId, bool& hit,
                      bool drawCaption);
// Normal, hover or pressed, by the point and the mouse.
void PaintButtonState(const SkinButton& button, SkinCanvas& canvas, int x, int y, int pressedId,
                      bool mouseDown, bool drawCaption);

}  // namespace Rgn
}  // namespace kestrune
