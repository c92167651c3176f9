#pragma once

#include <string>
#include <string_view>

namespace kestrune::platform {

// Writes one line to the debugger output, which is standard error, and flushes it.
void WriteDebugLine(std::string_view line);

// The code of the calling thread's last failed system call.
[[nodiscard]] int GetLastSystemError();

[[nodiscard]] std::string DescribeSystemError(int code);

}  // namespace kestrune::platform
