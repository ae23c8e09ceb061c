#include "epolleventdispatcher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kEventsPerWait = 256;
// Marks the wake-up descriptor among the ready ones; no descriptor key has
// it, as serials start at 1.
constexpr quint64 kWakeKey = 0;

qint64 nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

quint64 keyOf(int fd, quint32 serial)
{
    return (quint64(serial) << 32) | quint32(fd);
}

}

EpollEventDispatcher::EpollEventDispatcher(QObject *parent)
    : QAbstractEventDispatcher(parent)
    , mEpoll(epoll_create1(EPOLL_CLOEXEC))
    , mWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (mEpoll < 0 || mWake < 0) {
        qWarning() << "event dispatcher: epoll is not available:" << strerror(errno);
        return;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeKey;
    if (epoll_ctl(mEpoll, EPOLL_CTL_ADD, mWake, &ev) != 0) {
        qWarning() << "event dispatcher: cannot watch its wake-up:" << strerror(errno);
        ::close(mWake);
        mWake = -1;
    }
}

EpollEventDispatcher::~EpollEventDispatcher()
{
    if (mWake >= 0) {
        ::close(mWake);
    }
    if (mEpoll >= 0) {
        ::close(mEpoll);
    }
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    if (fd < 0) {
        return;
    }
    auto it = mWatched.find(fd);
    if (it == mWatched.end()) {
        it = mWatched.insert(fd, Watched());
        it->serial = mNextSerial++;
        if (mNextSerial == 0) {
            mNextSerial = 1;
        }
    }
    QList<QSocketNotifier *> &list = it->byType[int(notifier->type())];
    if (!list.contains(notifier)) {
        list.append(notifier);
    }
    // A descriptor new to the set goes in at once: left for later, it could
    // be closed before, and its number taken by another, unseen.
    if (it->events == 0) {
        updateWatch(fd, *it);
    } else {
        markChanged(fd, *it);
    }
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    auto it = mWatched.find(fd);
    if (it == mWatched.end()) {
        return;
    }
    it->byType[int(notifier->type())].removeOne(notifier);
    if (it->isEmpty()) {
        // The descriptor may be closed already, which took it out of the
        // set by itself.
        epoll_ctl(mEpoll, EPOLL_CTL_DEL, fd, nullptr);
        mKernelChanges++;
        mWatched.erase(it);
        return;
    }
    markChanged(fd, *it);
}

void EpollEventDispatcher::markChanged(int fd, Watched &watched)
{
    if (!watched.dirty) {
        watched.dirty = true;
        mChanged.append(fd);
    }
}

void EpollEventDispatcher::applyChanges()
{
    // A number may be listed twice, for a registration gone and a new one
    // under it; the flag tells the one still to be told.
    for (const int fd : std::as_const(mChanged)) {
        auto it = mWatched.find(fd);
        if (it != mWatched.end() && it->dirty) {
            it->dirty = false;
            updateWatch(fd, *it);
        }
    }
    mChanged.clear();
}

void EpollEventDispatcher::updateWatch(int fd, Watched &watched)
{
    quint32 events = 0;
    if (!watched.byType[QSocketNotifier::Read].isEmpty()) {
        events |= EPOLLIN;
    }
    if (!watched.byType[QSocketNotifier::Write].isEmpty()) {
        events |= EPOLLOUT;
    }
    if (!watched.byType[QSocketNotifier::Exception].isEmpty()) {
        events |= EPOLLPRI;
    }
    const bool added = watched.events != 0;
    if (added && events == watched.events) {
        return;
    }
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = keyOf(fd, watched.serial);
    mKernelChanges++;
    int result = epoll_ctl(mEpoll, added ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
    // A descriptor closed and opened again under the same number left the
    // set without being told; one added by an earlier registration that was
    // never taken out is still there.
    if (result != 0 && errno == ENOENT) {
        result = epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &ev);
    } else if (result != 0 && errno == EEXIST) {
        result = epoll_ctl(mEpoll, EPOLL_CTL_MOD, fd, &ev);
    }
    if (result != 0) {
        qWarning() << "event dispatcher: cannot watch descriptor" << fd << ":" << strerror(errno);
        watched.events = 0;
        return;
    }
    watched.events = events;
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object)
{
    if (timerId < 1 || interval < 0 || !object) {
        return;
    }
    if (mTimers.contains(timerId)) {
        unregisterTimer(timerId);
    }
    Timer timer;
    timer.intervalMs = interval;
    timer.type = timerType;
    timer.object = object;
    timer.dueNs = nowNs() + interval * 1000000;
    mTimers.insert(timerId, timer);
    mDue.insert({timer.dueNs, timerId});
    mTimersOf.insert(object, timerId);
}

void EpollEventDispatcher::forgetTimer(QHash<int, Timer>::iterator it)
{
    mDue.erase({it->dueNs, it.key()});
    mTimersOf.remove(it->object, it.key());
    mTimers.erase(it);
}

bool EpollEventDispatcher::unregisterTimer(int timerId)
{
    auto it = mTimers.find(timerId);
    if (it == mTimers.end()) {
        return false;
    }
    forgetTimer(it);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject *object)
{
    const QList<int> ids = mTimersOf.values(object);
    for (const int id : ids) {
        unregisterTimer(id);
    }
    return !ids.isEmpty();
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject *object) const
{
    QList<TimerInfo> out;
    for (auto it = mTimersOf.constFind(object); it != mTimersOf.constEnd() && it.key() == object; ++it) {
        const Timer &timer = mTimers[it.value()];
        out.append(TimerInfo(it.value(), int(timer.intervalMs), timer.type));
    }
    return out;
}

int EpollEventDispatcher::remainingTime(int timerId)
{
    const auto it = mTimers.constFind(timerId);
    if (it == mTimers.constEnd()) {
        return -1;
    }
    const qint64 left = it->dueNs - nowNs();
    return left <= 0 ? 0 : int((left + 999999) / 1000000);
}

int EpollEventDispatcher::timeToNextTimer() const
{
    if (mDue.empty()) {
        return -1;
    }
    const qint64 left = mDue.begin()->first - nowNs();
    if (left <= 0) {
        return 0;
    }
    // Rounded up: waking before the timer is due would only wait again.
    const qint64 ms = (left + 999999) / 1000000;
    return int(qMin<qint64>(ms, 24 * 3600 * 1000));
}

int EpollEventDispatcher::activateTimers()
{
    // Only the timers due when this turn began: one that a handler starts
    // again with no interval waits for the next turn, so it cannot hold the
    // loop here.
    const qint64 now = nowNs();
    QList<int> due;
    for (auto it = mDue.begin(); it != mDue.end() && it->first <= now; ++it) {
        due.append(it->second);
    }
    int fired = 0;
    for (const int id : std::as_const(due)) {
        auto it = mTimers.find(id);
        if (it == mTimers.end() || it->firing || it->dueNs > now) {
            continue;
        }
        mDue.erase({it->dueNs, id});
        qint64 next = it->dueNs + it->intervalMs * 1000000;
        if (next <= now) {
            // Fell behind (a long handler, a suspended machine): a timer
            // does not catch up with every tick it missed.
            next = now + it->intervalMs * 1000000;
        }
        it->dueNs = next;
        // Out of the due set while its handler runs: a nested loop there
        // would otherwise find it due, not wait at all and spin until the
        // handler returns.
        it->firing = true;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(it->object, &event);
        fired++;
        // The handler may have stopped the timer, or stopped it and started
        // another under the same id, which is in the due set already.
        auto after = mTimers.find(id);
        if (after != mTimers.end() && after->firing) {
            after->firing = false;
            mDue.insert({after->dueNs, id});
        }
    }
    return fired;
}

int EpollEventDispatcher::activate(quint64 key, quint32 events)
{
    const int fd = int(quint32(key & 0xffffffffu));
    const quint32 serial = quint32(key >> 32);
    const auto current = [this, fd, serial]() -> Watched * {
        auto it = mWatched.find(fd);
        return it != mWatched.end() && it->serial == serial ? &it.value() : nullptr;
    };
    Watched *watched = current();
    if (!watched) {
        // Gone, or the number now names another file. Taken out of the set
        // earlier in this turn, it never comes back; kept in it by a copy of
        // the old file (a dup, a child), it comes back every turn.
        mStaleNow.insert(key);
        return 0;
    }
    // A hang-up or an error is news for every notifier of the descriptor,
    // as poll reports it.
    const quint32 anyway = EPOLLHUP | EPOLLERR;
    int sent = 0;
    const auto send = [&](QSocketNotifier::Type type, quint32 wanted) {
        if (!(events & (wanted | anyway))) {
            return;
        }
        Watched *now = current();
        if (!now) {
            return;
        }
        const QList<QSocketNotifier *> notifiers = now->byType[int(type)];
        for (QSocketNotifier *notifier : notifiers) {
            // Still enabled, after whatever the handlers before it did.
            now = current();
            if (!now || !now->byType[int(type)].contains(notifier)) {
                continue;
            }
            QEvent event(QEvent::SockAct);
            QCoreApplication::sendEvent(notifier, &event);
            sent++;
        }
    };
    send(QSocketNotifier::Read, EPOLLIN);
    send(QSocketNotifier::Write, EPOLLOUT);
    send(QSocketNotifier::Exception, EPOLLPRI);
    return sent;
}

void EpollEventDispatcher::dropStaleEntries()
{
    bool lingering = false;
    for (const quint64 key : std::as_const(mStaleNow)) {
        if (mStaleBefore.contains(key)) {
            lingering = true;
            break;
        }
    }
    mStaleBefore.swap(mStaleNow);
    mStaleNow.clear();
    if (!lingering) {
        return;
    }
    // The kernel removes an entry only through the number it was added
    // under while that number still names the same file; for one that
    // outlived its number, a new set is the only way out. Rare, so its cost
    // in the number of watched descriptors does not matter.
    const int fresh = epoll_create1(EPOLL_CLOEXEC);
    if (fresh < 0) {
        return;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeKey;
    if (epoll_ctl(fresh, EPOLL_CTL_ADD, mWake, &ev) != 0) {
        ::close(fresh);
        return;
    }
    const int old = mEpoll;
    mEpoll = fresh;
    for (auto it = mWatched.begin(); it != mWatched.end(); ++it) {
        it->events = 0;
        updateWatch(it.key(), *it);
    }
    ::close(old);
    mStaleBefore.clear();
}

void EpollEventDispatcher::drainWake()
{
    // Read first, then clear: a wake-up that lands between the two finds the
    // flag still set and writes nothing, which is right, as the loop sends
    // the posted events before it waits again. Cleared first, that wake-up
    // would be read away here and leave the flag set with nothing to read,
    // and no later one would ever write.
    quint64 count = 0;
    while (::read(mWake, &count, sizeof count) > 0) {
    }
    mWakePending.store(false, std::memory_order_release);
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    mInterrupt.store(false, std::memory_order_relaxed);
    emit awake();
    QCoreApplication::sendPostedEvents();

    const bool withTimers = !flags.testFlag(QEventLoop::X11ExcludeTimers);
    const bool withNotifiers = !flags.testFlag(QEventLoop::ExcludeSocketNotifiers);
    const bool mayWait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !mInterrupt.load(std::memory_order_relaxed);
    if (mayWait) {
        emit aboutToBlock();
    }
    if (mInterrupt.load(std::memory_order_relaxed) || !isValid()) {
        return false;
    }

    int timeout = 0;
    if (mayWait) {
        timeout = withTimers ? timeToNextTimer() : -1;
    }

    int handled = 0;
    if (!withNotifiers) {
        // Only a wake-up or a timer may end this wait.
        pollfd wake{mWake, POLLIN, 0};
        if (::poll(&wake, 1, timeout) > 0) {
            drainWake();
            handled++;
        }
    } else {
        applyChanges();
        epoll_event ready[kEventsPerWait];
        int count = epoll_wait(mEpoll, ready, kEventsPerWait, timeout);
        if (count < 0) {
            count = 0;
        }
        // Every ready descriptor is looked up again when its turn comes: an
        // earlier handler may have closed it or handed its number on.
        for (int i = 0; i < count; i++) {
            if (ready[i].data.u64 == kWakeKey) {
                drainWake();
                handled++;
            } else {
                handled += activate(ready[i].data.u64, ready[i].events);
            }
        }
        dropStaleEntries();
    }
    if (withTimers) {
        handled += activateTimers();
    }
    return handled > 0;
}

void EpollEventDispatcher::wakeUp()
{
    if (mWake < 0 || mWakePending.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    const quint64 one = 1;
    (void)!::write(mWake, &one, sizeof one);
}

void EpollEventDispatcher::interrupt()
{
    mInterrupt.store(true, std::memory_order_relaxed);
    wakeUp();
}
