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

void detail::RegisterMixerTypes() {
    ForEachAnimatedValueType([]<class T>(TypeTag<T>) { RegisterTypes<AnimationMixer<T, 0>>(); });
    RegisterTypes<AnimationMixer<Vector3, 1>, Ptr<PlaybackController>, Ptr<TransitionRemapper>>();
}

}  // namespace kestrune
