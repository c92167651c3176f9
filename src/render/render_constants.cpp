#include "render/render_constants.h"

#include <cmath>

namespace kestrune {
namespace {

Quaternion FromHalfAngle(const Vector3& axis, float halfAngle) {
    const float s = std::sin(halfAngle);
    Quaternion rotation{axis.x * s, axis.y * s, axis.z * s, std::cos(halfAngle)};
    rotation.Normalize();
    return rotation;
}

}  // namespace

const Quaternion& GetRotationY180() {
    static const Quaternion rotation = FromHalfAngle({0, 1, 0}, 1.5707964f);
    return rotation;
}

const Quaternion& GetRotationX90() {
    static const Quaternion rotation = FromHalfAngle({1, 0, 0}, 0.7853982f);
    return rotation;
}

}  // namespace kestrune
