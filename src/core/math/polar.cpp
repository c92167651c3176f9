#include "core/math/polar.h"

#include "core/math/quaternion.h"

namespace kestrune {

void Polar::SetFromVector3(const Vector3& v) {
    const float length = v.LengthOfAny();
    mR = length < kTinyLength ? 0.0f : length;
    const Vector3 direction = mR > 0.0f ? v / length : v;
    mTheta = std::atan2(direction.x, direction.z);
    mPhi = -SafeAsin(direction.y);
}

Vector3 Polar::GetVector3() const {
    const Vector3 raised = Quaternion::FromAxisAngle(-Vector3::kUnitX, mPhi) * Vector3{0.0f, 0.0f, mR};
    return Quaternion::FromAxisAngle(Vector3::kUnitY, mTheta) * raised;
}

}  // namespace kestrune
