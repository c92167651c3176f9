// Device start-up from the render settings: the preferences give the window mode and sizes, the shading debug
// modes and the background colour, and "rendering_system.prop" the new rendering system. A later start-up on
// an existing device is a reset, which here is a resize of the back buffer.

#include <bit>

#include "core/console.h"
#include "engine/engine_options.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/preference_keys.h"
#include "engine/preferences.h"
#include "files/file_system.h"
#include "props/key_bindings.h"
#include "props/property_set.h"
#include "render/effects.h"
#include "render/render_caps.h"
#include "render/render_device.h"
#include "render/render_device_state.h"
#include "scene/agent.h"
#include "scene/camera.h"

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

// Multisampling on this device is one kind whose quality levels are its sample counts, 2, 4, 8 and so on
// up to the largest: the bound of the preferences picks the level, and level k takes 2^k samples.
int ChooseAntiAliasingLevel() {
    const ShaderCaps caps = RenderDevice::GetShaderCaps();
    const int bound = RenderDevice::GetAntiAliasingQuality(caps);
    const platform::GraphicsDevice* device = RenderDevice::GetDevice();
    const int largest = device ? device->GetCaps().mMaxSamples : 4;
    const int levels = largest > 1 ? std::bit_width(static_cast<unsigned>(largest)) - 1 : 0;
    if (bound <= 0 || caps.mbSoftwareVertexProcessing || levels == 0) return 0;
    return std::min(levels, bound);
}

// Full screen takes a mode that the display lists, the closest to the "Fullscreen Size"; without one, or
// when the window cannot take it, the game stays in a window.
bool EnterFullscreen(platform::Window* window) {
    ScreenSettings& screen = GetScreenSettings();
    DCArray<Vector2> modes;
    RenderDevice::GetDisplayModes(modes);
    if (modes.IsEmpty()) {
        Log("The display lists no modes, so the game stays in a window.\n");
    } else {
        RenderDevice::FitFullscreenSize(modes);
        const int width = ToPixels(screen.mFullscreenSize.x), height = ToPixels(screen.mFullscreenSize.y);
        if (!window || window->EnterFullscreen(width, height)) return true;
        Log("The display cannot show {}x{} in fullscreen, so the game stays in a window.\n", width, height);
    }
    screen.mbWindowed = true;
    return false;
}

// The window at its stored place, with the client area of the window size, out of the full screen.
void ShowWindowed(platform::Window& window, int width, int height) {
    if (window.IsFullscreen()) {
        window.LeaveFullscreen();
        RenderDevice::ApplyWindowedStyle();
    }
    if (GameWindow* game = GameWindow::GetCurrent()) game->ApplyStoredPosition();
    const platform::WindowRect client = window.GetClientRect();
    if (client.mRight - client.mLeft != width || client.mBottom - client.mTop != height)
        window.SetClientSize(width, height);
}

struct FrameGate {
    bool mbEnabled = true;
    // The hold count: frames that go by undrawn.
    int mDelayFrames = 0;
    // Frames whose present is skipped; one asked for while a frame draws skips that frame's present.
    int mPresentSkips = 0;
    RenderDevice::FrameRenderer mpRenderer = nullptr;
};

FrameGate& GetFrameGate() {
    static FrameGate gate;
    return gate;
}

// A count of frames rises only; a frame that it covers takes one off.
void RaiseCount(int& count, int frames) {
    count = std::max(count, frames);
}

bool TakeFrame(int& count) {
    if (count <= 0) return false;
    --count;
    return true;
}

}  // namespace

void RenderDevice::SetRenderingEnabled(bool on) {
    GetFrameGate().mbEnabled = on;
}

bool RenderDevice::IsRenderingEnabled() {
    return GetFrameGate().mbEnabled;
}

void RenderDevice::DelayFrames(int frames) {
    RaiseCount(GetFrameGate().mDelayFrames, frames);
}

int RenderDevice::GetDelayFrames() {
    return GetFrameGate().mDelayFrames;
}

void RenderDevice::SetDelayFrames(int frames) {
    GetFrameGate().mDelayFrames = frames;
}

bool RenderDevice::SkipDelayedFrame() {
    return TakeFrame(GetFrameGate().mDelayFrames);
}

void RenderDevice::SkipPresents(int frames) {
    RaiseCount(GetFrameGate().mPresentSkips, frames);
}

int RenderDevice::GetPresentSkipCount() {
    return GetFrameGate().mPresentSkips;
}

bool RenderDevice::TakePresentSkip() {
    return TakeFrame(GetFrameGate().mPresentSkips);
}

void RenderDevice::ClearPresentSkips() {
    GetFrameGate().mPresentSkips = 0;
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
    const bool windowed = screen.mbWindowed || frameNumber <= 2 || !EnterFullscreen(window);
    const Vector2 size = windowed ? screen.mWindowSize : screen.mFullscreenSize;
    const int width = ToPixels(size.x);
    const int height = ToPixels(size.y);
    Log("sBackbufferWidth={},sBackbufferHeight={},\n", width, height);
    screen.mbDeviceSettingsChanged = false;

    if (!HasDevice()) {
        if (!Initialize(window, width, height, 0)) return false;
        if (preferences) FollowPreferences(*preferences);
        // The start quality follows the machine, once; later devices keep what the game chose.
        static bool sbQualityChosen = false;
        if (!std::exchange(sbQualityChosen, true)) {
            const auto [level, subLevel] = ChooseStartQualityLevel(3, false, GameEngine::GetProcessorCount());
            (void)SetCurQualityLevel(level, subLevel);
        }
    }
    screen.mAntiAliasingLevel = ChooseAntiAliasingLevel();
    platform::GraphicsDevice& device = *GetDevice();
    const int samples = screen.mAntiAliasingLevel > 0 ? 1 << screen.mAntiAliasingLevel : 0;
    if (device.GetWidth() != width || device.GetHeight() != height || device.GetSamples() != samples)
        device.ResizeBackBuffer(width, height, samples);
    screen.mBackBufferWidth = device.GetWidth();
    screen.mBackBufferHeight = device.GetHeight();
    // Full screen waits for the display's vertical blank; a window shows each frame at once.
    device.SetSwapInterval(windowed ? 0 : 1);
    if (window) {
        if (windowed) {
            ShowWindowed(*window, width, height);
        } else {
            ApplyFullscreenStyle();
        }
        window->Raise();
    }
    if (FileSysBase* files = FileSysBase::Get()) files->SetCurrentDirectory(DirectoryIndex::eGameData);
    Camera::RefreshAllFrustums();
    return true;
}

void RenderDevice::ApplyChangedSettings() {
    if (!HaveDeviceSettingsChanged() || !HasDevice()) return;
    GameWindow* window = GameWindow::GetCurrent();
    (void)InitDevice(window && window->HasWindow() ? &window->GetPlatformWindow() : nullptr, 3);
}

}  // namespace kestrune
