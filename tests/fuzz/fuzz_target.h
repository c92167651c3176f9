// One fuzz target: the seeds that the engine's own writers make, and what the engine does with one input.
// fuzz_main.cpp runs it under libFuzzer; a failed check of the shared uses aborts, as a crash does.

#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"

namespace kestrune::fuzz {

struct Seed {
    std::string mName;
    Bytes mBytes;
};

// Each target defines these two.
[[nodiscard]] std::vector<Seed> Seeds();
void Use(ByteSpan input);

// An input of a target that reads several kinds of file starts with the kind's name and a line feed.
[[nodiscard]] Bytes WithKind(std::string_view kind, ByteSpan file);
// The name and the file; an empty name for an input without a line feed.
[[nodiscard]] std::pair<std::string_view, ByteSpan> SplitKind(ByteSpan input);

// A test fixture made once, for the life of the program; its protected members are the target's to use.
template <class Fixture>
Fixture& Once() {
    static Fixture* fixture = new Fixture;
    return *fixture;
}

}  // namespace kestrune::fuzz
