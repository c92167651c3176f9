// The settings that come from the environment, because they are needed before any game file can be read.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::platform {

// KESTRUNE_CIPHER_KEY: 1 to 72 bytes in hexadecimal, none of them zero. Without it, the key of shipped games.
// Nothing when the value is malformed. Never log the key or the value.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> GetCipherKeySetting();

// KESTRUNE_FRAME_MS: nothing unless it is a positive number.
[[nodiscard]] std::optional<int> GetFrameMillisecondsSetting();

// KESTRUNE_ONLINE_HOST: the domain under which the launcher's online check looks up a fresh name. Empty
// without it.
[[nodiscard]] std::string GetOnlineHostSetting();

}  // namespace kestrune::platform
