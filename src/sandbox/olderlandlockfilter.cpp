#include "olderlandlockfilter.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kNativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kNativeArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr std::uint32_t kNativeArch = AUDIT_ARCH_I386;
#else
#error "No seccomp architecture for this processor"
#endif

std::uint32_t argLow(int arg)
{
    return std::uint32_t(offsetof(seccomp_data, args) + 8 * arg);
}

sock_filter refusal(int error)
{
    return BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | std::uint32_t(error));
}

} // namespace

OlderLandlockFilter::OlderLandlockFilter(int landlockAbi)
{
    mProg.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    mProg.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNativeArch, 1, 0));
    mProg.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    if (landlockAbi < 3) {
        refuseCall(SYS_truncate, EPERM);
    }
    refuseOpenFlags(SYS_openat, 2, landlockAbi);
#ifdef SYS_open
    refuseOpenFlags(SYS_open, 1, landlockAbi);
#endif
    mProg.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

bool OlderLandlockFilter::load() const
{
    const sock_fprog prog{static_cast<unsigned short>(mProg.size()), const_cast<sock_filter *>(mProg.data())};
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &prog) == 0) {
        return true;
    }
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0U, &prog) == 0;
}

void OlderLandlockFilter::block(long nr, const std::vector<sock_filter> &body)
{
    mProg.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    mProg.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(nr), 0, std::uint8_t(body.size())));
    mProg.insert(mProg.end(), body.begin(), body.end());
}

void OlderLandlockFilter::refuseCall(long nr, int error)
{
    block(nr, {refusal(error)});
}

void OlderLandlockFilter::refuseOpenFlags(long nr, int arg, int landlockAbi)
{
    std::vector<sock_filter> body;
    const auto refuseWhere = [&](std::uint32_t mask, std::uint32_t value, int error) {
        body.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(arg)));
        body.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask));
        body.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
        body.push_back(refusal(error));
    };
    // Access mode 3 ("neither read nor write") asks Landlock for no right:
    // it opens devices (a new terminal pair, a serial adapter's lines) and,
    // with O_TRUNC before version 3, empties any file. Nothing of the
    // program opens so.
    refuseWhere(O_ACCMODE, O_ACCMODE, EACCES);
    // A file without a name is one the folder's count never sees; told that
    // the file system cannot, Qt makes a named one instead.
    constexpr std::uint32_t kUnnamed = O_TMPFILE & ~O_DIRECTORY;
    refuseWhere(kUnnamed, kUnnamed, EOPNOTSUPP);
    if (landlockAbi < 3) {
        // Only an open for writing, which the write right walls, may
        // truncate: read-only access with O_TRUNC empties what may only be
        // read.
        refuseWhere(O_ACCMODE | O_TRUNC, O_RDONLY | O_TRUNC, EACCES);
    }
    body.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    block(nr, body);
}
