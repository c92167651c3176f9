// What the shaders need of a texture beyond its image: derived maps, the analysis of its alpha and its
// colour, DXT compression, the screen grab, and a few image operations of the tools. Every computed byte is
// limited to 0 to 255, but for the two's-complement bytes of the bump-environment map.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/console.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "platform/clock.h"
#include "platform/presented_frame.h"
#include "render/assets/texture.h"
#include "render/render_caps.h"

namespace kestrune {

using platform::Image;
using platform::ImageLevel;
using platform::PixelFormat;

namespace {

std::uint8_t ToByte(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

std::uint8_t ToByte(float value) {
    return ToByte(TruncateToInt(value));
}

// Rows of packed texels, of `size` bytes each, read with wrap-around at every edge.
struct TexelGrid {
    [[nodiscard]] const std::uint8_t* At(int x, int y) const {
        x = (x % mWidth + mWidth) % mWidth;
        y = (y % mHeight + mHeight) % mHeight;
        return mpBytes + std::size_t(y) * mPitch + std::size_t(x) * mSize;
    }

    const std::uint8_t* mpBytes;
    int mWidth, mHeight, mPitch, mSize;
};

TexelGrid GridOf(const ImageLevel& level, int size) {
    return {level.mBytes.data(), level.mWidth, level.mHeight, level.mPitch, size};
}

bool IsOneOf(PixelFormat format, std::initializer_list<PixelFormat> formats) {
    return std::ranges::find(formats, format) != formats.end();
}

}  // namespace

template <class Edit>
void K3Texture::EditTexels(Edit edit) {
    if (!ConvertFormat(PixelFormat::eA8R8G8B8)) return;
    ImageLevel& level = mpImage->GetLevel(0);
    mbLockHeld = true;
    edit(level);
    mpImage->Touch();
    mbLockHeld = false;
}

// Derived maps

K3Texture* K3Texture::GetNormalMap(float) {
    const bool rebuild = mNormalMapFmt & kRebuildNormalMap;
    if (rebuild) mNormalMapFmt = 2;
    if (mpNormalMap && !rebuild) return mpNormalMap.get();

    auto map = std::make_unique<K3Texture>();
    map->CopyFrom(*this, PixelFormat::eUnknown);
    map->SetupNormalMap();
    mpNormalMap = std::move(map);
    mTextureDataFormats.Set(kNormalMapData);
    return mpNormalMap.get();
}

K3Texture* K3Texture::GetBumpEnvMap() {
    if (!mpBumpEnvMap) {
        auto map = std::make_unique<K3Texture>();
        map->CopyFrom(*this, PixelFormat::eUnknown);
        map->SetupBumpEnvMap();
        mpBumpEnvMap = std::move(map);
        mTextureDataFormats.Set(kBumpEnvMapData);
    }
    return mpBumpEnvMap.get();
}

K3Texture* K3Texture::GetDetailMap(float brightness) {
    if (const auto found = mDetailMaps.find(brightness); found != mDetailMaps.end())
        return found->second.get();
    mDetailMapBrightness = brightness;
    auto map = std::make_unique<K3Texture>();
    map->CopyFrom(*this, PixelFormat::eUnknown);
    map->SetupDetailMap(brightness);
    K3Texture* result = (mDetailMaps[brightness] = std::move(map)).get();
    mTextureDataFormats.Set(kDetailMapData);
    return result;
}

const K3Texture* K3Texture::FindDetailMap(float brightness) const {
    const auto found = mDetailMaps.find(brightness);
    return found == mDetailMaps.end() ? nullptr : found->second.get();
}

// The luminance is a height field; the map tiles.
void K3Texture::SetupNormalMap() {
    if (!mpImage || mType == eNormalMap) return;
    mType = eNormalMap;
    ConvertFormat(PixelFormat::eA8L8);
    std::optional<Image> map =
        Image::Create(PixelFormat::eA8R8G8B8, mpImage->GetWidth(), mpImage->GetHeight(), 0);
    if (!map) return;

    const TexelGrid source = GridOf(mpImage->GetLevel(0), 2);
    ImageLevel& target = map->GetLevel(0);
    for (int y = 0; y < target.mHeight; ++y) {
        for (int x = 0; x < target.mWidth; ++x) {
            const int height = source.At(x, y)[0];
            const float dx = static_cast<float>(source.At(x + 1, y)[0] - height) / 127.0f;
            const float dy = static_cast<float>(source.At(x, y + 1)[0] - height) / 127.0f;
            Vector3 normal{-dx, dy, 1.0f};
            if (normal.Length() >= 1e-20f) normal = normal / normal.Length();
            std::uint8_t* texel = target.GetRow(y) + x * 4;
            texel[0] = ToByte((1.0f + normal.z) * 127.0f);
            texel[1] = ToByte((1.0f + normal.y) * 127.0f);
            texel[2] = source.At(x, y)[1];
            texel[3] = ToByte((1.0f + normal.x) * 127.0f);
        }
    }
    SetImage(std::move(map));
    if (mbIsMipMapped) GenerateMipMaps();
    Log(Channel::kRender.AtLevel(2), "Setup Bumpmap: \"{}\"\n", mName);
}

void K3Texture::SetupBumpEnvMap() {
    if (!mpImage || mType == eBumpEnvMap) return;
    mType = eBumpEnvMap;
    ConvertFormat(PixelFormat::eA8L8);
    const PixelFormat format = GetRenderCaps().mBumpEnvFormat;
    std::optional<Image> map = Image::Create(format, mpImage->GetWidth(), mpImage->GetHeight(), 0);
    if (!map) return;

    const TexelGrid source = GridOf(mpImage->GetLevel(0), 2);
    ImageLevel& target = map->GetLevel(0);
    const int size = platform::GetElementSize(format);
    for (int y = 0; y < target.mHeight; ++y) {
        for (int x = 0; x < target.mWidth; ++x) {
            const auto du = static_cast<std::int8_t>((source.At(x - 1, y)[0] - source.At(x + 1, y)[0]) / 2);
            const auto dv = static_cast<std::int8_t>((source.At(x, y + 1)[0] - source.At(x, y - 1)[0]) / 2);
            const std::uint8_t alpha = source.At(x, y)[1];
            std::uint8_t* texel = target.GetRow(y) + x * size;
            switch (format) {
            case PixelFormat::eV8U8:
                texel[0] = static_cast<std::uint8_t>(du);
                texel[1] = static_cast<std::uint8_t>(dv);
                break;
            case PixelFormat::eL6V5U5: {
                const int packed =
                    (static_cast<std::uint8_t>(du) >> 3) | ((dv >> 3) & 31) << 5 | (alpha / 4) << 10;
                texel[0] = static_cast<std::uint8_t>(packed);
                texel[1] = static_cast<std::uint8_t>(packed >> 8);
                break;
            }
            case PixelFormat::eX8L8V8U8:
                texel[0] = static_cast<std::uint8_t>(du);
                texel[1] = static_cast<std::uint8_t>(dv);
                texel[2] = alpha;
                texel[3] = 0;
                break;
            default:
                break;  // No bump-environment mapping: the zeros of a new image.
            }
        }
    }
    SetImage(std::move(map));
    if (mbIsMipMapped) GenerateMipMaps();
    Log(Channel::kRender.AtLevel(2), "Setup Bumpmap: \"{}\"\n", mName);
}

bool K3Texture::SetupBumpLookup(int width, int height) {
    if (mType == eNormalMap) return false;
    mpImage.reset();
    mType = eNormalMap;
    mWidth = width;
    mHeight = height;
    std::optional<Image> ramp = Image::Create(PixelFormat::eA8R8G8B8, width, height, 1);
    if (ramp) {
        const float step = 1.5707964f / (static_cast<float>(width) * 1.15f);
        ImageLevel& level = ramp->GetLevel(0);
        for (int y = 0; y < level.mHeight; ++y) {
            float angle = 0.0f;
            for (int x = 0; x < level.mWidth; ++x, angle += step) {
                std::uint8_t* texel = level.GetRow(y) + x * 4;
                texel[0] = ToByte((std::sin(angle) + 1.0f) * 127.0f);
                texel[1] = ToByte((std::cos(angle) + 1.0f) * 127.0f);
                texel[2] = 127;
                texel[3] = 255;
            }
        }
    }
    SetImage(std::move(ramp));
    Log(Channel::kRender.AtLevel(2), "Setup Bumpmap Lookup: \"{}\"\n", mName);
    return true;
}

// Stretches the colours to span the brightness. An image without a dark texel has nothing to stretch, and
// goes to the top.
void K3Texture::SetupDetailMap(float brightness) {
    EditTexels([&](ImageLevel& level) {
        int darkest = 512;
        for (std::size_t at = 0; at < level.mBytes.size(); at += 4) {
            for (int c = 0; c < 3; ++c) darkest = std::min(darkest, 2 * level.mBytes[at + c]);
        }
        const auto low = static_cast<float>((1.0f - brightness) * 255.0f);
        const auto range = static_cast<float>(255.0f - low);
        for (std::size_t at = 0; at < level.mBytes.size(); at += 4) {
            for (int c = 0; c < 3; ++c) {
                const int value = std::min(2 * level.mBytes[at + c], 255);
                const float share =
                    darkest < 255 ? static_cast<float>(value - darkest) / static_cast<float>(255 - darkest)
                                  : 1.0f;
                level.mBytes[at + c] = ToByte(low + range * share);
            }
        }
    });
    mDetailMapBrightness = brightness;
    Log(Channel::kRender.AtLevel(2), "Setup Detailmap: \"{}\"\n", mName);
}

// Analyses

int K3Texture::GetAlphaMode() {
    if (mAlphaMode != eTxAlphaUnkown) return mAlphaMode;
    if (!mpImage) return eTxAlphaUnkown;
    if (!IsOneOf(mpImage->GetFormat(),
                 {PixelFormat::eA8R8G8B8, PixelFormat::eA8B8G8R8, PixelFormat::eA8, PixelFormat::eA8L8,
                  PixelFormat::eDXT2, PixelFormat::eDXT3, PixelFormat::eDXT4, PixelFormat::eDXT5})) {
        return eTxNoAlpha;
    }

    const ImageLevel& level = mpImage->GetLevel(0);
    const std::vector<std::uint8_t> texels = platform::DecodeLevel(level, mpImage->GetFormat());
    const int width = level.mWidth, height = level.mHeight;
    const auto alphaAt = [&](int x, int y) {
        return texels[(std::size_t(std::clamp(y, 0, height - 1)) * width + std::clamp(x, 0, width - 1)) * 4 +
                      3];
    };
    constexpr std::array<std::pair<int, int>, 8> kNeighbours = {
        {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

    std::array<int, 8> buckets = {};
    int hardEdges = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int alpha = alphaAt(x, y);
            ++buckets[alpha >> 5];
            for (const auto& [dx, dy] : kNeighbours) {
                const int difference = std::abs(alphaAt(x + dx, y + dy) - alpha);
                if (difference <= 20) continue;
                if (difference > 100) ++hardEdges;
                break;
            }
        }
    }

    const float count = static_cast<float>(width) * static_cast<float>(height);
    const auto used =
        std::ranges::count_if(buckets, [&](int n) { return static_cast<float>(n) > 0.01f * count; });
    const float edgeShare = static_cast<float>(hardEdges) / count;
    if (edgeShare > 0.05f || used > 2) {
        mAlphaMode = eTxAlphaBlend;
    } else if (hardEdges > 10) {
        mAlphaMode = eTxAlphaTest;
    } else if (used == 1 && buckets[0] == 0 && buckets[7] == 0) {
        mAlphaMode = eTxAlphaBlend;
    } else {
        mAlphaMode = eTxNoAlpha;
    }
    Log(Channel::kNone.AtLevel(1), "\"{}\" : Computed alpha mode {}\n", mName, mAlphaMode);
    return mAlphaMode;
}

int K3Texture::GetGreyMode() {
    if (mGreyMode != eGreyUnknown || !mpImage) return mGreyMode;
    const int alphaMode = GetAlphaMode();
    if (!IsOneOf(mpImage->GetFormat(),
                 {PixelFormat::eA8R8G8B8, PixelFormat::eX8R8G8B8, PixelFormat::eDXT1, PixelFormat::eDXT2,
                  PixelFormat::eDXT3, PixelFormat::eDXT4, PixelFormat::eDXT5})) {
        return eColourful;
    }

    const std::vector<std::uint8_t> texels =
        platform::DecodeLevel(mpImage->GetLevel(0), mpImage->GetFormat());
    float spread = 0.0f, alphaOff = 0.0f;
    for (std::size_t at = 0; at < texels.size(); at += 4) {
        const float blue = texels[at] * 0.003921569f, green = texels[at + 1] * 0.003921569f;
        const float red = texels[at + 2] * 0.003921569f, alpha = texels[at + 3] * 0.003921569f;
        const float mean = (green + blue + red) / 3.0f;
        spread += std::sqrt(Square(blue - mean) + Square(red - mean) + Square(green - mean));
        alphaOff += std::fabs(alpha - mean);
    }
    const auto count = static_cast<float>(texels.size() / 4);
    if (spread / count >= 0.1f) {
        mGreyMode = eColourful;
    } else if (alphaMode == eTxNoAlpha) {
        mGreyMode = eGrey;
    } else {
        mGreyMode = alphaOff / count < 0.1f ? eGreyAlpha : eGrey;
    }
    return mGreyMode;
}

void K3Texture::CompressToDXT() {
    if (!mpImage) return;
    const PixelFormat format = mpImage->GetFormat();
    if (IsOneOf(format, {PixelFormat::eR8G8B8, PixelFormat::eX8R8G8B8, PixelFormat::eX8B8G8R8})) {
        ConvertFormat(PixelFormat::eDXT1);
    } else if (IsOneOf(format, {PixelFormat::eA8R8G8B8, PixelFormat::eA8B8G8R8})) {
        ConvertFormat(PixelFormat::eDXT5);
    } else if (IsOneOf(format, {PixelFormat::eA8, PixelFormat::eL8, PixelFormat::eA8L8})) {
        ConvertFormat(GetAlphaMode() != eTxNoAlpha ? PixelFormat::eDXT5 : PixelFormat::eDXT1);
    }
}

void K3Texture::GrabScreen() {
    constexpr int kSize = 256;
    const Image* frame = platform::GetPresentedFrame();
    if (!frame) return;
    CreatePlain(kSize, kSize, PixelFormat::eX8R8G8B8);
    if (!mpImage) return;

    // The centre at 4:3.
    platform::Rect area{0, 0, frame->GetWidth(), frame->GetHeight()};
    const int excess = 3 * (area.mRight - area.mLeft) - 4 * (area.mBottom - area.mTop);
    if (excess > 0) {
        const int d = (excess / 3) / 2;
        area.mLeft += d;
        area.mRight -= d;
    } else if (excess < 0) {
        const int d = (-(excess / 4)) / 2;
        area.mTop += d;
        area.mBottom -= d;
    }
    platform::CopyLevel(frame->GetLevel(0), frame->GetFormat(), area, mpImage->GetLevel(0),
                        mpImage->GetFormat(), platform::Filter::eLinear);
    mpImage->Touch();
    UpdateDescription();
    CompressToDXT();
}

void K3Texture::SetAlphaHDR() {
    if (mbAlphaHDR) return;
    mbAlphaHDR = true;
    if (!mpImage) return;
    EditTexels([](ImageLevel& level) {
        for (std::size_t at = 3; at < level.mBytes.size(); at += 4) {
            if (level.mBytes[at] > 7) level.mBytes[at] = 127;
        }
    });
}

// Image operations

void K3Texture::Blur(float amount) {
    constexpr int kReach = 40;
    if (amount < 0.01f) return;
    const std::uint64_t start = platform::GetNanoseconds();
    const float sigma = amount * 20.0f;
    std::array<float, 2 * kReach + 1> kernel;
    for (int i = -kReach; i <= kReach; ++i) {
        kernel[i + kReach] = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma)) /
                             (std::sqrt(2.0f * std::numbers::pi_v<float>) * sigma);
    }
    int radius = 0;
    for (int j = 0; j < kReach; ++j) {
        if (kernel[j] > 0.001f) {
            radius = kReach - j;
            break;
        }
    }
    Log("Kernel size: {}\n", radius);
    if (radius < 2) return;

    EditTexels([&](ImageLevel& level) {
        std::vector<std::uint8_t> scratch(level.mBytes.size());
        for (const bool vertical : {true, false}) {
            std::ranges::fill(scratch, 0);
            for (int y = 0; y < level.mHeight; ++y) {
                for (int x = 0; x < level.mWidth; ++x) {
                    float sums[4] = {}, weights = 0.0f;
                    for (int o = -radius; o <= radius; ++o) {
                        const int nx = vertical ? x : x + o, ny = vertical ? y + o : y;
                        if (nx < 0 || ny < 0 || nx >= level.mWidth || ny >= level.mHeight) continue;
                        const std::uint8_t* texel = level.GetRow(ny) + nx * 4;
                        if (texel[3] < 8) continue;
                        const float weight = kernel[o + kReach];
                        for (int c = 0; c < 4; ++c) sums[c] += texel[c] * weight;
                        weights += weight;
                    }
                    if (weights < 1e-6f) continue;
                    std::uint8_t* out = scratch.data() + std::size_t(y) * level.mPitch + x * 4;
                    for (int c = 0; c < 4; ++c) out[c] = ToByte(std::min(sums[c] / weights, 255.0f));
                }
            }
            level.mBytes = scratch;
        }
    });
    Log("Blur: {} seconds.\n", static_cast<double>(platform::GetNanoseconds() - start) * 1e-9);
}

void K3Texture::BleedIntoTransparent() {
    constexpr int kPasses = 4;
    EditTexels([](ImageLevel& level) {
        for (int pass = 0; pass < kPasses; ++pass) {
            std::vector<std::uint8_t> copy(level.mBytes.size());
            int filled = 0;
            for (int y = 0; y < level.mHeight; ++y) {
                for (int x = 0; x < level.mWidth; ++x) {
                    const std::uint8_t* texel = level.GetRow(y) + x * 4;
                    std::uint8_t* out = copy.data() + std::size_t(y) * level.mPitch + x * 4;
                    if (texel[3] >= 8) {
                        std::copy_n(texel, 4, out);
                        continue;
                    }
                    float sums[4] = {}, weights = 0.0f;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= level.mWidth || ny >= level.mHeight)
                                continue;
                            const std::uint8_t* neighbour = level.GetRow(ny) + nx * 4;
                            if (neighbour[3] < 8) continue;
                            const float weight = dx && dy ? 0.6f : 1.0f;
                            for (int c = 0; c < 4; ++c) sums[c] += neighbour[c] * weight;
                            weights += weight;
                        }
                    }
                    if (weights < 0.001f) continue;
                    for (int c = 0; c < 4; ++c) out[c] = ToByte(std::min(sums[c] / weights, 255.0f));
                    ++filled;
                }
            }
            level.mBytes = std::move(copy);
            if (!filled) break;
        }
    });
}

// Halves in A8R8G8B8 until the image fits, then goes back to its own format.
void K3Texture::Downsample(int maxWidth, int maxHeight) {
    if (!mpImage) return;
    int width = mpImage->GetWidth(), height = mpImage->GetHeight();
    if (width <= maxWidth && height <= maxHeight) return;

    const PixelFormat format = mpImage->GetFormat();
    std::vector<std::uint8_t> texels = platform::DecodeLevel(mpImage->GetLevel(0), format);
    while ((width > maxWidth || height > maxHeight) && (width > 1 || height > 1)) {
        const int newWidth = std::max(1, width / 2), newHeight = std::max(1, height / 2);
        std::vector<std::uint8_t> halved(std::size_t(newWidth) * newHeight * 4);
        for (int y = 0; y < newHeight; ++y) {
            for (int x = 0; x < newWidth; ++x) {
                int sums[4] = {}, count = 0;
                for (int k = 0; k < 4; ++k) {
                    const int sx = std::min(2 * x + (k & 1), width - 1),
                              sy = std::min(2 * y + (k >> 1), height - 1);
                    const std::uint8_t* texel = &texels[(std::size_t(sy) * width + sx) * 4];
                    if (texel[3] <= 7) continue;
                    for (int c = 0; c < 4; ++c) sums[c] += texel[c];
                    ++count;
                }
                for (int c = 0; c < 4 && count; ++c)
                    halved[(std::size_t(y) * newWidth + x) * 4 + c] = ToByte(sums[c] / count);
            }
        }
        texels = std::move(halved);
        width = newWidth;
        height = newHeight;
    }

    std::optional<Image> image = Image::Create(format, width, height, mNumMipLevels >= 2 ? 0 : 1);
    if (!image) return;
    platform::EncodeLevel(texels, image->GetLevel(0), format);
    SetImage(std::move(image));
    if (mbIsMipMapped) GenerateMipMaps();
}

void K3Texture::MakeDerivativeMap(float scale) {
    if (!ConvertFormat(PixelFormat::eA8L8)) return;
    mType = eBumpEnvMap;
    ImageLevel& level = mpImage->GetLevel(0);
    const TexelGrid source = GridOf(level, 2);
    std::vector<std::uint8_t> scratch(level.mBytes.size());
    for (int y = 0; y < level.mHeight; ++y) {
        for (int x = 0; x < level.mWidth; ++x) {
            const int height = source.At(x, y)[0];
            std::uint8_t* out = scratch.data() + std::size_t(y) * level.mPitch + x * 2;
            out[0] = ToByte(128 + TruncateToInt(scale * static_cast<float>(source.At(x + 1, y)[0] - height)));
            out[1] = ToByte(128 + TruncateToInt(scale * static_cast<float>(source.At(x, y - 1)[0] - height)));
        }
    }
    level.mBytes = std::move(scratch);
    mpImage->Touch();
}

bool K3Texture::AlphaToGrey() {
    if (ConvertFormat(PixelFormat::eA8R8G8B8)) {
        for (int i = 0; i < mpImage->GetLevelCount(); ++i) {
            std::vector<std::uint8_t>& bytes = mpImage->GetLevel(i).mBytes;
            for (std::size_t at = 0; at < bytes.size(); at += 4)
                bytes[at] = bytes[at + 1] = bytes[at + 2] = bytes[at + 3];
        }
        mpImage->Touch();
    }
    return true;
}

void K3Texture::ReadPixels(int levelIndex, std::span<std::uint8_t> buffer, int width, int height) const {
    if (!mpImage || levelIndex < 0 || levelIndex >= mpImage->GetLevelCount() || width < 1 || height < 1)
        return;
    const ImageLevel& level = mpImage->GetLevel(levelIndex);
    const std::size_t needed =
        std::size_t(std::max(width, level.mWidth)) * std::max(height, level.mHeight) * 4;
    if (buffer.size() < needed) return;
    // Unscaled: the top left of a larger level, and clear texels beyond a smaller one.
    const std::vector<std::uint8_t> texels = platform::DecodeLevel(level, mpImage->GetFormat());
    const auto rowBytes = std::size_t(width) * 4;
    std::fill_n(buffer.begin(), rowBytes * height, 0);
    const auto copiedBytes = std::size_t(std::min(width, level.mWidth)) * 4;
    for (int y = 0; y < std::min(height, level.mHeight); ++y)
        std::copy_n(&texels[std::size_t(y) * level.mWidth * 4], copiedBytes, &buffer[y * rowBytes]);
}

void K3Texture::Resize(int width, int height) {
    if (!mpImage || (width == mpImage->GetWidth() && height == mpImage->GetHeight())) return;
    std::optional<Image> image =
        Image::Create(mpImage->GetFormat(), width, height, mNumMipLevels >= 2 ? 0 : 1);
    if (!image) return;
    platform::CopyLevel(mpImage->GetLevel(0), mpImage->GetFormat(), {}, image->GetLevel(0),
                        image->GetFormat(), platform::Filter::eTriangle);
    SetImage(std::move(image));
    if (mbIsMipMapped) GenerateMipMaps();
}

std::uint8_t SampleAlphaClamped(int x, int y, int width, int height, const std::uint8_t* pixels, int pitch) {
    return pixels[std::size_t(std::clamp(y, 0, height - 1)) * pitch +
                  std::size_t(std::clamp(x, 0, width - 1)) * 4 + 3];
}

}  // namespace kestrune
