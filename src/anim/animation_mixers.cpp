// The mixers of every value type.

#include "anim/animation_mixer_impl.h"
#include "anim/registration.h"

namespace kestrune {

#define KESTRUNE_INSTANTIATE(type) template class AnimationMixer<type, 0>;
KESTRUNE_ANIMATED_PLAIN_TYPES(KESTRUNE_INSTANTIATE)
#undef KESTRUNE_INSTANTIATE
#define KESTRUNE_INSTANTIATE(name) template class AnimationMixer<Handle<name>, 0>;
KESTRUNE_RESOURCE_CLASSES(KESTRUNE_INSTANTIATE)
#undef KESTRUNE_INSTANTIATE
template class AnimationMixer<Vector3, 1>;

void detail::RegisterMixerTypes() {
    ForEachAnimatedValueType([]<class T>(TypeTag<T>) { RegisterTypes<AnimationMixer<T, 0>>(); });
    RegisterTypes<AnimationMixer<Vector3, 1>, Ptr<PlaybackController>, Ptr<TransitionRemapper>>();
}

}  // namespace kestrune
