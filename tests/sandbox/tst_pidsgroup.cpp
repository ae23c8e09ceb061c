// Root's walled processes in a pids group of their own: the kernel holds
// their tasks to the bound from the first, the group goes with the process,
// and what a run that ended abruptly left goes at the next run's start.
#include "pidsgroup.h"
#include "processsandbox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace {

constexpr const char *kThreads = "--threads";
constexpr const char *kMakeGroup = "--make-group";

// Runs `tasks` tasks in all (itself and tasks - 1 threads), each held until
// all were asked for; says how many it got.
int runTasks(int tasks)
{
    std::vector<pthread_t> started;
    int refused = 0;
    for (int i = 1; i < tasks; ++i) {
        pthread_t thread;
        if (pthread_create(
                &thread, nullptr,
                [](void *) -> void * {
                    sleep(2);
                    return nullptr;
                },
                nullptr)
            != 0) {
            ++refused;
            continue;
        }
        started.push_back(thread);
    }
    std::printf("tasks %d refused %d\n", int(started.size()) + 1, refused);
    std::fflush(stdout);
    for (pthread_t thread : started) {
        pthread_join(thread, nullptr);
    }
    return 0;
}

QString groupOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cgroup").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

class TestPidsGroup : public QObject
{
    Q_OBJECT

    // The folder groups are made in, found by making one; empty (and the
    // suite skipped) where none can be made here.
    QString mParent;

    void startWalled(QProcess &process, const QStringList &arguments)
    {
        ProcessSandbox::prepare(process);
        process.start(QCoreApplication::applicationFilePath(), arguments);
    }

private slots:
    void initTestCase()
    {
        const std::unique_ptr<PidsGroup> probe = PidsGroup::make(ProcessSandbox::kMaxThreads);
        if (!probe) {
            QSKIP("no pids group can be made here (not root, or no pids hierarchy this user may write)");
        }
        mParent = QFileInfo(QString::fromLocal8Bit(probe->path())).path();
    }

    // Just under the bound runs on, one more task is refused by the kernel;
    // the watch sees the bound and the group holds the process alone.
    void boundByTheKernel_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<QString>("said");
        QTest::newRow("64 tasks") << 64 << QStringLiteral("tasks 64 refused 0");
        QTest::newRow("65 tasks") << 65 << QStringLiteral("tasks 64 refused 1");
    }
    void boundByTheKernel()
    {
        QFETCH(int, tasks);
        QFETCH(QString, said);
        QProcess walled;
        startWalled(walled, {QString::fromLatin1(kThreads), QString::number(tasks)});
        QVERIFY(walled.waitForStarted(10000));
        const qint64 pid = walled.processId();
        QCOMPARE(ProcessSandbox::kernelThreadBound(pid), ProcessSandbox::kMaxThreads);
        const QString group = groupOf(pid);
        QVERIFY2(group.contains(QStringLiteral("/fernwick-walled-%1-").arg(QCoreApplication::applicationPid())),
                 qPrintable(group));
        QVERIFY(walled.waitForFinished(30000));
        QCOMPARE(QString::fromLatin1(walled.readAllStandardOutput()).trimmed(), said);
        QCOMPARE(walled.exitCode(), 0);
    }

    // Once the process was reaped its group is gone, whether it ended on
    // its own or was killed, and with the QProcess if that goes first.
    void groupGoesWithTheProcess_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("ended") << false;
        QTest::newRow("killed") << true;
    }
    void groupGoesWithTheProcess()
    {
        QFETCH(bool, killed);
        const auto ours = [this] {
            return QDir(mParent).entryList(
                {QStringLiteral("fernwick-walled-%1-*").arg(QCoreApplication::applicationPid())}, QDir::Dirs);
        };
        const QStringList before = ours();
        auto walled = std::make_unique<QProcess>();
        startWalled(*walled, {QString::fromLatin1(kThreads), QString::number(killed ? 1 : 2)});
        QVERIFY(walled->waitForStarted(10000));
        QCOMPARE(ours().size(), before.size() + 1);
        if (killed) {
            walled->kill();
        }
        QVERIFY(walled->waitForFinished(30000));
        QCOMPARE(ours(), before);
        walled.reset();
        QCOMPARE(ours(), before);
    }

    // A group named by a run of the program that no longer runs goes at the
    // next run's first group; one of a run still running stays.
    void leftBehindRemovedAtTheNextRun()
    {
        QProcess gone;
        gone.start(QStringLiteral("/bin/true"));
        QVERIFY(gone.waitForStarted(10000));
        const qint64 gonePid = gone.processId();
        QVERIFY(gone.waitForFinished(10000));
        const QString stale = mParent + QStringLiteral("/fernwick-walled-%1-3").arg(gonePid);
        const QString living
            = mParent + QStringLiteral("/fernwick-walled-%1-99").arg(QCoreApplication::applicationPid());
        QVERIFY(QDir().mkdir(stale));
        QVERIFY(QDir().mkdir(living));
        const auto clean = qScopeGuard([stale, living] {
            QDir().rmdir(stale);
            QDir().rmdir(living);
        });
        QProcess nextRun;
        nextRun.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kMakeGroup)});
        QVERIFY(nextRun.waitForFinished(30000));
        QCOMPARE(nextRun.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(living));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], kThreads) == 0) {
        return runTasks(std::atoi(argv[2]));
    }
    if (argc >= 2 && std::strcmp(argv[1], kMakeGroup) == 0) {
        return PidsGroup::make(ProcessSandbox::kMaxThreads) ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    TestPidsGroup suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_pidsgroup.moc"
