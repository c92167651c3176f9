// The folders that the desktop gives a user, as engine paths with a trailing backslash. Each is created when
// it is missing.

#pragma once

#include <string>
#include <string_view>

namespace kestrune::platform {

// XDG_DOCUMENTS_DIR, else HOME/Documents.
[[nodiscard]] std::string GetDocumentsFolder();

// XDG_CONFIG_HOME, else HOME/.config.
[[nodiscard]] std::string GetConfigFolder();

// The host folder of those two: the variable when it holds an absolute path; else the folder below HOME when
// that is one, or else below the home of the user's account, where no other user can have made it first; /tmp
// only for an account without a home.
[[nodiscard]] std::string ChooseUserFolder(const char* variable, const char* home,
                                           std::string_view accountHome, std::string_view belowHome);

// The full path of the program file.
[[nodiscard]] std::string GetExecutablePath();

// The number of processors that the process may use.
[[nodiscard]] int GetProcessorCount();

}  // namespace kestrune::platform
