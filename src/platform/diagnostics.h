#pragma once

#include <string>
#include <string_view>

namespace kestrune::platform {

// Writes one line to the debugger output, which is standard error, and flushes it.
void WriteDebugLine(std::string_view line);

// From then on a write to a pipe that nobody reads any more, such as an output piped to a program that has
// ended, fails instead of ending the process.
void IgnoreClosedPipes();

// Opens the null device as each of standard input, output and error that the process was started without, so
// that no file or connection opened later takes its number and receives the lines meant for it.
void OpenMissingStandardStreams();

// The code of the calling thread's last failed system call.
[[nodiscard]] int GetLastSystemError();

[[nodiscard]] std::string DescribeSystemError(int code);

}  // namespace kestrune::platform
