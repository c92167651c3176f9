#pragma once

#include <optional>
#include <string>

namespace kestrune::platform {

// The English name of the language that the user's locale settings name ("German" for "de_DE.UTF-8"); none
// when they name none, or one that is not known here.
[[nodiscard]] std::optional<std::string> GetUserLanguageName();

}  // namespace kestrune::platform
