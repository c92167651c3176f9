#pragma once

#include "core/math/vector.h"

namespace kestrune {

// The two conversions disagree in the sign of mPhi: up is negative on the way in and positive on the way out.
// Stored cameras and packed rotations rely on both.
struct Polar {
    void SetFromVector3(const Vector3& v);
    [[nodiscard]] Vector3 GetVector3() const;

    float mR = 1.0f;
    float mTheta = 0.0f;  // About +Y, from +Z.
    float mPhi = 0.0f;    // From the horizon.
};

}  // namespace kestrune
