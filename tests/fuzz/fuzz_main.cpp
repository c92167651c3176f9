// The entry of every fuzz target. With KESTRUNE_FUZZ_SEEDS=DIR it writes its seeds into DIR and stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_target.h"
#include "support/reader_limits.h"
#include "support/test_environment.h"

namespace kestrune::fuzz {
namespace {

// A check that fails is a finding: the fuzzer stops and keeps the input.
class AbortOnFailure : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed()) return;
        std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?",
                     result.line_number(), result.message());
        std::abort();
    }
};

void WriteSeeds(const std::filesystem::path& named) {
    // Made absolute first: a fixture may move the working folder.
    const std::string folder = std::filesystem::absolute(named).string();
    for (const Seed& seed : Seeds()) {
        std::ofstream file(folder + "/" + seed.mName, std::ios::binary);
        file.write(reinterpret_cast<const char*>(seed.mBytes.data()), std::streamsize(seed.mBytes.size()));
        if (!file) {
            std::fprintf(stderr, "Cannot write the seed %s in %s\n", seed.mName.c_str(), folder.c_str());
            std::exit(1);
        }
    }
}

}  // namespace

Bytes WithKind(std::string_view kind, ByteSpan file) {
    Bytes input(kind.begin(), kind.end());
    input.push_back('\n');
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

std::pair<std::string_view, ByteSpan> SplitKind(ByteSpan input) {
    const auto end = std::find(input.begin(), input.end(), '\n');
    if (end == input.end()) return {};
    const std::size_t length = std::size_t(end - input.begin());
    return {{reinterpret_cast<const char*>(input.data()), length}, input.subspan(length + 1)};
}

}  // namespace kestrune::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const kestrune::TempFolder home;
    kestrune::UseTestEnvironment(home);
    testing::UnitTest::GetInstance()->listeners().Append(new kestrune::fuzz::AbortOnFailure);
    if (const char* folder = std::getenv("KESTRUNE_FUZZ_SEEDS")) {
        kestrune::fuzz::WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrune::fuzz::Use({data, size});
    return 0;
}
