// Device start-up from the render settings: the preferences give the window mode and sizes, the shading debug
// modes and the background colour, and "rendering_system.prop" the new rendering system. A later start-up on
// an existing device is a reset, which here is a resize of the back buffer.

#include "core/console.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/preference_keys.h"
#include "engine/preferences.h"
#include "props/key_bindings.h"
#include "props/property_set.h"
#include "render/render_caps.h"
#include "render/render_device.h"
#include "render/render_device_state.h"

namespace kestrune {
namespace {

// Follows the preferences from the first device creation on.
struct PreferenceFollower {
    KeyBindings<PreferenceFollower> mKeys{this};
};

PreferenceFollower& GetFollower() {
    static PreferenceFollower follower;
    return follower;
}

void ReadPreferences(const PropertySet& preferences) {
    ScreenSettings& screen = GetScreenSettings();
    screen.mbWindowed = preferences.Get<bool>(kWindowed, screen.mbWindowed);
    screen.mWindowSize = preferences.Get<Vector2>(kWindowSize, screen.mWindowSize);
    screen.mFullscreenSize = preferences.Get<Vector2>(kFullscreenSize, screen.mFullscreenSize);
    RenderDevice::SetLightmapsOnly(preferences.Get<bool>(kLightmapsOnly, RenderDevice::IsLightmapsOnly()));
    RenderDevice::SetBaseTextureOnly(
        preferences.Get<bool>(kBaseTextureOnly, RenderDevice::IsBaseTextureOnly()));
    RenderDevice::SetLowQualityRender(
        preferences.Get<bool>(kLowQualityRender, GetRenderCaps().mbLowQualityRender));
    screen.mBackground = preferences.Get<Color>(kBackgroundColor, screen.mBackground);
}

void ReadRenderingSystem() {
    bool use = true;
    if (const PropertySet* set = GameEngine::FindPropertyFile("rendering_system.prop"))
        use = set->Get<bool>(kUseNewRenderingSystem, true);
    GetRenderCaps().mbUseNewRenderingSystem = use;
}

// The preferences' callbacks, registered again after each creation of the device.
void FollowPreferences(PropertySet& preferences) {
    const auto changed = [] { GetScreenSettings().mbDeviceSettingsChanged = true; };
    GetFollower()
        .mKeys.Attach(preferences)
        .Bind<Color>(kBackgroundColor, [](const Color& color) { RenderDevice::SetBackgroundColor(color); })
        .Bind<bool>(kWindowed,
                    [changed](const bool& windowed) {
                        GetScreenSettings().mbWindowed = windowed;
                        changed();
                    })
        .Bind<int>(kFullscreenAntiAliasingQuality, [changed](const int&) { changed(); })
        .Bind<bool>(kLightmapsOnly, [](const bool& on) { RenderDevice::SetLightmapsOnly(on); })
        .Bind<bool>(kBaseTextureOnly, [](const bool& on) { RenderDevice::SetBaseTextureOnly(on); })
        .Bind<bool>(kLowQualityRender, [](const bool& on) { RenderDevice::SetLowQualityRender(on); })
        .Bind<Vector2>(kWindowSize,
                       [changed](const Vector2& size) {
                           GetScreenSettings().mWindowSize = size;
                           changed();
                       })
        .Bind<Vector2>(kFullscreenSize, [changed](const Vector2& size) {
            GetScreenSettings().mFullscreenSize = size;
            changed();
        });
}

int SampleCount() {
    const int quality = RenderDevice::GetAntiAliasingQuality(RenderDevice::GetShaderCaps());
    if (quality <= 0) return 0;
    const platform::GraphicsDevice* device = RenderDevice::GetDevice();
    const int largest = device ? device->GetCaps().mMaxSamples : 4;
    return std::min(1 << quality, std::max(largest, 1));
}

struct FrameGate {
    bool mbEnabled = true;
    int mDelayFrames = 0;
    RenderDevice::FrameRenderer mpRenderer = nullptr;
};

FrameGate& GetFrameGate() {
    static FrameGate gate;
    return gate;
}

}  // namespace

void RenderDevice::SetRenderingEnabled(bool on) {
    GetFrameGate().mbEnabled = on;
}

bool RenderDevice::IsRenderingEnabled() {
    return GetFrameGate().mbEnabled;
}

void RenderDevice::DelayFrames(int frames) {
    GetFrameGate().mDelayFrames = std::max(GetFrameGate().mDelayFrames, frames);
}

int RenderDevice::GetDelayFrames() {
    return GetFrameGate().mDelayFrames;
}

void RenderDevice::SetDelayFrames(int frames) {
    GetFrameGate().mDelayFrames = frames;
}

bool RenderDevice::SkipDelayedFrame() {
    FrameGate& gate = GetFrameGate();
    if (gate.mDelayFrames <= 0) return false;
    --gate.mDelayFrames;
    return true;
}

void RenderDevice::SetFrameRenderer(FrameRenderer renderer) {
    GetFrameGate().mpRenderer = renderer;
}

bool RenderDevice::RenderFrameNow() {
    return GetFrameGate().mpRenderer && GetFrameGate().mpRenderer();
}

void RenderDevice::DrawFullscreenTexture(K3Texture* texture, bool letterbox) {
    if (!texture || !GetRenderer()) return;
    const auto [width, height] = GetClientSize();
    const float w = float(width), h = float(height);
    const float band = letterbox ? w * 9.0f / 16.0f : h;
    SetBlendMode(kBlendNormal);
    SetScreenState(OrthoOffCenter(0, w, 0, h));
    DrawScreenQuad(w, (h - band) / 2.0f, band, texture);
}

void RenderDevice::FillWindowPreferences(PropertySet& preferences) {
    const ScreenSettings defaults;
    preferences.Set(kBackgroundColor, defaults.mBackground);
    preferences.Set(kWindowed, defaults.mbWindowed);
    preferences.Set(kFullscreenAntiAliasingQuality, 0);
    preferences.Set(kForceSoftwareVertexProcessing, false);
    preferences.Set(kGameWindowName, String(GameWindow::kDefaultTitle));
    preferences.Set(kLightmapsOnly, false);
    preferences.Set(kBaseTextureOnly, false);
    preferences.Set(kLowQualityRender, false);
    preferences.Set(kProgressiveMode, false);
    preferences.Set(kFullscreenSize, defaults.mFullscreenSize);
    preferences.Set(kWindowSize, defaults.mWindowSize);
}

bool RenderDevice::InitDevice(platform::Window* window, int frameNumber) {
    PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (preferences) ReadPreferences(*preferences);
    ReadRenderingSystem();
    ScreenSettings& screen = GetScreenSettings();
    // The first frames always run in a window.
    const bool windowed = screen.mbWindowed || frameNumber <= 2;
    if (!windowed) {
        DCArray<Vector2> modes;
        GetDisplayModes(modes);
        FitFullscreenSize(modes);
    }
    const Vector2 size = windowed ? screen.mWindowSize : screen.mFullscreenSize;
    const int width = ToPixels(size.x);
    const int height = ToPixels(size.y);
    Log("sBackbufferWidth={},sBackbufferHeight={},\n", width, height);
    screen.mbDeviceSettingsChanged = false;

    if (HasDevice()) {
        SetBackBufferSize(width, height);
    } else {
        if (!Initialize(window, width, height, 0)) return false;
        const int samples = SampleCount();
        if (samples > 1) GetDevice()->ResizeBackBuffer(width, height, samples);
        if (preferences) FollowPreferences(*preferences);
    }
    if (window && windowed) {
        const platform::WindowRect client = window->GetClientRect();
        if (client.mRight - client.mLeft != width || client.mBottom - client.mTop != height)
            window->SetClientSize(width, height);
    }
    if (!windowed) ApplyFullscreenStyle();
    return true;
}

void RenderDevice::ApplyChangedSettings() {
    if (!HaveDeviceSettingsChanged() || !HasDevice()) return;
    GameWindow* window = GameWindow::GetCurrent();
    (void)InitDevice(window && window->HasWindow() ? &window->GetPlatformWindow() : nullptr, 3);
}

}  // namespace kestrune
