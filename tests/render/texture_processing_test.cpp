#include "platform/presented_frame.h"
#include "render/render_fixture.h"

namespace kestrune {
namespace {

using platform::PixelFormat;

class TextureProcessing : public RenderFixture {};

TexelFunction Alpha(std::function<int(int x, int y)> alpha) {
    return [alpha](int x, int y) { return Texel{100, 100, 100, std::uint8_t(alpha(x, y))}; };
}

TEST_F(TextureProcessing, AlphaModesFollowTheAlphaChannel) {
    struct Case {
        const char* mName;
        TexelFunction mTexels;
        PixelFormat mFormat;
        int mMode;
    };
    const Case cases[] = {
        {"opaque", Alpha([](int, int) { return 255; }), PixelFormat::eA8R8G8B8, K3Texture::eTxNoAlpha},
        {"halves", Alpha([](int x, int) { return x < 32 ? 0 : 255; }), PixelFormat::eA8R8G8B8,
         K3Texture::eTxAlphaTest},
        {"uniform", Alpha([](int, int) { return 128; }), PixelFormat::eA8R8G8B8, K3Texture::eTxAlphaBlend},
        {"gradient", Alpha([](int x, int) { return x * 4; }), PixelFormat::eA8L8, K3Texture::eTxAlphaBlend},
        {"compressed", Alpha([](int x, int) { return x < 32 ? 0 : 255; }), PixelFormat::eDXT5,
         K3Texture::eTxAlphaTest},
    };
    for (const Case& test : cases) {
        K3Texture texture = MakeTexture(64, 64, test.mTexels, test.mFormat);
        EXPECT_EQ(texture.GetAlphaMode(), test.mMode) << test.mName;
        EXPECT_EQ(texture.mAlphaMode, test.mMode) << test.mName;
    }
    K3Texture opaque = MakeTexture(8, 8, Alpha([](int, int) { return 0; }), PixelFormat::eDXT1);
    EXPECT_EQ(opaque.GetAlphaMode(), K3Texture::eTxNoAlpha);
    EXPECT_EQ(opaque.mAlphaMode, K3Texture::eTxAlphaUnkown);
    EXPECT_EQ(K3Texture().GetAlphaMode(), K3Texture::eTxAlphaUnkown);
}

TEST_F(TextureProcessing, CompressionFollowsTheFormatAndTheAlpha) {
    const auto compressed = [](PixelFormat format, int alpha) {
        K3Texture texture =
            MakeTexture(8, 8, Alpha([alpha](int x, int) { return x < 4 ? alpha : 255; }), format);
        texture.CompressToDXT();
        return static_cast<PixelFormat>(texture.mD3DFormat);
    };
    EXPECT_EQ(compressed(PixelFormat::eA8, 255), PixelFormat::eDXT1);
    EXPECT_EQ(compressed(PixelFormat::eA8, 0), PixelFormat::eDXT5);
    EXPECT_EQ(compressed(PixelFormat::eA8R8G8B8, 255), PixelFormat::eDXT5);
    EXPECT_EQ(compressed(PixelFormat::eX8R8G8B8, 255), PixelFormat::eDXT1);
    EXPECT_EQ(compressed(PixelFormat::eV8U8, 255), PixelFormat::eV8U8);
}

TEST_F(TextureProcessing, DerivedMapsOfAFlatImage) {
    K3Texture flat = MakeTexture(
        4, 1,
        [](int, int) {
            return Texel{90, 90, 90, 77};
        },
        PixelFormat::eA8R8G8B8, true);
    K3Texture* normal = flat.GetNormalMap();
    EXPECT_EQ(TexelAt(*normal, 3, 0), (Texel{254, 127, 77, 127}));
    EXPECT_EQ(flat.GetNormalMap(), normal);

    GetRenderCaps().mBumpEnvFormat = PixelFormat::eV8U8;
    const K3Texture* bump = flat.GetBumpEnvMap();
    EXPECT_EQ(bump->mD3DFormat, int(PixelFormat::eV8U8));
    EXPECT_EQ(bump->GetImage()->GetLevel(0).mBytes, std::vector<std::uint8_t>(8, 0));

    K3Texture* detail = flat.GetDetailMap(1.0f);
    EXPECT_EQ(flat.GetDetailMap(1.0f), detail);
    EXPECT_NE(flat.GetDetailMap(0.5f), detail);
    EXPECT_EQ(flat.mDetailMapBrightness, 0.5f);

    // A texture whose darkest texel is bright has nothing to stretch.
    K3Texture bright = MakeTexture(2, 2, [](int, int) { return Texel{200, 220, 240, 255}; });
    bright.SetupDetailMap(0.5f);
    EXPECT_EQ(TexelAt(bright, 1, 1), (Texel{255, 255, 255, 255}));

    K3Texture ramp;
    ASSERT_TRUE(ramp.SetupBumpLookup(256, 1));
    EXPECT_EQ(TexelAt(ramp, 0, 0), (Texel{127, 254, 127, 255}));
    EXPECT_FALSE(ramp.SetupBumpLookup(256, 1));
}

// The grey mode tells a colourful texture from a grey one, and of grey ones those whose alpha follows their
// grey; formats that it does not read answer colourful without keeping it.
TEST_F(TextureProcessing, GreyModesFollowTheColoursAndTheAlpha) {
    struct Case {
        const char* mName;
        TexelFunction mTexels;
        PixelFormat mFormat;
        int mMode;
    };
    const auto grey = [](int value, int alpha) {
        return Texel{std::uint8_t(value), std::uint8_t(value), std::uint8_t(value), std::uint8_t(alpha)};
    };
    const Case cases[] = {
        {"red",
         [](int, int) {
             return Texel{0, 0, 255, 255};
         },
         PixelFormat::eA8R8G8B8, K3Texture::eColourful},
        {"opaque grey", [&](int x, int) { return grey(x * 30, 255); }, PixelFormat::eA8R8G8B8,
         K3Texture::eGrey},
        {"alpha of the grey", [&](int x, int) { return grey(x * 30, x * 30); }, PixelFormat::eA8R8G8B8,
         K3Texture::eGreyAlpha},
        {"alpha of its own", [&](int x, int) { return grey(200, x * 30); }, PixelFormat::eA8R8G8B8,
         K3Texture::eGrey},
        {"compressed grey", [&](int, int) { return grey(128, 255); }, PixelFormat::eDXT1, K3Texture::eGrey},
    };
    for (const Case& test : cases) {
        K3Texture texture = MakeTexture(8, 8, test.mTexels, test.mFormat);
        EXPECT_EQ(texture.GetGreyMode(), test.mMode) << test.mName;
    }
    // The mode is worked out once, and only for a format that it reads.
    K3Texture luminance = MakeTexture(
        8, 8, [&](int, int) { return grey(90, 255); }, PixelFormat::eA8L8);
    EXPECT_EQ(luminance.GetGreyMode(), K3Texture::eColourful);
    ASSERT_TRUE(luminance.ConvertFormat(PixelFormat::eA8R8G8B8));
    EXPECT_EQ(luminance.GetGreyMode(), K3Texture::eGrey);
    std::vector<std::uint8_t>& bytes = luminance.GetImage()->GetLevel(0).mBytes;
    for (std::size_t at = 0; at < bytes.size(); at += 4) bytes[at] = bytes[at + 1] = 0, bytes[at + 2] = 255;
    EXPECT_EQ(luminance.GetGreyMode(), K3Texture::eGrey);
    EXPECT_EQ(K3Texture().GetGreyMode(), K3Texture::eGreyUnknown);
}

// The slopes of a bump-environment map, with the map's edges wrapping round, are packed as the format that
// the renderer reports asks: at (1, 0) of a height field of 40 a column and 8 a row, du is -40 and dv -8.
TEST_F(TextureProcessing, BumpEnvironmentMapsPackTheirSlopesInTheRenderersFormat) {
    struct Case {
        PixelFormat mFormat;
        std::vector<std::uint8_t> mTexel;
    };
    const Case cases[] = {
        {PixelFormat::eV8U8, {216, 248}},
        // Bits 0-4 of du, 5-9 of dv and 10-15 of a quarter of the alpha.
        {PixelFormat::eL6V5U5, {0xFB, 0xCB}},
        {PixelFormat::eX8L8V8U8, {216, 248, 200, 0}},
        {PixelFormat::eX8R8G8B8, {0, 0, 0, 0}},
    };
    for (const Case& test : cases) {
        GetRenderCaps().mBumpEnvFormat = test.mFormat;
        K3Texture heights = MakeTexture(4, 4, [](int x, int y) {
            const auto height = std::uint8_t(40 * x + 8 * y);
            return Texel{height, height, height, 200};
        });
        const K3Texture* bump = heights.GetBumpEnvMap();
        ASSERT_TRUE(bump && bump->GetImage());
        EXPECT_EQ(bump->mD3DFormat, int(test.mFormat));
        const std::vector<std::uint8_t>& bytes = bump->GetImage()->GetLevel(0).mBytes;
        const std::size_t size = test.mTexel.size();
        ASSERT_EQ(bytes.size(), 16 * size);
        EXPECT_EQ(std::vector(bytes.begin() + std::ptrdiff_t(size), bytes.begin() + std::ptrdiff_t(2 * size)),
                  test.mTexel)
            << int(test.mFormat);
    }
}

TEST_F(TextureProcessing, TheScreenIsGrabbedAtFourToThree) {
    platform::Image screen = *platform::Image::Create(PixelFormat::eA8R8G8B8, 1920, 1080, 1);
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x)
            screen.GetLevel(0).GetRow(y)[x * 4 + 2] = x < 240 || x >= 1680 ? 255 : 0;
    }
    platform::KeepPresentedFrame(std::move(screen));
    K3Texture grab;
    grab.GrabScreen();
    platform::KeepPresentedFrame({});
    EXPECT_EQ(grab.mD3DFormat, int(PixelFormat::eDXT1));
    EXPECT_EQ(grab.GetLevelSize(0), std::pair(256, 256));
    // What lies outside the centre was cropped away.
    EXPECT_LT(TexelAt(grab, 0, 128)[2], 16);
    EXPECT_LT(TexelAt(grab, 255, 128)[2], 16);
}

TEST_F(TextureProcessing, ImageOperationsWorkInEveryFormat) {
    K3Texture texture =
        MakeTexture(64, 32, Alpha([](int x, int) { return x % 2 ? 255 : 0; }), PixelFormat::eA4R4G4B4);
    texture.Downsample(16, 16);
    EXPECT_EQ(texture.mD3DFormat, int(PixelFormat::eA4R4G4B4));
    EXPECT_EQ(texture.GetLevelSize(0), std::pair(16, 8));
    EXPECT_EQ(TexelAt(texture, 3, 3)[3], 255);

    texture.Blur(0.005f);
    EXPECT_FALSE(Logged("Kernel size"));
    texture.Blur(0.05f);
    EXPECT_TRUE(Logged("Kernel size: 3"));

    K3Texture holes = MakeTexture(3, 1, [](int x, int) {
        return Texel{50, 50, 50, std::uint8_t(x == 1 ? 0 : 255)};
    });
    holes.BleedIntoTransparent();
    EXPECT_EQ(TexelAt(holes, 1, 0), (Texel{50, 50, 50, 255}));
    // The colour spreads four texels, one a pass; a transparent texel that it does not reach is cleared.
    K3Texture edge = MakeTexture(6, 1, [](int x, int) {
        return x == 0 ? Texel{50, 60, 70, 255} : Texel{99, 99, 99, 0};
    });
    edge.BleedIntoTransparent();
    for (int x = 1; x < 5; ++x) EXPECT_EQ(TexelAt(edge, x, 0), (Texel{50, 60, 70, 255})) << x;
    EXPECT_EQ(TexelAt(edge, 5, 0), (Texel{0, 0, 0, 0}));

    K3Texture steep = MakeTexture(2, 2, [](int x, int) {
        return Texel{std::uint8_t(x * 255), std::uint8_t(x * 255), std::uint8_t(x * 255), 255};
    });
    steep.MakeDerivativeMap(4.0f);
    EXPECT_EQ(steep.GetImage()->GetLevel(0).mBytes[0], 255);
    EXPECT_EQ(steep.GetImage()->GetLevel(0).mBytes[2], 0);

    std::vector<std::uint8_t> pixels(2 * 2 * 4);
    steep.ReadPixels(0, pixels, 2, 2);
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{255, 255, 255, 128, 0, 0, 0, 128, 255, 255, 255, 128, 0, 0,
                                                 0, 128}));
    steep.Resize(4, 4);
    EXPECT_EQ(steep.GetLevelSize(0), std::pair(4, 4));
    EXPECT_TRUE(holes.AlphaToGrey());
    EXPECT_EQ(TexelAt(holes, 0, 0), (Texel{255, 255, 255, 255}));
    holes.SetAlphaHDR();
    EXPECT_EQ(TexelAt(holes, 0, 0)[3], 127);

    // Only the visible texels take the half alpha, and only the first time.
    K3Texture faint = MakeTexture(2, 1, [](int x, int) { return Texel{9, 9, 9, std::uint8_t(x ? 8 : 7)}; });
    faint.SetAlphaHDR();
    EXPECT_EQ(TexelAt(faint, 0, 0)[3], 7);
    EXPECT_EQ(TexelAt(faint, 1, 0)[3], 127);
    faint.GetImage()->GetLevel(0).mBytes[7] = 200;
    faint.SetAlphaHDR();
    EXPECT_EQ(TexelAt(faint, 1, 0)[3], 200);
}

// A level is read out as it stands, in any format: a larger size leaves the rest clear, a smaller one takes
// the top left.
TEST_F(TextureProcessing, PixelsAreReadWithoutScaling) {
    const auto texel = [](int x, int y) {
        return Texel{std::uint8_t(x == 1 ? 255 : 0), std::uint8_t(y * 255), std::uint8_t(x == 2 ? 255 : 0),
                     255};
    };
    for (const PixelFormat format : {PixelFormat::eA8R8G8B8, PixelFormat::eA4R4G4B4}) {
        SCOPED_TRACE(static_cast<int>(format));
        const K3Texture texture = MakeTexture(3, 2, texel, format);
        std::vector<std::uint8_t> pixels(5 * 4 * 4, 77);
        texture.ReadPixels(0, pixels, 5, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                const Texel expected = x < 3 && y < 2 ? texel(x, y) : Texel{};
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), &pixels[(y * 5 + x) * 4]))
                    << x << "," << y;
            }
        }
        pixels.assign(pixels.size(), 77);
        texture.ReadPixels(0, pixels, 2, 1);
        EXPECT_EQ(std::vector(pixels.begin(), pixels.begin() + 9),
                  (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 0, 0, 255, 77}));
    }
}

TEST_F(TextureProcessing, AMissingTextureIsWhiteAndOpaqueTexelsCopy) {
    const std::unique_ptr<K3Texture> white = LoadTextureOrWhite(mGame.PathOf("missing.png"));
    EXPECT_EQ(white->GetLevelSize(0), std::pair(512, 512));
    EXPECT_EQ(TexelAt(*white, 7, 7), (Texel{255, 255, 255, 127}));

    K3Texture source = MakeTexture(
        2, 1,
        [](int x, int) {
            return Texel{9, 9, 9, std::uint8_t(x ? 255 : 7)};
        },
        PixelFormat::eA8R8G8B8);
    K3Texture target = MakeTexture(2, 1, [](int, int) { return Texel{1, 1, 1, 1}; });
    CopyOpaqueTexels(target, &source);
    EXPECT_EQ(TexelAt(target, 0, 0), (Texel{1, 1, 1, 1}));
    EXPECT_EQ(TexelAt(target, 1, 0), (Texel{9, 9, 9, 255}));
    // Of a target larger than the source, only what the source covers is copied.
    K3Texture larger = MakeTexture(4, 4, [](int, int) { return Texel{1, 1, 1, 1}; });
    CopyOpaqueTexels(larger, &source);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const Texel expected = x == 1 && y == 0 ? Texel{9, 9, 9, 255} : Texel{1, 1, 1, 1};
            EXPECT_EQ(TexelAt(larger, x, y), expected) << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace kestrune
