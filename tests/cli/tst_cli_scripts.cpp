/*
 * Drives the script and package options of the built program and checks exit codes, messages and
 * what ends up stored. Two kinds of board are used: a simulator process, started once in
 * initTestCase, whose stored script carries over from one test to the next, and a FakeBoard with
 * its FakeCodeStore, built anew inside a test. The fake board lives in this process, so runTool
 * waits with a running event loop, without which the program would get no answers. Tests that
 * depend on a certain script in the simulator upload or erase it themselves first.
 */
#include "codeloader.h"
#include "fakeboard.h"
#include "fakecodestore.h"
#include "fakeflash.h"
#include "scriptpacking.h"
#include "storedimage.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

namespace {

struct RunResult
{
    // Left at -1000 when the run is cut off by the timeout. It cannot be mistaken for a real code,
    // because those fit into a signed byte after the cast in runTool.
    int code = -1000;
    QString out;
    QString err;
};

QByteArray readFile(const QString &path)
{
    // A missing file reads as empty, which lets a caller poll for a file that is not written yet.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The script and package jobs of the built program, against the simulated
// controller (no package store, no script console) and against the scripted
// board's code areas and package store.
class TestCliScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void containerUploadToSimulator();
    void luaSourceRefused();
    void sizeCheckedBeforeErase_data();
    void sizeCheckedBeforeErase();
    void shortOrNoScriptReadBack_data();
    void shortOrNoScriptReadBack();
    void simulatorFallbacks();
    void packageStoreJobs();
    void installPackageJob();

private:
    QProcessEnvironment childEnv() const;
    RunResult runTool(const QStringList &args);
    QString writeFile(const QString &name, const QByteArray &bytes);

    QTemporaryDir mDir;
    QProcess mPeer;
    int mPeerPort = 0;
};

QProcessEnvironment TestCliScripts::childEnv() const
{
    // Used for the simulator and the program alike: both get their home and XDG folders below
    // mDir, away from the user's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), mDir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), mDir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("HOME"), mDir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KT_TERMINAL_QUIET_MS"), QStringLiteral("700"));
    return env;
}

// Runs the program while this process's event loop keeps serving the
// scripted board.
RunResult TestCliScripts::runTool(const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(childEnv());
    // The spy is there before start(), so the end of the process cannot be missed. Its wait() runs
    // the event loop; waitForFinished() would stall a FakeBoard in this process, and program and
    // test would wait for each other.
    QSignalSpy finished(&p, &QProcess::finished);
    p.start(QStringLiteral(FW_TOOL_PATH), args);
    RunResult r;
    if (!finished.wait(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // The status arrives as 0 to 255 and the casts bring the sign back: 244 becomes -12.
    r.code = qint8(quint8(p.exitCode()));
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString TestCliScripts::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = mDir.filePath(name);
    QFile f(path);
    // QVERIFY returns without a value, so it cannot be used in a function that returns a path.
    // qFatal ends the whole test program instead.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

void TestCliScripts::initTestCase()
{
    QVERIFY(mDir.isValid());
    mPeer.setProcessEnvironment(childEnv());
    mPeer.start(QStringLiteral(FW_SIM_PEER_PATH),
                {QStringLiteral("--no-pty"), QStringLiteral("--data-dir"), mDir.filePath(QStringLiteral("sim"))});
    QVERIFY(mPeer.waitForStarted(10000));
    QString line;
    while (line != QLatin1String("READY")) {
        // Output may arrive in the middle of a line, so only complete lines are read. The port
        // line has to come before READY, because READY ends the loop.
        if (!mPeer.canReadLine()) {
            QVERIFY2(mPeer.waitForReadyRead(10000), "the simulator did not get ready");
            continue;
        }
        line = QString::fromUtf8(mPeer.readLine()).trimmed();
        if (line.startsWith(QLatin1String("PORT "))) {
            mPeerPort = line.mid(5).toInt();
        }
    }
    // Still 0 when no port line came or when its text was not a number.
    QVERIFY(mPeerPort > 0);
}

void TestCliScripts::cleanupTestCase()
{
    // If the start failed there is no process to stop.
    if (mPeer.state() != QProcess::NotRunning) {
        mPeer.terminate();
        if (!mPeer.waitForFinished(5000)) {
            mPeer.kill();
            mPeer.waitForFinished(5000);
        }
    }
}

void TestCliScripts::containerUploadToSimulator()
{
    // 95 text bytes pack to 100; the container says 98.
    const QString lisp = writeFile(QStringLiteral("a.lisp"), "(def x 1)" + QByteArray(86, ' '));
    const QString bin = mDir.filePath(QStringLiteral("a.bin"));
    RunResult r = runTool({QStringLiteral("--packLisp"), lisp + QLatin1Char(':') + bin});
    QCOMPARE(r.code, 0);
    const QByteArray container = readFile(bin);
    // The 100 bytes are 2 flag bytes, 95 of text, a zero and 2 for the empty import table. The
    // container opens with the number 98, which is 0x62, in four bytes with the high byte first.
    QVERIFY(container.startsWith(QByteArray::fromHex("00000062")));

    r = runTool({QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(mPeerPort),
                 QStringLiteral("--uploadLisp"), bin});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("Script container: LispBM , 100 bytes, uploaded as they are")),
             qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("LispBM upload OK!")));
    // The simulator keeps its area one second after the last write.
    const QString stored = mDir.filePath(QStringLiteral("sim/Fernwick/Fernwick Tool/virtual_kelb/lisp.bin"));
    // Polls because the file appears late. Equality with the whole container shows that the upload
    // did not pack it a second time.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(stored), container, 5000);
}

void TestCliScripts::luaSourceRefused()
{
    // The ending is in capitals, so the test also covers that letter case does not matter to the
    // check.
    const QString lua = writeFile(QStringLiteral("s.LUA"), "print(1)\n");
    const RunResult r = runTool({QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(mPeerPort),
                                 QStringLiteral("--uploadLisp"), lua});
    // The same code as for a file that holds no script; the hint about packing comes in addition
    // to the general message.
    QCOMPARE(r.code, -12);
    QVERIFY(r.err.contains(QStringLiteral("A Lua source file is not uploaded as it is: pack it, and the modules it "
                                          "requires, with kelb_vorarir's tools/luapack.py and upload the .luapkg.")));
    QVERIFY(r.err.contains(QStringLiteral("Empty or invalid LispBM file.")));
}

void TestCliScripts::sizeCheckedBeforeErase_data()
{
    // The simulated controller is a KELB board: 131,066 framed bytes at most,
    // which a script of 131,055 text bytes fills (2 flag bytes, the text, a
    // zero, an empty import table and the 6 bytes of framing).
    QTest::addColumn<int>("textBytes");
    QTest::addColumn<bool>("fits");
    QTest::newRow("fits") << 131055 << true;
    // With the 11 bytes around the text this makes 131,067, one more than the area takes.
    QTest::newRow("one byte over") << 131056 << false;
    QTest::newRow("far over") << 1000000 << false;
}

void TestCliScripts::sizeCheckedBeforeErase()
{
    QFETCH(int, textBytes);
    QFETCH(bool, fits);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(mPeerPort);
    // A known script goes in first, so that the download at the end tells whether a refused upload
    // had already erased the area.
    const QString old = writeFile(QStringLiteral("old.lisp"), "(def old-script 1)");
    RunResult r = runTool({QStringLiteral("--kelbTcp"), address, QStringLiteral("--uploadLisp"), old});
    QVERIFY2(r.code == 0, qPrintable(r.err));

    // The definition is 18 characters long, so the blanks bring the text to exactly textBytes.
    const QByteArray text = "(def new-script 1)" + QByteArray(textBytes - 18, ' ');
    const QString big = writeFile(QStringLiteral("big.lisp"), text);
    r = runTool({QStringLiteral("--kelbTcp"), address, QStringLiteral("--uploadLisp"), big});
    if (fits) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
    } else {
        QCOMPARE(r.code, -11);
        QVERIFY2(r.err.contains(QStringLiteral("Not enough space")), qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("LispBM upload OK!")));
    }

    const QString back = mDir.filePath(QStringLiteral("back.bin"));
    // A file left over from the row before could otherwise pass for this row's download.
    QFile::remove(back);
    r = runTool({QStringLiteral("--kelbTcp"), address, QStringLiteral("--downloadLisp"), back});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QByteArray stored = readFile(back);
    // Exactly one of the two scripts may be found: the new one after an upload that fits, the old
    // one after a refusal.
    QCOMPARE(stored.contains("(def old-script 1)"), !fits);
    QCOMPARE(stored.contains("(def new-script 1)"), fits);
}

// A script shorter than the first part the read asks for is still read; a
// board without one says so, and the file there stays.
void TestCliScripts::shortOrNoScriptReadBack_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("one character") << QByteArray("1");
    QTest::newRow("none") << QByteArray();
}

void TestCliScripts::shortOrNoScriptReadBack()
{
    QFETCH(QByteArray, script);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(mPeerPort);
    // The empty row stands for a board without a script, so it erases the area and uploads
    // nothing.
    RunResult r = script.isEmpty() ? runTool({QStringLiteral("--kelbTcp"), address, QStringLiteral("--eraseLisp")})
                                   : runTool({QStringLiteral("--kelbTcp"), address, QStringLiteral("--uploadLisp"),
                                              writeFile(QStringLiteral("short.lisp"), script)});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The target exists beforehand with other content. The download must replace it when there is
    // a script and leave it alone when there is none, and both runs end with 0.
    const QString back = writeFile(QStringLiteral("back.lisp"), "keep me");
    r = runTool({QStringLiteral("--kelbTcp"), address, QStringLiteral("--downloadLisp"), back});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    if (script.isEmpty()) {
        QVERIFY2(r.err.contains(QStringLiteral("No script is stored on the board; nothing written.")),
                 qPrintable(r.err));
        QCOMPARE(readFile(back), QByteArray("keep me"));
    } else {
        // Comparing the start is enough to tell the script from the old "keep me", and it accepts
        // whatever follows the script in the file.
        QVERIFY(readFile(back).startsWith(script));
    }
}

void TestCliScripts::simulatorFallbacks()
{
    // Two jobs in one run: both messages must appear, so trouble with one does not keep the other
    // from being tried, and the run as a whole still ends with a failure code.
    const RunResult r = runTool({QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(mPeerPort),
                                 QStringLiteral("--listPkgs"), QStringLiteral("--replCmd"), QStringLiteral("(+ 1 2)")});
    QCOMPARE(r.code, -29);
    QVERIFY(r.err.contains(QStringLiteral("This firmware holds one package (no package table).")));
    QVERIFY(r.err.contains(QStringLiteral("No output from the script engine.")));
    // Standard output is kept for what the script engine prints; the program's own messages go to
    // standard error.
    QVERIFY(r.out.isEmpty());
}

void TestCliScripts::packageStoreJobs()
{
    // The flash and the store are given the board's address, so they are declared after it and
    // destroyed before it.
    FakeBoard board;
    QVERIFY(board.listen());
    FakeFlash flash(&board);
    FakeCodeStore store(&board);
    const QByteArray legacy = StoredImage::frame(ScriptPacking::packImage("(legacy)", {}));
    const QByteArray blob = StoredImage::frame(ScriptPacking::packImage("(pkg)", {}));
    // The unnamed script is filled up with 0xFF, the value of erased flash, so that the package
    // header starts at a multiple of 16. A script of 19 bytes would get 13 more and the header
    // would start at 32.
    store.setCodeArea(
        legacy + QByteArray(16 - legacy.size() % 16, char(0xFF))
        + FakeCodeStore::packageHeader(QStringLiteral("Float"), QStringLiteral("1.2"), int(blob.size()), 4, 6) + blob);
    store.setReplPrints({QStringLiteral("3"), QStringLiteral("done")});

    // Three jobs in one run. The removal has to take effect before the listing, which is why the
    // list counts one package and not two.
    const RunResult r = runTool({QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(board.port()),
                                 QStringLiteral("--removePkg"), QString(), QStringLiteral("--listPkgs"),
                                 QStringLiteral("--replCmd"), QStringLiteral("(+ 1 2)")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("\nRemoved the unnamed script\n")));
    // The integer division rounds the code up to a multiple of 16, and 64 bytes are counted on
    // top. With 20 bytes of code that makes 64 + 32 = 96 used and 130,976 free. The removed script
    // no longer counts.
    const int used = int(64 + (blob.size() + 15) / 16 * 16);
    QVERIFY2(r.err.contains(QStringLiteral("1 of 8 packages, %1 bytes free for code, 131072 for QML, 58 settings "
                                           "slots free")
                                .arg(131072 - used)),
             qPrintable(r.err));
    // Name and version are padded to 32 and 6 characters. The first arg() call fills %1 and %2
    // together, the second fills %3. The settings figures are the 4 and 6 given to packageHeader.
    QVERIFY(r.err.contains(QStringLiteral("  %1  %2  lisp  code %3  qml 0  settings 4+6\n")
                               .arg(QStringLiteral("Float").leftJustified(32), QStringLiteral("1.2").leftJustified(6))
                               .arg(blob.size())));
    QCOMPARE(r.out, QStringLiteral("3\ndone\n"));
}

void TestCliScripts::installPackageJob()
{
    FakeBoard board;
    QVERIFY(board.listen());
    FakeFlash flash(&board);
    FakeCodeStore store(&board);
    // Each step below starts from what the step before has left in this code area, so their order
    // matters: first the unnamed script, then Gamma installed, then the script of Delta alone.
    store.setCodeArea(StoredImage::frame(ScriptPacking::packImage("(def gamma 1)", {})));
    KelbPackage pkg;
    pkg.name = QStringLiteral("Gamma");
    pkg.lispData = ScriptPacking::packImage("(def gamma 2)", {});
    const QString path = writeFile(QStringLiteral("gamma.kelbpkg"), CodeLoader::packKelbPackage(pkg));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(board.port());

    // The legacy script defines the same global: refused, with the hint.
    RunResult r = runTool({QStringLiteral("--kelbTcp"), address, QStringLiteral("--installPkg"), path});
    QCOMPARE(r.code, -22);
    QVERIFY2(r.err.contains(QStringLiteral("Use --takeLegacyScript to replace the script installed before package "
                                           "lists.")),
             qPrintable(r.err));
    // This clash can be solved without erasing everything, so the stronger option must not be
    // suggested.
    QVERIFY(!r.err.contains(QStringLiteral("Use --replacePkgs")));
    QVERIFY(r.err.contains(QStringLiteral("Could not install package")));
    // packagesIn counts the unnamed script too, so 1 means that the refused install has added
    // nothing.
    QCOMPARE(FakeCodeStore::packagesIn(store.codeArea()).size(), 1);

    r = runTool({QStringLiteral("--kelbTcp"), address, QStringLiteral("--installPkg"), path,
                 QStringLiteral("--takeLegacyScript")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Package install OK!")));
    QCOMPARE(FakeCodeStore::packagesIn(store.codeArea()).last().name, QStringLiteral("Gamma"));

    r = runTool({QStringLiteral("--kelbTcp"), address, QStringLiteral("--installPkg"),
                 mDir.filePath(QStringLiteral("missing.kelbpkg"))});
    // A package file that cannot be used gives -21, which keeps it apart from the -22 of an
    // install the board's content does not allow.
    QCOMPARE(r.code, -21);

    // No slot left for another package: the hint names --replacePkgs, which
    // then erases what is there and writes the new script alone.
    store.setMaxPackages(1);
    // Delta defines a name of its own, so a clash of globals cannot be the reason for the refusal
    // that follows.
    pkg.name = QStringLiteral("Delta");
    pkg.lispData = ScriptPacking::packImage("(def delta 4)", {});
    const QString delta = writeFile(QStringLiteral("delta.kelbpkg"), CodeLoader::packKelbPackage(pkg));
    r = runTool({QStringLiteral("--kelbTcp"), address, QStringLiteral("--installPkg"), delta});
    QCOMPARE(r.code, -22);
    QVERIFY2(r.err.contains(QStringLiteral("Use --replacePkgs to erase what is installed and install this alone.")),
             qPrintable(r.err));
    r = runTool(
        {QStringLiteral("--kelbTcp"), address, QStringLiteral("--installPkg"), delta, QStringLiteral("--replacePkgs")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The empty name shows that the script went in as a plain one; the name Delta is not kept on
    // the board.
    const QList<FakeCodeStore::Package> left = FakeCodeStore::packagesIn(store.codeArea());
    QCOMPARE(left.size(), 1);
    QVERIFY(left.first().name.isEmpty());
}

// Runs with a QCoreApplication, which needs no display but provides the event loop that runTool
// and the fake board depend on. The class is declared in this source file, so its moc output has
// to be included after it.
QTEST_GUILESS_MAIN(TestCliScripts)
#include "tst_cli_scripts.moc"
