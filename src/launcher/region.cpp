#include "launcher/region.h"

#include <algorithm>

#include "core/string.h"
#include "launcher/png_decoder.h"
#include "platform/image_file.h"

namespace kestrune {
namespace {

std::uint32_t KeyOf(const std::uint8_t* bgr, KeyByteOrder order) {
    if (order == KeyByteOrder::eColourRef) return std::uint32_t(bgr[0]) << 16 | bgr[1] << 8 | bgr[2];
    return std::uint32_t(bgr[2]) << 16 | bgr[1] << 8 | bgr[0];
}

void AddRun(RegionMap& runs, std::uint32_t key, int y, int first, int last) {
    // Black and the dark grey of the outline's shadow belong to no zone.
    if (key == 0x000000 || key == 0x202020) return;
    runs[key].AddRun(y, first, last);
}

platform::Rect Intersection(const platform::Rect& a, const platform::Rect& b) {
    return {std::max(a.mLeft, b.mLeft), std::max(a.mTop, b.mTop), std::min(a.mRight, b.mRight),
            std::min(a.mBottom, b.mBottom)};
}

void CopyPixels(SkinCanvas& canvas, const SkinBitmap& bitmap, platform::Rect rect) {
    rect = Intersection(rect, {0, 0, std::min(canvas.mPixels.mWidth, bitmap.mWidth),
                               std::min(canvas.mPixels.mHeight, bitmap.mHeight)});
    for (int y = rect.mTop; y < rect.mBottom; ++y) {
        for (int x = rect.mLeft; x < rect.mRight; ++x) {
            if (canvas.mpClip && !canvas.mpClip->Contains(x, y)) continue;
            std::copy_n(bitmap.GetPixel(x, y), 3,
                        &canvas.mPixels.mBgr[(std::size_t(y) * canvas.mPixels.mWidth + x) * 3]);
        }
    }
}

platform::Rect MovedDown(platform::Rect rect, int by) {
    rect.mTop += by;
    return rect;
}

}  // namespace

bool Region::Contains(int x, int y) const {
    return std::ranges::any_of(mRects, [&](const platform::Rect& rect) {
        return x >= rect.mLeft && x < rect.mRight && y >= rect.mTop && y < rect.mBottom;
    });
}

platform::Rect Region::GetBox() const {
    if (mRects.empty()) return {};
    platform::Rect box = mRects.front();
    for (const platform::Rect& rect : mRects) {
        box = {std::min(box.mLeft, rect.mLeft), std::min(box.mTop, rect.mTop),
               std::max(box.mRight, rect.mRight), std::max(box.mBottom, rect.mBottom)};
    }
    return box;
}

Region Region::InvertedWithin(int width, int height) const {
    Region inverted;
    for (int y = 0; y < height; ++y) {
        std::vector<std::pair<int, int>> row;
        for (const platform::Rect& rect : mRects) {
            if (rect.mTop <= y && y < rect.mBottom) row.emplace_back(rect.mLeft, rect.mRight);
        }
        std::ranges::sort(row);
        int x = 0;
        for (const auto& [left, right] : row) {
            if (left > x) inverted.AddRun(y, x, std::min(left, width) - 1);
            x = std::max(x, right);
        }
        if (x < width) inverted.AddRun(y, x, width - 1);
    }
    return inverted;
}

namespace Rgn {

bool LoadBitmap(std::string_view path, SkinBitmap& bitmap) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = path.substr(dot);
    if (IsEqualNoCase(extension, ".bmp")) return LoadBmp(path, bitmap);
    if (IsEqualNoCase(extension, ".png")) return LoadPng(path, bitmap);
    return false;
}

bool LoadPng(std::string_view path, SkinBitmap& bitmap) {
    PngDecoderRaw decoder;
    decoder.ResetKeys();
    // A file that is read but gives no image, of a format that the decoder refuses, loads nothing either.
    if (decoder.DecodeFile(path) != 1 || decoder.GetWidth() == 0 || decoder.GetHeight() == 0) return false;
    const int width = (decoder.GetWidth() + 3) / 4 * 4;
    const int height = decoder.GetHeight();
    const std::span<const std::uint8_t> pixels = decoder.GetPixels();
    SkinBitmap loaded{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* rgba =
                &pixels[(std::size_t(y) * decoder.GetWidth() + std::min(x, decoder.GetWidth() - 1)) * 4];
            std::uint8_t* bgr = &loaded.mBgr[(std::size_t(y) * width + x) * 3];
            bgr[0] = rgba[2], bgr[1] = rgba[1], bgr[2] = rgba[0];
        }
    }
    bitmap = std::move(loaded);
    return true;
}

bool LoadBmp(std::string_view path, SkinBitmap& bitmap) {
    const std::optional<platform::LoadedImage> file =
        platform::LoadImageFile(path, platform::ImageFileType::eBmp);
    if (!file) return false;
    const platform::Image& image = file->mImage;
    const std::vector<std::uint8_t> texels = platform::DecodeLevel(image.GetLevel(0), image.GetFormat());
    SkinBitmap loaded{image.GetWidth(), image.GetHeight(), {}};
    loaded.mBgr.reserve(texels.size() / 4 * 3);
    for (std::size_t i = 0; i < texels.size(); i += 4)
        loaded.mBgr.insert(loaded.mBgr.end(), &texels[i], &texels[i + 3]);
    bitmap = std::move(loaded);
    return true;
}

void Build(const SkinBitmap& bitmap, RegionMap& regions, std::uint32_t invertedKey, KeyByteOrder order) {
    for (int y = 0; y < bitmap.mHeight; ++y) {
        std::uint32_t current = KeyOf(bitmap.GetPixel(0, y), order);
        int first = 0;
        for (int x = 1; x < bitmap.mWidth; ++x) {
            const std::uint32_t key = KeyOf(bitmap.GetPixel(x, y), order);
            if (key == current) continue;
            AddRun(regions, current, y, first, x - 1);
            current = key;
            first = x;
        }
        AddRun(regions, current, y, first, bitmap.mWidth - 1);
    }
    const auto inverted = regions.find(invertedKey);
    if (inverted != regions.end())
        inverted->second = inverted->second.InvertedWithin(bitmap.mWidth, bitmap.mHeight);
}

const Region* GetRegion(const RegionMap& regions, std::uint32_t key) {
    const auto found = regions.find(key);
    return found == regions.end() ? nullptr : &found->second;
}

void DrawLabel(SkinCanvas& canvas, std::string_view text, const SkinFont& font, std::uint32_t colour,
               const platform::Rect& rect, bool transparent) {
    canvas.mLabels.push_back({std::string(text), rect, font, colour, false, transparent});
}

void DrawButtonCaption(SkinCanvas& canvas, std::string_view text, const SkinFont& font, std::uint32_t colour,
                       platform::Rect rect, bool transparent) {
    canvas.mLabels.push_back({std::string(text), MovedDown(rect, 14), font, colour, true, transparent});
}

bool BlitBitmapArea(SkinCanvas& canvas, const SkinBitmap* bitmap, const platform::Rect& rect) {
    if (!bitmap || bitmap->IsEmpty()) return false;
    CopyPixels(canvas, *bitmap, rect);
    return true;
}

void DrawCaptionInRegion(SkinCanvas& canvas, const SkinButton& button) {
    if (!button.mpRegion) return;
    DrawButtonCaption(canvas, button.mCaption, button.mFont, button.mNormalColour, button.mpRegion->GetBox(),
                      true);
}

void PaintButtonIfHit(const SkinButton& button, SkinCanvas& canvas, int x, int y, int& pressedId, bool& hit,
                      bool drawCaption) {
    if (!button.Contains(x, y)) return;
    canvas.mpClip = button.mpRegion;
    pressedId = static_cast<int>(button.mId);
    BlitBitmapArea(canvas, button.mpPressed, button.mRect);
    if (drawCaption)
        canvas.mLabels.push_back(
            {button.mCaption, MovedDown(button.mRect, 16), button.mFont, 0xFFFFFF, true, true});
    hit = true;
}

void PaintButtonState(const SkinButton& button, SkinCanvas& canvas, int x, int y, int pressedId,
                      bool mouseDown, bool drawCaption) {
    canvas.mpClip = button.mpRegion;
    const bool inside = button.Contains(x, y);
    const SkinBitmap* bitmap = button.mpNormal;
    std::uint32_t colour = button.mNormalColour;
    platform::Rect captionRect = button.mRect;
    if (inside && mouseDown && pressedId == static_cast<int>(button.mId)) {
        bitmap = button.mpPressed;
        colour = button.mPressedColour;
        captionRect = MovedDown(captionRect, 2);
    } else if (inside && mouseDown) {
        bitmap = nullptr;
    } else if (inside) {
        bitmap = button.mpHover;
        colour = button.mHoverColour;
    }
    if (bitmap) BlitBitmapArea(canvas, bitmap, button.mRect);
    if (drawCaption) DrawButtonCaption(canvas, button.mCaption, button.mFont, colour, captionRect, true);
}

}  // namespace Rgn
}  // namespace kestrune
