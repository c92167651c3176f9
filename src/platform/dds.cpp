#include "platform/dds.h"

#include <algorithm>
#include <cstring>

namespace kestrune::platform {
namespace {

constexpr std::uint32_t kMagic = FourCC('D', 'D', 'S', ' ');
constexpr std::size_t kFileHeadSize = 128;
constexpr std::uint32_t kHeaderSize = 124, kPixelFormatSize = 32;

namespace HeaderFlag {
enum : std::uint32_t {
    kCaps = 0x1,
    kHeight = 0x2,
    kWidth = 0x4,
    kPitch = 0x8,
    kPixelFormat = 0x1000,
    kMipMapCount = 0x20000,
    kLinearSize = 0x80000
};
}

namespace PixelFlag {
enum : std::uint32_t {
    kAlphaPixels = 0x1,
    kAlpha = 0x2,
    kFourCC = 0x4,
    kRgb = 0x40,
    kLuminance = 0x20000,
    kBumpLuminance = 0x40000,
    kBumpDuDv = 0x80000
};
}

namespace Caps {
enum : std::uint32_t { kComplex = 0x8, kTexture = 0x1000, kMipMap = 0x400000 };
}

namespace Caps2 {
enum : std::uint32_t { kVolume = 0x200000 };
}

struct PixelLayout {
    PixelFormat mFormat;
    std::uint32_t mFlags, mBitCount, mRed, mGreen, mBlue, mAlpha;
};

// How each format is described in a file. The four-character codes need only the flag.
constexpr PixelLayout kLayouts[] = {
    {PixelFormat::eR8G8B8, PixelFlag::kRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {PixelFormat::eA8R8G8B8, PixelFlag::kRgb | PixelFlag::kAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF,
     0xFF000000},
    {PixelFormat::eX8R8G8B8, PixelFlag::kRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {PixelFormat::eR5G6B5, PixelFlag::kRgb, 16, 0xF800, 0x7E0, 0x1F, 0},
    {PixelFormat::eX1R5G5B5, PixelFlag::kRgb, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {PixelFormat::eA1R5G5B5, PixelFlag::kRgb | PixelFlag::kAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {PixelFormat::eA4R4G4B4, PixelFlag::kRgb | PixelFlag::kAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {PixelFormat::eA8, PixelFlag::kAlpha, 8, 0, 0, 0, 0xFF},
    {PixelFormat::eA8R3G3B2, PixelFlag::kRgb | PixelFlag::kAlphaPixels, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {PixelFormat::eX4R4G4B4, PixelFlag::kRgb, 16, 0xF00, 0xF0, 0xF, 0},
    {PixelFormat::eA8B8G8R8, PixelFlag::kRgb | PixelFlag::kAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000,
     0xFF000000},
    {PixelFormat::eX8B8G8R8, PixelFlag::kRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {PixelFormat::eL8, PixelFlag::kLuminance, 8, 0xFF, 0, 0, 0},
    {PixelFormat::eA8L8, PixelFlag::kLuminance | PixelFlag::kAlphaPixels, 16, 0xFF, 0, 0, 0xFF00},
    {PixelFormat::eV8U8, PixelFlag::kBumpDuDv, 16, 0xFF, 0xFF00, 0, 0},
    {PixelFormat::eL6V5U5, PixelFlag::kBumpDuDv | PixelFlag::kBumpLuminance, 16, 0x1F, 0x3E0, 0xFC00, 0},
    {PixelFormat::eX8L8V8U8, PixelFlag::kBumpDuDv | PixelFlag::kBumpLuminance, 32, 0xFF, 0xFF00, 0xFF0000, 0},
};

// The head, as 32-bit words after the magic.
enum Word {
    kSize,
    kFlags,
    kHeight,
    kWidth,
    kPitchOrLinearSize,
    kDepth,
    kMipMapCount,
    kPixelSize = 18,
    kPixelFlags,
    kFourCC,
    kBitCount,
    kRedMask,
    kGreenMask,
    kBlueMask,
    kAlphaMask,
    kCaps,
    kCaps2,
    kWordCount = 31
};

using Head = std::uint32_t[kWordCount];

std::uint32_t ReadWord(std::span<const std::uint8_t> file, int word) {
    std::uint32_t value = 0;
    std::memcpy(&value, file.data() + 4 + word * 4, 4);
    return value;
}

std::size_t LevelSize(PixelFormat format, int width, int height) {
    return std::size_t(GetPitch(format, width)) * GetRowCount(format, height);
}

// The slices of a volume's top level, each of its levels holding half as many as the one above; 1 for any
// other file. A volume is read as its first slice, as a cube map is read as its first face, whose levels
// come before those of the other faces.
std::uint32_t SliceCount(std::span<const std::uint8_t> file) {
    return ReadWord(file, kCaps2) & Caps2::kVolume
               ? std::clamp<std::uint32_t>(ReadWord(file, kDepth), 1, Image::kMaxSize)
               : 1;
}

// The bytes of every level that the head declares, with all of their slices.
std::uint64_t StoredSize(const ImageInfo& info, std::uint32_t slices) {
    std::uint64_t size = 0;
    for (int i = 0; i < info.mLevelCount; ++i)
        size += LevelSize(info.mFormat, std::max(1, info.mWidth >> i), std::max(1, info.mHeight >> i)) *
                std::uint64_t{std::max(1u, slices >> i)};
    return size;
}

std::optional<PixelFormat> FormatOf(std::span<const std::uint8_t> file) {
    const std::uint32_t flags = ReadWord(file, kPixelFlags);
    if (flags & PixelFlag::kFourCC) {
        const auto format = static_cast<PixelFormat>(ReadWord(file, kFourCC));
        return IsBlockCompressed(format) ? std::optional(format) : std::nullopt;
    }
    constexpr std::uint32_t kKindFlags = PixelFlag::kAlphaPixels | PixelFlag::kAlpha | PixelFlag::kRgb |
                                         PixelFlag::kLuminance | PixelFlag::kBumpLuminance |
                                         PixelFlag::kBumpDuDv;
    for (const PixelLayout& layout : kLayouts) {
        if ((flags & kKindFlags) == layout.mFlags && ReadWord(file, kBitCount) == layout.mBitCount &&
            ReadWord(file, kRedMask) == layout.mRed && ReadWord(file, kGreenMask) == layout.mGreen &&
            ReadWord(file, kBlueMask) == layout.mBlue && ReadWord(file, kAlphaMask) == layout.mAlpha) {
            return layout.mFormat;
        }
    }
    return std::nullopt;
}

}  // namespace

bool IsDdsFile(std::span<const std::uint8_t> file) {
    std::uint32_t magic = 0;
    if (file.size() >= 4) std::memcpy(&magic, file.data(), 4);
    return magic == kMagic;
}

std::vector<std::uint8_t> WriteDds(const Image& image, bool allLevels) {
    const PixelFormat format = image.GetFormat();
    const int levels = allLevels ? image.GetLevelCount() : 1;
    const bool compressed = IsBlockCompressed(format);

    Head head = {};
    head[kSize] = kHeaderSize;
    head[kFlags] = HeaderFlag::kCaps | HeaderFlag::kHeight | HeaderFlag::kWidth | HeaderFlag::kPixelFormat |
                   std::uint32_t(compressed ? HeaderFlag::kLinearSize : HeaderFlag::kPitch) |
                   (levels > 1 ? std::uint32_t(HeaderFlag::kMipMapCount) : 0u);
    head[kHeight] = image.GetHeight();
    head[kWidth] = image.GetWidth();
    head[kPitchOrLinearSize] = compressed ? LevelSize(format, image.GetWidth(), image.GetHeight())
                                          : GetPitch(format, image.GetWidth());
    head[kMipMapCount] = levels > 1 ? levels : 0;
    head[kPixelSize] = kPixelFormatSize;
    if (compressed) {
        head[kPixelFlags] = PixelFlag::kFourCC;
        head[kFourCC] = static_cast<std::uint32_t>(format);
    } else {
        const PixelLayout* layout = std::ranges::find(kLayouts, format, &PixelLayout::mFormat);
        head[kPixelFlags] = layout->mFlags;
        head[kBitCount] = layout->mBitCount;
        head[kRedMask] = layout->mRed;
        head[kGreenMask] = layout->mGreen;
        head[kBlueMask] = layout->mBlue;
        head[kAlphaMask] = layout->mAlpha;
    }
    head[kCaps] = Caps::kTexture | (levels > 1 ? std::uint32_t(Caps::kComplex | Caps::kMipMap) : 0u);

    std::vector<std::uint8_t> file(kFileHeadSize);
    std::memcpy(file.data(), &kMagic, 4);
    std::memcpy(file.data() + 4, head, sizeof head);
    for (int i = 0; i < levels; ++i) {
        const std::vector<std::uint8_t>& bytes = image.GetLevel(i).mBytes;
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    return file;
}

std::optional<ImageInfo> ReadDdsInfo(std::span<const std::uint8_t> file) {
    if (file.size() < kFileHeadSize || !IsDdsFile(file) || ReadWord(file, kSize) != kHeaderSize) return {};
    const std::optional<PixelFormat> format = FormatOf(file);
    const std::uint32_t width = ReadWord(file, kWidth), height = ReadWord(file, kHeight);
    if (!format || width < 1 || height < 1 || width > 16384 || height > 16384) return {};

    ImageInfo info{static_cast<int>(width), static_cast<int>(height), 1, *format};
    if (ReadWord(file, kFlags) & HeaderFlag::kMipMapCount) {
        info.mLevelCount =
            std::clamp(static_cast<int>(std::min<std::uint32_t>(ReadWord(file, kMipMapCount), 32)), 1,
                       GetCompleteChainLength(info.mWidth, info.mHeight));
    }
    return info;
}

std::optional<Image> ReadDds(std::span<const std::uint8_t> file) {
    const std::optional<ImageInfo> info = ReadDdsInfo(file);
    const std::uint32_t slices = info ? SliceCount(file) : 1;
    // Every level must be in the file before room is made for them: a head alone may claim a gigabyte.
    if (!info || file.size() - kFileHeadSize < StoredSize(*info, slices)) return {};
    std::optional<Image> image = Image::Create(info->mFormat, info->mWidth, info->mHeight, info->mLevelCount);
    if (!image) return {};
    // Kept as stored: the 24-bit form is widened.
    const bool widen = info->mFormat == PixelFormat::eR8G8B8;

    std::size_t at = kFileHeadSize;
    for (int i = 0; i < image->GetLevelCount(); ++i) {
        ImageLevel& level = image->GetLevel(i);
        const std::size_t size = LevelSize(info->mFormat, level.mWidth, level.mHeight);
        if (widen) {
            ImageLevel stored{level.mWidth, level.mHeight, GetPitch(info->mFormat, level.mWidth)};
            stored.mBytes.assign(file.begin() + at, file.begin() + at + size);
            CopyLevel(stored, info->mFormat, {}, level, image->GetFormat(), Filter::eNone);
        } else {
            std::memcpy(level.mBytes.data(), file.data() + at, size);
        }
        at += size * std::max(1u, slices >> i);
    }
    return image;
}

}  // namespace kestrune::platform
