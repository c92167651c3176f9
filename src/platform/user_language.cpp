#include "platform/user_language.h"

#include <cstdlib>
#include <string_view>
#include <utility>

namespace kestrune::platform {
namespace {

constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"ar", "Arabic"},    {"cs", "Czech"},     {"da", "Danish"},   {"de", "German"},     {"el", "Greek"},
    {"en", "English"},   {"es", "Spanish"},   {"fi", "Finnish"},  {"fr", "French"},     {"he", "Hebrew"},
    {"hu", "Hungarian"}, {"it", "Italian"},   {"ja", "Japanese"}, {"ko", "Korean"},     {"nb", "Norwegian"},
    {"nl", "Dutch"},     {"no", "Norwegian"}, {"pl", "Polish"},   {"pt", "Portuguese"}, {"ru", "Russian"},
    {"sv", "Swedish"},   {"tr", "Turkish"},   {"zh", "Chinese"},
};

}  // namespace

std::optional<std::string> GetUserLanguageName() {
    // The variables in the order in which the C library consults them for messages.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        const std::string_view code = std::string_view(value).substr(0, 2);
        for (const auto& [prefix, name] : kLanguages)
            if (prefix == code) return std::string(name);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kestrune::platform
