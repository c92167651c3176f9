// The renderer's one door to the graphics device. It keeps the state of drawing (blend mode, depth, culling,
// bound textures, streams and shaders), the transforms, the letterbox and the clears of a frame, and counts
// the draws of a frame. Everything here runs on the main thread, and every operation that draws does
// nothing without a device.
//
// Buffers and textures keep their bytes in main memory; they go to the device at the first draw after a
// change. Uniforms are set through the locations that the programs found once, never by name.

#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/math/color.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "core/string.h"
#include "meta/containers/array.h"
#include "platform/graphics_device.h"
#include "render/assets/shader_params.h"
#include "render/shader_programs.h"
#include "resource/handle.h"

namespace kestrune {

class Camera;
class D3DShader;
class K3IndexBuffer;
class K3PixelShader;
class K3Texture;
class K3VertexBuffer;
class ShaderParams;

namespace platform {
class Window;
}

// What the device reports of its shaders, in the version words of the shader models.
struct ShaderCaps {
    std::uint32_t mVertexShaderVersion = 0xFFFE0300;
    std::uint32_t mPixelShaderVersion = 0xFFFF0300;
    int mMaxSimultaneousTextures = 8;
    bool mbSoftwareVertexProcessing = false;
};

class RenderDevice : public BlendModes {
public:
    enum CullKind : int { kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3 };
    enum AlphaTest : int { kAlphaTestNone, kAlphaTestAbove127, kAlphaTestBelow128 };

    struct FrameStatistics {
        std::uint32_t mDraws = 0;
        std::uint32_t mPrimitives = 0;
        std::uint32_t mVertices = 0;
    };

    struct Rect {
        int mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    struct Box {
        int mX = 0, mY = 0, mWidth = 0, mHeight = 0;
        friend bool operator==(const Box&, const Box&) = default;
    };

    struct QueuedLine {
        Vector3 mFrom;
        Vector3 mTo;
        Color mColorFrom;
        Color mColorTo;
        float mWidth = 0.0f;
    };

    // Start-up and shutdown. Initialize makes the device on the window (or without one when it is null),
    // compiles the programs and makes the static resources; false, with a console line, when any of it
    // fails.
    static bool Initialize(platform::Window* window, int width, int height, int samples);
    // Makes the device from the render settings, or resets it when it exists; the frame number keeps the
    // first two frames windowed. False when no device can be made.
    static bool InitDevice(platform::Window* window, int frameNumber);
    // The keys of the game data's "prefs_gamewindow.prop" at their start values: the window's and the render
    // settings'. No window position, so that the desktop places the window.
    static void FillWindowPreferences(PropertySet& preferences);
    // Resets the device when a setting that it was made from has changed.
    static void ApplyChangedSettings();
    // Draws from the calling thread from now on, as a command that runs on its own thread does.
    static void MakeCurrent();
    static void ReleaseCurrent();
    // Releases everything; true, also when there was nothing to release.
    static bool Shutdown();
    [[nodiscard]] static bool HasDevice();
    [[nodiscard]] static platform::GraphicsDevice* GetDevice();
    [[nodiscard]] static const ShaderPrograms& GetPrograms();
    [[nodiscard]] static ShaderCaps GetShaderCaps() { return {}; }

    // Draw state.
    static void SetBlendMode(int mode);
    [[nodiscard]] static int GetBlendMode();
    // The test that the blend mode asks of the programs.
    [[nodiscard]] static int GetAlphaTest();
    static void SetZTestFunction(int kind);
    static void SetZEnable(bool on);
    static void SetZWrite(bool on);
    static void SetColorWrite(bool on);
    [[nodiscard]] static const platform::DrawState& GetDrawState();
    static void SetCullMode(int kind);
    static void SetMirrored(bool mirrored);
    [[nodiscard]] static bool IsMirrored();

    // Textures: a stage above 7 is ignored, and a null texture binds the static black texture.
    static void SetTexture(int stage, K3Texture* texture);
    static void SetSampler(int stage, const platform::Sampler& sampler);
    static void UnbindTexture(int stage);
    static void UnbindAllTextures();
    // Whether the stage has a texture.
    [[nodiscard]] static bool IsTextureBound(int stage);
    // The device's texture of a texture, uploaded when the image changed. 0 without an image.
    [[nodiscard]] static platform::TextureId GetDeviceTexture(K3Texture* texture);

    // Streams, by attribute number. A null buffer reads the attribute's constant.
    static void SetStreamSource(int attribute, K3VertexBuffer* buffer);
    static void SetStreamConstant(int attribute, const std::array<float, 4>& value);
    static void UnbindStreams();
    static void SetIndices(K3IndexBuffer* buffer);
    // A texture or buffer that goes away leaves the stages, streams and indices that it is bound to, which
    // then read nothing, as if unbound; its destructor calls these.
    static void Forget(const K3Texture& texture);
    static void Forget(const K3VertexBuffer& buffer);
    static void Forget(const K3IndexBuffer& buffer);

    // Shaders.
    static void SetVertexShader(D3DShader* shader);
    static void SetVertexShaderVariant(D3DShader* shader, int variant);
    [[nodiscard]] static D3DShader* GetVertexShader();
    [[nodiscard]] static int GetVertexShaderVariant();
    static void SetDefaultPixelShader();
    // The program that the next draw uses, and its uniforms.
    static void UseProgram(ShaderPrograms::Kind kind);
    [[nodiscard]] static ShaderPrograms::Kind GetProgram();
    static void SetUniform(ShaderPrograms::Uniform uniform, int value);
    static void SetUniform(ShaderPrograms::Uniform uniform, float value);
    static void SetUniform(ShaderPrograms::Uniform uniform, const Vector2& value);
    static void SetUniform(ShaderPrograms::Uniform uniform, const Vector3& value);
    static void SetUniform(ShaderPrograms::Uniform uniform, const Color& value);
    static void SetUniform(ShaderPrograms::Uniform uniform, const Matrix4& value);
    static void SetUniformVectors(ShaderPrograms::Uniform uniform, int components,
                                  std::span<const float> values);
    // The alpha stream of meshes without alpha of their own: 65535 ones.
    [[nodiscard]] static K3VertexBuffer* GetDefaultAlphaBuffer();
    // Up to 64 bone matrices; the rest keep what they held.
    static void SetBonePalette(std::span<const Matrix4> bones);

    // Draws.
    static void DrawIndexedPrimitive(platform::Primitive primitive, int minVertex, int vertexCount,
                                     int startIndex, int primitiveCount);
    // Vertices from memory: position and colour (16 bytes), or with one texture coordinate (24 bytes).
    static void DrawPrimitiveUP(platform::Primitive primitive, int primitiveCount,
                                std::span<const std::uint8_t> vertices, int stride,
                                std::span<const platform::ClientAttribute> attributes, bool counted);
    static void ResetFrameStatistics();
    [[nodiscard]] static const FrameStatistics& GetFrameStatistics();
    // False without a device or inside a scene.
    static bool BeginScene();
    static void EndScene();
    [[nodiscard]] static bool IsInScene();
    // Forgets every binding, and tells the device so.
    static void ResetStateCache();
    // Device copies live with their masters, so there is nothing managed to evict; the bindings go.
    static void EvictManagedResources();

    // Transforms: the world, view and projection that draws without a vertex shader use, and that the
    // shader classes read.
    static void SetWorldTransform(const Vector3& position, const Quaternion& rotation, float scale);
    static void SetWorldTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    static void SetWorldTransformFromAxes(const Vector3& translation, const Vector3& x, const Vector3& y,
                                          const Vector3& z, float sx, float sy, float sz);
    static void SetWorldMatrix(const Matrix4& world);
    // The view of a camera at the position with the rotation, looking along its +Z.
    // The view and projection of the camera, with its position as the eye.
    static void SetCameraTransforms(Camera* camera);
    static void SetViewFromPose(const Vector3& position, const Quaternion& rotation);
    // The projection of a camera: the letterbox's aspect when it is on, else the window's.
    static void SetPerspective(float nearPlane, float farPlane, float fieldOfView);
    static void SetViewMatrix(const Matrix4& view);
    static void SetProjectionMatrix(const Matrix4& projection);
    [[nodiscard]] static const Matrix4& GetWorldMatrix();
    [[nodiscard]] static const Matrix4& GetViewMatrix();
    [[nodiscard]] static const Matrix4& GetProjectionMatrix();
    [[nodiscard]] static const Vector3& GetEyePosition();
    // What the mesh programs apply to (u, v, 0, 1): texture animation sets it for the draws that follow.
    static void SetTextureMatrix(const Matrix4& matrix);
    [[nodiscard]] static const Matrix4& GetTextureMatrix();
    // Left-handed, off centre, depth 0.01 to 100, as screen passes use.
    [[nodiscard]] static Matrix4 OrthoOffCenter(float left, float right, float bottom, float top);

    // Screen passes.
    static void DrawFullscreenQuad();
    static void EndFullscreenQuad();
    // Makes the texture, a render target, the target; a depth-less target has no depth test. The clear
    // colour's alpha is ignored.
    static void SetRenderTarget(K3Texture* texture, bool noDepth, bool clear, const Color& color);
    static void PushRenderTarget();
    static void PopRenderTarget();
    static void CopyBackBuffer(K3Texture* texture);
    // Copies the back buffer's depth into the renderer's scene-depth texture, which it answers.
    static platform::TextureId CopyBackBufferDepth();
    [[nodiscard]] static platform::TextureId GetSceneDepthTexture();
    // Binds a texture of the device itself; 0 unbinds.
    static void SetD3DTexture(int stage, platform::TextureId texture);
    static void RenderFullscreenTexture(K3Texture* texture, bool keep16by9);
    // The texture's first level over the whole back buffer, unfiltered and unblended: texel for pixel when
    // the sizes agree.
    static void CopyTextureToBackBuffer(K3Texture* texture);
    // The "Billboard" shader's quad over a target of the size: xy times b plus a, in the colour. With
    // setUpOnly the caller draws.
    static void DrawBillboardQuad(const Vector2& size, const Vector3& a, const Vector3& b, const Color& color,
                                  bool setUpOnly);
    // The dimming texture over a rectangle of the view, with its origin at the top left; without the
    // letterbox what lies left of or above the window is cut off.
    static void DrawDimSelection(int x, int y, int width, int height);

    // The screen.
    [[nodiscard]] static std::pair<int, int> GetBackBufferSize();
    // For the render settings, which make and reset the device.
    static void SetBackBufferSize(int width, int height);
    [[nodiscard]] static std::pair<int, int> GetClientSize();
    static void SetFullViewport();
    static void SetViewport(const Box& box);
    [[nodiscard]] static Box GetViewport();
    // With the letterbox on, the letterbox where it shows in the client area; else the whole client area.
    [[nodiscard]] static Rect GetViewportRect();
    static void SetBackgroundColor(const Color& color);
    [[nodiscard]] static const Color& GetBackgroundColor();
    static void ClearFrame();
    static void ClearDepth();
    static void ClearTarget(bool useBackground, const Color& color);
    [[nodiscard]] static Box GetLetterboxRect(unsigned width, unsigned height);
    [[nodiscard]] static std::optional<Box> GetLetterboxTopBar(unsigned width, unsigned height);
    [[nodiscard]] static std::optional<Box> GetLetterboxBottomBar(unsigned width, unsigned height);
    // Clears the letterbox's bars to black, when both have a height of two lines or more.
    static void ClearLetterboxBars();
    // After the scenes with after effects, the others start with black bars.
    static void BeginPlainScenes() { ClearLetterboxBars(); }
    static void SetLetterbox(bool on);
    [[nodiscard]] static bool IsLetterbox();

    // Display modes and the window.
    [[nodiscard]] static bool HasDisplayMode(int width, int height);
    // Appends each size that the display lists and the list lacks, in the display's order.
    static void GetDisplayModes(DCArray<Vector2>& modes);
    static void FindClosestDisplayMode(float& width, float& height);
    // The same over a list that is given, for the choice alone.
    static void FindClosestDisplayMode(const DCArray<Vector2>& modes, float& width, float& height);
    // Full screen takes a size of the display's modes: when none is the full-screen size, the closest
    // replaces it, in the preferences too, where the window size goes back to 800 x 450. A display that
    // lists no modes keeps the size.
    static void FitFullscreenSize(const DCArray<Vector2>& modes);
    static void ApplyWindowedStyle();
    static void ApplyFullscreenStyle();
    static void ToggleWindowed();
    // What Alt and Enter in the game window do.
    static void ToggleFullScreen() { ToggleWindowed(); }
    static void SetWindowed(bool windowed);
    [[nodiscard]] static bool IsWindowed();
    static void SetWindowSize(const Vector2& size);
    static void SetFullscreenSize(const Vector2& size);
    [[nodiscard]] static const Vector2& GetWindowSize();
    [[nodiscard]] static const Vector2& GetFullscreenSize();
    static void SetAntiAliasingQuality(int quality);
    [[nodiscard]] static int GetAntiAliasingQuality(const ShaderCaps& caps);
    // The multisampling level in effect: level k draws 2^k samples a pixel, 0 none.
    [[nodiscard]] static int GetAntiAliasingLevel();
    [[nodiscard]] static bool HaveDeviceSettingsChanged();
    static void ClearDeviceSettingsChanged();

    // The line queue and debug shapes.
    static void QueueLine(const QueuedLine& line);
    [[nodiscard]] static std::size_t GetQueuedLineCount();
    static void DrawQueuedLines();
    static void DrawQueuedLinesThin();
    static void DrawDebugBox(const Color& color, const Vector3& a, const Vector3& b);
    static void DrawDebugBoxOutline(const Color& color, const Vector3& a, const Vector3& b);
    // The line strips of the outline: four of three edges each.
    [[nodiscard]] static std::array<std::array<Vector3, 4>, 4> GetBoxOutlineStrips(const Vector3& a,
                                                                                   const Vector3& b);
    static void DrawDebugSector(const Color& color, float radius, float a, float b);
    // The points of a sector's arc, from the smaller angle to the larger.
    [[nodiscard]] static std::vector<Vector3> GetSectorArc(float radius, float a, float b);

    // Static textures and settings.
    static void CreateToonTextures();
    [[nodiscard]] static K3Texture* GetToonTexture(int shades);
    [[nodiscard]] static std::unique_ptr<K3Texture> CreateFalloffTexture(int size, int amplitude);
    // The cached 64 x 64 falloff of a sharpness clamped to [0.01, 1].
    [[nodiscard]] static K3Texture* GetCosineFalloffTexture(float sharpness);
    [[nodiscard]] static int GetFalloffKey(float sharpness);
    [[nodiscard]] static K3Texture* GetWhiteTexture();
    [[nodiscard]] static K3Texture* GetBlackTexture();
    // 256 x 256 texels in squares of 32 of white and the grey of the black texture; it has no name.
    [[nodiscard]] static K3Texture* GetPatternTexture();
    static void SetLowQualityRender(bool on);
    static void SetBaseTextureOnly(bool on);
    [[nodiscard]] static bool IsBaseTextureOnly();
    static void SetLightmapsOnly(bool on);
    [[nodiscard]] static bool IsLightmapsOnly();
    static void SetCursorSize(float size);
    static void SetCursorOffset(float x, float y);
    static void SetCursorColor(const Color& color);
    static void SetCursorTexture(const HandleLock<K3Texture>& texture);
    [[nodiscard]] static Handle<K3Texture> GetCursorTexture();
    [[nodiscard]] static float GetCursorSize();
    [[nodiscard]] static Vector2 GetCursorOffset();
    [[nodiscard]] static const Color& GetCursorColor();
    static void SetRolledOnCallback(const String& name);
    static void SetRolledOffCallback(const String& name);
    [[nodiscard]] static const String& GetRolledOnCallback();
    [[nodiscard]] static const String& GetRolledOffCallback();
    static void ReleaseCursorTextures();
    static void ReleaseStaticResources();

    // Screenshots. The next Present writes the pending one instead of showing the frame.
    static void SetScreenshotName(const String& name);
    [[nodiscard]] static const String& GetScreenshotName();
    static void TakeScreenShot(const String& fileName);
    // The texture over the whole view at once, or in a band of 16:9 across the full width.
    static void DrawFullscreenTexture(K3Texture* texture, bool letterbox);
    // Whether the frame draws: rendering can be switched off, and held back for some frames.
    static void SetRenderingEnabled(bool on);
    [[nodiscard]] static bool IsRenderingEnabled();
    // The hold count, which scripts and chores raise: at least that many frames go by undrawn.
    static void DelayFrames(int frames);
    [[nodiscard]] static int GetDelayFrames();
    // Sets the hold count, lower or higher.
    static void SetDelayFrames(int frames);
    // Lowers the hold count; true when this frame is one of those held back.
    static bool SkipDelayedFrame();
    // The present-skip count, which the scene's camera changes raise: at least that many frames are not
    // shown, and one raised while a frame draws keeps that frame from the screen. The frame pass lowers it
    // when it skips a frame, and clears it once it has drawn one.
    static void SkipPresents(int frames);
    [[nodiscard]] static int GetPresentSkipCount();
    static bool TakePresentSkip();
    static void ClearPresentSkips();
    // The frame pass of the engine, for the script function that draws a frame at once.
    using FrameRenderer = bool (*)();
    static void SetFrameRenderer(FrameRenderer renderer);
    static bool RenderFrameNow();
    // Shows the frame, or writes the pending screenshot in its place.
    static void Present();

    // Splash pictures "ksg_splash*.*", each shown for the time, in the order of their names.
    static void ShowSplashScreens(std::uint32_t milliseconds = 2500);
};

// Scales, then rotates, then translates row vectors.
[[nodiscard]] Matrix4 BuildTransformMatrix(const Vector3& position, const Quaternion& rotation,
                                           const Vector3& scale);

// The "Use New Rendering System" setting, as the device can follow it.
[[nodiscard]] bool IsNewRenderingSystem();

}  // namespace kestrune
