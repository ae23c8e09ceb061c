#pragma once

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QHash>
#include <QtCore/QMultiHash>
#include <QtCore/QSet>

#include <atomic>
#include <set>
#include <utility>

class QSocketNotifier;
struct epoll_event;

// An event dispatcher for the network services on Linux's epoll: the kernel
// keeps the set of watched descriptors and reports only those that are
// ready, so a wake-up costs the same with two connections or two thousand,
// where Qt's own dispatchers hand every descriptor to poll on each turn.
// Timers sit in an ordered set, so starting, stopping and finding the next
// one grow only with the logarithm of their number. Install it before the
// application object is made (QCoreApplication::setEventDispatcher).
class EpollEventDispatcher : public QAbstractEventDispatcher
{
    Q_OBJECT

public:
    explicit EpollEventDispatcher(QObject *parent = nullptr);
    ~EpollEventDispatcher() override;

    // Whether the kernel gave what the dispatcher needs; without it nothing
    // is watched and the caller keeps Qt's own dispatcher.
    bool isValid() const { return mEpoll >= 0 && mWake >= 0; }
    // Changes to the kernel's set of watched descriptors so far, for tests.
    quint64 kernelChanges() const { return mKernelChanges; }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

private:
    // The notifiers enabled on one descriptor, by type (a server and a
    // guard may both watch one listening socket). The serial tells a
    // readiness the kernel reported for an earlier registration of the same
    // number apart from the present one.
    struct Watched
    {
        QList<QSocketNotifier *> byType[3];
        quint32 serial = 0;
        // What the kernel set holds for it.
        quint32 events = 0;
        // Its notifiers changed since the kernel set was last told.
        bool dirty = false;
        bool isEmpty() const { return byType[0].isEmpty() && byType[1].isEmpty() && byType[2].isEmpty(); }
    };
    struct Timer
    {
        qint64 intervalMs = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject *object = nullptr;
        qint64 dueNs = 0;
        // A timer is not fired again from inside its own handler (a nested
        // event loop there).
        bool firing = false;
    };

    void updateWatch(int fd, Watched &watched);
    // A socket written to and flushed at once turns its write notifier on
    // as the bytes queue and off as they go, within one turn, for every
    // slice a hub forwards: the kernel set is told only what still differs
    // when the loop is about to wait.
    void markChanged(int fd, Watched &watched);
    void applyChanges();
    // Sends the notifiers of one ready descriptor their events; how many.
    int activate(quint64 key, quint32 events);
    int activateTimers();
    // Milliseconds to the next timer, 0 when one is due, -1 without timers.
    int timeToNextTimer() const;
    void drainWake();
    // Starts a new kernel set when a readiness for a registration that is
    // gone comes back a second turn running.
    void dropStaleEntries();
    void forgetTimer(QHash<int, Timer>::iterator it);

    int mEpoll = -1;
    int mWake = -1;
    std::atomic<bool> mWakePending{false};
    std::atomic<bool> mInterrupt{false};
    quint32 mNextSerial = 1;
    QHash<int, Watched> mWatched;
    QList<int> mChanged;
    quint64 mKernelChanges = 0;
    QHash<int, Timer> mTimers;
    // (due time in ns of the monotonic clock, timer id), the next due first.
    std::set<std::pair<qint64, int>> mDue;
    QMultiHash<QObject *, int> mTimersOf;
    // Keys of gone registrations the kernel reported this turn and the one
    // before.
    QSet<quint64> mStaleNow;
    QSet<quint64> mStaleBefore;
};
