#include <limits>
#include <set>

#include "device_fixture.h"
#include "engine/preference_keys.h"
#include "platform/clock.h"
#include "platform/presented_frame.h"
#include "platform/window.h"
#include "render/effects.h"
#include "render/render_constants.h"
#include "render/shaders.h"
#include "support/display_limits.h"
#include "support/needs.h"
#include "support/virtual_display.h"

namespace kestrune {
namespace {

class RenderSettings : public DeviceFixture {};

TEST_F(RenderSettings, StaticTexturesAreGreyStandInsAndRampsByShadeCount) {
    EXPECT_EQ(TexelAt(*RenderDevice::GetWhiteTexture(), 0, 0), (Texel{254, 254, 254, 255}));
    EXPECT_EQ(TexelAt(*RenderDevice::GetBlackTexture(), 0, 0), (Texel{127, 127, 127, 255}));
    EXPECT_EQ(RenderDevice::GetBlackTexture()->mName, "Static Black Texture");
    for (const int shades : {4, 0, 1, 8, -3}) {
        EXPECT_EQ(RenderDevice::GetToonTexture(shades)->mName, "ToonTexture_4") << shades;
    }
    EXPECT_EQ(RenderDevice::GetToonTexture(7)->mName, "ToonTexture_7");
}

TEST_F(RenderSettings, AFalloffTextureRisesToItsCentre) {
    const std::unique_ptr<K3Texture> full = RenderDevice::CreateFalloffTexture(128, 127);
    for (const auto& [x, y] : {std::pair{0, 0}, {127, 127}, {64, 0}, {0, 64}}) {
        EXPECT_EQ(TexelAt(*full, x, y)[0], 0) << x << "," << y;
    }
    EXPECT_EQ(TexelAt(*full, 63, 64), (Texel{253, 253, 253, 0}));
    const std::unique_ptr<K3Texture> soft = RenderDevice::CreateFalloffTexture(128, 40);
    EXPECT_EQ(TexelAt(*soft, 64, 63)[1], 166);
    EXPECT_EQ(TexelAt(*soft, 0, 0)[1], 87);

    // Keys are the sharpness times 100 in single precision.
    EXPECT_EQ(RenderDevice::GetFalloffKey(0.0f), 1);
    EXPECT_EQ(RenderDevice::GetFalloffKey(-2.0f), 1);
    EXPECT_EQ(RenderDevice::GetFalloffKey(0.01f), 1);
    EXPECT_EQ(RenderDevice::GetFalloffKey(2.5f), 100);
    EXPECT_EQ(RenderDevice::GetFalloffKey(std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_EQ(RenderDevice::GetCosineFalloffTexture(0.501f), RenderDevice::GetCosineFalloffTexture(0.505f));
}

// The falloff is cos^e of the distance from the centre in units of 31 texels, with e = 1 / s^2 + 1.
TEST_F(RenderSettings, TheCosineFalloffFallsOffFromItsCentreAndThePatternTextureIsThere) {
    struct Case {
        float mSharpness;
        int mX, mY;
        int mValue;
    };
    const Case cases[] = {
        {1.0f, 32, 32, 255}, {1.0f, 48, 32, 121}, {1.0f, 32, 48, 121}, {1.0f, 40, 38, 194},
        {1.0f, 62, 32, 0},   {1.0f, 0, 0, 0},     {0.5f, 48, 32, 39},  {0.5f, 40, 38, 130},
    };
    for (const Case& c : cases) {
        const K3Texture* texture = RenderDevice::GetCosineFalloffTexture(c.mSharpness);
        ASSERT_TRUE(texture);
        EXPECT_EQ(TexelAt(*texture, c.mX, c.mY),
                  (Texel{std::uint8_t(c.mValue), std::uint8_t(c.mValue), std::uint8_t(c.mValue), 255}))
            << c.mSharpness << " at " << c.mX << "," << c.mY;
    }
    const K3Texture* pattern = RenderDevice::GetPatternTexture();
    ASSERT_TRUE(pattern && pattern->GetImage());
    EXPECT_EQ(pattern->GetImage()->GetWidth(), 256);
    EXPECT_EQ(pattern->GetImage()->GetHeight(), 256);
    EXPECT_TRUE(pattern->mName.empty());
}

TEST_F(RenderSettings, TheBoxOutlineIsItsTwelveEdges) {
    const Vector3 a{-1, 0, 2}, b{3, 1, 5};
    std::set<std::pair<std::array<float, 3>, std::array<float, 3>>> edges;
    for (const auto& strip : RenderDevice::GetBoxOutlineStrips(a, b)) {
        for (int i = 0; i < 3; ++i) {
            std::array<float, 3> from{strip[i].x, strip[i].y, strip[i].z};
            std::array<float, 3> to{strip[i + 1].x, strip[i + 1].y, strip[i + 1].z};
            const int differing = (from[0] != to[0]) + (from[1] != to[1]) + (from[2] != to[2]);
            EXPECT_EQ(differing, 1) << "an edge runs along one axis";
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_TRUE(from[axis] == (&a.x)[axis] || from[axis] == (&b.x)[axis]);
            }
            edges.insert(std::minmax(from, to));
        }
    }
    EXPECT_EQ(edges.size(), 12u);
}

// The quality index of a level and sub-level is 3 (level - 1) + 3 - sub-level.
TEST_F(RenderSettings, TheStartQualityFollowsTheProcessors) {
    const std::pair<int, int> indexes[] = {{1, 4}, {2, 5}, {3, 5}, {4, 9}, {8, 9}};
    for (const auto& [processors, index] : indexes) {
        const auto [level, subLevel] = ChooseStartQualityLevel(3, false, processors);
        EXPECT_EQ(3 * (level - 1) + 3 - subLevel, index) << processors << " processors";
    }
    EXPECT_EQ(ChooseStartQualityLevel(3, true, 8), std::pair(1, 2)) << "software vertex shaders";
    EXPECT_EQ(ChooseStartQualityLevel(1, false, 8), std::pair(1, 0));
    EXPECT_EQ(ChooseStartQualityLevel(2, false, 8), std::pair(2, 0)) << "level 3 wants pixel shaders 3";
}

// The offscreen driver lists one mode of no size, which no screen can show.
TEST_F(RenderSettings, ADisplayWithoutModesKeepsTheGameInAWindow) {
    DCArray<Vector2> modes;
    RenderDevice::GetDisplayModes(modes);
    EXPECT_TRUE(modes.IsEmpty());
    EXPECT_FALSE(RenderDevice::HasDisplayMode(0, 0));
    const Vector2 wanted = RenderDevice::GetFullscreenSize();
    RenderDevice::SetWindowed(false);
    ASSERT_TRUE(RenderDevice::InitDevice(nullptr, 3));
    EXPECT_TRUE(RenderDevice::IsWindowed());
    EXPECT_EQ(RenderDevice::GetBackBufferSize(), std::pair(800, 450));
    EXPECT_EQ(RenderDevice::GetFullscreenSize(), wanted);
    EXPECT_EQ(
        std::ranges::count(mConsole.GetLines(), "The display lists no modes, so the game stays in a window.",
                           &ConsoleLine::mText),
        1);
    EXPECT_FALSE(Logged("Switching to"));
}

// A display that lists sizes takes the game full screen in the one closest to the size asked for.
TEST_F(RenderSettings, ADisplayWithModesTakesTheGameFullScreenInTheClosest) {
    KESTRUNE_NEEDS(RunToEnd({"sh", "-c", "command -v Xvfb >/dev/null"}), "Xvfb");
    RenderDevice::Shutdown();
    const Vector2 wanted = RenderDevice::GetFullscreenSize();
    {
        const DisplayOfThreeSizes display;
        KESTRUNE_NEEDS(display.IsOpen(), "running Xvfb");
        platform::Window window;
        ASSERT_TRUE(window.Create("test", {0, 0, 320, 240}));
        RenderDevice::SetWindowed(false);
        RenderDevice::SetFullscreenSize({790, 620});
        ASSERT_TRUE(RenderDevice::InitDevice(&window, 3)) << mConsole.GetText();
        EXPECT_FALSE(RenderDevice::IsWindowed());
        EXPECT_TRUE(window.IsFullscreen());
        EXPECT_EQ(RenderDevice::GetBackBufferSize(), std::pair(800, 600));
        EXPECT_TRUE(Logged("Switching to 800x600."));
        RenderDevice::Shutdown();
        window.Destroy();
    }
    RenderDevice::SetWindowed(true);
    RenderDevice::SetFullscreenSize(wanted);
}

TEST_F(RenderSettings, TheClosestDisplayModeIsChosenByWidthThenHeight) {
    DCArray<Vector2> modes;
    for (const Vector2& mode : {Vector2{800, 600}, Vector2{1024, 768}, Vector2{1024, 600}})
        modes.Append(mode);
    float width = 1000, height = 700;
    RenderDevice::FindClosestDisplayMode(modes, width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    width = 1000.7f, height = 700.2f;
    RenderDevice::FindClosestDisplayMode({}, width, height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 700);
    // What a damaged preferences file may ask for becomes a size of whole pixels.
    width = std::numeric_limits<float>::quiet_NaN(), height = 1e30f;
    RenderDevice::FindClosestDisplayMode({}, width, height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 16384);
}

TEST_F(RenderSettings, FullScreenTakesTheClosestSizeOfTheDisplay) {
    const Vector2 wanted = RenderDevice::GetFullscreenSize();
    DCArray<Vector2> modes;
    RenderDevice::FitFullscreenSize(modes);
    EXPECT_EQ(RenderDevice::GetFullscreenSize(), wanted) << "a display that lists no modes";
    for (const Vector2& mode : {Vector2{640, 480}, Vector2{1280, 720}, Vector2{1920, 1080}})
        modes.Append(mode);
    RenderDevice::SetFullscreenSize({1280, 720});
    RenderDevice::FitFullscreenSize(modes);
    EXPECT_EQ(RenderDevice::GetFullscreenSize(), (Vector2{1280, 720}));
    EXPECT_FALSE(Logged("in fullscreen"));

    RenderDevice::SetFullscreenSize({1300, 700});
    RenderDevice::FitFullscreenSize(modes);
    EXPECT_EQ(RenderDevice::GetFullscreenSize(), (Vector2{1280, 720}));
    EXPECT_TRUE(Logged("Display does not support 1300x700 in fullscreen."));
    EXPECT_TRUE(Logged("Switching to 1280x720."));
    RenderDevice::SetFullscreenSize(wanted);
}

TEST_F(RenderSettings, AutomaticAntiAliasingFollowsTheShaderVersions) {
    RenderDevice::SetAntiAliasingQuality(-5);
    ShaderCaps caps;
    caps.mVertexShaderVersion = 0xFFFE0200, caps.mPixelShaderVersion = 0xFFFF0101,
    caps.mMaxSimultaneousTextures = 8;
    // Without preferences, the stored value is 0.
    EXPECT_EQ(RenderDevice::GetAntiAliasingQuality(caps), 0);
    EXPECT_TRUE(RenderDevice::HaveDeviceSettingsChanged());
    RenderDevice::ClearDeviceSettingsChanged();
    RenderDevice::SetWindowed(RenderDevice::IsWindowed());
    EXPECT_FALSE(RenderDevice::HaveDeviceSettingsChanged());
}

// The caps stand for what a driver might answer: however many samples it names, the choice ends.
TEST_F(RenderSettings, AnyLargestSampleCountGivesALevel) {
    auto& caps = const_cast<platform::GraphicsCaps&>(RenderDevice::GetDevice()->GetCaps());
    const int read = caps.mMaxSamples;
    for (const int largest : {1 << 30, std::numeric_limits<int>::max()}) {
        caps.mMaxSamples = largest;
        ASSERT_TRUE(RenderDevice::InitDevice(nullptr, 3)) << largest;
        EXPECT_EQ(RenderDevice::GetAntiAliasingLevel(), 0) << largest;
    }
    caps.mMaxSamples = read;
}

// A game's "rendering_system.prop" may turn the new rendering system off; without the key, or without the
// file, it is on.
TEST_F(RenderSettings, TheGamesRenderingSystemFileChoosesTheNewRenderingSystem) {
    ASSERT_TRUE(RenderDevice::InitDevice(nullptr, 3));
    EXPECT_TRUE(GetRenderCaps().mbUseNewRenderingSystem) << "no file";
    PropertySet& system = *CacheNew<PropertySet>("rendering_system.prop").GetObject();
    ASSERT_TRUE(RenderDevice::InitDevice(nullptr, 3));
    EXPECT_TRUE(GetRenderCaps().mbUseNewRenderingSystem) << "no key";
    system.Set(kUseNewRenderingSystem, false);
    ASSERT_TRUE(RenderDevice::InitDevice(nullptr, 3));
    EXPECT_FALSE(GetRenderCaps().mbUseNewRenderingSystem);
    system.Set(kUseNewRenderingSystem, true);
    ASSERT_TRUE(RenderDevice::InitDevice(nullptr, 3));
    EXPECT_TRUE(GetRenderCaps().mbUseNewRenderingSystem);
}

TEST_F(RenderSettings, TheShaderTablesNameEveryClass) {
    for (const char* name :
         {"Simple", "SimpleDeform", "Lightmap", "Env", "EnvDeform", "EnvLightmap", "Bump", "BumpDeform",
          "BumpLightmap", "BumpDiffuse", "BumpDiffuseLightmap", "Text", "Billboard", "VertexAlpha"}) {
        ASSERT_TRUE(D3DShader::FindShader(name)) << name;
        EXPECT_FALSE(D3DShader::FindShader(name)->IsCartoon()) << name;
    }
    D3DMesh::TriangleSet set;
    for (const char* name :
         {"Cartoon", "CartoonEnv", "CartoonDeform", "CartoonDeformEnv", "CartoonDeformNoNormals"}) {
        ASSERT_TRUE(D3DShader::FindShader(name)) << name;
        set.mToonOutlineSize = 3.0f;
        EXPECT_EQ(D3DShader::FindShader(name)->GetPassCount(set), 2) << name;
        set.mToonOutlineSize = 0.0f;
        EXPECT_EQ(D3DShader::FindShader(name)->GetPassCount(set), 1) << name;
    }
    set.mToonOutlineSize = 3.0f;
    EXPECT_EQ(D3DShader::FindShader("CartoonNoOutline")->GetPassCount(set), 1);
    EXPECT_TRUE(D3DShader::FindShader("CartoonDeformNoOutline")->IsCartoon());
    EXPECT_FALSE(D3DShader::FindShader("Nothing"));
    EXPECT_TRUE(Logged("Unable to find shader"));

    const std::pair<const char*, int> stages[] = {{"Simple", 0},
                                                  {"Default", 0},
                                                  {"Env", 0},
                                                  {"Bump", 0},
                                                  {"BumpDiffuseLightmap", 0},
                                                  {"Cartoon", 1},
                                                  {"CartoonNoOutline", 1},
                                                  {"EnvLightmap", 1},
                                                  {"BumpLightmap", 1},
                                                  {"Lightmap", 1},
                                                  {"BumpDiffuse", 2}};
    for (const auto& [name, stage] : stages) {
        ASSERT_TRUE(K3PixelShader::FindShader(name)) << name;
        EXPECT_EQ(K3PixelShader::FindShader(name)->GetDiffuseStage(), stage) << name;
    }
    EXPECT_EQ(K3PixelShader::FindShader(Symbol()), K3PixelShader::FindShader("Simple"));
    EXPECT_FALSE(K3PixelShader::FindShader("Nothing"));
    EXPECT_TRUE(Logged("K3PixelShader::FindShader:Unable to find pixel shader \"\"\n"));
}

TEST_F(RenderSettings, ThePixelShadersSetTheSetsBlendModeButTheDefaultKeepsIt) {
    D3DMesh::TriangleSet set;
    set.mAlphaMode = RenderDevice::kBlendAlphaTest;
    RenderDevice::SetBlendMode(RenderDevice::kBlendAdd);
    K3PixelShader::FindShader("Default")->Apply(set, 0);
    EXPECT_EQ(RenderDevice::GetBlendMode(), RenderDevice::kBlendAdd);
    RenderDevice::UseProgram(ShaderPrograms::eMeshRigid);
    K3PixelShader::FindShader("Simple")->Apply(set, 0);
    EXPECT_EQ(RenderDevice::GetBlendMode(), RenderDevice::kBlendAlphaTest);
    EXPECT_EQ(RenderDevice::GetAlphaTest(), RenderDevice::kAlphaTestAbove127);
}

TEST_F(RenderSettings, QualityLevelsAreNineAndTheIndexPicksOne) {
    for (int level = 1; level <= 3; ++level) {
        for (int sub = 0; sub <= 2; ++sub) EXPECT_TRUE(IsQualityLevelAvailable(level, sub));
    }
    EXPECT_FALSE(IsQualityLevelAvailable(4, 0));
    EXPECT_FALSE(SetCurQualityLevel(0, 1));
    ASSERT_TRUE(SetQualityIndex(4));
    int level = 0, sub = 0;
    GetCurQualityLevel(level, sub);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(sub, 0);
    EXPECT_FALSE(AreAfterEffectsQuality());
    ASSERT_TRUE(SetQualityIndex(9));
    EXPECT_TRUE(AreAfterEffectsQuality());
}

TEST_F(RenderSettings, TheLineQueueEmptiesAtEachFlushAndASectorHasItsArc) {
    RenderDevice::QueueLine({{0, 0, 5}, {1, 0, 5}, {1, 0, 0, 1}, {1, 0, 0, 1}, 1.2f});
    RenderDevice::QueueLine({{0, 0, 5}, {0, 0, 5}, {1, 0, 0, 1}, {1, 0, 0, 1}, 1.2f});
    EXPECT_EQ(RenderDevice::GetQueuedLineCount(), 2u);
    RenderDevice::DrawQueuedLines();
    EXPECT_EQ(RenderDevice::GetQueuedLineCount(), 0u);
    RenderDevice::QueueLine({{0, 0, 5}, {1, 0, 5}, {1, 0, 0, 1}, {1, 0, 0, 1}, 0.0f});
    RenderDevice::DrawQueuedLinesThin();
    EXPECT_EQ(RenderDevice::GetQueuedLineCount(), 0u);

    const std::vector<Vector3> arc = RenderDevice::GetSectorArc(2.0f, 0.0f, 90.0f);
    ASSERT_EQ(arc.size(), 33u) << "32 triangles";
    EXPECT_NEAR(arc.back().x, -2.0f, 1e-5f);
    EXPECT_NEAR(arc.back().z, 0.0f, 1e-5f);
    EXPECT_EQ(RenderDevice::GetSectorArc(2.0f, 90.0f, 0.0f).size(), arc.size());
}

TEST_F(RenderSettings, SplashPicturesShowInTheOrderOfTheirNamesFillingTheScreen) {
    const auto solid = [](std::uint8_t red) {
        return MakeTexture(4, 4, [red](int, int) { return Texel{0, 0, red, 255}; });
    };
    WriteResource("ksg_splash2.d3dtx", solid(20));
    WriteResource("ksg_splash10.d3dtx", solid(200));
    WriteResource("ksg_splash1.d3dtx", solid(100));
    WriteResource("other.d3dtx", solid(50));
    const std::uint32_t start = platform::GetMilliseconds();
    RenderDevice::ShowSplashScreens(20);
    EXPECT_GE(platform::GetMilliseconds() - start, 60u) << "Three pictures, each for its time.";
    // The last shown is "ksg_splash2", over the whole client area.
    const platform::Image* shown = platform::GetPresentedFrame();
    ASSERT_TRUE(shown);
    EXPECT_EQ(PixelAt(*shown, 0, 0)[2], 20);
    EXPECT_EQ(PixelAt(*shown, 799, 449)[2], 20);
}

TEST_F(RenderSettings, TheFixedRotationsAreNormalisedHalfAndQuarterTurns) {
    const Quaternion& y180 = GetRotationY180();
    EXPECT_FLOAT_EQ(y180.y, 1.0f);
    EXPECT_NEAR(y180.w, -4.37e-8f, 1e-9f);
    const Quaternion& x90 = GetRotationX90();
    EXPECT_FLOAT_EQ(x90.x, 0.70710677f);
    EXPECT_FLOAT_EQ(x90.w, 0.70710677f);
}

}  // namespace
}  // namespace kestrune
