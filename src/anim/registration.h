// The parts of the animation layer's start-up that live beside the templates they instantiate.

#pragma once

namespace kestrune::detail {

void RegisterKeyframedValueTypes();
void RegisterKeyframedHandleTypes();
void RegisterMixerTypes();

}  // namespace kestrune::detail
