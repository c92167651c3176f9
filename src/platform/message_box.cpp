#include "platform/message_box.h"

#include <SDL.h>

#include <string>

#include "platform/diagnostics.h"
#include "platform/window.h"

namespace kestrune::platform {

void ShowMessageBox(std::string_view caption, std::string_view text, MessageBoxKind kind) {
    WriteDebugLine(std::string(caption) + ": " + std::string(text));
    if (!HasInteractiveDisplay()) return;

    const Uint32 flags = kind == MessageBoxKind::eError     ? SDL_MESSAGEBOX_ERROR
                         : kind == MessageBoxKind::eWarning ? SDL_MESSAGEBOX_WARNING
                                                            : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, std::string(caption).c_str(), std::string(text).c_str(), nullptr);
}

}  // namespace kestrune::platform
