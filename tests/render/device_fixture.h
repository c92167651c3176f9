#pragma once

#include <cstdlib>

#include "platform/graphics_device.h"
#include "render/render_device.h"
#include "render/render_device_state.h"
#include "render/render_fixture.h"

namespace kestrune {

// A real device without a window, through the offscreen video driver and a software renderer, with a back
// buffer of 800 x 450 that a test reads back.
class DeviceFixture : public RenderFixture {
protected:
    DeviceFixture() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        mbDevice = RenderDevice::Initialize(nullptr, kWidth, kHeight, 0);
    }
    ~DeviceFixture() override {
        RenderDevice::Shutdown();
        RenderDevice::SetLetterbox(false);
        RenderDevice::SetBackgroundColor({0, 0, 0, 1});
        RenderDevice::SetScreenshotName({});
    }

    void SetUp() override { ASSERT_TRUE(mbDevice) << mConsole.GetText(); }

    // The back buffer's texel at a pixel: blue, green, red, alpha.
    [[nodiscard]] static Texel PixelAt(const platform::Image& image, int x, int y) {
        const std::uint8_t* texel = image.GetLevel(0).GetRow(y) + std::size_t(x) * 4;
        return {texel[0], texel[1], texel[2], texel[3]};
    }
    [[nodiscard]] static Texel ReadPixel(int x, int y) {
        return PixelAt(RenderDevice::GetDevice()->ReadBackBuffer(), x, y);
    }

    // A rectangle of the viewport's pixels, the top left first, in one colour, with the blend mode, without
    // depth.
    static void FillRect(const Color& color, int mode, float left, float top, float right, float bottom) {
        const RenderDevice::Box viewport = RenderDevice::GetViewport();
        RenderDevice::SetBlendMode(mode);
        SetScreenState(RenderDevice::OrthoOffCenter(0, float(viewport.mWidth), float(viewport.mHeight), 0));
        RenderDevice::UnbindAllTextures();
        RenderDevice::SetDefaultPixelShader();
        struct Vertex {
            float x, y, z;
            std::uint32_t color;
        };
        const std::array<std::uint8_t, 4> bytes = ToColorBytes(color, true);
        const std::uint32_t packed =
            bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
        const Vertex vertices[] = {{left, top, 1, packed},     {right, top, 1, packed},
                                   {right, bottom, 1, packed}, {left, top, 1, packed},
                                   {right, bottom, 1, packed}, {left, bottom, 1, packed}};
        constexpr platform::ClientAttribute layout[] = {
            {platform::kAttrPosition, 3, platform::AttributeSource::eFloat, 0},
            {platform::kAttrColor, 4, platform::AttributeSource::eColorBytes, 12}};
        RenderDevice::DrawPrimitiveUP(
            platform::Primitive::eTriangles, 2,
            std::span(reinterpret_cast<const std::uint8_t*>(vertices), sizeof(vertices)), sizeof(Vertex),
            layout, true);
    }

public:
    static void FillRectForTests(const Color& color, float left, float top, float right, float bottom) {
        FillRect(color, RenderDevice::kBlendNormal, left, top, right, bottom);
    }

protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 450;
    bool mbDevice = false;
};

// Colours of bytes, as the device's clears and vertex colours truncate them.
[[nodiscard]] inline Color Bytes8(int r, int g, int b, int a = 255) {
    return {(float(r) + 0.5f) / 255.0f, (float(g) + 0.5f) / 255.0f, (float(b) + 0.5f) / 255.0f,
            (float(a) + 0.5f) / 255.0f};
}

}  // namespace kestrune
