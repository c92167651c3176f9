#pragma once

#include <memory>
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

// While one lives, the ending signals, terminate and interrupt, are held: noted, so that a loop of the
// engine's own can end as its player would, and raised again with their earlier actions once the watch goes.
// Before the window library is up they would end the process at once and leave what it made for the while,
// and with the library up they are a request to close that only the game's loop hears. Signals that the
// process was started with ignored stay ignored.
class EndingSignalWatch {
public:
    EndingSignalWatch();
    ~EndingSignalWatch();
    EndingSignalWatch(const EndingSignalWatch&) = delete;
    EndingSignalWatch& operator=(const EndingSignalWatch&) = delete;

    // Whether an ending signal came since the watch began.
    [[nodiscard]] bool HasArrived() const;

private:
    struct Earlier;
    std::unique_ptr<Earlier> mpEarlier;
};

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
