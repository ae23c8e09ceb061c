#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <type_traits>

// Runs the event loop until done() holds; false when timeoutMs passed first.
// Throughput runs spin with AllEvents and a short step, so waiting adds no
// sleep of its own to what they measure. With WaitForMoreEvents the wait
// sleeps until something arrives (a timer every stepMs wakes it to look at
// the deadline): processEvents' timed overload drops that flag and would
// spin, taking the cores from the programs being measured.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000,
                    QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents, int stepMs = 20)
{
    QDeadlineTimer deadline(timeoutMs);
    const bool sleeps = flags.testFlag(QEventLoop::WaitForMoreEvents);
    QTimer wake;
    if (sleeps) {
        wake.start(stepMs);
    }
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        if (sleeps) {
            QCoreApplication::processEvents(flags);
        } else {
            QCoreApplication::processEvents(flags, stepMs);
        }
    }
    return true;
}

// The main of a benchmark that runs connection objects: an event loop, and a
// settings store in a folder of its own so a run never touches the user's
// settings. A widget benchmark passes QApplication (offscreen unless a
// platform is named) and may print its own figures afterwards, while the
// application still lives.
template <typename App = QCoreApplication>
inline int runBenchmarksWithApp(int argc, char **argv, const std::function<void()> &after = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }

    if constexpr (!std::is_same_v<App, QCoreApplication>) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    App app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool Bench"));
    QTemporaryDir settingsDir;
    if (!settingsDir.isValid()) {
        return 1;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (after) {
        after();
    }
    return 0;
}
