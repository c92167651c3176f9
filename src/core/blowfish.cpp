#include "core/blowfish.h"

#include <algorithm>
#include <cstdlib>

#include "core/console.h"
#include "platform/settings.h"

namespace kestrune {
namespace {

constexpr std::uint32_t kPiWords[] = {
#include "pi_words.inc"
};

// A round waits on four table reads. Working on several blocks at once fills that time.
constexpr int kInterleavedBlocks = 6;

Bytes GetKeyOrExit() {
    if (auto key = platform::GetCipherKeySetting()) return *key;
    Log("KESTRUNE_CIPHER_KEY must be 1 to 72 bytes in hexadecimal, none of them zero.\n");
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

Blowfish::Blowfish(ByteSpan key) {
    static_assert(sizeof kPiWords == sizeof mForwardKeys + sizeof mBoxes);
    std::memcpy(&mForwardKeys, kPiWords, sizeof mForwardKeys);
    std::memcpy(&mBoxes, kPiWords + mForwardKeys.size(), sizeof mBoxes);

    // Unlike the data, the key is read big-endian.
    for (std::size_t i = 0; i < sizeof mForwardKeys && !key.empty(); ++i) {
        mForwardKeys[i / 4] ^= std::uint32_t{key[i % key.size()]} << (24 - i % 4 * 8);
    }

    std::uint8_t block[kBlockSize] = {};
    const auto refill = [&](std::span<std::uint32_t> table) {
        for (std::size_t i = 0; i < table.size(); i += 2) {
            TransformBlocks<1>(mForwardKeys, block);
            std::memcpy(&table[i], block, kBlockSize);
        }
    };
    refill(mForwardKeys);
    for (auto& box : mBoxes) refill(box);
    std::ranges::reverse_copy(mForwardKeys, mBackwardKeys.begin());
}

inline std::uint32_t Blowfish::Mix(std::uint32_t half) const {
    return ((mBoxes[0][half >> 24] + mBoxes[1][half >> 16 & 0xFF]) ^ mBoxes[2][half >> 8 & 0xFF]) +
           mBoxes[3][half & 0xFF];
}

template <int Count>
void Blowfish::TransformBlocks(const RoundKeys& keys, std::uint8_t* blocks) const {
    std::uint32_t left[Count];
    std::uint32_t right[Count];
#pragma GCC unroll 8
    for (int i = 0; i < Count; ++i) {
        left[i] = LoadBytes<std::uint32_t>(blocks + i * kBlockSize) ^ keys[0];
        right[i] = LoadBytes<std::uint32_t>(blocks + i * kBlockSize + 4);
    }
    for (int round = 1; round < kRounds; round += 2) {
#pragma GCC unroll 8
        for (int i = 0; i < Count; ++i) right[i] ^= Mix(left[i]) ^ keys[round];
#pragma GCC unroll 8
        for (int i = 0; i < Count; ++i) left[i] ^= Mix(right[i]) ^ keys[round + 1];
    }
#pragma GCC unroll 8
    for (int i = 0; i < Count; ++i) {
        StoreBytes(blocks + i * kBlockSize, right[i] ^ keys.back());
        StoreBytes(blocks + i * kBlockSize + 4, left[i]);
    }
}

void Blowfish::Transform(const RoundKeys& keys, WritableByteSpan data) const {
    if (data.size() % kBlockSize != 0) return;

    constexpr std::size_t kStride = kInterleavedBlocks * kBlockSize;
    for (; data.size() >= kStride; data = data.subspan(kStride))
        TransformBlocks<kInterleavedBlocks>(keys, data.data());
    for (; !data.empty(); data = data.subspan(kBlockSize)) TransformBlocks<1>(keys, data.data());
}

const Blowfish& GetEngineCipher() {
    static const Blowfish cipher(GetKeyOrExit());
    return cipher;
}

}  // namespace kestrune
