#include "eventwaits.h"

#include "signalwait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QIODevice>

bool EventWaits::waitProcess(QProcess &process, int timeoutMs)
{
    process.waitForStarted(30000);

    // A process that never started, or already ended, will not report
    // finished: waiting for it would only stall the caller.
    if (process.state() != QProcess::NotRunning) {
        SignalWait::wait(&process, &QProcess::finished, timeoutMs);
    }

    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(30000);
        return false;
    }
    return true;
}

void EventWaits::sleepWithEventLoop(int timeMs)
{
    SignalWait::run(timeMs, {});
}

void EventWaits::processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString EventWaits::readLineBlocking(QIODevice *device, int timeoutMs)
{
    if (!device) {
        return QString();
    }

    QByteArray line;
    const SignalWait::Ending ending = SignalWait::run(timeoutMs, [&](SignalWait::Control &control) {
        QObject::connect(device, &QIODevice::readyRead, control.context(), [device, &line, &control]() {
            while (device->bytesAvailable() >= 1) {
                char c = 0;
                if (device->read(&c, 1) < 1) {
                    break;
                }
                if (c == '\n') {
                    line.append('\0');
                    control.finish();
                } else {
                    line.append(c);
                }
            }
        });
        QObject::connect(device, &QObject::destroyed, control.context(), [&control]() { control.fail(); });
    });

    const bool cut = ending == SignalWait::Ending::TimedOut || ending == SignalWait::Ending::Failed;
    return cut ? QString() : QString::fromLocal8Bit(line);
}
