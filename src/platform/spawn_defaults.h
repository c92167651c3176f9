// The attributes with which the engine starts another program. Ignored signals outlast the start of a
// program, and the engine ignores those of a closed pipe and of the limit on the size of files, which the
// program is to handle as it would by itself.

#pragma once

#include <signal.h>
#include <spawn.h>

namespace kestrune::platform {

class SpawnDefaults {
public:
    SpawnDefaults() {
        posix_spawnattr_init(&mAttributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&mAttributes, &defaults);
        posix_spawnattr_setflags(&mAttributes, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnDefaults() { posix_spawnattr_destroy(&mAttributes); }
    SpawnDefaults(const SpawnDefaults&) = delete;
    SpawnDefaults& operator=(const SpawnDefaults&) = delete;

    [[nodiscard]] const posix_spawnattr_t* Get() const { return &mAttributes; }

private:
    posix_spawnattr_t mAttributes;
};

}  // namespace kestrune::platform
