#pragma once

#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <functional>

// The one blocking wait of the program: runs a nested event loop until a
// signal arrives or the time-out passes, so timers, link input and user
// input keep running meanwhile. Signals are named as member-function
// pointers, so a misspelt signal fails to compile instead of waiting out
// its time-out.
class SignalWait
{
public:
    // True when sender emitted signal before timeoutMs passed. start runs
    // after the wait is connected and before the loop starts, so a request
    // whose reply is emitted synchronously is not missed. A sender that is
    // destroyed ends the wait with false.
    template <typename Sender, typename Signal>
    static bool wait(const Sender *sender, Signal signal, int timeoutMs, const std::function<void()> &start = {})
    {
        return waitFor(
            sender, signal, timeoutMs, [](const auto &...) { return true; }, start);
    }

    // As wait, but only an emission whose arguments accept returns true for
    // ends the wait; others are ignored and the wait goes on.
    template <typename Sender, typename Signal, typename Accept>
    static bool waitFor(const Sender *sender, Signal signal, int timeoutMs, Accept accept,
                        const std::function<void()> &start = {})
    {
        return run(sender, signal, timeoutMs, accept, start, {});
    }

    // As wait, but an emission of failSignal (an error, a lost connection)
    // ends the wait at once with false.
    template <typename Sender, typename Signal, typename FailSignal>
    static bool waitUnless(const Sender *sender, Signal signal, FailSignal failSignal, int timeoutMs,
                           const std::function<void()> &start = {})
    {
        return run(
            sender, signal, timeoutMs, [](const auto &...) { return true; }, start,
            [sender, failSignal](QEventLoop &loop, bool &failed) {
                return QObject::connect(sender, failSignal, &loop, [&loop, &failed](const auto &...) {
                    failed = true;
                    loop.quit();
                });
            });
    }

private:
    template <typename Sender, typename Signal, typename Accept>
    static bool run(const Sender *sender, Signal signal, int timeoutMs, Accept accept,
                    const std::function<void()> &start,
                    const std::function<QMetaObject::Connection(QEventLoop &, bool &failed)> &failOn)
    {
        if (!sender) {
            return false;
        }

        QEventLoop loop;
        bool arrived = false;
        bool failed = false;
        const auto onSignal = QObject::connect(sender, signal, &loop, [&](const auto &...args) {
            if (!arrived && !failed && accept(args...)) {
                arrived = true;
                loop.quit();
            }
        });
        const auto onGone = QObject::connect(sender, &QObject::destroyed, &loop, &QEventLoop::quit);
        const auto onFail = failOn ? failOn(loop, failed) : QMetaObject::Connection();

        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs < 0 ? 0 : timeoutMs);

        if (start) {
            start();
        }
        if (!arrived && !failed && timer.isActive()) {
            loop.exec();
        }

        QObject::disconnect(onSignal);
        QObject::disconnect(onGone);
        QObject::disconnect(onFail);
        return arrived;
    }
};
