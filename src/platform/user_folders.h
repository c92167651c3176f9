// The folders that the desktop gives a user, as engine paths with a trailing backslash. Each is created when
// it is missing.

#pragma once

#include <string>

namespace kestrune::platform {

// XDG_DOCUMENTS_DIR, else HOME/Documents.
[[nodiscard]] std::string GetDocumentsFolder();

// XDG_CONFIG_HOME, else HOME/.config.
[[nodiscard]] std::string GetConfigFolder();

// The full path of the program file.
[[nodiscard]] std::string GetExecutablePath();

// The number of processors that the process may use.
[[nodiscard]] int GetProcessorCount();

}  // namespace kestrune::platform
