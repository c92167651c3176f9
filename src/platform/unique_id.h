// Identifiers that no other run, here or elsewhere, will make again.

#pragma once

#include <string>

namespace kestrune::platform {

// 128 random bits as 32 upper-case hexadecimal digits.
[[nodiscard]] std::string NewUniqueIdText();

}  // namespace kestrune::platform
