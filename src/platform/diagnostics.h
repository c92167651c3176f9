#pragma once

#include <string>
#include <string_view>

namespace kestrune::platform {

// Writes one line to the debugger output, which is standard error, and flushes it.
void WriteDebugLine(std::string_view line);

// From then on a write to a pipe that nobody reads any more, such as an output piped to a program that has
// ended, fails instead of ending the process.
void IgnoreClosedPipes();

// From then on a write past the limit on the size of files fails, as a write onto a full disk does, instead
// of ending the process.
void IgnoreFileSizeLimit();

// From then on a hang-up, which a terminal that went away sends, asks the process to end as the terminate
// signal does, which the window library turns into a request to close. A process started with hang-ups
// ignored keeps them ignored.
void EndAtHangUpAsAtTerminate();

// From then on an ended child of the process stays its own until the process collects its end, also where the
// process was started with the child-ended signal ignored: with it ignored the system collects the end by
// itself, and the child's number can go to another program while the process still holds it.
void CollectOwnChildren();

// Opens the null device as each of standard input, output and error that the process was started without, so
// that no file or connection opened later takes its number and receives the lines meant for it.
void OpenMissingStandardStreams();

// The code of the calling thread's last failed system call.
[[nodiscard]] int GetLastSystemError();

// Makes the calling thread's last error that of a file too large to be handled, for a refusal of the
// engine's own after a system call that succeeded.
void SetFileTooLargeError();

[[nodiscard]] std::string DescribeSystemError(int code);

}  // namespace kestrune::platform
