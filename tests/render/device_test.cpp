#include <limits>
#include <memory>

#include "device_fixture.h"
#include "engine/game_window.h"
#include "platform/disk.h"
#include "platform/image_file.h"
#include "platform/presented_frame.h"
#include "platform/window.h"
#include "render/draw_pass.h"
#include "render/shaders.h"
#include "support/full_disk.h"
#include "support/game_folder.h"
#include "support/render_assets.h"
#include "support/temp_folder.h"

namespace kestrune {
namespace {

class Device : public DeviceFixture {};

// Blue, green, red.
using Rgb = std::array<int, 3>;

void ExpectNear(const Texel& texel, const Rgb& rgb, std::string_view what) {
    EXPECT_NEAR(texel[2], rgb[0], 1) << what;
    EXPECT_NEAR(texel[1], rgb[1], 1) << what;
    EXPECT_NEAR(texel[0], rgb[2], 1) << what;
}

TEST_F(Device, BlendModesMixASourceWithTheirFactorsAndAlphaTests) {
    struct Case {
        int mMode;
        int mAlpha;
        Rgb mExpected;
    };
    const Case cases[] = {
        {RenderDevice::kBlendNormal, 128, {200, 100, 50}},
        {RenderDevice::kBlendAlpha, 128, {150, 100, 75}},
        {RenderDevice::kBlendAlphaAlphaTest, 128, {150, 100, 75}},
        {RenderDevice::kBlendAlphaTest, 128, {200, 100, 50}},
        {RenderDevice::kBlendInvAlphaTest, 128, {100, 100, 100}},
        {RenderDevice::kBlendAdd, 128, {255, 200, 150}},
        {RenderDevice::kBlendMultiply, 128, {78, 39, 20}},
        {RenderDevice::kBlendInvMultiply, 128, {22, 61, 80}},
        {RenderDevice::kBlendAlphaAdd, 128, {200, 150, 125}},
        {RenderDevice::kBlendAlphaSubtract, 128, {0, 50, 75}},
        // The byte tests: "above 127" refuses 127, "below 128" takes it.
        {RenderDevice::kBlendAlphaAlphaTest, 127, {100, 100, 100}},
        {RenderDevice::kBlendAlphaTest, 127, {100, 100, 100}},
        {RenderDevice::kBlendInvAlphaTest, 127, {200, 100, 50}},
    };
    RenderDevice::SetBackgroundColor(Bytes8(100, 100, 100));
    for (const Case& c : cases) {
        // Whatever came before, mode 2 blends by alpha.
        RenderDevice::SetBlendMode(RenderDevice::kBlendAdd);
        RenderDevice::ClearFrame();
        FillRect(Bytes8(200, 100, 50, c.mAlpha), c.mMode, 0, 0, kWidth, kHeight);
        ExpectNear(ReadPixel(400, 200), c.mExpected,
                   "mode " + std::to_string(c.mMode) + " alpha " + std::to_string(c.mAlpha));
    }
}

TEST_F(Device, TheLetterboxKeepsItsLostLine) {
    using Box = RenderDevice::Box;
    EXPECT_EQ(RenderDevice::GetLetterboxRect(1280, 720), (Box{0, 0, 1280, 719}));
    EXPECT_EQ(RenderDevice::GetLetterboxRect(1024, 768), (Box{0, 96, 1024, 575}));
    EXPECT_EQ(RenderDevice::GetLetterboxRect(800, 600), (Box{0, 75, 800, 449}));
    EXPECT_EQ(RenderDevice::GetLetterboxRect(2560, 1080), (Box{320, 0, 1920, 1080}));
    EXPECT_EQ(RenderDevice::GetLetterboxRect(1366, 768), (Box{0, 0, 1365, 768}));
    EXPECT_EQ(RenderDevice::GetLetterboxTopBar(1024, 768), (Box{0, 0, 1024, 96}));
    EXPECT_EQ(RenderDevice::GetLetterboxBottomBar(1024, 768), (Box{0, 672, 1024, 96}));
    EXPECT_FALSE(RenderDevice::GetLetterboxTopBar(1280, 720));
    EXPECT_FALSE(RenderDevice::GetLetterboxBottomBar(1366, 768));
}

TEST_F(Device, AFullQuadInTheLetterboxCoversItsRowsOnly) {
    RenderDevice::SetBackBufferSize(800, 600);
    RenderDevice::SetLetterbox(true);
    RenderDevice::ClearFrame();
    ASSERT_TRUE(RenderDevice::BeginScene());
    EXPECT_FALSE(RenderDevice::BeginScene());
    const RenderDevice::Box box = RenderDevice::GetViewport();
    EXPECT_EQ(box, (RenderDevice::Box{0, 75, 800, 449}));
    EXPECT_EQ(RenderDevice::GetViewportRect(), (RenderDevice::Rect{0, 75, 800, 524}));
    FillRect({1, 1, 1, 1}, RenderDevice::kBlendNormal, 0, 0, 800, 449);
    RenderDevice::EndScene();
    const platform::Image image = RenderDevice::GetDevice()->ReadBackBuffer();
    EXPECT_EQ(PixelAt(image, 10, 74)[0], 0);
    EXPECT_EQ(PixelAt(image, 10, 75)[0], 255);
    EXPECT_EQ(PixelAt(image, 10, 523)[0], 255);
    EXPECT_EQ(PixelAt(image, 10, 524)[0], 0);

    // Turned off, the next scene is drawn over the whole buffer again.
    RenderDevice::SetLetterbox(false);
    ASSERT_TRUE(RenderDevice::BeginScene());
    EXPECT_EQ(RenderDevice::GetViewport(), (RenderDevice::Box{0, 0, 800, 600}));
    RenderDevice::EndScene();
}

// A window that the desktop gives another size than the back buffer shows the back buffer stretched over it,
// so the letterbox that the cursor and the scripts meet lies where it shows, in the window's pixels.
TEST_F(Device, TheLetterboxInAWindowOfAnotherSizeIsWhereItShows) {
    GameWindow window;
    ASSERT_TRUE(window.Create("Test", Rect{.left = 0, .right = 1600, .top = 0, .bottom = 1200}));
    RenderDevice::SetBackBufferSize(800, 600);
    RenderDevice::SetLetterbox(true);
    EXPECT_EQ(RenderDevice::GetViewportRect(), (RenderDevice::Rect{0, 150, 1600, 1048}));
    RenderDevice::SetLetterbox(false);
    EXPECT_EQ(RenderDevice::GetViewportRect(), (RenderDevice::Rect{0, 0, 1600, 1200}));
    window.Destroy();
}

TEST_F(Device, TheBarsAreClearedToBlackAndTheFrameClearReachesEverything) {
    RenderDevice::SetBackBufferSize(1024, 768);
    RenderDevice::SetLetterbox(true);
    RenderDevice::SetBackgroundColor({1, 1, 1, 1});
    ASSERT_TRUE(RenderDevice::BeginScene());
    RenderDevice::ClearFrame();
    EXPECT_EQ(ReadPixel(5, 5)[0], 255) << "The frame clear widens the viewport.";
    EXPECT_EQ(RenderDevice::GetViewport(), (RenderDevice::Box{0, 96, 1024, 575}));
    RenderDevice::BeginPlainScenes();
    RenderDevice::EndScene();
    const platform::Image image = RenderDevice::GetDevice()->ReadBackBuffer();
    EXPECT_EQ(PixelAt(image, 5, 95)[0], 0);
    EXPECT_EQ(PixelAt(image, 5, 96)[0], 255);
    EXPECT_EQ(PixelAt(image, 5, 671)[0], 255) << "Between the box and the bottom bar.";
    EXPECT_EQ(PixelAt(image, 5, 672)[0], 0);
}

// Each channel times 255, truncated, low eight bits kept; one that no int holds, or that is no number, is 0.
TEST_F(Device, AClearColourChannelThatNoIntHoldsIsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RenderDevice::SetBackgroundColor({nan, 1e30f, 2.0f, 1.0f});
    RenderDevice::ClearFrame();
    EXPECT_EQ(ReadPixel(5, 5), (Texel{254, 0, 0, 0}));
}

TEST_F(Device, ATextureCopiedToTheBackBufferGivesEachPixelItsTexelWhateverTheTargetAndViewport) {
    // Alpha below one, so that blending would show.
    const auto texel = [](int x, int y) {
        return Texel{std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), 100};
    };
    K3Texture picture = MakeTexture(kWidth, kHeight, texel);
    K3Texture target;
    ASSERT_TRUE(target.CreateRenderTarget(64, 64, true));
    RenderDevice::SetRenderTarget(&target, true, true, {0, 0, 1, 1});
    RenderDevice::GetDevice()->SetViewport({10, 10, 20, 20});
    RenderDevice::CopyTextureToBackBuffer(&picture);
    EXPECT_EQ(RenderDevice::GetDevice()->GetBoundRenderTarget(), RenderDevice::GetDeviceTexture(&target));
    EXPECT_EQ(RenderDevice::GetDevice()->GetViewport(), (platform::Viewport{10, 10, 20, 20}));
    const platform::Image image = RenderDevice::GetDevice()->ReadBackBuffer();
    for (const auto& [x, y] :
         {std::pair{0, 0}, {1, 0}, {0, 1}, {255, 3}, {256, 200}, {799, 449}, {400, 225}}) {
        const Texel expected = texel(x, y);
        EXPECT_EQ(PixelAt(image, x, y),
                  (Texel{expected[0], expected[1], expected[2], PixelAt(image, x, y)[3]}))
            << x << "," << y;
    }
}

TEST_F(Device, ScreenshotsAreOpaqueAndNamedByTheirExtension) {
    const TempFolder folder;
    RenderDevice::SetBackgroundColor({0.5f, 0.25f, 1.0f, 1.0f});
    RenderDevice::ClearFrame();
    RenderDevice::SetScreenshotName(String(folder.GetHostPath("shot")));
    RenderDevice::Present();
    EXPECT_TRUE(RenderDevice::GetScreenshotName().empty());
    const std::optional<platform::LoadedImage> shot =
        platform::LoadImageFile(folder.GetHostPath("shot.bmp"), platform::ImageFileType::eBmp);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->mImage.GetWidth(), 800);
    ASSERT_EQ(shot->mImage.GetHeight(), 450);
    for (const auto& [x, y] : {std::pair{0, 0}, {799, 449}, {400, 225}}) {
        EXPECT_EQ(PixelAt(shot->mImage, x, y), (Texel{255, 63, 127, 255}));
    }

    RenderDevice::TakeScreenShot(String(folder.GetHostPath("shot.PNG")));
    EXPECT_TRUE(Logged("ERROR: Unknown file type \"PNG.\"\n"));
    EXPECT_FALSE(folder.Has("shot.PNG"));

    // Only the file's own name has an extension.
    RenderDevice::TakeScreenShot(String(folder.GetHostPath("a.b.png")));
    const auto png = platform::LoadImageFile(folder.GetHostPath("a.b.png"), platform::ImageFileType::ePng);
    ASSERT_TRUE(png);
    EXPECT_EQ(PixelAt(png->mImage, 3, 3)[3], 255) << "A PNG is written opaque.";

    // One that cannot be written, onto a full disk or in place of a folder, is named on the console.
    folder.MakeFolder("folder.png");
    for (const char* name : {"full.bmp", "folder.png"}) {
        mConsole.Clear();
        (FullDisk(1000), RenderDevice::TakeScreenShot(String(folder.GetHostPath(name))));
        EXPECT_TRUE(Logged("The screenshot \"" + folder.GetHostPath(name) + "\" cannot be written.\n"))
            << name;
    }
    EXPECT_FALSE(folder.Has("full.bmp"));
}

// A lookup in another folder makes that folder current; a screenshot still lands in the game data.
TEST_F(Device, AScreenshotGoesToTheGameDataWhateverLookupRanLast) {
    const std::string working = platform::GetWorkingFolder();
    GameFolder game;
    const TempFolder modules;
    DirectoryWin32 other(modules.GetEnginePath(), false);
    FileSysBase::Get()->AddDirectory(other);
    ASSERT_TRUE(FileSysBase::Get()->SetCurrentDirectory(&other));
    RenderDevice::TakeScreenShot("shot.png");
    EXPECT_TRUE(game.Has("shot.png"));
    EXPECT_FALSE(modules.Has("shot.png"));
    FileSysBase::Get()->RemoveDirectoryA(other);
    (void)platform::SetWorkingFolder(working);
}

TEST_F(Device, CullingGoesByTheWindingOnTheScreenAndMirroringSwapsIt) {
    // Clockwise on the screen: top left, top right, bottom right.
    const auto draw = [](int cull, bool mirrored) {
        RenderDevice::SetBackgroundColor({0, 0, 0, 1});
        RenderDevice::ClearFrame();
        RenderDevice::SetMirrored(mirrored);
        const auto [width, height] = RenderDevice::GetBackBufferSize();
        RenderDevice::SetBlendMode(RenderDevice::kBlendNormal);
        SetScreenState(RenderDevice::OrthoOffCenter(0, float(width), float(height), 0));
        RenderDevice::SetCullMode(cull);
        RenderDevice::UnbindAllTextures();
        RenderDevice::SetDefaultPixelShader();
        const float vertices[] = {0, 0, 1, float(width), 0, 1, float(width), float(height), 1};
        constexpr platform::ClientAttribute layout[] = {
            {platform::kAttrPosition, 3, platform::AttributeSource::eFloat, 0}};
        RenderDevice::DrawPrimitiveUP(
            platform::Primitive::eTriangles, 1,
            std::span(reinterpret_cast<const std::uint8_t*>(vertices), sizeof(vertices)), 12, layout, true);
        RenderDevice::SetMirrored(false);
        return ReadPixel(700, 50)[0] == 255;
    };
    EXPECT_TRUE(draw(RenderDevice::kCullNone, false));
    EXPECT_FALSE(draw(RenderDevice::kCullClockwise, false));
    EXPECT_TRUE(draw(RenderDevice::kCullCounterClockwise, false));
    EXPECT_TRUE(draw(RenderDevice::kCullClockwise, true));
    EXPECT_FALSE(draw(RenderDevice::kCullCounterClockwise, true));
}

TEST_F(Device, ATextureShowsItsFirstRowAtTheTopAndIsUploadedAgainAfterAChange) {
    K3Texture texture = MakeTexture(2, 2, [](int, int y) {
        return y == 0 ? Texel{0, 0, 255, 255} : Texel{255, 0, 0, 255};
    });
    RenderDevice::RenderFullscreenTexture(&texture, false);
    EXPECT_EQ(ReadPixel(400, 10), (Texel{0, 0, 255, 255}));
    EXPECT_EQ(ReadPixel(400, 440), (Texel{255, 0, 0, 255}));

    int pitch = 0;
    std::uint8_t* bits = texture.Lock(pitch);
    ASSERT_TRUE(bits);
    bits[0] = bits[4] = 0, bits[1] = bits[5] = 255, bits[2] = bits[6] = 0;
    texture.Unlock();
    RenderDevice::RenderFullscreenTexture(&texture, false);
    EXPECT_EQ(ReadPixel(400, 10), (Texel{0, 255, 0, 255}));

    // Without a texture, the grey stand-in.
    RenderDevice::RenderFullscreenTexture(nullptr, false);
    EXPECT_EQ(ReadPixel(400, 10), (Texel{127, 127, 127, 255}));
}

TEST_F(Device, AVertexBufferIsUploadedAtTheFirstDrawAfterAChange) {
    K3VertexBuffer positions;
    positions.Create(3, 12, K3VertexBuffer::ePositions);
    const auto place = [&](float x) {
        ASSERT_TRUE(positions.Lock());
        positions.SetVector3(0, {x, 0, 1});
        positions.SetVector3(1, {x + 100, 0, 1});
        positions.SetVector3(2, {x, 450, 1});
        positions.Unlock();
    };
    K3IndexBuffer indices;
    indices.Create(3, K3IndexBuffer::kFormat16);
    ASSERT_TRUE(indices.Lock());
    for (int i = 0; i < 3; ++i) indices.SetIndex(i, i);
    indices.Unlock();
    const auto draw = [&] {
        RenderDevice::ClearFrame();
        RenderDevice::SetBlendMode(RenderDevice::kBlendNormal);
        SetScreenState(RenderDevice::OrthoOffCenter(0, 800, 450, 0));
        RenderDevice::UnbindAllTextures();
        RenderDevice::SetDefaultPixelShader();
        RenderDevice::SetStreamSource(platform::kAttrPosition, &positions);
        RenderDevice::SetIndices(&indices);
        RenderDevice::DrawIndexedPrimitive(platform::Primitive::eTriangles, 0, 3, 0, 1);
    };
    place(0);
    draw();
    EXPECT_EQ(ReadPixel(10, 10)[0], 255);
    // The buffer stays bound from one draw to the next: its change alone must reach the device.
    place(500);
    draw();
    RenderDevice::UnbindStreams();
    EXPECT_EQ(ReadPixel(10, 10)[0], 0);
    EXPECT_EQ(ReadPixel(510, 10)[0], 255);
    EXPECT_EQ(RenderDevice::GetFrameStatistics().mDraws, 2u);
    EXPECT_EQ(RenderDevice::GetFrameStatistics().mPrimitives, 2u);
}

// A set's vertex range is a hint that only the statistics read: whatever a file holds there, the set draws
// its triangles.
TEST_F(Device, ASetDrawsItsTrianglesWhateverVertexRangeItNames) {
    const std::unique_ptr<D3DMesh> cube = MakeCubeMesh();
    D3DMesh::TriangleSet& set = cube->mTriangleSets[0];
    ASSERT_TRUE(set.IsDrawable());
    for (const auto& [first, last] : {std::pair{0, INT32_MAX}, std::pair{INT32_MIN, 7}, std::pair{5, 2}}) {
        set.mMinVertIndex = first;
        set.mMaxVertIndex = last;
        RenderDevice::ResetFrameStatistics();
        DrawPass::BindMeshStreams(*cube);
        DrawPass::DrawTriangleSet(set);
        EXPECT_EQ(RenderDevice::GetFrameStatistics().mPrimitives, 12u) << first << " to " << last;
    }
}

// A set draws its list, then each strip: as many triangles as the strip's entries apart, less two. A set
// that is not drawable draws nothing.
TEST_F(Device, ASetDrawsItsListThenEachOfItsStrips) {
    const std::unique_ptr<D3DMesh> cube = MakeCubeMesh();
    D3DMesh::TriangleSet& set = cube->mTriangleSets[0];
    set.mGeometryFormat = D3DMesh::TriangleSet::eListAndStrips;
    const auto draw = [&] {
        cube->CheckTriangleSets();
        EXPECT_TRUE(set.IsDrawable());
        DrawPass::BindMeshStreams(*cube);
        RenderDevice::ResetFrameStatistics();
        DrawPass::DrawTriangleSet(set);
        const auto& statistics = RenderDevice::GetFrameStatistics();
        return std::tuple(statistics.mDraws, statistics.mPrimitives, statistics.mVertices);
    };
    set.mNumPrimitives = 0;
    set.mNumTotalIndices = 16;
    set.mTriStrips = {0, 10, 16};
    EXPECT_EQ(draw(), std::tuple(2u, 8u + 4u, 2u * 8u));
    set.mNumPrimitives = 2;
    set.mNumTotalIndices = 22;
    set.mTriStrips = {6, 16, 22};
    EXPECT_EQ(draw(), std::tuple(3u, 2u + 8u + 4u, 3u * 8u));

    set.mStartIndex = -3;
    cube->CheckTriangleSets();
    RenderDevice::ResetFrameStatistics();
    DrawPass::DrawTriangleSet(set);
    EXPECT_EQ(RenderDevice::GetFrameStatistics().mDraws, 0u);
}

// A texture or buffer that goes away while it is bound leaves its bindings, so that no later draw reads it:
// as a scene that a script removes takes its text's buffers with it, before the cursor draws.
TEST_F(Device, ATextureOrBufferThatGoesAwayWhileBoundIsNotReadAgain) {
    const auto triangle = [](K3VertexBuffer& positions, K3IndexBuffer& indices, float x) {
        positions.Create(3, 12, K3VertexBuffer::ePositions);
        ASSERT_TRUE(positions.Lock());
        positions.SetVector3(0, {x, 0, 1});
        positions.SetVector3(1, {x + 100, 0, 1});
        positions.SetVector3(2, {x, 450, 1});
        positions.Unlock();
        indices.Create(3, K3IndexBuffer::kFormat16);
        ASSERT_TRUE(indices.Lock());
        for (int i = 0; i < 3; ++i) indices.SetIndex(i, i);
        indices.Unlock();
    };
    const auto draw = [] {
        RenderDevice::ClearFrame();
        RenderDevice::SetBlendMode(RenderDevice::kBlendNormal);
        SetScreenState(RenderDevice::OrthoOffCenter(0, 800, 450, 0));
        RenderDevice::SetDefaultPixelShader();
        RenderDevice::DrawIndexedPrimitive(platform::Primitive::eTriangles, 0, 3, 0, 1);
    };
    auto positions = std::make_unique<K3VertexBuffer>();
    auto indices = std::make_unique<K3IndexBuffer>();
    triangle(*positions, *indices, 0);
    auto texture = std::make_unique<K3Texture>(MakeTexture(2, 2, [](int, int) {
        return Texel{0, 0, 0, 255};
    }));
    RenderDevice::UnbindAllTextures();
    RenderDevice::SetTexture(1, texture.get());
    RenderDevice::SetStreamSource(platform::kAttrPosition, positions.get());
    RenderDevice::SetIndices(indices.get());
    draw();
    EXPECT_EQ(ReadPixel(10, 10)[0], 255);

    texture.reset();
    positions.reset();
    indices.reset();
    EXPECT_FALSE(RenderDevice::IsTextureBound(1));
    draw();
    EXPECT_EQ(ReadPixel(10, 10)[0], 0);

    K3VertexBuffer others;
    K3IndexBuffer otherIndices;
    triangle(others, otherIndices, 500);
    RenderDevice::SetStreamSource(platform::kAttrPosition, &others);
    RenderDevice::SetIndices(&otherIndices);
    draw();
    EXPECT_EQ(ReadPixel(510, 10)[0], 255);
    RenderDevice::UnbindStreams();
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

TEST_F(Device, AMultisampledBackBufferOnAWindowResolvesForReadsCopiesAndThePresent) {
    RenderDevice::Shutdown();
    platform::Window window;
    ASSERT_TRUE(window.Create("test", {0, 0, 320, 180}));
    ASSERT_TRUE(RenderDevice::Initialize(&window, 320, 180, 4)) << mConsole.GetText();
    EXPECT_GT(RenderDevice::GetDevice()->GetSamples(), 0);
    RenderDevice::SetBackgroundColor(Bytes8(10, 20, 30));
    RenderDevice::ClearFrame();
    FillRect({1, 1, 1, 1}, RenderDevice::kBlendNormal, 0, 0, 160, 180);
    EXPECT_EQ(ReadPixel(10, 10), (Texel{255, 255, 255, 255}));
    EXPECT_EQ(ReadPixel(300, 10), (Texel{30, 20, 10, 0}));

    K3Texture copy;
    copy.CreateRenderTarget(320, 180, true);
    RenderDevice::CopyBackBuffer(&copy);
    RenderDevice::ClearFrame();
    RenderDevice::RenderFullscreenTexture(&copy, false);
    EXPECT_EQ(ReadPixel(10, 170)[0], 255) << "The copy keeps the picture the right way up.";
    EXPECT_EQ(ReadPixel(300, 170)[0], 30);

    RenderDevice::Present();
    const platform::Image* shown = platform::GetPresentedFrame();
    ASSERT_TRUE(shown);
    EXPECT_EQ(PixelAt(*shown, 10, 10)[0], 255);
    RenderDevice::Shutdown();
    window.Destroy();
}

// Closing the game window destroys it before the device shuts down.
TEST_F(Device, TheDeviceOutlivesTheWindowItDrewOn) {
    RenderDevice::Shutdown();
    platform::Window window;
    ASSERT_TRUE(window.Create("test", {0, 0, 320, 180}));
    ASSERT_TRUE(RenderDevice::Initialize(&window, 320, 180, 0)) << mConsole.GetText();
    window.Destroy();
    RenderDevice::SetBackgroundColor(Bytes8(10, 20, 30));
    RenderDevice::ClearFrame();
    EXPECT_EQ(ReadPixel(5, 5), (Texel{30, 20, 10, 0}));
    RenderDevice::Present();
    EXPECT_TRUE(RenderDevice::Shutdown());
}

}  // namespace
}  // namespace kestrune
