// An animated value blended from others of its type. Each entry pairs a value with the controller that plays
// it; entries stand in descending order of their controllers' priorities. A blend averages the entries of one
// priority by weight, lets a layer that is fully on hide every layer below it, and lays the rest over each
// other from the lowest priority up. AnimationMixer<Vector3, 1> also leaves out entries whose root controller
// is paused.
//
// The mixer owns its entries and one reference on each entry's controller, but not the values: an entry whose
// value is deleted contributes nothing. Blending allocates nothing once the shared scratch arrays have grown.

#pragma once

#include <cstdint>
#include <span>

#include "anim/animated_value.h"
#include "anim/controller_state.h"
#include "anim/keyframed_value.h"
#include "anim/playback_controller.h"

namespace kestrune {

// A value and its weight, collected while blending.
template <class T>
struct AnimMixerTempValue {
    T mValue{};
    float mContribution = 0.0f;
};

template <class T, int N>
struct AnimationMixerValueInfo : ListNode<AnimationMixerValueInfo<T, N>> {
    // The entry's weight before the value's own contribution.
    [[nodiscard]] float GetContribution() const {
        return mpController ? mContributionScale * mpController->GetContribution() : 0.0f;
    }

    Ptr<PlaybackController> mpController;
    AnimatedValueRef mpAnimatedValue;
    // The same value when it is a keyframed one, which a blend evaluates without virtual calls; read only
    // while mpAnimatedValue still holds the value.
    KeyframedValue<T>* mpKeyframed = nullptr;
    // Stored and cleared; nothing reads it.
    Ptr<TransitionRemapper> mpTransitionRemapper;
    float mContributionScale = 1.0f;
};

template <class T, int N = 0>
class AnimationMixer final : public AnimatedValueInterface<T> {
public:
    using ValueInfo = AnimationMixerValueInfo<T, N>;

    // Weights of this much or less count as nothing; a layer above 1 - kEpsilon hides those below.
    static constexpr float kEpsilon = 1e-5f;

    AnimationMixer() = default;
    AnimationMixer(const AnimationMixer&) = delete;
    AnimationMixer& operator=(const AnimationMixer&) = delete;
    ~AnimationMixer() override {
        if (!mMixedValues.IsEmpty()) ++detail::gMixerEntryChanges;
        mMixedValues.DeleteAll();
    }

    // The time is not used: each entry plays at its own controller's time.
    void ComputeValue(float time) override;
    // The same, with the controllers' states from the cache.
    void ComputeValue(ControllerStateCache& controllers);
    // A value of another type is refused.
    void AddValue(PlaybackController& controller, AnimationValueInterfaceBase* value, float contributionScale,
                  TransitionRemapper* remapper) override;
    // The first entry of that controller.
    void RemoveValue(const PlaybackController& controller) override;
    // Every entry of that controller: an animation may hold two tracks of one value, and the animations of a
    // set that play under one controller may each hold one.
    void RemoveValues(const PlaybackController& controller);
    // Stable and descending.
    void SortValuesByPriority();
    // Whether every entry is a keyframed value, which reads nothing but its time.
    [[nodiscard]] bool HasOnlyKeyframedValues() const {
        return mMixedValues.GetSize() == 1 ? mMixedValues.GetHead()->mpKeyframed != nullptr
                                           : AreAllKeyframed();
    }

    void SetName(const String& name) { this->mName = Symbol(name); }

    // What ComputeValue gives when the one entry is this keyframed value, of that scale, and its controller
    // is in that state; for a pass that has looked the entry up before.
    [[gnu::always_inline]] void BlendKeyframedEntry(KeyframedValue<T>& keys, float contributionScale,
                                                    const ControllerState& controller);

    LinkedList<ValueInfo> mMixedValues;

private:
    // Kept out of line, so that the blend of one entry, a bone's, runs inline without the frame of the whole.
    template <class Controllers>
    [[gnu::noinline]] void Blend(Controllers& controllers);
    template <class Controllers>
    [[gnu::always_inline]] void BlendSingleValue(Controllers& controllers);
    // The one layer of one entry at a share of exactly 1.
    [[gnu::always_inline]] void Finish(const T& current, float weight);
    // Whether the entry takes part before its value is evaluated: its controller's state and its scale.
    template <class Controllers>
    [[gnu::always_inline]] bool Admits(ValueInfo& info, Controllers& controllers, ControllerState& controller,
                                       float& scale);
    [[gnu::always_inline]] static bool AdmitsController(const ControllerState& controller,
                                                        float contributionScale, float& scale);
    // The entry's value and weight, evaluated at its controller's time; null when the entry is skipped.
    template <class Controllers>
    [[gnu::always_inline]] const T* Collect(ValueInfo& info, Controllers& controllers, float& weight);
    [[nodiscard]] bool IsSortedByPriority() const;
    [[nodiscard]] bool AreAllKeyframed() const;
};

// A mixer that holds one keyframed entry or none, as a pass over many such mixers remembers it. It stays
// right for as long as GetMixerEntryChanges() answers what it answered when the mix was made.
template <class T>
struct KeyframedMix {
    AnimationMixer<T, 0>* mpMixer = nullptr;
    KeyframedValue<T>* mpKeys = nullptr;  // Null for a mixer without entries.
    float mContributionScale = 1.0f;
    std::uint32_t mController = 0;  // The index of the entry's controller among the pass's states.
};

// The two mixers of a bone.
struct KeyframedBoneMix {
    KeyframedMix<Vector3> mPosition;
    KeyframedMix<Quaternion> mRotation;
};

// Blends each bone's mixers as ComputeValue does, with the states of the entries' controllers given: the
// positions of all bones, then their rotations.
void BlendKeyframedBones(std::span<const KeyframedBoneMix> bones,
                         std::span<const ControllerState> controllers);

#define KESTRUNE_DECLARE(type) extern template class AnimationMixer<type, 0>;
KESTRUNE_ANIMATED_PLAIN_TYPES(KESTRUNE_DECLARE)
#undef KESTRUNE_DECLARE
#define KESTRUNE_DECLARE(name) extern template class AnimationMixer<Handle<name>, 0>;
KESTRUNE_RESOURCE_CLASSES(KESTRUNE_DECLARE)
#undef KESTRUNE_DECLARE
extern template class AnimationMixer<Vector3, 1>;

template <class T, int N>
String TypeName(TypeTag<AnimationMixer<T, N>>) {
    return Meta::TemplateName("class AnimationMixer", {Meta::NameOf<T>(), String(N)});
}

template <class T, int N>
String TypeName(TypeTag<AnimationMixerValueInfo<T, N>>) {
    return "struct " + Meta::TemplateName("AnimationMixer", {Meta::NameOf<T>(), String(N)}) + "::ValueInfo";
}

template <class T>
String TypeName(TypeTag<AnimMixerTempValue<T>>) {
    return Meta::TemplateName("struct AnimMixerTempValue", {Meta::NameOf<T>()});
}

// Defined, and instantiated for every value type, in the animation layer.
template <class T>
void Describe(TypeBuilder<AnimMixerTempValue<T>>& type);
template <class T, int N>
void Describe(TypeBuilder<AnimationMixerValueInfo<T, N>>& type);
template <class T, int N>
void Describe(TypeBuilder<AnimationMixer<T, N>>& type);

}  // namespace kestrune
