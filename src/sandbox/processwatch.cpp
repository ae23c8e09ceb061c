/*
 * Each watch is a detached thread looping over a shared State: it looks for the kernel's bound,
 * counts threads, takes the owner's check when due, then sleeps in poll until the earliest next
 * deadline or a wake-up. The thread and the ProcessWatch object each hold the State, so either may
 * go first, and the last one out closes the descriptors. Fields both sides touch while it runs are
 * atomic or under the lock; the thread alone uses taskFd and the check.
 */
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
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The threads a process runs: its task folder's link count is two more
// than its threads, so one status call on a descriptor kept open reads it,
// without the kernel writing out the whole stat line. 0 once it is gone.
int threadsOf(int &taskFd, qint64 pid)
{
    // Opened on the first count and kept in the caller's field, which State's destructor closes. A
    // failed open leaves -1, so a later call would try again.
    if (taskFd < 0) {
        const QByteArray path = "/proc/" + QByteArray::number(pid) + "/task";
        taskFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (taskFd < 0) {
            return 0;
        }
    }
    struct stat st
    {
    };
    if (::fstat(taskFd, &st) != 0 || st.st_nlink < 2) {
        return 0;
    }
    return int(st.st_nlink - 2);
}

} // namespace

struct ProcessWatch::State
{
    qint64 pid = 0;
    int pidFd = -1;
    int stopFd = -1;
    int taskFd = -1;
    std::function<void(const QString &)> stopped;
    std::unique_ptr<Check> check;
    std::atomic<bool> ending{false};
    std::mutex lock;
    QString verdict;
    std::atomic<bool> kernelBound{false};
    std::atomic<int> mostThreads{0};

    ~State()
    {
        for (int fd : {stopFd, taskFd, pidFd}) {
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

    // The verdict is stored before the kill, so an owner that sees the process die can already
    // read why.
    void end(const QString &reason)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            verdict = reason;
        }
        signal(SIGKILL);
        // The callback runs under the lock the destructor takes to set ending: it either finishes
        // before the destructor goes on or does not start. It must therefore not call verdict() or
        // delete the watch on this thread, since the mutex is not recursive.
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
    // The lambda's copy of the shared pointer keeps State alive after the watch is deleted, as
    // nobody joins this thread.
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
    // Makes stopFd readable, so poll returns at once. Without an eventfd the loop still sees
    // ending when its wait runs out, 250 ms at most.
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

// For "5000 1200 300" and pages of 4096 bytes the result is 1200 * 4096 = 4915200. Text without a
// number, a space and a second number gives -1.
qint64 ProcessWatch::residentBytes(const char *statm)
{
    // Its size, then what of it is resident, in pages.
    char *end = nullptr;
    std::strtoll(statm, &end, 10);
    if (end == statm || *end != ' ') {
        return -1;
    }
    const char *resident = end + 1;
    const qint64 pages = std::strtoll(resident, &end, 10);
    if (end == resident) {
        return -1;
    }
    return pages * qint64(sysconf(_SC_PAGESIZE));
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
        // Looks every 50 ms during the first two seconds. Once found, the bound is taken to hold
        // for the rest of the run.
        if (!kernelBound && now < kBoundSeenWithinMs && now >= nextLookAt) {
            kernelBound = ProcessSandbox::kernelThreadBound(state->pid) > 0;
            state->kernelBound = kernelBound;
            nextLookAt = now + kSlowTurnMs / 5;
        }
        if (!said && (kernelBound || now >= kBoundSeenWithinMs)) {
            said = true;
            // Once a run for each of the two, not for every process.
            static std::atomic<bool> saidBound{false};
            static std::atomic<bool> saidCounted{false};
            if (kernelBound && !saidBound.exchange(true)) {
                qInfo().noquote()
                    << QStringLiteral("Walled processes: the kernel holds each to %1 threads").arg(kMaxThreads);
            } else if (!kernelBound && !saidCounted.exchange(true)) {
                qInfo().noquote() << QStringLiteral(
                                         "Walled processes: the kernel holds no bound on their threads here (root, or "
                                         "no user namespace of their own); they are counted every %1 ms and a "
                                         "process is ended past %2")
                                         .arg(kThreadCountMs)
                                         .arg(kMaxThreads);
            }
        }
        if (now >= nextThreadsAt) {
            const int threads = threadsOf(state->taskFd, state->pid);
            // Only this thread writes the maximum, so a separate read and store lose nothing.
            if (threads > state->mostThreads) {
                state->mostThreads = threads;
            }
            // Exactly 64 threads are allowed; the 65th ends the process.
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
            // Reset before each call, so an interval the check lowered lasts one turn unless it
            // lowers it again.
            int checkMs = kSlowTurnMs;
            const QString reason = check->check(now, false, checkMs, signal);
            if (!reason.isEmpty()) {
                state->end(reason);
                return;
            }
            // Reads the clock again, so the pause is counted from the end of a slow check and not
            // from its start.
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
        // A deadline already past gives 0; a negative timeout would make poll wait without end.
        // With now at 100 and the next count due at 102, it sleeps 2 ms.
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, int(qBound<qint64>(0, wakeAt - now, qint64(kSlowTurnMs))));
        // An interrupted wait just starts another turn; any other poll error ends the watch
        // without ending the process.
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
            // A woken check also counts as the timed one, so that is put off by the interval just
            // given.
            nextCheckAt = clock.elapsed() + checkMs;
        }
    }
}
