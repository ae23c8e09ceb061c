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

#include <initializer_list>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <linux/sockios.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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
// the program and every library it loaded, by name. A program unpacked among
// the user's files (a download folder) is granted these, never the folder.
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
    // The program's own libraries that it loads later, and Qt's settings
    // beside it.
    const QFileInfo info(program);
    for (const QFileInfo &file :
         QDir(info.absolutePath())
             .entryInfoList({info.fileName() + QLatin1Char('*'), QStringLiteral("qt.conf")}, QDir::Files)) {
        if (!files.contains(file.absoluteFilePath())) {
            files << file.absoluteFilePath();
        }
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
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString own = QFileInfo(program).absolutePath();
    QStringList paths;
    if (isSystemPath(own)) {
        paths << own;
    } else {
        paths << ownFiles(program);
    }
    for (const QLibraryInfo::LibraryPath p :
         {QLibraryInfo::LibrariesPath, QLibraryInfo::PluginsPath, QLibraryInfo::QmlImportsPath, QLibraryInfo::DataPath,
          QLibraryInfo::ArchDataPath, QLibraryInfo::TranslationsPath}) {
        const QString path = QLibraryInfo::path(p);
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
        if (!addRule(fd, walls.readWriteFolder, attr.handledFs, &missing) || missing) {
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

// What kernels before a Landlock version cannot wall, refused by a filter
// of its own ahead of the main one: truncating by path and opening a
// read-only file to truncate it (before 3), device ioctl (before 5), and
// signals through a file's owner and abstract sockets (before 6). Raw BPF,
// as "refuse all but these" cannot be said in rules under an allowing
// default. Calls of another processor mode meet the main filter.
class OlderLandlockFilter
{
public:
    explicit OlderLandlockFilter(int abi)
    {
        mProg.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
        mProg.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNativeArch, 1, 0));
        mProg.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        if (abi < 3) {
            refuseCall(SYS_truncate, EPERM);
#ifdef SYS_openat2
            // The flags of openat2 are out of the filter's sight.
            refuseCall(SYS_openat2, ENOSYS);
#endif
            // Read-only access with O_TRUNC truncates what may only be read.
            refuseMasked(SYS_openat, 2, O_ACCMODE | O_TRUNC, O_RDONLY | O_TRUNC, EACCES);
#ifdef SYS_open
            refuseMasked(SYS_open, 1, O_ACCMODE | O_TRUNC, O_RDONLY | O_TRUNC, EACCES);
#endif
        }
        if (abi < 5) {
            // What an ioctl on a file, a pipe or the channel needs; no
            // device's own requests.
            onlyValues(SYS_ioctl, 1, {FIOCLEX, FIONCLEX, FIONBIO, FIONREAD, FIOQSIZE, FIGETBSZ, TCGETS, TIOCGWINSZ},
                       EACCES);
        } else if (abi < 6) {
            refuseValues(SYS_ioctl, 1, {FIOSETOWN, SIOCSPGRP, TIOCSPGRP}, EPERM);
        }
        if (abi < 6) {
            refuseValues(SYS_fcntl, 1, {F_SETOWN, F_SETOWN_EX, F_SETSIG}, EPERM);
            refuseValues(SYS_socket, 0, {AF_UNIX}, EPERM);
            refuseCall(SYS_connect, EPERM);
            refuseCall(SYS_bind, EPERM);
        }
        mProg.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }

    bool needed() const
    {
        return mRules > 0;
    }

    // False with errno when the kernel refused it.
    bool load() const
    {
        const sock_fprog prog{static_cast<unsigned short>(mProg.size()), const_cast<sock_filter *>(mProg.data())};
        if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &prog) == 0) {
            return true;
        }
        return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0U, &prog) == 0;
    }

private:
#if defined(__x86_64__)
    static constexpr std::uint32_t kNativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    static constexpr std::uint32_t kNativeArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
    static constexpr std::uint32_t kNativeArch = AUDIT_ARCH_I386;
#else
#error "No seccomp architecture for this processor"
#endif

    static std::uint32_t argLow(int arg)
    {
        return std::uint32_t(offsetof(seccomp_data, args) + 8 * arg);
    }
    static sock_filter refusal(int error)
    {
        return BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | std::uint32_t(error));
    }

    // One call's block: skipped whole unless the call is nr.
    void block(long nr, const std::vector<sock_filter> &body)
    {
        mProg.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        mProg.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(nr), 0, std::uint8_t(body.size())));
        mProg.insert(mProg.end(), body.begin(), body.end());
        mRules++;
    }
    void refuseCall(long nr, int error)
    {
        block(nr, {refusal(error)});
    }
    void refuseMasked(long nr, int arg, std::uint32_t mask, std::uint32_t value, int error)
    {
        block(nr,
              {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(arg)), BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask),
               BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1), refusal(error),
               BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)});
    }
    void refuseValues(long nr, int arg, std::initializer_list<unsigned long> values, int error)
    {
        std::vector<sock_filter> body{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(arg))};
        for (const unsigned long v : values) {
            body.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(v), 0, 1));
            body.push_back(refusal(error));
        }
        body.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        block(nr, body);
    }
    void onlyValues(long nr, int arg, std::initializer_list<unsigned long> values, int error)
    {
        std::vector<sock_filter> body{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(arg))};
        for (const unsigned long v : values) {
            body.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(v), 0, 1));
            body.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        }
        body.push_back(refusal(error));
        block(nr, body);
    }

    std::vector<sock_filter> mProg;
    int mRules = 0;
};

void applyOlderLandlockFilter(int landlockAbi, ProcessSandbox::Outcome &out)
{
    const OlderLandlockFilter filter(landlockAbi);
    if (filter.needed() && !filter.load()) {
        out.notApplied << QStringLiteral("System calls stay open: what this kernel's Landlock cannot wall could not "
                                         "be refused (%1).")
                              .arg(errnoText(errno));
    }
}

// Calls refused with EPERM. Qt's needs do not fit an allow-list that stays
// right across its versions and the C library's, so the filter refuses what
// reaches beyond the process: sockets, other programs, other processes, the
// kernel's own machinery.
const char *const kRefusedCalls[] = {
    // No connection out, no server, no pair; io_uring makes sockets and
    // opens files without the other calls.
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4", "socketcall", "io_uring_setup",
    "io_uring_enter", "io_uring_register",
    // No other program runs in its place.
    "execve", "execveat", "uselib",
    // No other process is traced, read, written or compared.
    "ptrace", "process_vm_readv", "process_vm_writev", "kcmp", "pidfd_getfd",
    // No new namespaces, mounts or roots.
    "unshare", "setns", "mount", "umount", "umount2", "pivot_root", "chroot", "fsopen", "fsconfig", "fsmount", "fspick",
    "move_mount", "open_tree", "mount_setattr",
    // None of the kernel's programs, keys, counters or modules.
    "bpf", "perf_event_open", "userfaultfd", "keyctl", "add_key", "request_key", "init_module", "finit_module",
    "delete_module", "kexec_load", "kexec_file_load",
    // Nothing of the machine as a whole.
    "reboot", "swapon", "swapoff", "acct", "quotactl", "quotactl_fd", "settimeofday", "clock_settime", "clock_adjtime",
    "adjtimex", "iopl", "ioperm", "vhangup", "syslog", "lookup_dcookie",
    // Files opened by handle skip the path walls.
    "name_to_handle_at", "open_by_handle_at"};

bool applySeccomp(int landlockAbi, ProcessSandbox::Outcome &out)
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (!ctx) {
        out.notApplied << QStringLiteral("System calls stay open: no system call filter could be made.");
        return false;
    }
    // Calls of another processor mode have other numbers: not one of them.
    bool built = seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
    seccomp_attr_set(ctx, SCMP_FLTATR_CTL_NNP, 0);
    const auto refuse = [&](int nr, int error, unsigned count, const scmp_arg_cmp *args) {
        // A call this processor does not have is no gap.
        if (nr < 0) {
            return;
        }
        built = seccomp_rule_add_array(ctx, SCMP_ACT_ERRNO(error), nr, count, args) == 0 && built;
    };
    for (const char *name : kRefusedCalls) {
        refuse(seccomp_syscall_resolve_name(name), EPERM, 0, nullptr);
    }
    // Kernels before Landlock version 3 do not wall truncating by path.
    if (landlockAbi < 3) {
        refuse(SCMP_SYS(truncate), EPERM, 0, nullptr);
    }
    // New threads and children come through clone; its namespace flags
    // are refused. clone3 hides its flags from the filter: the C library
    // falls back to clone when told there is none.
    refuse(SCMP_SYS(clone3), ENOSYS, 0, nullptr);
    for (const scmp_datum_t flag :
         {CLONE_NEWUSER, CLONE_NEWNS, CLONE_NEWNET, CLONE_NEWPID, CLONE_NEWIPC, CLONE_NEWUTS, CLONE_NEWCGROUP}) {
        const scmp_arg_cmp cmp = SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag);
        refuse(SCMP_SYS(clone), EPERM, 1, &cmp);
    }
    // Signals and limits for this process alone: on kernels before Landlock
    // version 6 nothing else keeps it from ending or starving the user's
    // other processes (kill(-1, ...) among them). The C library signals
    // its own threads through tgkill with its own process number, and sets
    // its own limits with prlimit64 on process 0.
    const pid_t self = getpid();
    for (const int call : {SCMP_SYS(kill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo), SCMP_SYS(rt_tgsigqueueinfo),
                           SCMP_SYS(pidfd_open)}) {
        const scmp_arg_cmp cmp = SCMP_A0_32(SCMP_CMP_NE, scmp_datum_t(self));
        refuse(call, EPERM, 1, &cmp);
    }
    refuse(SCMP_SYS(tkill), EPERM, 0, nullptr);
    refuse(SCMP_SYS(process_madvise), EPERM, 0, nullptr);
    {
        const scmp_arg_cmp cmp = SCMP_A0_32(SCMP_CMP_NE, 0);
        refuse(SCMP_SYS(prlimit64), EPERM, 1, &cmp);
    }
    // No keys typed into a terminal the process inherited.
    for (const scmp_datum_t request : {scmp_datum_t(TIOCSTI), scmp_datum_t(TIOCLINUX)}) {
        const scmp_arg_cmp cmp = SCMP_A1_32(SCMP_CMP_EQ, request);
        refuse(SCMP_SYS(ioctl), EPERM, 1, &cmp);
    }
    if (!built) {
        seccomp_release(ctx);
        out.notApplied << QStringLiteral("System calls stay open: the system call filter could not be built.");
        return false;
    }
    seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1);
    int done = seccomp_load(ctx);
    if (done != 0) {
        const int error = -done;
        seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 0);
        done = seccomp_load(ctx);
        if (done == 0) {
            out.notApplied << QStringLiteral("System calls stay open to threads started before the filter (%1).")
                                  .arg(errnoText(error));
        }
    }
    seccomp_release(ctx);
    if (done != 0) {
        out.notApplied
            << QStringLiteral("System calls stay open: the system call filter was refused (%1).").arg(errnoText(-done));
        return false;
    }
    return true;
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
    if (walls.maxDescriptors > 0) {
        const rlimit limit{rlim_t(walls.maxDescriptors), rlim_t(walls.maxDescriptors)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            out.notApplied
                << QStringLiteral("Descriptors stay unbounded: the limit was refused (%1).").arg(errnoText(errno));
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
    // Before the main filter, which need not allow loading another.
    applyOlderLandlockFilter(out.landlockAbi, out);
    applySeccomp(out.landlockAbi, out);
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

} // namespace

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
    process.setProcessEnvironment(env);

    const pid_t parent = getpid();
    process.setChildProcessModifier([parent, keepDescriptor]() {
        // Out of the terminal's reach and gone with its parent; a parent
        // that ended before the death signal was set is no parent.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        // Nothing the program inherited or opened without close-on-exec
        // crosses but the channel.
        allDescriptorsBut(keepDescriptor, true);
    });
}

void ProcessSandbox::closeInherited(int keepDescriptor)
{
    allDescriptorsBut(keepDescriptor, false);
}

#else

ProcessSandbox::Outcome ProcessSandbox::confine(const Walls &)
{
    Outcome out;
    out.notApplied << QStringLiteral("This system offers no walls the program knows.");
    return out;
}

void ProcessSandbox::closeInherited(int)
{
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
