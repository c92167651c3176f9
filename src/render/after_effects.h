// The after effects: full-screen passes that compose the scenes which ask for them from render targets. Each
// definition names an effect, the render-target keys it reads and the one it writes; a queued definition
// becomes a chain of instances, the blur levels it needs first. Effects need the new rendering system and
// quality level 3.

#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "core/math/color.h"
#include "core/string.h"

namespace kestrune {

class K3EffectInstance;
class Scene;

struct AfterEffectDefinition {
    K3EffectInstance* mpEffect = nullptr;
    String mName;
    std::vector<int> mInputs;
    std::vector<int> mOutputs;
    bool mbQueued = false;
};

struct AfterEffectInstance {
    const AfterEffectDefinition* mpDefinition = nullptr;
    std::vector<std::unique_ptr<AfterEffectInstance>> mDependencies;
};

// What the depth of field of a scene's camera asks, remembered when the effect is queued.
struct DepthOfFieldSettings {
    float mNearClip = 0.1f;
    float mFarClip = 1000.0f;
    float mNear = 0.0f;
    float mNearRamp = 0.0f;
    float mFar = 0.0f;
    float mFarRamp = 0.0f;
};

class AfterEffects {
public:
    enum Flag : int { kDepthOfFieldAllowed = 1, kGlowAllowed = 2, kDimSelectionActive = 4 };

    static bool Initialize();
    static void Shutdown();
    [[nodiscard]] static bool IsFlagSet(int bits);
    static void SetDimAmount(float amount);
    [[nodiscard]] static float GetDimAmount();

    [[nodiscard]] static AfterEffectDefinition* FindDefinition(const String& name);
    [[nodiscard]] static AfterEffectDefinition* FindDefinitionByOutput(int key);
    static bool Enqueue(const String& name);
    // The effects of a scene with after effects: the glow, the camera's depth of field when it has one,
    // and the dimming of a selection.
    static void QueueEffects(const std::optional<DepthOfFieldSettings>& depthOfField);
    // The same for a scene: the depth of field when its camera has it on.
    static void QueueSceneEffects(Scene& scene);
    [[nodiscard]] static std::size_t GetQueuedCount();
    static bool Build();
    [[nodiscard]] static int GetActiveCount();
    [[nodiscard]] static const AfterEffectInstance* GetActive(int index);
    // Draws instance `index`; `last` draws the final effect into the back buffer.
    static bool Apply(int index, bool last);
    static void ClearQueue();

    // Whether this frame can draw after effects: they are set up, the new rendering system is on and the
    // quality level is 3.
    [[nodiscard]] static bool AreAvailable();
};

}  // namespace kestrune
