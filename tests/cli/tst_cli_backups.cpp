/*
 * Each test puts the scripted board and the files on disk into a known state, runs the built
 * program on them as a process of its own, and then checks the exit code, the messages on standard
 * error and what the board or the files hold. The board, its stores and the temporary folder are
 * shared by the whole suite, so init() resets them before each test and a test that changes how
 * the board answers has to undo it.
 */
#include "boardbackuprig.h"
#include "toolrun.h"
#include "updatebackup.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using toolrun::readFile;

using namespace backuptest;

namespace {

// The board's name as --restoreScript takes it and prints it, and the first part of the snapshot
// folders' names.
const QString kBoardName = QStringLiteral("0102030405060708090A0B0C");

// Makes the parent folders first, which the dated snapshot folders in restoreScript() need. A
// short write counts as failure.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

// The script and package backup and restore jobs of the built program
// against a controller with code areas, package store and script settings
// scripted in this process.
class TestCliBackups : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QProcessEnvironment mEnv;
    FakeBoard mBoard;
    // The flash and the code store are built on a pointer to mBoard, so they are declared after
    // it: members are built in this order and destroyed in reverse.
    FakeFlash mFlash{&mBoard};
    FakeCodeStore mStore{&mBoard};

    QString path(const QString &name) const { return mDir.filePath(name); }
    // One process per call, with the connection options put before the jobs, so several jobs in
    // one list share a run.
    toolrun::Result run(const QStringList &jobs)
    {
        return toolrun::run(
            mEnv, QStringList{QStringLiteral("--kelbTcp"), QStringLiteral("127.0.0.1:%1").arg(mBoard.port())} + jobs);
    }
    // Where the program looks for snapshots: the "data" folder is the XDG_DATA_HOME that
    // toolrun::environment() sets below mDir, so the two must change together.
    QString backupRoot() const { return mDir.filePath(QStringLiteral("data/Fernwick/Fernwick Tool/update-backups")); }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        mEnv = toolrun::environment(mDir);
        QVERIFY(mBoard.listen());
    }

    // Package support comes back on because saveToFiles() turns it off, the request counts start
    // from zero for restorePackages(), and no snapshot is left for the first step of
    // restoreScript() to find.
    void init()
    {
        mStore.setStoreEnabled(true);
        mStore.wipe(true);
        mBoard.clearReceived();
        QDir(backupRoot()).removeRecursively();
    }

    void saveToFiles()
    {
        // Firmware without package lists: the plain script, as the board
        // serves it, for both jobs.
        mStore.setStoreEnabled(false);
        // The script is 9 characters long, which is the count both messages below must give.
        mStore.setCodeArea(blob("(def x 1)"));
        const QString script = path(QStringLiteral("script.lisp"));
        const QString pkgs = path(QStringLiteral("pkgs.bin"));
        toolrun::Result r = run({QStringLiteral("--downloadLisp"), script, QStringLiteral("--backupPkgs"), pkgs});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(readFile(script), QByteArray("(def x 1)"));
        QCOMPARE(readFile(pkgs), QByteArray("(def x 1)"));
        QVERIFY2(r.err.contains(QStringLiteral("Saved 9 bytes of script to %1").arg(script)), qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("Saved the script (9 bytes) to %1").arg(pkgs)));

        // A board with packages: the bundle, named by its packages.
        mStore.setStoreEnabled(true);
        install(mStore, twoPackages());
        r = run({QStringLiteral("--backupPkgs"), pkgs});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QList<SavedPackage> saved;
        QVERIFY(parsePackageBundle(readFile(pkgs), saved));
        QCOMPARE(saved, twoPackages());
        QVERIFY2(r.err.contains(QStringLiteral("Saved a, b (%1 bytes) to %2").arg(readFile(pkgs).size()).arg(pkgs)),
                 qPrintable(r.err));

        // Nothing stored: the file that is there stays as it was.
        mStore.wipe(false);
        // Known text put there first shows that the job does not even truncate the file when there
        // is nothing to save.
        QVERIFY(writeFile(script, "keep me"));
        r = run({QStringLiteral("--downloadLisp"), script});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("No script is stored on the board; nothing written.")));
        QCOMPARE(readFile(script), QByteArray("keep me"));

        // The board stops answering: nothing is written either.
        mBoard.setSilent(COMM_LISP_READ_CODE);
        r = run({QStringLiteral("--downloadLisp"), script});
        // Script reads are connected to the store again before the checks, since a failing check
        // returns at once and would leave the shared board silent for the tests that follow.
        mStore.wipe(false);
        mBoard.setHandler(COMM_LISP_READ_CODE, [this](const QByteArray &req) { return mStore.answer(req); });
        QCOMPARE(r.code, -27);
        QVERIFY(r.err.contains(QStringLiteral("The board stopped answering while its script was read.")));
        QCOMPARE(readFile(script), QByteArray("keep me"));
    }

    void restorePackages()
    {
        const QString empty = path(QStringLiteral("empty.bin"));
        QVERIFY(writeFile(empty, QByteArray()));
        toolrun::Result r = run({QStringLiteral("--restorePkgs"), empty});
        QCOMPARE(r.code, -29);
        QVERIFY2(r.err.contains(QStringLiteral("Could not read %1").arg(empty)), qPrintable(r.err));
        // The sum is zero only if neither command was received: the file is turned down before the
        // board is asked about its packages or script.
        QCOMPARE(mBoard.receivedCount(FakeCodeStore::kPkgCommand) + mBoard.receivedCount(COMM_LISP_READ_CODE), 0);

        // Installing the packages directly gives the reference bytes of both areas. The board is
        // then wiped, so the comparisons below can only match if the restore wrote the same bytes
        // again.
        install(mStore, twoPackages());
        const QByteArray code = mStore.codeArea();
        const QByteArray qml = mStore.qmlArea();
        const QString bundle = path(QStringLiteral("bundle.bin"));
        QVERIFY(writeFile(bundle, writePackageBundle(twoPackages())));
        mStore.wipe(false);
        r = run({QStringLiteral("--restorePkgs"), bundle});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The line breaks at both ends make this match the whole line, so a message with anything
        // added to it fails.
        QVERIFY2(r.err.contains(QStringLiteral("\nPut back 2 packages and read them back as saved (a, b).\n")),
                 qPrintable(r.err));
        QCOMPARE(mStore.codeArea(), code);
        QCOMPARE(mStore.qmlArea(), qml);

        // Seven letters and two more bytes make 9, given explicitly because of the zero byte. The
        // file is not empty this time, so it is read and then fails as a bundle: -30 instead of
        // -29.
        QVERIFY(writeFile(bundle, QByteArray("KTPKGS1\0\2", 9)));
        r = run({QStringLiteral("--restorePkgs"), bundle});
        QCOMPARE(r.code, -30);
        QVERIFY(r.err.contains(QStringLiteral("The saved packages could not be read.")));
    }

    void restoreScript()
    {
        // Without a name the job uses that of the connected board, as the message shows.
        toolrun::Result r = run({QStringLiteral("--restoreScript")});
        QCOMPARE(r.code, -29);
        QVERIFY2(r.err.contains(QStringLiteral("No script snapshot for %1").arg(kBoardName)), qPrintable(r.err));

        // An older and a newer copy: the newer one is put back.
        const QString older = backupRoot() + QLatin1Char('/') + kBoardName + QStringLiteral("-20240101-090000");
        // Same day, one hour later: 100000 against 090000. Both scripts are 11 bytes long, so the
        // size in the message cannot tell them apart; the folder named in the output and the bytes
        // on the board do.
        const QString newer = backupRoot() + QLatin1Char('/') + kBoardName + QStringLiteral("-20240101-100000");
        QVERIFY(writeFile(older + QStringLiteral("/script.bin"), "(def old 1)"));
        QVERIFY(writeFile(newer + QStringLiteral("/script.bin"), "(def new 1)"));
        r = run({QStringLiteral("--restoreScript")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Using the copy in %1").arg(newer)), qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("No script snapshot for")));
        QVERIFY(r.err.contains(QStringLiteral("Put the script back (11 bytes).")));
        // value(0) gives an empty entry when no package is found, so the comparison fails instead
        // of reading past the end of the list.
        QCOMPARE(FakeCodeStore::packagesIn(mStore.codeArea()).value(0).blob, blob("(def new 1)"));

        // Another script on the board now: it stays, and the job fails.
        mStore.setCodeArea(blob("(def mine 2)"));
        // Both snapshots are still there, so the refusal comes from what the board holds and not
        // from a lack of copies.
        r = run({QStringLiteral("--restoreScript"), kBoardName});
        QCOMPARE(r.code, -30);
        QVERIFY2(r.err.contains(QStringLiteral("The board holds another script now, so it was not overwritten.")),
                 qPrintable(r.err));
        QCOMPARE(mStore.codeArea().left(20), blob("(def mine 2)").left(20));
    }
};

QTEST_GUILESS_MAIN(TestCliBackups)
#include "tst_cli_backups.moc"
