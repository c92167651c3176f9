// The keyframed values of resource handles.

#include "anim/keyframed_value_impl.h"
#include "anim/registration.h"

namespace kestrune {

#define KESTRUNE_INSTANTIATE(name)                                       \
    template class KeyframedValue<Handle<name>>;                         \
    template void Describe(TypeBuilder<KeyframedValue<Handle<name>>>&);  \
    template void Describe(TypeBuilder<KeyframedSample<Handle<name>>>&); \
    template void Describe(TypeBuilder<AnimatedValueInterface<Handle<name>>>&);
KESTRUNE_RESOURCE_CLASSES(KESTRUNE_INSTANTIATE)
#undef KESTRUNE_INSTANTIATE

void detail::RegisterKeyframedHandleTypes() {
    ForEachResourceClass([]<class R>(TypeTag<R>) { RegisterTypes<KeyframedValue<Handle<R>>>(); });
}

}  // namespace kestrune
