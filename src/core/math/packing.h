// Numbers in a few bits each. The layouts are those of stored keys and meshes, and every step truncates. The
// packed forms of vectors and rotations are declared with their types.

#pragma once

#include <cstdint>

namespace kestrune {

// A position between two bounds, given in either order, in up to 31 bits. What is not finite gives 0.
[[nodiscard]] std::uint32_t QuantizeFloat(float value, int bits, float low, float high);

// With no bits, the lower bound.
[[nodiscard]] float DequantizeFloat(std::uint32_t code, int bits, float low, float high);

// The low 16 bits as a signed fixed-point number.
[[nodiscard]] float FixedToFloat(std::uint32_t value, int fractionBits);

}  // namespace kestrune
