#include "codeloader.h"
#include "commands.h"
#include "scriptpacking.h"
#include "simpeer.h"
#include "toolrun.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <csignal>

using toolrun::readFile;
using toolrun::writeFile;

// A signal that would end the program while a job writes to the board: the
// built program, on the simulated controller in this process, slowed at the
// moment the signal is sent. The job undoes or finishes the step, says what
// the board holds, and ends by the signal; the board is read back after.
class TestCliSignals : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;

    // The program's run while this process keeps serving the board; when
    // arm is given it is called with the running process, before waiting.
    struct Run
    {
        QProcess::ExitStatus status = QProcess::NormalExit;
        int code = -1000;
        QString err;
    };
    Run runTool(const QStringList &args, const std::function<void(QProcess &)> &arm = {})
    {
        QProcess p;
        p.setProcessEnvironment(toolrun::environment(mDir));
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(QStringLiteral(FW_TOOL_PATH), args);
        Run r;
        if (!p.waitForStarted(10000)) {
            return r;
        }
        if (arm) {
            arm(p);
        }
        if (!finished.wait(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        r.status = p.exitStatus();
        r.code = p.exitCode();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    static QString tcp(const SimPeer &peer) { return QStringLiteral("127.0.0.1:%1").arg(peer.tcpPort()); }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        // The simulator in this process keeps its storage here.
        qputenv("XDG_DATA_HOME", mDir.filePath(QStringLiteral("sim")).toLocal8Bit());
    }

    // Each signal at three points of an upload over an earlier script: the
    // erase, the first chunk and the last one, each answer held back a
    // second so that the signal lands inside it, even on a loaded machine.
    void uploadUndoneOnSignal_data()
    {
        QTest::addColumn<int>("sig");
        QTest::addColumn<QString>("point");
        for (const auto &[sig, name] :
             {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}, std::pair{SIGHUP, "SIGHUP"}}) {
            for (const char *point : {"erase", "first chunk", "last chunk"}) {
                QTest::addRow("%s at the %s", name, point) << sig << QString::fromLatin1(point);
            }
        }
    }
    void uploadUndoneOnSignal()
    {
        QFETCH(int, sig);
        QFETCH(QString, point);
        SimPeer peer;
        QVERIFY(peer.listenTcp());

        const QString earlier = mDir.filePath(QStringLiteral("earlier.lisp"));
        QVERIFY(writeFile(earlier, "(def earlier \"" + QByteArray(900, 'e') + "\")\n"));
        Run r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--uploadLisp"), earlier});
        QVERIFY2(r.status == QProcess::NormalExit && r.code == 0, qPrintable(r.err));
        const QString before = mDir.filePath(QStringLiteral("before.lisp"));
        r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--downloadLisp"), before});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(readFile(before).contains("(def earlier"));

        // Six chunks, the last one short.
        const QString newer = mDir.filePath(QStringLiteral("newer.lisp"));
        QVERIFY(writeFile(newer, "(def newer \"" + QByteArray(2100, 'n') + "\")\n"));
        int chunks = 0;
        bool sent = false;
        qint64 pid = 0;
        const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            if (sent || pid <= 0 || payload.isEmpty()) {
                return;
            }
            const int id = quint8(payload.at(0));
            chunks += id == COMM_LISP_WRITE_CODE;
            const bool hit = point == QLatin1String("erase") ? id == COMM_LISP_ERASE_CODE
                : point == QLatin1String("first chunk")      ? id == COMM_LISP_WRITE_CODE
                                                             : id == COMM_LISP_WRITE_CODE && payload.size() - 5 < 384;
            if (hit) {
                sent = true;
                peer.holdReplies(1000);
                ::kill(pid_t(pid), sig);
            }
        });
        r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--uploadLisp"), newer},
                    [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        QVERIFY(sent);
        QCOMPARE(chunks, point == QLatin1String("erase") ? 0 : point == QLatin1String("first chunk") ? 1 : 6);
        // Ended by the signal itself, as a shell expects of a job it stopped.
        QVERIFY2(r.status == QProcess::CrashExit && r.code == sig, qPrintable(QString::number(r.code) + r.err));
        const QString name = sig == SIGTERM ? QStringLiteral("SIGTERM")
            : sig == SIGINT                 ? QStringLiteral("SIGINT")
                                            : QStringLiteral("SIGHUP");
        QVERIFY2(r.err.contains(name + QStringLiteral(" received during the LispBM upload: undoing it")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Ended by %1 after the LispBM upload. The board's earlier script was "
                                               "put back.")
                                    .arg(name)),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("LispBM upload OK!")));

        const QString after = mDir.filePath(QStringLiteral("after.lisp"));
        QFile::remove(after);
        r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--downloadLisp"), after});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(readFile(after), readFile(before));
    }

    // A package install that has begun writing finishes: the board holds
    // the package's script whole.
    void installFinishedOnSignal()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        KelbPackage pkg;
        pkg.name = QStringLiteral("Kappa");
        pkg.lispData = ScriptPacking::packImage("(def kappa \"" + QByteArray(1500, 'k') + "\")", {});
        const QString path = mDir.filePath(QStringLiteral("kappa.kelbpkg"));
        QVERIFY(writeFile(path, CodeLoader::packKelbPackage(pkg)));

        bool sent = false;
        qint64 pid = 0;
        const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            if (!sent && pid > 0 && !payload.isEmpty() && quint8(payload.at(0)) == COMM_LISP_WRITE_CODE) {
                sent = true;
                peer.holdReplies(1000);
                ::kill(pid_t(pid), SIGTERM);
            }
        });
        Run r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--installPkg"), path,
                         QStringLiteral("--replacePkgs")},
                        [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        QVERIFY(sent);
        QVERIFY2(r.status == QProcess::CrashExit && r.code == SIGTERM, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("SIGTERM received during the package install: finishing it")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Ended by SIGTERM after the package install. The package is installed "
                                               "whole.")),
                 qPrintable(r.err));

        const QString back = mDir.filePath(QStringLiteral("kappa-back.lisp"));
        r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--downloadLisp"), back});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(readFile(back).contains("(def kappa \"" + QByteArray(1500, 'k')));
    }

    // A configuration write is one request: a signal while it waits for the
    // board's confirmation lets it finish, and the board holds the file's
    // values.
    void configWriteFinishedOnSignal()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QString got = mDir.filePath(QStringLiteral("mc.xml"));
        Run r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--getMcConf"), got});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QByteArray xml = readFile(got);
        const QByteArray from = "<l_current_max>";
        const qsizetype at = xml.indexOf(from);
        QVERIFY(at >= 0);
        const qsizetype end = xml.indexOf('<', at + from.size());
        xml.replace(at + from.size(), end - at - from.size(), "33.5");
        const QString set = mDir.filePath(QStringLiteral("mc-set.xml"));
        QVERIFY(writeFile(set, xml));

        bool sent = false;
        qint64 pid = 0;
        const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            if (!sent && pid > 0 && !payload.isEmpty() && quint8(payload.at(0)) == COMM_SET_MCCONF) {
                sent = true;
                peer.holdReplies(1000);
                ::kill(pid_t(pid), SIGTERM);
            }
        });
        r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--setMcConf"), set},
                    [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        QVERIFY(sent);
        QVERIFY2(r.status == QProcess::CrashExit && r.code == SIGTERM, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("SIGTERM received during the motor configuration write: finishing it")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("The board confirmed it: it holds the configuration from %1.").arg(set)),
                 qPrintable(r.err));

        const QString back = mDir.filePath(QStringLiteral("mc-back.xml"));
        r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--getMcConf"), back});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(readFile(back).contains("<l_current_max>33.5"));
    }
};

QTEST_GUILESS_MAIN(TestCliSignals)
#include "tst_cli_signals.moc"
