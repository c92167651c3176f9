// The texture resource: an image in main memory with the description that files keep of it, two raw blocks
// that are only carried (TPL and JPEG), and the textures derived from it for the shaders. The image is the
// master copy; a renderer uploads it again after each change. Textures are ".d3dtx" files.
//
// Copies share the image, as holders of one device texture would, and get their own blocks and derived maps.

#pragma once

#include <map>
#include <memory>
#include <span>

#include "core/flags.h"
#include "core/integers.h"
#include "core/math/color.h"
#include "meta/declare.h"
#include "platform/image.h"

namespace kestrune {

class K3Texture {
public:
    using Format = platform::PixelFormat;

    enum Kind : int { eOrdinary = 0, eBlank = 1, eBumpEnvMap = 2, eNormalMap = 3, eRenderTarget = 4 };

    // Bits of mTextureDataFormats: what follows the members in a file.
    enum DataFormat : std::uint32_t {
        kImageData = 0x1,
        kTplData = 0x2,
        kJpegData = 0x4,
        kBumpEnvMapData = 0x8,
        kDetailMapData = 0x10,
        kNormalMapData = 0x20,
    };

    enum AlphaMode : int { eTxAlphaUnkown = -1, eTxNoAlpha = 0, eTxAlphaTest = 1, eTxAlphaBlend = 2 };
    enum GreyMode : int { eGreyUnknown = -1, eColourful = 0, eGrey = 1, eGreyAlpha = 2 };

    // Bit 0 of mNormalMapFmt: the normal map is rebuilt on its next use.
    static constexpr std::uint32_t kRebuildNormalMap = 0x1;

    // Levels below this are scaled down when the top level alone is stored.
    static constexpr int kMaxStoredSize = 4096;

    K3Texture();
    K3Texture(const K3Texture& other);
    K3Texture(K3Texture&& other) noexcept;
    K3Texture& operator=(const K3Texture& other);
    K3Texture& operator=(K3Texture&& other) noexcept;
    ~K3Texture();

    // Making an image. Each but CreateGradient frees what was there and updates the description; none
    // reports an error, but a texture that could not be made has no image.
    void Create(int width, int height, bool withAlpha, bool mipMapped);
    void CreatePlain(int width, int height, Format format);
    void CreateBlank(int width, int height);
    bool CreateRenderTarget(int width, int height, bool withAlpha);
    void CreateSolidColor(const Color& color);
    // Bands for toon shading. It leaves the description alone: it is meant for a fresh texture.
    void CreateGradient(int width, int height, const Color& from, const Color& to, int steps);
    // Every level of the source, in the format, or the source's for eUnknown. Names and the wrap and filter
    // flags stay, and the kind becomes ordinary, as Free leaves them.
    void CopyFrom(const K3Texture& source, Format format);
    void Free();

    // Engine paths. Import reads BMP, PNG, JPEG, TGA and DDS files; SaveToFile writes DDS, every level.
    bool Import(std::string_view path, bool mipMapped, bool compress, bool nonPowerOfTwo);
    bool SaveToFile(std::string_view path) const;

    // The bits of level 0 from the rectangle's corner, or null without an image. Unlock after writing.
    std::uint8_t* Lock(int& pitch, const platform::Rect* rect = nullptr);
    void Unlock(int level = 0);
    [[nodiscard]] bool IsLockHeld() const { return mbLockHeld; }

    [[nodiscard]] unsigned GetLevelCount() const;
    // 0 x 0 for a level that does not exist.
    [[nodiscard]] std::pair<int, int> GetLevelSize(int level) const;
    // Whether the size differs from the one that a stream declared; a texture never read declared 0 x 0.
    [[nodiscard]] bool IsSizeChanged() const;
    [[nodiscard]] bool IsDXTFormat() const;
    [[nodiscard]] unsigned GetDeclaredWidth() const { return mDeclaredWidth; }
    [[nodiscard]] unsigned GetDeclaredHeight() const { return mDeclaredHeight; }

    // The members that describe the image, from the image.
    void UpdateDescription();
    bool ConvertFormat(Format format);
    // Every level below the first, from the first, with the box filter.
    void GenerateMipMaps();

    // Derived maps, made once and kept; a texture without an image gives a map without one.
    K3Texture* GetNormalMap(float unused = 0.0f);
    K3Texture* GetBumpEnvMap();
    K3Texture* GetDetailMap(float brightness);
    [[nodiscard]] const K3Texture* FindDetailMap(float brightness) const;

    // These convert the texture itself.
    void SetupNormalMap();
    void SetupBumpEnvMap();
    void SetupDetailMap(float brightness);
    // The lookup ramp of bump lighting. False when the texture is one already.
    bool SetupBumpLookup(int width, int height);

    // Analyses, cached once computed. -1 without an image.
    int GetAlphaMode();
    int GetGreyMode();

    void CompressToDXT();
    // The last presented frame, cropped to 4:3 and scaled to 256 x 256, in DXT1. Unchanged without one.
    void GrabScreen();
    // Every visible alpha becomes 127, once.
    void SetAlphaHDR();

    // Further image operations on A8R8G8B8 texels.
    void Blur(float amount);
    void BleedIntoTransparent();
    void Downsample(int maxWidth, int maxHeight);
    void MakeDerivativeMap(float scale);
    bool AlphaToGrey();
    // Rows of width x 4 bytes, in A8R8G8B8: the level unscaled, its top left or with clear texels beyond it.
    // Nothing when the buffer is too small for the rows or for the level.
    void ReadPixels(int level, std::span<std::uint8_t> buffer, int width, int height) const;
    void Resize(int width, int height);

    [[nodiscard]] platform::Image* GetImage() { return mpImage.get(); }
    [[nodiscard]] const platform::Image* GetImage() const { return mpImage.get(); }
    [[nodiscard]] std::span<const std::uint8_t> GetTplData() const { return mTplData; }
    [[nodiscard]] std::span<const std::uint8_t> GetJpegData() const { return mJpegData; }
    void SetTplData(std::vector<std::uint8_t> data);
    void SetJpegData(std::vector<std::uint8_t> data);
    [[nodiscard]] K3Texture* GetBuiltNormalMap() const { return mpNormalMap.get(); }
    [[nodiscard]] K3Texture* GetBuiltBumpEnvMap() const { return mpBumpEnvMap.get(); }

    String mName;
    String mImportName;
    bool mbHasTextureData = false;
    bool mbIsMipMapped = true;
    bool mbIsWrapU = true;
    bool mbIsWrapV = true;
    bool mbIsFiltered = true;
    bool mbEmbedMipMaps = false;
    unsigned mNumMipLevels = 0;
    int mD3DFormat = 0;
    unsigned mWidth = 0;
    unsigned mHeight = 0;
    unsigned mWiiForceWidth = 0;
    unsigned mWiiForceHeight = 0;
    bool mbWiiForceUncompressed = false;
    int mType = eOrdinary;
    Flags mTextureDataFormats = kImageData;
    int mTplTexutreDataSize = 0;
    int mJPEGTextureDataSize = 0;
    int mAlphaMode = eTxAlphaUnkown;
    int mWiiTextureFormat = 0;
    bool mbAlphaHDR = false;
    bool mbEncrypted = false;
    float mDetailMapBrightness = 0.0f;
    ULong mNormalMapFmt = kRebuildNormalMap;

private:
    friend class TextureFile;

    [[nodiscard]] Format GetFormat() const;
    // Replaces the image, and the description with it.
    void SetImage(std::optional<platform::Image> image);
    void MakeImage(Format format, int width, int height, int levels, int kind);
    void RemoveDerivedMaps();
    // Runs on level 0 as A8R8G8B8 texels, and writes them back.
    template <class Edit>
    void EditTexels(Edit edit);

    std::shared_ptr<platform::Image> mpImage;
    bool mbLockHeld = false;
    unsigned mDeclaredWidth = 0;
    unsigned mDeclaredHeight = 0;
    std::vector<std::uint8_t> mTplData;
    std::vector<std::uint8_t> mJpegData;
    std::unique_ptr<K3Texture> mpNormalMap;
    std::unique_ptr<K3Texture> mpBumpEnvMap;
    std::map<float, std::unique_ptr<K3Texture>> mDetailMaps;
    int mGreyMode = eGreyUnknown;
};

KESTRUNE_REFLECT(class, K3Texture);

// The alpha of the texel nearest to (x, y) inside a block of 32-bit texels.
[[nodiscard]] std::uint8_t SampleAlphaClamped(int x, int y, int width, int height, const std::uint8_t* pixels,
                                              int pitch);

}  // namespace kestrune
