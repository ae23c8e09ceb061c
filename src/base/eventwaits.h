#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>

class QIODevice;

// Blocking waits that are not signal waits (those are SignalWait): each runs
// a nested event loop until the awaited event or its time-out, so timers,
// link input and user input keep running.
class EventWaits
{
public:
    // False only when the process was still running at the time-out; it is
    // then killed.
    static bool waitProcess(QProcess &process, int timeoutMs);
    static void sleepWithEventLoop(int timeMs);
    // The newline of the line comes back as one NUL character; empty on time-out.
    static QString readLineBlocking(QIODevice *device, int timeoutMs);
};
