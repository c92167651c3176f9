// Deciphering one 64 KB archive block, against OpenSSL's Blowfish.

#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

#include <numeric>
#include <vector>

#include "core/blowfish.h"

namespace kestrune {
namespace {

constexpr std::uint8_t kKey[] = {'b', 'e', 'n', 'c', 'h', 'm', 'a', 'r', 'k'};

std::vector<BF_LONG> MakeBlock() {
    std::vector<BF_LONG> words(65536 / sizeof(BF_LONG));
    std::iota(words.begin(), words.end(), 0);
    return words;
}

void Engine(benchmark::State& state) {
    const Blowfish cipher(kKey);
    std::vector<BF_LONG> words = MakeBlock();
    for (auto _ : state) {
        cipher.Decrypt(AsWritableBytes(std::span(words)));
        benchmark::ClobberMemory();
    }
}

void Baseline(benchmark::State& state) {
    BF_KEY key;
    BF_set_key(&key, sizeof kKey, kKey);
    std::vector<BF_LONG> words = MakeBlock();
    for (auto _ : state) {
        for (std::size_t i = 0; i < words.size(); i += 2) BF_decrypt(&words[i], &key);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(Engine)->Name("Cipher/engine");
BENCHMARK(Baseline)->Name("Cipher/baseline");

}  // namespace
}  // namespace kestrune
