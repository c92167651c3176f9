#include "core/math/color.h"

#include "core/math/scalar.h"

namespace kestrune {
namespace {

constexpr float kMaxSignal = 1.2f;
constexpr float kMinSignal = -0.2f;
constexpr float kSignalMargin = 0.001f;

// Luminance, and the two axes of chrominance.
struct Yiq {
    Yiq(float r, float g, float b) : y(0.299f * r + 0.587f * g + 0.114f * b) {
        constexpr float kCos33 = 0.83867057f;
        constexpr float kSin33 = 0.54463904f;
        const float v = (r - y) * 0.877f;
        const float u = (b - y) * 0.492f;
        i = kCos33 * v - kSin33 * u;
        q = kSin33 * v + kCos33 * u;
    }

    [[nodiscard]] float GetChroma() const { return std::sqrt(i * i + q * q); }

    float y, i, q;
};

std::uint32_t PackChannel(float value) {
    return TruncateToInt(value * 255.0f) & 0xFF;
}

}  // namespace

void Color::Normalize() {
    const float brightest = Max(Max(r, g), Max(b, 1.0f));
    *this = {r / brightest, g / brightest, b / brightest, Min(a, 1.0f)};
}

std::uint32_t Color::Pack() const {
    return PackChannel(r) | PackChannel(g) << 8 | PackChannel(b) << 16 | PackChannel(a) << 24;
}

float Color::NTSCExcess(float r, float g, float b) {
    const Yiq signal(r, g, b);
    const float high = signal.y + signal.GetChroma();
    const float low = signal.y - signal.GetChroma();
    return high > kMaxSignal ? high : low < kMinSignal ? low : 0.0f;
}

void Color::NTSCClampRGB(float& r, float& g, float& b) {
    const float excess = NTSCExcess(r, g, b);
    const Yiq signal(r, g, b);
    // A grey has no saturation to lower.
    if (excess == 0.0f || signal.GetChroma() < kEpsilon) return;

    const float room = excess > 0.0f ? kMaxSignal - signal.y : signal.y - kMinSignal;
    const float scale = (room - kSignalMargin) / signal.GetChroma();
    const float i = signal.i * scale;
    const float q = signal.q * scale;
    r = signal.y + 0.956f * i + 0.62f * q;
    g = signal.y - 0.272f * i - 0.647f * q;
    b = signal.y - 1.108f * i + 1.705f * q;
}

}  // namespace kestrune
