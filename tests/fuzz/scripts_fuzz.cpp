// Scripts through the engine's loader: deciphered in whole blocks and compiled.

#include "fuzz/fuzz_target.h"
#include "support/bad_files.h"

namespace kestrune::fuzz {
namespace {

struct Target final : BadScriptFiles {
    void TestBody() override {}
    using BadScriptFiles::ScriptSamples;
    using BadScriptFiles::UseScript;
};

}  // namespace

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    for (Bytes& text : Target::ScriptSamples())
        seeds.push_back({"script" + std::to_string(seeds.size()), text});
    return seeds;
}

void Use(ByteSpan input) {
    Once<Target>().UseScript(Bytes(input.begin(), input.end()));
}

}  // namespace kestrune::fuzz
