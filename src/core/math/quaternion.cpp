#include "core/math/quaternion.h"

#include <algorithm>
#include <array>

namespace kestrune {
namespace {

bool AxesWithinDegrees(const Quaternion& a, const Quaternion& b, float degrees) {
    return std::ranges::none_of(std::array{Vector3::kUnitX, Vector3::kUnitY, Vector3::kUnitZ},
                                [&](Vector3 axis) {
                                    const float cosine = Dot(a * axis, b * axis);
                                    return cosine < 1.0f && SafeAcos(cosine) * kDegreesPerRadian > degrees;
                                });
}

}  // namespace

Quaternion Quaternion::FromAxisAngle(const Vector3& axis, float angle) {
    const Vector3 u = axis * std::sin(angle / 2);
    return Quaternion{u.x, u.y, u.z, std::cos(angle / 2)}.Normalized();
}

Quaternion::AxisAngle Quaternion::GetAxisAngle() const {
    const float angle = 2.0f * SafeAcos(w);
    if (angle < kEpsilon || angle > 2.0f * kPi - kEpsilon) return {Vector3::kUnitX, angle};
    return {(GetVectorPart() / std::sin(angle / 2)).Normalized(), angle};
}

Quaternion Quaternion::FromEuler(const Vector3& angles) {
    const float cx = std::cos(angles.x / 2), sx = std::sin(angles.x / 2);
    const float cy = std::cos(angles.y / 2), sy = std::sin(angles.y / 2);
    const float cz = std::cos(angles.z / 2), sz = std::sin(angles.z / 2);
    const Quaternion rotation{sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
                              cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz};
    return rotation.Normalized();
}

Vector3 Quaternion::GetEuler() const {
    // The test for a pole is made on the sine. There it can be a few roundings short of 1, which makes the
    // cosine as large as 0.001 while the arguments of the general formulas are nothing but noise.
    const float sine = 2.0f * (y * w - x * z);
    if (FloatAbs(sine) < 1.0f - kEpsilon / 2) {
        return {std::atan2(2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y)), std::asin(sine),
                std::atan2(2.0f * (x * y + z * w), 1.0f - 2.0f * (y * y + z * z))};
    }

    // At a pole the first and last rotation share an axis, and the first gets all of it.
    const float ax = std::atan2(2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z));
    return sine < 0.0f ? Vector3{-ax, -kPi / 2, 0.0f} : Vector3{ax, kPi / 2, 0.0f};
}

void Quaternion::SetRotationVector(const Vector3& v) {
    // Below this angle, two terms of the series of sin(angle / 2) / angle are exact.
    constexpr float kSmallAngle = 0.06499675f;
    const float angle = v.Length();
    const Vector3 u =
        v * (angle < kSmallAngle ? 0.5f - angle * angle * (1.0f / 48) : std::sin(angle / 2) / angle);
    *this = {u.x, u.y, u.z, std::cos(angle / 2)};
}

Vector3 Quaternion::GetRotationVector() const {
    const float length = GetVectorPart().Length();
    return length < 0.001f ? Vector3{} : GetVectorPart() * (2.0f * SafeAcos(w) / length);
}

void Quaternion::SetFromDirection(const Vector3& direction) {
    if (!InRange(direction.Length(), 0.999999f, 1.000001f)) return;
    SetEuler(-SafeAsin(direction.y), std::atan2(direction.x, direction.z), 0.0f);
}

bool Quaternion::AxesAgree(const Quaternion& a, const Quaternion& b) {
    return AxesWithinDegrees(a, b, 89.0f);
}

bool Quaternion::AxesAgreeWithin(const Quaternion& a, const Quaternion& b, float limit) {
    return AxesWithinDegrees(a, b, 0.015f * limit);
}

}  // namespace kestrune
