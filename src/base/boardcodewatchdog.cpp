#include "boardcodewatchdog.h"

#include "boardcodeengine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QMutexLocker>
#include <QtCore/QTimer>

#include <private/qv4engine_p.h>

BoardCodeWatchdog *BoardCodeWatchdog::instance()
{
    static BoardCodeWatchdog *watchdog = nullptr;
    if (!watchdog) {
        watchdog = new BoardCodeWatchdog;
        // Beats on the main thread, where the engines run.
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(200);
        QObject::connect(timer, &QTimer::timeout, [] { watchdog->beat(); });
        timer->start();
        watchdog->beat();
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { watchdog->stop(); });
        watchdog->start();
    }
    return watchdog;
}

BoardCodeWatchdog::BoardCodeWatchdog() = default;

void BoardCodeWatchdog::add(BoardCodeEngine *engine)
{
    const QMutexLocker lock(&mLock);
    mEngines.append(engine);
}

void BoardCodeWatchdog::remove(BoardCodeEngine *engine)
{
    const QMutexLocker lock(&mLock);
    mEngines.removeAll(engine);
}

QList<BoardCodeEngine *> BoardCodeWatchdog::engines()
{
    const QMutexLocker lock(&mLock);
    return mEngines;
}

void BoardCodeWatchdog::stop()
{
    mStop = true;
    wait();
}

void BoardCodeWatchdog::beat()
{
    mLastBeatMs = QDateTime::currentMSecsSinceEpoch();
    for (BoardCodeEngine *engine : engines()) {
        engine->checkInterrupted();
    }
}

void BoardCodeWatchdog::run()
{
    while (!mStop) {
        QThread::msleep(100);
        const qint64 stalled = QDateTime::currentMSecsSinceEpoch() - mLastBeatMs;
        if (stalled < BoardCodeEngine::runLimitMs()) {
            continue;
        }
        const QMutexLocker lock(&mLock);
        for (BoardCodeEngine *engine : std::as_const(mEngines)) {
            // A stall of the program's own making leaves an engine that runs
            // nothing alone; where running cannot be read, every engine is
            // cut.
            const bool runs
                = !BoardCodeEngine::readerMeasured() || (engine->handle() && engine->handle()->currentStackFrame);
            if (runs && !engine->isInterrupted()) {
                engine->setInterrupted(true);
            }
        }
    }
}
