// Loaded ahead of the C library into a program the suites start, so that
// the kernel's Landlock looks like the older version in FW_TEST_LANDLOCK_ABI:
// the version query answers it, and what a kernel of that version does not
// know (rights, rule types, scopes, flags) is refused with EINVAL as such a
// kernel refuses it. What it knows goes on to the real kernel.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>

struct ruleset_attr
{
    uint64_t handled_fs;
    uint64_t handled_net;
    uint64_t scoped;
};

static int fake_abi(void)
{
    const char *text = getenv("FW_TEST_LANDLOCK_ABI");
    return text && *text ? atoi(text) : 0;
}

// The file-system rights each version knows: 13 at first, then refer (2),
// truncate (3) and device ioctl (5).
static uint64_t known_fs(int abi)
{
    uint64_t bits = (1ULL << 13) - 1;
    if (abi >= 2) {
        bits |= 1ULL << 13;
    }
    if (abi >= 3) {
        bits |= 1ULL << 14;
    }
    if (abi >= 5) {
        bits |= 1ULL << 15;
    }
    return bits;
}

static long refuse(void)
{
    errno = EINVAL;
    return -1;
}

// Like the C library's own, it takes six arguments whatever the caller
// passed: past the registers' five the last lies in the caller's frame, a
// read the address checker would take for a fault of ours.
__attribute__((no_sanitize_address)) long syscall(long number, ...)
{
    static long (*real)(long, ...) = NULL;
    if (!real) {
        real = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    }
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; i++) {
        a[i] = va_arg(ap, long);
    }
    va_end(ap);
    const int abi = fake_abi();
    if (abi > 0 && number == SYS_landlock_create_ruleset) {
        const struct ruleset_attr *attr = (const struct ruleset_attr *)a[0];
        const size_t size = (size_t)a[1];
        const unsigned flags = (unsigned)a[2];
        if (flags == 1U /* the version */ && !attr && size == 0) {
            return abi;
        }
        if (flags != 0) {
            return refuse();
        }
        if (attr && size >= sizeof(uint64_t) && (attr->handled_fs & ~known_fs(abi))) {
            return refuse();
        }
        // The record was one field long before version 4 and two before 6:
        // a longer one must be zero past what the kernel knows.
        if (attr && size > offsetof(struct ruleset_attr, handled_net) && attr->handled_net && abi < 4) {
            return refuse();
        }
        if (attr && size > offsetof(struct ruleset_attr, scoped) && attr->scoped && abi < 6) {
            return refuse();
        }
    } else if (abi > 0 && number == SYS_landlock_add_rule) {
        // Network port rules came with version 4.
        if ((int)a[1] == 2 && abi < 4) {
            return refuse();
        }
    } else if (abi > 0 && number == SYS_landlock_restrict_self) {
        // Logging flags came with version 7, nothing newer is known here.
        const unsigned flags = (unsigned)a[1];
        if (flags && (abi < 7 || (flags & ~7U))) {
            return refuse();
        }
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
