#pragma once
// The board-code process as the program starts it (the built program with
// its option, its end of a channel and the board's folder), with the call
// probe (walledcallprobe.c) loaded ahead of it: what code gone bad does once
// the walls are up, as the probe prints it on standard output.

#include <QtCore/QByteArray>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

struct ProbedRun
{
    QByteArray out;
    QByteArray errors;
    // The probe got through its whole table.
    bool done = false;
};

// preload: the probe, with whatever must come ahead of it; env: the
// process's whole environment.
inline ProbedRun runProbedWorker(const QString &program, const QString &folder, const QString &preload,
                                 QProcessEnvironment env)
{
    ProbedRun run;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        return run;
    }
    ::fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    QProcess worker;
    env.insert(QStringLiteral("LD_PRELOAD"), preload);
    // A sanitized build's runtime would refuse to come second.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    worker.setProcessEnvironment(env);
    worker.start(program, {QStringLiteral("--boardCodeWorker"), QString::number(pair[1]), folder});
    ::close(pair[1]);
    QDeadlineTimer deadline(30000);
    while (!run.out.contains("\ndone\n") && worker.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        worker.waitForReadyRead(100);
        run.out += worker.readAllStandardOutput();
    }
    // With its channel closed the process ends.
    ::close(pair[0]);
    if (!worker.waitForFinished(5000)) {
        worker.kill();
        worker.waitForFinished(5000);
    }
    run.out += worker.readAllStandardOutput();
    run.errors = worker.readAllStandardError();
    run.done = run.out.contains("\ndone\n");
    return run;
}

} // namespace testsupport
