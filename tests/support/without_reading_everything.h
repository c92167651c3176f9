#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestrune {

// For as long as it lives, this thread reads and writes only what its permissions let it, even as the
// superuser.
class WithoutReadingEverything {
public:
    WithoutReadingEverything() {
        syscall(SYS_capget, &mHeader, mSaved);
        __user_cap_data_struct lowered[2] = {mSaved[0], mSaved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &mHeader, lowered);
    }
    ~WithoutReadingEverything() { syscall(SYS_capset, &mHeader, mSaved); }
    WithoutReadingEverything(const WithoutReadingEverything&) = delete;

private:
    __user_cap_header_struct mHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct mSaved[2]{};
};

}  // namespace kestrune
