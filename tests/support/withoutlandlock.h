#pragma once
// Makes the calling process look like one on a kernel without Landlock: the
// ruleset call answers ENOSYS from here on, in this process and what it
// starts. For suites that check that a walled process refuses to run
// outside code where the kernel lacks the walls.

#include <cerrno>
#include <cstddef>
#include <iterator>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

inline void hideLandlock()
{
    sock_filter prog[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_landlock_create_ruleset, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog fprog{static_cast<unsigned short>(std::size(prog)), prog};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog);
}

// Hides Landlock, then becomes the program at path with argv.
[[noreturn]] inline void execWithoutLandlock(const char *path, char **argv)
{
    hideLandlock();
    argv[0] = const_cast<char *>(path);
    execv(path, argv);
    _exit(127);
}

} // namespace testsupport
