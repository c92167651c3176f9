#include "platform/diagnostics.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>

namespace kestrune::platform {

void WriteDebugLine(std::string_view line) {
    // Reporting a failure must not replace the error that the next line of the report names.
    const int error = errno;
    const std::string text = std::string(line) + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    errno = error;
}

void IgnoreClosedPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

int GetLastSystemError() {
    return errno;
}

std::string DescribeSystemError(int code) {
    return std::generic_category().message(code);
}

}  // namespace kestrune::platform
