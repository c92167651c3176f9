// The screen: back-buffer size, viewports, the 16:9 letterbox, the clears of a frame, display modes and the
// window's styles and sizes.

#include <cmath>
#include <cstdint>

#include "core/console.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/preference_keys.h"
#include "props/property_set.h"
#include "render/render_device_state.h"

namespace kestrune {
namespace {

// 16/9 in single precision, and the double reciprocal of that, which loses a line at widths that are
// multiples of 16. Scripts see screen fractions of this rectangle.
constexpr float kWideRatio = 16.0f / 9.0f;
// The largest side of a back buffer that a size of the preferences can ask for.
constexpr float kLargestBackBufferSide = 16384.0f;
constexpr double kHeightFactor = 0.5624999958090484;

platform::Window* GetWindow() {
    GameWindow* window = GameWindow::GetCurrent();
    return window && window->HasWindow() ? &window->GetPlatformWindow() : nullptr;
}

bool IsWiderThan16By9(unsigned width, unsigned height) {
    const float ratio = float(width) / float(height);
    return double(ratio) > double(kWideRatio);
}

std::optional<unsigned> BarHeight(unsigned width, unsigned height) {
    if (height == 0 || IsWiderThan16By9(width, height)) return std::nullopt;
    const auto boxed = static_cast<unsigned>(double(width) * kHeightFactor);
    const unsigned bar = (height - boxed) >> 1;
    return bar < 2 ? std::nullopt : std::optional<unsigned>(bar);
}

void ClearWhole(std::optional<std::array<std::uint8_t, 4>> color, std::optional<float> depth) {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    const RenderDevice::Box saved = RenderDevice::GetViewport();
    // With the letterbox on, the clears reach the whole picture.
    const bool widen = RenderDevice::IsLetterbox();
    if (widen) RenderDevice::SetFullViewport();
    renderer->mpDevice->Clear(color, depth);
    if (widen) RenderDevice::SetViewport(saved);
}

PropertySet* Preferences() {
    return GameEngine::GetPreferenceSet();
}

}  // namespace

ScreenSettings& GetScreenSettings() {
    static ScreenSettings settings;
    return settings;
}

int ToPixels(float size) {
    if (!(size >= 1.0f)) return 1;
    return int(std::min(size, kLargestBackBufferSide));
}

std::pair<int, int> RenderDevice::GetBackBufferSize() {
    const ScreenSettings& screen = GetScreenSettings();
    return {screen.mBackBufferWidth, screen.mBackBufferHeight};
}

void RenderDevice::SetBackBufferSize(int width, int height) {
    ScreenSettings& screen = GetScreenSettings();
    screen.mBackBufferWidth = width;
    screen.mBackBufferHeight = height;
    if (Renderer* renderer = GetRenderer()) {
        platform::GraphicsDevice& device = *renderer->mpDevice;
        if (device.GetWidth() != width || device.GetHeight() != height) {
            device.ResizeBackBuffer(width, height, device.GetSamples());
        }
    }
}

std::pair<int, int> RenderDevice::GetClientSize() {
    if (platform::Window* window = GetWindow()) {
        const platform::WindowRect rect = window->GetClientRect();
        if (rect.mRight > rect.mLeft && rect.mBottom > rect.mTop) {
            return {rect.mRight - rect.mLeft, rect.mBottom - rect.mTop};
        }
    }
    return GetBackBufferSize();
}

void RenderDevice::SetFullViewport() {
    const auto [width, height] = GetBackBufferSize();
    SetViewport({0, 0, width, height});
}

void RenderDevice::SetViewport(const Box& box) {
    if (Renderer* renderer = GetRenderer()) {
        renderer->mpDevice->SetViewport({box.mX, box.mY, box.mWidth, box.mHeight});
    }
}

RenderDevice::Box RenderDevice::GetViewport() {
    const Renderer* renderer = GetRenderer();
    if (!renderer) return {};
    const platform::Viewport& viewport = renderer->mpDevice->GetViewport();
    return {viewport.mX, viewport.mY, viewport.mWidth, viewport.mHeight};
}

// The back buffer shows stretched over the client area, which the desktop may give another size: the
// letterbox is where it shows, in the client's pixels, as the cursor's position and the view without the
// letterbox are.
RenderDevice::Rect RenderDevice::GetViewportRect() {
    const auto [clientWidth, clientHeight] = GetClientSize();
    if (IsLetterbox()) {
        const auto [width, height] = GetBackBufferSize();
        const Box box = GetLetterboxRect(unsigned(width), unsigned(height));
        const auto shown = [](int pixel, int client, int buffer) {
            return buffer > 0 ? int(std::int64_t{pixel} * client / buffer) : pixel;
        };
        return {shown(box.mX, clientWidth, width), shown(box.mY, clientHeight, height),
                shown(box.mX + box.mWidth, clientWidth, width),
                shown(box.mY + box.mHeight, clientHeight, height)};
    }
    return {0, 0, clientWidth, clientHeight};
}

void RenderDevice::SetBackgroundColor(const Color& color) {
    GetScreenSettings().mBackground = color;
}

const Color& RenderDevice::GetBackgroundColor() {
    return GetScreenSettings().mBackground;
}

void RenderDevice::ClearFrame() {
    ClearWhole(ToColorBytes(GetBackgroundColor(), false), 1.0f);
}

void RenderDevice::ClearDepth() {
    ClearWhole(std::nullopt, 1.0f);
}

void RenderDevice::ClearTarget(bool useBackground, const Color& color) {
    if (Renderer* renderer = GetRenderer()) {
        renderer->mpDevice->Clear(ToColorBytes(useBackground ? GetBackgroundColor() : color, false),
                                  std::nullopt);
    }
}

RenderDevice::Box RenderDevice::GetLetterboxRect(unsigned width, unsigned height) {
    if (height == 0) return {0, 0, int(width), 0};
    if (IsWiderThan16By9(width, height)) {
        const auto boxed = static_cast<unsigned>(double(height) * double(kWideRatio));
        return {int((width - boxed) / 2), 0, int(boxed), int(height)};
    }
    const auto boxed = static_cast<unsigned>(double(width) * kHeightFactor);
    return {0, int((height - boxed) >> 1), int(width), int(boxed)};
}

std::optional<RenderDevice::Box> RenderDevice::GetLetterboxTopBar(unsigned width, unsigned height) {
    const std::optional<unsigned> bar = BarHeight(width, height);
    if (!bar) return std::nullopt;
    return Box{0, 0, int(width), int(*bar)};
}

std::optional<RenderDevice::Box> RenderDevice::GetLetterboxBottomBar(unsigned width, unsigned height) {
    const std::optional<unsigned> bar = BarHeight(width, height);
    if (!bar) return std::nullopt;
    return Box{0, int(height - *bar), int(width), int(*bar)};
}

void RenderDevice::ClearLetterboxBars() {
    Renderer* renderer = GetRenderer();
    if (!renderer || !IsLetterbox()) return;
    const auto [width, height] = GetBackBufferSize();
    const std::optional<Box> top = GetLetterboxTopBar(unsigned(width), unsigned(height));
    const std::optional<Box> bottom = GetLetterboxBottomBar(unsigned(width), unsigned(height));
    if (!top || !bottom) return;
    for (const Box& bar : {*top, *bottom}) {
        SetViewport(bar);
        renderer->mpDevice->Clear(std::array<std::uint8_t, 4>{0, 0, 0, 0}, std::nullopt);
    }
}

void RenderDevice::SetLetterbox(bool on) {
    GetScreenSettings().mbLetterbox = on;
}

bool RenderDevice::IsLetterbox() {
    return GetScreenSettings().mbLetterbox;
}

bool RenderDevice::HasDisplayMode(int width, int height) {
    for (const auto& [w, h] : platform::GetDisplayModes()) {
        if (w == width && h == height) return true;
    }
    return false;
}

void RenderDevice::GetDisplayModes(DCArray<Vector2>& modes) {
    for (const auto& [w, h] : platform::GetDisplayModes()) {
        const Vector2 mode{float(w), float(h)};
        const bool known = std::any_of(modes.begin(), modes.end(), [&](const Vector2& other) {
            const Vector2 d = other - mode;
            return d.x * d.x + d.y * d.y < 1e-6f;
        });
        if (!known) modes.Append(mode);
    }
}

void RenderDevice::FindClosestDisplayMode(float& width, float& height) {
    DCArray<Vector2> modes;
    GetDisplayModes(modes);
    FindClosestDisplayMode(modes, width, height);
}

void RenderDevice::FindClosestDisplayMode(const DCArray<Vector2>& modes, float& width, float& height) {
    const int requestedWidth = ToPixels(width), requestedHeight = ToPixels(height);
    int bestWidth = requestedWidth, bestHeight = requestedHeight;
    int bestDw = 999999, bestDh = 999999;
    for (const Vector2& mode : modes) {
        const int dw = std::abs(requestedWidth - ToPixels(mode.x)),
                  dh = std::abs(requestedHeight - ToPixels(mode.y));
        if (dw < bestDw) bestDh = 999999;
        if (dw <= bestDw && dh <= bestDh) {
            bestDw = dw;
            bestDh = dh;
            bestWidth = ToPixels(mode.x);
            bestHeight = ToPixels(mode.y);
        }
    }
    width = float(bestWidth);
    height = float(bestHeight);
}

void RenderDevice::FitFullscreenSize(const DCArray<Vector2>& modes) {
    ScreenSettings& screen = GetScreenSettings();
    const int width = ToPixels(screen.mFullscreenSize.x), height = ToPixels(screen.mFullscreenSize.y);
    const bool listed = std::any_of(modes.begin(), modes.end(), [&](const Vector2& mode) {
        return ToPixels(mode.x) == width && ToPixels(mode.y) == height;
    });
    if (modes.IsEmpty() || listed) return;
    Log("Display does not support {}x{} in fullscreen.\n", width, height);
    float fitWidth = screen.mFullscreenSize.x, fitHeight = screen.mFullscreenSize.y;
    FindClosestDisplayMode(modes, fitWidth, fitHeight);
    screen.mFullscreenSize = {fitWidth, fitHeight};
    Log("Switching to {}x{}.\n", ToPixels(fitWidth), ToPixels(fitHeight));
    if (PropertySet* preferences = Preferences()) {
        preferences->Set(kWindowSize, Vector2{800, 450});
        preferences->Set(kFullscreenSize, screen.mFullscreenSize);
    }
}

void RenderDevice::ApplyWindowedStyle() {
    if (platform::Window* window = GetWindow()) {
        window->SetBordered(true);
        window->SetTopmost(false);
    }
}

void RenderDevice::ApplyFullscreenStyle() {
    if (platform::Window* window = GetWindow()) {
        window->SetBordered(false);
        window->SetTopmost(true);
    }
}

void RenderDevice::ToggleWindowed() {
    ScreenSettings& screen = GetScreenSettings();
    screen.mbWindowed = !screen.mbWindowed;
    if (PropertySet* preferences = Preferences()) preferences->Set(kWindowed, screen.mbWindowed);
    if (screen.mbWindowed) ApplyWindowedStyle();
    screen.mbDeviceSettingsChanged = true;
}

void RenderDevice::SetWindowed(bool windowed) {
    if (GetScreenSettings().mbWindowed != windowed) ToggleWindowed();
}

bool RenderDevice::IsWindowed() {
    return GetScreenSettings().mbWindowed;
}

void RenderDevice::SetWindowSize(const Vector2& size) {
    ScreenSettings& screen = GetScreenSettings();
    screen.mWindowSize = size;
    if (PropertySet* preferences = Preferences()) preferences->Set(kWindowSize, size);
    screen.mbDeviceSettingsChanged = true;
}

void RenderDevice::SetFullscreenSize(const Vector2& size) {
    ScreenSettings& screen = GetScreenSettings();
    screen.mFullscreenSize = size;
    if (PropertySet* preferences = Preferences()) preferences->Set(kFullscreenSize, size);
    screen.mbDeviceSettingsChanged = true;
}

const Vector2& RenderDevice::GetWindowSize() {
    return GetScreenSettings().mWindowSize;
}

const Vector2& RenderDevice::GetFullscreenSize() {
    return GetScreenSettings().mFullscreenSize;
}

void RenderDevice::SetAntiAliasingQuality(int quality) {
    quality = std::max(quality, -1);
    if (PropertySet* preferences = Preferences()) preferences->Set(kFullscreenAntiAliasingQuality, quality);
    GetScreenSettings().mbDeviceSettingsChanged = true;
}

int RenderDevice::GetAntiAliasingQuality(const ShaderCaps& caps) {
    const PropertySet* preferences = Preferences();
    const int stored = preferences ? preferences->Get<int>(kFullscreenAntiAliasingQuality, 0) : 0;
    if (stored != -1 || caps.mbSoftwareVertexProcessing) return stored;
    int quality = -1;
    if (caps.mVertexShaderVersion >= 0xFFFE0101) quality = 1;
    if (caps.mPixelShaderVersion >= 0xFFFF0104 && caps.mMaxSimultaneousTextures >= 8) quality = 2;
    return quality;
}

int RenderDevice::GetAntiAliasingLevel() {
    return GetScreenSettings().mAntiAliasingLevel;
}

bool RenderDevice::HaveDeviceSettingsChanged() {
    return GetScreenSettings().mbDeviceSettingsChanged;
}

void RenderDevice::ClearDeviceSettingsChanged() {
    GetScreenSettings().mbDeviceSettingsChanged = false;
}

}  // namespace kestrune
