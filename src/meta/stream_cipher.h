// The seven forms of a stream file. The magic tells them apart; everything behind it is scrambled in blocks,
// each enciphered, inverted or plain according to its number. A last, partial block is always plain.

#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace kestrune {

struct StreamForm {
    // Null for a magic that is none of ours.
    [[nodiscard]] static const StreamForm* Find(std::uint32_t magic);

    // The form of every stream that the engine writes.
    [[nodiscard]] static const StreamForm& GetCurrent();

    // In place, on all that follows the magic.
    void Encipher(WritableByteSpan data) const;
    void Decipher(WritableByteSpan data) const;

    std::uint32_t mMagic;
    bool mbNamesTypesByText;
    std::size_t mBlockSize = 0;  // Zero for a plain form.
    std::size_t mCipherInterval = 0;
    std::size_t mInversionInterval = 0;
};

}  // namespace kestrune
