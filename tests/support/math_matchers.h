#pragma once

#include <gmock/gmock.h>

#include <ostream>

#include "core/math/color.h"
#include "core/math/quaternion.h"

namespace kestrune {

inline void PrintTo(const Vector3& v, std::ostream* out) {
    *out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

inline void PrintTo(const Quaternion& q, std::ostream* out) {
    *out << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}

inline void PrintTo(const Color& c, std::ostream* out) {
    *out << '(' << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

MATCHER_P2(IsWithin, expected, tolerance, "") {
    return Distance(arg, expected) <= tolerance;
}

inline auto IsNear(const Vector3& expected, float tolerance = 1e-4f) {
    return IsWithin(expected, tolerance);
}

// q and -q are the same rotation.
MATCHER_P2(TurnsLike, expected, tolerance, "") {
    return Distance(arg * Vector3::kUnitX, expected * Vector3::kUnitX) <= tolerance &&
           Distance(arg * Vector3::kUnitY, expected * Vector3::kUnitY) <= tolerance;
}

inline auto IsSameRotation(const Quaternion& expected, float tolerance = 1e-4f) {
    return TurnsLike(expected, tolerance);
}

}  // namespace kestrune
