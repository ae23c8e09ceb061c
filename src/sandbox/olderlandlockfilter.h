#pragma once

#include <vector>

#include <linux/filter.h>

// What the kernel's Landlock cannot wall, refused by a system call filter of
// its own, loaded ahead of the main one: on every version so far, opening
// with access mode 3 (for which it asks no right) and making a file without
// a name; before version 3, truncating by path and opening to truncate
// without the write right. Raw BPF, so that the open flags are tried in
// their order. Calls of another processor mode pass it and meet the main
// filter, which ends the process; openat2, whose flags no filter sees, the
// main filter does not list.
class OlderLandlockFilter
{
public:
    explicit OlderLandlockFilter(int landlockAbi);

    // For every thread where the kernel can, else for the calling thread
    // and those it starts. False with errno when the kernel refused it.
    bool load() const;

private:
    // One call's block: skipped whole unless the call is nr.
    void block(long nr, const std::vector<sock_filter> &body);
    void refuseCall(long nr, int error);
    // The flags of open (arg 1) or openat (arg 2).
    void refuseOpenFlags(long nr, int arg, int landlockAbi);

    std::vector<sock_filter> mProg;
};
