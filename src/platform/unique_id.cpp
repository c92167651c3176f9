#include "platform/unique_id.h"

#include <sys/random.h>

#include <cstdint>

#include "platform/percent_escape.h"

namespace kestrune::platform {

std::string NewUniqueIdText() {
    std::uint8_t bytes[16] = {};
    for (std::size_t filled = 0; filled < sizeof bytes;) {
        const ssize_t count = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (count > 0) filled += static_cast<std::size_t>(count);
    }
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 15];
    }
    return text;
}

}  // namespace kestrune::platform
