// The settings that come from the environment, because they are needed before any game file can be read.

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrune::platform {

// KESTRUNE_CIPHER_KEY: 1 to 72 bytes in hexadecimal, none of them zero. Without it, the key of shipped games.
// Nothing when the value is malformed. Never log the key or the value.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> GetCipherKeySetting();

// KESTRUNE_FRAME_MS: nothing unless it is a positive number.
[[nodiscard]] std::optional<int> GetFrameMillisecondsSetting();

}  // namespace kestrune::platform
