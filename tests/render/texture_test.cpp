#include "core/blowfish.h"
#include "platform/dds.h"
#include "platform/image_file.h"
#include "render/render_fixture.h"

namespace kestrune {
namespace {

using platform::PixelFormat;

class Textures : public RenderFixture {};

Texel Checker(int x, int y) {
    return {std::uint8_t(x * 30), std::uint8_t(y * 30), std::uint8_t((x + y) % 2 ? 200 : 20), 255};
}

// Where the image of the outermost texture starts: its length is the first field of that value.
std::size_t PayloadOffset(const Bytes& body, std::size_t payloadSize) {
    for (std::size_t at = 0; at + 4 + payloadSize <= body.size(); ++at) {
        if (LoadBytes<std::uint32_t>(body.data() + at) == payloadSize) return at + 4;
    }
    return body.size();
}

TEST_F(Textures, AnEncipheredTextureWithEveryBlockComesBackWhole) {
    K3Texture texture = MakeTexture(8, 8, Checker, PixelFormat::eA8R8G8B8, true);
    texture.mName = "checker.d3dtx";
    texture.mbEncrypted = true;
    texture.SetTplData({1, 2, 3, 4, 5});
    ASSERT_TRUE(texture.GetBumpEnvMap() && texture.GetNormalMap() && texture.GetDetailMap(0.5f));
    ASSERT_EQ(texture.mTextureDataFormats.Get(), 0x3Bu);

    const Bytes body = WriteBody(RefTo(texture));
    const std::size_t payload = PayloadOffset(body, 384);
    ASSERT_LT(payload, body.size()) << "The image is a DDS file of 384 bytes, enciphered whole.";
    Bytes plain(body.begin() + payload, body.begin() + payload + 384);
    EXPECT_FALSE(platform::IsDdsFile(plain));
    GetEngineCipher().Decrypt(plain);
    EXPECT_EQ(plain, platform::WriteDds(*texture.GetImage(), false));

    K3Texture readBack;
    ASSERT_TRUE(RoundTrip(texture, readBack));
    EXPECT_EQ(readBack.GetLevelCount(), 4u);
    EXPECT_FALSE(readBack.IsSizeChanged());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) ASSERT_EQ(TexelAt(readBack, x, y), Checker(x, y));
    }
    EXPECT_EQ(std::vector(readBack.GetTplData().begin(), readBack.GetTplData().end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    ASSERT_TRUE(readBack.GetBuiltBumpEnvMap() && readBack.GetBuiltNormalMap() &&
                readBack.FindDetailMap(0.5f));
    EXPECT_EQ(readBack.GetBuiltNormalMap()->mType, K3Texture::eNormalMap);
    EXPECT_EQ(readBack.GetBuiltBumpEnvMap()->mType, K3Texture::eBumpEnvMap);
    EXPECT_EQ(TexelAt(*readBack.FindDetailMap(0.5f), 3, 3), TexelAt(*texture.GetDetailMap(0.5f), 3, 3));
    EXPECT_EQ(WriteBody(RefTo(readBack)), body);

    // The nested textures follow in the order bump-environment, normal, detail.
    const Bytes bump = WriteBody(RefTo(*texture.GetBuiltBumpEnvMap()));
    const Bytes normal = WriteBody(RefTo(*texture.GetBuiltNormalMap()));
    const auto at = [&](const Bytes& part) {
        return std::search(body.begin(), body.end(), part.begin(), part.end()) - body.begin();
    };
    EXPECT_LT(at(bump), at(normal));
    EXPECT_LT(at(normal), std::ssize(body));
}

TEST_F(Textures, OnlyTheHeadOfALongImageIsEnciphered) {
    K3Texture texture = MakeTexture(16, 8, Checker);  // 128 + 512 bytes.
    K3Texture large = MakeTexture(32, 16, Checker);   // 128 + 2048 bytes.
    for (K3Texture* each : {&texture, &large}) each->mbEncrypted = true;
    const Bytes body = WriteBody(RefTo(large));
    const std::size_t payload = PayloadOffset(body, 2176);
    ASSERT_LT(payload, body.size());
    const Bytes dds = platform::WriteDds(*large.GetImage(), false);
    EXPECT_TRUE(std::equal(dds.begin() + 2048, dds.end(), body.begin() + payload + 2048));
    EXPECT_FALSE(std::equal(dds.begin(), dds.begin() + 8, body.begin() + payload));
    K3Texture readBack;
    ASSERT_TRUE(RoundTrip(large, readBack));
    EXPECT_EQ(TexelAt(readBack, 31, 15), Checker(31, 15));

    // Of an image whose size is no multiple of the cipher's block, the whole blocks are enciphered.
    K3Texture odd = MakeTexture(3, 1, Checker, PixelFormat::eR8G8B8);
    odd.mbEncrypted = true;
    Bytes oddDds = platform::WriteDds(*odd.GetImage(), false);
    ASSERT_NE(oddDds.size() % 8, 0u);
    const Bytes oddBody = WriteBody(RefTo(odd));
    const std::size_t oddPayload = PayloadOffset(oddBody, oddDds.size());
    ASSERT_LT(oddPayload, oddBody.size());
    GetEngineCipher().EncryptWholeBlocks(oddDds);
    EXPECT_TRUE(std::equal(oddDds.begin(), oddDds.end(), oddBody.begin() + oddPayload));
}

// An image stored without its chain is at most 4096 texels each way. A reader takes its size from the image
// and its format from the members.
TEST_F(Textures, TheStoredImageGivesTheSizeAndTheMembersTheFormat) {
    for (const auto& [width, height] : {std::pair(8192, 2), std::pair(2, 8192)}) {
        K3Texture texture = MakeTexture(width, height, Checker);
        texture.mD3DFormat = int(PixelFormat::eX8R8G8B8);
        K3Texture readBack;
        ASSERT_TRUE(RoundTrip(texture, readBack));
        EXPECT_EQ(readBack.GetLevelSize(0), std::pair(std::min(width, 4096), std::min(height, 4096)));
        EXPECT_TRUE(readBack.IsSizeChanged());
        EXPECT_TRUE(Logged("WARNING - Texture image size does not match actual image size in file"));
        EXPECT_EQ(readBack.GetImage()->GetFormat(), PixelFormat::eX8R8G8B8);
        mConsole.Clear();
    }
}

TEST_F(Textures, ATextureWithoutAnImageKeepsItsBlocks) {
    K3Texture empty;
    empty.mName = "empty.d3dtx";
    empty.mTextureDataFormats = K3Texture::kJpegData;
    empty.SetJpegData({9, 8, 7});
    K3Texture readBack;
    ASSERT_TRUE(RoundTrip(empty, readBack));
    EXPECT_TRUE(Logged("\"empty.d3dtx\" has no texture data."));
    EXPECT_FALSE(readBack.GetImage());
    EXPECT_EQ(readBack.GetJpegData().size(), 3u);

    // An image whose data bit is clear is stored as a length of 0.
    K3Texture unstored = MakeTexture(4, 4, Checker);
    unstored.mTextureDataFormats.Clear(K3Texture::kImageData);
    ASSERT_TRUE(RoundTrip(unstored, readBack = K3Texture()));
    EXPECT_FALSE(readBack.mbHasTextureData);
    EXPECT_EQ(readBack.mWidth, 4u);
}

TEST_F(Textures, DamagedSizesAndDeepNestingFailTheRead) {
    K3Texture texture = MakeTexture(4, 4, Checker);
    texture.SetTplData({1, 2, 3});
    const Bytes file = WriteStreamFile(RefTo(texture));
    const Bytes body = WriteBody(RefTo(texture));
    const std::size_t payload = PayloadOffset(body, 128 + 64);
    for (const std::uint32_t size : {0xFFFFFFFFu, 0x7FFFFFF0u, 190u}) {
        Bytes damaged = file;
        StoreBytes(damaged.data() + (file.size() - body.size()) + payload - 4, size);
        K3Texture readBack;
        EXPECT_FALSE(ReadStreamFile(RefTo(readBack), damaged)) << size;
    }
    Bytes truncated(file.begin(), file.end() - 2);
    K3Texture readBack;
    EXPECT_FALSE(ReadStreamFile(RefTo(readBack), truncated));

    K3Texture nested;
    K3Texture* inner = &nested;
    for (int depth = 0; depth < 9; ++depth) {
        inner->mTextureDataFormats = K3Texture::kNormalMapData;
        inner = inner->GetNormalMap();
    }
    EXPECT_FALSE(RoundTrip(nested, readBack));
}

// A chain that stops short, stored whole or imported from a DDS file, keeps its levels; only the missing ones
// are made, from the last that is there.
TEST_F(Textures, AChainThatStopsShortKeepsItsLevelsAndMakesTheRest) {
    platform::Image stored = *platform::Image::Create(PixelFormat::eA8R8G8B8, 8, 4, 2);
    std::ranges::fill(stored.GetLevel(1).mBytes, 255);
    ASSERT_TRUE(platform::SaveImageFile(mGame.PathOf("short.dds"), stored, platform::ImageFileType::eDds));
    K3Texture imported;
    ASSERT_TRUE(imported.Import(mGame.PathOf("short.dds"), true, false, true));
    K3Texture texture = MakeTexture(8, 4, Checker);
    *texture.GetImage() = stored;
    texture.UpdateDescription();
    texture.mbEmbedMipMaps = true;
    K3Texture readBack;
    ASSERT_TRUE(RoundTrip(texture, readBack));
    for (const K3Texture* loaded : {&imported, &readBack}) {
        ASSERT_EQ(loaded->GetLevelCount(), 4u);
        EXPECT_EQ(TexelAt(*loaded, 0, 0, 0), (Texel{0, 0, 0, 0}));
        for (int level = 1; level < 4; ++level)
            EXPECT_EQ(TexelAt(*loaded, 0, 0, level), (Texel{255, 255, 255, 255}));
    }
}

TEST_F(Textures, ImportReadsImageFilesAndRefusesTheRest) {
    const platform::Image image = *MakeTexture(6, 5, Checker).GetImage();
    ASSERT_TRUE(platform::SaveImageFile(mGame.PathOf("picture.png"), image, platform::ImageFileType::ePng));
    K3Texture texture;
    ASSERT_TRUE(texture.Import(mGame.PathOf("picture.png"), true, false, false));
    EXPECT_EQ(texture.GetLevelSize(0), std::pair(8, 8));
    EXPECT_EQ(texture.GetLevelCount(), 4u);
    ASSERT_TRUE(texture.Import(mGame.PathOf("picture.png"), false, true, true));
    EXPECT_EQ(texture.GetLevelSize(0), std::pair(6, 5));
    // The file has an alpha channel, so it becomes DXT5 although it is opaque.
    EXPECT_EQ(texture.mD3DFormat, int(PixelFormat::eDXT5));

    for (const char* name : {"picture.TIF", "missing.png"}) {
        mConsole.Clear();
        EXPECT_FALSE(texture.Import(mGame.PathOf(name), true, true, false));
        EXPECT_TRUE(Logged("Failed to load texture")) << name;
        EXPECT_FALSE(texture.mbHasTextureData);
    }
    EXPECT_TRUE(texture.mImportName.EndsWith("missing.png"));
}

TEST_F(Textures, SolidColoursGradientsAndRelease) {
    K3Texture white;
    white.CreateSolidColor({1, 1, 1, 1});
    EXPECT_EQ(white.mD3DFormat, int(PixelFormat::eX8R8G8B8));
    EXPECT_EQ(TexelAt(white, 3, 3), (Texel{254, 254, 254, 255}));
    K3Texture grey;
    grey.CreateSolidColor({0.5f, 0.5f, 0.5f, 1});
    EXPECT_EQ(TexelAt(grey, 0, 0)[0], 127);

    K3Texture ramp;
    ramp.CreateGradient(10, 2, {0, 0, 0, 1}, {1, 1, 1, 1}, 3);
    std::vector<int> reds;
    for (int x = 0; x < 10; ++x) reds.push_back(TexelAt(ramp, x, 1)[2]);
    EXPECT_EQ(reds, (std::vector<int>{0, 0, 0, 0, 127, 127, 127, 127, 255, 255}));
    EXPECT_FALSE(ramp.mbHasTextureData);

    K3Texture shared = white;
    white.mName = "white";
    white.Free();
    EXPECT_FALSE(Logged("Released"));
    shared.mName = "shared";
    shared.Free();
    EXPECT_TRUE(Logged("K3Texture::Free: Released \"shared\""));
    EXPECT_TRUE(shared.IsSizeChanged() == false && !shared.GetImage());
}

// A lock of a rectangle gives the bits at its top left corner, held within the level, and of a compressed
// format the block that holds it; every lock marks the texture locked until it is let go.
TEST_F(Textures, ALockOfARectangleStartsAtItsCorner) {
    struct Case {
        PixelFormat mFormat;
        platform::Rect mRect;
        std::size_t mOffset;
    };
    // 8 x 8 texels: 32 bytes a row of A8R8G8B8, and 16 a row of two DXT1 blocks of eight bytes each.
    const Case cases[] = {
        {PixelFormat::eA8R8G8B8, {.mLeft = 2, .mTop = 3, .mRight = 4, .mBottom = 4}, 3 * 32 + 2 * 4},
        {PixelFormat::eA8R8G8B8, {.mLeft = -5, .mTop = 20, .mRight = 30, .mBottom = 30}, 7 * 32},
        {PixelFormat::eDXT1, {.mLeft = 5, .mTop = 6, .mRight = 8, .mBottom = 8}, 16 + 8},
    };
    for (const Case& test : cases) {
        K3Texture texture = MakeTexture(8, 8, Checker, test.mFormat);
        int pitch = 0;
        const std::uint8_t* bits = texture.Lock(pitch, &test.mRect);
        EXPECT_TRUE(texture.IsLockHeld());
        texture.Unlock(0);
        EXPECT_FALSE(texture.IsLockHeld());
        EXPECT_EQ(pitch, test.mFormat == PixelFormat::eDXT1 ? 16 : 32);
        EXPECT_EQ(bits - texture.GetImage()->GetLevel(0).mBytes.data(), std::ptrdiff_t(test.mOffset))
            << test.mRect.mLeft << ", " << test.mRect.mTop;
    }
    int pitch = 0;
    EXPECT_EQ(K3Texture().Lock(pitch, nullptr), nullptr);
}

}  // namespace
}  // namespace kestrune
