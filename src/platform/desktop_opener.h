// Opens a document, a folder or an address with what the desktop chooses for it, as a double click would.
// No command shell is involved: each text is one argument of the opener, so a blank, a quote or a leading
// "-" is only data.

#pragma once

#include <string_view>

namespace kestrune::platform {

// An engine path or an address ("scheme:..."). With parameters, a file that is a program runs with them, each
// word one argument. The call does not wait for the opener or the program: false when the file does not
// exist, or the opener cannot be started; the reason is in the log, as is an opener that fails later.
bool OpenWithDesktop(std::string_view target, std::string_view parameters = {});

}  // namespace kestrune::platform
