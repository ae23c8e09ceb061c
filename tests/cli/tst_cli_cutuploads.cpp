#include "commands.h"
#include "packagefiles.h"
#include "signalrun.h"

#include <QtCore/QFile>
#include <QtTest/QtTest>

using toolrun::writeFile;

// What a job that SIGKILL cut leaves is known: the board's script was kept on
// disk before the first erase, the next runs say so, and it can be put back.
// A signal the job can catch before that erase leaves the board untouched.
class TestCliCutUploads : public SignalRun
{
    Q_OBJECT

private slots:
    void init() { mToolData.clear(); }
    void initTestCase() { QVERIFY(prepare()); }

    // A signal while the upload still reads the board's script stops it
    // there: nothing is erased and the board keeps its script.
    void signalBeforeTheEraseLeavesTheBoard()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QStringList board{QStringLiteral("--kelbTcp"), tcp(peer)};
        const QString failed
            = uploaded(board, QStringLiteral("kept.lisp"), "(def kept \"" + QByteArray(900, 'k') + "\")\n");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        Run r;
        const QByteArray before = downloaded(board, QStringLiteral("kept-before.lisp"));
        QVERIFY(before.contains("(def kept"));

        const QString newer = mDir.filePath(QStringLiteral("unwritten.lisp"));
        QVERIFY(writeFile(newer, "(def unwritten 1)\n"));
        bool sent = false;
        int erases = 0;
        qint64 pid = 0;
        const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            if (payload.isEmpty() || pid <= 0) {
                return;
            }
            erases += quint8(payload.at(0)) == COMM_LISP_ERASE_CODE;
            if (!sent && quint8(payload.at(0)) == COMM_LISP_READ_CODE) {
                sent = true;
                peer.holdReplies(1000);
                ::kill(pid_t(pid), SIGTERM);
            }
        });
        r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--uploadLisp"), newer},
                    [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        QVERIFY(sent);
        QVERIFY2(r.status == QProcess::CrashExit && r.code == SIGTERM, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Ended by SIGTERM after the LispBM upload. Nothing was erased: the "
                                               "board holds its earlier script.")),
                 qPrintable(r.err));
        QCOMPARE(erases, 0);
        QCOMPARE(downloaded(board, QStringLiteral("kept-after.lisp")), before);
    }

    // SIGKILL cannot be caught: what it leaves is known instead. The board's
    // script was kept on disk before the erase; the next runs against the
    // board say that an upload was cut, and --restoreScript puts the kept
    // script back byte for byte.
    void killedUploadIsToldAndRestored_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("killAt");
        QTest::addColumn<int>("nth");
        QTest::newRow("upload, at the erase") << QStringLiteral("--uploadLisp") << int(COMM_LISP_ERASE_CODE) << 1;
        QTest::newRow("upload, mid-chunks") << QStringLiteral("--uploadLisp") << int(COMM_LISP_WRITE_CODE) << 3;
        QTest::newRow("install, mid-chunks") << QStringLiteral("--installPkg") << int(COMM_LISP_WRITE_CODE) << 2;
    }
    void killedUploadIsToldAndRestored()
    {
        QFETCH(QString, job);
        QFETCH(int, killAt);
        QFETCH(int, nth);
        // A data folder of this row's own, so no other row's copies count.
        QTemporaryDir data;
        QVERIFY(data.isValid());
        mToolData = data.path();
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QStringList board{QStringLiteral("--kelbTcp"), tcp(peer)};

        const QString failed
            = uploaded(board, QStringLiteral("precious.lisp"), "(def precious \"" + QByteArray(1200, 'p') + "\")\n");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        Run r;
        const QByteArray before = downloaded(board, QStringLiteral("precious-before.lisp"));
        QVERIFY(before.contains("(def precious"));

        QStringList args;
        if (job == QLatin1String("--uploadLisp")) {
            const QString newer = mDir.filePath(QStringLiteral("cut.lisp"));
            QVERIFY(writeFile(newer, "(def cut \"" + QByteArray(2100, 'c') + "\")\n"));
            args = {job, newer};
        } else {
            const QString path = mDir.filePath(QStringLiteral("nu.kelbpkg"));
            QVERIFY(packagefiles::write(path, QStringLiteral("Nu"), "(def nu \"" + QByteArray(2100, 'u') + "\")"));
            args = {job, path, QStringLiteral("--replacePkgs")};
        }
        const auto killedAtThePoint = [&]() {
            int seen = 0;
            bool killed = false;
            qint64 pid = 0;
            const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
                if (killed || pid <= 0 || payload.isEmpty() || quint8(payload.at(0)) != killAt || ++seen < nth) {
                    return;
                }
                killed = true;
                ::kill(pid_t(pid), SIGKILL);
            });
            const Run cut = runTool(board + args, [&pid](QProcess &p) { pid = p.processId(); });
            disconnect(trigger);
            return killed && cut.status == QProcess::CrashExit;
        };
        QVERIFY(killedAtThePoint());

        const QString told = QStringLiteral("An upload to this board was cut before it finished: the board holds ");
        r = runTool(board + QStringList{QStringLiteral("--listPkgs")});
        QVERIFY2(r.err.contains(told) && r.err.contains(QStringLiteral("--restoreScript puts it back.")),
                 qPrintable(r.err));

        r = runTool(board + QStringList{QStringLiteral("--restoreScript")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(downloaded(board, QStringLiteral("precious-after.lisp")), before);

        // Put back, it is no longer told.
        r = runTool(board + QStringList{QStringLiteral("--listPkgs")});
        QVERIFY2(!r.err.contains(told), qPrintable(r.err));

        // Cut again: the next upload tells of it before it writes.
        QVERIFY(killedAtThePoint());
        const QString other = mDir.filePath(QStringLiteral("other.lisp"));
        QVERIFY(writeFile(other, "(def other 1)\n"));
        r = runTool(board + QStringList{QStringLiteral("--uploadLisp"), other});
        QVERIFY2(r.code == 0 && r.err.contains(told), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliCutUploads)
#include "tst_cli_cutuploads.moc"
