#pragma once
// A whole program run as a user starts it, for the start-up benchmarks: wall
// time and peak resident set of one fresh process, from the kernel's own
// record.

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace benchchild {

struct ChildRun
{
    bool ok = false;
    double seconds = 0;
    double maxRssKb = 0;
};

// Runs the program to its end with standard output thrown away and standard
// error into errFile (or away); wall time and peak resident set from the
// kernel's own record.
inline ChildRun runChild(const QByteArray &program, const QList<QByteArray> &args, const QList<QByteArray> &env,
                         const QByteArray &errFile = "/dev/null")
{
    std::vector<char *> argv;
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
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    run.seconds = double(t.nsecsElapsed()) / 1e9;
    run.maxRssKb = double(usage.ru_maxrss);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}
