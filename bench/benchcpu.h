#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <ctime>
#include <functional>

// CPU the whole process has spent, in ms.
inline double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Runs feed every 20 ms (50 Hz) for ms and returns the CPU ms spent per
// second. The loop sleeps between events: a loop that polls would itself
// cost a whole core and hide what is measured.
inline double cpuPerSecondAt50Hz(const std::function<void()> &feed, int ms)
{
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, feed);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpu0 = processCpuMs();
    wall.start();
    tick.start();
    loop.exec();
    tick.stop();
    return (processCpuMs() - cpu0) * 1000.0 / double(wall.elapsed());
}
