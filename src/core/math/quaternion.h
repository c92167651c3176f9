#pragma once

#include <cmath>
#include <cstdint>

#include "core/math/vector.h"

namespace kestrune {

// A rotation. `a * b` turns by b first and then by a; `q * v` turns a vector.
struct Quaternion {
    struct AxisAngle {
        Vector3 mAxis;
        float mAngle;
    };

    // The axis has unit length.
    [[nodiscard]] static Quaternion FromAxisAngle(const Vector3& axis, float angle);
    [[nodiscard]] AxisAngle GetAxisAngle() const;

    // About X first, then Y, then Z.
    [[nodiscard]] static Quaternion FromEuler(const Vector3& angles);
    void SetEuler(float ax, float ay, float az) { *this = FromEuler({ax, ay, az}); }
    [[nodiscard]] Vector3 GetEuler() const;

    // The axis, scaled by the angle.
    void SetRotationVector(const Vector3& v);
    [[nodiscard]] Vector3 GetRotationVector() const;

    // Turns +Z toward the direction. Changes nothing unless the direction has unit length.
    void SetFromDirection(const Vector3& direction);

    // Nothing at all becomes the identity.
    [[gnu::always_inline]] void Normalize() { *this = Normalized(); }
    [[nodiscard, gnu::always_inline]] inline Quaternion Normalized() const;

    // The opposite rotation.
    [[nodiscard]] constexpr Quaternion Conjugate() const { return {-x, -y, -z, w}; }
    [[nodiscard]] constexpr Vector3 GetVectorPart() const { return {x, y, z}; }

    // The short way round. The result is not normalised.
    [[nodiscard, gnu::always_inline]] inline Quaternion Slerp(Quaternion to, float t) const;

    // Whether no axis is carried more than 89 degrees apart by the two, or more than 0.015 * limit degrees.
    [[nodiscard]] static bool AxesAgree(const Quaternion& a, const Quaternion& b);
    [[nodiscard]] static bool AxesAgreeWithin(const Quaternion& a, const Quaternion& b, float limit);

    // Packs the normalised rotation.
    [[nodiscard]] std::uint32_t Pack32() const;
    [[nodiscard]] static Quaternion Unpack32(std::uint32_t packed);

    friend constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    friend constexpr Vector3 operator*(const Quaternion& q, const Vector3& v) {
        const Vector3 u = q.GetVectorPart();
        return v * (q.w * q.w - Dot(u, u)) + u * (2.0f * Dot(u, v)) + Cross(u, v) * (2.0f * q.w);
    }

    // Component by component.
    [[gnu::always_inline]] friend constexpr Quaternion operator+(const Quaternion& a, const Quaternion& b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    }
    [[gnu::always_inline]] friend constexpr Quaternion operator*(const Quaternion& q, float s) {
        return {q.x * s, q.y * s, q.z * s, q.w * s};
    }
    friend constexpr Quaternion operator-(const Quaternion& q) { return q * -1.0f; }
    friend constexpr bool operator==(const Quaternion&, const Quaternion&) = default;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

[[gnu::always_inline]] constexpr float Dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Defined here, so that a caller takes the result in registers: returned from a call, a rotation comes back
// in two halves that the caller would join again through memory and then wait for.
inline Quaternion Quaternion::Normalized() const {
    const float length = std::sqrt(Dot(*this, *this));
    return length < kTinyLength ? Quaternion{} : *this * (1.0f / length);
}

inline Quaternion Quaternion::Slerp(Quaternion to, float t) const {
    float cosine = Dot(*this, to);
    if (cosine < 0.0f) {
        to = -to;
        cosine = -cosine;
    }
    if (1.0f - cosine <= kEpsilon) return *this * (1.0f - t) + to * t;

    const float angle = std::acos(cosine);
    const float sine = std::sin(angle);
    return *this * (std::sin((1.0f - t) * angle) / sine) + to * (std::sin(t * angle) / sine);
}

}  // namespace kestrune
