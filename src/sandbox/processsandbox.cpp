#include "processsandbox.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>

#if defined(__SANITIZE_ADDRESS__)
#define FW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define FW_SANITIZED 1
#endif
#endif

#if defined(__linux__)

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "olderlandlockfilter.h"
#include "pidsgroup.h"
#include "syscallrules.h"

namespace {

// The ruleset record grew with the kernel's Landlock versions: handled
// network rights came with version 4, scopes with version 6. The system's
// headers may be older than the kernel, so the record, the rule and the
// rights are spelt out here.
struct RulesetAttr
{
    std::uint64_t handledFs = 0;
    std::uint64_t handledNet = 0;
    std::uint64_t scoped = 0;
};

struct PathBeneathAttr
{
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
} __attribute__((packed));

constexpr std::uint64_t kFsExecute = 1ULL << 0;
constexpr std::uint64_t kFsWriteFile = 1ULL << 1;
constexpr std::uint64_t kFsReadFile = 1ULL << 2;
constexpr std::uint64_t kFsReadDir = 1ULL << 3;
constexpr std::uint64_t kFsTruncate = 1ULL << 14; // version 3
constexpr std::uint64_t kFsIoctlDev = 1ULL << 15; // version 5
// The rights a rule on a file (not a folder) may carry.
constexpr std::uint64_t kFsFileRights = kFsExecute | kFsWriteFile | kFsReadFile | kFsTruncate | kFsIoctlDev;
constexpr std::uint64_t kFsReadOnly = kFsExecute | kFsReadFile | kFsReadDir;
// Device nodes, named pipes and sockets: not even in its own folder.
constexpr std::uint64_t kFsMakeSpecial = (1ULL << 6) | (1ULL << 9) | (1ULL << 10) | (1ULL << 11);
constexpr int kRulePathBeneath = 1;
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

// Every right of one kind that this kernel knows. Each handled right that no
// rule grants is refused, so taking all of them, including those newer than
// this code, only ever narrows what the process may do.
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

// Whether granting path would grant the whole home folder.
bool coversHome(const QString &path)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString folder = QDir::cleanPath(path);
    return folder == home || folder == QLatin1String("/") || home.startsWith(folder + QLatin1Char('/'));
}

// Folders that hold the system's own files and never a user's.
bool isSystemPath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    for (const char *root : {"/usr", "/lib", "/lib32", "/lib64", "/libx32", "/bin", "/sbin", "/etc"}) {
        const QLatin1String r(root);
        if (clean == r || clean.startsWith(r + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

bool isBeneath(const QString &path, const QString &folder)
{
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

// The files this process runs from that lie outside the system's folders:
// the program and every library it loaded, by their exact names. A program
// unpacked among the user's files (a download folder) is granted these,
// never the folder nor what else lies beside it.
QStringList ownFiles(const QString &program)
{
    QStringList files{program};
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const int slash = line.indexOf('/');
            if (slash < 0) {
                continue;
            }
            const QString file = QFile::decodeName(line.mid(slash));
            if (!isSystemPath(file) && !files.contains(file) && QFileInfo(file).isFile()) {
                files << file;
            }
        }
    }
    // Qt's settings beside it, by their name. The program's own libraries
    // are mapped by now (the walled processes run from the last of them to
    // load): nothing else beside the program is granted, whatever its name.
    const QString settings = QFileInfo(program).absolutePath() + QStringLiteral("/qt.conf");
    if (QFileInfo(settings).isFile()) {
        files << settings;
    }
    return files;
}

// What the process reads from once it is walled: its own program and
// libraries, Qt's, fonts and their caches, the system's shared data and the
// few files of /etc that the C library, the dynamic linker, fontconfig and
// Qt read. Nothing of the user's home but the font cache. Outside the
// system's folders the program's own files are named one by one, and Qt's
// folders are granted whole only where they hold neither the program's
// folder nor the home.
QStringList readOnlyPaths()
{
    QStringList qt;
    for (const QLibraryInfo::LibraryPath p :
         {QLibraryInfo::LibrariesPath, QLibraryInfo::PluginsPath, QLibraryInfo::QmlImportsPath, QLibraryInfo::DataPath,
          QLibraryInfo::ArchDataPath, QLibraryInfo::TranslationsPath}) {
        qt << QLibraryInfo::path(p);
    }
    return ProcessSandbox::readOnlyPaths(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), qt);
}

} // namespace

QStringList ProcessSandbox::readOnlyPaths(const QString &program, const QStringList &qtPaths)
{
    const QString own = QFileInfo(program).absolutePath();
    QStringList paths;
    if (isSystemPath(own)) {
        paths << own;
    } else {
        paths << ownFiles(program);
    }
    for (const QString &path : qtPaths) {
        if (isSystemPath(path) || (!isBeneath(own, path) && !coversHome(path))) {
            paths << path;
        }
    }
    paths << QStringLiteral("/usr/lib") << QStringLiteral("/usr/lib64") << QStringLiteral("/usr/lib32")
          << QStringLiteral("/lib") << QStringLiteral("/lib64") << QStringLiteral("/lib32")
          << QStringLiteral("/usr/local/lib") << QStringLiteral("/usr/share")
          << QStringLiteral("/usr/local/share/fonts") << QStringLiteral("/etc/ld.so.cache")
          << QStringLiteral("/etc/ld.so.conf") << QStringLiteral("/etc/ld.so.conf.d") << QStringLiteral("/etc/fonts")
          << QStringLiteral("/etc/localtime") << QStringLiteral("/etc/timezone") << QStringLiteral("/etc/locale.alias")
          << QStringLiteral("/etc/nsswitch.conf") << QStringLiteral("/etc/passwd") << QStringLiteral("/etc/group")
          << QStringLiteral("/etc/xdg") << QStringLiteral("/var/cache/fontconfig") << QStringLiteral("/dev/urandom")
          << QStringLiteral("/dev/random") << QStringLiteral("/dev/zero")
          << QStringLiteral("/sys/devices/system/cpu")
          // The link leads to this process's own folder, which holds what
          // the C library and Qt ask of their own process.
          << QStringLiteral("/proc/self");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    paths << (cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : QFile::decodeName(cache))
            + QStringLiteral("/fontconfig");
    paths.erase(std::remove_if(paths.begin(), paths.end(), coversHome), paths.end());
    return paths;
}

namespace {

// Grants rights beneath one path; a path that is not there is skipped, as
// nothing is granted then. False with errno when the rule was refused.
bool addRule(int ruleset, const QString &path, std::uint64_t rights, bool *missing = nullptr)
{
    const int fd = open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        if (missing) {
            *missing = true;
        }
        return true;
    }
    struct stat st
    {
    };
    if (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) {
        rights &= kFsFileRights;
    }
    const PathBeneathAttr rule{rights, fd};
    const long done = syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0U);
    const int error = errno;
    close(fd);
    errno = error;
    return done == 0;
}

bool applyLandlock(const ProcessSandbox::Walls &walls, ProcessSandbox::Outcome &out)
{
    const long abi = createRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 0) {
        // One sentence the user can act on: what the kernel lacks and
        // which kernel has it.
        out.notApplied << (errno == EOPNOTSUPP
                               ? QStringLiteral("Files stay open: Landlock is turned off in this kernel; it needs "
                                                "Linux 5.13 or later with Landlock enabled.")
                               : QStringLiteral("Files stay open: this kernel has no Landlock; it needs Linux 5.13 "
                                                "or later with Landlock enabled."));
        return false;
    }
    out.landlockAbi = int(abi);

    const std::size_t size = rulesetSize(int(abi));
    RulesetAttr attr;
    attr.handledFs = knownBits(&RulesetAttr::handledFs, size);
    if (abi >= 4) {
        attr.handledNet = knownBits(&RulesetAttr::handledNet, size);
    }
    if (abi >= 6) {
        attr.scoped = knownBits(&RulesetAttr::scoped, size);
    }
    const long ruleset = createRuleset(&attr, size, 0);
    if (ruleset < 0) {
        out.notApplied
            << QStringLiteral("Files stay open: the Landlock ruleset was refused (%1).").arg(errnoText(errno));
        return false;
    }
    const int fd = int(ruleset);
    bool rulesHeld = true;
    const std::uint64_t readOnly = kFsReadOnly & attr.handledFs;
    for (const QString &path : readOnlyPaths()) {
        rulesHeld = addRule(fd, path, readOnly) && rulesHeld;
    }
    // Whatever is written to nothing may be.
    rulesHeld = addRule(fd, QStringLiteral("/dev/null"), (kFsReadFile | kFsWriteFile) & attr.handledFs) && rulesHeld;
    if (!walls.readWriteFolder.isEmpty()) {
        bool missing = false;
        if (!addRule(fd, walls.readWriteFolder, attr.handledFs & ~kFsMakeSpecial, &missing) || missing) {
            out.notApplied << QStringLiteral("The folder %1 could not be opened for the code to write in.")
                                  .arg(QDir::toNativeSeparators(walls.readWriteFolder));
        }
    }
    if (!rulesHeld) {
        // A refused read rule only leaves that path closed, but it also
        // says that this kernel's Landlock is not what the rules assume.
        out.notApplied << QStringLiteral("Files stay open: a Landlock rule was refused (%1).").arg(errnoText(errno));
        close(fd);
        return false;
    }

    const int threads = threadCount();
    long done = syscall(SYS_landlock_restrict_self, fd, kRestrictAllThreads);
    const bool allThreads = done == 0;
    if (done != 0 && errno == EINVAL) {
        done = syscall(SYS_landlock_restrict_self, fd, 0U);
    }
    const int error = errno;
    close(fd);
    if (done != 0) {
        out.notApplied << QStringLiteral("Files stay open: Landlock was refused (%1).").arg(errnoText(error));
        return false;
    }
    if (!allThreads && threads > 1) {
        out.notApplied << QStringLiteral("Files stay open to %1 threads started before the wall: this kernel's "
                                         "Landlock walls only the calling thread.")
                              .arg(threads - 1);
    }
    return true;
}

void applyOlderLandlockFilter(int landlockAbi, ProcessSandbox::Outcome &out)
{
    const OlderLandlockFilter filter(landlockAbi);
    if (!filter.load()) {
        out.notApplied << QStringLiteral("System calls stay open: what this kernel's Landlock cannot wall could not "
                                         "be refused (%1).")
                              .arg(errnoText(errno));
    }
}

// The calls the process needs, each let through whole: Qt's event loop and
// threads, the QML engine and its compiler (memory made executable), the
// software renderer, fontconfig, local storage (sqlite's locks and syncs)
// and its channel to the program, which it already holds (no socket is
// made). Every call not named here or below is answered ENOSYS, as a kernel
// without it would answer, so that a library falls back to an older call
// where it has one.
//
// When a newer Qt or C library needs a call that is missing here, run the
// program with FERNWICK_SANDBOX_LOG=1: its board code and package check
// processes then name on standard error (for board code a pipe the program
// reads into its log, the package check's passed to its log) each call the
// filter did not list, "Walled process: system call 36 (getitimer) is not
// listed", and refuse it all the same. Add the call here if it stays within the process.
const char *const kAllowedCalls[] = {
    // Files, within what Landlock leaves open.
    "read", "write", "readv", "writev", "pread64", "pwrite64", "preadv", "pwritev", "preadv2", "pwritev2", "open",
    "openat", "creat", "close", "close_range", "dup", "dup2", "dup3", "lseek", "stat", "fstat", "lstat", "newfstatat",
    "statx", "statfs", "fstatfs", "access", "faccessat", "faccessat2", "getdents", "getdents64", "readlink",
    "readlinkat", "getcwd", "mkdir", "mkdirat", "rmdir", "unlink", "unlinkat", "rename", "renameat", "renameat2",
    "link", "linkat", "symlink", "symlinkat", "truncate", "ftruncate", "fsync", "fdatasync", "fadvise64", "flock",
    "umask", "pipe", "pipe2",
    // Waiting and waking: the event loop, its timers, the engine's threads.
    "poll", "ppoll", "select", "pselect6", "epoll_create", "epoll_create1", "epoll_ctl", "epoll_wait", "epoll_pwait",
    "epoll_pwait2", "eventfd", "eventfd2", "timerfd_create", "timerfd_settime", "timerfd_gettime", "futex",
    "futex_waitv", "set_robust_list", "rseq", "membarrier", "sched_yield", "nanosleep", "clock_nanosleep",
    "clock_gettime", "clock_getres", "gettimeofday", "time", "pause", "restart_syscall",
    // Memory (never writable and executable at once, below).
    "brk", "mmap", "munmap", "mprotect", "mremap", "madvise", "mincore", "msync",
    // Its own signals and their handlers.
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "rt_sigpending", "rt_sigtimedwait", "rt_sigsuspend",
    "sigaltstack",
    // What it asks of itself and the machine.
    "getpid", "gettid", "getppid", "getuid", "geteuid", "getgid", "getegid", "getresuid", "getresgid", "getgroups",
    "getpgrp", "uname", "sysinfo", "getrandom", "getrusage", "times", "getcpu", "getrlimit", "setrlimit",
    "sched_get_priority_max", "sched_get_priority_min", "set_tid_address", "arch_prctl",
    // The channel the program handed it.
    "sendmsg", "recvmsg", "sendto", "recvfrom",
    // A thread's or the process's end.
    "exit", "exit_group"};

// Calls refused with EPERM whatever their arguments: what reaches beyond
// the process (sockets, other programs and processes, the kernel's own
// machinery) and what changes files in ways Landlock does not wall (their
// modes, owners, times and extended attributes).
const char *const kRefusedCalls[] = {
    // No connection out, no server, no pair; io_uring makes sockets and
    // opens files without the other calls.
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4", "socketcall", "io_uring_setup",
    "io_uring_enter", "io_uring_register",
    // No other program runs in its place, and no process of its own.
    "execve", "execveat", "uselib", "fork", "vfork",
    // Out of the group the program ends with it.
    "setsid", "setpgid",
    // No other process is traced, read, written, compared, moved or
    // signalled through a handle.
    "ptrace", "process_vm_readv", "process_vm_writev", "kcmp", "pidfd_getfd", "pidfd_open", "pidfd_send_signal",
    "process_madvise", "migrate_pages", "move_pages", "get_robust_list",
    // Nothing kept beyond the process or shared with others outside files:
    // SysV IPC, message queues, anonymous files that could be run.
    "shmget", "shmat", "shmdt", "shmctl", "msgget", "msgsnd", "msgrcv", "msgctl", "semget", "semop", "semtimedop",
    "semctl", "mq_open", "mq_unlink", "mq_timedsend", "mq_timedreceive", "mq_notify", "mq_getsetattr", "memfd_create",
    "memfd_secret",
    // No watching of other folders.
    "inotify_init", "inotify_init1", "inotify_add_watch", "inotify_rm_watch", "fanotify_init", "fanotify_mark",
    // Files' modes, owners, times and extended attributes, and device
    // nodes. Qt and sqlite set modes of files they made and go on when
    // refused.
    "chmod", "fchmod", "fchmodat", "fchmodat2", "chown", "fchown", "lchown", "fchownat", "utime", "utimes", "utimensat",
    "futimesat", "setxattr", "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr", "mknod",
    "mknodat",
    // No other identity, rights or way of running.
    "setuid", "setgid", "setreuid", "setregid", "setresuid", "setresgid", "setfsuid", "setfsgid", "setgroups", "capset",
    "personality",
    // No new namespaces, mounts or roots.
    "unshare", "setns", "mount", "umount", "umount2", "pivot_root", "chroot", "fsopen", "fsconfig", "fsmount", "fspick",
    "move_mount", "open_tree", "mount_setattr",
    // None of the kernel's programs, keys, counters or modules.
    "bpf", "perf_event_open", "userfaultfd", "keyctl", "add_key", "request_key", "init_module", "finit_module",
    "delete_module", "kexec_load", "kexec_file_load",
    // Nothing of the machine as a whole.
    "reboot", "swapon", "swapoff", "acct", "quotactl", "quotactl_fd", "settimeofday", "clock_settime", "clock_adjtime",
    "adjtimex", "iopl", "ioperm", "vhangup", "syslog", "lookup_dcookie", "sethostname", "setdomainname",
    // Files opened by handle skip the path walls.
    "name_to_handle_at", "open_by_handle_at"};

// Names of the calls by number, made before the filter so that the log
// handler only reads.
constexpr int kNamedCalls = 512;
const char *gCallNames[kNamedCalls] = {};

void appendText(char *line, std::size_t &at, std::size_t size, const char *text)
{
    for (; *text && at + 1 < size; ++text) {
        line[at++] = *text;
    }
}

void appendNumber(char *line, std::size_t &at, std::size_t size, int value)
{
    char digits[12];
    int n = 0;
    unsigned v = unsigned(value < 0 ? -value : value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 11);
    if (value < 0 && at + 1 < size) {
        line[at++] = '-';
    }
    while (n > 0 && at + 1 < size) {
        line[at++] = digits[--n];
    }
}

// The log mode's answer to a call not listed: said on standard error, then
// refused as the filter would have refused it.
void onUnlistedCall(int, siginfo_t *info, void *context)
{
    const int nr = info->si_syscall;
    char line[160];
    std::size_t at = 0;
    appendText(line, at, sizeof line, "Walled process: system call ");
    appendNumber(line, at, sizeof line, nr);
    appendText(line, at, sizeof line, " (");
    appendText(line, at, sizeof line, nr >= 0 && nr < kNamedCalls && gCallNames[nr] ? gCallNames[nr] : "?");
    appendText(line, at, sizeof line, ") is not listed\n");
    const ssize_t written = write(STDERR_FILENO, line, at);
    (void)written;
    auto *uc = static_cast<ucontext_t *>(context);
#if defined(__x86_64__)
    uc->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
#elif defined(__aarch64__)
    uc->uc_mcontext.regs[0] = std::uint64_t(-ENOSYS);
#else
    (void)uc;
#endif
}

bool installLogHandler()
{
    for (int nr = 0; nr < kNamedCalls; ++nr) {
        // Kept for the life of the process.
        gCallNames[nr] = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, nr);
    }
    struct sigaction action
    {
    };
    action.sa_sigaction = onUnlistedCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGSYS, &action, nullptr) == 0;
}

constexpr std::uint32_t kRefuse = SCMP_ACT_ERRNO(EPERM);

// Calls allowed only on the process itself. Where a call names a thread
// (scheduling, priority, affinity) the filter cannot know the numbers of
// threads started after it, and a number it knew could later belong to a
// process of someone else, so only 0 (the calling thread) passes; the C
// library and Qt use 0 for their own changes, and Qt starts a thread anew
// without a priority of its own when it is refused one (EPERM). Signals go
// to the process's own number, which is its own for its whole life.
void allowOnItself(SyscallRules &rules, pid_t self)
{
    const auto pid = scmp_datum_t(self);
    for (const char *name : {"kill", "tkill", "tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo"}) {
        rules.add(SCMP_ACT_ALLOW, name, {SCMP_A0_32(SCMP_CMP_EQ, pid)});
        rules.add(kRefuse, name, {SCMP_A0_32(SCMP_CMP_NE, pid)});
    }
    for (const char *name :
         {"prlimit64", "sched_setaffinity", "sched_setscheduler", "sched_setparam", "sched_setattr"}) {
        rules.add(SCMP_ACT_ALLOW, name, {SCMP_A0_32(SCMP_CMP_EQ, 0)});
        rules.add(kRefuse, name, {SCMP_A0_32(SCMP_CMP_NE, 0)});
    }
    // The C library asks its own affinity by its own number as it starts.
    for (const char *name :
         {"sched_getaffinity", "sched_getscheduler", "sched_getparam", "sched_getattr", "sched_rr_get_interval"}) {
        rules.add(SCMP_ACT_ALLOW, name, {SCMP_A0_32(SCMP_CMP_EQ, 0)});
        rules.add(SCMP_ACT_ALLOW, name, {SCMP_A0_32(SCMP_CMP_EQ, pid)});
    }
    // (which, who): this process (PRIO_PROCESS, IOPRIO_WHO_PROCESS) and 0.
    const std::pair<const char *, scmp_datum_t> priorities[]
        = {{"getpriority", PRIO_PROCESS}, {"setpriority", PRIO_PROCESS}, {"ioprio_get", 1}, {"ioprio_set", 1}};
    for (const auto &[name, process] : priorities) {
        rules.add(SCMP_ACT_ALLOW, name, {SCMP_A0_32(SCMP_CMP_EQ, process), SCMP_A1_32(SCMP_CMP_EQ, 0)});
        rules.add(kRefuse, name, {SCMP_A0_32(SCMP_CMP_NE, process)});
        rules.add(kRefuse, name, {SCMP_A1_32(SCMP_CMP_NE, 0)});
    }
    // New threads only: a process of its own would outlive the program's
    // group kill and its death signal. clone3 hides its flags from the
    // filter; the C library falls back to clone when told there is none.
    rules.add(SCMP_ACT_ALLOW, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
    rules.add(kRefuse, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)});
}

// Calls allowed for some of their requests only.
void allowSomeRequests(SyscallRules &rules)
{
    // Descriptor flags, sqlite's and QLockFile's locks. Not the owner or
    // signal of a descriptor's events (F_SETOWN, F_SETOWN_EX, F_SETSIG:
    // a signal to any process of the user), leases (they hold up another
    // process's open) or folder notices.
    for (const scmp_datum_t command : {F_DUPFD, F_DUPFD_CLOEXEC, F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_GETLK, F_SETLK,
                                       F_SETLKW, F_OFD_GETLK, F_OFD_SETLK, F_OFD_SETLKW, F_GETPIPE_SZ}) {
        rules.add(SCMP_ACT_ALLOW, "fcntl", {SCMP_A1_32(SCMP_CMP_EQ, command)});
    }
    for (const scmp_datum_t command : {F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLEASE, F_NOTIFY}) {
        rules.add(kRefuse, "fcntl", {SCMP_A1_32(SCMP_CMP_EQ, command)});
    }
    // What Qt asks of a descriptor; no device's own requests, no keys typed
    // into a terminal.
    for (const scmp_datum_t request : {TCGETS, TIOCGWINSZ, FIONREAD, FIONBIO, FIOCLEX, FIONCLEX}) {
        rules.add(SCMP_ACT_ALLOW, "ioctl", {SCMP_A1_32(SCMP_CMP_EQ, request)});
    }
    for (const scmp_datum_t request : {scmp_datum_t(TIOCSTI), scmp_datum_t(TIOCLINUX)}) {
        rules.add(kRefuse, "ioctl", {SCMP_A1_32(SCMP_CMP_EQ, request)});
    }
    // Thread names (Qt's), and questions about the process itself.
    for (const scmp_datum_t option : {PR_SET_NAME, PR_GET_NAME, PR_GET_DUMPABLE, PR_GET_NO_NEW_PRIVS, PR_GET_SECCOMP,
                                      PR_CAPBSET_READ, PR_GET_TIMERSLACK, PR_GET_PDEATHSIG, PR_SET_VMA}) {
        rules.add(SCMP_ACT_ALLOW, "prctl", {SCMP_A0_32(SCMP_CMP_EQ, option)});
    }
}

// The refusals by argument that hold over whatever the allow-list lets
// through: this filter answers every call it does not refuse with "allow",
// so a refusal added here is never undone by an allowance.
void addRefusals(SyscallRules &rules)
{
    // What an older Landlock cannot wall (truncating by path among it) is
    // refused by the filter for older versions, loaded before these.
    // No memory writable and executable at once: the engine interprets, and
    // what it would be made to run must first stop being writable.
    for (const char *name : {"mmap", "mprotect"}) {
        rules.add(SCMP_ACT_ERRNO(EACCES), name,
                  {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_WRITE | PROT_EXEC, PROT_WRITE | PROT_EXEC)});
    }
    // No new namespaces through clone's flags, not even for a thread.
    for (const scmp_datum_t flag :
         {CLONE_NEWUSER, CLONE_NEWNS, CLONE_NEWNET, CLONE_NEWPID, CLONE_NEWIPC, CLONE_NEWUTS, CLONE_NEWCGROUP}) {
        rules.add(kRefuse, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)});
    }
}

bool applySeccomp(bool logUnlisted, ProcessSandbox::Outcome &out)
{
    if (logUnlisted && !installLogHandler()) {
        logUnlisted = false;
    }
    SyscallRules allowed(logUnlisted ? SCMP_ACT_TRAP : SCMP_ACT_ERRNO(ENOSYS));
    for (const char *name : kAllowedCalls) {
        allowed.add(SCMP_ACT_ALLOW, name);
    }
    for (const char *name : kRefusedCalls) {
        allowed.add(kRefuse, name);
    }
    if (logUnlisted) {
        allowed.add(SCMP_ACT_ERRNO(ENOSYS), "clone3");
    }
    allowOnItself(allowed, getpid());
    allowSomeRequests(allowed);
    SyscallRules refusals(SCMP_ACT_ALLOW);
    addRefusals(refusals);
    if (!allowed.built() || !refusals.built()) {
        out.notApplied << QStringLiteral("System calls stay open: the system call filter could not be built.");
        return false;
    }
    // The allow-list last, as it refuses the call that loads a filter.
    // Where both refuse, the one loaded last says with which error.
    for (SyscallRules *rules : {&refusals, &allowed}) {
        const int error = rules->load();
        if (error != 0) {
            out.notApplied << QStringLiteral("System calls stay open: the system call filter was refused (%1).")
                                  .arg(errnoText(error));
            return false;
        }
        if (rules->tsyncError() != 0 && rules == &refusals) {
            out.notApplied << QStringLiteral("System calls stay open to threads started before the filter (%1).")
                                  .arg(errnoText(rules->tsyncError()));
        }
    }
    return true;
}

// A process run by root (or given rights) keeps none of them: the bounding
// set first, which takes CAP_SETPCAP, then the ambient, effective,
// permitted and inheritable sets. Before the filter, which refuses capset.
void dropCapabilities(ProcessSandbox::Outcome &out)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        out.notApplied << QStringLiteral("The process could not read its rights (%1).").arg(errnoText(errno));
        return;
    }
    constexpr int kSetPcap = CAP_SETPCAP;
    bool held = true;
    if (data[kSetPcap / 32].effective & (1U << (kSetPcap % 32))) {
        for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
            held = prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0 && held;
        }
    }
    // Kernels before 4.3 have no ambient set, and so nothing to clear.
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        held = false;
    }
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capset, &header, none) != 0) {
        held = false;
    }
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capget, &header, data) == 0) {
        for (const auto &set : data) {
            held = held && set.effective == 0 && set.permitted == 0 && set.inheritable == 0;
        }
    } else {
        held = false;
    }
    if (!held) {
        out.notApplied << QStringLiteral("The process could not give up its rights (%1).").arg(errnoText(errno));
    }
}

void applyLimits(const ProcessSandbox::Walls &walls, ProcessSandbox::Outcome &out)
{
#ifndef FW_SANITIZED
    if (walls.addressSpaceBytes > 0) {
        const rlimit limit{rlim_t(walls.addressSpaceBytes), rlim_t(walls.addressSpaceBytes)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            out.notApplied << QStringLiteral("Memory stays unbounded: the address space limit was refused (%1).")
                                  .arg(errnoText(errno));
        }
    }
#endif
    // No RLIMIT_NPROC here: in the user's own namespace the kernel counts
    // against it every process and thread of the user, not of this
    // process, and does not count root's. The parent sets it where the
    // process has a namespace of its own, or puts it in a pids group of its
    // own for root (prepare); the filter refuses every new process either
    // way.
    // No real-time scheduling or raised priority for its threads, whatever
    // the user may have (an audio group's real-time limit).
    for (const int resource : {RLIMIT_RTPRIO, RLIMIT_NICE}) {
        const rlimit none{0, 0};
        if (setrlimit(resource, &none) != 0) {
            out.notApplied
                << QStringLiteral("Scheduling stays open: the priority limit was refused (%1).").arg(errnoText(errno));
        }
    }
    if (walls.maxDescriptors > 0) {
        const rlimit limit{rlim_t(walls.maxDescriptors), rlim_t(walls.maxDescriptors)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            out.notApplied
                << QStringLiteral("Descriptors stay unbounded: the limit was refused (%1).").arg(errnoText(errno));
        }
    }
    if (walls.maxFileBytes > 0) {
        const rlimit limit{rlim_t(walls.maxFileBytes), rlim_t(walls.maxFileBytes)};
        if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            out.notApplied
                << QStringLiteral("Files stay unbounded: the size limit was refused (%1).").arg(errnoText(errno));
        }
    }
}

} // namespace

ProcessSandbox::Outcome ProcessSandbox::confine(const Walls &walls)
{
    Outcome out;
    // Both walls require it, and nothing run later may gain rights.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        out.notApplied << QStringLiteral("The process could not give up gaining rights (%1).").arg(errnoText(errno));
    }
    // The paths are read before any wall goes up.
    applyLimits(walls, out);
    applyLandlock(walls, out);
    dropCapabilities(out);
    // Before the main filter, which need not allow loading another.
    applyOlderLandlockFilter(out.landlockAbi, out);
    applySeccomp(qgetenv(kLogVariable) == "1", out);
    return out;
}

namespace {

// The child starts from nothing: of the program's environment it keeps only
// what the program needs to start the same way (its loader's and sanitizer
// runtime's settings), to draw offscreen and find fonts, and the locale.
// Anything else (passwords and keys in the environment among it) stays
// behind. FW_TEST_ variables are the suites' own.
bool keptVariable(const QString &name)
{
    static const QStringList kept{QStringLiteral("HOME"),
                                  QStringLiteral("LANG"),
                                  QStringLiteral("LANGUAGE"),
                                  QStringLiteral("LC_ALL"),
                                  QStringLiteral("LC_CTYPE"),
                                  QStringLiteral("LC_NUMERIC"),
                                  QStringLiteral("LC_TIME"),
                                  QStringLiteral("LC_COLLATE"),
                                  QStringLiteral("LC_MONETARY"),
                                  QStringLiteral("LC_MESSAGES"),
                                  QStringLiteral("LC_PAPER"),
                                  QStringLiteral("LC_NAME"),
                                  QStringLiteral("LC_ADDRESS"),
                                  QStringLiteral("LC_TELEPHONE"),
                                  QStringLiteral("LC_MEASUREMENT"),
                                  QStringLiteral("LC_IDENTIFICATION"),
                                  QStringLiteral("TZ"),
                                  QStringLiteral("XDG_CACHE_HOME"),
                                  QStringLiteral("XDG_DATA_DIRS"),
                                  QStringLiteral("XDG_CONFIG_DIRS"),
                                  QStringLiteral("FONTCONFIG_FILE"),
                                  QStringLiteral("FONTCONFIG_PATH"),
                                  QStringLiteral("QT_QUICK_BACKEND"),
                                  QStringLiteral("QML_DISABLE_DISK_CACHE"),
                                  QStringLiteral("LD_LIBRARY_PATH"),
                                  QStringLiteral("LD_PRELOAD"),
                                  QStringLiteral("ASAN_OPTIONS"),
                                  QStringLiteral("UBSAN_OPTIONS"),
                                  QStringLiteral("LSAN_OPTIONS"),
                                  QStringLiteral("TSAN_OPTIONS")};
    return kept.contains(name) || name.startsWith(QLatin1String("FW_TEST_"));
}

// Closes every descriptor above standard error but keep, or (closeOnExec)
// marks it to be closed when the process becomes another program. Safe
// between fork and exec: the kernel alone is called.
void allDescriptorsBut(int keep, bool closeOnExec)
{
    constexpr unsigned kCloexec = 1U << 2; // CLOSE_RANGE_CLOEXEC
    const auto range = [closeOnExec](unsigned first, unsigned last) {
        if (first > last || syscall(SYS_close_range, first, last, closeOnExec ? kCloexec : 0U) == 0) {
            return;
        }
        // Kernels before 5.11 (5.9 without the marking): one by one, up to
        // the descriptor bound.
        rlimit limit{};
        const unsigned bound
            = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? unsigned(limit.rlim_cur) : 65536U;
        for (unsigned fd = first; fd <= last && fd < bound; fd++) {
            if (closeOnExec) {
                fcntl(int(fd), F_SETFD, FD_CLOEXEC);
            } else {
                close(int(fd));
            }
        }
    };
    if (keep >= 3) {
        range(3, unsigned(keep) - 1);
        range(unsigned(keep) + 1, ~0U);
    } else {
        range(3, ~0U);
    }
}

// Writes text to a file of /proc/self between fork and exec: the kernel
// alone is called.
bool writeOwnProcFile(const char *path, const char *text, size_t length)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, text, length) == ssize_t(length);
    close(fd);
    return written;
}

// "<id> <id> 1" into buffer (at least 32 bytes); its length.
size_t sameIdLine(unsigned id, char *buffer)
{
    char digits[12];
    size_t n = 0;
    do {
        digits[n++] = char('0' + id % 10);
        id /= 10;
    } while (id != 0);
    size_t at = 0;
    for (int copy = 0; copy < 2; ++copy) {
        for (size_t i = n; i > 0; --i) {
            buffer[at++] = digits[i - 1];
        }
        buffer[at++] = ' ';
    }
    buffer[at++] = '1';
    buffer[at++] = '\n';
    return at;
}

// A user namespace of the child's own, its ids mapped to themselves, whose
// process limit the kernel counts for the child alone. Between fork and
// exec, where the child runs one thread. Where the kernel refuses a
// namespace (none for ordinary users, a security module's rule), the child
// runs on in the program's and the watch counts its threads.
void boundThreadsByKernel(unsigned uid, unsigned gid)
{
    if (uid == 0 || unshare(CLONE_NEWUSER) != 0) {
        return;
    }
    char line[32];
    writeOwnProcFile("/proc/self/setgroups", "deny", 4);
    writeOwnProcFile("/proc/self/uid_map", line, sameIdLine(uid, line));
    writeOwnProcFile("/proc/self/gid_map", line, sameIdLine(gid, line));
    const rlimit limit{rlim_t(ProcessSandbox::kMaxThreads), rlim_t(ProcessSandbox::kMaxThreads)};
    setrlimit(RLIMIT_NPROC, &limit);
}

} // namespace

int ProcessSandbox::kernelThreadBound(qint64 pid)
{
    // A pids group holds every task in it, root's too.
    if (const int grouped = PidsGroup::boundOf(pid); grouped > 0 && grouped <= kMaxThreads) {
        return grouped;
    }
    const QByteArray base = "/proc/" + QByteArray::number(pid);
    // Its own namespace: the limit is counted there for it alone.
    const auto nameOf = [](const QByteArray &link) {
        char name[64];
        const ssize_t n = ::readlink(link.constData(), name, sizeof name);
        return n > 0 ? QByteArray(name, int(n)) : QByteArray();
    };
    const QByteArray own = nameOf("/proc/self/ns/user");
    const QByteArray its = nameOf(base + "/ns/user");
    if (own.isEmpty() || its.isEmpty() || own == its) {
        return 0;
    }
    QFile status(QString::fromLatin1(base + "/status"));
    QFile limits(QString::fromLatin1(base + "/limits"));
    if (!status.open(QIODevice::ReadOnly) || !limits.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // Root's tasks are not held to the limit (its real id, as seen here).
    bool rooted = true;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Uid:")) {
            rooted = line.mid(4).simplified().split(' ').value(0) == "0";
        }
    }
    if (rooted) {
        return 0;
    }
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith("Max processes")) {
            bool ok = false;
            const int soft = line.mid(int(std::strlen("Max processes"))).simplified().split(' ').value(0).toInt(&ok);
            return ok && soft > 0 && soft <= kMaxThreads ? soft : 0;
        }
    }
    return 0;
}

void ProcessSandbox::prepare(QProcess &process, int keepDescriptor)
{
    QProcessEnvironment given = process.processEnvironment();
    if (given.isEmpty()) {
        given = QProcessEnvironment::systemEnvironment();
    }
    QProcessEnvironment env;
    for (const QString &name : given.keys()) {
        if (keptVariable(name)) {
            env.insert(name, given.value(name));
        }
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No code compiled to machine code from what the child runs: its
    // engine interprets.
    env.insert(QStringLiteral("QV4_FORCE_INTERPRETER"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_ENABLE_REGEXP_JIT"), QStringLiteral("0"));
    // The filter's log mode is the program's to ask for, never the child's
    // environment's own.
    const QString log = QString::fromLatin1(kLogVariable);
    env.remove(log);
    if (logsUnlistedCalls()) {
        env.insert(log, QStringLiteral("1"));
    }
    process.setProcessEnvironment(env);

    const pid_t parent = getpid();
    const unsigned uid = geteuid();
    const unsigned gid = getegid();
    // Root's threads no process limit counts: a group of its own bounds them
    // where one can be made. It goes with the process: once it was reaped,
    // and with the QProcess that holds it here.
    const std::shared_ptr<PidsGroup> group = uid == 0 ? PidsGroup::make(kMaxThreads) : nullptr;
    if (group) {
        QObject::connect(&process, &QProcess::finished, [held = std::weak_ptr<PidsGroup>(group)] {
            if (const auto g = held.lock()) {
                g->remove();
            }
        });
    }
    process.setChildProcessModifier([parent, keepDescriptor, uid, gid, group]() {
        // Out of the terminal's reach and gone with its parent; a parent
        // that ended before the death signal was set is no parent.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        if (group) {
            group->enter();
        }
        // Nothing the program inherited or opened without close-on-exec
        // crosses but the channel.
        allDescriptorsBut(keepDescriptor, true);
        boundThreadsByKernel(uid, gid);
    });
}

void ProcessSandbox::closeInherited(int keepDescriptor)
{
    allDescriptorsBut(keepDescriptor, false);
}

#else

QStringList ProcessSandbox::readOnlyPaths(const QString &, const QStringList &)
{
    return {};
}

ProcessSandbox::Outcome ProcessSandbox::confine(const Walls &)
{
    Outcome out;
    out.notApplied << QStringLiteral("This system offers no walls the program knows.");
    return out;
}

void ProcessSandbox::closeInherited(int)
{
}

int ProcessSandbox::kernelThreadBound(qint64)
{
    return 0;
}

void ProcessSandbox::prepare(QProcess &process, int)
{
    QProcessEnvironment env = process.processEnvironment();
    if (env.isEmpty()) {
        env = QProcessEnvironment::systemEnvironment();
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
}

#endif

bool ProcessSandbox::logsUnlistedCalls()
{
    return qgetenv(kLogVariable) == "1";
}
