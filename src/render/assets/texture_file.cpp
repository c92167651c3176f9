// A stored texture is its members, then its image as a DDS file behind a length, then the blocks and the
// derived textures that its data-format bits announce: TPL, JPEG, the bump-environment map, the normal map
// and the detail map, in that order. The head of an enciphered image is enciphered.

#include "core/blowfish.h"
#include "core/console.h"
#include "meta/describe.h"
#include "platform/dds.h"
#include "render/assets/texture.h"
#include "resource/handle_object_info.h"

namespace kestrune {

class TextureFile {
public:
    static MetaResult Serialize(K3Texture& texture, MetaStream& stream) {
        const Depth depth;
        if (!stream.Require(depth.mLevel <= kMaxNesting, "Textures are nested too deeply.")) {
            return MetaResult::eFailed;
        }
        TextureFile file(texture, stream);
        file.Run();
        return ToMetaResult(file.mbOk && !stream.HasFailed());
    }

private:
    static constexpr int kMaxNesting = 8;
    static constexpr std::size_t kMaxEnciphered = 2048;

    // Textures nest through their own operation only, on the main thread.
    struct Depth {
        Depth() : mLevel(++gLevel) {}
        ~Depth() { --gLevel; }
        int mLevel;
        static inline int gLevel = 0;
    };

    TextureFile(K3Texture& texture, MetaStream& stream) : mTexture(texture), mStream(stream) {}

    void Run() {
        mbOk &= Succeeded(Meta::Serialize.Default(mTexture, mStream));
        for (K3Texture* derived : {mTexture.mpBumpEnvMap.get(), mTexture.mpNormalMap.get()}) {
            if (derived) derived->mbEmbedMipMaps = mTexture.mbEmbedMipMaps;
        }
        for (const auto& [brightness, map] : mTexture.mDetailMaps)
            map->mbEmbedMipMaps = mTexture.mbEmbedMipMaps;

        if (!mTexture.mbHasTextureData) {
            Log(Channel::kRender, "\"{}\" has no texture data.\n", mTexture.mName);
        } else if (mStream.IsWriting()) {
            WriteImage();
        } else {
            ReadImage();
        }
        SerializeBlock(K3Texture::kTplData, mTexture.mTplData, mTexture.mTplTexutreDataSize);
        SerializeBlock(K3Texture::kJpegData, mTexture.mJpegData, mTexture.mJPEGTextureDataSize);
        SerializeDerived(K3Texture::kBumpEnvMapData, mTexture.mpBumpEnvMap);
        SerializeDerived(K3Texture::kNormalMapData, mTexture.mpNormalMap);
        SerializeDerived(K3Texture::kDetailMapData, mTexture.mDetailMaps[mTexture.mDetailMapBrightness]);
        if (!mTexture.mDetailMaps[mTexture.mDetailMapBrightness]) {
            mTexture.mDetailMaps.erase(mTexture.mDetailMapBrightness);
        }
    }

    [[nodiscard]] bool Has(std::uint32_t bit) const { return mTexture.mTextureDataFormats.Has(bit); }

    static void Encipher(std::vector<std::uint8_t>& payload, bool forward) {
        const WritableByteSpan head =
            std::span(payload).first(std::min(payload.size() / 8 * 8, kMaxEnciphered));
        forward ? GetEngineCipher().Encrypt(head) : GetEngineCipher().Decrypt(head);
    }

    void WriteImage() {
        std::vector<std::uint8_t> payload;
        const platform::Image* image = mTexture.GetImage();
        if (Has(K3Texture::kImageData) && image) {
            payload = mTexture.mbEmbedMipMaps ? platform::WriteDds(*image, true) : WriteTopLevel(*image);
        }
        if (mTexture.mbEncrypted) Encipher(payload, true);
        int size = static_cast<int>(payload.size());
        Meta::Serialize(size, mStream);
        mStream.WriteData(payload);
    }

    static std::vector<std::uint8_t> WriteTopLevel(const platform::Image& image) {
        const int width = std::min(image.GetWidth(), K3Texture::kMaxStoredSize);
        const int height = std::min(image.GetHeight(), K3Texture::kMaxStoredSize);
        if (width == image.GetWidth() && height == image.GetHeight()) return platform::WriteDds(image, false);
        std::optional<platform::Image> capped = platform::Image::Create(image.GetFormat(), width, height, 1);
        platform::CopyLevel(image.GetLevel(0), image.GetFormat(), {}, capped->GetLevel(0),
                            capped->GetFormat(), platform::Filter::eTriangle);
        return platform::WriteDds(*capped, false);
    }

    void ReadImage() {
        mTexture.mpImage.reset();
        int size = 0;
        Meta::Serialize(size, mStream);
        std::vector<std::uint8_t> payload;
        mStream.SerializeBuffer(payload, size);
        if (mStream.HasFailed()) return;
        if (mTexture.mbEncrypted) Encipher(payload, false);

        mTexture.mDeclaredWidth = mTexture.mWidth;
        mTexture.mDeclaredHeight = mTexture.mHeight;
        const std::optional<platform::ImageInfo> info = platform::ReadDdsInfo(payload);
        if (info &&
            (unsigned(info->mWidth) != mTexture.mWidth || unsigned(info->mHeight) != mTexture.mHeight)) {
            Log(Channel::kRender.AtLevel(2),
                "WARNING - Texture image size does not match actual image size in file\n");
            mTexture.mWidth = info->mWidth;
            mTexture.mHeight = info->mHeight;
        }
        if (info) mTexture.mpImage = MakeImage(payload, *info);
        if (mTexture.mpImage) {
            mTexture.mNumMipLevels = mTexture.mpImage->GetLevelCount();
            if (mTexture.mbIsMipMapped && !mTexture.mbEmbedMipMaps) mTexture.GenerateMipMaps();
        }
        mTexture.UpdateDescription();
    }

    // In the format that the members name, or the file's own when they name none that is known.
    std::shared_ptr<platform::Image> MakeImage(const std::vector<std::uint8_t>& payload,
                                               const platform::ImageInfo& info) const {
        const std::optional<platform::Image> stored = platform::ReadDds(payload);
        if (!stored) return nullptr;
        auto format = static_cast<platform::PixelFormat>(mTexture.mD3DFormat);
        if (!platform::IsKnownFormat(format)) format = stored->GetFormat();
        std::optional<platform::Image> image =
            platform::Image::Create(format, info.mWidth, info.mHeight, mTexture.mbIsMipMapped ? 0 : 1);
        if (!image) return nullptr;

        const bool embedded = mTexture.mbEmbedMipMaps;
        const int copied = embedded ? std::min(stored->GetLevelCount(), image->GetLevelCount()) : 1;
        for (int i = 0; i < copied; ++i) {
            platform::CopyLevel(stored->GetLevel(i), stored->GetFormat(), {}, image->GetLevel(i),
                                image->GetFormat(), platform::Filter::eTriangle);
        }
        if (embedded) platform::BoxFilterChain(*image, copied - 1);
        return std::make_shared<platform::Image>(std::move(*image));
    }

    // A block of a size that is not above 0 is absent; one that runs past the stream fails the stream.
    void SerializeBlock(std::uint32_t bit, std::vector<std::uint8_t>& block, int& size) {
        if (!Has(bit) || size <= 0) return;
        mStream.SerializeBuffer(block, size);
        if (mStream.HasFailed()) {
            block.clear();
            size = 0;
        }
    }

    void SerializeDerived(std::uint32_t bit, std::unique_ptr<K3Texture>& derived) {
        if (!Has(bit) || mStream.HasFailed()) return;
        if (mStream.IsReading()) derived = std::make_unique<K3Texture>();
        if (!derived) return mStream.Fail("A derived texture is missing.");
        mbOk &= Succeeded(Meta::Serialize(*derived, mStream));
    }

    K3Texture& mTexture;
    MetaStream& mStream;
    bool mbOk = true;
};

void Describe(TypeBuilder<K3Texture>& type) {
    type.Resource("d3dtx", "D3D Texture File")
        .Member("mName", &K3Texture::mName)
        .Member("mImportName", &K3Texture::mImportName)
        .Member("mbHasTextureData", &K3Texture::mbHasTextureData)
        .Member("mbIsMipMapped", &K3Texture::mbIsMipMapped)
        .Member("mbIsWrapU", &K3Texture::mbIsWrapU)
        .Member("mbIsWrapV", &K3Texture::mbIsWrapV)
        .Member("mbIsFiltered", &K3Texture::mbIsFiltered)
        .Member("mbEmbedMipMaps", &K3Texture::mbEmbedMipMaps)
        .Member("mNumMipLevels", &K3Texture::mNumMipLevels)
        .Member("mD3DFormat", &K3Texture::mD3DFormat)
        .Values({{"D3DFMT_UNKNOWN", 0},
                 {"D3DFMT_R8G8B8", 20},
                 {"D3DFMT_A8R8G8B8", 21},
                 {"D3DFMT_X8R8G8B8", 22},
                 {"D3DFMT_DXT1", int(platform::PixelFormat::eDXT1)},
                 {"D3DFMT_DXT2", int(platform::PixelFormat::eDXT2)},
                 {"D3DFMT_DXT3", int(platform::PixelFormat::eDXT3)},
                 {"D3DFMT_DXT4", int(platform::PixelFormat::eDXT4)},
                 {"D3DFMT_DXT5", int(platform::PixelFormat::eDXT5)}})
        .Member("mWidth", &K3Texture::mWidth)
        .Member("mHeight", &K3Texture::mHeight)
        .Member("mWiiForceWidth", &K3Texture::mWiiForceWidth)
        .Member("mWiiForceHeight", &K3Texture::mWiiForceHeight)
        .Member("mbWiiForceUncompressed", &K3Texture::mbWiiForceUncompressed)
        .Member("mType", &K3Texture::mType)
        .Member("mTextureDataFormats", &K3Texture::mTextureDataFormats)
        .Member("mTplTexutreDataSize", &K3Texture::mTplTexutreDataSize)
        .Member("mJPEGTextureDataSize", &K3Texture::mJPEGTextureDataSize)
        .Member("mAlphaMode", &K3Texture::mAlphaMode)
        .Values({{"eTxAlphaUnkown", -1}, {"eTxNoAlpha", 0}, {"eTxAlphaTest", 1}, {"eTxAlphaBlend", 2}})
        .Member("mWiiTextureFormat", &K3Texture::mWiiTextureFormat)
        .Values({{"eTxWiiFormatDefault", 0}, {"eTxWiiFormatAlphaOnly", 1}, {"eTxWiiFormatRGBA24", 2}})
        .Member("mbAlphaHDR", &K3Texture::mbAlphaHDR)
        .Member("mbEncrypted", &K3Texture::mbEncrypted)
        .Member("mDetailMapBrightness", &K3Texture::mDetailMapBrightness)
        .Member("mNormalMapFmt", &K3Texture::mNormalMapFmt);

    type.On(Meta::Serialize, TextureFile::Serialize)
        .On(Meta::SetObjectName, [](K3Texture& texture, const String& name) { texture.mName = name; })
        .On(Meta::GetLength, [](const K3Texture&, float& length) { length = -1.0f; })
        .On(Meta::PrepareToArchive, Meta::DoNothing)
        .On(Meta::OpenEditor, Meta::DoNothing)
        .On(Meta::AddToCache, Meta::DoNothing);
}

}  // namespace kestrune
