// The graphics device: one OpenGL 3.3 core context, on the game window or without one, and the few things
// the renderer asks of it. Nothing of OpenGL goes past this file.
//
// The device draws as the engine thinks: the origin of viewports, read-back rows and texture coordinates is
// the top left, depth runs from 0 to 1, and culling goes by the winding that is seen on the screen. To get
// that, every vertex program ends with KESTRUNE_FINISH_POSITION, which turns the picture upside down in the
// back buffer and maps depth to OpenGL's range; the device swaps the winding to match, and the present
// turns the picture the right way up again.
//
// The back buffer is a framebuffer of the device's own, so that render targets can share its depth.

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/image.h"

namespace kestrune::platform {

class Window;

using BufferId = std::uint32_t;
using TextureId = std::uint32_t;
using ProgramId = std::uint32_t;

struct GraphicsCaps {
    int mMaxSamples = 0;
    // 1 also where the driver's anisotropic filter cannot be trusted to finish.
    float mMaxAnisotropy = 1.0f;
    int mMaxTextureSize = 0;
};

// The draw state, as one value. Blend modes are the engine's 0 to 9; any other value blends nothing.
struct DrawState {
    enum Cull : int { eCullNone = 1, eCullClockwise = 2, eCullCounterClockwise = 3 };

    int mBlendMode = 0;
    bool mbDepthTest = true;
    bool mbDepthWrite = true;
    // Never, less, equal, less or equal, greater, not equal, greater or equal, always.
    int mDepthFunction = 3;
    int mCull = eCullNone;
    bool mbColorWrite = true;

    friend bool operator==(const DrawState&, const DrawState&) = default;
};

struct Viewport {
    int mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

struct Sampler {
    enum Filter : int { ePoint, eLinear, eAnisotropic };
    Filter mFilter = eLinear;
    bool mbMip = true;
    bool mbWrapU = true;
    bool mbWrapV = true;
    friend bool operator==(const Sampler&, const Sampler&) = default;
};

// The fixed attribute numbers of every program.
enum Attribute : int {
    kAttrPosition,
    kAttrTexCoord0,
    kAttrNormal,
    kAttrWeights,
    kAttrBoneBytes,
    kAttrTexCoord1,
    kAttrAlpha,
    kAttrTangent,
    kAttrSmoothNormal,
    kAttrColor,
    kAttributeCount
};

// Where an attribute comes from: a buffer with a stride, or a constant when there is no buffer.
struct AttributeSource {
    enum Type : int { eFloat, eUnsignedBytes, eColorBytes };

    BufferId mBuffer = 0;
    int mStride = 0;
    int mOffset = 0;
    int mComponents = 3;
    Type mType = eFloat;
    std::array<float, 4> mConstant{0, 0, 0, 1};

    friend bool operator==(const AttributeSource&, const AttributeSource&) = default;
};

// An attribute of vertices in client memory.
struct ClientAttribute {
    int mIndex = kAttrPosition;
    int mComponents = 3;
    AttributeSource::Type mType = AttributeSource::eFloat;
    int mOffset = 0;
};

enum class Primitive { eTriangles, eTriangleStrip, eTriangleFan, eLines, eLineStrip };

// The number of bone matrices in the uniform block "Bones".
constexpr int kBonePaletteSize = 64;

class GraphicsDevice {
public:
    // Makes the context on the window, or without one when the window is null. Null when OpenGL 3.3 is
    // not to be had. There is one device at a time.
    [[nodiscard]] static std::unique_ptr<GraphicsDevice> Create(Window* window, int width, int height,
                                                                int samples);
    // The device that exists, or null.
    [[nodiscard]] static GraphicsDevice* Get();

    ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    // Makes the context current on the calling thread, which then is the only one to draw; a context is
    // current on one thread at a time, so the thread that had it lets go first.
    void MakeCurrent();
    void ReleaseCurrent();
    // Called as the window goes: the context moves to a hidden window of its own, so that the device can
    // still draw, read its frames and release what it holds.
    void LeaveWindow(const Window& window);
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    [[nodiscard]] const GraphicsCaps& GetCaps() const { return mCaps; }
    // Increases with every device, so that objects of an earlier one are known as gone.
    [[nodiscard]] std::uint32_t GetEpoch() const { return mEpoch; }
    void SetSwapInterval(int interval);

    // The back buffer.
    bool ResizeBackBuffer(int width, int height, int samples);
    [[nodiscard]] int GetWidth() const { return mWidth; }
    [[nodiscard]] int GetHeight() const { return mHeight; }
    [[nodiscard]] int GetSamples() const { return mSamples; }
    // Copies the back buffer to the window, scaled to its client size, and shows it.
    void Present();
    // The back buffer in A8R8G8B8, first row at the top.
    [[nodiscard]] Image ReadBackBuffer();
    // The frame that the last Present showed.
    [[nodiscard]] Image ReadLastPresented();

    // Buffers. Index buffers are the same objects.
    [[nodiscard]] BufferId CreateBuffer(std::span<const std::uint8_t> bytes);
    void UpdateBuffer(BufferId buffer, std::span<const std::uint8_t> bytes);
    void DestroyBuffer(BufferId buffer);

    // Textures in RGBA8. A level is A8R8G8B8 texels, rows packed, first row at v = 0.
    [[nodiscard]] TextureId CreateTexture(int width, int height, int levels);
    void UploadTextureLevel(TextureId texture, int level, int width, int height,
                            std::span<const std::uint8_t> texels);
    void DestroyTexture(TextureId texture);
    // Null unbinds. Units 0 to 7.
    void BindTexture(int unit, TextureId texture, const Sampler& sampler);
    static constexpr int kTextureUnits = 8;

    // Render targets: a colour texture that can be drawn into. Binding one resets the viewport to it.
    [[nodiscard]] TextureId CreateRenderTarget(int width, int height);
    // A texture of depth, of the back buffer's size, for CopyBackBufferDepth.
    [[nodiscard]] TextureId CreateDepthTexture(int width, int height);
    // Zero binds the back buffer. With depth, the target shares the back buffer's depth.
    void BindRenderTarget(TextureId target, bool withDepth);
    [[nodiscard]] TextureId GetBoundRenderTarget() const { return mBoundTarget; }
    void CopyBackBufferColor(TextureId texture);
    void CopyBackBufferDepth(TextureId texture);

    void SetDrawState(const DrawState& state);
    [[nodiscard]] const DrawState& GetDrawState() const { return mState; }
    void SetViewport(const Viewport& viewport);
    [[nodiscard]] const Viewport& GetViewport() const { return mViewport; }
    // Limited to the viewport, whatever the masks say. Colour bytes are blue, green, red, alpha.
    void Clear(std::optional<std::array<std::uint8_t, 4>> color, std::optional<float> depth);

    // Programs. The text gets "#version 330 core", the defines and the finishing macro in front of it.
    [[nodiscard]] ProgramId CreateProgram(std::string_view vertexText, std::string_view fragmentText,
                                          std::span<const std::string> defines, std::string& log);
    void DestroyProgram(ProgramId program);
    void UseProgram(ProgramId program);
    // -1 when the program has no such uniform.
    [[nodiscard]] int GetUniformLocation(ProgramId program, const char* name) const;
    // Uniforms reach OpenGL only when their value differs from the one that the program holds. Code that
    // sets a program's uniforms behind the device's back makes it forget what they hold.
    void ForgetUniforms();
    void SetUniform(int location, int value);
    void SetUniform(int location, float value);
    void SetUniform(int location, const std::array<float, 2>& value);
    void SetUniform(int location, const std::array<float, 4>& value);
    // An array of vectors of 1 to 4 components.
    void SetUniformVectors(int location, int components, std::span<const float> values);
    // Sixteen floats, row-vector order: exactly what a vertex program's `M * v` wants.
    void SetUniformMatrix(int location, const float* matrix);
    // Up to kBonePaletteSize matrices of sixteen floats.
    void SetBonePalette(std::span<const float> matrices);

    // Draws.
    void SetAttribute(int index, const AttributeSource& source);
    void SetIndexBuffer(BufferId buffer, bool wide);
    void DrawIndexed(Primitive primitive, int startIndex, int indexCount);
    // Vertices of the attributes' buffers, without indices.
    void DrawArrays(Primitive primitive, int first, int count);
    // Vertices from client memory, through one streaming buffer. Attributes that are not named keep
    // what they were set to.
    void DrawClient(Primitive primitive, std::span<const std::uint8_t> vertices, int stride,
                    std::span<const ClientAttribute> attributes);
    // The vertex arrays kept, one for each set of arrays and index buffer drawn whose buffers all live.
    [[nodiscard]] std::size_t GetVertexArrayCount() const { return mVertexArrays.size(); }

private:
    GraphicsDevice() = default;
    bool Initialize(Window* window, int width, int height, int samples);
    // Binds the vertex array of the attributes and index buffer set, and applies the constants that changed.
    void ApplyAttributes();
    void BindFramebufferForDrawing();
    void ResolveBackBuffer();
    [[nodiscard]] unsigned GetSamplerObject(const Sampler& sampler);
    // Notes the value of a uniform of the program in use; false when it held that value already.
    [[nodiscard]] bool UniformChanged(int location, std::span<const float> value);
    void KeepFrame();
    [[nodiscard]] Image ReadFramebuffer(unsigned framebuffer);

    struct TargetFramebuffer {
        TextureId mTexture = 0;
        unsigned mFramebuffer = 0;
        int mWidth = 0, mHeight = 0;
    };

    Window* mpWindow = nullptr;
    void* mpContext = nullptr;
    void* mpHiddenWindow = nullptr;
    GraphicsCaps mCaps;
    std::uint32_t mEpoch = 0;

    int mWidth = 0, mHeight = 0, mSamples = 0;
    unsigned mBackFramebuffer = 0;     // where drawing goes
    unsigned mBackColor = 0;           // texture, or renderbuffer when multisampled
    unsigned mBackDepth = 0;           // texture, or renderbuffer when multisampled
    unsigned mResolveFramebuffer = 0;  // multisampled only: the resolved picture
    unsigned mResolveColor = 0;
    unsigned mResolveDepth = 0;          // a depth texture in both cases, for targets that share depth
    unsigned mPresentedFramebuffer = 0;  // the last presented frame, for GetPresentedFrame
    unsigned mPresentedColor = 0;
    bool mbBackBufferResolved = false;

    std::vector<TargetFramebuffer> mTargets;
    TextureId mBoundTarget = 0;
    bool mbTargetDepth = false;

    DrawState mState;
    bool mbStateKnown = false;
    Viewport mViewport;

    unsigned mStreamBuffer = 0;
    std::size_t mStreamCapacity = 0;
    unsigned mBoneBuffer = 0;
    std::array<AttributeSource, kAttributeCount> mAttributes{};
    // Whether a constant attribute's value has reached OpenGL since the attribute was last set.
    std::array<bool, kAttributeCount> mAttributeApplied{};
    // Whether the vertex array bound is not the one of the attributes and index buffer set, or a constant is
    // not applied.
    bool mbAttributesPending = true;
    BufferId mIndexBuffer = 0;
    bool mbWideIndices = false;
    ProgramId mProgram = 0;

    // What each program's uniforms hold, by location, as far as the device set them: up to sixteen floats
    // (an int as its bits); a count of 0 is not known.
    struct UniformValues {
        ProgramId mProgram = 0;
        std::vector<std::array<float, 16>> mValues;
        std::vector<std::uint8_t> mCounts;
    };
    std::vector<UniformValues> mUniformValues;
    // The entry of mProgram, or -1.
    int mUniformSlot = -1;

    // What a vertex array holds: each attribute's array, empty for a constant, and the index buffer. Each
    // layout drawn gets a vertex array of its own, made on its first draw and kept until a buffer it reads
    // is destroyed, so that a change of mesh binds one array rather than every attribute again.
    struct VertexLayout {
        struct Array {
            BufferId mBuffer = 0;
            int mStride = 0;
            int mOffset = 0;
            int mComponents = 0;
            AttributeSource::Type mType = AttributeSource::eFloat;
            friend bool operator==(const Array&, const Array&) = default;
        };
        std::array<Array, kAttributeCount> mArrays{};
        BufferId mIndexBuffer = 0;
        friend bool operator==(const VertexLayout&, const VertexLayout&) = default;
    };
    struct VertexLayoutHash {
        std::size_t operator()(const VertexLayout& layout) const;
    };
    [[nodiscard]] VertexLayout CurrentLayout() const;
    void BindVertexArray(const VertexLayout& layout);
    std::unordered_map<VertexLayout, unsigned, VertexLayoutHash> mVertexArrays;
    unsigned mBoundVertexArray = 0;

    std::vector<std::pair<Sampler, unsigned>> mSamplers;
    std::array<TextureId, kTextureUnits> mBoundTextures{};
    std::array<Sampler, kTextureUnits> mBoundSamplers{};
    // The sampler object of each unit; 0 for none.
    std::array<unsigned, kTextureUnits> mBoundSamplerObjects{};
};

}  // namespace kestrune::platform
