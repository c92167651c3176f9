#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"

namespace kestrune {

// Spells out stored bytes by hand, so that a test does not trust the engine's own writer.
class ByteWriter {
public:
    ByteWriter& U8(std::uint8_t value) { return Number(value); }
    ByteWriter& U16(std::uint16_t value) { return Number(value); }
    ByteWriter& U32(std::uint32_t value) { return Number(value); }
    ByteWriter& I32(std::int32_t value) { return Number(value); }
    ByteWriter& U64(std::uint64_t value) { return Number(value); }
    ByteWriter& F32(float value) { return Number(value); }
    ByteWriter& Bool(bool value) { return U8(value ? '1' : '0'); }

    ByteWriter& Raw(ByteSpan bytes) {
        Append(mBytes, bytes);
        return *this;
    }
    ByteWriter& Raw(std::string_view text) { return Raw(AsBytes(text)); }

    // A length and the characters.
    ByteWriter& Text(std::string_view text) { return U32(text.size()).Raw(text); }

    // A length that counts itself, and the content.
    ByteWriter& Block(const ByteWriter& content) {
        return U32(4 + content.mBytes.size()).Raw(content.mBytes);
    }

    [[nodiscard]] Bytes Get() const { return mBytes; }

private:
    template <class T>
    ByteWriter& Number(T value) {
        return Raw(BytesOf(value));
    }

    Bytes mBytes;
};

// Hex("AA DE") gives two bytes.
inline Bytes Hex(std::string_view text) {
    Bytes bytes;
    for (std::size_t at = 0; (at = text.find_first_not_of(" ,\n", at)) != text.npos; at += 2) {
        bytes.push_back(std::stoi(std::string(text.substr(at, 2)), nullptr, 16));
    }
    return bytes;
}

}  // namespace kestrune
