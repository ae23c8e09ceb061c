/*
 * Catches termination signals and passes them to a given handler or, through a socket pair, to the
 * Qt event loop. The constructor makes the pair and installs toPipe(), which writes the signal
 * number; the notifier then has drain() read it and emit arrived(). The saved actions and the pair
 * are process-wide, so one object at a time can be active. release() and endAsBefore() put old
 * actions back.
 */
#include "endingsignals.h"

#include <QtCore/QSocketNotifier>

#include <csignal>
#include <cstring>
#include <iterator>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Indexed like kEndingSignals; an entry counts only while its gCaught flag is set.
struct sigaction gPreviousActions[std::size(kEndingSignals)];
bool gCaught[std::size(kEndingSignals)] = {};
int gPipe[2] = {-1, -1};

// Runs in signal context, so it calls nothing but write() and restores errno for the code it
// interrupted.
extern "C" void toPipe(int sig)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}
#endif

} // namespace

void EndingSignals::catchWith(void (*handler)(int))
{
#ifdef Q_OS_UNIX
    for (std::size_t i = 0; i < std::size(kEndingSignals); i++) {
        struct sigaction previous;
        if (::sigaction(kEndingSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
            continue;
        }
        // The action from before anyone here caught it is the one to end by.
        if (!gCaught[i]) {
            gPreviousActions[i] = previous;
            gCaught[i] = true;
        }
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(kEndingSignals[i], &action, nullptr);
    }
#else
    Q_UNUSED(handler)
#endif
}

// When called from a handler that catchWith() installed, the raised signal stays blocked until
// that handler returns, then takes the restored action.
void EndingSignals::endAsBefore(int sig)
{
#ifdef Q_OS_UNIX
    for (std::size_t i = 0; i < std::size(kEndingSignals); i++) {
        if (kEndingSignals[i] == sig && gCaught[i]) {
            ::sigaction(sig, &gPreviousActions[i], nullptr);
            gCaught[i] = false;
        }
    }
    ::raise(sig);
#else
    std::raise(sig);
#endif
}

QString EndingSignals::name(int sig)
{
#ifdef Q_OS_UNIX
    switch (sig) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        break;
    }
#endif
    return QStringLiteral("signal %1").arg(sig);
}

EndingSignals::EndingSignals(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    // A second object made while one is active stays inactive.
    if (gPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPipe) != 0) {
        return;
    }
    // A burst of signals never blocks the handler, and a look for pending
    // ones never blocks the reader.
    ::fcntl(gPipe[1], F_SETFL, ::fcntl(gPipe[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(gPipe[0], F_SETFL, ::fcntl(gPipe[0], F_GETFL) | O_NONBLOCK);
    mNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &EndingSignals::drain);
    // Comes last, so that the handler finds the pair ready.
    catchWith(toPipe);
#endif
}

EndingSignals::~EndingSignals()
{
#ifdef Q_OS_UNIX
    if (!mNotifier) {
        return;
    }
    // The handlers go before the descriptors close, or a late signal would write to a closed or
    // reused one.
    release();
    delete mNotifier;
    mNotifier = nullptr;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
#endif
}

void EndingSignals::release()
{
#ifdef Q_OS_UNIX
    if (!mNotifier) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kEndingSignals); i++) {
        if (gCaught[i]) {
            ::sigaction(kEndingSignals[i], &gPreviousActions[i], nullptr);
            gCaught[i] = false;
        }
    }
#endif
}

void EndingSignals::drain()
{
#ifdef Q_OS_UNIX
    unsigned char byte = 0;
    // One byte per activation is enough: the notifier fires again while more are waiting.
    if (::read(gPipe[0], &byte, 1) == 1) {
        emit arrived(int(byte));
    }
#endif
}

void EndingSignals::takePending()
{
#ifdef Q_OS_UNIX
    if (!mNotifier) {
        return;
    }
    unsigned char byte = 0;
    // The read end does not block, so an empty pair gives -1 and ends the loop.
    while (::read(gPipe[0], &byte, 1) == 1) {
        emit arrived(int(byte));
    }
#endif
}
