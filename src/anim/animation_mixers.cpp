// The mixers of every value type.

#include "anim/animation_mixer_impl.h"
#include "anim/registration.h"

namespace kestrune {

#define KESTRUNE_INSTANTIATE_MIXER(type, n)                        \
    template class AnimationMixer<type, n>;                        \
    template void Describe(TypeBuilder<AnimationMixer<type, n>>&); \
    template void Describe(TypeBuilder<AnimationMixerValueInfo<type, n>>&);
#define KESTRUNE_INSTANTIATE(type) \
    KESTRUNE_INSTANTIATE_MIXER(type, 0) template void Describe(TypeBuilder<AnimMixerTempValue<type>>&);
KESTRUNE_ANIMATED_PLAIN_TYPES(KESTRUNE_INSTANTIATE)
#undef KESTRUNE_INSTANTIATE
#define KESTRUNE_INSTANTIATE(name)              \
    KESTRUNE_INSTANTIATE_MIXER(Handle<name>, 0) \
    template void Describe(TypeBuilder<AnimMixerTempValue<Handle<name>>>&);
KESTRUNE_RESOURCE_CLASSES(KESTRUNE_INSTANTIATE)
#undef KESTRUNE_INSTANTIATE
KESTRUNE_INSTANTIATE_MIXER(Vector3, 1)
#undef KESTRUNE_INSTANTIATE_MIXER

namespace {

template <class T>
[[gnu::always_inline]] inline void BlendMix(const KeyframedMix<T>& mix,
                                            std::span<const ControllerState> controllers) {
    // A mixer without entries contributes nothing and keeps its value.
    if (!mix.mpKeys) {
        mix.mpMixer->mContribution = 0.0f;
        return;
    }
    mix.mpMixer->BlendKeyframedEntry(*mix.mpKeys, mix.mContributionScale, controllers[mix.mController]);
}

}  // namespace

void BlendKeyframedBones(std::span<const KeyframedBoneMix> bones,
                         std::span<const ControllerState> controllers) {
    // Every position first, then every rotation: a rotation's slerp waits long on its library calls, and with
    // nothing else between them the next bone's slerp lies close enough for the processor to start it
    // meanwhile. The mixers and tracks of one bone share nothing, so the order changes no value.
    for (const KeyframedBoneMix& bone : bones) BlendMix(bone.mPosition, controllers);
    for (const KeyframedBoneMix& bone : bones) BlendMix(bone.mRotation, controllers);
}

void detail::RegisterMixerTypes() {
    ForEachAnimatedValueType([]<class T>(TypeTag<T>) { RegisterTypes<AnimationMixer<T, 0>>(); });
    RegisterTypes<AnimationMixer<Vector3, 1>, Ptr<PlaybackController>, Ptr<TransitionRemapper>>();
}

}  // namespace kestrune
