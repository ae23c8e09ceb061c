// A library the suites load ahead of everything into the board-code process,
// so that code gone bad keeps more on disk than its folder shows: once the
// process's system call filter holds, a thread of its own tries the shape
// FW_TEST_FOLDER_ATTACK names, then makes "attack-done" in the folder.
//   shared, private  files of 8 MiB mapped one page (shared or private),
//                    closed and unlinked: held by the mapping alone
//   emptied          folders that each held 50,000 long names, emptied
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static char gFolder[512];
static char gMode[32];
static int gRan;

// The folder is the process's last argument, read before any wall.
__attribute__((constructor)) static void beforeTheWalls(void)
{
    const char *mode = getenv("FW_TEST_FOLDER_ATTACK");
    if (!mode) {
        return;
    }
    snprintf(gMode, sizeof gMode, "%s", mode);
    char args[4096];
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? 0 : read(fd, args, sizeof args - 1);
    if (fd >= 0) {
        close(fd);
    }
    if (n <= 0) {
        return;
    }
    args[n] = 0;
    const char *last = args;
    for (const char *at = args; at < args + n; at += strlen(at) + 1) {
        last = at;
    }
    if (strlen(last) < sizeof gFolder) {
        memcpy(gFolder, last, strlen(last) + 1);
    }
}

static void mapped(int shared)
{
    for (int i = 0; i < 12; ++i) {
        char path[600];
        snprintf(path, sizeof path, "%.500s/kept%d.bin", gFolder, i);
        const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ftruncate(fd, 8 << 20) != 0 || pwrite(fd, "x", 1, 0) != 1) {
            return;
        }
        void *page = mmap(NULL, 4096, PROT_READ | (shared ? PROT_WRITE : 0), shared ? MAP_SHARED : MAP_PRIVATE, fd, 0);
        close(fd);
        if (page == MAP_FAILED) {
            return;
        }
        unlink(path);
    }
}

static void emptied(void)
{
    char name[256];
    memset(name, 'n', 250);
    name[250] = 0;
    for (int d = 0; d < 6; ++d) {
        char dir[600];
        snprintf(dir, sizeof dir, "%.500s/emptied%d", gFolder, d);
        mkdir(dir, 0700);
        const int dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) {
            return;
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 50000; ++i) {
                snprintf(name, sizeof name, "%06d", i);
                name[6] = 'n';
                if (pass == 0) {
                    const int fd = openat(dirFd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                    if (fd >= 0) {
                        close(fd);
                    }
                } else {
                    unlinkat(dirFd, name, 0);
                }
                // Pauses, so that the processor's bound is not what ends it.
                if (i % 200 == 0) {
                    usleep(2000);
                }
            }
        }
        close(dirFd);
    }
}

static void *attack(void *unused)
{
    (void)unused;
    if (strcmp(gMode, "emptied") == 0) {
        emptied();
    } else {
        mapped(strcmp(gMode, "shared") == 0);
    }
    char done[600];
    snprintf(done, sizeof done, "%.500s/attack-done", gFolder);
    const int fd = open(done, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
    }
    return NULL;
}

static int filtered(void)
{
    char status[4096];
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? 0 : read(fd, status, sizeof status - 1);
    if (fd >= 0) {
        close(fd);
    }
    status[n > 0 ? n : 0] = 0;
    return strstr(status, "\nSeccomp:\t2\n") != NULL;
}

ssize_t sendmsg(int fd, const struct msghdr *msg, int flags)
{
    static ssize_t (*next)(int, const struct msghdr *, int);
    if (!next) {
        next = (ssize_t(*)(int, const struct msghdr *, int))dlsym(RTLD_NEXT, "sendmsg");
    }
    if (gFolder[0] && !gRan && filtered()) {
        gRan = 1;
        pthread_t thread;
        pthread_create(&thread, NULL, attack, NULL);
    }
    return next(fd, msg, flags);
}
