/*
 * Defines ioctl() in the test program itself, so that the dynamic linker finds it ahead of the C
 * library's, and keeps the modem-line state in gBits for all descriptors together. Modem-line
 * requests end here, and setBits() logs the changes under gLock. Other requests go on to the next
 * ioctl().
 */
#include "modemlines.h"

#include <atomic>
#include <cstdarg>
#include <dlfcn.h>
#include <mutex>
#include <sys/ioctl.h>

namespace {

std::atomic<int> gBits{0};
std::atomic<bool> gResetSeen{false};
std::mutex gLock;
QList<QPair<ModemLines::Line, bool>> gChanges;

void setBits(int bits)
{
    const int old = gBits.exchange(bits);
    std::lock_guard<std::mutex> g(gLock);
    if ((old ^ bits) & TIOCM_DTR) {
        gChanges.append({ModemLines::Dtr, (bits & TIOCM_DTR) != 0});
    }
    if ((old ^ bits) & TIOCM_RTS) {
        gChanges.append({ModemLines::Rts, (bits & TIOCM_RTS) != 0});
        // Judged on the new state: going from DTR and RTS to DTR alone sets it, dropping both in
        // one call does not.
        if (!(bits & TIOCM_RTS) && (bits & TIOCM_DTR)) {
            gResetSeen = true;
        }
    }
}

}

bool ModemLines::dtr()
{
    return gBits & TIOCM_DTR;
}

bool ModemLines::rts()
{
    return gBits & TIOCM_RTS;
}

QList<QPair<ModemLines::Line, bool>> ModemLines::changes()
{
    std::lock_guard<std::mutex> g(gLock);
    return gChanges;
}

void ModemLines::clear()
{
    std::lock_guard<std::mutex> g(gLock);
    // The line levels stay; only the record is emptied.
    gChanges.clear();
    gResetSeen = false;
}

bool ModemLines::resetSeen()
{
    return gResetSeen;
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);

    switch (request) {
    case TIOCMGET:
        *static_cast<int *>(arg) = gBits;
        return 0;
    case TIOCMSET:
        setBits(*static_cast<int *>(arg));
        return 0;
    case TIOCMBIS:
        setBits(gBits | *static_cast<int *>(arg));
        return 0;
    case TIOCMBIC:
        setBits(gBits & ~*static_cast<int *>(arg));
        return 0;
    default:
        break;
    }
    using Real = int (*)(int, unsigned long, ...);
    // Looked up once; calling ioctl() by name would come back here.
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
    return real(fd, request, arg);
}
