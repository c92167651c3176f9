#include "platform/settings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace kestrune::platform {
namespace {

constexpr std::string_view kDefaultCipherKey =
    "5a0c7e1f93b2d84e6a17c05f2e9d3b8a41f6c27e0d95b3a8147e6c2f09d5b18e73a2c6f04d9e1b5a8c37f2e60d4b9a1c8e5f3720"
    "6d4eb9";

// The key schedule would ignore further bytes.
constexpr std::size_t kMaxCipherKeySize = 72;

std::string_view GetSetting(const char* name, std::string_view fallback = {}) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// The whole text must be the number.
template <class T>
std::optional<T> ParsePositive(std::string_view text, int base) {
    T value{};
    const char* end = text.data() + text.size();
    if (std::from_chars(text.data(), end, value, base).ptr != end || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> GetCipherKeySetting() {
    const std::string_view text = GetSetting("KESTRUNE_CIPHER_KEY", kDefaultCipherKey);
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kMaxCipherKeySize) return std::nullopt;

    std::vector<std::uint8_t> key;
    for (std::size_t at = 0; at < text.size(); at += 2) {
        const auto byte = ParsePositive<std::uint8_t>(text.substr(at, 2), 16);
        if (!byte) return std::nullopt;
        key.push_back(*byte);
    }
    return key;
}

std::optional<int> GetFrameMillisecondsSetting() {
    return ParsePositive<int>(GetSetting("KESTRUNE_FRAME_MS"), 10);
}

std::string GetOnlineHostSetting() {
    return std::string(GetSetting("KESTRUNE_ONLINE_HOST"));
}

}  // namespace kestrune::platform
