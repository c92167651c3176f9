// The descriptions of the typed layer of animated values, for the sources that instantiate its subclasses.

#pragma once

#include "anim/animated_value.h"
#include "meta/describe.h"

namespace kestrune {

template <class T>
void Describe(TypeBuilder<AnimatedValueInterface<T>>& type) {
    type.template Base<AnimationValueInterfaceBase>();
}

template <class T>
void Describe(TypeBuilder<SingleValue<T>>& type) {
    type.template Base<AnimatedValueInterface<T>>("Baseclass_AnimatedValueInterface<T>");
}

}  // namespace kestrune
