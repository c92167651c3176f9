#include "render/render_targets.h"

#include <algorithm>
#include <cmath>

#include "render/assets/texture.h"
#include "render/effects.h"
#include "render/render_device.h"

namespace kestrune {
namespace {

struct TargetState {
    std::vector<std::unique_ptr<PooledRenderTarget>> mPool;
    std::array<RenderTargetEntry, RenderTargets::kKeyCount> mEntries{};
    bool mbGlowSourceSwitch = false;
};

TargetState& State() {
    static TargetState state;
    return state;
}

int BaseSize(int width, int height) {
    const int quarter = std::max(width, height) / 4;
    return quarter > 256 ? 512 : quarter > 128 ? 256 : 128;
}

}  // namespace

PooledRenderTarget* RenderTargetPool::Acquire(int width, int height) {
    for (const auto& target : State().mPool) {
        if (!target->mbInUse && target->mWidth == width && target->mHeight == height) {
            target->mbInUse = true;
            return target.get();
        }
    }
    auto target = std::make_unique<PooledRenderTarget>();
    target->mpTexture = std::make_unique<K3Texture>();
    target->mpTexture->CreateRenderTarget(std::max(width, 1), std::max(height, 1), true);
    target->mWidth = width;
    target->mHeight = height;
    target->mbInUse = true;
    return State().mPool.emplace_back(std::move(target)).get();
}

bool RenderTargetPool::Release(PooledRenderTarget* target) {
    if (!target || !target->mbInUse) return false;
    target->mbInUse = false;
    return true;
}

bool RenderTargetPool::AllFree() {
    return std::none_of(State().mPool.begin(), State().mPool.end(), [](const auto& t) { return t->mbInUse; });
}

std::size_t RenderTargetPool::GetSize() {
    return State().mPool.size();
}

void RenderTargetPool::Destroy() {
    State().mPool.clear();
}

void RenderTargets::Initialize() {
    TargetState& state = State();
    for (int key = 0; key < kKeyCount; ++key) state.mEntries[key] = RenderTargetEntry{key};
    const auto [width, height] = RenderDevice::GetBackBufferSize();
    const int base = BaseSize(width, height);
    // However wide and low the picture, the first blur level holds at most four times its texels (or the
    // base's square, for a small one): the width over the height times the base grows past what the device
    // can make, and takes seconds a frame to blur long before that.
    const double wide = double(width) / double(height) * base;
    const int side = int(std::min(wide, std::max(double(base), 2.0 * std::sqrt(double(width) * height))));
    const int sizes[kKeyCount][2] = {{width, height},        {side, side},           {side >> 1, side >> 1},
                                     {side >> 2, side >> 2}, {side >> 3, side >> 3}, {width, height},
                                     {width, height},        {width, height},        {width, height}};
    for (int key = 0; key < kKeyCount; ++key) {
        state.mEntries[key].mWidth = sizes[key][0];
        state.mEntries[key].mHeight = sizes[key][1];
    }
}

RenderTargetEntry& RenderTargets::Entry(int key) {
    return State().mEntries[std::clamp(key, 0, kKeyCount - 1)];
}

bool RenderTargets::Ensure(int key) {
    RenderTargetEntry& entry = Entry(key);
    if (!entry.mpPrimary) entry.mpPrimary = RenderTargetPool::Acquire(entry.mWidth, entry.mHeight);
    return entry.mpPrimary != nullptr;
}

K3Texture* RenderTargets::CurrentTexture(int key) {
    const RenderTargetEntry& entry = Entry(key);
    const PooledRenderTarget* target = entry.mpSecond ? entry.mpCurrent : entry.mpPrimary;
    return target ? target->mpTexture.get() : nullptr;
}

bool RenderTargets::SetAsRenderTarget(int key, bool detachDepth, bool useBackgroundColor,
                                      const Color& color) {
    if (!Ensure(key)) return false;
    RenderDevice::SetRenderTarget(CurrentTexture(key), detachDepth, true,
                                  useBackgroundColor ? RenderDevice::GetBackgroundColor() : color);
    return true;
}

bool RenderTargets::BindAsInput(int key, EffectParameterBundle& bundle) {
    const RenderTargetEntry& entry = Entry(key);
    if (!entry.mbValid) return false;
    if (State().mbGlowSourceSwitch && key == kSceneColor) {
        bundle.mTargets[0] = CurrentTexture(kGlowSource);
    } else if (entry.mpPrevious) {
        bundle.mTargets[key == kSceneColor ? 0 : kPreviousPass] = entry.mpPrevious->mpTexture.get();
    } else {
        bundle.mTargets[key] = CurrentTexture(key);
    }
    return true;
}

void RenderTargets::CreateSecond(int key, int passCount) {
    RenderTargetEntry& entry = Entry(key);
    RenderTargetPool::Release(entry.mpSecond);
    entry.mpSecond = RenderTargetPool::Acquire(entry.mWidth, entry.mHeight);
    Ensure(key);
    // An odd count starts in the primary, so that the last pass ends there.
    entry.mpCurrent = passCount % 2 ? entry.mpPrimary : entry.mpSecond;
    entry.mpPrevious = nullptr;
}

void RenderTargets::ReleaseSecond(int key) {
    RenderTargetEntry& entry = Entry(key);
    RenderTargetPool::Release(entry.mpSecond);
    entry.mpSecond = entry.mpCurrent = entry.mpPrevious = nullptr;
}

bool RenderTargets::Flip(int key) {
    RenderTargetEntry& entry = Entry(key);
    if (!entry.mpSecond) return false;
    entry.mpPrevious = entry.mpCurrent;
    entry.mpCurrent = entry.mpCurrent == entry.mpPrimary ? entry.mpSecond : entry.mpPrimary;
    return true;
}

bool RenderTargets::CopyBackBufferTo(int key) {
    if (!Ensure(key)) return false;
    RenderDevice::CopyBackBuffer(CurrentTexture(key));
    return true;
}

void RenderTargets::ReleaseAll() {
    for (RenderTargetEntry& entry : State().mEntries) {
        PooledRenderTarget* current = entry.mpSecond ? entry.mpCurrent : entry.mpPrimary;
        RenderTargetPool::Release(current);
        if (entry.mpSecond && current != entry.mpPrimary) RenderTargetPool::Release(entry.mpPrimary);
        entry.mpPrimary = nullptr;
    }
}

void RenderTargets::ReleaseAllButSceneTargets() {
    for (RenderTargetEntry& entry : State().mEntries) {
        if (entry.mKey == kSceneColor || entry.mKey == kGlowSource) continue;
        RenderTargetPool::Release(entry.mpSecond ? entry.mpCurrent : entry.mpPrimary);
        entry.mpPrimary = nullptr;
        entry.mbValid = false;
    }
}

void RenderTargets::FitBackBuffer() {
    const auto [width, height] = RenderDevice::GetBackBufferSize();
    const RenderTargetEntry& scene = Entry(kSceneColor);
    if (scene.mWidth == width && scene.mHeight == height) return;
    Destroy();
    Initialize();
}

void RenderTargets::Destroy() {
    ReleaseAll();
    for (RenderTargetEntry& entry : State().mEntries) ReleaseSecond(entry.mKey);
    RenderTargetPool::Destroy();
}

bool RenderTargets::BeginFrame(bool effectsQueued, bool multisampled) {
    for (RenderTargetEntry& entry : State().mEntries) entry.mbValid = false;
    if (!effectsQueued || multisampled) {
        if (!Ensure(kSceneColor)) return false;
        CreateSecond(kSceneColor, 2);
        return true;
    }
    RenderDevice::PushRenderTarget();
    CreateSecond(kSceneColor, 2);
    Ensure(kSceneColor);
    RenderDevice::SetRenderTarget(CurrentTexture(kSceneColor), false, true,
                                  RenderDevice::GetBackgroundColor());
    return true;
}

bool RenderTargets::BeginGlowSource(const Color& clearColor) {
    RenderDevice::PushRenderTarget();
    if (!SetAsRenderTarget(kGlowSource, false, false, clearColor)) return false;
    // A target takes the whole of itself; the glow source keeps to the scene's box.
    if (RenderDevice::IsLetterbox()) {
        const auto [width, height] = RenderDevice::GetBackBufferSize();
        RenderDevice::SetViewport(RenderDevice::GetLetterboxRect(unsigned(width), unsigned(height)));
    }
    return true;
}

void RenderTargets::EndGlowSource() {
    Entry(kGlowSource).mbValid = true;
    RenderDevice::PopRenderTarget();
}

void RenderTargets::FinishSceneTarget(bool effectsQueued, bool multisampled) {
    if (!effectsQueued) return;
    if (multisampled) {
        // The scenes were drawn, anti-aliased, into the back buffer itself.
        CopyBackBufferTo(kSceneColor);
        Entry(kSceneColor).mbValid = true;
        Flip(kSceneColor);
        return;
    }
    Flip(kSceneColor);
    RenderDevice::PopRenderTarget();
    Entry(kSceneColor).mbValid = true;
}

void RenderTargets::AdvanceAfterApply() {
    Flip(kSceneColor);
    ReleaseAllButSceneTargets();
}

void RenderTargets::EndFrame() {
    ReleaseSecond(kSceneColor);
    ReleaseAll();
}

void RenderTargets::SetGlowSourceSwitch(bool on) {
    State().mbGlowSourceSwitch = on;
}

}  // namespace kestrune
