#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>

class QIODevice;

// Blocking waits on what is not a single signal, built on SignalWait: each
// runs a nested event loop until the awaited event or its time-out, so
// timers, link input and user input keep running.
class EventWaits
{
public:
    // False only when the process was still running at the time-out; it is
    // then killed.
    static bool waitProcess(QProcess &process, int timeoutMs);
    static void sleepWithEventLoop(int timeMs);
    // Delivers what is already queued (link input, a socket's error) without
    // waiting for more and without taking user input.
    static void processPendingEvents();
    // The newline of the line comes back as one NUL character; empty on time-out.
    static QString readLineBlocking(QIODevice *device, int timeoutMs);
};
