#include "core/random.h"

namespace kestrune::Random {
namespace {

std::uint32_t gState = 1;

}  // namespace

void Seed(std::uint32_t seed) {
    gState = seed;
}

int Next() {
    gState = gState * 214013 + 2531011;
    return static_cast<int>(gState >> 16) & kMax;
}

}  // namespace kestrune::Random
