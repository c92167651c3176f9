#include "render/after_effects.h"
#include "device_fixture.h"
#include "render/effects.h"
#include "render/render_targets.h"

namespace kestrune {
namespace {

struct Area {
    float mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
};

constexpr Area kLeftHalf{0, 0, 400, 450};

// Draws the frame of the queued effects over a scene that is white in one area, and whose glow source or
// selection mask is white in the other.
platform::Image ApplyQueued(const Area& scene, const Area& mask) {
    RenderDevice::SetBackgroundColor({0, 0, 0, 1});
    RenderDevice::ClearFrame();
    EXPECT_TRUE(RenderTargets::BeginFrame(true, false));
    RenderDevice::BeginScene();
    DeviceFixture::FillRectForTests({1, 1, 1, 1}, scene.mLeft, scene.mTop, scene.mRight, scene.mBottom);
    RenderDevice::EndScene();
    RenderDevice::CopyBackBufferDepth();
    EXPECT_TRUE(RenderTargets::BeginGlowSource({0, 0, 0, 1}));
    DeviceFixture::FillRectForTests({1, 1, 1, 1}, mask.mLeft, mask.mTop, mask.mRight, mask.mBottom);
    RenderTargets::EndGlowSource();
    RenderTargets::FinishSceneTarget(true, false);
    EXPECT_TRUE(AfterEffects::Build());
    RenderDevice::BeginScene();
    for (int i = 0; i < AfterEffects::GetActiveCount(); ++i) {
        EXPECT_TRUE(AfterEffects::Apply(i, i == AfterEffects::GetActiveCount() - 1));
        RenderTargets::AdvanceAfterApply();
    }
    RenderDevice::EndScene();
    RenderTargets::EndFrame();
    AfterEffects::ClearQueue();
    return RenderDevice::GetDevice()->ReadBackBuffer();
}

class AfterEffectsTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_TRUE(SetQualityIndex(9));
        ASSERT_TRUE(AfterEffects::Initialize());
        RenderTargets::Initialize();
    }
    void TearDown() override {
        AfterEffects::SetDimAmount(0.0f);
        AfterEffects::ClearQueue();
        RenderTargets::Destroy();
        AfterEffects::Shutdown();
    }

    static std::vector<String> Chain(const AfterEffectInstance& instance) {
        std::vector<String> names{instance.mpDefinition->mName};
        for (const auto& dependency : instance.mDependencies) {
            for (const String& name : Chain(*dependency)) names.push_back(name);
        }
        return names;
    }
};

TEST_F(AfterEffectsTest, TheBlurLevelsAreSizedFromTheBackBuffer) {
    RenderDevice::SetBackBufferSize(1280, 720);
    RenderTargets::Initialize();
    EXPECT_EQ(RenderTargets::Entry(0).mWidth, 1280);
    for (const auto& [key, side] : {std::pair{1, 910}, {2, 455}, {3, 227}, {4, 113}}) {
        EXPECT_EQ(RenderTargets::Entry(key).mWidth, side);
        EXPECT_EQ(RenderTargets::Entry(key).mHeight, side);
    }
    RenderDevice::SetBackBufferSize(800, 600);
    RenderTargets::Initialize();
    EXPECT_EQ(RenderTargets::Entry(1).mWidth, 341);
    RenderDevice::SetBackBufferSize(515, 515);
    RenderTargets::Initialize();
    EXPECT_EQ(RenderTargets::Entry(1).mWidth, 128);
    RenderDevice::SetBackBufferSize(kWidth, kHeight);
}

// The blur levels of a picture far wider than high stay within what the device makes and blurs in time: no
// more than four times the picture's texels, or a level of the largest base, 512 square. A glow whose source
// is empty then leaves the picture as it was.
TEST_F(AfterEffectsTest, AVeryWidePictureKeepsItsBlurLevelsWithinItsOwnSize) {
    for (const auto& [width, height] : {std::pair{1920, 100}, {3400, 100}, {16384, 16}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        RenderDevice::SetBackBufferSize(width, height);
        RenderTargets::Initialize();
        const RenderTargetEntry& level = RenderTargets::Entry(1);
        EXPECT_LE(std::int64_t{level.mWidth} * level.mHeight,
                  std::max<std::int64_t>(std::int64_t{width} * height * 4, 512 * 512));
        AfterEffects::QueueEffects(std::nullopt);
        const platform::Image image = ApplyQueued({0, 0, float(width) / 2, float(height)}, {});
        EXPECT_EQ(PixelAt(image, width / 4, height / 2)[0], 255);
        EXPECT_EQ(PixelAt(image, width * 3 / 4, height / 2)[0], 0);
        RenderTargets::Destroy();
    }
    RenderDevice::SetBackBufferSize(kWidth, kHeight);
}

TEST_F(AfterEffectsTest, QueuedEffectsBecomeChainsOfTheBlursTheyRead) {
    AfterEffects::QueueEffects(DepthOfFieldSettings{});
    ASSERT_EQ(AfterEffects::GetQueuedCount(), 2u);
    ASSERT_TRUE(AfterEffects::Build());
    ASSERT_EQ(AfterEffects::GetActiveCount(), 2);
    EXPECT_EQ(Chain(*AfterEffects::GetActive(0)),
              (std::vector<String>{"FX_Glow", "FX_GaussianBlurX4", "FX_GaussianBlurX3", "FX_GaussianBlurX2",
                                   "FX_GaussianBlurX1"}));
    EXPECT_EQ(Chain(*AfterEffects::GetActive(1)),
              (std::vector<String>{"FX_DepthOfField", "FX_GaussianBlurX2", "FX_GaussianBlurX1",
                                   "FX_GaussianBlurX1"}));
    AfterEffects::ClearQueue();

    // Dimming a selection leaves out the glow; no camera, no depth of field.
    AfterEffects::SetDimAmount(0.3f);
    AfterEffects::QueueEffects(std::nullopt);
    ASSERT_TRUE(AfterEffects::Build());
    ASSERT_EQ(AfterEffects::GetActiveCount(), 1);
    EXPECT_EQ(AfterEffects::GetActive(0)->mpDefinition->mName, "FX_DimSelection");
    EXPECT_TRUE(AfterEffects::IsFlagSet(AfterEffects::kDimSelectionActive));
}

TEST_F(AfterEffectsTest, AGlowBrightensTheSurroundingsOfWhatGlowsOnly) {
    const Area square{350, 175, 450, 275};
    const auto glowAround = [&](bool glowing) {
        AfterEffects::QueueEffects(std::nullopt);
        const platform::Image image = ApplyQueued(square, glowing ? square : Area{});
        EXPECT_EQ(PixelAt(image, 400, 225)[0], 255) << "The scene itself comes through.";
        return int(PixelAt(image, 455, 225)[0]);
    };
    EXPECT_EQ(glowAround(false), 0);
    EXPECT_GT(glowAround(true), 0);
    EXPECT_TRUE(RenderTargetPool::AllFree());
    const std::size_t pooled = RenderTargetPool::GetSize();
    glowAround(true);
    EXPECT_EQ(RenderTargetPool::GetSize(), pooled) << "Targets are reused from frame to frame.";
}

TEST_F(AfterEffectsTest, DepthOfFieldBlursWhatLiesBeyondItsFarDistance) {
    // Nothing was drawn with depth, so every pixel lies at the far clip plane, 100 units away. The glow that
    // is queued with it has an empty source and adds nothing.
    DepthOfFieldSettings focus;
    focus.mNearClip = 0.1f, focus.mFarClip = 100.0f;
    focus.mFar = 1000.0f, focus.mFarRamp = 1.0f;
    AfterEffects::QueueEffects(focus);
    platform::Image sharp = ApplyQueued(kLeftHalf, {});
    EXPECT_EQ(PixelAt(sharp, 398, 200)[0], 255);
    EXPECT_EQ(PixelAt(sharp, 404, 200)[0], 0);

    focus.mFar = 10.0f;
    AfterEffects::QueueEffects(focus);
    platform::Image blurred = ApplyQueued(kLeftHalf, {});
    EXPECT_GT(PixelAt(blurred, 404, 200)[0], 0);
    EXPECT_LT(PixelAt(blurred, 398, 200)[0], 255);
    EXPECT_EQ(PixelAt(blurred, 100, 200)[0], 255) << "Far from the edge, a blur of white is white.";
}

TEST_F(AfterEffectsTest, DimmingASelectionDarkensAllButTheMask) {
    AfterEffects::SetDimAmount(0.3f);
    AfterEffects::QueueEffects(std::nullopt);
    const platform::Image image = ApplyQueued(kLeftHalf, {0, 0, 200, 450});
    EXPECT_EQ(PixelAt(image, 100, 200)[0], 255);
    EXPECT_NEAR(PixelAt(image, 300, 200)[0], 178, 1);
    EXPECT_EQ(PixelAt(image, 600, 200)[0], 0);
}

}  // namespace
}  // namespace kestrune
