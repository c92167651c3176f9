#include "platform/image.h"

#include <squish.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kestrune::platform {
namespace {

enum class Kind { eColor, eLuminance, eBump, eBlock };

// The packed formats by their masks, as files describe them. A colour mask of 0 decodes as 0, an alpha mask
// of 0 as 255. Luminance sits in the red mask. The bump formats keep their signed parts biased by 128 in red
// (u) and green (v), and their luminance in blue.
struct FormatInfo {
    PixelFormat mFormat;
    Kind mKind;
    int mSize;
    std::uint32_t mRed, mGreen, mBlue, mAlpha;
};

constexpr FormatInfo kFormats[] = {
    {PixelFormat::eR8G8B8, Kind::eColor, 3, 0xFF0000, 0xFF00, 0xFF, 0},
    {PixelFormat::eA8R8G8B8, Kind::eColor, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {PixelFormat::eX8R8G8B8, Kind::eColor, 4, 0xFF0000, 0xFF00, 0xFF, 0},
    {PixelFormat::eR5G6B5, Kind::eColor, 2, 0xF800, 0x7E0, 0x1F, 0},
    {PixelFormat::eX1R5G5B5, Kind::eColor, 2, 0x7C00, 0x3E0, 0x1F, 0},
    {PixelFormat::eA1R5G5B5, Kind::eColor, 2, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {PixelFormat::eA4R4G4B4, Kind::eColor, 2, 0xF00, 0xF0, 0xF, 0xF000},
    {PixelFormat::eA8, Kind::eColor, 1, 0, 0, 0, 0xFF},
    {PixelFormat::eA8R3G3B2, Kind::eColor, 2, 0xE0, 0x1C, 0x3, 0xFF00},
    {PixelFormat::eX4R4G4B4, Kind::eColor, 2, 0xF00, 0xF0, 0xF, 0},
    {PixelFormat::eA8B8G8R8, Kind::eColor, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {PixelFormat::eX8B8G8R8, Kind::eColor, 4, 0xFF, 0xFF00, 0xFF0000, 0},
    {PixelFormat::eL8, Kind::eLuminance, 1, 0xFF, 0, 0, 0},
    {PixelFormat::eA8L8, Kind::eLuminance, 2, 0xFF, 0, 0, 0xFF00},
    {PixelFormat::eV8U8, Kind::eBump, 2, 0xFF, 0xFF00, 0, 0},
    {PixelFormat::eL6V5U5, Kind::eBump, 2, 0x1F, 0x3E0, 0xFC00, 0},
    {PixelFormat::eX8L8V8U8, Kind::eBump, 4, 0xFF, 0xFF00, 0xFF0000, 0},
    {PixelFormat::eDXT1, Kind::eBlock, 8},
    {PixelFormat::eDXT2, Kind::eBlock, 16},
    {PixelFormat::eDXT3, Kind::eBlock, 16},
    {PixelFormat::eDXT4, Kind::eBlock, 16},
    {PixelFormat::eDXT5, Kind::eBlock, 16},
};

const FormatInfo* Find(PixelFormat format) {
    for (const FormatInfo& info : kFormats) {
        if (info.mFormat == format) return &info;
    }
    return nullptr;
}

int SquishFlags(PixelFormat format) {
    switch (format) {
    case PixelFormat::eDXT1:
        return squish::kDxt1;
    case PixelFormat::eDXT2:
    case PixelFormat::eDXT3:
        return squish::kDxt3;
    default:
        return squish::kDxt5;
    }
}

bool IsPremultiplied(PixelFormat format) {
    return format == PixelFormat::eDXT2 || format == PixelFormat::eDXT4;
}

std::uint8_t Expand(std::uint32_t pixel, std::uint32_t mask) {
    if (!mask) return 0;
    const std::uint32_t max = mask >> std::countr_zero(mask);
    return static_cast<std::uint8_t>(((pixel & mask) >> std::countr_zero(mask)) * 255 / max);
}

std::uint32_t Reduce(std::uint8_t value, std::uint32_t mask) {
    if (!mask) return 0;
    const std::uint32_t max = mask >> std::countr_zero(mask);
    return ((value * max + 127) / 255) << std::countr_zero(mask) & mask;
}

// A signed field of the mask, as a byte biased by 128.
std::uint8_t ExpandSigned(std::uint32_t pixel, std::uint32_t mask) {
    const int bits = std::popcount(mask);
    const auto field = static_cast<int>((pixel & mask) >> std::countr_zero(mask));
    const int value = field >= 1 << (bits - 1) ? field - (1 << bits) : field;
    return static_cast<std::uint8_t>(128 + value * (1 << (8 - bits)));
}

std::uint32_t ReduceSigned(std::uint8_t biased, std::uint32_t mask) {
    const int bits = std::popcount(mask);
    const int value = (biased - 128) >> (8 - bits);
    return (static_cast<std::uint32_t>(value) << std::countr_zero(mask)) & mask;
}

std::uint8_t Luminance(const std::uint8_t* texel) {
    return static_cast<std::uint8_t>((texel[2] * 77 + texel[1] * 150 + texel[0] * 29 + 128) >> 8);
}

void DecodeTexel(const FormatInfo& info, std::uint32_t pixel, std::uint8_t* out) {
    switch (info.mKind) {
    case Kind::eColor:
        out[0] = Expand(pixel, info.mBlue);
        out[1] = Expand(pixel, info.mGreen);
        out[2] = Expand(pixel, info.mRed);
        break;
    case Kind::eLuminance:
        out[0] = out[1] = out[2] = Expand(pixel, info.mRed);
        break;
    case Kind::eBump:
        out[2] = ExpandSigned(pixel, info.mRed);
        out[1] = ExpandSigned(pixel, info.mGreen);
        out[0] = info.mBlue ? Expand(pixel, info.mBlue) : 255;
        break;
    case Kind::eBlock:
        break;
    }
    out[3] = info.mAlpha ? Expand(pixel, info.mAlpha) : 255;
}

std::uint32_t EncodeTexel(const FormatInfo& info, const std::uint8_t* texel) {
    std::uint32_t pixel = Reduce(texel[3], info.mAlpha);
    switch (info.mKind) {
    case Kind::eColor:
        pixel |= Reduce(texel[0], info.mBlue) | Reduce(texel[1], info.mGreen) | Reduce(texel[2], info.mRed);
        break;
    case Kind::eLuminance:
        pixel |= Reduce(Luminance(texel), info.mRed);
        break;
    case Kind::eBump:
        pixel |= ReduceSigned(texel[2], info.mRed) | ReduceSigned(texel[1], info.mGreen) |
                 Reduce(texel[0], info.mBlue);
        break;
    case Kind::eBlock:
        break;
    }
    return pixel;
}

void DecodeBlocks(const ImageLevel& level, PixelFormat format, std::vector<std::uint8_t>& texels) {
    squish::DecompressImage(texels.data(), level.mWidth, level.mHeight, level.mBytes.data(),
                            SquishFlags(format));
    const bool premultiplied = IsPremultiplied(format);
    for (std::size_t at = 0; at < texels.size(); at += 4) {
        std::uint8_t* texel = &texels[at];
        std::swap(texel[0], texel[2]);
        if (premultiplied && texel[3]) {
            for (int c = 0; c < 3; ++c)
                texel[c] = static_cast<std::uint8_t>(std::min(255, texel[c] * 255 / texel[3]));
        }
    }
}

// The library takes red first.
void EncodeBlocks(std::span<const std::uint8_t> texels, ImageLevel& level, PixelFormat format) {
    std::vector<std::uint8_t> source(texels.begin(), texels.end());
    const bool premultiplied = IsPremultiplied(format);
    for (std::size_t at = 0; at < source.size(); at += 4) {
        std::swap(source[at], source[at + 2]);
        for (int c = 0; c < 3 && premultiplied; ++c) {
            source[at + c] = static_cast<std::uint8_t>(source[at + c] * source[at + 3] / 255);
        }
    }
    squish::CompressImage(source.data(), level.mWidth, level.mHeight, level.mBytes.data(),
                          SquishFlags(format));
}

// The weights of the source texels that make one result texel along one axis.
struct Tap {
    int mFirst;
    std::vector<float> mWeights;
};

std::vector<Tap> MakeTaps(int size, int newSize, Filter filter) {
    const float scale = static_cast<float>(size) / static_cast<float>(newSize);
    float radius = 1.0f;
    if (filter == Filter::eBox) radius = std::max(scale, 1.0f) * 0.5f;
    if (filter == Filter::eTriangle) radius = std::max(scale, 1.0f);

    std::vector<Tap> taps(newSize);
    for (int out = 0; out < newSize; ++out) {
        const float center = (static_cast<float>(out) + 0.5f) * scale;
        Tap& tap = taps[out];
        if (filter == Filter::eNone) {
            tap.mFirst = std::min(static_cast<int>(center), size - 1);
            tap.mWeights = {1.0f};
            continue;
        }
        tap.mFirst = static_cast<int>(std::floor(center - radius));
        const int last = static_cast<int>(std::ceil(center + radius));
        float sum = 0.0f;
        for (int i = tap.mFirst; i <= last; ++i) {
            const float distance = std::fabs(static_cast<float>(i) + 0.5f - center);
            const float weight = filter == Filter::eBox ? (distance < radius ? 1.0f : 0.0f)
                                                        : std::max(0.0f, 1.0f - distance / radius);
            tap.mWeights.push_back(weight);
            sum += weight;
        }
        if (sum <= 0.0f) {
            tap.mFirst = std::min(static_cast<int>(center), size - 1);
            tap.mWeights = {1.0f};
            continue;
        }
        for (float& weight : tap.mWeights) weight /= sum;
    }
    return taps;
}

// One axis: `count` lines of `size` texels, `stride` bytes between neighbours and `lineStride` between lines.
void ScaleAxis(const std::uint8_t* source, std::uint8_t* result, int lines, int size, int newSize,
               std::size_t stride, std::size_t lineStride, std::size_t newStride, std::size_t newLineStride,
               Filter filter) {
    const std::vector<Tap> taps = MakeTaps(size, newSize, filter);
    for (int line = 0; line < lines; ++line) {
        for (int out = 0; out < newSize; ++out) {
            float sums[4] = {};
            const Tap& tap = taps[out];
            for (std::size_t k = 0; k < tap.mWeights.size(); ++k) {
                const int at = std::clamp(tap.mFirst + static_cast<int>(k), 0, size - 1);
                const std::uint8_t* texel = source + line * lineStride + at * stride;
                for (int c = 0; c < 4; ++c) sums[c] += tap.mWeights[k] * texel[c];
            }
            std::uint8_t* texel = result + line * newLineStride + out * newStride;
            for (int c = 0; c < 4; ++c)
                texel[c] = static_cast<std::uint8_t>(std::clamp(sums[c] + 0.5f, 0.0f, 255.0f));
        }
    }
}

}  // namespace

bool IsKnownFormat(PixelFormat format) {
    return Find(format) != nullptr;
}

bool IsBlockCompressed(PixelFormat format) {
    const FormatInfo* info = Find(format);
    return info && info->mKind == Kind::eBlock;
}

bool HasAlphaChannel(PixelFormat format) {
    const FormatInfo* info = Find(format);
    return info && (info->mAlpha || (info->mKind == Kind::eBlock && format != PixelFormat::eDXT1));
}

int GetElementSize(PixelFormat format) {
    const FormatInfo* info = Find(format);
    return info ? info->mSize : 0;
}

int GetPitch(PixelFormat format, int width) {
    return IsBlockCompressed(format) ? std::max(1, (width + 3) / 4) * GetElementSize(format)
                                     : width * GetElementSize(format);
}

int GetRowCount(PixelFormat format, int height) {
    return IsBlockCompressed(format) ? std::max(1, (height + 3) / 4) : height;
}

int GetCompleteChainLength(int width, int height) {
    return std::bit_width(static_cast<unsigned>(std::max({width, height, 1})));
}

int RoundUpToPowerOfTwo(int size) {
    return size <= 1 ? 1 : static_cast<int>(std::bit_ceil(static_cast<unsigned>(size)));
}

std::optional<Image> Image::Create(PixelFormat format, int width, int height, int levels) {
    if (format == PixelFormat::eR8G8B8) format = PixelFormat::eX8R8G8B8;
    if (!IsKnownFormat(format) || width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) return {};
    const int complete = GetCompleteChainLength(width, height);
    levels = levels <= 0 ? complete : std::min(levels, complete);

    Image image;
    image.mFormat = format;
    for (int i = 0; i < levels; ++i) {
        ImageLevel& level = image.mLevels.emplace_back();
        level.mWidth = std::max(1, width >> i);
        level.mHeight = std::max(1, height >> i);
        level.mPitch = GetPitch(format, level.mWidth);
        level.mBytes.resize(std::size_t(level.mPitch) * GetRowCount(format, level.mHeight));
    }
    return image;
}

std::vector<std::uint8_t> DecodeLevel(const ImageLevel& level, PixelFormat format) {
    std::vector<std::uint8_t> texels(std::size_t(level.mWidth) * level.mHeight * 4);
    const FormatInfo* info = Find(format);
    if (!info) return texels;
    if (info->mKind == Kind::eBlock) {
        DecodeBlocks(level, format, texels);
        return texels;
    }
    std::uint8_t* out = texels.data();
    for (int y = 0; y < level.mHeight; ++y) {
        const std::uint8_t* row = level.GetRow(y);
        for (int x = 0; x < level.mWidth; ++x, out += 4) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, row + x * info->mSize, info->mSize);
            DecodeTexel(*info, pixel, out);
        }
    }
    return texels;
}

void EncodeLevel(std::span<const std::uint8_t> texels, ImageLevel& level, PixelFormat format) {
    const FormatInfo* info = Find(format);
    if (!info || texels.size() < std::size_t(level.mWidth) * level.mHeight * 4) return;
    if (info->mKind == Kind::eBlock) return EncodeBlocks(texels, level, format);
    const std::uint8_t* in = texels.data();
    for (int y = 0; y < level.mHeight; ++y) {
        std::uint8_t* row = level.GetRow(y);
        for (int x = 0; x < level.mWidth; ++x, in += 4) {
            const std::uint32_t pixel = EncodeTexel(*info, in);
            std::memcpy(row + x * info->mSize, &pixel, info->mSize);
        }
    }
}

std::vector<std::uint8_t> ScaleTexels(std::span<const std::uint8_t> texels, int width, int height,
                                      int newWidth, int newHeight, Filter filter) {
    if (width == newWidth && height == newHeight) return {texels.begin(), texels.end()};
    std::vector<std::uint8_t> across(std::size_t(newWidth) * height * 4);
    ScaleAxis(texels.data(), across.data(), height, width, newWidth, 4, std::size_t(width) * 4, 4,
              std::size_t(newWidth) * 4, filter);
    std::vector<std::uint8_t> result(std::size_t(newWidth) * newHeight * 4);
    ScaleAxis(across.data(), result.data(), newWidth, height, newHeight, std::size_t(newWidth) * 4, 4,
              std::size_t(newWidth) * 4, 4, filter);
    return result;
}

bool CopyLevel(const ImageLevel& source, PixelFormat sourceFormat, const std::optional<Rect>& rect,
               ImageLevel& destination, PixelFormat destinationFormat, Filter filter) {
    if (!rect && sourceFormat == destinationFormat && source.mWidth == destination.mWidth &&
        source.mHeight == destination.mHeight && source.mBytes.size() == destination.mBytes.size()) {
        destination.mBytes = source.mBytes;
        return true;
    }
    const Rect area = rect.value_or(Rect{0, 0, source.mWidth, source.mHeight});
    if (area.mLeft < 0 || area.mTop < 0 || area.mRight > source.mWidth || area.mBottom > source.mHeight ||
        area.mLeft >= area.mRight || area.mTop >= area.mBottom) {
        return false;
    }

    std::vector<std::uint8_t> texels = DecodeLevel(source, sourceFormat);
    const int width = area.mRight - area.mLeft, height = area.mBottom - area.mTop;
    if (rect) {
        std::vector<std::uint8_t> cropped(std::size_t(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            std::memcpy(&cropped[std::size_t(y) * width * 4],
                        &texels[(std::size_t(y + area.mTop) * source.mWidth + area.mLeft) * 4],
                        std::size_t(width) * 4);
        }
        texels = std::move(cropped);
    }
    EncodeLevel(ScaleTexels(texels, width, height, destination.mWidth, destination.mHeight, filter),
                destination, destinationFormat);
    return true;
}

std::optional<Image> ConvertImage(const Image& image, PixelFormat format) {
    std::optional<Image> result =
        Image::Create(format, image.GetWidth(), image.GetHeight(), image.GetLevelCount());
    if (!result) return {};
    for (int i = 0; i < image.GetLevelCount(); ++i) {
        CopyLevel(image.GetLevel(i), image.GetFormat(), {}, result->GetLevel(i), result->GetFormat(),
                  Filter::eNone);
    }
    return result;
}

void BoxFilterChain(Image& image, int fromLevel) {
    if (fromLevel < 0 || fromLevel + 1 >= image.GetLevelCount()) return;
    std::vector<std::uint8_t> above = DecodeLevel(image.GetLevel(fromLevel), image.GetFormat());
    for (int i = fromLevel + 1; i < image.GetLevelCount(); ++i) {
        const ImageLevel& parent = image.GetLevel(i - 1);
        ImageLevel& level = image.GetLevel(i);
        std::vector<std::uint8_t> texels(std::size_t(level.mWidth) * level.mHeight * 4);
        for (int y = 0; y < level.mHeight; ++y) {
            const int y0 = std::min(2 * y, parent.mHeight - 1), y1 = std::min(2 * y + 1, parent.mHeight - 1);
            for (int x = 0; x < level.mWidth; ++x) {
                const int x0 = std::min(2 * x, parent.mWidth - 1),
                          x1 = std::min(2 * x + 1, parent.mWidth - 1);
                for (int c = 0; c < 4; ++c) {
                    const auto at = [&](int px, int py) {
                        return above[(std::size_t(py) * parent.mWidth + px) * 4 + c];
                    };
                    texels[(std::size_t(y) * level.mWidth + x) * 4 + c] = static_cast<std::uint8_t>(
                        (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                }
            }
        }
        EncodeLevel(texels, level, image.GetFormat());
        above = std::move(texels);
    }
    image.Touch();
}

}  // namespace kestrune::platform
