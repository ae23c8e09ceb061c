#pragma once

#include <cstdint>
#include <initializer_list>

#include <seccomp.h>

// One system call filter being built through libseccomp: each rule is added,
// or the whole filter counts as not built; then loaded for every thread of
// the process where the kernel can, else for the calling thread and those it
// starts.
class SyscallRules
{
public:
    // What a call no rule names gets. Calls of another processor mode (their
    // numbers mean other calls) end the process.
    explicit SyscallRules(std::uint32_t defaultAction);
    ~SyscallRules();
    SyscallRules(const SyscallRules &) = delete;
    SyscallRules &operator=(const SyscallRules &) = delete;

    // Up to one comparison per argument. A call this processor does not
    // have is skipped: there it is no gap.
    void add(std::uint32_t action, int nr, std::initializer_list<scmp_arg_cmp> args = {});
    void add(std::uint32_t action, const char *name, std::initializer_list<scmp_arg_cmp> args = {});

    bool built() const { return mBuilt; }

    // 0 or the kernel's error.
    int load();
    // Why the filter holds for the calling thread and those it starts alone;
    // 0 when it holds for all.
    int tsyncError() const { return mTsyncError; }

private:
    scmp_filter_ctx mCtx;
    bool mBuilt = false;
    int mTsyncError = 0;
};
