// The image files that the engine reads, by kind: "bmp", "png", "jpeg", "tga" or "dds".

#include "fuzz/fuzz_target.h"
#include "support/bad_files.h"

namespace kestrune::fuzz {
namespace {

constexpr std::string_view kKinds[] = {"bmp", "png", "jpeg", "tga", "dds"};

}  // namespace

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    for (const auto& [type, file] : ImageFileSamples()) {
        const std::string_view kind = kKinds[int(type)];
        seeds.push_back({std::string(kind), WithKind(kind, file)});
    }
    seeds.push_back({"dds", WithKind("dds", DdsSample())});
    return seeds;
}

void Use(ByteSpan input) {
    const auto [kind, file] = SplitKind(input);
    const auto found = std::ranges::find(kKinds, kind);
    if (found == std::end(kKinds)) return;
    const auto type = static_cast<platform::ImageFileType>(found - std::begin(kKinds));
    const Bytes bytes(file.begin(), file.end());
    if (type == platform::ImageFileType::eDds) return UseDds(bytes);
    UseImageFile(type, bytes);
}

}  // namespace kestrune::fuzz
