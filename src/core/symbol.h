#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "core/crc.h"

namespace kestrune {

// A name reduced to 64 bits, without regard to case. The text is not kept. Symbols order as unsigned numbers,
// and files and scripts see that order.
struct Symbol {
    constexpr Symbol() = default;
    constexpr Symbol(std::string_view name) : mCrc64(CRC64(0, name)) {}
    constexpr Symbol(const char* name) : Symbol(std::string_view(name)) {}
    Symbol(const std::string& name) : Symbol(std::string_view(name)) {}

    [[nodiscard]] static constexpr Symbol FromCrc(UInt64 crc) {
        Symbol symbol;
        symbol.mCrc64 = crc;
        return symbol;
    }

    constexpr void Set(std::string_view name) { *this = name; }

    // Becomes the symbol of its own name followed by the text.
    constexpr Symbol& Concat(std::string_view text) { return *this = FromCrc(CRC64(mCrc64, text)); }

    [[nodiscard]] constexpr bool IsEmpty() const { return mCrc64 == 0; }

    // Always empty: what messages and scripts get when they ask for a symbol's text.
    [[nodiscard]] const String& AsString() const { return String::EmptyString; }

    friend constexpr auto operator<=>(Symbol, Symbol) = default;

    UInt64 mCrc64 = 0;
};

}  // namespace kestrune

template <>
struct std::hash<kestrune::Symbol> {
    std::size_t operator()(kestrune::Symbol symbol) const noexcept { return symbol.mCrc64; }
};
