#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kestrune {

// Puts the program of the system call filter in force for the rest of this process.
inline bool InstallSystemCallFilter(std::vector<sock_filter> filter) {
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// From here on a system call of this process fails with the error, as on storage that refuses it: always, or,
// given a word, only when an argument (the third, or the one of that index from 0) is exactly this word (the
// flags of openat, say). The filter cannot be taken off again, so it is for a process of its own, as in a
// death test.
inline bool RefuseSystemCall(unsigned call, unsigned error, std::optional<unsigned> word = {},
                             unsigned argument = 2) {
    // The low word of the argument, on a little-endian machine.
    const unsigned offset = offsetof(seccomp_data, args) + argument * sizeof(std::uint64_t);
    const auto skip = static_cast<unsigned char>(word ? 3 : 1);
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, skip),
    };
    if (word) {
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, *word, 0, 1));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return InstallSystemCallFilter(std::move(filter));
}

// From here on no thread can be started, as where the system has none left to give, while a process still
// can. The C library makes both through clone3, whose flags lie where a filter cannot read them: that call
// answers that it does not exist, so that the library falls back to clone, which refuses only threads.
inline bool RefuseNewThreads() {
    return InstallSystemCallFilter({
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
        // The low word of the flags, on a little-endian machine.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    });
}

}  // namespace kestrune
