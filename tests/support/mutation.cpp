#include "support/mutation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef KESTRUNE_SANITIZE
#include <sanitizer/common_interface_defs.h>
#endif

namespace kestrune {
namespace {

// SplitMix64: a few lines, and the same numbers everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : mState(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (mState += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }
    // Below the bound, which is not 0.
    std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }

private:
    std::uint64_t mState;
};

// The values that a count, a size or an offset is most often checked wrongly against.
constexpr std::array<std::uint32_t, 14> kAwkwardValues = {
    0,      1,       2,          3,          0x7F,       0x80,       0xFF,
    0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x40000000};

std::uint32_t KindSeed(std::string_view kind) {
    std::uint32_t hash = 2166136261u;
    for (const char c : kind) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return hash;
}

int Setting(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

// The case under way, which a sanitizer's report cannot name.
char gCurrentCase[128];

void NameCurrentCase(std::string_view kind, int index) {
    std::snprintf(gCurrentCase, sizeof gCurrentCase, "%.*s, mutation %d", static_cast<int>(kind.size()),
                  kind.data(), index);
#ifdef KESTRUNE_SANITIZE
    static const bool installed = [] {
        __sanitizer_set_death_callback([] { std::fprintf(stderr, "During %s\n", gCurrentCase); });
        return true;
    }();
    (void)installed;
#endif
}

}  // namespace

Bytes Mutate(ByteSpan sample, std::uint32_t seed) {
    Random random(seed);
    Bytes file(sample.begin(), sample.end());
    const int damages = 1 + static_cast<int>(random.Below(4));
    for (int i = 0; i < damages; ++i) {
        if (file.empty()) {
            file.push_back(static_cast<std::uint8_t>(random.Next()));
            continue;
        }
        const std::size_t at = random.Below(file.size());
        switch (random.Below(8)) {
        case 0:
            file[at] ^= static_cast<std::uint8_t>(1u << random.Below(8));
            break;
        case 1:
            file[at] = static_cast<std::uint8_t>(random.Next());
            break;
        case 2:
        case 3: {
            // Counts lie on four-byte boundaries more often than not, but not always.
            std::uint32_t value = kAwkwardValues[random.Below(kAwkwardValues.size())];
            if (random.Below(4) == 0) value = static_cast<std::uint32_t>(file.size() + random.Below(16) - 8);
            const std::size_t start = random.Below(2) ? at & ~std::size_t(3) : at;
            const std::size_t length = std::min<std::size_t>(4, file.size() - start);
            std::memcpy(file.data() + start, &value, length);
            break;
        }
        case 4:
            file.resize(at);
            break;
        case 5: {
            Bytes inserted(1 + random.Below(16));
            for (std::uint8_t& byte : inserted) byte = static_cast<std::uint8_t>(random.Next());
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
            break;
        }
        case 6: {
            const std::size_t length = std::min<std::size_t>(1 + random.Below(16), file.size() - at);
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(at + length));
            break;
        }
        default: {
            const std::size_t from = random.Below(file.size());
            const std::size_t length = std::min({1 + random.Below(32), file.size() - from, file.size() - at});
            std::memmove(file.data() + at, file.data() + from, length);
            break;
        }
        }
    }
    return file;
}

int MutationsPerKind() {
    return Setting("KESTRUNE_MUTATIONS", 60);
}

void MutateAndUse(std::string_view kind, ByteSpan sample, const std::function<void(Bytes)>& use) {
    ASSERT_FALSE(sample.empty()) << "No sample of " << kind;
    // A list of kinds, separated by commas, limits a round to them.
    if (const char* kinds = std::getenv("KESTRUNE_MUTATION_KINDS")) {
        const std::string list = std::string(",") + kinds + ",";
        if (list.find("," + std::string(kind) + ",") == std::string::npos) return;
    }
    const int only = Setting("KESTRUNE_MUTATION_SEED", -1);
    // "i/n" runs the mutations whose number leaves i over n, so that n programs share a long round.
    int shard = 0, shards = 1;
    if (const char* text = std::getenv("KESTRUNE_MUTATION_SHARD"))
        std::sscanf(text, "%d/%d", &shard, &shards);
    const int count = MutationsPerKind();
    const std::uint32_t base = KindSeed(kind);
    using Clock = std::chrono::steady_clock;
    int done = 0;
    for (int i = 0; i < count; ++i) {
        if ((only >= 0 && i != only) || shards < 1 || i % shards != shard) continue;
        NameCurrentCase(kind, i);
        SCOPED_TRACE(testing::Message() << kind << ", mutation " << i);
        const Clock::time_point start = Clock::now();
        use(Mutate(sample, base + static_cast<std::uint32_t>(i)));
        // Far beyond what any of these small files takes; what runs longer loops on its data.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << kind << ", mutation " << i;
        ++done;
        if (testing::Test::HasFatalFailure()) break;
    }
    testing::Test::RecordProperty(std::string("mutations ") + std::string(kind), done);
    std::printf("%d mutations of %.*s\n", done, static_cast<int>(kind.size()), kind.data());
    std::fflush(stdout);
}

}  // namespace kestrune
