#pragma once

#include "core/math/transform.h"

namespace kestrune {

// Points are rows and multiply from the left, so the translation is in row 3 and `a * b` applies a first.
struct Matrix4 {
    // Scales, then rotates, then translates.
    [[nodiscard]] static Matrix4 FromTransform(const Transform& transform, float scale = 1.0f);

    // Right-handed views and projections, with depths from 0 to 1 as the device takes them.
    [[nodiscard]] static Matrix4 LookAtRH(const Vector3& eye, const Vector3& target, const Vector3& up);
    [[nodiscard]] static Matrix4 PerspectiveRH(float width, float height, float nearZ, float farZ);
    [[nodiscard]] static Matrix4 PerspectiveFovRH(float fovY, float aspect, float nearZ, float farZ);

    // Divides by w.
    [[nodiscard]] Vector3 TransformPoint(const Vector3& point) const;

    friend Matrix4 operator*(const Matrix4& a, const Matrix4& b);
    friend bool operator==(const Matrix4&, const Matrix4&) = default;

    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

}  // namespace kestrune
