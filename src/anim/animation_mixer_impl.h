// The bodies of AnimationMixer<T, N> and its descriptions. Only the animation layer's instantiating sources
// include this.

#pragma once

#include <limits>
#include <type_traits>
#include <vector>

#include "anim/animated_value_impl.h"
#include "anim/animation_mixer.h"
#include "anim/keyframed_value_impl.h"
#include "anim/value_traits.h"
#include "meta/describe.h"
#include "resource/handle_types.h"

namespace kestrune {

namespace detail {

// The scratch arrays of all mixers of one type. A blend nested in another one of the same type appends
// behind the outer blend's pairs and sets the arrays back to where it found them, so hold indices into them,
// never references. Between blends they are empty.
template <class T, int N>
struct MixScratch {
    static std::vector<AnimMixerTempValue<T>>& Entries() {
        static std::vector<AnimMixerTempValue<T>> entries;
        return entries;
    }
    static std::vector<AnimMixerTempValue<T>>& Layers() {
        static std::vector<AnimMixerTempValue<T>> layers;
        return layers;
    }
};

// What a layer of this one value at a share of exactly 1 gives once finished: the value added to the zero.
template <class T>
[[gnu::always_inline]] inline T FinishedLayerOfOne(const T& value) {
    using Traits = ValueTraits<T>;
    if constexpr (std::is_same_v<T, Quaternion>) {
        // A rotation is added on the hemisphere of the layer, which for the zero asks whether the value's dot
        // product with it is not negative. The product is zero for finite components, and a sum whose square
        // is finite has only those, so such a value is added as it stands.
        const Quaternion sum = Traits::Zero() + value;
        if (Dot(sum, sum) <= std::numeric_limits<float>::max()) [[likely]]
            return sum.Normalized();
    }
    T mixed = Traits::Zero();
    Traits::AddToLayer(mixed, value, 1.0f);
    Traits::FinishMix(mixed);
    return mixed;
}

}  // namespace detail

template <class T, int N>
void AnimationMixer<T, N>::AddValue(PlaybackController& controller, AnimationValueInterfaceBase* value,
                                    float contributionScale, TransitionRemapper* remapper) {
    if (!value || value->GetValueClassDescription() != FindType<T>()) return;
    auto* entry = new ValueInfo;
    entry->mpController = &controller;
    entry->mpAnimatedValue.Set(value);
    entry->mpKeyframed = dynamic_cast<KeyframedValue<T>*>(value);
    entry->mpTransitionRemapper = remapper;
    entry->mContributionScale = contributionScale;
    ++detail::gMixerEntryChanges;
    ValueInfo* before = mMixedValues.GetHead();
    while (before && before->mpController->mPriority > controller.mPriority)
        before = mMixedValues.GetNext(before);
    mMixedValues.Insert(before, entry);
}

template <class T, int N>
void AnimationMixer<T, N>::RemoveValue(const PlaybackController& controller) {
    for (ValueInfo& entry : mMixedValues) {
        if (entry.mpController.Get() == &controller) {
            mMixedValues.Remove(&entry);
            delete &entry;
            ++detail::gMixerEntryChanges;
            return;
        }
    }
}

template <class T, int N>
void AnimationMixer<T, N>::RemoveValues(const PlaybackController& controller) {
    for (ValueInfo* entry = mMixedValues.GetHead(); entry;) {
        ValueInfo* next = mMixedValues.GetNext(entry);
        if (entry->mpController.Get() == &controller) {
            mMixedValues.Remove(entry);
            delete entry;
            ++detail::gMixerEntryChanges;
        }
        entry = next;
    }
}

template <class T, int N>
bool AnimationMixer<T, N>::AreAllKeyframed() const {
    for (const ValueInfo& entry : mMixedValues) {
        if (!entry.mpKeyframed) return false;
    }
    return true;
}

template <class T, int N>
bool AnimationMixer<T, N>::IsSortedByPriority() const {
    const ValueInfo* previous = nullptr;
    for (const ValueInfo& entry : mMixedValues) {
        if (previous && entry.mpController->mPriority > previous->mpController->mPriority) return false;
        previous = &entry;
    }
    return true;
}

// An insertion sort that allocates nothing: each entry goes behind those of its own priority.
template <class T, int N>
void AnimationMixer<T, N>::SortValuesByPriority() {
    ValueInfo* entry = mMixedValues.GetHead();
    while (entry) {
        ValueInfo* next = mMixedValues.GetNext(entry);
        const int priority = entry->mpController->mPriority;
        ValueInfo* before = mMixedValues.GetHead();
        while (before != entry && before->mpController->mPriority >= priority)
            before = mMixedValues.GetNext(before);
        if (before != entry) {
            mMixedValues.Insert(before, entry);
            ++detail::gMixerEntryChanges;
        }
        entry = next;
    }
}

template <class T, int N>
void AnimationMixer<T, N>::ComputeValue(float) {
    LiveControllerStates controllers;
    Blend(controllers);
}

// One entry, the common case of a bone, blends inline.
template <class T, int N>
void AnimationMixer<T, N>::ComputeValue(ControllerStateCache& controllers) {
    if (mMixedValues.GetSize() == 1) return BlendSingleValue(controllers);
    Blend(controllers);
}

// The whole list is put in order first, so that the result is always the blend of the sorted list.
template <class T, int N>
template <class Controllers>
void AnimationMixer<T, N>::Blend(Controllers& controllers) {
    using Traits = ValueTraits<T>;
    if (mMixedValues.IsEmpty()) {
        this->mContribution = 0.0f;
        return;
    }
    if (mMixedValues.GetSize() == 1) return BlendSingleValue(controllers);
    if (!IsSortedByPriority()) SortValuesByPriority();

    auto& entries = detail::MixScratch<T, N>::Entries();
    auto& layers = detail::MixScratch<T, N>::Layers();
    const std::size_t entryBase = entries.size(), layerBase = layers.size();
    float contribution = 0.0f;

    ValueInfo* info = mMixedValues.GetHead();
    while (info) {
        const int priority = info->mpController->mPriority;
        float sum = 0.0f;
        for (; info && info->mpController->mPriority == priority; info = mMixedValues.GetNext(info)) {
            float weight = 0.0f;
            if (const T* current = Collect(*info, controllers, weight)) {
                sum += weight;
                entries.push_back({*current, weight});
            }
        }
        if (sum > kEpsilon) {
            AnimMixerTempValue<T> layer{Traits::Zero(), 0.0f};
            for (std::size_t i = entryBase; i < entries.size(); ++i) {
                Traits::AddToLayer(layer.mValue, entries[i].mValue, entries[i].mContribution / sum);
                layer.mContribution = Max(layer.mContribution, entries[i].mContribution);
            }
            contribution = Max(contribution, layer.mContribution);
            layers.push_back(std::move(layer));
        }
        entries.resize(entryBase);
        if (layers.size() > layerBase && layers.back().mContribution > 1.0f - kEpsilon) break;
    }

    this->mContribution = contribution;
    if (layers.size() > layerBase) {
        this->mValue = layers.back().mValue;
        for (std::size_t i = layers.size() - 1; i-- > layerBase;) {
            const float share = layers[i].mContribution / contribution;
            this->mValue = Traits::Lerp(this->mValue, layers[i].mValue, share);
        }
        Traits::FinishMix(this->mValue);
    }
    layers.resize(layerBase);
}

// What the loop above gives for one entry, without its scratch lists: the one layer holds the value at a
// share of exactly 1.
template <class T, int N>
template <class Controllers>
inline void AnimationMixer<T, N>::BlendSingleValue(Controllers& controllers) {
    ValueInfo& info = *mMixedValues.GetHead();
    if (KeyframedValue<T>* keys = info.mpKeyframed; keys && info.mpAnimatedValue.Get())
        return BlendKeyframedEntry(*keys, info.mContributionScale, controllers.Get(*info.mpController));
    this->mContribution = 0.0f;
    ControllerState controller;
    float scale = 0.0f;
    if (!Admits(info, controllers, controller, scale)) return;
    AnimationValueInterfaceBase& value = *info.mpAnimatedValue.Get();
    value.ComputeValue(controller.mTime);
    const float weight = value.GetContribution(controller.mContribution) * scale;
    if (const void* current = value.GetValuePtr(); current && weight > kEpsilon)
        Finish(*static_cast<const T*>(current), weight);
}

template <class T, int N>
inline void AnimationMixer<T, N>::BlendKeyframedEntry(KeyframedValue<T>& keys, float contributionScale,
                                                      const ControllerState& controller) {
    float scale = 0.0f;
    if (keys.HasFlags(AnimationValueInterfaceBase::kDisabled) ||
        !AdmitsController(controller, contributionScale, scale)) {
        this->mContribution = 0.0f;
        return;
    }
    const auto& current = keys.Evaluate(controller.mTime);
    const float weight = keys.GetContribution(controller.mContribution) * scale;
    if (weight > kEpsilon) {
        Finish(current, weight);
    } else {
        this->mContribution = 0.0f;
    }
}

template <class T, int N>
inline void AnimationMixer<T, N>::Finish(const T& current, float weight) {
    using Traits = ValueTraits<T>;
    // The value is put down on its own, finished, and the weight only then: stored together, a finish would
    // have to read the value back from two writes at once, which costs the processor a wait. The weight's
    // share of itself is exactly 1 but for an infinite weight, whose share is no number.
    if (std::isinf(weight)) [[unlikely]] {
        T mixed = Traits::Zero();
        Traits::AddToLayer(mixed, current, weight / weight);
        this->mValue = std::move(mixed);
        Traits::FinishMix(this->mValue);
    } else {
        this->mValue = detail::FinishedLayerOfOne(current);
    }
    this->mContribution = weight;
}

// An entry is skipped when its value is gone or left out, its controller does not play (or, for N = 1, is
// paused), or its weight is nothing.
template <class T, int N>
template <class Controllers>
inline bool AnimationMixer<T, N>::Admits(ValueInfo& info, Controllers& controllers,
                                         ControllerState& controller, float& scale) {
    AnimationValueInterfaceBase* value = info.mpAnimatedValue.Get();
    if (!value || value->HasFlags(AnimationValueInterfaceBase::kDisabled)) return false;
    controller = controllers.Get(*info.mpController);
    return AdmitsController(controller, info.mContributionScale, scale);
}

template <class T, int N>
inline bool AnimationMixer<T, N>::AdmitsController(const ControllerState& controller, float contributionScale,
                                                   float& scale) {
    if (!controller.mbRootPlaying) return false;
    if constexpr (N == 1) {
        if (controller.mbRootPaused) return false;
    }
    scale = contributionScale * controller.mContribution;
    return !(scale < kEpsilon);
}

template <class T, int N>
template <class Controllers>
inline const T* AnimationMixer<T, N>::Collect(ValueInfo& info, Controllers& controllers, float& weight) {
    ControllerState controller;
    float scale = 0.0f;
    if (!Admits(info, controllers, controller, scale)) return nullptr;
    const void* current = nullptr;
    if (KeyframedValue<T>* keys = info.mpKeyframed) {
        keys->Evaluate(controller.mTime);
        weight = keys->GetContribution(controller.mContribution) * scale;
        current = &keys->mValue;
    } else {
        AnimationValueInterfaceBase* value = info.mpAnimatedValue.Get();
        value->ComputeValue(controller.mTime);
        weight = value->GetContribution(controller.mContribution) * scale;
        current = value->GetValuePtr();
    }
    return weight > kEpsilon && current ? static_cast<const T*>(current) : nullptr;
}

template <class T>
void Describe(TypeBuilder<AnimMixerTempValue<T>>& type) {
    type.Member("mValue", &AnimMixerTempValue<T>::mValue)
        .Member("mContribution", &AnimMixerTempValue<T>::mContribution);
}

template <class T, int N>
void Describe(TypeBuilder<AnimationMixerValueInfo<T, N>>& type) {
    using Info = AnimationMixerValueInfo<T, N>;
    type.Member("mpController", &Info::mpController)
        .template MemberWithoutStorage<Ptr<AnimatedValueInterface<T>>>("mpAnimatedValue")
        .Member("mpTransitionRemapper", &Info::mpTransitionRemapper)
        .Member("mContributionScale", &Info::mContributionScale);
}

// The base's member name is this literal text for every T.
template <class T, int N>
void Describe(TypeBuilder<AnimationMixer<T, N>>& type) {
    RegisterTypes<AnimMixerTempValue<T>>();
    type.template Base<AnimatedValueInterface<T>>("Baseclass_AnimatedValueInterface<MixedType>")
        .Member("mMixedValues", &AnimationMixer<T, N>::mMixedValues);
}

}  // namespace kestrune
