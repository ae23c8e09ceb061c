/*
 * Keeps a running total of reserved descriptors and lifts the process's soft limit to that total
 * plus a fixed baseline, never above the hard limit and never downwards.
 */
#include "descriptorlimit.h"

#include <QtCore/QDebug>

#include <algorithm>

#include <sys/resource.h>

long DescriptorLimit::reserve(int count)
{
    static long reserved = 0;
    reserved += count > 0 ? count : 0;

    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return -1;
    }
    const rlim_t wanted = rlim_t(kBaseline + reserved);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        // With 1000 reserved, a soft limit of 512 and a hard one of 1024, wanted is 1256 and soft
        // becomes 1024, so the warning below still appears.
        const rlim_t soft = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        if (soft > limit.rlim_cur) {
            // Changed on a copy, so limit still holds the value in force if the kernel refuses.
            rlimit raised = limit;
            raised.rlim_cur = soft;
            if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
                limit = raised;
            }
        }
        if (limit.rlim_cur < wanted) {
            qWarning().noquote() << QStringLiteral("Only %1 file descriptors may be open (%2 wanted): the servers "
                                                   "refuse connections before their caps")
                                        .arg(qulonglong(limit.rlim_cur))
                                        .arg(qulonglong(wanted));
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : long(limit.rlim_cur);
}
