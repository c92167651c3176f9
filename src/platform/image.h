// An image is a pixel format and its levels in main memory, with nothing of a graphics device in it. The
// renderer uploads a copy; what is here stays the master. Formats carry the numbers that files store.
//
// Every conversion goes through 32-bit texels in the byte order blue, green, red, alpha. A format without
// alpha (X8R8G8B8 and the like) always gives alpha 255, whatever its spare bits hold.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/device_object.h"

namespace kestrune::platform {

constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

enum class PixelFormat : std::uint32_t {
    eUnknown = 0,
    eR8G8B8 = 20,
    eA8R8G8B8 = 21,
    eX8R8G8B8 = 22,
    eR5G6B5 = 23,
    eX1R5G5B5 = 24,
    eA1R5G5B5 = 25,
    eA4R4G4B4 = 26,
    eA8 = 28,
    eA8R3G3B2 = 29,
    eX4R4G4B4 = 30,
    eA8B8G8R8 = 32,
    eX8B8G8R8 = 33,
    eL8 = 50,
    eA8L8 = 51,
    eV8U8 = 60,
    eL6V5U5 = 61,
    eX8L8V8U8 = 62,
    eDXT1 = FourCC('D', 'X', 'T', '1'),
    eDXT2 = FourCC('D', 'X', 'T', '2'),
    eDXT3 = FourCC('D', 'X', 'T', '3'),
    eDXT4 = FourCC('D', 'X', 'T', '4'),
    eDXT5 = FourCC('D', 'X', 'T', '5'),
};

[[nodiscard]] bool IsKnownFormat(PixelFormat format);
[[nodiscard]] bool IsBlockCompressed(PixelFormat format);
[[nodiscard]] bool HasAlphaChannel(PixelFormat format);
// Bytes of one texel, or of one 4 x 4 block of a compressed format.
[[nodiscard]] int GetElementSize(PixelFormat format);
// For a compressed format, a row is a row of blocks.
[[nodiscard]] int GetPitch(PixelFormat format, int width);
[[nodiscard]] int GetRowCount(PixelFormat format, int height);

// The number of levels down to 1 x 1.
[[nodiscard]] int GetCompleteChainLength(int width, int height);
[[nodiscard]] int RoundUpToPowerOfTwo(int size);

enum class Filter { eNone, eLinear, eTriangle, eBox };

struct Rect {
    int mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;  // Right and bottom are past the edge.
};

struct ImageLevel {
    [[nodiscard]] std::uint8_t* GetRow(int row) { return mBytes.data() + std::size_t(row) * mPitch; }
    [[nodiscard]] const std::uint8_t* GetRow(int row) const {
        return mBytes.data() + std::size_t(row) * mPitch;
    }

    int mWidth = 0;
    int mHeight = 0;
    int mPitch = 0;
    std::vector<std::uint8_t> mBytes;  // Zero when made.
};

class Image {
public:
    static constexpr int kMaxSize = 16384;

    // Nothing for a size below 1 or above kMaxSize, or a format that is not known. A level count of 0 asks
    // for the complete chain. A request for R8G8B8 gets X8R8G8B8, which is what a renderer can sample.
    [[nodiscard]] static std::optional<Image> Create(PixelFormat format, int width, int height, int levels);

    [[nodiscard]] PixelFormat GetFormat() const { return mFormat; }
    [[nodiscard]] int GetLevelCount() const { return static_cast<int>(mLevels.size()); }
    [[nodiscard]] int GetWidth() const { return mLevels[0].mWidth; }
    [[nodiscard]] int GetHeight() const { return mLevels[0].mHeight; }
    [[nodiscard]] ImageLevel& GetLevel(int level) { return mLevels[level]; }
    [[nodiscard]] const ImageLevel& GetLevel(int level) const { return mLevels[level]; }

    // Counts the changes, so that a renderer knows when to upload again.
    void Touch() { ++mGeneration; }
    [[nodiscard]] std::uint64_t GetGeneration() const { return mGeneration; }
    // The device's copy, which a copy of the image does not share.
    [[nodiscard]] DeviceObject& GetDeviceTexture() const { return mDeviceTexture; }

private:
    PixelFormat mFormat = PixelFormat::eUnknown;
    std::vector<ImageLevel> mLevels;
    std::uint64_t mGeneration = 0;
    mutable DeviceObject mDeviceTexture{DeviceObject::eTexture};
};

// A level as 32-bit texels, blue, green, red, alpha, rows packed.
[[nodiscard]] std::vector<std::uint8_t> DecodeLevel(const ImageLevel& level, PixelFormat format);
// Writes such texels, of the level's size, into the level.
void EncodeLevel(std::span<const std::uint8_t> texels, ImageLevel& level, PixelFormat format);

// Fills the destination from the rectangle of the source (the whole of it when none is given), scaled by the
// filter to the destination's size. The same size and format with no rectangle copies the bytes unchanged,
// whatever the filter. False for a rectangle outside the source.
bool CopyLevel(const ImageLevel& source, PixelFormat sourceFormat, const std::optional<Rect>& rect,
               ImageLevel& destination, PixelFormat destinationFormat, Filter filter);

// Scales packed 32-bit texels. eNone picks the nearest texel; eBox and eTriangle average the area that each
// result texel covers, eTriangle with weights falling off to its neighbours.
[[nodiscard]] std::vector<std::uint8_t> ScaleTexels(std::span<const std::uint8_t> texels, int width,
                                                    int height, int newWidth, int newHeight, Filter filter);

// A copy of every level in another format. Nothing when the format is not known.
[[nodiscard]] std::optional<Image> ConvertImage(const Image& image, PixelFormat format);

// Makes every level below the one given, the first by default, from the one above it, averaging 2 x 2 texels.
void BoxFilterChain(Image& image, int fromLevel = 0);

}  // namespace kestrune::platform
