#pragma once

#include <cstdint>
#include <limits>

#include "core/math/scalar.h"

namespace kestrune {

struct Vector2 {
    [[nodiscard]] constexpr float LengthSquared() const { return x * x + y * y; }
    [[nodiscard]] float Length() const { return std::sqrt(LengthSquared()); }

    // As a position in a box, 16 bits for each axis. The point must lie inside the box.
    [[nodiscard]] std::uint32_t Pack32(const Vector2& min, const Vector2& max) const;
    [[nodiscard]] static Vector2 Unpack32(std::uint32_t packed, const Vector2& min, const Vector2& max);

    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator*(Vector2 v, float s) { return {v.x * s, v.y * s}; }
    friend constexpr Vector2 operator/(Vector2 v, float s) { return {v.x / s, v.y / s}; }
    friend constexpr bool operator==(Vector2, Vector2) = default;

    float x = 0.0f;
    float y = 0.0f;
};

// Y is up and Z is forward.
struct Vector3 {
    static const Vector3 kUnitX, kUnitY, kUnitZ;

    [[nodiscard]] constexpr float LengthSquared() const { return x * x + y * y + z * z; }
    [[nodiscard]] float Length() const { return std::sqrt(LengthSquared()); }
    // The same where the square overflows, as it does for a component beyond 1.8e19: that square is taken
    // in doubles, which hold the square of any float (core/math/exact_vector.h).
    [[nodiscard]] float LengthOfAny() const {
        const float squared = LengthSquared();
        if (!(squared > std::numeric_limits<float>::max())) return std::sqrt(squared);
        return static_cast<float>(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
    }

    // A vector without a direction is answered as it is.
    [[nodiscard]] Vector3 Normalized() const {
        const float length = Length();
        return length < kTinyLength ? *this : *this * (1.0f / length);
    }

    // As a position in a box, in 10, 11 and 11 bits, or in 8 for each axis. The point must lie inside the
    // box.
    [[nodiscard]] std::uint32_t Pack32(const Vector3& min, const Vector3& max) const;
    [[nodiscard]] std::uint32_t Pack24(const Vector3& min, const Vector3& max) const;
    [[nodiscard]] static Vector3 Unpack32(std::uint32_t packed, const Vector3& min, const Vector3& max);
    [[nodiscard]] static Vector3 Unpack24(std::uint32_t packed, const Vector3& min, const Vector3& max);

    constexpr float& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }
    constexpr float operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }

    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator-(Vector3 v) { return {-v.x, -v.y, -v.z}; }
    friend constexpr Vector3 operator*(Vector3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
    friend constexpr Vector3 operator/(Vector3 v, float s) { return {v.x / s, v.y / s, v.z / s}; }
    constexpr Vector3& operator+=(Vector3 v) { return *this = *this + v; }
    constexpr Vector3& operator-=(Vector3 v) { return *this = *this - v; }
    constexpr Vector3& operator*=(float s) { return *this = *this * s; }
    friend constexpr bool operator==(Vector3, Vector3) = default;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline constexpr Vector3 Vector3::kUnitX{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::kUnitY{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::kUnitZ{0.0f, 0.0f, 1.0f};

constexpr float Dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Component by component.
constexpr Vector3 MultiplyComponents(Vector3 a, Vector3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

inline float Distance(Vector3 a, Vector3 b) {
    return (a - b).Length();
}

constexpr float DistanceSquared(Vector3 a, Vector3 b) {
    return (a - b).LengthSquared();
}

// Whether each coordinate is a finite number.
inline bool IsFinite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace kestrune
