#include "commands.h"
#include "packagefiles.h"
#include "replyproxy.h"
#include "simpeer.h"
#include "toolrun.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <memory>

using toolrun::writeFile;

namespace {

// The state letter of a process in /proc; '?' once it is gone.
char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return '?';
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
}

// Stops the process; true when it was still running its job (it is then
// stopped), false when it had already ended.
bool stopped(qint64 pid)
{
    if (::kill(pid_t(pid), SIGSTOP) != 0) {
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        const char state = processState(pid);
        if (state == 'T' || state == 't') {
            return true;
        }
        if (state == 'Z' || state == 'X' || state == '?') {
            break;
        }
        QThread::usleep(200);
    }
    ::kill(pid_t(pid), SIGCONT);
    return false;
}

// One run of the tool through a proxy that holds the reply the job waits
// for last, signalled at the cut point.
struct Lane
{
    SimPeer peer;
    std::unique_ptr<ReplyProxy> proxy;
    QProcess process;
    bool done = false;
    // The job was still running when the signal came (else it had ended).
    bool signalled = false;
    // The job's last reply came to the proxy and was held.
    bool held = false;
    int seen = 0;

    ~Lane()
    {
        // A check that failed leaves no stopped tool behind.
        if (process.state() != QProcess::NotRunning) {
            qWarning() << "DEBUG left running" << processState(process.processId()) << signalled << seen
                       << process.readAllStandardError();
            QProcess::execute(QStringLiteral("sh"),
                              {QStringLiteral("-c"),
                               QStringLiteral("cat /proc/%1/task/*/stat; gdb -p %1 -batch -ex 'thread apply all bt' "
                                              "2>&1 | grep -E '^#|Thread' | head -60")
                                   .arg(process.processId())});
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

}

// A SIGTERM at the last moments of every writing job: while the reply that
// ends its last write arrives, and as the job ends after it. The tool is
// stopped at the cut point, so the signal is due at exactly that moment;
// whatever the interleaving, the job ends by the signal and says so, or had
// already ended on its own.
class TestCliLastReply : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;

    QStringList jobArgs(const QString &job)
    {
        if (job == QLatin1String("--setMcConf") || job == QLatin1String("--setAppConf")) {
            return {job, mDir.filePath(job.mid(2) + QStringLiteral(".xml"))};
        }
        if (job == QLatin1String("--uploadLisp")) {
            return {job, mDir.filePath(QStringLiteral("small.lisp"))};
        }
        if (job == QLatin1String("--writeFileToSdCard")) {
            return {job, mDir.filePath(QStringLiteral("ride.csv")) + QStringLiteral(":/logs")};
        }
        if (job == QLatin1String("--restorePkgs")) {
            // The simulated boards share their storage: each restore starts
            // from an empty one.
            return {QStringLiteral("--eraseLisp"), job, mDir.filePath(QStringLiteral("backup.bin"))};
        }
        if (job == QLatin1String("--installPkg")) {
            return {job, mDir.filePath(QStringLiteral("small.kelbpkg")), QStringLiteral("--replacePkgs")};
        }
        return {job};
    }

    void start(Lane &lane, const QStringList &args, int index = 0)
    {
        // Each lane keeps its settings and data apart: a run stopped at its
        // cut point may hold the settings' lock meanwhile.
        QProcessEnvironment env = toolrun::environment(mDir);
        const QString own = mDir.filePath(QStringLiteral("lane%1").arg(index));
        for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            env.insert(QLatin1String(var), own + QLatin1Char('/') + QLatin1String(var));
        }
        env.insert(QStringLiteral("KT_WAIT_SCALE"), QStringLiteral("0.1"));
        lane.process.setProcessEnvironment(env);
        lane.process.setProcessChannelMode(QProcess::SeparateChannels);
        lane.process.start(QStringLiteral(FW_TOOL_PATH),
                           QStringList{QStringLiteral("--kelbTcp"), lane.proxy->address()} + args);
    }

    // The reply ids of one whole run of the job, in order.
    QList<int> replyOrder(const QStringList &args)
    {
        Lane lane;
        if (!lane.peer.listenTcp()) {
            return {};
        }
        QList<int> ids;
        lane.proxy = std::make_unique<ReplyProxy>(lane.peer.tcpPort());
        lane.proxy->setJudge([&ids](const QByteArray &payload) {
            ids << quint8(payload.at(0));
            return ReplyProxy::Pass;
        });
        if (!lane.proxy->listen()) {
            return {};
        }
        QSignalSpy finished(&lane.process, &QProcess::finished);
        start(lane, args);
        if (!finished.wait(30000)) {
            return {};
        }
        if (lane.process.exitStatus() != QProcess::NormalExit || lane.process.exitCode() != 0) {
            qWarning().noquote() << lane.process.readAllStandardError();
            return {};
        }
        return ids;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        qputenv("XDG_DATA_HOME", mDir.filePath(QStringLiteral("sim")).toLocal8Bit());
        QVERIFY(writeFile(mDir.filePath(QStringLiteral("small.lisp")), "(def small 1)\n"));
        QVERIFY(writeFile(mDir.filePath(QStringLiteral("ride.csv")), "t,v\n1,2\n"));
        QVERIFY(packagefiles::write(mDir.filePath(QStringLiteral("small.kelbpkg")), QStringLiteral("Small"),
                                    "(def small 2)"));
        // What the simulated board holds is what is written back.
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QString board = QStringLiteral("127.0.0.1:%1").arg(peer.tcpPort());
        const toolrun::Result kept
            = toolrun::run(toolrun::environment(mDir),
                           {QStringLiteral("--kelbTcp"), board, QStringLiteral("--uploadLisp"),
                            mDir.filePath(QStringLiteral("small.lisp")), QStringLiteral("--backupPkgs"),
                            mDir.filePath(QStringLiteral("backup.bin"))});
        QVERIFY2(kept.code == 0, qPrintable(kept.err));
        for (const char *job : {"McConf", "AppConf"}) {
            const toolrun::Result r = toolrun::run(
                toolrun::environment(mDir),
                {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(peer.tcpPort()),
                 QStringLiteral("--get") + QLatin1String(job), mDir.filePath(QStringLiteral("set%1.xml").arg(job))});
            QVERIFY2(r.code == 0, qPrintable(r.err));
        }
    }

    void signalAtTheEnd_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<bool>("whileArriving");
        for (const char *job : {"--setMcConf", "--setAppConf", "--uploadLisp", "--eraseLisp", "--writeFileToSdCard",
                                "--installPkg", "--restorePkgs"}) {
            QTest::addRow("%s, while the last reply arrives", job) << QString::fromLatin1(job) << true;
            QTest::addRow("%s, as the job ends", job) << QString::fromLatin1(job) << false;
        }
    }
    void signalAtTheEnd()
    {
        QFETCH(QString, job);
        QFETCH(bool, whileArriving);
        const QStringList args = jobArgs(job);
        const QString result = job.startsWith(QLatin1String("--set")) ? QStringLiteral("Wrote XML from")
            : job == QLatin1String("--uploadLisp")                    ? QStringLiteral("LispBM upload OK!")
            : job == QLatin1String("--eraseLisp")                     ? QStringLiteral("LispBM erase OK!")
            : job == QLatin1String("--installPkg")                    ? QStringLiteral("Package install OK!")
            : job == QLatin1String("--restorePkgs")                   ? QStringLiteral("Put the script back")
                                                                      : QStringLiteral("Done!");
        const QList<int> order = replyOrder(args);
        QVERIFY2(!order.isEmpty(), "the job does not run through on its own");
        const int lastId = order.last();
        const int lastCount = int(order.count(lastId));

        const int repeats = qEnvironmentVariableIntValue("FW_LAST_REPLY_REPEATS") > 0
            ? qEnvironmentVariableIntValue("FW_LAST_REPLY_REPEATS")
            : 20;
        // Runs side by side, each with a board of its own.
        constexpr int kLanes = 4;
        int signalledRuns = 0;
        int heldRuns = 0;
        for (int first = 0; first < repeats; first += kLanes) {
            std::vector<std::unique_ptr<Lane>> lanes;
            for (int i = first; i < qMin(first + kLanes, repeats); i++) {
                auto lane = std::make_unique<Lane>();
                QVERIFY(lane->peer.listenTcp());
                lane->proxy = std::make_unique<ReplyProxy>(lane->peer.tcpPort());
                Lane *l = lane.get();
                lane->proxy->setJudge([l, lastId, lastCount](const QByteArray &payload) {
                    return quint8(payload.at(0)) == lastId && ++l->seen == lastCount ? ReplyProxy::Hold
                                                                                     : ReplyProxy::Pass;
                });
                // The delay after the reply spreads the cut over the job's
                // last moments: its check of the reply, its last line, its
                // exit.
                const int afterUs = (i % 5) * 300;
                connect(lane->proxy.get(), &ReplyProxy::replyHeld, this, [l, whileArriving, afterUs]() {
                    l->held = true;
                    const qint64 pid = l->process.processId();
                    if (whileArriving) {
                        if (!stopped(pid)) {
                            return;
                        }
                        l->proxy->release();
                        // The reply is at the stopped tool's socket before it
                        // goes on.
                        QDeadlineTimer arrived(10000);
                        while (!l->proxy->releasedArrived() && !arrived.hasExpired()) {
                            QThread::usleep(200);
                        }
                    } else {
                        l->proxy->release();
                        QThread::usleep(afterUs);
                        if (!stopped(pid)) {
                            return;
                        }
                    }
                    l->signalled = true;
                    ::kill(pid_t(pid), SIGTERM);
                    ::kill(pid_t(pid), SIGCONT);
                });
                QVERIFY(lane->proxy->listen());
                connect(&lane->process, &QProcess::finished, this, [l]() { l->done = true; });
                start(*lane, args, i % kLanes);
                lanes.push_back(std::move(lane));
            }
            for (const auto &lane : lanes) {
                QTRY_VERIFY_WITH_TIMEOUT(lane->done, 20000);
                heldRuns += lane->held ? 1 : 0;
                const QString err = QString::fromUtf8(lane->process.readAllStandardError());
                if (!lane->signalled) {
                    QVERIFY2(lane->process.exitStatus() == QProcess::NormalExit && lane->process.exitCode() == 0,
                             qPrintable(err));
                    continue;
                }
                signalledRuns++;
                QVERIFY2(
                    lane->process.exitStatus() == QProcess::CrashExit && lane->process.exitCode() == SIGTERM,
                    qPrintable(QStringLiteral("ended with %1 after a SIGTERM:\n").arg(lane->process.exitCode()) + err));
                // A line says what came of the job: the step's own, the
                // job's end, or, once the job has said its result and let
                // the signal take its usual course, that result.
                QVERIFY2(err.contains(QStringLiteral("Ended by SIGTERM after "))
                             || err.contains(QStringLiteral("SIGTERM received as the job ended, after its last step: "
                                                            "every step had done its work."))
                             || err.contains(result),
                         qPrintable(err));
            }
        }
        // Stopped before the reply is let through, every run is still at it.
        // (On two busy cores a run once ended without the proxy seeing the
        // reply it waits for, so none was held: such a run proves nothing.)
        if (whileArriving) {
            QVERIFY2(heldRuns > repeats / 2, qPrintable(QString::number(heldRuns)));
            QCOMPARE(signalledRuns, heldRuns);
        }
    }
};

QTEST_GUILESS_MAIN(TestCliLastReply)
#include "tst_cli_lastreply.moc"
