#include "platform/graphics_device.h"

#include "platform/device_object.h"
#include "platform/library_pins.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/presented_frame.h"
#include "platform/window.h"

namespace kestrune::platform {
namespace {

GraphicsDevice* gpDevice = nullptr;

// Textures are made and filled on a unit that no program reads, so that the bindings of the others stay as
// the device last set them.
constexpr int kScratchUnit = 15;
std::uint32_t gEpochs = 0;

constexpr const char* kAttributeNames[kAttributeCount] = {
    "aPosition",  "aTexCoord0", "aNormal",  "aWeights",      "aBoneBytes",
    "aTexCoord1", "aAlpha",     "aTangent", "aSmoothNormal", "aColor",
};

struct BlendRow {
    bool mbOn;
    GLenum mEquation, mSource, mDestination;
};

// The engine's blend modes 0 to 9. The alpha tests of 2, 3 and 4 are the programs' business.
constexpr BlendRow kBlendModes[] = {
    {false, GL_FUNC_ADD, GL_ONE, GL_ZERO},
    {true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {false, GL_FUNC_ADD, GL_ONE, GL_ZERO},
    {false, GL_FUNC_ADD, GL_ONE, GL_ZERO},
    {true, GL_FUNC_ADD, GL_ONE, GL_ONE},
    {true, GL_FUNC_ADD, GL_DST_COLOR, GL_ZERO},
    {true, GL_FUNC_ADD, GL_ZERO, GL_ONE_MINUS_SRC_COLOR},
    {true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE},
    {true, GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE},
};

constexpr GLenum kDepthFunctions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

GLenum ToGl(Primitive primitive) {
    switch (primitive) {
    case Primitive::eTriangles:
        return GL_TRIANGLES;
    case Primitive::eTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case Primitive::eTriangleFan:
        return GL_TRIANGLE_FAN;
    case Primitive::eLines:
        return GL_LINES;
    case Primitive::eLineStrip:
        return GL_LINE_STRIP;
    }
    return GL_TRIANGLES;
}

// The picture is kept upside down in the framebuffers, so that row 0 is the top, and OpenGL's depth range is
// -1 to 1.
constexpr std::string_view kVertexPrelude =
    "invariant gl_Position;\n"
    "#define KESTRUNE_FINISH_POSITION gl_Position.y = -gl_Position.y; "
    "gl_Position.z = 2.0 * gl_Position.z - gl_Position.w\n";

// Adds the compiler's or linker's words to the log; whether the object came out well.
template <class Query, class ReadLog>
bool TakeLog(GLuint object, GLenum status, Query query, ReadLog readLog, std::string& log) {
    GLint ok = GL_FALSE, length = 0;
    query(object, status, &ok);
    query(object, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
        std::string message(std::size_t(length), '\0');
        readLog(object, length, nullptr, message.data());
        log += message.c_str();
    }
    return ok == GL_TRUE;
}

GLuint CompileStage(GLenum kind, std::string_view prelude, std::string_view text, std::string& log) {
    const GLuint shader = glCreateShader(kind);
    const GLchar* parts[] = {prelude.data(), text.data()};
    const GLint lengths[] = {GLint(prelude.size()), GLint(text.size())};
    glShaderSource(shader, 2, parts, lengths);
    glCompileShader(shader);
    if (!TakeLog(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, log)) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void AttachTexture(GLenum attachment, GLuint texture) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
}

GLuint MakeTexture(GLenum internalFormat, GLenum format, GLenum type, int width, int height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

GLuint MakeColorTexture(int width, int height) {
    return MakeTexture(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, width, height);
}

GLuint MakeDepthTexture(int width, int height) {
    return MakeTexture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, width, height);
}

std::pair<int, int> TextureSize(GLuint texture) {
    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    return {width, height};
}

// Mesa's llvmpipe filters anisotropically by walking the whole footprint of a lookup, with no bound on its
// length. A textured face seen almost edge-on gives footprints so long that a rasteriser thread never gets
// through them and the frame never ends, even at an anisotropy of 2. Its trilinear filter is bounded, so
// there anisotropic samplers filter trilinearly.
bool FiltersAnisotropicallyWithoutBound() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer && std::string_view(renderer).starts_with("llvmpipe");
}

std::optional<Image> ReadPresentedFrame() {
    GraphicsDevice* device = GraphicsDevice::Get();
    if (!device) return std::nullopt;
    return device->ReadLastPresented();
}

// Whether the N values hold the same bits, without a branch for each.
template <std::size_t N>
bool SameBits(const float* a, const float* b) {
    std::uint32_t differ = 0;
    for (std::size_t i = 0; i < N; ++i)
        differ |= std::bit_cast<std::uint32_t>(a[i]) ^ std::bit_cast<std::uint32_t>(b[i]);
    return differ == 0;
}

}  // namespace

std::unique_ptr<GraphicsDevice> GraphicsDevice::Create(Window* window, int width, int height, int samples) {
    if (gpDevice) return nullptr;
    std::unique_ptr<GraphicsDevice> device(new GraphicsDevice());
    if (!device->Initialize(window, width, height, samples)) return nullptr;
    gpDevice = device.get();
    return device;
}

GraphicsDevice* GraphicsDevice::Get() {
    return gpDevice;
}

bool GraphicsDevice::Initialize(Window* window, int width, int height, int samples) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    SDL_Window* target =
        window && window->Exists() ? static_cast<SDL_Window*>(window->GetNativeWindow()) : nullptr;
    if (!target) {
        target = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!target) return false;
        mpHiddenWindow = target;
    } else {
        mpWindow = window;
    }
    mpContext = SDL_GL_CreateContext(target);
    PinLoadedLibraries();
    if (!mpContext || epoxy_gl_version() < 33) return false;

    mEpoch = ++gEpochs;
    glGetIntegerv(GL_MAX_SAMPLES, &mCaps.mMaxSamples);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &mCaps.mMaxTextureSize);
    // No larger, so that a back buffer and a texture of any size allowed fit into an image.
    mCaps.mMaxTextureSize = std::min(mCaps.mMaxTextureSize, Image::kMaxSize);
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") &&
        !FiltersAnisotropicallyWithoutBound()) {
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &mCaps.mMaxAnisotropy);
    }

    glGenBuffers(1, &mStreamBuffer);
    glGenBuffers(1, &mBoneBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, mBoneBuffer);
    std::vector<float> identity(std::size_t(kBonePaletteSize) * 16, 0.0f);
    for (int i = 0; i < kBonePaletteSize; ++i) {
        for (int k = 0; k < 4; ++k) identity[std::size_t(i) * 16 + k * 5] = 1.0f;
    }
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(identity.size() * sizeof(float)), identity.data(),
                 GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, mBoneBuffer);
    glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glFrontFace(GL_CCW);
    for (int i = 0; i < kAttributeCount; ++i) mAttributes[i].mBuffer = 0;
    if (!ResizeBackBuffer(width, height, samples)) return false;
    SetSwapInterval(0);
    return true;
}

void GraphicsDevice::MakeCurrent() {
    SDL_Window* target = mpWindow && mpWindow->Exists()
                             ? static_cast<SDL_Window*>(mpWindow->GetNativeWindow())
                             : static_cast<SDL_Window*>(mpHiddenWindow);
    if (target && mpContext) SDL_GL_MakeCurrent(target, static_cast<SDL_GLContext>(mpContext));
}

void GraphicsDevice::ReleaseCurrent() {
    SDL_GL_MakeCurrent(nullptr, nullptr);
}

void GraphicsDevice::LeaveWindow(const Window& window) {
    if (mpWindow != &window) return;
    mpWindow = nullptr;
    const bool current = mpContext && SDL_GL_GetCurrentContext() == mpContext;
    if (!mpHiddenWindow)
        mpHiddenWindow = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (current && mpHiddenWindow)
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(mpHiddenWindow), static_cast<SDL_GLContext>(mpContext));
}

GraphicsDevice::~GraphicsDevice() {
    const bool ending = IsProcessEnding();
    if (gpDevice == this) {
        // What is still to be read of the last frame must be read while the context lives.
        if (!ending) (void)GetPresentedFrame();
        gpDevice = nullptr;
    }
    if (ending) return;
    if (mpContext) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mpContext));
    if (mpHiddenWindow) SDL_DestroyWindow(static_cast<SDL_Window*>(mpHiddenWindow));
}

void GraphicsDevice::SetSwapInterval(int interval) {
    if (mpWindow) SDL_GL_SetSwapInterval(interval);
}

bool GraphicsDevice::ResizeBackBuffer(int width, int height, int samples) {
    if (width < 1 || height < 1 || width > mCaps.mMaxTextureSize || height > mCaps.mMaxTextureSize) {
        return false;
    }
    samples = std::clamp(samples, 0, mCaps.mMaxSamples);
    GLuint framebuffers[] = {mBackFramebuffer, mResolveFramebuffer, mPresentedFramebuffer};
    glDeleteFramebuffers(3, framebuffers);
    GLuint textures[] = {mResolveColor, mResolveDepth, mPresentedColor};
    glDeleteTextures(3, textures);
    if (mSamples > 0) {
        GLuint buffers[] = {mBackColor, mBackDepth};
        glDeleteRenderbuffers(2, buffers);
    } else {
        GLuint buffers[] = {mBackColor, mBackDepth};
        glDeleteTextures(2, buffers);
    }
    mWidth = width;
    mHeight = height;
    mSamples = samples;

    glGenFramebuffers(1, &mBackFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mBackFramebuffer);
    if (samples > 0) {
        glGenRenderbuffers(1, &mBackColor);
        glBindRenderbuffer(GL_RENDERBUFFER, mBackColor);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mBackColor);
        glGenRenderbuffers(1, &mBackDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, mBackDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mBackDepth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glGenFramebuffers(1, &mResolveFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mResolveFramebuffer);
        mResolveColor = MakeColorTexture(width, height);
        mResolveDepth = MakeDepthTexture(width, height);
        AttachTexture(GL_COLOR_ATTACHMENT0, mResolveColor);
        AttachTexture(GL_DEPTH_ATTACHMENT, mResolveDepth);
        if (!complete) return false;
    } else {
        mBackColor = MakeColorTexture(width, height);
        mBackDepth = MakeDepthTexture(width, height);
        AttachTexture(GL_COLOR_ATTACHMENT0, mBackColor);
        AttachTexture(GL_DEPTH_ATTACHMENT, mBackDepth);
        mResolveFramebuffer = mBackFramebuffer;
        mResolveDepth = mBackDepth;
        mResolveColor = 0;
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    if (samples == 0) mResolveColor = mBackColor;

    glGenFramebuffers(1, &mPresentedFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mPresentedFramebuffer);
    mPresentedColor = MakeColorTexture(width, height);
    AttachTexture(GL_COLOR_ATTACHMENT0, mPresentedColor);

    mBoundTarget = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, mBackFramebuffer);
    mbBackBufferResolved = false;
    SetViewport({0, 0, width, height});
    return true;
}

void GraphicsDevice::ResolveBackBuffer() {
    if (mSamples == 0 || mbBackBufferResolved) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mBackFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mResolveFramebuffer);
    glBlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, mWidth, mHeight, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
    mbBackBufferResolved = true;
    BindFramebufferForDrawing();
}

void GraphicsDevice::BindFramebufferForDrawing() {
    if (mBoundTarget == 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, mBackFramebuffer);
        return;
    }
    for (const TargetFramebuffer& target : mTargets) {
        if (target.mTexture == mBoundTarget) glBindFramebuffer(GL_FRAMEBUFFER, target.mFramebuffer);
    }
}

void GraphicsDevice::KeepFrame() {
    ResolveBackBuffer();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mResolveFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mPresentedFramebuffer);
    glBlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, mWidth, mHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    KeepPresentedFrameLazily(&ReadPresentedFrame);
}

void GraphicsDevice::Present() {
    KeepFrame();
    if (mpWindow) {
        SDL_Window* window = static_cast<SDL_Window*>(mpWindow->GetNativeWindow());
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mResolveFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, mWidth, mHeight, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(window);
    }
    mbBackBufferResolved = false;
    BindFramebufferForDrawing();
}

Image GraphicsDevice::ReadBackBuffer() {
    ResolveBackBuffer();
    return ReadFramebuffer(mResolveFramebuffer);
}

Image GraphicsDevice::ReadLastPresented() {
    return ReadFramebuffer(mPresentedFramebuffer);
}

Image GraphicsDevice::ReadFramebuffer(unsigned framebuffer) {
    std::optional<Image> image = Image::Create(PixelFormat::eA8R8G8B8, mWidth, mHeight, 1);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    ImageLevel& level = image->GetLevel(0);
    glReadPixels(0, 0, mWidth, mHeight, GL_BGRA, GL_UNSIGNED_BYTE, level.mBytes.data());
    BindFramebufferForDrawing();
    return std::move(*image);
}

BufferId GraphicsDevice::CreateBuffer(std::span<const std::uint8_t> bytes) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    UpdateBuffer(buffer, bytes);
    return buffer;
}

void GraphicsDevice::UpdateBuffer(BufferId buffer, std::span<const std::uint8_t> bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
}

void GraphicsDevice::DestroyBuffer(BufferId buffer) {
    for (int i = 0; i < kAttributeCount; ++i) {
        if (mAttributes[i].mBuffer == buffer) {
            mAttributes[i].mBuffer = 0;
            mAttributeApplied[i] = false;
            mbAttributesPending = true;
        }
    }
    if (mIndexBuffer == buffer) {
        mIndexBuffer = 0;
        mbAttributesPending = true;
    }
    // A vertex array would keep reading the buffer's name, which OpenGL may give to another buffer.
    std::erase_if(mVertexArrays, [&](const auto& entry) {
        const VertexLayout& layout = entry.first;
        const bool reads =
            layout.mIndexBuffer == buffer ||
            std::ranges::any_of(layout.mArrays, [&](const auto& array) { return array.mBuffer == buffer; });
        if (!reads) return false;
        if (entry.second == mBoundVertexArray) {
            mBoundVertexArray = 0;
            mbAttributesPending = true;
        }
        glDeleteVertexArrays(1, &entry.second);
        return true;
    });
    glDeleteBuffers(1, &buffer);
}

TextureId GraphicsDevice::CreateTexture(int width, int height, int levels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    levels = std::max(levels, 1);
    for (int level = 0; level < levels; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, std::max(width >> level, 1),
                     std::max(height >> level, 1), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    return texture;
}

void GraphicsDevice::UploadTextureLevel(TextureId texture, int level, int width, int height,
                                        std::span<const std::uint8_t> texels) {
    if (texels.size() < std::size_t(width) * height * 4) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
}

void GraphicsDevice::DestroyTexture(TextureId texture) {
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        if (mBoundTextures[unit] == texture) BindTexture(unit, 0, {});
    }
    if (mBoundTarget == texture) BindRenderTarget(0, true);
    std::erase_if(mTargets, [&](const TargetFramebuffer& target) {
        if (target.mTexture != texture) return false;
        glDeleteFramebuffers(1, &target.mFramebuffer);
        return true;
    });
    glDeleteTextures(1, &texture);
}

unsigned GraphicsDevice::GetSamplerObject(const Sampler& sampler) {
    for (const auto& [known, object] : mSamplers) {
        if (known == sampler) return object;
    }
    GLuint object = 0;
    glGenSamplers(1, &object);
    const bool point = sampler.mFilter == Sampler::ePoint;
    const GLint minify = point ? (sampler.mbMip ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                               : (sampler.mbMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glSamplerParameteri(object, GL_TEXTURE_MIN_FILTER, minify);
    glSamplerParameteri(object, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(object, GL_TEXTURE_WRAP_S, sampler.mbWrapU ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(object, GL_TEXTURE_WRAP_T, sampler.mbWrapV ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    if (sampler.mFilter == Sampler::eAnisotropic && mCaps.mMaxAnisotropy > 1.0f) {
        glSamplerParameterf(object, GL_TEXTURE_MAX_ANISOTROPY_EXT, mCaps.mMaxAnisotropy);
    }
    mSamplers.emplace_back(sampler, object);
    return object;
}

void GraphicsDevice::BindTexture(int unit, TextureId texture, const Sampler& sampler) {
    if (unit < 0 || unit >= kTextureUnits) return;
    if (mBoundTextures[unit] == texture && mBoundSamplers[unit] == sampler) return;
    mBoundSamplers[unit] = sampler;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned samplerObject = texture ? GetSamplerObject(sampler) : 0;
    if (samplerObject != mBoundSamplerObjects[unit]) glBindSampler(unit, samplerObject);
    mBoundSamplerObjects[unit] = samplerObject;
    glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    mBoundTextures[unit] = texture;
}

TextureId GraphicsDevice::CreateRenderTarget(int width, int height) {
    TargetFramebuffer target;
    target.mWidth = std::max(width, 1);
    target.mHeight = std::max(height, 1);
    target.mTexture = MakeColorTexture(target.mWidth, target.mHeight);
    glGenFramebuffers(1, &target.mFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.mFramebuffer);
    AttachTexture(GL_COLOR_ATTACHMENT0, target.mTexture);
    mTargets.push_back(target);
    BindFramebufferForDrawing();
    return target.mTexture;
}

TextureId GraphicsDevice::CreateDepthTexture(int width, int height) {
    return MakeDepthTexture(width, height);
}

void GraphicsDevice::BindRenderTarget(TextureId texture, bool withDepth) {
    if (texture == 0) {
        mBoundTarget = 0;
        glBindFramebuffer(GL_FRAMEBUFFER, mBackFramebuffer);
        SetViewport({0, 0, mWidth, mHeight});
        return;
    }
    for (const TargetFramebuffer& target : mTargets) {
        if (target.mTexture != texture) continue;
        // A multisampled back buffer lends the depth of its last resolve.
        if (withDepth) ResolveBackBuffer();
        mBoundTarget = texture;
        glBindFramebuffer(GL_FRAMEBUFFER, target.mFramebuffer);
        const bool sameSize = target.mWidth == mWidth && target.mHeight == mHeight;
        AttachTexture(GL_DEPTH_ATTACHMENT, withDepth && sameSize ? mResolveDepth : 0);
        mbTargetDepth = withDepth && sameSize;
        mbBackBufferResolved = false;
        SetViewport({0, 0, target.mWidth, target.mHeight});
        return;
    }
}

void GraphicsDevice::CopyBackBufferColor(TextureId texture) {
    ResolveBackBuffer();
    const auto [width, height] = TextureSize(texture);
    GLuint scratch = 0;
    glGenFramebuffers(1, &scratch);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratch);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mResolveFramebuffer);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glDeleteFramebuffers(1, &scratch);
    BindFramebufferForDrawing();
}

void GraphicsDevice::CopyBackBufferDepth(TextureId texture) {
    ResolveBackBuffer();
    GLuint scratch = 0;
    glGenFramebuffers(1, &scratch);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratch);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    glDrawBuffer(GL_NONE);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mResolveFramebuffer);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, mWidth, mHeight, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glDeleteFramebuffers(1, &scratch);
    BindFramebufferForDrawing();
}

void GraphicsDevice::SetDrawState(const DrawState& state) {
    const bool all = !mbStateKnown;
    if (all || state.mBlendMode != mState.mBlendMode) {
        const bool known = state.mBlendMode >= 0 && state.mBlendMode < int(std::size(kBlendModes));
        const BlendRow& row = kBlendModes[known ? state.mBlendMode : 0];
        if (row.mbOn) {
            glEnable(GL_BLEND);
            glBlendEquation(row.mEquation);
            glBlendFunc(row.mSource, row.mDestination);
        } else {
            glDisable(GL_BLEND);
        }
    }
    if (all || state.mbDepthTest != mState.mbDepthTest) {
        state.mbDepthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    }
    if (all || state.mbDepthWrite != mState.mbDepthWrite)
        glDepthMask(state.mbDepthWrite ? GL_TRUE : GL_FALSE);
    if (all || state.mDepthFunction != mState.mDepthFunction) {
        const bool known = state.mDepthFunction >= 0 && state.mDepthFunction < 8;
        glDepthFunc(kDepthFunctions[known ? state.mDepthFunction : 3]);
    }
    if (all || state.mCull != mState.mCull) {
        // Screen winding is the opposite of OpenGL's in the upside-down framebuffers.
        if (state.mCull == DrawState::eCullClockwise || state.mCull == DrawState::eCullCounterClockwise) {
            glEnable(GL_CULL_FACE);
            glCullFace(state.mCull == DrawState::eCullClockwise ? GL_FRONT : GL_BACK);
        } else {
            glDisable(GL_CULL_FACE);
        }
    }
    if (all || state.mbColorWrite != mState.mbColorWrite) {
        const GLboolean on = state.mbColorWrite ? GL_TRUE : GL_FALSE;
        glColorMask(on, on, on, on);
    }
    mState = state;
    mbStateKnown = true;
}

void GraphicsDevice::SetViewport(const Viewport& viewport) {
    mViewport = viewport;
    glViewport(viewport.mX, viewport.mY, viewport.mWidth, viewport.mHeight);
}

void GraphicsDevice::Clear(std::optional<std::array<std::uint8_t, 4>> color, std::optional<float> depth) {
    if (!color && !depth) return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(mViewport.mX, mViewport.mY, mViewport.mWidth, mViewport.mHeight);
    GLbitfield bits = 0;
    if (color) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const auto& c = *color;
        glClearColor(c[2] / 255.0f, c[1] / 255.0f, c[0] / 255.0f, c[3] / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        glDepthMask(GL_TRUE);
        glClearDepth(*depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    glClear(bits);
    glDisable(GL_SCISSOR_TEST);
    const GLboolean on = mState.mbColorWrite ? GL_TRUE : GL_FALSE;
    glColorMask(on, on, on, on);
    glDepthMask(mState.mbDepthWrite ? GL_TRUE : GL_FALSE);
    mbBackBufferResolved = false;
}

ProgramId GraphicsDevice::CreateProgram(std::string_view vertexText, std::string_view fragmentText,
                                        std::span<const std::string> defines, std::string& log) {
    std::string common = "#version 330 core\n";
    for (const std::string& define : defines) common += "#define " + define + "\n";
    const std::string vertexPrelude = common + std::string(kVertexPrelude);
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexPrelude, vertexText, log);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, common, fragmentText, log);
    if (!vertex || !fragment) {
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    for (int i = 0; i < kAttributeCount; ++i) glBindAttribLocation(program, i, kAttributeNames[i]);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!TakeLog(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, log)) {
        glDeleteProgram(program);
        return 0;
    }
    const GLuint bones = glGetUniformBlockIndex(program, "Bones");
    if (bones != GL_INVALID_INDEX) glUniformBlockBinding(program, bones, 0);
    // Samplers named uTexture0 to uTexture7 read units 0 to 7.
    glUseProgram(program);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        const std::string name = "uTexture" + std::to_string(unit);
        const GLint location = glGetUniformLocation(program, name.c_str());
        if (location >= 0) glUniform1i(location, unit);
    }
    glUseProgram(mProgram);
    return program;
}

void GraphicsDevice::DestroyProgram(ProgramId program) {
    if (mProgram == program) UseProgram(0);
    std::erase_if(mUniformValues, [&](const UniformValues& values) { return values.mProgram == program; });
    mUniformSlot = -1;
    glDeleteProgram(program);
}

void GraphicsDevice::UseProgram(ProgramId program) {
    if (program == mProgram && (mUniformSlot >= 0 || program == 0)) return;
    mProgram = program;
    glUseProgram(program);
    mUniformSlot = -1;
    if (program == 0) return;
    const auto known = std::ranges::find(mUniformValues, program, &UniformValues::mProgram);
    mUniformSlot = int(known - mUniformValues.begin());
    if (known == mUniformValues.end()) mUniformValues.push_back({.mProgram = program});
}

int GraphicsDevice::GetUniformLocation(ProgramId program, const char* name) const {
    return glGetUniformLocation(program, name);
}

void GraphicsDevice::ForgetUniforms() {
    for (UniformValues& values : mUniformValues) std::ranges::fill(values.mCounts, 0);
}

bool GraphicsDevice::UniformChanged(int location, std::span<const float> value) {
    // Locations are small numbers; a driver that hands out others simply gets every value.
    constexpr int kKeptLocations = 1024;
    if (mUniformSlot < 0 || location >= kKeptLocations) return true;
    UniformValues& values = mUniformValues[std::size_t(mUniformSlot)];
    const auto at = std::size_t(location);
    if (at >= values.mCounts.size()) {
        values.mCounts.resize(at + 1, 0);
        values.mValues.resize(at + 1);
    }
    std::array<float, 16>& held = values.mValues[at];
    if (value.size() > held.size()) {
        values.mCounts[at] = 0;
        return true;
    }
    // Compared as bits: -0 and 0 are different values to a program, and a NaN is equal to itself. A matrix
    // or a single value, which nearly every uniform of a draw is, is compared and copied in place.
    const bool known = values.mCounts[at] == value.size();
    if (value.size() == 16) {
        if (known && SameBits<16>(held.data(), value.data())) return false;
        std::copy_n(value.data(), 16, held.data());
    } else if (value.size() == 1) {
        if (known && SameBits<1>(held.data(), value.data())) return false;
        held[0] = value[0];
    } else {
        if (known && std::memcmp(held.data(), value.data(), value.size_bytes()) == 0) return false;
        std::memcpy(held.data(), value.data(), value.size_bytes());
    }
    values.mCounts[at] = std::uint8_t(value.size());
    return true;
}

void GraphicsDevice::SetUniform(int location, int value) {
    const float bits[] = {std::bit_cast<float>(value)};
    if (location >= 0 && UniformChanged(location, bits)) glUniform1i(location, value);
}

void GraphicsDevice::SetUniform(int location, float value) {
    const float values[] = {value};
    if (location >= 0 && UniformChanged(location, values)) glUniform1f(location, value);
}

void GraphicsDevice::SetUniform(int location, const std::array<float, 2>& value) {
    if (location >= 0 && UniformChanged(location, value)) glUniform2fv(location, 1, value.data());
}

void GraphicsDevice::SetUniform(int location, const std::array<float, 4>& value) {
    if (location >= 0 && UniformChanged(location, value)) glUniform4fv(location, 1, value.data());
}

void GraphicsDevice::SetUniformVectors(int location, int components, std::span<const float> values) {
    if (location < 0 || components < 1 || components > 4) return;
    const auto count = GLsizei(values.size() / std::size_t(components));
    if (count == 0) return;
    if (!UniformChanged(location, values.first(std::size_t(count * components)))) return;
    switch (components) {
    case 1:
        glUniform1fv(location, count, values.data());
        break;
    case 2:
        glUniform2fv(location, count, values.data());
        break;
    case 3:
        glUniform3fv(location, count, values.data());
        break;
    default:
        glUniform4fv(location, count, values.data());
        break;
    }
}

void GraphicsDevice::SetUniformMatrix(int location, const float* matrix) {
    if (location >= 0 && UniformChanged(location, std::span(matrix, 16)))
        glUniformMatrix4fv(location, 1, GL_FALSE, matrix);
}

void GraphicsDevice::SetBonePalette(std::span<const float> matrices) {
    const std::size_t count = std::min<std::size_t>(matrices.size(), std::size_t(kBonePaletteSize) * 16);
    glBindBuffer(GL_UNIFORM_BUFFER, mBoneBuffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(count * sizeof(float)), matrices.data());
}

void GraphicsDevice::SetAttribute(int index, const AttributeSource& source) {
    if (index < 0 || index >= kAttributeCount) return;
    if (mAttributeApplied[index] && mAttributes[index] == source) return;
    mAttributes[index] = source;
    mAttributeApplied[index] = false;
    mbAttributesPending = true;
}

void GraphicsDevice::ApplyAttributes() {
    if (!mbAttributesPending) return;
    BindVertexArray(CurrentLayout());
    // Constants are the context's, not the vertex array's; an attribute read from an array may leave its
    // constant undefined, so a constant is applied again whenever its attribute was set to something else.
    for (int i = 0; i < kAttributeCount; ++i) {
        if (mAttributeApplied[i]) continue;
        if (mAttributes[i].mBuffer == 0) glVertexAttrib4fv(i, mAttributes[i].mConstant.data());
        mAttributeApplied[i] = true;
    }
    mbAttributesPending = false;
}

GraphicsDevice::VertexLayout GraphicsDevice::CurrentLayout() const {
    VertexLayout layout;
    for (int i = 0; i < kAttributeCount; ++i) {
        const AttributeSource& source = mAttributes[i];
        if (source.mBuffer == 0) continue;
        layout.mArrays[i] = {.mBuffer = source.mBuffer,
                             .mStride = source.mStride,
                             .mOffset = source.mOffset,
                             .mComponents = source.mComponents,
                             .mType = source.mType};
    }
    layout.mIndexBuffer = mIndexBuffer;
    return layout;
}

std::size_t GraphicsDevice::VertexLayoutHash::operator()(const VertexLayout& layout) const {
    std::size_t hash = layout.mIndexBuffer;
    const auto mix = [&](std::size_t value) { hash = (hash ^ value) * 0x100000001b3ull; };
    for (const VertexLayout::Array& array : layout.mArrays) {
        mix(array.mBuffer);
        mix(std::size_t(array.mStride) << 32 | std::uint32_t(array.mOffset));
        mix(std::size_t(array.mComponents) << 8 | std::size_t(array.mType));
    }
    return hash;
}

void GraphicsDevice::BindVertexArray(const VertexLayout& layout) {
    auto [entry, made] = mVertexArrays.try_emplace(layout, 0u);
    if (!made) {
        if (entry->second != mBoundVertexArray) glBindVertexArray(entry->second);
        mBoundVertexArray = entry->second;
        return;
    }
    glGenVertexArrays(1, &entry->second);
    glBindVertexArray(entry->second);
    mBoundVertexArray = entry->second;
    for (int index = 0; index < kAttributeCount; ++index) {
        const VertexLayout::Array& array = layout.mArrays[index];
        if (array.mBuffer == 0) continue;
        glBindBuffer(GL_ARRAY_BUFFER, array.mBuffer);
        glEnableVertexAttribArray(index);
        const auto* offset = reinterpret_cast<const void*>(std::uintptr_t(array.mOffset));
        switch (array.mType) {
        case AttributeSource::eFloat:
            glVertexAttribPointer(index, array.mComponents, GL_FLOAT, GL_FALSE, array.mStride, offset);
            break;
        case AttributeSource::eUnsignedBytes:
            glVertexAttribPointer(index, array.mComponents, GL_UNSIGNED_BYTE, GL_FALSE, array.mStride,
                                  offset);
            break;
        case AttributeSource::eColorBytes:
            glVertexAttribPointer(index, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, array.mStride, offset);
            break;
        }
    }
    if (layout.mIndexBuffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, layout.mIndexBuffer);
}

void GraphicsDevice::SetIndexBuffer(BufferId buffer, bool wide) {
    mbWideIndices = wide;
    if (buffer == mIndexBuffer) return;
    mIndexBuffer = buffer;
    mbAttributesPending = true;
}

void GraphicsDevice::DrawIndexed(Primitive primitive, int startIndex, int indexCount) {
    if (!mIndexBuffer || indexCount <= 0 || startIndex < 0) return;
    ApplyAttributes();
    const std::size_t size = mbWideIndices ? 4 : 2;
    glDrawElements(ToGl(primitive), indexCount, mbWideIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(std::uintptr_t(startIndex) * size));
    mbBackBufferResolved = false;
}

void GraphicsDevice::DrawArrays(Primitive primitive, int first, int count) {
    if (count <= 0 || first < 0) return;
    ApplyAttributes();
    glDrawArrays(ToGl(primitive), first, count);
    mbBackBufferResolved = false;
}

void GraphicsDevice::DrawClient(Primitive primitive, std::span<const std::uint8_t> vertices, int stride,
                                std::span<const ClientAttribute> attributes) {
    if (stride <= 0 || vertices.size() < std::size_t(stride)) return;
    glBindBuffer(GL_ARRAY_BUFFER, mStreamBuffer);
    // A fresh store each time, so that the driver never waits for the previous draw.
    mStreamCapacity = std::max(mStreamCapacity, vertices.size());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mStreamCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size()), vertices.data());
    for (const ClientAttribute& attribute : attributes) {
        AttributeSource source;
        source.mBuffer = mStreamBuffer;
        source.mStride = stride;
        source.mOffset = attribute.mOffset;
        source.mComponents = attribute.mComponents;
        source.mType = attribute.mType;
        SetAttribute(attribute.mIndex, source);
    }
    ApplyAttributes();
    glDrawArrays(ToGl(primitive), 0, GLsizei(vertices.size() / stride));
    mbBackBufferResolved = false;
}

}  // namespace kestrune::platform

namespace kestrune::platform {

std::uint32_t DeviceObject::GetId() const {
    const GraphicsDevice* device = GraphicsDevice::Get();
    return device && mId != 0 && device->GetEpoch() == mEpoch ? mId : 0;
}

void DeviceObject::Set(std::uint32_t id, std::uint64_t change) {
    if (id != mId) Release();
    const GraphicsDevice* device = GraphicsDevice::Get();
    mId = id;
    mEpoch = device ? device->GetEpoch() : 0;
    mChange = change;
}

void DeviceObject::Release() {
    GraphicsDevice* device = GraphicsDevice::Get();
    if (device && mId != 0 && device->GetEpoch() == mEpoch) {
        mKind == eBuffer ? device->DestroyBuffer(mId) : device->DestroyTexture(mId);
    }
    mId = 0;
    mChange = 0;
}

}  // namespace kestrune::platform
