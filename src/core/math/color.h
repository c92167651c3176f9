#pragma once

#include <cstdint>

namespace kestrune {

struct Color {
    // Scales an overbright colour down to 1, keeping its hue.
    void Normalize();

    // Red in the low byte, alpha in the high one. Channels outside 0 to 1 wrap.
    [[nodiscard]] std::uint32_t Pack() const;

    // The peak of the colour's composite television signal when that is out of range; otherwise 0.
    [[nodiscard]] static float NTSCExcess(float r, float g, float b);

    // Lowers the saturation until the signal is in range.
    static void NTSCClampRGB(float& r, float& g, float& b);
    void NTSCClamp() { NTSCClampRGB(r, g, b); }

    // On all four channels.
    friend constexpr Color operator+(Color x, Color y) {
        return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
    }
    friend constexpr Color operator-(Color x, Color y) {
        return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
    }
    friend constexpr Color operator*(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
    friend constexpr bool operator==(Color, Color) = default;

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

}  // namespace kestrune
