#include "platform/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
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

void IgnoreFileSizeLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void EndAtHangUpAsAtTerminate() {
    struct sigaction current {};
    if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction hangUp {};
    hangUp.sa_handler = [](int) { std::raise(SIGTERM); };
    sigemptyset(&hangUp.sa_mask);
    sigaction(SIGHUP, &hangUp, nullptr);
}

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT};
// The signal that came, or 0.
volatile std::sig_atomic_t gEndingSignal = 0;

}  // namespace

struct EndingSignalWatch::Earlier {
    std::array<struct sigaction, std::size(kEndingSignals)> mActions{};
    std::array<bool, std::size(kEndingSignals)> mbReplaced{};
};

EndingSignalWatch::EndingSignalWatch() : mpEarlier(std::make_unique<Earlier>()) {
    gEndingSignal = 0;
    struct sigaction noted {};
    noted.sa_handler = [](int signal) { gEndingSignal = signal; };
    sigemptyset(&noted.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction& earlier = mpEarlier->mActions[i];
        if (sigaction(kEndingSignals[i], nullptr, &earlier) != 0 || earlier.sa_handler == SIG_IGN) continue;
        mpEarlier->mbReplaced[i] = sigaction(kEndingSignals[i], &noted, nullptr) == 0;
    }
}

EndingSignalWatch::~EndingSignalWatch() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (mpEarlier->mbReplaced[i]) sigaction(kEndingSignals[i], &mpEarlier->mActions[i], nullptr);
    }
    const int signal = gEndingSignal;
    gEndingSignal = 0;
    if (signal != 0) std::raise(signal);
}

bool EndingSignalWatch::HasArrived() const {
    return gEndingSignal != 0;
}

void CollectOwnChildren() {
    struct sigaction current {};
    if (sigaction(SIGCHLD, nullptr, &current) != 0 || current.sa_handler != SIG_IGN) return;
    struct sigaction collected {};
    collected.sa_handler = SIG_DFL;
    sigemptyset(&collected.sa_mask);
    sigaction(SIGCHLD, &collected, nullptr);
}

void OpenMissingStandardStreams() {
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, which is this stream's since those below it are open.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != stream) {
            dup2(null, stream);
            close(null);
        }
    }
}

int GetLastSystemError() {
    return errno;
}

void SetFileTooLargeError() {
    errno = EFBIG;
}

std::string DescribeSystemError(int code) {
    return std::generic_category().message(code);
}

}  // namespace kestrune::platform
