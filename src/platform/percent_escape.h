// "%XX" escapes of bytes, as addresses and the engine's own text files write them.

#pragma once

#include <string>
#include <string_view>

namespace kestrune::platform {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// -1 for what is no hexadecimal digit.
[[nodiscard]] int HexValue(char c);

// Escapes "%" and every byte for which the test is true.
[[nodiscard]] std::string PercentEscape(std::string_view text, bool (*mustEscape)(unsigned char byte));

// Decodes every well-formed "%XX" but those that stand for a byte listed in `keep`.
[[nodiscard]] std::string PercentDecode(std::string_view text, std::string_view keep = {});

}  // namespace kestrune::platform
