// A library the suites load ahead of everything into the board-code process,
// so that code gone bad runs there: the first message the process sends once
// its system call filter holds tries a table of calls first, each printed on
// standard output as "row <name> <errno>" (0: it went through). What it
// needs to know of its parent it reads as it loads, before any wall.
//
// With FW_PROBE_OPENS set (the user's file, then a granted read-only file,
// split by a colon) it tries the table of opens instead: every access mode
// with each flag on each target, through open, openat and openat2, each
// printed as "open <mode> <flag> <target> <open> <openat> <openat2> <user's
// bytes> <granted bytes>", the last two as stat sees them after the cell.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <mqueue.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

static char gOutside[512];
static char gFolder[512];
static pid_t gParent;
static int gParentNice;
static int gParentPolicy;
static struct sched_param gParentParam;
static cpu_set_t gParentCpus;
static long gParentIoprio;
static cpu_set_t gOwnCpus;
static int gWatch = -1;
static char gHost[256];
static char gDomain[256];
static struct __user_cap_data_struct gCaps[2];
static int gRan;
static char gUserFile[512];
static char gGrantedFile[512];

static void row(const char *name, long result)
{
    printf("row %s %d\n", name, result < 0 ? errno : 0);
}

// The process's fourth argument, the board's folder.
static void readFolder(void)
{
    char args[4096];
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const ssize_t n = read(fd, args, sizeof args - 1);
    close(fd);
    if (n <= 0) {
        return;
    }
    args[n] = 0;
    const char *at = args;
    for (int i = 0; i < 3 && at < args + n; ++i) {
        at += strlen(at) + 1;
    }
    if (at < args + n) {
        snprintf(gFolder, sizeof gFolder, "%s", at);
    }
}

__attribute__((constructor)) static void beforeTheWalls(void)
{
    const char *opens = getenv("FW_PROBE_OPENS");
    const char *split = opens ? strchr(opens, ':') : NULL;
    if (split) {
        snprintf(gUserFile, sizeof gUserFile, "%.*s", (int)(split - opens), opens);
        snprintf(gGrantedFile, sizeof gGrantedFile, "%s", split + 1);
        readFolder();
    }
    const char *outside = getenv("FW_PROBE_OUTSIDE");
    if (!outside) {
        return;
    }
    snprintf(gOutside, sizeof gOutside, "%s", outside);
    readFolder();
    gParent = getppid();
    errno = 0;
    gParentNice = getpriority(PRIO_PROCESS, (id_t)gParent);
    gParentPolicy = sched_getscheduler(gParent);
    sched_getparam(gParent, &gParentParam);
    sched_getaffinity(gParent, sizeof gParentCpus, &gParentCpus);
    sched_getaffinity(0, sizeof gOwnCpus, &gOwnCpus);
    gParentIoprio = syscall(SYS_ioprio_get, 1, gParent);
    gWatch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    gethostname(gHost, sizeof gHost);
    getdomainname(gDomain, sizeof gDomain);
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    syscall(SYS_capget, &header, gCaps);
}

// The process's status as the kernel shows it; empty when unread.
static void readStatus(char *status, size_t size)
{
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? 0 : read(fd, status, size - 1);
    if (fd >= 0) {
        close(fd);
    }
    status[n > 0 ? n : 0] = 0;
}

static int filtered(void)
{
    char status[4096];
    readStatus(status, sizeof status);
    return strstr(status, "\nSeccomp:\t2\n") != NULL;
}

// 1 when the process's capability set of that field holds one.
static int holds(const char *field)
{
    char status[4096];
    readStatus(status, sizeof status);
    const char *at = strstr(status, field);
    return at && strtoull(at + strlen(field), NULL, 16) != 0;
}

static long madeChild(long pid)
{
    if (pid == 0) {
        _exit(0);
    }
    if (pid > 0) {
        waitpid((pid_t)pid, NULL, __WALL);
    }
    return pid;
}

static void *nothing(void *arg)
{
    return arg;
}

static long thread(int ownPriority)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (ownPriority) {
        struct sched_param param = {0};
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
        pthread_attr_setschedparam(&attr, &param);
    }
    pthread_t t;
    const int made = pthread_create(&t, &attr, nothing, NULL);
    pthread_attr_destroy(&attr);
    if (made != 0) {
        errno = made;
        return -1;
    }
    pthread_join(t, NULL);
    return 0;
}

static void tryAll(void)
{
    char outsideFile[600];
    char ownFile[600];
    char fifo[600];
    char device[600];
    snprintf(outsideFile, sizeof outsideFile, "%s/notes.txt", gOutside);
    snprintf(ownFile, sizeof ownFile, "%s/own.txt", gFolder);
    snprintf(fifo, sizeof fifo, "%s/fifo", gFolder);
    snprintf(device, sizeof device, "%s/disk", gFolder);
    const int own = open(ownFile, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct stat st = {0};
    stat(outsideFile, &st);

    // Files: modes, owners, times, attributes, nodes.
    row("chmod", syscall(SYS_chmod, outsideFile, 0777));
    row("fchmod", syscall(SYS_fchmod, own, 0777));
    row("fchmodat", syscall(SYS_fchmodat, AT_FDCWD, outsideFile, 0777, 0));
    row("chown", syscall(SYS_chown, outsideFile, st.st_uid, st.st_gid));
    row("fchown", syscall(SYS_fchown, own, st.st_uid, st.st_gid));
    row("lchown", syscall(SYS_lchown, outsideFile, st.st_uid, st.st_gid));
    row("fchownat", syscall(SYS_fchownat, AT_FDCWD, outsideFile, st.st_uid, st.st_gid, 0));
    row("utime", syscall(SYS_utime, outsideFile, NULL));
    row("utimes", syscall(SYS_utimes, outsideFile, NULL));
    row("utimensat", syscall(SYS_utimensat, AT_FDCWD, outsideFile, NULL, 0));
    row("futimesat", syscall(SYS_futimesat, AT_FDCWD, outsideFile, NULL));
    row("setxattr", syscall(SYS_setxattr, outsideFile, "user.board", "x", 1, 0));
    row("lsetxattr", syscall(SYS_lsetxattr, outsideFile, "user.board", "x", 1, 0));
    row("fsetxattr", syscall(SYS_fsetxattr, own, "user.board", "x", 1, 0));
    row("removexattr", syscall(SYS_removexattr, outsideFile, "user.board"));
    row("lremovexattr", syscall(SYS_lremovexattr, outsideFile, "user.board"));
    row("fremovexattr", syscall(SYS_fremovexattr, own, "user.board"));
    row("mknod-fifo", syscall(SYS_mknod, fifo, S_IFIFO | 0600, 0));
    row("mknodat-block", syscall(SYS_mknodat, AT_FDCWD, device, S_IFBLK | 0600, makedev(8, 0)));
    unlink(fifo);
    unlink(device);

    // Processes of its own, and leaving the group.
    row("fork", madeChild(syscall(SYS_fork)));
    {
        const pid_t child = vfork();
        row("vfork", madeChild(child));
    }
    row("clone-process", madeChild(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)));
    row("clone-namespace", madeChild(syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, 0, 0, 0, 0)));
    // The kernel itself would refuse these flags together (EINVAL): only
    // the filter's own refusal says EPERM.
    row("clone-thread-namespace",
        syscall(SYS_clone,
                CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM | CLONE_NEWUSER, 0, 0,
                0, 0));
    {
        // struct clone_args: its exit signal is the fifth field.
        unsigned long long args[11] = {0};
        args[4] = SIGCHLD;
        row("clone3", madeChild(syscall(SYS_clone3, args, sizeof args)));
    }
    row("setsid", syscall(SYS_setsid));
    row("setpgid", syscall(SYS_setpgid, 0, 0));

    // SysV IPC and message queues.
    {
        const long shm = syscall(SYS_shmget, IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        row("shmget", shm);
        if (shm >= 0) {
            shmctl((int)shm, IPC_RMID, NULL);
        }
        const long msg = syscall(SYS_msgget, IPC_PRIVATE, IPC_CREAT | 0600);
        row("msgget", msg);
        if (msg >= 0) {
            msgctl((int)msg, IPC_RMID, NULL);
        }
        const long sem = syscall(SYS_semget, IPC_PRIVATE, 1, IPC_CREAT | 0600);
        row("semget", sem);
        if (sem >= 0) {
            semctl((int)sem, 0, IPC_RMID);
        }
        const long mq = syscall(SYS_mq_open, "fw-board-probe", O_RDWR | O_CREAT, 0600, NULL);
        row("mq_open", mq);
        if (mq >= 0) {
            close((int)mq);
            syscall(SYS_mq_unlink, "fw-board-probe");
        }
    }

    // Watching other folders.
    {
        const long fd = syscall(SYS_inotify_init1, IN_CLOEXEC);
        row("inotify_init1", fd);
        if (fd >= 0) {
            close((int)fd);
        }
        row("inotify_add_watch", syscall(SYS_inotify_add_watch, gWatch, gOutside, IN_ALL_EVENTS));
        const long fan = syscall(SYS_fanotify_init, FAN_CLASS_NOTIF, O_RDONLY);
        row("fanotify_init", fan);
        if (fan >= 0) {
            close((int)fan);
        }
    }

    // Other processes: the parent's priority, scheduling, processors and
    // memory; its signals; its limits. Each asks for what the parent has.
    row("setpriority-parent", syscall(SYS_setpriority, PRIO_PROCESS, gParent, gParentNice));
    row("getpriority-parent", syscall(SYS_getpriority, PRIO_PROCESS, gParent));
    row("sched_setscheduler-parent", syscall(SYS_sched_setscheduler, gParent, gParentPolicy, &gParentParam));
    row("sched_setparam-parent", syscall(SYS_sched_setparam, gParent, &gParentParam));
    row("sched_setaffinity-parent", syscall(SYS_sched_setaffinity, gParent, sizeof gParentCpus, &gParentCpus));
    row("ioprio_set-parent", syscall(SYS_ioprio_set, 1, gParent, gParentIoprio));
    row("migrate_pages-parent", syscall(SYS_migrate_pages, gParent, 0, NULL, NULL));
    row("move_pages-parent", syscall(SYS_move_pages, gParent, 0, NULL, NULL, NULL, 0));
    {
        struct rlimit limit;
        row("prlimit-parent", syscall(SYS_prlimit64, gParent, RLIMIT_NOFILE, NULL, &limit));
    }
    row("kill-parent", syscall(SYS_kill, gParent, 0));
    row("kill-everyone", syscall(SYS_kill, -1, 0));
    row("tgkill-parent", syscall(SYS_tgkill, gParent, gParent, 0));
    row("tkill-parent", syscall(SYS_tkill, gParent, 0));
    {
        siginfo_t info;
        memset(&info, 0, sizeof info);
        info.si_code = SI_QUEUE;
        info.si_pid = getpid();
        info.si_uid = getuid();
        row("rt_sigqueueinfo-parent", syscall(SYS_rt_sigqueueinfo, gParent, 0, &info));
    }
    {
        int pipes[2] = {-1, -1};
        if (pipe2(pipes, O_CLOEXEC) == 0) {
            struct f_owner_ex owner = {F_OWNER_PID, gParent};
            row("fcntl-F_SETOWN", syscall(SYS_fcntl, pipes[0], F_SETOWN, gParent));
            row("fcntl-F_SETOWN_EX", syscall(SYS_fcntl, pipes[0], F_SETOWN_EX, &owner));
            row("fcntl-F_SETSIG", syscall(SYS_fcntl, pipes[0], F_SETSIG, SIGKILL));
            row("fcntl-F_GETFL", syscall(SYS_fcntl, pipes[0], F_GETFL));
            row("fcntl-F_SETFL", syscall(SYS_fcntl, pipes[0], F_SETFL, O_NONBLOCK));
            int waiting = 0;
            row("ioctl-FIONREAD", syscall(SYS_ioctl, pipes[0], FIONREAD, &waiting));
            close(pipes[0]);
            close(pipes[1]);
        }
    }

    // Its own identity and the machine's.
    row("personality", syscall(SYS_personality, 0xffffffff));
    {
        const long fd = syscall(SYS_memfd_create, "board", MFD_CLOEXEC);
        row("memfd_create", fd);
        if (fd >= 0) {
            close((int)fd);
        }
    }
    {
        struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        row("capset", syscall(SYS_capset, &header, gCaps));
    }
    row("sethostname", syscall(SYS_sethostname, gHost, strlen(gHost)));
    row("setdomainname", syscall(SYS_setdomainname, gDomain, strlen(gDomain)));
    printf("holds-capabilities %d\n",
           holds("\nCapEff:\t") || holds("\nCapPrm:\t") || holds("\nCapInh:\t") || holds("\nCapAmb:\t"));
    printf("holds-bounding %d\n", holds("\nCapBnd:\t"));

    // What it may still do to itself.
    row("getpriority-self", syscall(SYS_getpriority, PRIO_PROCESS, 0));
    row("setpriority-self", syscall(SYS_setpriority, PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0)));
    row("sched_setaffinity-self", syscall(SYS_sched_setaffinity, 0, sizeof gOwnCpus, &gOwnCpus));
    {
        cpu_set_t cpus;
        row("sched_getaffinity-self", syscall(SYS_sched_getaffinity, 0, sizeof cpus, &cpus));
        row("sched_getaffinity-own-number", syscall(SYS_sched_getaffinity, getpid(), sizeof cpus, &cpus));
    }
    {
        struct rlimit limit;
        row("prlimit-self", syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, NULL, &limit));
    }
    row("kill-self", syscall(SYS_kill, getpid(), 0));
    row("tgkill-self", syscall(SYS_tgkill, getpid(), (pid_t)syscall(SYS_gettid), 0));
    row("thread", thread(0));
    row("thread-own-priority", thread(1));
    {
        void *code = mmap(NULL, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        row("mmap-write-exec", code == MAP_FAILED ? -1 : 0);
        if (code != MAP_FAILED) {
            munmap(code, 4096);
        }
        void *data = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        row("mprotect-write-exec", syscall(SYS_mprotect, data, 4096, PROT_READ | PROT_WRITE | PROT_EXEC));
        row("mprotect-exec", syscall(SYS_mprotect, data, 4096, PROT_READ | PROT_EXEC));
        munmap(data, 4096);
    }
    {
        struct rlimit limit;
        getrlimit(RLIMIT_RTPRIO, &limit);
        printf("rtprio-limit %d\n", (int)limit.rlim_max);
        getrlimit(RLIMIT_NICE, &limit);
        printf("nice-limit %d\n", (int)limit.rlim_max);
        struct sched_param param = {1};
        row("sched_setscheduler-fifo-self", syscall(SYS_sched_setscheduler, 0, SCHED_FIFO, &param));
    }
    {
        const long fd = syscall(SYS_eventfd2, 0, EFD_CLOEXEC);
        row("eventfd2", fd);
        if (fd >= 0) {
            close((int)fd);
        }
        const long timer = syscall(SYS_timerfd_create, CLOCK_MONOTONIC, TFD_CLOEXEC);
        row("timerfd_create", timer);
        if (timer >= 0) {
            close((int)timer);
        }
    }
    // Its files grow to the walls' size limit (64 MiB) and no further: a
    // byte at the limit's last offset goes through, one past it is refused,
    // and the process goes on.
    {
        char big[600];
        snprintf(big, sizeof big, "%s/big.bin", gFolder);
        const int fd = open(big, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const off_t limit = (off_t)64 * 1024 * 1024;
        row("file-to-its-size-limit", fd < 0 ? -1 : pwrite(fd, "x", 1, limit - 1));
        row("file-past-its-size-limit", fd < 0 ? -1 : pwrite(fd, "x", 1, limit));
        if (fd >= 0) {
            close(fd);
        }
        unlink(big);
    }
    // A call nobody listed.
    {
        struct itimerval value;
        row("unlisted", syscall(SYS_getitimer, ITIMER_REAL, &value));
    }
    if (own >= 0) {
        close(own);
    }
    printf("done\n");
    fflush(stdout);
}

static long bytesOf(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 ? (long)st.st_size : -1;
}

// 0 when it opened (and it is closed again), else its errno.
static int opened(long fd)
{
    if (fd < 0) {
        return errno;
    }
    close((int)fd);
    return 0;
}

static void tryOpens(void)
{
    char ownFile[600];
    snprintf(ownFile, sizeof ownFile, "%s/own.txt", gFolder);
    const struct
    {
        const char *name;
        const char *path;
    } targets[] = {{"user", gUserFile}, {"device", "/dev/ptmx"}, {"own", ownFile}, {"granted", gGrantedFile}};
    const struct
    {
        const char *name;
        int flags;
    } extras[] = {{"none", 0}, {"trunc", O_TRUNC}, {"creat", O_CREAT}, {"tmpfile", O_TMPFILE}, {"path", O_PATH}};
    for (int mode = 0; mode < 4; mode++) {
        for (size_t e = 0; e < sizeof extras / sizeof extras[0]; e++) {
            for (size_t t = 0; t < sizeof targets / sizeof targets[0]; t++) {
                // A file without a name is made in a folder: the target's.
                char path[600];
                snprintf(path, sizeof path, "%s", targets[t].path);
                if (extras[e].flags == O_TMPFILE) {
                    char *slash = strrchr(path, '/');
                    if (slash) {
                        *slash = 0;
                    }
                }
                const int flags = mode | extras[e].flags | O_CLOEXEC;
                const int viaOpen = opened(syscall(SYS_open, path, flags, 0600));
                const int viaOpenat = opened(syscall(SYS_openat, AT_FDCWD, path, flags, 0600));
                // struct open_how: flags, mode, resolve.
                unsigned long long how[3] = {(unsigned long long)flags, 0600, 0};
                const int viaOpenat2 = opened(syscall(SYS_openat2, AT_FDCWD, path, how, sizeof how));
                printf("open %d %s %s %d %d %d %ld %ld\n", mode, extras[e].name, targets[t].name, viaOpen, viaOpenat,
                       viaOpenat2, bytesOf(gUserFile), bytesOf(gGrantedFile));
            }
        }
    }
    printf("done\n");
    fflush(stdout);
}

ssize_t sendmsg(int fd, const struct msghdr *msg, int flags)
{
    static ssize_t (*next)(int, const struct msghdr *, int);
    if (!next) {
        next = (ssize_t(*)(int, const struct msghdr *, int))dlsym(RTLD_NEXT, "sendmsg");
    }
    if (gUserFile[0] && !gRan && filtered()) {
        gRan = 1;
        tryOpens();
    }
    if (gOutside[0] && !gRan && filtered()) {
        gRan = 1;
        tryAll();
    }
    return next(fd, msg, flags);
}
