#include "probedworker.h"
#include "processsandbox.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// What board code gone bad can still do from inside its process once the
// walls are up: the board-code process itself, as the program starts it, with
// a library loaded ahead of it that tries a table of calls the moment the
// process sends its first message after its filter holds.
class TestBoardCodeFilter : public QObject
{
    Q_OBJECT

private:
    struct Run
    {
        QHash<QString, int> rows;
        QByteArray errors;
        bool done = false;
    };

    QTemporaryDir mOutside;
    QTemporaryDir mFolder;
    Run mRun;
    int mNiceBefore = 0;

    Run runWorker(bool logUnlisted)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FW_PROBE_OUTSIDE"), mOutside.path());
        env.remove(QString::fromLatin1(ProcessSandbox::kLogVariable));
        if (logUnlisted) {
            env.insert(QString::fromLatin1(ProcessSandbox::kLogVariable), QStringLiteral("1"));
        }
        const testsupport::ProbedRun probed = testsupport::runProbedWorker(QStringLiteral(FW_TOOL_PATH), mFolder.path(),
                                                                           QStringLiteral(FW_CALL_PROBE), env);
        Run run;
        for (const QByteArray &line : probed.out.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "row") {
                run.rows.insert(QString::fromLatin1(parts[1]), parts[2].toInt());
            } else if (parts.size() == 2) {
                run.rows.insert(QString::fromLatin1(parts[0]), parts[1].toInt());
            }
        }
        run.errors = probed.errors;
        run.done = probed.done;
        return run;
    }

    static bool hasSetPcap()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        return syscall(SYS_capget, &header, data) == 0
            && (data[CAP_SETPCAP / 32].effective & (1U << (CAP_SETPCAP % 32))) != 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mOutside.isValid() && mFolder.isValid());
        QFile notes(mOutside.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("the user's own");
        notes.close();
        QVERIFY(::chmod(QFile::encodeName(notes.fileName()).constData(), 0600) == 0);
        errno = 0;
        mNiceBefore = getpriority(PRIO_PROCESS, 0);
        // What a user of an audio group has (root may raise its own).
        for (const int resource : {RLIMIT_RTPRIO, RLIMIT_NICE}) {
            const rlimit raised{10, 10};
            setrlimit(resource, &raised);
        }
        mRun = runWorker(false);
        QVERIFY2(mRun.done, mRun.errors.constData());
    }

    void calls_data()
    {
        QTest::addColumn<QString>("call");
        // 0: it went through; else the errno it got.
        QTest::addColumn<int>("expected");

        // Files outside its folder, and its own file's mode and owner:
        // what Landlock does not wall.
        for (const char *call : {"chmod", "fchmod", "fchmodat", "chown", "fchown", "lchown", "fchownat", "utime",
                                 "utimes", "utimensat", "futimesat", "setxattr", "lsetxattr", "fsetxattr",
                                 "removexattr", "lremovexattr", "fremovexattr", "mknod-fifo", "mknodat-block"}) {
            QTest::newRow(call) << QString::fromLatin1(call) << EPERM;
        }
        // A process of its own would outlive the program's group kill.
        for (const char *call :
             {"fork", "vfork", "clone-process", "clone-namespace", "clone-thread-namespace", "setsid", "setpgid"}) {
            QTest::newRow(call) << QString::fromLatin1(call) << EPERM;
        }
        // clone3's flags are out of the filter's sight: the C library falls
        // back to clone when it is not there.
        QTest::newRow("clone3") << "clone3" << ENOSYS;
        // Shared with other processes, or watching the user's folders.
        for (const char *call : {"shmget", "msgget", "semget", "mq_open", "inotify_init1", "inotify_add_watch",
                                 "fanotify_init", "memfd_create"}) {
            QTest::newRow(call) << QString::fromLatin1(call) << EPERM;
        }
        // The program (its parent) and every other process.
        for (const char *call :
             {"setpriority-parent", "getpriority-parent", "sched_setscheduler-parent", "sched_setparam-parent",
              "sched_setaffinity-parent", "ioprio_set-parent", "migrate_pages-parent", "move_pages-parent",
              "prlimit-parent", "kill-parent", "kill-everyone", "tgkill-parent", "tkill-parent",
              "rt_sigqueueinfo-parent", "fcntl-F_SETOWN", "fcntl-F_SETOWN_EX", "fcntl-F_SETSIG"}) {
            QTest::newRow(call) << QString::fromLatin1(call) << EPERM;
        }
        for (const char *call : {"personality", "capset", "sethostname", "setdomainname"}) {
            QTest::newRow(call) << QString::fromLatin1(call) << EPERM;
        }
        // Qt starts a thread anew without a priority of its own when it is
        // told EPERM (and fails to start it on any other error).
        QTest::newRow("a thread with a priority of its own") << "thread-own-priority" << EPERM;
        // What it still does to itself.
        for (const char *call :
             {"getpriority-self", "setpriority-self", "sched_setaffinity-self", "sched_getaffinity-self",
              "sched_getaffinity-own-number", "prlimit-self", "kill-self", "tgkill-self", "thread", "mprotect-exec",
              "eventfd2", "timerfd_create", "fcntl-F_GETFL", "fcntl-F_SETFL", "ioctl-FIONREAD"}) {
            QTest::newRow(call) << QString::fromLatin1(call) << 0;
        }
        // Memory writable and executable at once, and real-time scheduling
        // (the limits are 0 whatever the user's were).
        for (const char *call : {"mmap-write-exec", "mprotect-write-exec"}) {
            QTest::newRow(call) << QString::fromLatin1(call) << EACCES;
        }
        QTest::newRow("sched_setscheduler-fifo-self") << "sched_setscheduler-fifo-self" << EPERM;
        QTest::newRow("rtprio-limit") << "rtprio-limit" << 0;
        QTest::newRow("nice-limit") << "nice-limit" << 0;
        // The kernel holds each of its files to 64 MiB: the last byte
        // within goes through, the next is refused.
        QTest::newRow("a file written to its size limit") << "file-to-its-size-limit" << 0;
        QTest::newRow("a file one byte past it") << "file-past-its-size-limit" << EFBIG;
        // Whatever nobody listed.
        QTest::newRow("a call not listed") << "unlisted" << ENOSYS;
    }
    void calls()
    {
        QFETCH(QString, call);
        QFETCH(int, expected);
        QVERIFY2(mRun.rows.contains(call), "the process did not get that far");
        QCOMPARE(mRun.rows.value(call), expected);
    }

    // Nothing outside it changed, and nothing was made in its folder.
    void nothingChanged()
    {
        struct stat st
        {
        };
        QVERIFY(::stat(QFile::encodeName(mOutside.filePath(QStringLiteral("notes.txt"))).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
        QVERIFY(!QFileInfo::exists(mFolder.filePath(QStringLiteral("fifo"))));
        QVERIFY(!QFileInfo::exists(mFolder.filePath(QStringLiteral("disk"))));
        errno = 0;
        QCOMPARE(getpriority(PRIO_PROCESS, 0), mNiceBefore);
    }

    // Run with rights (as root), it keeps none of them.
    void noCapabilities()
    {
        QCOMPARE(mRun.rows.value(QStringLiteral("holds-capabilities"), -1), 0);
        if (!hasSetPcap()) {
            QSKIP("Without CAP_SETPCAP the bounding set cannot be emptied, nor needs to be");
        }
        QCOMPARE(mRun.rows.value(QStringLiteral("holds-bounding"), -1), 0);
    }

    // The developer's mode: a call not listed is named on standard error
    // and refused all the same; what is listed or refused by name is not.
    void logsCallsNotListed()
    {
        const Run logged = runWorker(true);
        QVERIFY2(logged.done, logged.errors.constData());
        QVERIFY2(logged.errors.contains("system call 36 (getitimer) is not listed"), logged.errors.constData());
        QCOMPARE(logged.rows.value(QStringLiteral("unlisted"), -1), ENOSYS);
        QCOMPARE(logged.rows.value(QStringLiteral("chmod"), -1), EPERM);
        QCOMPARE(logged.rows.value(QStringLiteral("clone3"), -1), ENOSYS);
        QCOMPARE(logged.rows.value(QStringLiteral("thread"), -1), 0);
        QVERIFY2(!logged.errors.contains("(chmod)") && !logged.errors.contains("(clone3)"), logged.errors.constData());
        QVERIFY2(!mRun.errors.contains("is not listed"), mRun.errors.constData());
    }
};

QTEST_GUILESS_MAIN(TestBoardCodeFilter)
#include "tst_boardcodefilter.moc"
