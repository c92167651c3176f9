// The render targets of the after effects: a table of nine keyed entries over a pool of textures that are
// kept by exact size and reused from frame to frame. Key 0 is the scene's colour, 1 to 4 the blur levels and
// 6 the glow source or the selection mask; 5, 7 and 8 are sized but unused. An entry ping-pongs between two
// textures while an effect reads what it wrote last.

#pragma once

#include <array>
#include <memory>
#include <vector>

#include "core/math/color.h"

namespace kestrune {

class K3Texture;
struct EffectParameterBundle;

struct PooledRenderTarget {
    std::unique_ptr<K3Texture> mpTexture;
    int mWidth = 0;
    int mHeight = 0;
    bool mbInUse = false;
};

class RenderTargetPool {
public:
    // The first free target of exactly that size, or a new one.
    static PooledRenderTarget* Acquire(int width, int height);
    // False when the target was not in use.
    static bool Release(PooledRenderTarget* target);
    [[nodiscard]] static bool AllFree();
    [[nodiscard]] static std::size_t GetSize();
    static void Destroy();
};

struct RenderTargetEntry {
    int mKey = 0;
    PooledRenderTarget* mpPrimary = nullptr;
    PooledRenderTarget* mpSecond = nullptr;
    PooledRenderTarget* mpCurrent = nullptr;
    PooledRenderTarget* mpPrevious = nullptr;
    bool mbValid = false;
    int mWidth = 0;
    int mHeight = 0;
};

class RenderTargets {
public:
    static constexpr int kKeyCount = 9;
    static constexpr int kSceneColor = 0;
    static constexpr int kGlowSource = 6;
    // The input that stands for the previous pass of an effect's own output.
    static constexpr int kPreviousPass = 10;

    // Empties the entries and sizes them for the back buffer.
    static void Initialize();
    // Sizes the entries again, and frees the pool, when the back buffer has changed size since.
    static void FitBackBuffer();
    [[nodiscard]] static RenderTargetEntry& Entry(int key);
    static bool Ensure(int key);
    static bool SetAsRenderTarget(int key, bool detachDepth, bool useBackgroundColor, const Color& color);
    static bool BindAsInput(int key, EffectParameterBundle& bundle);
    static void CreateSecond(int key, int passCount);
    static void ReleaseSecond(int key);
    static bool Flip(int key);
    [[nodiscard]] static K3Texture* CurrentTexture(int key);
    static bool CopyBackBufferTo(int key);
    static void ReleaseAll();
    static void ReleaseAllButSceneTargets();
    static void Destroy();

    // The frame.
    static bool BeginFrame(bool effectsQueued, bool multisampled);
    // The glow source or the selection mask of a scene goes to its own target, beside the scene's colour.
    static bool BeginGlowSource(const Color& clearColor);
    static void EndGlowSource();
    static void FinishSceneTarget(bool effectsQueued, bool multisampled);
    static void AdvanceAfterApply();
    static void EndFrame();

    // While set, input key 0 is served from the glow source.
    static void SetGlowSourceSwitch(bool on);
};

}  // namespace kestrune
