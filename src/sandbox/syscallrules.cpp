/*
 * Collects system call rules in a libseccomp context and loads them into the kernel. Failures
 * while building gather in mBuilt, which load() does not consult; load() returns 0 or a positive
 * errno value.
 */
#include "syscallrules.h"

#include <cerrno>
#include <vector>

SyscallRules::SyscallRules(std::uint32_t defaultAction)
    : mCtx(seccomp_init(defaultAction))
{
    mBuilt = mCtx != nullptr;
    if (mCtx) {
        mBuilt = seccomp_attr_set(mCtx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
        // The process sets no-new-privileges itself, before any wall.
        seccomp_attr_set(mCtx, SCMP_FLTATR_CTL_NNP, 0);
    }
}

SyscallRules::~SyscallRules()
{
    if (mCtx) {
        seccomp_release(mCtx);
    }
}

void SyscallRules::add(std::uint32_t action, int nr, std::initializer_list<scmp_arg_cmp> args)
{
    // A name the library cannot resolve comes as a negative number and is skipped, leaving mBuilt
    // as it was.
    if (nr < 0 || !mCtx) {
        return;
    }
    const std::vector<scmp_arg_cmp> list(args);
    mBuilt = seccomp_rule_add_array(mCtx, action, nr, unsigned(list.size()), list.data()) == 0 && mBuilt;
}

void SyscallRules::add(std::uint32_t action, const char *name, std::initializer_list<scmp_arg_cmp> args)
{
    add(action, seccomp_syscall_resolve_name(name), args);
}

int SyscallRules::load()
{
    if (!mCtx) {
        return ENOMEM;
    }
    seccomp_attr_set(mCtx, SCMP_FLTATR_CTL_TSYNC, 1);
    int done = seccomp_load(mCtx);
    // If the filter cannot be put on all threads together, the error is kept and the calling
    // thread alone gets it.
    if (done != 0) {
        mTsyncError = -done;
        seccomp_attr_set(mCtx, SCMP_FLTATR_CTL_TSYNC, 0);
        done = seccomp_load(mCtx);
    }
    return done == 0 ? 0 : -done;
}
