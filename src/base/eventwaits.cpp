#include "eventwaits.h"

#include <QtCore/QEventLoop>
#include <QtCore/QIODevice>
#include <QtCore/QTimer>

bool EventWaits::waitProcess(QProcess &process, int timeoutMs)
{
    process.waitForStarted(30000);

    QEventLoop loop;
    QTimer timeoutTimer;
    timeoutTimer.setSingleShot(true);
    timeoutTimer.start(timeoutMs);

    const auto conn1 = QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    const auto conn2 = QObject::connect(&timeoutTimer, &QTimer::timeout, &loop, &QEventLoop::quit);

    // A process that never started, or already ended, will not report
    // finished: waiting for it would only stall the caller.
    if (process.state() != QProcess::NotRunning) {
        loop.exec();
    }

    QObject::disconnect(conn1);
    QObject::disconnect(conn2);

    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(30000);
        return false;
    }
    return true;
}

void EventWaits::sleepWithEventLoop(int timeMs)
{
    QEventLoop loop;
    QTimer timeoutTimer;
    timeoutTimer.setSingleShot(true);
    timeoutTimer.start(timeMs);
    const auto conn = QObject::connect(&timeoutTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(conn);
}

QString EventWaits::readLineBlocking(QIODevice *device, int timeoutMs)
{
    if (!device) {
        return QString();
    }

    QEventLoop loop;
    QTimer timeoutTimer;
    timeoutTimer.setSingleShot(true);
    timeoutTimer.start(timeoutMs);

    QByteArray line;
    const auto conn1 = QObject::connect(&timeoutTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto conn2 = QObject::connect(device, &QIODevice::readyRead, &loop, [device, &line, &loop]() {
        while (device->bytesAvailable() >= 1) {
            char c = 0;
            if (device->read(&c, 1) < 1) {
                break;
            }
            if (c == '\n') {
                line.append('\0');
                loop.quit();
            } else {
                line.append(c);
            }
        }
    });

    loop.exec();

    QObject::disconnect(conn1);
    QObject::disconnect(conn2);

    return timeoutTimer.isActive() ? QString::fromLocal8Bit(line) : QString();
}
