// Small named texts that outlive the game's own files: one file stands in for each root of the registry, in
// the configuration folder ("kestrune/machine.reg" and "kestrune/user.reg"). Key and value names ignore case
// and may hold any byte; they are escaped in the file and never become paths.

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::platform {

enum class RegistryRoot { eMachine, eUser };

// The kind of a stored value: a text, raw bytes, or a 4-byte number; eOther for a kind that another program
// wrote and that nobody here reads.
enum class RegistryValueKind { eText = 1, eBinary = 3, eNumber = 4, eOther = 11 };

struct RegistryValue {
    RegistryValueKind mKind = RegistryValueKind::eText;
    std::string mData;
};

[[nodiscard]] std::optional<std::string> ReadRegistryValue(RegistryRoot root, std::string_view key,
                                                           std::string_view name);

// Creates the key. False when the file cannot be read or written; it is then unchanged.
bool WriteRegistryValue(RegistryRoot root, std::string_view key, std::string_view name,
                        std::string_view value);

// The same with the value's kind; the plain forms read and write texts.
[[nodiscard]] std::optional<RegistryValue> ReadRegistryTypedValue(RegistryRoot root, std::string_view key,
                                                                  std::string_view name);
bool WriteRegistryTypedValue(RegistryRoot root, std::string_view key, std::string_view name,
                             const RegistryValue& value);

// A key exists once a value was written under it or under a key below it.
[[nodiscard]] bool RegistryKeyExists(RegistryRoot root, std::string_view key);

}  // namespace kestrune::platform
