// All of the engine's geometry is in 32-bit floats, and its angles are in radians unless their names say
// otherwise.

#pragma once

#include <cmath>
#include <cstdint>

namespace kestrune {

inline constexpr float kPi = 3.14159265f;
inline constexpr float kDegreesPerRadian = 57.29578f;
inline constexpr float kRadiansPerDegree = 0.017453292f;

// Anything shorter has no direction.
inline constexpr float kTinyLength = 1e-20f;
inline constexpr float kEpsilon = 1e-6f;

// Unlike the standard ones, these answer the second argument on a tie or a NaN.
template <class T>
constexpr T Min(T a, T b) {
    return b > a ? a : b;
}

template <class T>
constexpr T Max(T a, T b) {
    return b < a ? a : b;
}

// A NaN gives `low`; bounds in the wrong order give `high`.
template <class T>
constexpr T Clamp(T x, T low, T high) {
    return Min(Max(x, low), high);
}

template <class T>
constexpr bool InRange(T x, T low, T high) {
    return low <= x && x <= high;
}

inline float FloatAbs(float x) {
    return std::fabs(x);
}

constexpr float Square(float x) {
    return x * x;
}

template <class T>
constexpr T Lerp(const T& from, const T& to, float t) {
    return from + (to - from) * t;
}

// Rounding can push a sine or cosine just beyond 1; these don't turn that into a NaN.
inline float SafeAcos(float x) {
    return std::acos(Clamp(x, -1.0f, 1.0f));
}

inline float SafeAsin(float x) {
    return std::asin(Clamp(x, -1.0f, 1.0f));
}

// Toward zero, and defined for every input: what does not fit, or is no number, gives the lowest int. Use it
// instead of a cast on any number that comes from a file or a script.
constexpr int TruncateToInt(double x) {
    return x > -2147483649.0 && x < 2147483648.0 ? static_cast<int>(x) : INT32_MIN;
}

}  // namespace kestrune
