#pragma once

#include <sys/resource.h>

#include <csignal>

namespace kestrune {

// While it lives, no file can grow beyond a size.
class FullDisk {
public:
    explicit FullDisk(rlim_t maxFileSize) : mpOldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &mOldLimit);
        const rlimit limit{maxFileSize, mOldLimit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }

    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &mOldLimit);
        std::signal(SIGXFSZ, mpOldHandler);
    }

private:
    void (*mpOldHandler)(int);
    rlimit mOldLimit{};
};

}  // namespace kestrune
