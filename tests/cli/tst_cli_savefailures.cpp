/*
 * Runs the built program against a simulator process and makes its saves fail on purpose, with a
 * cap on file size, a full tmpfs or a FIFO as the target. initTestCase starts the simulator and
 * learns its port, which tcp() gives to the later runs, and cleanupTestCase stops it. The full
 * disk cases put known content at the target, run the job through runTool, then check the exit
 * code, the error text and that the content is unchanged. The simulator outlives the single runs,
 * so a script or card file sent by one run can be read back by the next.
 */
#include "filesizelimit.h"
#include "smalltmpfs.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

struct RunResult
{
    // Stays at -1000 when the program does not finish in time, a value that no exit status can
    // have.
    int code = -1000;
    QString err;
};

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened gives the same result as an empty one, so callers compare with
    // content that is not empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}

// A job's result saved where it cannot be written whole: the job fails and
// the file that was there stays as it was. The program runs as a process
// against the simulated controller.
class TestCliSaveFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void savedOntoAFullDisk_data();
    void savedOntoAFullDisk();
    void getMcConfOntoAFifoIsRefused();
    void cardFileOntoAFullDisk();

private:
    RunResult runTool(const QStringList &args, const std::function<void()> &inChild = {});
    QString tcp() const { return QStringLiteral("127.0.0.1:%1").arg(mPeerPort); }

    QTemporaryDir mDir;
    QProcess mPeer;
    int mPeerPort = 0;
};

RunResult TestCliSaveFailures::runTool(const QStringList &args, const std::function<void()> &inChild)
{
    QProcess p;
    // Settings, data and cache go below mDir: the runs share them with one another, but not with
    // the user's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), mDir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), mDir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("HOME"), mDir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    // The modifier runs in the child between fork and exec, so a limit set there holds for the
    // program and not for this test or the simulator.
    if (inChild) {
        p.setChildProcessModifier(inChild);
    }
    p.start(QStringLiteral(FW_TOOL_PATH), args);
    RunResult r;
    // Blocking is possible here because the simulator is a process of its own and needs no event
    // loop from this one. After a timeout err is empty, so the checks on the error text fail even
    // where code != 0 alone would pass.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void TestCliSaveFailures::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    mPeer.start(QStringLiteral(FW_SIM_PEER_PATH), {QStringLiteral("--data-dir"), mDir.filePath(QStringLiteral("sim"))});
    QVERIFY(mPeer.waitForStarted(10000));
    QString line;
    while (line != QLatin1String("READY")) {
        // A line may arrive in pieces, so it is read once it is complete. The port has to come
        // before READY, which ends the loop: "PORT 40123" gives 40123, while text that is no
        // number gives 0 and fails the check below.
        if (!mPeer.canReadLine()) {
            QVERIFY2(mPeer.waitForReadyRead(10000), "the simulator did not get ready");
            continue;
        }
        line = QString::fromUtf8(mPeer.readLine()).trimmed();
        if (line.startsWith(QLatin1String("PORT "))) {
            mPeerPort = line.mid(5).toInt();
        }
    }
    QVERIFY(mPeerPort > 0);
}

void TestCliSaveFailures::cleanupTestCase()
{
    if (mPeer.state() != QProcess::NotRunning) {
        mPeer.terminate();
        // The kill makes sure that a simulator which does not react to the request does not
        // outlive the test.
        if (!mPeer.waitForFinished(5000)) {
            mPeer.kill();
            mPeer.waitForFinished(5000);
        }
    }
}

void TestCliSaveFailures::savedOntoAFullDisk_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("tmpfs");
    for (const char *option : {"--getMcConf", "--downloadLisp", "--backupPkgs"}) {
        QTest::addRow("%s, file size cap", option) << QString::fromLatin1(option) << false;
        QTest::addRow("%s, full tmpfs", option) << QString::fromLatin1(option) << true;
    }
}

// With room for all but the last byte, only the final flush fails: the cut
// file must not take the old one's place, nor the job report success. The
// failure names the system's reason.
void TestCliSaveFailures::savedOntoAFullDisk()
{
    QFETCH(QString, option);
    QFETCH(bool, tmpfs);

    // There must be a script on the board before one can be downloaded; the blanks bring this one
    // to 2,012 bytes.
    if (option == QLatin1String("--downloadLisp")) {
        const QString script = mDir.filePath(QStringLiteral("kept.lisp"));
        QVERIFY(writePlain(script, "(def kept 1)" + QByteArray(2000, ' ')));
        const RunResult up = runTool({QStringLiteral("--kelbTcp"), tcp(), QStringLiteral("--uploadLisp"), script});
        QVERIFY2(up.code == 0, qPrintable(up.err));
    }
    // A save with enough room comes first. It shows that the job itself works and gives the size
    // from which the cap is taken: for a file of 2,000 bytes the cap is 1,999.
    const QString whole = mDir.filePath(QStringLiteral("whole.out"));
    RunResult r = runTool({QStringLiteral("--kelbTcp"), tcp(), option, whole});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const qint64 size = QFileInfo(whole).size();
    QVERIFY(size > 0);

    // Declared at this level so that the mount lasts until the target has been read back at the
    // end.
    std::unique_ptr<SmallTmpfs> disk;
    QString path = mDir.filePath(QStringLiteral("saved.out"));
    if (tmpfs) {
        disk = std::make_unique<SmallTmpfs>(64);
        if (!disk->mounted()) {
            QSKIP("No tmpfs can be mounted here (needs root); the file size cap row covers this");
        }
        path = disk->filePath(QStringLiteral("saved.out"));
    }
    const QByteArray old = "<old content/>\n";
    // Has to be written before fill(), as the full disk would not take it.
    QVERIFY(writePlain(path, old));

    const QStringList args{QStringLiteral("--kelbTcp"), tcp(), option, path};
    if (tmpfs) {
        disk->fill();
        r = runTool(args);
    } else {
        r = runTool(args, FileSizeLimit::inChild(rlim_t(size - 1)));
    }
    QVERIFY2(r.code != 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("Could not write")) && r.err.contains(path), qPrintable(r.err));
    // The system's own texts for ENOSPC and EFBIG.
    const QString reason = tmpfs ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    // QIODevice gives this text when no error was set, so finding it would mean that the system's
    // reason got lost on the way.
    QVERIFY(!r.err.contains(QStringLiteral("Unknown error")));
    QVERIFY(!r.err.contains(QStringLiteral("Saved XML to")));
    QCOMPARE(readAll(path), old);
}

void TestCliSaveFailures::getMcConfOntoAFifoIsRefused()
{
    const QString path = mDir.filePath(QStringLiteral("fifo.xml"));
    // Opening a FIFO for writing blocks while nobody reads from it. A program that did so would
    // hang until runTool gives up, and the missing message would fail the test.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const RunResult r = runTool({QStringLiteral("--kelbTcp"), tcp(), QStringLiteral("--getMcConf"), path});
    QVERIFY2(r.code != 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("Could not open %1 for writing").arg(path)), qPrintable(r.err));
    // A save that renames a finished file over its target would have left a regular file here.
    const QFileInfo info(path);
    QVERIFY(info.exists() && !info.isFile());
}

// A file copied off the storage card onto a disk that takes all but its
// last byte: the local file of that name stays as it was.
void TestCliSaveFailures::cardFileOntoAFullDisk()
{
    const QByteArray content(3000, 'r');
    const QString source = mDir.filePath(QStringLiteral("ride.csv"));
    QVERIFY(writePlain(source, content));
    // The target is a folder and the file keeps its name in it, hence /logs/ride.csv in the second
    // run.
    RunResult r = runTool(
        {QStringLiteral("--kelbTcp"), tcp(), QStringLiteral("--writeFileToSdCard"), source + QStringLiteral(":/logs")});
    QVERIFY2(r.code == 0, qPrintable(r.err));

    const QString path = mDir.filePath(QStringLiteral("ride-copy.csv"));
    const QByteArray old = "the ride before\n";
    QVERIFY(writePlain(path, old));
    r = runTool({QStringLiteral("--kelbTcp"), tcp(), QStringLiteral("--readFileFromSdCard"),
                 QStringLiteral("/logs/ride.csv:") + path},
                FileSizeLimit::inChild(rlim_t(content.size() - 1)));
    // A negative code comes back as a status from 0 to 255, here 203, which the cast turns into
    // -53 again.
    QCOMPARE(qint8(r.code), qint8(-53));
    QVERIFY2(r.err.contains(QStringLiteral("Could not write %1").arg(path)), qPrintable(r.err));
    QCOMPARE(readAll(path), old);
}

QTEST_GUILESS_MAIN(TestCliSaveFailures)
#include "tst_cli_savefailures.moc"
