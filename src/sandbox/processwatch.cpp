#include "processwatch.h"

#include "processsandbox.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The threads a process runs, from its stat line (field 20), read through a
// descriptor kept open: one read per look. 0 once it is gone.
int threadsOf(int &statFd, qint64 pid)
{
    if (statFd < 0) {
        const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
        statFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (statFd < 0) {
            return 0;
        }
    }
    char text[1024];
    const ssize_t n = ::pread(statFd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return 0;
    }
    text[n] = 0;
    // After the name, which may hold anything but ends at the last ')':
    // state is field 3, the thread count field 20.
    const char *at = std::strrchr(text, ')');
    if (!at) {
        return 0;
    }
    // At the space before field 3, then before each next one.
    ++at;
    for (int field = 3; field < 20 && at; ++field) {
        at = std::strchr(at + 1, ' ');
    }
    return at ? std::atoi(at + 1) : 0;
}

} // namespace

struct ProcessWatch::State
{
    qint64 pid = 0;
    int pidFd = -1;
    int stopFd = -1;
    int statFd = -1;
    std::function<void(const QString &)> stopped;
    std::unique_ptr<Check> check;
    std::atomic<bool> ending{false};
    std::mutex lock;
    QString verdict;
    std::atomic<bool> kernelBound{false};
    std::atomic<int> mostThreads{0};

    ~State()
    {
        for (int fd : {stopFd, statFd, pidFd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    void signal(int number) const
    {
        if (pidFd >= 0) {
            ::syscall(SYS_pidfd_send_signal, pidFd, number, nullptr, 0);
        }
    }

    void end(const QString &reason)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            verdict = reason;
        }
        signal(SIGKILL);
        std::lock_guard<std::mutex> hold(lock);
        if (!ending && stopped) {
            stopped(reason);
        }
    }
};

ProcessWatch::ProcessWatch(qint64 pid, int pidFd, std::function<void(const QString &)> stopped,
                           std::unique_ptr<Check> check)
    : mState(std::make_shared<State>())
{
    mState->pid = pid;
    mState->pidFd = pidFd;
    mState->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    mState->stopped = std::move(stopped);
    mState->check = std::move(check);
    std::thread([state = mState] {
        // Named, so that what it costs shows apart in the process's tasks.
        pthread_setname_np(pthread_self(), "walled watch");
        run(state);
    }).detach();
}

ProcessWatch::~ProcessWatch()
{
    {
        std::lock_guard<std::mutex> hold(mState->lock);
        mState->ending = true;
    }
    const quint64 one = 1;
    if (mState->stopFd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(mState->stopFd, &one, sizeof one);
    }
}

QString ProcessWatch::verdict() const
{
    std::lock_guard<std::mutex> hold(mState->lock);
    return mState->verdict;
}

bool ProcessWatch::threadsBoundByKernel() const
{
    return mState->kernelBound;
}

int ProcessWatch::mostThreadsSeen() const
{
    return mState->mostThreads;
}

QString ProcessWatch::threadsSentence()
{
    return QStringLiteral("it started more than %1 threads").arg(kMaxThreads);
}

void ProcessWatch::run(const std::shared_ptr<State> &state)
{
    QElapsedTimer clock;
    clock.start();
    const auto signal = [&state](int number) { state->signal(number); };
    // The namespace and limit are set between the start and the program's
    // run: until they are seen, the count is read as if there were none.
    bool kernelBound = false;
    bool said = false;
    qint64 nextLookAt = 0;
    qint64 nextThreadsAt = 0;
    qint64 nextCheckAt = 0;
    Check *check = state->check.get();
    while (!state->ending) {
        qint64 now = clock.elapsed();
        if (!kernelBound && now < kBoundSeenWithinMs && now >= nextLookAt) {
            kernelBound = ProcessSandbox::kernelThreadBound(state->pid) > 0;
            state->kernelBound = kernelBound;
            nextLookAt = now + kSlowTurnMs / 5;
        }
        if (!said && (kernelBound || now >= kBoundSeenWithinMs)) {
            said = true;
            if (kernelBound) {
                qInfo().noquote() << QStringLiteral("Walled process %1: the kernel holds it to %2 threads")
                                         .arg(state->pid)
                                         .arg(kMaxThreads);
            } else {
                qInfo().noquote() << QStringLiteral(
                                         "Walled process %1: the kernel holds no bound on its threads here; they are "
                                         "counted every %2 ms and it is ended past %3")
                                         .arg(state->pid)
                                         .arg(kThreadCountMs)
                                         .arg(kMaxThreads);
            }
        }
        if (now >= nextThreadsAt) {
            const int threads = threadsOf(state->statFd, state->pid);
            if (threads > state->mostThreads) {
                state->mostThreads = threads;
            }
            if (threads > kMaxThreads) {
                state->end(threadsSentence());
                return;
            }
            if (threads == 0) {
                // Gone: its owner hears of its end by its own road.
                return;
            }
            nextThreadsAt = now + (kernelBound ? kSlowTurnMs : kThreadCountMs);
        }
        if (check && now >= nextCheckAt) {
            int checkMs = kSlowTurnMs;
            const QString reason = check->check(now, false, checkMs, signal);
            if (!reason.isEmpty()) {
                state->end(reason);
                return;
            }
            nextCheckAt = clock.elapsed() + checkMs;
        }
        now = clock.elapsed();
        qint64 wakeAt = nextThreadsAt;
        if (check) {
            wakeAt = qMin(wakeAt, nextCheckAt);
        }
        if (!kernelBound && now < kBoundSeenWithinMs) {
            wakeAt = qMin(wakeAt, nextLookAt);
        }
        const int wakeFd = check ? check->wakeDescriptor() : -1;
        pollfd fds[2] = {{state->stopFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, int(qBound<qint64>(0, wakeAt - now, qint64(kSlowTurnMs))));
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (ready > 0 && wakeFd >= 0 && (fds[1].revents & POLLIN) && !state->ending) {
            int checkMs = kSlowTurnMs;
            const QString reason = check->check(clock.elapsed(), true, checkMs, signal);
            if (!reason.isEmpty()) {
                state->end(reason);
                return;
            }
            nextCheckAt = clock.elapsed() + checkMs;
        }
    }
}
