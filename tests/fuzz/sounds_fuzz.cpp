// Sound files of every kind that the decoders tell apart by their content.

#include "fuzz/fuzz_target.h"
#include "support/bad_files.h"

namespace kestrune::fuzz {

std::vector<Seed> Seeds() {
    constexpr std::string_view kKinds[] = {"wav", "aiff", "ogg", "mp3"};
    std::vector<Seed> seeds;
    for (auto& [kind, file] : SoundFileSamples())
        seeds.push_back({std::string(kKinds[int(kind)]), std::move(file)});
    return seeds;
}

void Use(ByteSpan input) {
    UseSoundFile(Bytes(input.begin(), input.end()));
}

}  // namespace kestrune::fuzz
