// Constants of the renderer that several of its parts share.

#pragma once

#include "core/math/quaternion.h"

namespace kestrune {

// Half a turn about +Y and a quarter turn about +X, as the renderer multiplies orientations by them: made
// from the half angles in single precision and normalised, so the first has a w of about -4.4e-8.
[[nodiscard]] const Quaternion& GetRotationY180();
[[nodiscard]] const Quaternion& GetRotationX90();

}  // namespace kestrune
