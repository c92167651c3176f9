#include "render/assets/texture.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/math/scalar.h"
#include "platform/image_file.h"
#include "render/render_caps.h"
#include "render/render_device.h"

namespace kestrune {

using platform::Filter;
using platform::Image;
using platform::PixelFormat;

RenderCaps& GetRenderCaps() {
    static RenderCaps caps;
    return caps;
}

K3Texture::K3Texture() = default;

K3Texture::K3Texture(const K3Texture& other)
    : mName(other.mName),
      mImportName(other.mImportName),
      mbHasTextureData(other.mbHasTextureData),
      mbIsMipMapped(other.mbIsMipMapped),
      mbIsWrapU(other.mbIsWrapU),
      mbIsWrapV(other.mbIsWrapV),
      mbIsFiltered(other.mbIsFiltered),
      mbEmbedMipMaps(other.mbEmbedMipMaps),
      mNumMipLevels(other.mNumMipLevels),
      mD3DFormat(other.mD3DFormat),
      mWidth(other.mWidth),
      mHeight(other.mHeight),
      mWiiForceWidth(other.mWiiForceWidth),
      mWiiForceHeight(other.mWiiForceHeight),
      mbWiiForceUncompressed(other.mbWiiForceUncompressed),
      mType(other.mType),
      mTextureDataFormats(other.mTextureDataFormats),
      mTplTexutreDataSize(other.mTplTexutreDataSize),
      mJPEGTextureDataSize(other.mJPEGTextureDataSize),
      mAlphaMode(other.mAlphaMode),
      mWiiTextureFormat(other.mWiiTextureFormat),
      mbAlphaHDR(other.mbAlphaHDR),
      mbEncrypted(other.mbEncrypted),
      mDetailMapBrightness(other.mDetailMapBrightness),
      mNormalMapFmt(other.mNormalMapFmt),
      mpImage(other.mpImage),
      mDeclaredWidth(other.mDeclaredWidth),
      mDeclaredHeight(other.mDeclaredHeight),
      mTplData(other.mTplData),
      mJpegData(other.mJpegData),
      mGreyMode(other.mGreyMode) {
    if (other.mpNormalMap) mpNormalMap = std::make_unique<K3Texture>(*other.mpNormalMap);
    if (other.mpBumpEnvMap) mpBumpEnvMap = std::make_unique<K3Texture>(*other.mpBumpEnvMap);
    for (const auto& [brightness, map] : other.mDetailMaps)
        mDetailMaps[brightness] = std::make_unique<K3Texture>(*map);
}

K3Texture::K3Texture(K3Texture&& other) noexcept = default;

K3Texture& K3Texture::operator=(const K3Texture& other) {
    if (this != &other) *this = K3Texture(other);
    return *this;
}

K3Texture& K3Texture::operator=(K3Texture&& other) noexcept = default;

K3Texture::~K3Texture() {
    RenderDevice::Forget(*this);
    Free();
}

PixelFormat K3Texture::GetFormat() const {
    return mpImage ? mpImage->GetFormat() : PixelFormat::eUnknown;
}

void K3Texture::RemoveDerivedMaps() {
    mpBumpEnvMap.reset();
    mpNormalMap.reset();
    mDetailMaps.clear();
}

void K3Texture::Free() {
    if (mpImage) {
        if (mpImage.use_count() == 1)
            Log(Channel::kRender.AtLevel(2), "K3Texture::Free: Released \"{}\"\n", mName);
        mpImage.reset();
    }
    if (!mTplData.empty()) {
        mTplData.clear();
        mTplTexutreDataSize = 0;
    }
    if (!mJpegData.empty()) {
        mJpegData.clear();
        mJPEGTextureDataSize = 0;
    }
    RemoveDerivedMaps();
    mbHasTextureData = false;
    mTextureDataFormats = 0;
    mNumMipLevels = 0;
    mD3DFormat = 0;
    mWidth = mHeight = 0;
    mType = eOrdinary;
    mbAlphaHDR = false;
    mbLockHeld = false;
}

void K3Texture::SetImage(std::optional<Image> image) {
    mpImage = image ? std::make_shared<Image>(std::move(*image)) : nullptr;
    UpdateDescription();
}

void K3Texture::MakeImage(Format format, int width, int height, int levels, int kind) {
    Free();
    mpImage = nullptr;
    if (std::optional<Image> image = Image::Create(format, width, height, levels)) {
        mpImage = std::make_shared<Image>(std::move(*image));
    }
    mType = kind;
    UpdateDescription();
}

void K3Texture::Create(int width, int height, bool withAlpha, bool mipMapped) {
    MakeImage(withAlpha ? PixelFormat::eA8R8G8B8 : PixelFormat::eR8G8B8, width, height, mipMapped ? 0 : 1,
              eOrdinary);
}

void K3Texture::CreatePlain(int width, int height, Format format) {
    MakeImage(format, width, height, 1, eOrdinary);
}

// A new image is zero already.
void K3Texture::CreateBlank(int width, int height) {
    MakeImage(PixelFormat::eA8R8G8B8, width, height, 1, eBlank);
}

bool K3Texture::CreateRenderTarget(int width, int height, bool withAlpha) {
    MakeImage(withAlpha ? PixelFormat::eA8R8G8B8 : PixelFormat::eX8R8G8B8, width, height, 1, eRenderTarget);
    return true;
}

void K3Texture::CreateSolidColor(const Color& color) {
    constexpr int kSize = 4;
    MakeImage(PixelFormat::eR8G8B8, kSize, kSize, 1, eOrdinary);
    if (!mpImage) return;

    const auto scaled = [](float component) {
        return static_cast<std::uint8_t>(TruncateToInt(component * 254.0f));
    };
    const std::uint8_t r = scaled(color.r), g = scaled(color.g), b = scaled(color.b);
    const PixelFormat format = GetFormat();
    const bool redFirst = format == PixelFormat::eA8B8G8R8 || format == PixelFormat::eX8B8G8R8;
    const int size = platform::GetElementSize(format);
    int pitch = 0;
    std::uint8_t* bits = Lock(pitch);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            std::uint8_t* texel = bits + y * pitch + x * size;
            texel[0] = redFirst ? r : b;
            texel[1] = g;
            texel[2] = redFirst ? b : r;
        }
    }
    Unlock();
}

void K3Texture::CreateGradient(int width, int height, const Color& from, const Color& to, int steps) {
    if (steps <= 0 || steps > width) return;
    std::optional<Image> image = Image::Create(PixelFormat::eA8R8G8B8, width, height, 1);
    if (!image) return Free();
    mpImage = std::make_shared<Image>(std::move(*image));

    // With one step, the ramp is the first colour alone.
    const float share = steps > 1 ? 1.0f / static_cast<float>(steps - 1) : 0.0f;
    const Color step = (to - from) * share;
    const int band = (width + steps - 1) / steps;
    int pitch = 0;
    std::uint8_t* bits = Lock(pitch);
    const auto byte = [](float component) {
        return static_cast<std::uint8_t>(std::clamp(TruncateToInt(component * 255.0f), 0, 255));
    };
    for (int y = 0; y < height; ++y) {
        Color colour = from;
        std::uint8_t* texel = bits + y * pitch;
        for (int n = 1; n <= width; ++n, texel += 4) {
            texel[0] = byte(colour.b);
            texel[1] = byte(colour.g);
            texel[2] = byte(colour.r);
            texel[3] = 255;
            if (n % band == 0) colour = colour + step;
        }
    }
    Unlock();
}

void K3Texture::CopyFrom(const K3Texture& source, Format format) {
    // The source may be this texture's own derived map, which Free would destroy.
    const std::shared_ptr<Image> image = source.mpImage;
    Free();
    if (image)
        SetImage(
            platform::ConvertImage(*image, format == PixelFormat::eUnknown ? image->GetFormat() : format));
}

bool K3Texture::Import(std::string_view path, bool mipMapped, bool compress, bool nonPowerOfTwo) {
    Free();
    mImportName = String(path);
    const std::size_t dot = path.rfind('.');
    const std::optional<platform::ImageFileType> type =
        platform::ImageFileTypeOf(dot == path.npos ? std::string_view() : path.substr(dot + 1));
    std::optional<platform::LoadedImage> loaded = type ? platform::LoadImageFile(path, *type) : std::nullopt;
    if (!loaded) {
        Log(Channel::kRender.AtLevel(1), "Failed to load texture \"{}\"\n", path);
        return false;
    }

    const Image& file = loaded->mImage;
    const int width = nonPowerOfTwo ? file.GetWidth() : platform::RoundUpToPowerOfTwo(file.GetWidth());
    const int height = nonPowerOfTwo ? file.GetHeight() : platform::RoundUpToPowerOfTwo(file.GetHeight());
    std::optional<Image> image = Image::Create(loaded->mFileFormat, width, height, mipMapped ? 0 : 1);
    if (!image) {
        Log(Channel::kRender.AtLevel(1), "Failed to load texture \"{}\"\n", path);
        return false;
    }
    platform::CopyLevel(file.GetLevel(0), file.GetFormat(), {}, image->GetLevel(0), image->GetFormat(),
                        Filter::eLinear);
    // The file's own levels are kept where they fit; the missing ones are made from the last of them.
    const bool keepsChain =
        width == file.GetWidth() && height == file.GetHeight() && file.GetFormat() == image->GetFormat();
    const int kept = keepsChain ? std::min(file.GetLevelCount(), image->GetLevelCount()) : 1;
    for (int i = 1; i < kept; ++i) image->GetLevel(i) = file.GetLevel(i);
    platform::BoxFilterChain(*image, kept - 1);
    SetImage(std::move(image));

    if (compress) CompressToDXT();
    mType = eOrdinary;
    UpdateDescription();
    return true;
}

bool K3Texture::SaveToFile(std::string_view path) const {
    return mpImage && platform::SaveImageFile(path, *mpImage, platform::ImageFileType::eDds);
}

std::uint8_t* K3Texture::Lock(int& pitch, const platform::Rect* rect) {
    if (!mpImage) return nullptr;
    platform::ImageLevel& level = mpImage->GetLevel(0);
    pitch = level.mPitch;
    mbLockHeld = true;
    if (!rect) return level.mBytes.data();
    const int left = std::clamp(rect->mLeft, 0, level.mWidth - 1),
              top = std::clamp(rect->mTop, 0, level.mHeight - 1);
    const bool blocks = platform::IsBlockCompressed(mpImage->GetFormat());
    return level.mBytes.data() + std::size_t(blocks ? top / 4 : top) * pitch +
           std::size_t(blocks ? left / 4 : left) * platform::GetElementSize(mpImage->GetFormat());
}

void K3Texture::Unlock(int) {
    if (mpImage) mpImage->Touch();
    mbLockHeld = false;
}

unsigned K3Texture::GetLevelCount() const {
    return mpImage ? mpImage->GetLevelCount() : 0;
}

std::pair<int, int> K3Texture::GetLevelSize(int level) const {
    if (!mpImage || level < 0 || level >= mpImage->GetLevelCount()) return {0, 0};
    return {mpImage->GetLevel(level).mWidth, mpImage->GetLevel(level).mHeight};
}

bool K3Texture::IsSizeChanged() const {
    return mWidth != mDeclaredWidth || mHeight != mDeclaredHeight;
}

bool K3Texture::IsDXTFormat() const {
    const auto format = static_cast<PixelFormat>(mD3DFormat);
    return format >= PixelFormat::eDXT1 && format <= PixelFormat::eDXT5;
}

void K3Texture::UpdateDescription() {
    if (!mpImage) {
        mbHasTextureData = false;
        return;
    }
    mTextureDataFormats.Set(kImageData);
    mbHasTextureData = true;
    mD3DFormat = static_cast<int>(mpImage->GetFormat());
    mWidth = mpImage->GetWidth();
    mHeight = mpImage->GetHeight();
    mNumMipLevels = mpImage->GetLevelCount();
    mbIsMipMapped = mNumMipLevels > 1;
}

bool K3Texture::ConvertFormat(Format format) {
    if (!mpImage) return false;
    if (mpImage->GetFormat() == format) return true;
    std::optional<Image> converted = platform::ConvertImage(*mpImage, format);
    if (!converted) return false;
    SetImage(std::move(converted));
    return true;
}

void K3Texture::GenerateMipMaps() {
    if (!mpImage) return;
    platform::BoxFilterChain(*mpImage);
    mNumMipLevels = mpImage->GetLevelCount();
    mbIsMipMapped = mNumMipLevels > 1;
}

void K3Texture::SetTplData(std::vector<std::uint8_t> data) {
    mTplTexutreDataSize = static_cast<int>(data.size());
    mTextureDataFormats.Set(kTplData, !data.empty());
    mTplData = std::move(data);
}

void K3Texture::SetJpegData(std::vector<std::uint8_t> data) {
    mJPEGTextureDataSize = static_cast<int>(data.size());
    mTextureDataFormats.Set(kJpegData, !data.empty());
    mJpegData = std::move(data);
}

}  // namespace kestrune
