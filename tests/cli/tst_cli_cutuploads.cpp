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
    void initTestCase()
    {
        QVERIFY(prepare());
        // The restore's pauses for the board to start its script, shortened.
        qputenv("KT_WAIT_SCALE", "0.1");
    }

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

    // The same for an install that replaces everything: it says only what
    // the board holds, no failure before it.
    void signalBeforeTheInstallErasesLeavesTheBoard()
    {
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QStringList board{QStringLiteral("--kelbTcp"), tcp(peer)};
        const QString failed = uploaded(board, QStringLiteral("kept2.lisp"), "(def kept2 1)\n");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QByteArray before = downloaded(board, QStringLiteral("kept2-before.lisp"));
        const QString path = mDir.filePath(QStringLiteral("held.kelbpkg"));
        QVERIFY(packagefiles::write(path, QStringLiteral("Held"), "(def held 1)\n"));
        bool sent = false;
        qint64 pid = 0;
        const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            if (!sent && pid > 0 && !payload.isEmpty() && quint8(payload.at(0)) == COMM_LISP_READ_CODE) {
                sent = true;
                peer.holdReplies(1000);
                ::kill(pid_t(pid), SIGTERM);
            }
        });
        const Run r
            = runTool(board + QStringList{QStringLiteral("--installPkg"), path, QStringLiteral("--replacePkgs")},
                      [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        QVERIFY(sent);
        QVERIFY2(r.status == QProcess::CrashExit && r.code == SIGTERM, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Ended by SIGTERM after the package install. Nothing was written: the "
                                               "board holds what it held before.")),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("Installation failed"))
                     && !r.err.contains(QStringLiteral("Could not install package")),
                 qPrintable(r.err));
        QCOMPARE(downloaded(board, QStringLiteral("kept2-after.lisp")), before);
    }

    // A copy kept for an upload that then finished is not left behind: every
    // upload would add a folder, and the newest would stand in front of what
    // a firmware update kept for --restoreScript.
    void wholeUploadsLeaveNoCopy()
    {
        QTemporaryDir data;
        QVERIFY(freshStart(data));
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QStringList board{QStringLiteral("--kelbTcp"), tcp(peer)};
        QString failed = uploaded(board, QStringLiteral("first.lisp"), "(def first 1)\n");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = uploaded(board, QStringLiteral("second.lisp"), "(def second 2)\n");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString path = mDir.filePath(QStringLiteral("whole.kelbpkg"));
        QVERIFY(packagefiles::write(path, QStringLiteral("Whole"), "(def third 3)\n", interfaceText(12)));
        const Run r
            = runTool(board + QStringList{QStringLiteral("--installPkg"), path, QStringLiteral("--replacePkgs")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QDir backups(mToolData + QStringLiteral("/Fernwick/Fernwick Tool/update-backups"));
        const QStringList left = backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // Where the board's script cannot be read before the erase, the job says
    // so before it erases; cut by SIGKILL after that, the next run says the
    // script was not kept, and --restoreScript says why it has nothing.
    void unreadScriptIsToldBeforeTheErase_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("line");
        QTest::newRow("upload") << QStringLiteral("--uploadLisp")
                                << QStringLiteral("LispBM upload: could not read the board's script first; it is "
                                                  "erased without a copy and cannot be put back.");
        QTest::newRow("install") << QStringLiteral("--installPkg")
                                 << QStringLiteral("Package install: could not read the board's script first; it is "
                                                   "erased without a copy and cannot be put back.");
    }
    void unreadScriptIsToldBeforeTheErase()
    {
        QFETCH(QString, job);
        QFETCH(QString, line);
        QTemporaryDir data;
        QVERIFY(freshStart(data));
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QStringList board{QStringLiteral("--kelbTcp"), tcp(peer)};
        const QString failed
            = uploaded(board, QStringLiteral("unread.lisp"), "(def unread \"" + QByteArray(900, 'u') + "\")\n");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // The board answers everything but a read of its script.
        bool withheld = true;
        peer.setRequestHook([&withheld](const QByteArray &payload, QList<QByteArray> &) {
            return withheld && !payload.isEmpty() && quint8(payload.at(0)) == COMM_LISP_READ_CODE;
        });
        QStringList args;
        if (job == QLatin1String("--uploadLisp")) {
            const QString newer = mDir.filePath(QStringLiteral("over-unread.lisp"));
            QVERIFY(writeFile(newer, "(def over \"" + QByteArray(2100, 'o') + "\")\n"));
            args = {job, newer};
        } else {
            const QString path = mDir.filePath(QStringLiteral("over-unread.kelbpkg"));
            QVERIFY(packagefiles::write(path, QStringLiteral("Over"), "(def over \"" + QByteArray(2100, 'o') + "\")"));
            args = {job, path, QStringLiteral("--replacePkgs")};
        }
        bool killed = false;
        qint64 pid = 0;
        const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            if (!killed && pid > 0 && !payload.isEmpty() && quint8(payload.at(0)) == COMM_LISP_ERASE_CODE) {
                killed = true;
                ::kill(pid_t(pid), SIGKILL);
            }
        });
        Run r = runTool(board + args, [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        QVERIFY2(killed && r.status == QProcess::CrashExit, qPrintable(r.err));
        // Said before the erase went out: the run was killed as it arrived.
        QVERIFY2(r.err.contains(line), qPrintable(r.err));

        withheld = false;
        const QString notKept = QStringLiteral("Its earlier script could not be read before the erase, so it was not "
                                               "kept and cannot be put back.");
        r = runTool(board + QStringList{QStringLiteral("--listPkgs")});
        QVERIFY2(r.err.contains(QStringLiteral("An upload to this board was cut before it finished: the board holds "))
                     && r.err.contains(notKept),
                 qPrintable(r.err));
        r = runTool(board + QStringList{QStringLiteral("--restoreScript")});
        QVERIFY2(r.code == 256 - 29 && r.err.contains(QStringLiteral("No script snapshot for"))
                     && r.err.contains(QStringLiteral("that script was not kept.")),
                 qPrintable(r.err));

        // A whole upload after it ends the tale.
        const QString other = mDir.filePath(QStringLiteral("after-unread.lisp"));
        QVERIFY(writeFile(other, "(def after 1)\n"));
        r = runTool(board + QStringList{QStringLiteral("--uploadLisp"), other});
        QVERIFY2(r.code == 0 && r.err.contains(notKept), qPrintable(r.err));
        r = runTool(board + QStringList{QStringLiteral("--listPkgs")});
        QVERIFY2(!r.err.contains(notKept), qPrintable(r.err));
    }

    // An upload whose writes fail, and whose put-back fails the same way,
    // leaves the board without its script: the run names the kept copy at
    // once, and --restoreScript puts it back.
    void failedPutBackNamesTheKeptCopy()
    {
        QTemporaryDir data;
        QVERIFY(freshStart(data));
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QStringList board{QStringLiteral("--kelbTcp"), tcp(peer)};
        const QString failed
            = uploaded(board, QStringLiteral("dear.lisp"), "(def dear \"" + QByteArray(900, 'd') + "\")\n");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QByteArray before = downloaded(board, QStringLiteral("dear-before.lisp"));
        QVERIFY(before.contains("(def dear"));

        bool refuse = true;
        peer.setRequestHook([&refuse](const QByteArray &payload, QList<QByteArray> &replies) {
            if (!refuse || payload.size() < 5 || quint8(payload.at(0)) != COMM_LISP_WRITE_CODE) {
                return false;
            }
            replies.append(QByteArray(1, char(COMM_LISP_WRITE_CODE)) + QByteArray(1, '\0') + payload.mid(1, 4));
            return true;
        });
        const QString newer = mDir.filePath(QStringLiteral("refused.lisp"));
        QVERIFY(writeFile(newer, "(def refused 1)\n"));
        Run r = runTool(board + QStringList{QStringLiteral("--uploadLisp"), newer});
        QCOMPARE(r.code, 256 - 11);
        QVERIFY2(r.err.contains(QStringLiteral("could not be put back either")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("The script it held before is kept in "))
                     && r.err.contains(QStringLiteral("; --restoreScript puts it back.")),
                 qPrintable(r.err));

        refuse = false;
        r = runTool(board + QStringList{QStringLiteral("--restoreScript")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(downloaded(board, QStringLiteral("dear-after.lisp")), before);
    }

    // SIGKILL cannot be caught: what it leaves is known instead. The board's
    // script (and, for an install, its QML interface) was kept on disk before
    // the first erase; the next runs against the board say that an upload
    // was cut, and --restoreScript puts the kept copy back byte for byte.
    void killedUploadIsToldAndRestored_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("killAt");
        QTest::addColumn<int>("nth");
        // The board holds an interface, and the package brings another.
        QTest::addColumn<bool>("qml");
        // The package's script is the one the board holds already.
        QTest::addColumn<bool>("sameScript");
        QTest::newRow("upload, at the erase")
            << QStringLiteral("--uploadLisp") << int(COMM_LISP_ERASE_CODE) << 1 << false << false;
        QTest::newRow("upload, mid-chunks")
            << QStringLiteral("--uploadLisp") << int(COMM_LISP_WRITE_CODE) << 3 << false << false;
        QTest::newRow("install, mid-chunks")
            << QStringLiteral("--installPkg") << int(COMM_LISP_WRITE_CODE) << 2 << false << false;
        QTest::newRow("install over an interface, at the first erase")
            << QStringLiteral("--installPkg") << int(COMM_QML_UI_ERASE) << 1 << true << false;
        QTest::newRow("install over an interface, mid-script")
            << QStringLiteral("--installPkg") << int(COMM_LISP_WRITE_CODE) << 2 << true << false;
        QTest::newRow("new interface for the same script, mid-interface")
            << QStringLiteral("--installPkg") << int(COMM_QML_UI_WRITE) << 2 << true << true;
    }
    void killedUploadIsToldAndRestored()
    {
        QFETCH(QString, job);
        QFETCH(int, killAt);
        QFETCH(int, nth);
        QFETCH(bool, qml);
        QFETCH(bool, sameScript);
        QTemporaryDir data;
        QVERIFY(freshStart(data));
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QStringList board{QStringLiteral("--kelbTcp"), tcp(peer)};

        const QByteArray precious = "(def precious \"" + QByteArray(1200, 'p') + "\")\n";
        if (qml) {
            const QString path = mDir.filePath(QStringLiteral("old.kelbpkg"));
            QVERIFY(packagefiles::write(path, QStringLiteral("Old"), precious, interfaceText(11)));
            const Run r
                = runTool(board + QStringList{QStringLiteral("--installPkg"), path, QStringLiteral("--replacePkgs")});
            QVERIFY2(r.code == 0, qPrintable(r.err));
        } else {
            const QString failed = uploaded(board, QStringLiteral("precious.lisp"), precious);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        Run r;
        const QByteArray before = downloaded(board, QStringLiteral("precious-before.lisp"));
        QVERIFY(before.contains("(def precious"));
        // The simulator writes its areas out a moment after the last change.
        if (qml) {
            QTRY_VERIFY(!boardQml().isEmpty());
        }
        const QByteArray qmlBefore = boardQml();

        QStringList args;
        if (job == QLatin1String("--uploadLisp")) {
            const QString newer = mDir.filePath(QStringLiteral("cut.lisp"));
            QVERIFY(writeFile(newer, "(def cut \"" + QByteArray(2100, 'c') + "\")\n"));
            args = {job, newer};
        } else {
            const QString path = mDir.filePath(QStringLiteral("nu.kelbpkg"));
            QVERIFY(packagefiles::write(path, QStringLiteral("Nu"),
                                        sameScript ? precious : "(def nu \"" + QByteArray(2100, 'u') + "\")",
                                        qml ? interfaceText(22) : QString()));
            args = {job, path, QStringLiteral("--replacePkgs")};
        }
        const auto killedAtThePoint = [&]() { return killedAt(peer, board + args, killAt, nth); };
        QVERIFY(killedAtThePoint());

        const QString told = QStringLiteral("An upload to this board was cut before it finished: the board holds ");
        const QString kept = qml ? QStringLiteral("The script and QML interface it held before are kept in ")
                                 : QStringLiteral("The script it held before is kept in ");
        r = runTool(board + QStringList{QStringLiteral("--listPkgs")});
        QVERIFY2(r.err.contains(told) && r.err.contains(kept)
                     && r.err.contains(qml ? QStringLiteral("; --restoreScript puts them back.")
                                           : QStringLiteral("; --restoreScript puts it back.")),
                 qPrintable(r.err));
        if (sameScript) {
            // Its script is whole: what was cut is the interface.
            QVERIFY2(r.err.contains(told + QStringLiteral("no QML interface.")), qPrintable(r.err));
        }

        r = runTool(board + QStringList{QStringLiteral("--restoreScript")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // No update was made: nothing "survived" one.
        QVERIFY2(!r.err.contains(QLatin1String("survived")), qPrintable(r.err));
        QCOMPARE(downloaded(board, QStringLiteral("precious-after.lisp")), before);
        QTRY_COMPARE(boardQml(), qmlBefore);

        // Put back, it is no longer told.
        r = runTool(board + QStringList{QStringLiteral("--listPkgs")});
        QVERIFY2(!r.err.contains(told), qPrintable(r.err));

        // Cut again: the next upload tells of it before it writes, also where
        // only the interface shows the cut. The other interface rows add
        // nothing to that.
        if (qml && !sameScript) {
            return;
        }
        QVERIFY(killedAtThePoint());
        const QString other = mDir.filePath(QStringLiteral("other.lisp"));
        QVERIFY(writeFile(other, "(def other 1)\n"));
        r = runTool(board + QStringList{QStringLiteral("--uploadLisp"), other});
        QVERIFY2(r.code == 0 && r.err.contains(told), qPrintable(r.err));
        if (sameScript) {
            QVERIFY2(r.err.contains(told + QStringLiteral("no QML interface.")), qPrintable(r.err));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliCutUploads)
#include "tst_cli_cutuploads.moc"
