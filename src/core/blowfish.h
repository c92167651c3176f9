// The cipher of streams, archives, scripts and voice packets: Blowfish in electronic code book. It reads each
// half of a block little-endian, so its bytes differ from those of most other implementations.

#pragma once

#include <array>
#include <cstdint>

#include "core/bytes.h"

namespace kestrune {

// Never changes once it is keyed, so threads can share one.
class Blowfish {
public:
    static constexpr std::size_t kBlockSize = 8;

    explicit Blowfish(ByteSpan key);

    // In place. Data whose size is no multiple of kBlockSize is left as it is.
    void Encrypt(WritableByteSpan data) const { Transform(mForwardKeys, data); }
    void Decrypt(WritableByteSpan data) const { Transform(mBackwardKeys, data); }

    // The same on the whole blocks of any data. Up to seven bytes at its end stay plain.
    void EncryptWholeBlocks(WritableByteSpan data) const { Encrypt(WholeBlocksOf(data)); }
    void DecryptWholeBlocks(WritableByteSpan data) const { Decrypt(WholeBlocksOf(data)); }

private:
    static WritableByteSpan WholeBlocksOf(WritableByteSpan data) {
        return data.first(data.size() / kBlockSize * kBlockSize);
    }

    static constexpr int kRounds = 16;
    using RoundKeys = std::array<std::uint32_t, kRounds + 2>;

    void Transform(const RoundKeys& keys, WritableByteSpan data) const;

    template <int Count>
    void TransformBlocks(const RoundKeys& keys, std::uint8_t* blocks) const;

    [[nodiscard]] std::uint32_t Mix(std::uint32_t half) const;

    RoundKeys mForwardKeys;
    RoundKeys mBackwardKeys;
    std::array<std::array<std::uint32_t, 256>, 4> mBoxes;
};

// Keyed once, from the cipher key setting. A malformed setting ends the process with a message, before
// anything is read or written with the wrong key; programs call this first thing.
const Blowfish& GetEngineCipher();

}  // namespace kestrune
