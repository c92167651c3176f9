// The device's state: start-up, the draw state, textures, streams, shaders, draws and scenes.

#include "render/render_device.h"

#include <cstring>

#include "core/console.h"
#include "core/math/scalar.h"
#include "core/perf_counter.h"
#include "render/after_effects.h"
#include "render/assets/texture.h"
#include "render/assets/vertex_buffer.h"
#include "render/render_caps.h"
#include "render/render_device_state.h"
#include "render/render_targets.h"
#include "render/shaders.h"

namespace kestrune {
namespace {

using P = ShaderPrograms;

std::unique_ptr<Renderer> gpRenderer;

// What an attribute reads when no buffer gives it.
constexpr std::array<float, 4> kConstants[platform::kAttributeCount] = {
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}, {0, 0, 0, 0},
    {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1},
};

std::array<std::array<float, 4>, platform::kAttributeCount> gStreamConstants = [] {
    std::array<std::array<float, 4>, platform::kAttributeCount> constants{};
    for (int i = 0; i < platform::kAttributeCount; ++i) constants[i] = kConstants[i];
    return constants;
}();

// Each texel is the value that the place gives it, as grey; channels of a colour are times 254.
template <class Value>
std::unique_ptr<K3Texture> MakeGreyTexture(int size, Value value) {
    auto texture = std::make_unique<K3Texture>();
    texture->CreatePlain(size, size, platform::PixelFormat::eA8R8G8B8);
    int pitch = 0;
    if (std::uint8_t* bits = texture->Lock(pitch)) {
        for (int row = 0; row < size; ++row) {
            for (int column = 0; column < size; ++column) {
                std::uint8_t* texel = bits + row * pitch + column * 4;
                texel[0] = texel[1] = texel[2] = value(column, row);
                texel[3] = 255;
            }
        }
    }
    texture->Unlock();
    return texture;
}

std::unique_ptr<K3Texture> MakeSolidTexture(std::uint8_t value, const char* name) {
    std::unique_ptr<K3Texture> texture = MakeGreyTexture(4, [value](int, int) { return value; });
    texture->mName = name;
    return texture;
}

void FillBuffer(K3VertexBuffer& buffer, int vertexSize, std::span<const float> values) {
    buffer.Create(int(values.size() * sizeof(float)) / vertexSize, vertexSize, K3VertexBuffer::eRaw);
    if (!buffer.Lock()) return;
    std::memcpy(buffer.GetBytes().data(), values.data(), values.size() * sizeof(float));
    buffer.Unlock();
}

void InitStaticResources(Renderer& renderer) {
    renderer.mpWhiteTexture = MakeSolidTexture(254, "Static White Texture");
    renderer.mpBlackTexture = MakeSolidTexture(127, "Static Black Texture");
    renderer.mpPatternTexture = MakeGreyTexture(256, [](int column, int row) {
        return std::uint8_t(((column / 32 + row / 32) % 2) == 0 ? 254 : 127);
    });
    constexpr float positions[] = {0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1};
    constexpr float coordinates[] = {0, 1, 0, 0, 1, 0, 1, 1};
    FillBuffer(renderer.mQuadPositions, 12, positions);
    FillBuffer(renderer.mQuadTexCoords, 8, coordinates);
    const std::vector<float> ones(65535, 1.0f);
    FillBuffer(renderer.mOnesBuffer, 4, ones);
    RenderDevice::CreateToonTextures();
    renderer.mpDiffuseEnvMap = RenderDevice::CreateFalloffTexture(128, 127);
    if (renderer.mpDiffuseEnvMap) renderer.mpDiffuseEnvMap->mName = "Static Diffuse Env Map";
    renderer.mpDiffuseBumpLightmapEnvMap = RenderDevice::CreateFalloffTexture(128, 40);
    if (renderer.mpDiffuseBumpLightmapEnvMap) {
        renderer.mpDiffuseBumpLightmapEnvMap->mName = "Static Diffuse Bump Lightmap Env Map";
    }
}

platform::BufferId UploadBuffer(platform::GraphicsDevice& device, platform::DeviceObject& object,
                                std::uint64_t change, std::span<const std::uint8_t> data) {
    if (object.Holds(change)) return object.GetId();
    if (data.empty()) return 0;
    platform::BufferId id = object.GetId();
    if (id) {
        device.UpdateBuffer(id, data);
    } else {
        id = device.CreateBuffer(data);
    }
    object.Set(id, change);
    return id;
}

// The vertices are those of the positions stream, whose count the mesh's indices were checked against.
platform::AttributeSource SourceOf(platform::GraphicsDevice& device, int attribute, K3VertexBuffer* buffer,
                                   int vertexCount) {
    platform::AttributeSource source;
    source.mConstant = gStreamConstants[attribute];
    // The default alpha buffer, all ones, goes as the constant that each of its vertices reads as: the same
    // for the vertices that it holds, and right for a mesh of more, which would read past its end.
    if (gpRenderer && buffer == &gpRenderer->mOnesBuffer) {
        source.mConstant = {1, 0, 0, 1};
        return source;
    }
    if (!buffer || buffer->mVertSize <= 0) return source;
    platform::AttributeSource read;
    read.mStride = buffer->mVertSize;
    std::int64_t valueSize = 4;
    if (attribute == platform::kAttrColor) {
        read.mType = platform::AttributeSource::eColorBytes;
        read.mComponents = 4;
        valueSize = 1;
    } else if (attribute == platform::kAttrBoneBytes) {
        read.mType = platform::AttributeSource::eUnsignedBytes;
        read.mComponents = std::clamp(buffer->mVertSize, 1, 4);
        valueSize = 1;
    } else {
        read.mComponents = std::clamp(buffer->mVertSize / 4, 1, 4);
    }
    // A stream that the last vertex would read past the end of, one of fewer vertices or of vertices
    // smaller than its values, goes as its constant, as an absent one does.
    const std::int64_t end =
        std::int64_t{std::max(vertexCount, 1) - 1} * read.mStride + read.mComponents * valueSize;
    if (end > std::ssize(buffer->GetData())) return source;
    read.mConstant = source.mConstant;
    read.mBuffer = UploadBuffer(device, buffer->GetDeviceObject(), buffer->GetChange(), buffer->GetData());
    return read;
}

int PrimitiveIndexCount(platform::Primitive primitive, int primitiveCount) {
    switch (primitive) {
    case platform::Primitive::eTriangles:
        return primitiveCount * 3;
    case platform::Primitive::eTriangleStrip:
    case platform::Primitive::eTriangleFan:
        return primitiveCount + 2;
    case platform::Primitive::eLines:
        return primitiveCount * 2;
    case platform::Primitive::eLineStrip:
        return primitiveCount + 1;
    }
    return 0;
}

}  // namespace

Renderer* GetRenderer() {
    return gpRenderer.get();
}

std::array<std::uint8_t, 4> ToColorBytes(const Color& color, bool withAlpha) {
    const auto byte = [](float value) {
        return static_cast<std::uint8_t>(TruncateToInt(value * 255.0f) & 0xFF);
    };
    return {byte(color.b), byte(color.g), byte(color.r), withAlpha ? byte(color.a) : std::uint8_t(0)};
}

bool IsNewRenderingSystem() {
    return GetRenderCaps().IsNewRenderingSystem();
}

bool RenderDevice::Initialize(platform::Window* window, int width, int height, int samples) {
    // Named for a profiler, as the frame's own counter is; nothing opens them.
    static PerfCounter setState("Set State"), setPalette("Set Palette"), setDiffuse("Set Diffuse Texture"),
        rendering("Rendering"), clearDepth("clearZBufferStat"), present("presentStat");
    Shutdown();
    auto renderer = std::make_unique<Renderer>();
    renderer->mpDevice = platform::GraphicsDevice::Create(window, width, height, samples);
    if (!renderer->mpDevice) {
        Log(Channel::kRender, "Unable to create an OpenGL 3.3 device\n");
        return false;
    }
    std::string log;
    if (!renderer->mPrograms.Create(*renderer->mpDevice, log)) {
        Log(Channel::kRender, "Unable to compile the shaders: {}\n", log);
        return false;
    }
    ScreenSettings& screen = GetScreenSettings();
    screen.mBackBufferWidth = width;
    screen.mBackBufferHeight = height;
    gpRenderer = std::move(renderer);
    GetRenderCaps().mbNewRenderingSupported = true;
    GetRenderCaps().mBumpEnvFormat = platform::PixelFormat::eX8L8V8U8;
    InitStaticResources(*gpRenderer);
    ResetStateCache();
    if (AfterEffects::Initialize()) RenderTargets::Initialize();
    return true;
}

bool RenderDevice::Shutdown() {
    if (!gpRenderer) return true;
    RenderTargets::Destroy();
    AfterEffects::Shutdown();
    ReleaseStaticResources();
    gpRenderer->mPrograms.Destroy(*gpRenderer->mpDevice);
    // Device objects of the renderer's own go before the device does.
    std::unique_ptr<platform::GraphicsDevice> device = std::move(gpRenderer->mpDevice);
    gpRenderer.reset();
    device.reset();
    return true;
}

void RenderDevice::MakeCurrent() {
    if (gpRenderer) gpRenderer->mpDevice->MakeCurrent();
}

void RenderDevice::ReleaseCurrent() {
    if (gpRenderer) gpRenderer->mpDevice->ReleaseCurrent();
}

bool RenderDevice::HasDevice() {
    return gpRenderer != nullptr;
}

platform::GraphicsDevice* RenderDevice::GetDevice() {
    return gpRenderer ? gpRenderer->mpDevice.get() : nullptr;
}

const ShaderPrograms& RenderDevice::GetPrograms() {
    static const ShaderPrograms none;
    return gpRenderer ? gpRenderer->mPrograms : none;
}

void RenderDevice::SetBlendMode(int mode) {
    if (!gpRenderer) return;
    gpRenderer->mBlendMode = mode;
    gpRenderer->mState.mBlendMode = mode;
}

int RenderDevice::GetBlendMode() {
    return gpRenderer ? gpRenderer->mBlendMode : kBlendNormal;
}

int RenderDevice::GetAlphaTest() {
    switch (GetBlendMode()) {
    case kBlendAlphaAlphaTest:
    case kBlendAlphaTest:
        return kAlphaTestAbove127;
    case kBlendInvAlphaTest:
        return kAlphaTestBelow128;
    default:
        return kAlphaTestNone;
    }
}

void RenderDevice::SetZTestFunction(int kind) {
    if (gpRenderer) gpRenderer->mState.mDepthFunction = kind >= 0 && kind <= 7 ? kind : 3;
}

void RenderDevice::SetZEnable(bool on) {
    if (gpRenderer) gpRenderer->mState.mbDepthTest = on;
}

void RenderDevice::SetZWrite(bool on) {
    if (gpRenderer) gpRenderer->mState.mbDepthWrite = on;
}

void RenderDevice::SetColorWrite(bool on) {
    if (gpRenderer) gpRenderer->mState.mbColorWrite = on;
}

const platform::DrawState& RenderDevice::GetDrawState() {
    static const platform::DrawState none;
    return gpRenderer ? gpRenderer->mState : none;
}

void RenderDevice::SetCullMode(int kind) {
    if (!gpRenderer) return;
    const bool mirrored = gpRenderer->mbMirrored;
    switch (kind) {
    case kCullNone:
        gpRenderer->mState.mCull = kCullNone;
        break;
    case kCullClockwise:
        gpRenderer->mState.mCull = mirrored ? kCullCounterClockwise : kCullClockwise;
        break;
    case kCullCounterClockwise:
        gpRenderer->mState.mCull = mirrored ? kCullClockwise : kCullCounterClockwise;
        break;
    default:
        break;
    }
}

void RenderDevice::SetMirrored(bool mirrored) {
    if (gpRenderer) gpRenderer->mbMirrored = mirrored;
}

bool RenderDevice::IsMirrored() {
    return gpRenderer && gpRenderer->mbMirrored;
}

platform::TextureId RenderDevice::GetDeviceTexture(K3Texture* texture) {
    if (!gpRenderer || !texture || !texture->GetImage()) return 0;
    platform::GraphicsDevice& device = *gpRenderer->mpDevice;
    const platform::Image& image = *texture->GetImage();
    platform::DeviceObject& object = image.GetDeviceTexture();
    // A render target's texels are the device's; main memory only gives its size.
    if (texture->mType == K3Texture::eRenderTarget) {
        if (!object.GetId()) object.Set(device.CreateRenderTarget(image.GetWidth(), image.GetHeight()), 0);
        return object.GetId();
    }
    if (const platform::TextureId held = object.GetIdOf(image.GetGeneration())) return held;
    object.Release();
    const platform::TextureId id =
        device.CreateTexture(image.GetWidth(), image.GetHeight(), image.GetLevelCount());
    for (int level = 0; level < image.GetLevelCount(); ++level) {
        const platform::ImageLevel& data = image.GetLevel(level);
        const std::vector<std::uint8_t> texels = platform::DecodeLevel(data, image.GetFormat());
        device.UploadTextureLevel(id, level, data.mWidth, data.mHeight, texels);
    }
    object.Set(id, image.GetGeneration());
    return id;
}

void RenderDevice::SetTexture(int stage, K3Texture* texture) {
    if (!gpRenderer || stage < 0 || stage >= platform::GraphicsDevice::kTextureUnits) return;
    if (!texture || !texture->GetImage()) texture = gpRenderer->mpBlackTexture.get();
    gpRenderer->mTextures[stage] = texture;
    gpRenderer->mDirectTextures[stage] = 0;
}

void RenderDevice::SetD3DTexture(int stage, platform::TextureId texture) {
    if (!gpRenderer || stage < 0 || stage >= platform::GraphicsDevice::kTextureUnits) return;
    gpRenderer->mTextures[stage] = nullptr;
    gpRenderer->mDirectTextures[stage] = texture;
    if (!texture) gpRenderer->mpDevice->BindTexture(stage, 0, {});
}

platform::TextureId RenderDevice::CopyBackBufferDepth() {
    if (!gpRenderer) return 0;
    platform::GraphicsDevice& device = *gpRenderer->mpDevice;
    const std::pair<int, int> size{device.GetWidth(), device.GetHeight()};
    if (gpRenderer->mSceneDepth && gpRenderer->mSceneDepthSize != size) {
        device.DestroyTexture(gpRenderer->mSceneDepth);
        gpRenderer->mSceneDepth = 0;
    }
    if (!gpRenderer->mSceneDepth) {
        gpRenderer->mSceneDepth = device.CreateDepthTexture(size.first, size.second);
        gpRenderer->mSceneDepthSize = size;
    }
    device.CopyBackBufferDepth(gpRenderer->mSceneDepth);
    return gpRenderer->mSceneDepth;
}

platform::TextureId RenderDevice::GetSceneDepthTexture() {
    return gpRenderer ? gpRenderer->mSceneDepth : 0;
}

void RenderDevice::SetSampler(int stage, const platform::Sampler& sampler) {
    if (!gpRenderer || stage < 0 || stage >= platform::GraphicsDevice::kTextureUnits) return;
    gpRenderer->mSamplers[stage] = sampler;
}

void RenderDevice::UnbindTexture(int stage) {
    if (!gpRenderer || stage < 0 || stage >= platform::GraphicsDevice::kTextureUnits) return;
    if (!gpRenderer->mTextures[stage] && !gpRenderer->mDirectTextures[stage]) return;
    gpRenderer->mTextures[stage] = nullptr;
    gpRenderer->mDirectTextures[stage] = 0;
    gpRenderer->mTextureIds[stage] = 0;
    gpRenderer->mpDevice->BindTexture(stage, 0, {});
}

void RenderDevice::UnbindAllTextures() {
    for (int stage = 0; stage < platform::GraphicsDevice::kTextureUnits; ++stage) UnbindTexture(stage);
}

bool RenderDevice::IsTextureBound(int stage) {
    return gpRenderer && stage >= 0 && stage < platform::GraphicsDevice::kTextureUnits &&
           (gpRenderer->mTextures[stage] != nullptr || gpRenderer->mDirectTextures[stage] != 0);
}

void RenderDevice::SetStreamSource(int attribute, K3VertexBuffer* buffer) {
    if (gpRenderer && attribute >= 0 && attribute < platform::kAttributeCount &&
        gpRenderer->mStreams[attribute] != buffer) {
        gpRenderer->mStreams[attribute] = buffer;
        gpRenderer->mbStreamsChanged = true;
    }
}

void RenderDevice::SetStreamConstant(int attribute, const std::array<float, 4>& value) {
    if (attribute < 0 || attribute >= platform::kAttributeCount) return;
    gStreamConstants[attribute] = value;
    if (gpRenderer) gpRenderer->mbStreamsChanged = true;
}

void RenderDevice::UnbindStreams() {
    if (!gpRenderer) return;
    gpRenderer->mStreams.fill(nullptr);
    gpRenderer->mbStreamsChanged = true;
}

K3VertexBuffer* RenderDevice::GetDefaultAlphaBuffer() {
    return gpRenderer ? &gpRenderer->mOnesBuffer : nullptr;
}

void RenderDevice::SetIndices(K3IndexBuffer* buffer) {
    if (gpRenderer && gpRenderer->mpIndices != buffer) {
        gpRenderer->mpIndices = buffer;
        gpRenderer->mbStreamsChanged = true;
    }
}

// Only the renderer's pointers: the device's copy goes with the object's device object.
void RenderDevice::Forget(const K3Texture& texture) {
    if (!gpRenderer) return;
    for (int stage = 0; stage < platform::GraphicsDevice::kTextureUnits; ++stage) {
        if (gpRenderer->mTextures[stage] != &texture) continue;
        gpRenderer->mTextures[stage] = nullptr;
        gpRenderer->mTextureIds[stage] = 0;
    }
}

void RenderDevice::Forget(const K3VertexBuffer& buffer) {
    if (!gpRenderer) return;
    for (K3VertexBuffer*& stream : gpRenderer->mStreams) {
        if (stream != &buffer) continue;
        stream = nullptr;
        gpRenderer->mbStreamsChanged = true;
    }
}

void RenderDevice::Forget(const K3IndexBuffer& buffer) {
    if (!gpRenderer || gpRenderer->mpIndices != &buffer) return;
    gpRenderer->mpIndices = nullptr;
    gpRenderer->mbStreamsChanged = true;
}

void RenderDevice::SetVertexShader(D3DShader* shader) {
    if (!gpRenderer) return;
    gpRenderer->mpVertexShader = shader;
    // The base program is the one bound, so the variant is 0.
    gpRenderer->mVariant = 0;
    UseProgram(shader ? shader->GetProgram() : P::eFlat);
    gpRenderer->mbFixedTransforms = shader == nullptr;
}

void RenderDevice::SetVertexShaderVariant(D3DShader* shader, int variant) {
    if (!gpRenderer) return;
    if (variant >= 4) {
        SetVertexShader(nullptr);
        return;
    }
    if (shader == gpRenderer->mpVertexShader && variant == gpRenderer->mVariant) return;
    SetVertexShader(shader);
    gpRenderer->mVariant = variant;
}

D3DShader* RenderDevice::GetVertexShader() {
    return gpRenderer ? gpRenderer->mpVertexShader : nullptr;
}

int RenderDevice::GetVertexShaderVariant() {
    return gpRenderer ? gpRenderer->mVariant : 9999;
}

void RenderDevice::SetDefaultPixelShader() {
    if (!gpRenderer) return;
    if (!gpRenderer->mpDefaultPixelShader)
        gpRenderer->mpDefaultPixelShader = K3PixelShader::FindShader("Default");
    if (gpRenderer->mpDefaultPixelShader) gpRenderer->mpDefaultPixelShader->Apply(ShaderParams(), 0);
}

void RenderDevice::UseProgram(ShaderPrograms::Kind kind) {
    if (!gpRenderer) return;
    gpRenderer->mProgram = kind;
    gpRenderer->mpDevice->UseProgram(gpRenderer->mPrograms.GetProgram(kind));
    if (kind == P::eFlat) {
        SetUniform(P::uColor, Color{1, 1, 1, 1});
        SetUniform(P::uBillboard, 0);
        SetUniform(P::uTextured, IsTextureBound(0) ? 1 : 0);
    }
}

ShaderPrograms::Kind RenderDevice::GetProgram() {
    return gpRenderer ? gpRenderer->mProgram : P::eFlat;
}

void RenderDevice::SetUniform(ShaderPrograms::Uniform uniform, int value) {
    if (gpRenderer)
        gpRenderer->mpDevice->SetUniform(gpRenderer->mPrograms.Location(gpRenderer->mProgram, uniform),
                                         value);
}

void RenderDevice::SetUniform(ShaderPrograms::Uniform uniform, float value) {
    if (gpRenderer)
        gpRenderer->mpDevice->SetUniform(gpRenderer->mPrograms.Location(gpRenderer->mProgram, uniform),
                                         value);
}

void RenderDevice::SetUniform(ShaderPrograms::Uniform uniform, const Vector2& value) {
    if (gpRenderer) {
        gpRenderer->mpDevice->SetUniform(gpRenderer->mPrograms.Location(gpRenderer->mProgram, uniform),
                                         std::array<float, 2>{value.x, value.y});
    }
}

void RenderDevice::SetUniform(ShaderPrograms::Uniform uniform, const Vector3& value) {
    const float values[] = {value.x, value.y, value.z};
    SetUniformVectors(uniform, 3, values);
}

void RenderDevice::SetUniform(ShaderPrograms::Uniform uniform, const Color& value) {
    if (gpRenderer) {
        gpRenderer->mpDevice->SetUniform(gpRenderer->mPrograms.Location(gpRenderer->mProgram, uniform),
                                         std::array<float, 4>{value.r, value.g, value.b, value.a});
    }
}

void RenderDevice::SetUniform(ShaderPrograms::Uniform uniform, const Matrix4& value) {
    if (gpRenderer) {
        gpRenderer->mpDevice->SetUniformMatrix(gpRenderer->mPrograms.Location(gpRenderer->mProgram, uniform),
                                               &value.m[0][0]);
    }
}

void RenderDevice::SetUniformVectors(ShaderPrograms::Uniform uniform, int components,
                                     std::span<const float> values) {
    if (gpRenderer) {
        gpRenderer->mpDevice->SetUniformVectors(gpRenderer->mPrograms.Location(gpRenderer->mProgram, uniform),
                                                components, values);
    }
}

void RenderDevice::SetBonePalette(std::span<const Matrix4> bones) {
    if (!gpRenderer) return;
    const std::size_t count = std::min<std::size_t>(bones.size(), platform::kBonePaletteSize);
    gpRenderer->mpDevice->SetBonePalette(std::span(&bones.data()->m[0][0], count * 16));
}

void PrepareDraw(Renderer& renderer) {
    platform::GraphicsDevice& device = *renderer.mpDevice;
    device.SetDrawState(renderer.mState);
    for (int unit = 0; unit < platform::GraphicsDevice::kTextureUnits; ++unit) {
        K3Texture* texture = renderer.mTextures[unit];
        if (!texture) {
            if (renderer.mDirectTextures[unit]) {
                device.BindTexture(unit, renderer.mDirectTextures[unit], renderer.mSamplers[unit]);
            }
            continue;
        }
        renderer.mTextureIds[unit] = RenderDevice::GetDeviceTexture(texture);
        platform::Sampler sampler = renderer.mSamplers[unit];
        if (texture->GetLevelCount() <= 1) sampler.mbMip = false;
        device.BindTexture(unit, renderer.mTextureIds[unit], sampler);
    }
    const std::uint64_t bufferChange = GetLastBufferChange();
    if (renderer.mbStreamsChanged || renderer.mSeenBufferChange != bufferChange) {
        const K3VertexBuffer* positions = renderer.mStreams[platform::kAttrPosition];
        const int vertexCount = positions ? positions->mNumVerts : 0;
        for (int attribute = 0; attribute < platform::kAttributeCount; ++attribute) {
            device.SetAttribute(attribute,
                                SourceOf(device, attribute, renderer.mStreams[attribute], vertexCount));
        }
        if (K3IndexBuffer* indices = renderer.mpIndices) {
            device.SetIndexBuffer(
                UploadBuffer(device, indices->GetDeviceObject(), indices->GetChange(), indices->GetData()),
                indices->mIndexByteSize == 4);
        }
        renderer.mbStreamsChanged = false;
        renderer.mSeenBufferChange = bufferChange;
    }
    RenderDevice::SetUniform(P::uAlphaTest, RenderDevice::GetAlphaTest());
    if (renderer.mProgram == P::eFlat && renderer.mbFixedTransforms) {
        RenderDevice::SetUniform(P::uMatrix, renderer.mWorld * renderer.mView * renderer.mProjection);
    }
}

void RenderDevice::DrawIndexedPrimitive(platform::Primitive primitive, int, int vertexCount, int startIndex,
                                        int primitiveCount) {
    if (!gpRenderer) return;
    gpRenderer->mStatistics.mDraws += 1;
    gpRenderer->mStatistics.mPrimitives += std::uint32_t(primitiveCount);
    gpRenderer->mStatistics.mVertices += std::uint32_t(vertexCount);
    if (primitiveCount <= 0 || !gpRenderer->mpIndices) return;
    PrepareDraw(*gpRenderer);
    gpRenderer->mpDevice->DrawIndexed(primitive, startIndex, PrimitiveIndexCount(primitive, primitiveCount));
}

void RenderDevice::DrawPrimitiveUP(platform::Primitive primitive, int primitiveCount,
                                   std::span<const std::uint8_t> vertices, int stride,
                                   std::span<const platform::ClientAttribute> attributes, bool counted) {
    if (!gpRenderer || primitiveCount <= 0 || stride <= 0) return;
    const std::size_t count = std::min<std::size_t>(
        vertices.size() / std::size_t(stride), std::size_t(PrimitiveIndexCount(primitive, primitiveCount)));
    if (counted) {
        gpRenderer->mStatistics.mDraws += 1;
        gpRenderer->mStatistics.mPrimitives += std::uint32_t(primitiveCount);
        gpRenderer->mStatistics.mVertices += std::uint32_t(count);
    }
    // Client draws read their own attributes; the rest read constants.
    const auto streams = gpRenderer->mStreams;
    gpRenderer->mStreams.fill(nullptr);
    gpRenderer->mbStreamsChanged = true;
    PrepareDraw(*gpRenderer);
    gpRenderer->mStreams = streams;
    gpRenderer->mpDevice->DrawClient(primitive, vertices.first(count * std::size_t(stride)), stride,
                                     attributes);
    // The client draw set attributes of its own.
    gpRenderer->mbStreamsChanged = true;
}

void RenderDevice::ResetFrameStatistics() {
    if (gpRenderer) gpRenderer->mStatistics = {};
}

const RenderDevice::FrameStatistics& RenderDevice::GetFrameStatistics() {
    static const FrameStatistics none;
    return gpRenderer ? gpRenderer->mStatistics : none;
}

bool RenderDevice::BeginScene() {
    if (!gpRenderer || gpRenderer->mbInScene) return false;
    const auto [width, height] = GetBackBufferSize();
    // The picture must not stay boxed once the letterbox is turned off.
    if (IsLetterbox()) {
        SetViewport(GetLetterboxRect(unsigned(width), unsigned(height)));
    } else {
        SetFullViewport();
    }
    gpRenderer->mbInScene = true;
    return true;
}

void RenderDevice::EndScene() {
    if (gpRenderer) gpRenderer->mbInScene = false;
}

bool RenderDevice::IsInScene() {
    return gpRenderer && gpRenderer->mbInScene;
}

void RenderDevice::ResetStateCache() {
    if (!gpRenderer) return;
    for (int stage = 0; stage < platform::GraphicsDevice::kTextureUnits; ++stage) {
        gpRenderer->mTextures[stage] = nullptr;
        gpRenderer->mTextureIds[stage] = 0;
        gpRenderer->mDirectTextures[stage] = 0;
        gpRenderer->mpDevice->BindTexture(stage, 0, {});
    }
    gpRenderer->mpVertexShader = nullptr;
    UseProgram(P::eFlat);
    gpRenderer->mbFixedTransforms = true;
    gpRenderer->mStreams.fill(nullptr);
    gpRenderer->mpIndices = nullptr;
    gpRenderer->mbStreamsChanged = true;
}

void RenderDevice::EvictManagedResources() {
    ResetStateCache();
}

}  // namespace kestrune
