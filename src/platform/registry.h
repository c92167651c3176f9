// Small named texts that outlive the game's own files: one file stands in for each root of the registry, in
// the configuration folder ("kestrune/machine.reg" and "kestrune/user.reg"). Key and value names ignore case
// and may hold any byte; they are escaped in the file and never become paths.

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::platform {

enum class RegistryRoot { eMachine, eUser };

[[nodiscard]] std::optional<std::string> ReadRegistryValue(RegistryRoot root, std::string_view key,
                                                           std::string_view name);

// Creates the key. False when the file cannot be written; it is then unchanged.
bool WriteRegistryValue(RegistryRoot root, std::string_view key, std::string_view name,
                        std::string_view value);

// A key exists once a value was written under it or under a key below it.
[[nodiscard]] bool RegistryKeyExists(RegistryRoot root, std::string_view key);

}  // namespace kestrune::platform
