// The textures that the renderer makes itself (toon ramps, falloff maps, the white and grey stand-ins), the
// setting values with key callbacks, the cursor's values, and the release of it all.

#include <algorithm>
#include <cmath>

#include "core/math/scalar.h"
#include "render/cursor.h"
#include "render/render_caps.h"
#include "render/render_device_state.h"

namespace kestrune {
namespace {

constexpr int kFirstToonShades = 2;
constexpr int kFalloffCacheSize = 64;

struct Settings {
    bool mbBaseTextureOnly = false;
    bool mbLightmapsOnly = false;
    float mCursorSize = 24.0f;
    Vector2 mCursorOffset{1.0f, 1.0f};
    Color mCursorColor{1, 1, 1, 1};
    HandleLock<K3Texture> mhCursorTexture;
    String mRolledOnCallback;
    String mRolledOffCallback;
};

Settings& GetSettings() {
    static Settings settings;
    return settings;
}

}  // namespace

void RenderDevice::CreateToonTextures() {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    for (int shades = kFirstToonShades; shades <= 7; ++shades) {
        auto ramp = std::make_unique<K3Texture>();
        ramp->CreatePlain(64, 64, platform::PixelFormat::eA8R8G8B8);
        ramp->CreateGradient(64, 64, Color{0.7f, 0.7f, 0.7f, 1.0f}, Color{1, 1, 1, 1}, shades);
        ramp->UpdateDescription();
        ramp->mName = "ToonTexture_" + std::to_string(shades);
        renderer->mToonTextures[shades - kFirstToonShades] = std::move(ramp);
    }
}

K3Texture* RenderDevice::GetToonTexture(int shades) {
    Renderer* renderer = GetRenderer();
    if (!renderer) return nullptr;
    if (shades < kFirstToonShades || shades > 7) shades = 4;
    return renderer->mToonTextures[shades - kFirstToonShades].get();
}

std::unique_ptr<K3Texture> RenderDevice::CreateFalloffTexture(int size, int amplitude) {
    if (size < 2) return nullptr;
    auto texture = std::make_unique<K3Texture>();
    texture->CreatePlain(size, size, platform::PixelFormat::eA8R8G8B8);
    int pitch = 0;
    std::uint8_t* bits = texture->Lock(pitch);
    if (!bits) return nullptr;
    const int a = amplitude & 0xFF, low = 127 - a, high = 127 + a;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const float u = float(column) / float(size - 1) * 2.0f - 1.0f;
            const float v = float(row) / float(size - 1) * 2.0f - 1.0f;
            const float d = u * u + v * v;
            int value = low;
            if (d < 1.0f) {
                const float root = std::sqrt(1.0f - d);
                const float t = std::clamp(root * root * 255.0f, 0.0f, 255.0f);
                value = low + int(float(high - low) * t / 255.0f);
            }
            std::uint8_t* texel = bits + row * pitch + column * 4;
            texel[0] = texel[1] = texel[2] = std::uint8_t(value);
            texel[3] = 0;
        }
    }
    texture->Unlock();
    return texture;
}

int RenderDevice::GetFalloffKey(float sharpness) {
    // In single precision: 0.01 times 100 is 1 there. Not-a-number is the softest.
    const float clamped = std::isnan(sharpness) ? 0.01f : std::clamp(sharpness, 0.01f, 1.0f);
    const float key = clamped * 100.0f;
    return int(key);
}

K3Texture* RenderDevice::GetCosineFalloffTexture(float sharpness) {
    Renderer* renderer = GetRenderer();
    if (!renderer) return nullptr;
    const int key = GetFalloffKey(sharpness);
    std::unique_ptr<K3Texture>& texture = renderer->mFalloffTextures[key];
    if (!texture) {
        // A highlight that falls off with the distance from the centre as cos^e, where a softer one has the
        // larger exponent 1 / s^2 + 1; the first sharpness of a key makes its texture.
        const float s = std::isnan(sharpness) ? 0.01f : std::clamp(sharpness, 0.01f, 1.0f);
        const float exponent = 1.0f / (s * s) + 1.0f;
        constexpr int kCentre = kFalloffCacheSize / 2;
        texture = std::make_unique<K3Texture>();
        texture->CreatePlain(kFalloffCacheSize, kFalloffCacheSize, platform::PixelFormat::eA8R8G8B8);
        int pitch = 0;
        if (std::uint8_t* bits = texture->Lock(pitch)) {
            for (int row = 0; row < kFalloffCacheSize; ++row) {
                for (int column = 0; column < kFalloffCacheSize; ++column) {
                    const float d = std::hypot(float(column - kCentre), float(row - kCentre)) / 31.0f;
                    const float value =
                        d < 0.984375f ? std::pow(std::max(std::cos(d * kPi / 2.0f), 0.0f), exponent) : 0.0f;
                    std::uint8_t* texel = bits + row * pitch + column * 4;
                    texel[0] = texel[1] = texel[2] = std::uint8_t(std::clamp(int(value * 255.0f), 0, 255));
                    texel[3] = 255;
                }
            }
        }
        texture->Unlock();
    }
    return texture.get();
}

K3Texture* RenderDevice::GetWhiteTexture() {
    return GetRenderer() ? GetRenderer()->mpWhiteTexture.get() : nullptr;
}

K3Texture* RenderDevice::GetBlackTexture() {
    return GetRenderer() ? GetRenderer()->mpBlackTexture.get() : nullptr;
}

K3Texture* RenderDevice::GetPatternTexture() {
    return GetRenderer() ? GetRenderer()->mpPatternTexture.get() : nullptr;
}

void RenderDevice::SetLowQualityRender(bool on) {
    GetRenderCaps().mbLowQualityRender = on;
}

void RenderDevice::SetBaseTextureOnly(bool on) {
    GetSettings().mbBaseTextureOnly = on;
}

bool RenderDevice::IsBaseTextureOnly() {
    return GetSettings().mbBaseTextureOnly;
}

void RenderDevice::SetLightmapsOnly(bool on) {
    GetSettings().mbLightmapsOnly = on;
}

bool RenderDevice::IsLightmapsOnly() {
    return GetSettings().mbLightmapsOnly;
}

void RenderDevice::SetCursorSize(float size) {
    GetSettings().mCursorSize = size;
}

void RenderDevice::SetCursorOffset(float x, float y) {
    GetSettings().mCursorOffset = {x, y};
}

void RenderDevice::SetCursorColor(const Color& color) {
    GetSettings().mCursorColor = color;
}

void RenderDevice::SetCursorTexture(const HandleLock<K3Texture>& texture) {
    GetSettings().mhCursorTexture = texture;
}

Handle<K3Texture> RenderDevice::GetCursorTexture() {
    return GetSettings().mhCursorTexture;
}

float RenderDevice::GetCursorSize() {
    return GetSettings().mCursorSize;
}

Vector2 RenderDevice::GetCursorOffset() {
    return GetSettings().mCursorOffset;
}

const Color& RenderDevice::GetCursorColor() {
    return GetSettings().mCursorColor;
}

void RenderDevice::SetRolledOnCallback(const String& name) {
    GetSettings().mRolledOnCallback = name;
}

void RenderDevice::SetRolledOffCallback(const String& name) {
    GetSettings().mRolledOffCallback = name;
}

const String& RenderDevice::GetRolledOnCallback() {
    return GetSettings().mRolledOnCallback;
}

const String& RenderDevice::GetRolledOffCallback() {
    return GetSettings().mRolledOffCallback;
}

void RenderDevice::ReleaseCursorTextures() {
    GetSettings().mhCursorTexture = HandleLock<K3Texture>();
    Cursor::Shutdown();
}

void RenderDevice::ReleaseStaticResources() {
    ReleaseCursorTextures();
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    renderer->mpWhiteTexture.reset();
    renderer->mpBlackTexture.reset();
    renderer->mpPatternTexture.reset();
    renderer->mpDiffuseEnvMap.reset();
    renderer->mpDiffuseBumpLightmapEnvMap.reset();
    renderer->mpDefaultPixelShader = nullptr;
    renderer->mQuadPositions.Release();
    renderer->mQuadTexCoords.Release();
    renderer->mOnesBuffer.Release();
    renderer->mQuadPositions.GetDeviceObject().Release();
    renderer->mQuadTexCoords.GetDeviceObject().Release();
    renderer->mOnesBuffer.GetDeviceObject().Release();
    for (auto& ramp : renderer->mToonTextures) ramp.reset();
    renderer->mFalloffTextures.clear();
    renderer->mTextures.fill(nullptr);
}

}  // namespace kestrune
