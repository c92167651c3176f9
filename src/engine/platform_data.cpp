#include "engine/platform_data.h"

#include "platform/registry.h"

namespace kestrune::PlatformGlobalData {
namespace {

String KeyOf(std::string_view group) {
    return String("Software\\Kestrune Games\\").append(group).append("\\");
}

}  // namespace

bool SetString(std::string_view group, std::string_view name, std::string_view text) {
    if (text.size() > kMaxTextLength) return false;
    return platform::WriteRegistryValue(platform::RegistryRoot::eUser, KeyOf(group), name, text);
}

bool GetString(std::string_view group, std::string_view name, String& output) {
    std::optional<std::string> value =
        platform::ReadRegistryValue(platform::RegistryRoot::eUser, KeyOf(group), name);
    if (!value || value->size() > kMaxTextLength) return false;
    // A value ends at its first zero byte.
    output = String(value->substr(0, value->find('\0')));
    return true;
}

}  // namespace kestrune::PlatformGlobalData
