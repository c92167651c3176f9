// Packed archives and zip files: each input is opened as both, and every file in it read to its end.

#include "fuzz/fuzz_target.h"
#include "support/bad_files.h"

namespace kestrune::fuzz {
namespace {

struct Target final : BadResourceFiles {
    void TestBody() override {}
    using BadResourceFiles::ArchiveSamples;
    using BadResourceFiles::UseArchive;
    using BadResourceFiles::UseZip;
    using BadResourceFiles::ZipSample;
};

}  // namespace

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    for (auto& [kind, file] : Target::ArchiveSamples()) {
        std::string name(kind);
        std::ranges::replace(name, ' ', '-');
        seeds.push_back({name, std::move(file)});
    }
    seeds.push_back({"zip", Target::ZipSample()});
    return seeds;
}

void Use(ByteSpan input) {
    Target& target = Once<Target>();
    const Bytes file(input.begin(), input.end());
    target.UseArchive(file);
    target.UseZip(file);
}

}  // namespace kestrune::fuzz
