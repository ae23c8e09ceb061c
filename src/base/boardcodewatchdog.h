#pragma once

#include <QtCore/QAtomicInteger>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QThread>

class BoardCodeEngine;

// Cuts board JavaScript that runs too long without returning. The main
// thread beats every 200 ms; while it does not, a board engine that is
// running is interrupted from this thread (the one call an engine takes
// from another thread), and the beat that follows tells the engine.
class BoardCodeWatchdog : public QThread
{
    Q_OBJECT

public:
    static BoardCodeWatchdog *instance();
    void add(BoardCodeEngine *engine);
    void remove(BoardCodeEngine *engine);
    // The board engines that exist; under the lock, for running().
    QList<BoardCodeEngine *> engines();
    void stop();

protected:
    void run() override;

private:
    BoardCodeWatchdog();
    void beat();

    QMutex mLock;
    QList<BoardCodeEngine *> mEngines;
    QAtomicInteger<qint64> mLastBeatMs = 0;
    QAtomicInteger<bool> mStop = false;
};
