// The state behind RenderDevice, for its own source files only. The renderer object lives from the device's
// start-up to its shutdown; the settings outside it live for the process.

#pragma once

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "render/assets/texture.h"
#include "render/assets/vertex_buffer.h"
#include "render/render_device.h"

namespace kestrune {

// What exists only while there is a device.
struct Renderer {
    std::unique_ptr<platform::GraphicsDevice> mpDevice;
    ShaderPrograms mPrograms;

    std::unique_ptr<K3Texture> mpWhiteTexture;
    std::unique_ptr<K3Texture> mpBlackTexture;
    std::unique_ptr<K3Texture> mpPatternTexture;
    std::unique_ptr<K3Texture> mpDiffuseEnvMap;
    std::unique_ptr<K3Texture> mpDiffuseBumpLightmapEnvMap;
    std::array<std::unique_ptr<K3Texture>, 6> mToonTextures;
    std::map<int, std::unique_ptr<K3Texture>> mFalloffTextures;
    K3VertexBuffer mOnesBuffer;
    K3VertexBuffer mQuadPositions;
    K3VertexBuffer mQuadTexCoords;

    platform::DrawState mState;
    int mBlendMode = RenderDevice::kBlendNormal;
    bool mbMirrored = false;
    bool mbInScene = false;
    std::array<K3Texture*, platform::GraphicsDevice::kTextureUnits> mTextures{};
    std::array<platform::TextureId, platform::GraphicsDevice::kTextureUnits> mTextureIds{};
    // Textures of the device itself, bound where no K3Texture is.
    std::array<platform::TextureId, platform::GraphicsDevice::kTextureUnits> mDirectTextures{};
    platform::TextureId mSceneDepth = 0;
    std::pair<int, int> mSceneDepthSize{0, 0};
    std::array<platform::Sampler, platform::GraphicsDevice::kTextureUnits> mSamplers{};
    std::array<K3VertexBuffer*, platform::kAttributeCount> mStreams{};
    K3IndexBuffer* mpIndices = nullptr;
    // Whether the streams, their constants or the indices were set again since the last draw handed them to
    // the device, and the buffer change that it saw then: a draw that follows one with the same streams, and
    // no buffer changed between, has nothing of them to send.
    bool mbStreamsChanged = true;
    std::uint64_t mSeenBufferChange = 0;
    D3DShader* mpVertexShader = nullptr;
    int mVariant = 9999;
    K3PixelShader* mpDefaultPixelShader = nullptr;
    ShaderPrograms::Kind mProgram = ShaderPrograms::eFlat;
    // Whether the flat program takes its matrix from the transforms at the next draw.
    bool mbFixedTransforms = true;
    RenderDevice::FrameStatistics mStatistics;

    Matrix4 mWorld;
    Matrix4 mView;
    Matrix4 mProjection;
    Vector3 mEye;
    // The pose that the view was built from, while it is the view: the camera of a scene sets it again for
    // each object that it draws.
    std::optional<std::pair<Vector3, Quaternion>> mViewPose;
    Matrix4 mTextureMatrix;
    int mSavedCull = RenderDevice::kCullNone;
    std::vector<std::pair<platform::TextureId, bool>> mSavedTargets;
    bool mbTargetDepth = true;
};

// Null without a device.
[[nodiscard]] Renderer* GetRenderer();

// The settings of the screen, kept across devices.
struct ScreenSettings {
    int mBackBufferWidth = 800;
    int mBackBufferHeight = 450;
    bool mbLetterbox = false;
    bool mbWindowed = false;
    Vector2 mWindowSize{800, 450};
    Vector2 mFullscreenSize{1024, 768};
    Color mBackground{0, 0, 0, 1};
    bool mbDeviceSettingsChanged = false;
    // The multisampling level that the device was last made with; 0 for none.
    int mAntiAliasingLevel = 0;
};

[[nodiscard]] ScreenSettings& GetScreenSettings();

// A size of the preferences in whole pixels, from 1 to the largest side of a back buffer; a size that is not
// a number, as a damaged preferences file may hold, is 1.
[[nodiscard]] int ToPixels(float size);

// Sends the state, the alpha test and the transforms of a draw without a vertex shader to the device.
void PrepareDraw(Renderer& renderer);

// Colours to the device: each channel times 255, truncated, as bytes blue, green, red, alpha.
[[nodiscard]] std::array<std::uint8_t, 4> ToColorBytes(const Color& color, bool withAlpha);

// A picture over the screen: the state, then a quad of the width from y0, with the texture's first row at
// the top.
void SetScreenState(const Matrix4& projection);
void DrawScreenQuad(float width, float y0, float height, K3Texture* texture);

}  // namespace kestrune
