#pragma once

#include <vector>

#include <linux/filter.h>

// What kernels before a Landlock version cannot wall, refused by a system
// call filter of its own, loaded ahead of the main one: truncating by path
// and opening what may only be read to truncate it (before version 3). Raw
// BPF, as "refuse all but these" cannot be said in libseccomp's rules under
// an allowing default. Calls of another processor mode pass it and meet the
// main filter, which ends the process.
class OlderLandlockFilter
{
public:
    explicit OlderLandlockFilter(int landlockAbi);

    // Whether this kernel's Landlock leaves anything for it to refuse.
    bool needed() const { return mRules > 0; }

    // For every thread where the kernel can, else for the calling thread
    // and those it starts. False with errno when the kernel refused it.
    bool load() const;

private:
    // One call's block: skipped whole unless the call is nr.
    void block(long nr, const std::vector<sock_filter> &body);
    void refuseCall(long nr, int error);
    // Refused where (argument arg & mask) == value.
    void refuseMasked(long nr, int arg, unsigned mask, unsigned value, int error);

    std::vector<sock_filter> mProg;
    int mRules = 0;
};
