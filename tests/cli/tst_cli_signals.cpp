/*
 * Runs the built command-line tool against fake boards that live in the test process, and sends
 * the tool SIGTERM, SIGINT or SIGHUP in the middle of a job. The tests share one pattern: start a
 * board, connect a handler to its requestReceived signal, run the tool, and let the handler signal
 * the process when a chosen request arrives. The handler needs the process id, which a callback
 * passed to runTool supplies, so requests are ignored until the id is known. Afterwards the exit
 * status and the tool's error output are checked, and in most tests a further run reads the board
 * back to prove what it holds.
 */
#include "codeloader.h"
#include "commands.h"
#include "fakeboard.h"
#include "fakecodestore.h"
#include "fakeflash.h"
#include "hubboard.h"
#include "packagefiles.h"
#include "scriptpacking.h"
#include "signalrun.h"
#include "simpeer.h"
#include "storedimage.h"
#include "toolrun.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <csignal>
#include <memory>

using toolrun::readFile;
using toolrun::writeFile;

// A signal that would end the program while a job writes to the board: the
// built program, on the simulated controller in this process, slowed at the
// moment the signal is sent. The job undoes or finishes the step, says what
// the board holds, and ends by the signal; the board is read back after.
class TestCliSignals : public SignalRun
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and again for each data row, so no row starts
    // with tool data left by the one before. initTestCase runs once ahead of them all, and if
    // prepare fails there, no test runs.
    void init() { mToolData.clear(); }
    void initTestCase() { QVERIFY(prepare()); }

    // Each signal at three points of an upload over an earlier script: the
    // erase, the first chunk and the last one, each answer held back a
    // second so that the signal lands inside it, even on a loaded machine.
    void uploadUndoneOnSignal_data()
    {
        QTest::addColumn<int>("sig");
        QTest::addColumn<QString>("point");
        // std::pair decays the string literals to const char pointers, so the three pairs have one
        // type although the names differ in length. Three signals times three points give nine
        // rows, such as "SIGINT at the first chunk".
        for (const auto &[sig, name] :
             {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}, std::pair{SIGHUP, "SIGHUP"}}) {
            for (const char *point : {"erase", "first chunk", "last chunk"}) {
                // The values must be streamed in the order the columns were added, signal first
                // and then point.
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
        // This run and the download after it take place before the handler is connected, so their
        // own erase and write requests cannot set off the signal.
        Run r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--uploadLisp"), earlier});
        QVERIFY2(r.status == QProcess::NormalExit && r.code == 0, qPrintable(r.err));
        // The baseline is what the board gives back, not the source file. The comparison at the
        // end is then between two downloads, and nothing that storing or downloading does to the
        // text can upset it.
        const QString before = mDir.filePath(QStringLiteral("before.lisp"));
        r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--downloadLisp"), before});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(readFile(before).contains("(def earlier"));

        // Six chunks, the last one short.
        const QString newer = mDir.filePath(QStringLiteral("newer.lisp"));
        // The text is 12 + 2100 + 3 = 2115 bytes. Five full chunks of 384 bytes carry 1920, and
        // the remainder goes in a sixth. A change of length must keep the last chunk short,
        // because the "last chunk" rows recognise it by its size.
        QVERIFY(writeFile(newer, "(def newer \"" + QByteArray(2100, 'n') + "\")\n"));
        int chunks = 0;
        bool sent = false;
        // Stays 0 until the start callback fills it in. The handler must not signal before that:
        // kill with a pid of 0 would go to the whole process group of the test.
        qint64 pid = 0;
        const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            // Once the signal is sent, the handler does nothing more. The writes that put the
            // earlier script back are therefore not added to chunks.
            if (sent || pid <= 0 || payload.isEmpty()) {
                return;
            }
            // The first payload byte is the command id. char may be signed, so without the cast an
            // id of 128 or more would turn negative and match no command.
            const int id = quint8(payload.at(0));
            // Counted before the hit test, so the chunk that sets off the signal is included: 1
            // for the first chunk, 6 for the last.
            chunks += id == COMM_LISP_WRITE_CODE;
            // Five bytes come before the script data in a write request. A full chunk has a
            // payload of 389 bytes, and 389 - 5 = 384 is not below 384, so only a shorter chunk
            // matches the last case.
            const bool hit = point == QLatin1String("erase") ? id == COMM_LISP_ERASE_CODE
                : point == QLatin1String("first chunk")      ? id == COMM_LISP_WRITE_CODE
                                                             : id == COMM_LISP_WRITE_CODE && payload.size() - 5 < 384;
            if (hit) {
                sent = true;
                // Replies are held before the signal is sent, so the tool is still waiting for
                // this answer when the signal reaches it.
                peer.holdReplies(1000);
                ::kill(pid_t(pid), sig);
            }
        });
        r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--uploadLisp"), newer},
                    [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        // Without this check, a trigger that never matched would look like a tool that ignored the
        // signal.
        QVERIFY(sent);
        // Proves that the upload stopped where it was signalled. At the erase no chunk was sent
        // yet, and after the first chunk no second one of the new script may follow before the
        // handler sees the signal sent.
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
        // The file name is the same in each data row. Removing it first keeps the comparison from
        // passing on a copy that an earlier row downloaded.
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
            // The first write request is the trigger, so the install is already past its plan and
            // has script data on its way to the board. Unlike an upload, it is then expected to
            // run to its end.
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
        // The match takes in all 1500 filler bytes and leaves out the closing quote and bracket,
        // so a script cut short in its body fails here.
        QVERIFY(readFile(back).contains("(def kappa \"" + QByteArray(1500, 'k')));
    }

    // A signalled install says one line at its end, and it is the one that
    // fits: stopped before it wrote (in the plan, before its first write,
    // while it reads what it would erase) or finished once writing. No line
    // before it contradicts it, and "the lines above" is said only where
    // lines above tell what the board holds. The output is read whole.
    void installSaysOneEnding_data()
    {
        // "at" is the command id to wait for and "nth" says which request with that id sets off
        // the signal. "tail" is the exact list of lines that must end the output.
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QStringList>("tail");
        const QString unchanged
            = QStringLiteral("Ended by SIGTERM after the package install. Nothing was written: the board holds what "
                             "it held before.");
        QTest::newRow("in the job's plan")
            << int(COMM_PKG) << 1 << false
            << QStringList{QStringLiteral("Ended by SIGTERM before any write to the board: it holds what it held "
                                          "before.")};
        // Differs from the row above only in the count: the second COMM_PKG request belongs to the
        // install itself, so the ending names the install and not just the job.
        QTest::newRow("in the install's own plan") << int(COMM_PKG) << 2 << false << QStringList{unchanged};
        // Needs replace, since the install reads the script it would erase only on the way to
        // replacing it. Reading changes nothing on the board, so the ending is the same as in the
        // plan.
        QTest::newRow("reading what it erases") << int(COMM_LISP_READ_CODE) << 1 << true << QStringList{unchanged};
        QTest::newRow("writing")
            << int(COMM_LISP_WRITE_CODE) << 1 << true
            << QStringList{QStringLiteral("SIGTERM received during the package install: finishing it before the job "
                                          "ends."),
                           QStringLiteral("Ended by SIGTERM after the package install. The package is installed "
                                          "whole.")};
    }
    void installSaysOneEnding()
    {
        QFETCH(int, at);
        QFETCH(int, nth);
        QFETCH(bool, replace);
        QFETCH(QStringList, tail);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QString path = mDir.filePath(QStringLiteral("ending.kelbpkg"));
        QVERIFY(packagefiles::write(path, QStringLiteral("Ending"), "(def ending \"" + QByteArray(1500, 'e') + "\")"));
        int seen = 0;
        bool sent = false;
        qint64 pid = 0;
        const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            // The count comes last in the condition, so short-circuiting lets it rise only for
            // requests with the wanted id. With nth 2, the first match makes seen 1 and returns,
            // and the second makes it 2 and goes on to the signal.
            if (sent || pid <= 0 || payload.isEmpty() || quint8(payload.at(0)) != at || ++seen < nth) {
                return;
            }
            sent = true;
            peer.holdReplies(1000);
            ::kill(pid_t(pid), SIGTERM);
        });
        QStringList args{QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--installPkg"), path};
        if (replace) {
            args << QStringLiteral("--replacePkgs");
        }
        const Run r = runTool(args, [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        QVERIFY(sent);
        QVERIFY2(r.status == QProcess::CrashExit && r.code == SIGTERM, qPrintable(r.err));
        QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Output up to and including this line is about making the connection and is dropped. The
        // whole line must match, and a missing one fails the test instead of leaving the list
        // uncut.
        const qsizetype connected = lines.indexOf(QStringLiteral("Connected"));
        QVERIFY2(connected >= 0, qPrintable(r.err));
        lines = lines.mid(connected + 1);
        // What the job's plan says of the simulator comes first; then only
        // the ending.
        while (!lines.isEmpty() && lines.size() > tail.size()
               && (lines.first().startsWith(QLatin1String("This firmware"))
                   || lines.first().startsWith(QLatin1String("Use --")))) {
            // The size bound in the loop keeps at least as many lines as the tail has, so an
            // ending is never eaten. Removal stops at the first line with another beginning, which
            // leaves an unexpected line in place to fail the comparison below.
            lines.removeFirst();
        }
        // Compares whole lists, so an extra, repeated or reordered line fails as surely as a wrong
        // one.
        QVERIFY2(lines == tail, qPrintable(r.err));
    }

    // The jobs that write to the board in a step of their own, each with one
    // of the signals, landing inside its write: each finishes, says so, and
    // the board holds the whole result.
    void writingJobsFinishOnSignal_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("sig");
        QTest::newRow("card write, SIGTERM") << QStringLiteral("--writeFileToSdCard") << int(SIGTERM);
        QTest::newRow("package removal, SIGINT") << QStringLiteral("--removePkg") << int(SIGINT);
        QTest::newRow("script erase, SIGHUP") << QStringLiteral("--eraseLisp") << int(SIGHUP);
        QTest::newRow("pairing, SIGTERM") << QStringLiteral("--hubPair") << int(SIGTERM);
    }
    void writingJobsFinishOnSignal()
    {
        QFETCH(QString, job);
        QFETCH(int, sig);
        // These own whichever board the job needs, and the others stay null. The board is declared
        // before the flash and the code store that were given its pointer, so those two are
        // destroyed first.
        std::unique_ptr<HubBoard> hubBoard;
        std::unique_ptr<SimPeer> ownPeer;
        // The simulator keeps no package table: a board with one, for the
        // removal.
        std::unique_ptr<FakeBoard> pkgBoard;
        std::unique_ptr<FakeFlash> pkgFlash;
        std::unique_ptr<FakeCodeStore> pkgStore;
        // Borrowed from hubBoard or ownPeer, never owned here. It stays null for the package
        // removal, which talks to a FakeBoard, and the code below uses that to choose the signal
        // source.
        SimPeer *peer = nullptr;
        QStringList board;
        if (job == QLatin1String("--removePkg")) {
            pkgBoard = std::make_unique<FakeBoard>();
            QVERIFY(pkgBoard->listen());
            pkgFlash = std::make_unique<FakeFlash>(pkgBoard.get());
            pkgStore = std::make_unique<FakeCodeStore>(pkgBoard.get());
            const QByteArray blob = StoredImage::frame(ScriptPacking::packImage("(mu)", {}));
            // The package is placed in the store directly, without an install through the tool.
            // The header carries the size of the framed script, so it must be built from the same
            // blob that is appended to it.
            pkgStore->setCodeArea(
                FakeCodeStore::packageHeader(QStringLiteral("Mu"), QStringLiteral("1.0"), int(blob.size()), 4, 6)
                + blob);
            board = {QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(pkgBoard->port())};
        } else if (job == QLatin1String("--hubPair")) {
            hubBoard = std::make_unique<HubBoard>();
            QVERIFY(hubBoard->openPty());
            peer = hubBoard->peer();
            board = {QStringLiteral("--kelbPort"), hubBoard->ptyName()};
        } else {
            ownPeer = std::make_unique<SimPeer>();
            QVERIFY(ownPeer->listenTcp());
            peer = ownPeer.get();
            board = {QStringLiteral("--kelbTcp"), tcp(*peer)};
        }

        QStringList args;
        QString what;
        QString holds;
        // Tells whether a request is the one to interrupt. The versions below read the first byte
        // without a check, and rely on the handler to have ruled out an empty payload.
        std::function<bool(const QByteArray &)> hit;
        // 20003 bytes with a distinct ending, so a file that lost its last part cannot compare
        // equal.
        const QByteArray card = QByteArray(20000, 'c') + "end";
        const QString local = mDir.filePath(QStringLiteral("ride.csv"));
        if (job == QLatin1String("--writeFileToSdCard")) {
            QVERIFY(writeFile(local, card));
            // The argument is the local file, a colon and the folder on the card. The file keeps
            // its own name there, which is why the messages and the read-back use /logs/ride.csv.
            args = {job, local + QStringLiteral(":/logs")};
            what = QStringLiteral("the write to the SD-card");
            holds = QStringLiteral("The card holds /logs/ride.csv whole.");
            hit = [](const QByteArray &p) { return quint8(p.at(0)) == COMM_FILE_WRITE; };
        } else if (job == QLatin1String("--removePkg")) {
            args = {job, QStringLiteral("Mu")};
            what = QStringLiteral("the removal of Mu");
            holds = QStringLiteral("Mu is removed; the other packages stay.");
            // The id alone is not enough, because COMM_PKG requests are also sent while a job is
            // still planning. The request that carries the package's name is the one wanted.
            hit = [](const QByteArray &p) { return quint8(p.at(0)) == COMM_PKG && p.contains("Mu"); };
        } else if (job == QLatin1String("--eraseLisp")) {
            // uploaded returns an error text, empty on success. The script must be on the board
            // first, or the later check that it is gone would prove nothing.
            const QString failed
                = uploaded(board, QStringLiteral("erased.lisp"), "(def erased \"" + QByteArray(600, 'x') + "\")\n");
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
            args = {job};
            what = QStringLiteral("the LispBM erase");
            holds = QStringLiteral("The board's script is erased.");
            hit = [](const QByteArray &p) { return quint8(p.at(0)) == COMM_LISP_ERASE_CODE; };
        } else {
            args = {job, QStringLiteral("Scooter"), QStringLiteral("--hubRelay"), QStringLiteral("127.0.0.1:40000")};
            what = QStringLiteral("the pairing");
            holds = QStringLiteral("The board is paired with this tool.");
            hit = [](const QByteArray &p) { return quint8(p.at(0)) == COMM_HUB_PROVISION; };
        }

        bool sent = false;
        qint64 pid = 0;
        const auto onRequest = [&](const QByteArray &payload) {
            if (!sent && pid > 0 && !payload.isEmpty() && hit(payload)) {
                sent = true;
                // Only SimPeer is asked to hold its replies. For the package removal the signal is
                // sent straight from the handler, with no delay set on the board.
                if (peer) {
                    peer->holdReplies(1000);
                }
                ::kill(pid_t(pid), sig);
            }
        };
        // The two boards are of different types, so each needs its own connect. Both calls give
        // the same kind of connection handle, which lets one disconnect serve either.
        const auto trigger = peer ? connect(peer, &SimPeer::requestReceived, this, onRequest)
                                  : connect(pkgBoard.get(), &FakeBoard::requestReceived, this, onRequest);
        Run r = runTool(board + args, [&pid](QProcess &p) { pid = p.processId(); });
        disconnect(trigger);
        QVERIFY(sent);
        QVERIFY2(r.status == QProcess::CrashExit && r.code == sig, qPrintable(QString::number(r.code) + r.err));
        const QString name = signalName(sig);
        QVERIFY2(r.err.contains(QStringLiteral("%1 received during %2: finishing it").arg(name, what)),
                 qPrintable(r.err));
        // For the removal this gives "Ended by SIGINT after the removal of Mu. Mu is removed; the
        // other packages stay."
        QVERIFY2(r.err.contains(QStringLiteral("Ended by %1 after %2. %3").arg(name, what, holds)), qPrintable(r.err));

        if (job == QLatin1String("--writeFileToSdCard")) {
            const QString back = mDir.filePath(QStringLiteral("ride-back.csv"));
            // Here the path on the card comes before the colon and the local file after it, the
            // reverse of the write.
            r = runTool(board + QStringList{QStringLiteral("--readFileFromSdCard"), "/logs/ride.csv:" + back});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QCOMPARE(readFile(back), card);
        } else if (job == QLatin1String("--removePkg")) {
            r = runTool(board + QStringList{QStringLiteral("--listPkgs")});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            // Both the count and the absence of a row for Mu are checked, so a package still
            // listed under a wrong count is caught too.
            QVERIFY2(r.err.contains(QStringLiteral("0 of 8 packages")) && !r.err.contains(QStringLiteral("  Mu ")),
                     qPrintable(r.err));
        } else if (job == QLatin1String("--eraseLisp")) {
            const QString back = mDir.filePath(QStringLiteral("erased-back.lisp"));
            // The check below looks only for the old script's text, so no earlier file of this
            // name may be left to be read in its place.
            QFile::remove(back);
            runTool(board + QStringList{QStringLiteral("--downloadLisp"), back});
            QVERIFY(!readFile(back).contains("(def erased"));
        } else {
            QCOMPARE(hubBoard->tools.size(), 1);
        }
    }

    // A second signal while the step still runs ends the job at once and
    // says what the board may hold; a signal the program was started to
    // ignore (as under nohup) stays ignored and the job runs to its end.
    void secondOrIgnoredSignal_data()
    {
        QTest::addColumn<bool>("ignored");
        QTest::newRow("second signal") << false;
        QTest::newRow("ignored from the start") << true;
    }
    void secondOrIgnoredSignal()
    {
        QFETCH(bool, ignored);
        SimPeer peer;
        QVERIFY(peer.listenTcp());
        const QString failed = uploaded({QStringLiteral("--kelbTcp"), tcp(peer)}, QStringLiteral("earlier2.lisp"),
                                        "(def earlier \"" + QByteArray(900, 'e') + "\")\n");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        Run r;

        const QString newer = mDir.filePath(QStringLiteral("newer2.lisp"));
        QVERIFY(writeFile(newer, "(def newer \"" + QByteArray(2100, 'n') + "\")\n"));
        bool sent = false;
        qint64 pid = 0;
        const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            if (sent || pid <= 0 || payload.isEmpty() || quint8(payload.at(0)) != COMM_LISP_WRITE_CODE) {
                return;
            }
            sent = true;
            // One signal is enough here, and replies are not held: the upload should go on as if
            // nothing had come.
            if (ignored) {
                ::kill(pid_t(pid), SIGHUP);
                return;
            }
            // The second one comes while the put-back waits for the board.
            peer.holdReplies(3000);
            ::kill(pid_t(pid), SIGTERM);
            // Fires 300 ms after the first signal, well inside the 3000 ms for which replies are
            // held, so the first one is still being dealt with. The pid is copied because the
            // timer runs after this handler has returned.
            QTimer::singleShot(300, this, [pid]() { ::kill(pid_t(pid), SIGINT); });
        });
        // The last argument sets SIGHUP to be ignored on behalf of the started program. A signal
        // that is ignored stays so across exec, which a handler does not, and that is how nohup
        // works too. Both branches name std::function because a lambda and an empty function have
        // no common type by themselves.
        r = runTool(
            {QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--uploadLisp"), newer},
            [&pid](QProcess &p) { pid = p.processId(); },
            ignored ? std::function<void()>([]() { ::signal(SIGHUP, SIG_IGN); }) : std::function<void()>());
        disconnect(trigger);
        QVERIFY(sent);
        if (ignored) {
            QVERIFY2(r.status == QProcess::NormalExit && r.code == 0, qPrintable(QString::number(r.code) + r.err));
            // The ignored signal must leave no trace in the output either, not even a notice that
            // it arrived.
            QVERIFY2(!r.err.contains(QStringLiteral("SIGHUP")), qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("LispBM upload OK!")), qPrintable(r.err));
            return;
        }
        // The two signals differ on purpose: an exit by SIGINT shows that the second one ended the
        // program, where SIGTERM would mean that the first had run its course.
        QVERIFY2(r.status == QProcess::CrashExit && r.code == SIGINT, qPrintable(QString::number(r.code) + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("SIGINT received again during the LispBM upload: ending now, without "
                                               "undoing it. The board may hold part of the new script")),
                 qPrintable(r.err));
        // Ended there, not after the put-back.
        QVERIFY2(!r.err.contains(QStringLiteral("Ended by")), qPrintable(r.err));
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
        // The value lies between the opening tag and the next "<". If the tag, 15 characters long,
        // starts at 100 and the value is "60.0", the value starts at 115 and end is 119, so 119 -
        // 100 - 15 = 4 characters are replaced.
        const qsizetype end = xml.indexOf('<', at + from.size());
        xml.replace(at + from.size(), end - at - from.size(), "33.5");
        const QString set = mDir.filePath(QStringLiteral("mc-set.xml"));
        QVERIFY(writeFile(set, xml));

        bool sent = false;
        qint64 pid = 0;
        const auto trigger = connect(&peer, &SimPeer::requestReceived, this, [&](const QByteArray &payload) {
            // Reading the configuration uses another command, so only the write itself sets off
            // the signal. The held reply is the confirmation the tool is waiting for.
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
        // The ending names the file that was written, so the path must appear exactly as it was
        // given to --setMcConf.
        QVERIFY2(r.err.contains(QStringLiteral("The board confirmed it: it holds the configuration from %1.").arg(set)),
                 qPrintable(r.err));

        const QString back = mDir.filePath(QStringLiteral("mc-back.xml"));
        r = runTool({QStringLiteral("--kelbTcp"), tcp(peer), QStringLiteral("--getMcConf"), back});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Matches only the beginning of the value, so further digits such as 33.500 are accepted
        // as well.
        QVERIFY(readFile(back).contains("<l_current_max>33.5"));
    }
};

// Provides a QCoreApplication without a GUI, which gives the boards in this process an event loop
// to answer from. The moc include after it is needed because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestCliSignals)
#include "tst_cli_signals.moc"
