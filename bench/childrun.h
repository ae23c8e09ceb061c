#pragma once
// A whole program run as a user starts it, for the start-up benchmarks: wall
// time, CPU time and peak resident set of one fresh process, from the
// kernel's own record. The program is started by bench_measure (FW_MEASURE_PATH),
// a small process of its own, as /usr/bin/time would start it: a child that
// posix_spawn starts shares this process's memory until exec, and the peak
// the kernel then reports for it starts from this process's own.

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>

#include "benchmedian.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace benchchild {

struct ChildRun
{
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    double maxRssKb = 0;
};

// Runs the program to its end with standard output thrown away and standard
// error into errFile (or away); wall time, CPU time and peak resident set
// from the kernel's own record.
inline ChildRun runChild(const QByteArray &program, const QList<QByteArray> &args, const QList<QByteArray> &env,
                         const QByteArray &errFile = "/dev/null")
{
    static int serial = 0;
    const QByteArray resultFile = QFile::encodeName(QDir::tempPath()) + "/bench_measure_"
        + QByteArray::number(QCoreApplication::applicationPid()) + '_' + QByteArray::number(++serial);
    const QByteArray measure = FW_MEASURE_PATH;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(measure.constData()));
    argv.push_back(const_cast<char *>(resultFile.constData()));
    argv.push_back(const_cast<char *>(program.constData()));
    for (const QByteArray &a : args) {
        argv.push_back(const_cast<char *>(a.constData()));
    }
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const QByteArray &e : env) {
        envp.push_back(const_cast<char *>(e.constData()));
    }
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        bool replaced = false;
        for (const QByteArray &mine : env) {
            replaced = replaced || mine.startsWith(name);
        }
        if (!replaced) {
            envp.push_back(*e);
        }
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ChildRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, measure.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return run;
    }
    QFile result(QFile::decodeName(resultFile));
    if (!result.open(QIODevice::ReadOnly)) {
        return run;
    }
    const QList<QByteArray> fields = result.readAll().simplified().split(' ');
    result.close();
    result.remove();
    if (fields.size() < 4) {
        return run;
    }
    run.seconds = fields.at(0).toDouble();
    run.maxRssKb = fields.at(1).toDouble();
    run.cpuSeconds = fields.at(3).toDouble();
    run.ok = fields.at(2).toInt() == 0;
    return run;
}

// One figure of a set of runs, its median.
inline double medianOf(const std::vector<ChildRun> &runs, double ChildRun::*field)
{
    std::vector<double> values;
    values.reserve(runs.size());
    for (const ChildRun &run : runs) {
        values.push_back(run.*field);
    }
    return benchMedian(values);
}

}
