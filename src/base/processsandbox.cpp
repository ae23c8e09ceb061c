#include "processsandbox.h"

#include <QtCore/QDir>

#if defined(__linux__)

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The ruleset record grew with the kernel's Landlock versions: handled
// network rights came with version 4, scopes with version 6. The system's
// headers may be older than the kernel, so the record and the newer rights
// are spelt out here.
struct RulesetAttr
{
    std::uint64_t handledFs = 0;
    std::uint64_t handledNet = 0;
    std::uint64_t scoped = 0;
};

constexpr std::uint64_t kFsTruncate = 1ULL << 14; // version 3
constexpr unsigned kRestrictAllThreads = 1U << 3; // version 8

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

long createRuleset(const RulesetAttr *attr, std::size_t size, unsigned flags)
{
    return syscall(SYS_landlock_create_ruleset, attr, size, flags);
}

std::size_t rulesetSize(int abi)
{
    if (abi >= 6) {
        return sizeof(RulesetAttr);
    }
    return abi >= 4 ? offsetof(RulesetAttr, scoped) : offsetof(RulesetAttr, handledNet);
}

// Every right of one kind that this kernel knows: network rights and scopes
// only ever refuse sockets and reaching other processes, so all of them
// are wanted, including those newer than this code.
std::uint64_t knownBits(std::uint64_t RulesetAttr::*field, std::size_t size)
{
    std::uint64_t bits = 0;
    for (int b = 0; b < 64; b++) {
        RulesetAttr probe;
        probe.*field = 1ULL << b;
        const long fd = createRuleset(&probe, size, 0);
        if (fd >= 0) {
            close(int(fd));
            bits |= probe.*field;
        }
    }
    return bits;
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

bool applyLandlock(ProcessSandbox::Outcome &out)
{
    const long abi = createRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 0) {
        out.notApplied << (errno == EOPNOTSUPP ? QStringLiteral("Files stay writable: Landlock is turned off in this "
                                                                "kernel.")
                                               : QStringLiteral("Files stay writable: this kernel has no Landlock."));
        return false;
    }
    out.landlockAbi = int(abi);

    // Every right that writes, makes, removes or renames; none is granted
    // to any path, so the whole file system is read-only for this process.
    RulesetAttr attr;
    attr.handledFs = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE
        | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG
        | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK
        | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2) {
        attr.handledFs |= LANDLOCK_ACCESS_FS_REFER;
    }
    if (abi >= 3) {
        attr.handledFs |= kFsTruncate;
    }
    const std::size_t size = rulesetSize(int(abi));
    if (abi >= 4) {
        attr.handledNet = knownBits(&RulesetAttr::handledNet, size);
    }
    if (abi >= 6) {
        attr.scoped = knownBits(&RulesetAttr::scoped, size);
    }

    const long fd = createRuleset(&attr, size, 0);
    if (fd < 0) {
        out.notApplied
            << QStringLiteral("Files stay writable: the Landlock ruleset was refused (%1).").arg(errnoText(errno));
        return false;
    }
    const int threads = threadCount();
    long done = syscall(SYS_landlock_restrict_self, int(fd), kRestrictAllThreads);
    const bool allThreads = done == 0;
    if (done != 0 && errno == EINVAL) {
        done = syscall(SYS_landlock_restrict_self, int(fd), 0U);
    }
    const int error = errno;
    close(int(fd));
    if (done != 0) {
        out.notApplied << QStringLiteral("Files stay writable: Landlock was refused (%1).").arg(errnoText(error));
        return false;
    }
    if (!allThreads && threads > 1) {
        out.notApplied << QStringLiteral("Files stay writable for %1 threads started before the wall: this kernel's "
                                         "Landlock walls only the calling thread.")
                              .arg(threads - 1);
    }
    return true;
}

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr std::uint32_t kArch = AUDIT_ARCH_I386;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::uint32_t kArch = AUDIT_ARCH_RISCV64;
#else
#define FW_NO_SECCOMP_ARCH 1
#endif

#ifndef FW_NO_SECCOMP_ARCH
std::vector<std::uint32_t> refusedCalls()
{
    // Sockets of every family: no connection out, no server, no pair.
    std::vector<std::uint32_t> calls{__NR_socket, __NR_socketpair, __NR_connect, __NR_bind, __NR_listen, __NR_accept4};
#ifdef __NR_accept
    calls.push_back(__NR_accept);
#endif
#ifdef __NR_socketcall
    calls.push_back(__NR_socketcall);
#endif
    // io_uring makes sockets and opens files without the calls above.
#ifdef __NR_io_uring_setup
    calls.insert(calls.end(), {__NR_io_uring_setup, __NR_io_uring_enter, __NR_io_uring_register});
#endif
    // No other program runs in its place, no other process is read or
    // written.
    calls.insert(calls.end(), {__NR_execve, __NR_execveat, __NR_ptrace, __NR_process_vm_readv, __NR_process_vm_writev});
    return calls;
}
#endif

bool applySeccomp(ProcessSandbox::Outcome &out)
{
#ifdef FW_NO_SECCOMP_ARCH
    out.notApplied << QStringLiteral("Sockets stay open: no system call filter is built for this processor.");
    return false;
#else
    const std::vector<std::uint32_t> calls = refusedCalls();
    std::vector<sock_filter> prog;
    prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    // Calls of another processor mode have other numbers: not one of them.
    prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    std::vector<std::size_t> jumps;
#if defined(__x86_64__)
    // The x32 numbers reach the same calls.
    jumps.push_back(prog.size());
    prog.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 0, 0));
#endif
    for (const std::uint32_t nr : calls) {
        jumps.push_back(prog.size());
        prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 0));
    }
    prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const std::size_t refuseAt = prog.size();
    prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
    for (const std::size_t j : jumps) {
        prog[j].jt = std::uint8_t(refuseAt - j - 1);
    }

    const sock_fprog fprog{static_cast<unsigned short>(prog.size()), prog.data()};
    long done = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &fprog);
    if (done != 0) {
        const int error = errno;
        const long thread = done;
        done = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0U, &fprog);
        if (done != 0) {
            out.notApplied
                << QStringLiteral("Sockets stay open: the system call filter was refused (%1).").arg(errnoText(errno));
            return false;
        }
        out.notApplied << (thread > 0 ? QStringLiteral("Sockets stay open for thread %1, which could not take the "
                                                       "filter.")
                                            .arg(thread)
                                      : QStringLiteral("Sockets stay open for threads started before the filter (%1).")
                                            .arg(errnoText(error)));
    }
    return true;
#endif
}

} // namespace

ProcessSandbox::Outcome ProcessSandbox::confine()
{
    Outcome out;
    // Both walls require it, and nothing run later may gain rights.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        out.notApplied << QStringLiteral("Neither wall holds: the process could not give up gaining rights (%1).")
                              .arg(errnoText(errno));
        return out;
    }
    out.noFileWrites = applyLandlock(out);
    out.noSockets = applySeccomp(out);
    return out;
}

#else

ProcessSandbox::Outcome ProcessSandbox::confine()
{
    Outcome out;
    out.notApplied << QStringLiteral("Files stay writable and sockets open: this system offers no walls the program "
                                     "knows.");
    return out;
}

#endif
