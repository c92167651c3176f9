// The keyframed values of the plain value types.

#include "anim/keyframed_value_impl.h"
#include "anim/registration.h"

namespace kestrune {

#define KESTRUNE_INSTANTIATE(type)                               \
    template class KeyframedValue<type>;                         \
    template void Describe(TypeBuilder<KeyframedValue<type>>&);  \
    template void Describe(TypeBuilder<KeyframedSample<type>>&); \
    template void Describe(TypeBuilder<AnimatedValueInterface<type>>&);
KESTRUNE_ANIMATED_PLAIN_TYPES(KESTRUNE_INSTANTIATE)
#undef KESTRUNE_INSTANTIATE

template void Describe(TypeBuilder<SingleValue<float>>&);
template void Describe(TypeBuilder<SingleValue<Vector3>>&);
template void Describe(TypeBuilder<SingleValue<Quaternion>>&);

void KeyframedValueInterface::SetSampleTime(int index, float time) {
    GetSample(index).mTime = time;
    ++mTransaction;
}

void KeyframedValueInterface::SetSampleTangentMode(int index, int mode) {
    GetSample(index).mTangentMode = mode;
    ++mTransaction;
}

void KeyframedValueInterface::SetSampleSelected(int index, bool selected) {
    GetSample(index).mbSelected = selected;
    ++mTransaction;
}

void Describe(TypeBuilder<KeyframedValueInterface>& type) {
    type.AddFlags(ClassFlag::kNotSerialized).Member("mTransaction", &KeyframedValueInterface::mTransaction);
}

void detail::RegisterKeyframedValueTypes() {
    RegisterTypes<AnimationValueInterfaceBase, KeyframedValueInterface, Ptr<AnimationValueInterfaceBase>>();
#define KESTRUNE_REGISTER(type) RegisterTypes<KeyframedValue<type>>();
    KESTRUNE_ANIMATED_PLAIN_TYPES(KESTRUNE_REGISTER)
#undef KESTRUNE_REGISTER
    RegisterTypes<SingleValue<float>, SingleValue<Vector3>, SingleValue<Quaternion>>();
    RegisterTypes<CompressedVector3Keys, CompressedQuaternionKeys>();
}

}  // namespace kestrune
