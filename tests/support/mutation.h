// Damaged copies of a good file, the same for the same seed on every machine.

#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "core/bytes.h"

namespace kestrune {

// Between one and four damages: bits flipped, bytes set, a count or an offset overwritten with a value that
// readers get wrong, the file cut short, bytes put in, taken out or copied over others.
[[nodiscard]] Bytes Mutate(ByteSpan sample, std::uint32_t seed);

// The mutations of each kind in a round: KESTRUNE_MUTATIONS, else a short round that CI runs.
[[nodiscard]] int MutationsPerKind();

// Runs `use` on that many mutations of the sample, seeded by the kind's name, and says how many there were. A
// failure names the kind and the seed, and KESTRUNE_MUTATION_SEED repeats that one case alone.
// KESTRUNE_MUTATION_KINDS (names separated by commas) and KESTRUNE_MUTATION_SHARD ("i/n") divide a long
// round.
void MutateAndUse(std::string_view kind, ByteSpan sample, const std::function<void(Bytes)>& use);

}  // namespace kestrune
