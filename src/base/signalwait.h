#pragma once

#include <QtCore/QMetaMethod>
#include <QtCore/QObject>

#include <functional>
#include <limits>

class QEventLoop;

// The one blocking wait of the program: runs a nested event loop until a
// signal arrives or the time-out passes, so timers, link input and user
// input keep running meanwhile. Signals are named as member-function
// pointers, so a misspelt signal fails to compile instead of waiting out
// its time-out.
class SignalWait
{
public:
    // For a wait that something else bounds: the user's cancel button, a
    // network reply's own time-outs, a timer of the caller's.
    static constexpr int kNoTimeout = std::numeric_limits<int>::max();

    enum class Ending {
        Finished,
        Failed,
        TimedOut,
        // The loop was left from outside (the application quitting).
        Interrupted
    };

    // Handed to the set-up of a run: handlers connected with context() as
    // their receiver are cut when the wait ends, so they may capture the
    // caller's locals; they end the wait with finish or fail.
    class Control
    {
    public:
        QObject *context() const;
        void finish();
        void fail();
        bool ended() const;

    private:
        friend class SignalWait;
        explicit Control(QEventLoop *loop);

        QEventLoop *mLoop;
        bool mEnded = false;
        Ending mEnding = Ending::Interrupted;
    };

    // Runs the loop until a handler that setUp connected calls finish or
    // fail, or the time-out passes. setUp may end the wait itself (a reply
    // that came at once); the loop then does not start.
    static Ending run(int timeoutMs, const std::function<void(Control &)> &setUp);

    // True when condition held within the time-out; it is checked first and
    // then every pollMs.
    static bool until(const std::function<bool()> &condition, int timeoutMs, int pollMs = 20);

    // As wait, for a signal that is only known at run time (a name from
    // script). False at once for what is not a signal of sender.
    static bool waitMethod(const QObject *sender, const QMetaMethod &signal, int timeoutMs);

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
        return runFor(sender, signal, timeoutMs, accept, start, {});
    }

    // As wait, but an emission of failSignal (an error, a lost connection)
    // ends the wait at once with false.
    template <typename Sender, typename Signal, typename FailSignal>
    static bool waitUnless(const Sender *sender, Signal signal, FailSignal failSignal, int timeoutMs,
                           const std::function<void()> &start = {})
    {
        return runFor(
            sender, signal, timeoutMs, [](const auto &...) { return true; }, start,
            [sender, failSignal](Control &control) {
                QObject::connect(sender, failSignal, control.context(),
                                 [&control](const auto &...) { control.fail(); });
            });
    }

private:
    template <typename Sender, typename Signal, typename Accept>
    static bool runFor(const Sender *sender, Signal signal, int timeoutMs, Accept accept,
                       const std::function<void()> &start, const std::function<void(Control &)> &failOn)
    {
        if (!sender) {
            return false;
        }
        const Ending ending = run(timeoutMs, [&](Control &control) {
            QObject::connect(sender, signal, control.context(), [&control, &accept](const auto &...args) {
                if (!control.ended() && accept(args...)) {
                    control.finish();
                }
            });
            QObject::connect(sender, &QObject::destroyed, control.context(), [&control]() { control.fail(); });
            if (failOn) {
                failOn(control);
            }
            if (start) {
                start();
            }
        });
        return ending == Ending::Finished;
    }
};
