// Geometry on floats that may be as large or as small as the floats go. No sum, product or square of two
// floats overflows or vanishes in a double, so such a vector's length, products and directions come out
// right where the same steps in floats would give infinities, zeros or no number.

#pragma once

#include <cmath>

#include "core/math/vector.h"

namespace kestrune {

struct ExactVector3 {
    [[nodiscard]] constexpr Vector3 ToFloat() const {
        return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    }
    [[nodiscard]] constexpr double LengthSquared() const { return x * x + y * y + z * z; }
    [[nodiscard]] double Length() const { return std::sqrt(LengthSquared()); }

    friend constexpr ExactVector3 operator+(const ExactVector3& a, const ExactVector3& b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend constexpr ExactVector3 operator-(const ExactVector3& a, const ExactVector3& b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    friend constexpr ExactVector3 operator*(const ExactVector3& v, double s) {
        return {v.x * s, v.y * s, v.z * s};
    }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

[[nodiscard]] constexpr ExactVector3 ToExact(const Vector3& v) {
    return {v.x, v.y, v.z};
}

[[nodiscard]] constexpr double Dot(const ExactVector3& a, const ExactVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

[[nodiscard]] constexpr ExactVector3 Cross(const ExactVector3& a, const ExactVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace kestrune
