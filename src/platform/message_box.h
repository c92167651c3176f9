// Boxes that tell the player something and wait for an answer. The text also goes to standard error, and the
// box is shown only where somebody can answer it, so that nothing waits for ever without a desktop.

#pragma once

#include <string_view>

namespace kestrune::platform {

enum class MessageBoxKind { eError, eWarning, eInformation };

void ShowMessageBox(std::string_view caption, std::string_view text, MessageBoxKind kind);

}  // namespace kestrune::platform
