#include "render/after_effects.h"

#include <algorithm>

#include "render/effects.h"
#include "render/render_device.h"
#include "render/render_targets.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace kestrune {
namespace {

struct Manager {
    std::vector<std::unique_ptr<AfterEffectDefinition>> mDefinitions;
    std::deque<AfterEffectDefinition*> mQueue;
    // Grows as needed: a frame with many after-effect scenes queues many effects.
    std::vector<std::unique_ptr<AfterEffectInstance>> mActive;
    int mFlags = 0;
    float mDimAmount = 0.0f;
    String mCurrentName;
    DepthOfFieldSettings mDepthOfField;
};

Manager& GetManager() {
    static Manager manager;
    return manager;
}

struct DefinitionRow {
    const char* mpName;
    std::vector<int> mInputs;
    int mOutput;
};

const DefinitionRow kDefinitions[] = {
    {"FX_Simple", {0}, 0},
    {"FX_GaussianBlurX1", {0, 10}, 1},
    {"FX_GaussianBlurX2", {1, 10}, 2},
    {"FX_GaussianBlurX3", {2, 10}, 3},
    {"FX_GaussianBlurX4", {3, 10}, 4},
    {"FX_DepthOfField", {0, 2, 1}, 0},
    {"FX_Glow", {0, 4}, 0},
    {"FX_DimSelection", {6, 0}, 0},
};

bool Resolve(AfterEffectInstance& instance) {
    for (const int key : instance.mpDefinition->mInputs) {
        if (key == 0 || key == RenderTargets::kPreviousPass || key == RenderTargets::kGlowSource) continue;
        const AfterEffectDefinition* producer = AfterEffects::FindDefinitionByOutput(key);
        if (!producer) return false;
        auto dependency = std::make_unique<AfterEffectInstance>();
        dependency->mpDefinition = producer;
        if (!Resolve(*dependency)) return false;
        instance.mDependencies.push_back(std::move(dependency));
    }
    return true;
}

bool Render(const AfterEffectInstance& instance, bool last) {
    Manager& manager = GetManager();
    const AfterEffectDefinition& definition = *instance.mpDefinition;
    for (const auto& dependency : instance.mDependencies) {
        const auto& outputs = dependency->mpDefinition->mOutputs;
        const bool done = std::any_of(outputs.begin(), outputs.end(),
                                      [](int key) { return RenderTargets::Entry(key).mbValid; });
        if (!done && !Render(*dependency, false)) return false;
    }
    const int output = definition.mOutputs.empty() ? 0 : definition.mOutputs.front();
    // The first blur of a glow starts from the glow source.
    const bool glowSource = definition.mName == "FX_GaussianBlurX1" && manager.mCurrentName == "FX_Glow";
    if (glowSource) RenderTargets::SetGlowSourceSwitch(true);

    EffectParameterBundle bundle;
    const DepthOfFieldSettings& focus = manager.mDepthOfField;
    bundle.mClipPlanes = {focus.mNearClip, focus.mFarClip};
    bundle.mFocus = {focus.mNear, focus.mNearRamp, focus.mFar, focus.mFarRamp};
    bundle.mDimAmount = manager.mDimAmount;
    bool bound = true;
    for (const int key : definition.mInputs) {
        if (key != RenderTargets::kPreviousPass) bound = bound && RenderTargets::BindAsInput(key, bundle);
    }
    if (glowSource) RenderTargets::SetGlowSourceSwitch(false);
    if (!bound || !definition.mpEffect) return false;

    K3EffectInstance& effect = *definition.mpEffect;
    const int passes = effect.Begin();
    if (passes >= 2) RenderTargets::CreateSecond(output, passes);
    const bool redirected = !last || passes >= 2;
    if (redirected) {
        RenderDevice::PushRenderTarget();
        if (!RenderTargets::SetAsRenderTarget(output, true, false, {0, 0, 0, 1})) return false;
    }
    effect.Apply(bundle, false);
    for (int pass = 0; pass < std::max(passes, 1); ++pass) {
        if (passes == 1) RenderDevice::SetFullViewport();
        effect.BeginPass(pass);
        RenderDevice::DrawFullscreenQuad();
        effect.EndPass();
        RenderTargets::Entry(output).mbValid = true;
        if (passes >= 2 && pass < passes - 1) {
            RenderTargets::Flip(output);
            if (!RenderTargets::BindAsInput(output, bundle)) return false;
            effect.Apply(bundle, false);
            if (last && pass + 1 == passes - 1) {
                RenderDevice::PopRenderTarget();
            } else {
                RenderTargets::SetAsRenderTarget(output, true, false, {0, 0, 0, 1});
            }
        }
    }
    effect.End();
    RenderDevice::EndFullscreenQuad();
    if (!last) {
        RenderTargets::Entry(output).mbValid = true;
        RenderDevice::PopRenderTarget();
    }
    if (passes >= 2) RenderTargets::ReleaseSecond(output);
    return true;
}

}  // namespace

bool AfterEffects::Initialize() {
    Manager& manager = GetManager();
    manager.mDefinitions.clear();
    for (const DefinitionRow& row : kDefinitions) {
        K3EffectInstance* effect = K3EffectInstance::Find(Symbol(row.mpName));
        if (!effect) return false;
        auto definition = std::make_unique<AfterEffectDefinition>();
        definition->mpEffect = effect;
        definition->mName = row.mpName;
        definition->mInputs = row.mInputs;
        definition->mOutputs = {row.mOutput};
        manager.mDefinitions.push_back(std::move(definition));
    }
    manager.mActive.clear();
    manager.mFlags = kDepthOfFieldAllowed | kGlowAllowed;
    return true;
}

void AfterEffects::Shutdown() {
    Manager& manager = GetManager();
    manager.mQueue.clear();
    manager.mActive.clear();
    manager.mDefinitions.clear();
    manager.mFlags = 0;
}

bool AfterEffects::IsFlagSet(int bits) {
    return (GetManager().mFlags & bits) != 0;
}

void AfterEffects::SetDimAmount(float amount) {
    GetManager().mDimAmount = amount;
}

float AfterEffects::GetDimAmount() {
    return GetManager().mDimAmount;
}

AfterEffectDefinition* AfterEffects::FindDefinition(const String& name) {
    for (const auto& definition : GetManager().mDefinitions) {
        if (definition->mName == name) return definition.get();
    }
    return nullptr;
}

AfterEffectDefinition* AfterEffects::FindDefinitionByOutput(int key) {
    for (const auto& definition : GetManager().mDefinitions) {
        if (std::find(definition->mOutputs.begin(), definition->mOutputs.end(), key) !=
            definition->mOutputs.end()) {
            return definition.get();
        }
    }
    return nullptr;
}

bool AfterEffects::Enqueue(const String& name) {
    AfterEffectDefinition* definition = FindDefinition(name);
    if (!definition) return false;
    definition->mbQueued = true;
    GetManager().mQueue.push_back(definition);
    return true;
}

void AfterEffects::QueueEffects(const std::optional<DepthOfFieldSettings>& depthOfField) {
    Manager& manager = GetManager();
    if (manager.mDimAmount > 0.0f) {
        manager.mFlags |= kDimSelectionActive;
    } else {
        manager.mFlags &= ~kDimSelectionActive;
    }
    const bool dimming = IsFlagSet(kDimSelectionActive);
    if (IsFlagSet(kGlowAllowed) && !dimming) Enqueue("FX_Glow");
    if (IsFlagSet(kDepthOfFieldAllowed) && depthOfField) {
        manager.mDepthOfField = *depthOfField;
        Enqueue("FX_DepthOfField");
    }
    if (dimming) Enqueue("FX_DimSelection");
}

void AfterEffects::QueueSceneEffects(Scene& scene) {
    std::optional<DepthOfFieldSettings> depthOfField;
    if (const Camera* camera = scene.GetCamera(); camera && camera->mbDOFEnabled) {
        const Camera::DepthOfField focus = camera->GetDepthOfField();
        depthOfField = DepthOfFieldSettings{camera->mNearClip, camera->mFarClip, focus.mNear,
                                            focus.mNearRamp,   focus.mFar,       focus.mFarRamp};
    }
    QueueEffects(depthOfField);
}

std::size_t AfterEffects::GetQueuedCount() {
    return GetManager().mQueue.size();
}

bool AfterEffects::Build() {
    Manager& manager = GetManager();
    manager.mActive.clear();
    while (!manager.mQueue.empty()) {
        AfterEffectDefinition* definition = manager.mQueue.front();
        manager.mQueue.pop_front();
        if (!definition) continue;
        auto instance = std::make_unique<AfterEffectInstance>();
        instance->mpDefinition = definition;
        if (!Resolve(*instance)) return false;
        manager.mActive.push_back(std::move(instance));
    }
    return true;
}

int AfterEffects::GetActiveCount() {
    return int(GetManager().mActive.size());
}

const AfterEffectInstance* AfterEffects::GetActive(int index) {
    const auto& active = GetManager().mActive;
    return index >= 0 && index < int(active.size()) ? active[index].get() : nullptr;
}

bool AfterEffects::Apply(int index, bool last) {
    const AfterEffectInstance* instance = GetActive(index);
    if (!instance) return false;
    GetManager().mCurrentName = instance->mpDefinition->mName;
    return Render(*instance, last);
}

bool AfterEffects::AreAvailable() {
    int level = 0, subLevel = 0;
    GetCurQualityLevel(level, subLevel);
    return level == 3 && IsNewRenderingSystem() && !GetManager().mDefinitions.empty();
}

void AfterEffects::ClearQueue() {
    Manager& manager = GetManager();
    manager.mQueue.clear();
    manager.mActive.clear();
}

}  // namespace kestrune
