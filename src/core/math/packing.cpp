#include "core/math/packing.h"

#include <utility>

#include "core/math/polar.h"
#include "core/math/quaternion.h"

namespace kestrune {
namespace {

constexpr std::uint32_t MaskOf(int bits) {
    return (1u << Clamp(bits, 0, 31)) - 1;
}

// A run of bits in a packed word.
struct Field {
    [[nodiscard]] constexpr std::uint32_t GetMax() const { return MaskOf(mBits); }
    [[nodiscard]] constexpr std::uint32_t Get(std::uint32_t packed) const {
        return packed >> mShift & GetMax();
    }
    [[nodiscard]] constexpr std::uint32_t Put(int value) const {
        return static_cast<std::uint32_t>(value) << mShift;
    }

    [[nodiscard]] std::uint32_t Pack(float value, float min, float max) const {
        const float fraction = max - min > 0.0f ? (value - min) / (max - min) : 0.0f;
        return Put(TruncateToInt(fraction * GetMax()));
    }

    [[nodiscard]] float Unpack(std::uint32_t packed, float min, float max) const {
        return min + (max - min) * (static_cast<float>(Get(packed)) / GetMax());
    }

    int mShift;
    int mBits;
};

constexpr Field kVector2Fields[] = {{0, 16}, {16, 16}};
constexpr Field kVector3Fields32[] = {{0, 10}, {10, 11}, {21, 11}};
constexpr Field kVector3Fields24[] = {{0, 8}, {8, 8}, {16, 8}};

// A rotation is the signs of x, y and z in bits 0 to 2, a code for w, and a direction in the positive octant.
constexpr Field kWField{3, 11};
constexpr Field kDirectionField{14, 18};

// Directions lie on a triangular grid. Row 0 is straight up; row r has 2r + 1 entries, and starts at index r
// * r.
constexpr int kLastRow = 510;

std::uint32_t PackVector(const Field (&fields)[3], const Vector3& v, const Vector3& min, const Vector3& max) {
    std::uint32_t packed = 0;
    for (int axis = 0; axis < 3; ++axis) packed |= fields[axis].Pack(v[axis], min[axis], max[axis]);
    return packed;
}

Vector3 UnpackVector(const Field (&fields)[3], std::uint32_t packed, const Vector3& min, const Vector3& max) {
    Vector3 v;
    for (int axis = 0; axis < 3; ++axis) v[axis] = fields[axis].Unpack(packed, min[axis], max[axis]);
    return v;
}

int ToDirectionIndex(const Vector3& v) {
    if (!(v.Length() >= kTinyLength)) return 0;
    Polar polar;
    polar.SetFromVector3(v / v.Length());
    const auto quarterTurns = [](float angle) { return FloatAbs(angle) * kDegreesPerRadian / 90.0f; };
    const int row = kLastRow - TruncateToInt(quarterTurns(polar.mPhi) * kLastRow);
    return row * row + TruncateToInt(quarterTurns(polar.mTheta) * (2 * row));
}

Vector3 FromDirectionIndex(int index) {
    const int row = static_cast<int>(std::sqrt(index));
    const float pitch = static_cast<float>(kLastRow - row) / kLastRow * 90.0f;
    const float yaw = row > 0 ? static_cast<float>(index - row * row) / (2 * row) * 90.0f : 0.0f;
    return Polar{1.0f, yaw * kRadiansPerDegree, pitch * kRadiansPerDegree}.GetVector3();
}

}  // namespace

std::uint32_t Vector2::Pack32(const Vector2& min, const Vector2& max) const {
    return kVector2Fields[0].Pack(x, min.x, max.x) | kVector2Fields[1].Pack(y, min.y, max.y);
}

Vector2 Vector2::Unpack32(std::uint32_t packed, const Vector2& min, const Vector2& max) {
    return {kVector2Fields[0].Unpack(packed, min.x, max.x), kVector2Fields[1].Unpack(packed, min.y, max.y)};
}

std::uint32_t Vector3::Pack32(const Vector3& min, const Vector3& max) const {
    return PackVector(kVector3Fields32, *this, min, max);
}

std::uint32_t Vector3::Pack24(const Vector3& min, const Vector3& max) const {
    return PackVector(kVector3Fields24, *this, min, max);
}

Vector3 Vector3::Unpack32(std::uint32_t packed, const Vector3& min, const Vector3& max) {
    return UnpackVector(kVector3Fields32, packed, min, max);
}

Vector3 Vector3::Unpack24(std::uint32_t packed, const Vector3& min, const Vector3& max) {
    return UnpackVector(kVector3Fields24, packed, min, max);
}

std::uint32_t Quaternion::Pack32() const {
    const Quaternion q = w < 0.0f ? -Normalized() : Normalized();
    if (!std::isfinite(Dot(q, q))) return 0;

    const std::uint32_t signs = (q.x < 0.0f) | (q.y < 0.0f) << 1 | (q.z < 0.0f) << 2;
    const int wCode = TruncateToInt(std::sqrt(Max(1.0f - q.w, 0.0f)) * kWField.GetMax());
    const int direction = ToDirectionIndex({FloatAbs(q.x), FloatAbs(q.y), FloatAbs(q.z)});
    return signs | kWField.Put(wCode) | kDirectionField.Put(direction);
}

Quaternion Quaternion::Unpack32(std::uint32_t packed) {
    if (kWField.Get(packed) == 0) return {};

    const float real = 1.0f - Square(kWField.Unpack(packed, 0.0f, 1.0f));
    Vector3 u = FromDirectionIndex(kDirectionField.Get(packed)).Normalized() * std::sqrt(1.0f - real * real);
    for (int axis = 0; axis < 3; ++axis) {
        if (packed >> axis & 1) u[axis] = -u[axis];
    }
    return Quaternion{u.x, u.y, u.z, real}.Normalized();
}

std::uint32_t QuantizeFloat(float value, int bits, float low, float high) {
    if (high < low) std::swap(low, high);
    if (!std::isfinite(value) || !std::isfinite(high - low) || high == low) return 0;
    // In double, because a float cannot hold the largest codes.
    const double fraction = (double{Clamp(value, low, high)} - low) / (double{high} - low);
    return static_cast<std::uint32_t>(MaskOf(bits) * fraction);
}

float DequantizeFloat(std::uint32_t code, int bits, float low, float high) {
    if (high < low) std::swap(low, high);
    const std::uint32_t mask = MaskOf(bits);
    if (mask == 0) return low;
    return Clamp(static_cast<float>(low + (double{high} - low) * (code & mask) / mask), low, high);
}

float FixedToFloat(std::uint32_t value, int fractionBits) {
    return std::ldexp(static_cast<float>(static_cast<std::int16_t>(value)), -fractionBits);
}

}  // namespace kestrune
