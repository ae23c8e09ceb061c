/*
 * Holds a caller until something happens, while a local event loop keeps delivering events. run
 * owns the loop, the timer and a Control; the set-up function connects its triggers through that
 * Control, whose finish or fail ends the loop. until and waitMethod are both built on run, one
 * polling a condition, the other relaying a signal known only at run time.
 */
#include "signalwait.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <algorithm>

namespace {

// A connection made from a QMetaMethod needs a slot to land on; this one
// passes the arrival on to the wait.
class MethodRelay : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    std::function<void()> onArrival;

public slots:
    void arrive()
    {
        if (onArrival) {
            onArrival();
        }
    }
};

}

SignalWait::Control::Control(QEventLoop *loop)
    : mLoop(loop)
{
}

// Connections that use the loop as their context end with it, so none is left to call a Control
// that is gone.
QObject *SignalWait::Control::context() const
{
    return mLoop;
}

// The first call of finish or fail decides the ending; later ones change nothing.
void SignalWait::Control::finish()
{
    if (!mEnded) {
        mEnded = true;
        mEnding = Ending::Finished;
        mLoop->quit();
    }
}

void SignalWait::Control::fail()
{
    if (!mEnded) {
        mEnded = true;
        mEnding = Ending::Failed;
        mLoop->quit();
    }
}

bool SignalWait::Control::ended() const
{
    return mEnded;
}

SignalWait::Ending SignalWait::run(int timeoutMs, const std::function<void(Control &)> &setUp)
{
    QEventLoop loop;
    Control control(&loop);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const bool timed = timeoutMs != kNoTimeout;
    if (timed) {
        timer.start(std::max(timeoutMs, 0));
    }

    if (setUp) {
        setUp(control);
    }
    // A quit before exec would be lost: the loop would run to the time-out.
    if (!control.mEnded) {
        loop.exec();
    }

    // Looked at before the timer, so an arrival counts even if the time has run out as well.
    if (control.mEnded) {
        return control.mEnding;
    }
    // A single-shot timer that is still active means something else quit the loop, such as the
    // application closing.
    return timed && !timer.isActive() ? Ending::TimedOut : Ending::Interrupted;
}

bool SignalWait::until(const std::function<bool()> &condition, int timeoutMs, int pollMs)
{
    if (condition()) {
        return true;
    }
    QTimer poll;
    poll.setInterval(std::max(pollMs, 1));
    const Ending ending = run(timeoutMs, [&](Control &control) {
        QObject::connect(&poll, &QTimer::timeout, control.context(), [&]() {
            if (condition()) {
                control.finish();
            }
        });
        poll.start();
    });
    return ending == Ending::Finished;
}

bool SignalWait::waitMethod(const QObject *sender, const QMetaMethod &signal, int timeoutMs)
{
    if (!sender || !signal.isValid() || signal.methodType() != QMetaMethod::Signal
        || sender->metaObject()->indexOfSignal(signal.methodSignature().constData()) < 0) {
        return false;
    }
    const Ending ending = run(timeoutMs, [&](Control &control) {
        auto *relay = new MethodRelay(control.context());
        relay->onArrival = [&control]() { control.finish(); };
        const QMetaMethod arrive = relay->metaObject()->method(relay->metaObject()->indexOfSlot("arrive()"));
        if (!QObject::connect(sender, signal, relay, arrive)) {
            // Ends the wait before it starts: run sees mEnded and skips exec.
            control.fail();
            return;
        }
        // Without this, a sender deleted during the wait would leave it running to the time-out,
        // or for ever where there is none.
        QObject::connect(sender, &QObject::destroyed, control.context(), [&control]() { control.fail(); });
    });
    return ending == Ending::Finished;
}

#include "signalwait.moc"
