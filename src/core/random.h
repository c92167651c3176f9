// The engine's one random generator. Scripts and game data count on its 15 bits.

#pragma once

#include <cstdint>

namespace kestrune::Random {

inline constexpr int kMax = 0x7FFF;

// A process starts with seed 1.
void Seed(std::uint32_t seed);

// From 0 to kMax.
int Next();

// From 0 to 1, both included.
inline float NextFraction() {
    return static_cast<float>(Next()) / kMax;
}

}  // namespace kestrune::Random
