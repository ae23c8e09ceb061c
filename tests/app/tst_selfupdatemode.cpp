/*
 * Drives the update job and checks its exit code, its messages and the bytes of the program it
 * should or should not replace. Before each test init() sets up a server without routes and a
 * fresh copy of the program. serveRelease() then publishes a channel file, a checksum list, its
 * signature and a build, and runInProcess() or run() carries out the job against them. Messages of
 * an in-process run are gathered through the global gMessages, so one such run can be collected at
 * a time.
 */
#include "httptestserver.h"
#include "releasesignature.h"
#include "selfupdate.h"
#include "selfupdatemode.h"
#include "signalwait.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// --selfUpdate against a release server on loopback that serves a signed newer
// build. The built program does not trust the test build's throwaway key, so
// it is run only to see it refuse; the updates themselves run the same job in
// this process on a copy of the program, with the throwaway key handed in.

namespace {

const QString kRelease = QStringLiteral("7.01.abcdef1");
const QString kPath = QStringLiteral("linux/fernwick-7.01-x86_64.AppImage");

// The marker keeps a missing file apart from an empty one, so comparing the copy with mOriginal
// also fails if the copy is gone.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns the signature as base64 on a single line, or an empty array if openssl fails. openssl
// reads the data from standard input until it ends, so without closeWriteChannel() it would wait
// until the timeout.
QByteArray sign(const QByteArray &data)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), {"dgst", "-sha256", "-sign", QStringLiteral(FW_TEST_RELEASE_PRIVATE_KEY)});
    p.write(data);
    p.closeWriteChannel();
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        return QByteArray();
    }
    return p.readAllStandardOutput().toBase64();
}

struct Run
{
    int exitCode = -1000;
    QString err;
};

// A Qt message handler is a plain function that can capture nothing, so it reaches the list of the
// current run through this pointer. While it is null, messages are dropped.
QStringList *gMessages = nullptr;

void collectMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (gMessages) {
        gMessages->append(text);
    }
}

} // namespace

class TestSelfUpdateMode : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    HttpTestServer *mServer = nullptr;
    QString mCopy;
    QByteArray mOriginal;
    QByteArray mServed;

    // Runs program with args while this process keeps serving.
    Run run(const QString &program, const QStringList &args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", mHome.path());
        env.insert("XDG_CONFIG_HOME", mHome.filePath("config"));
        env.insert("XDG_DATA_HOME", mHome.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KT_RELEASES_BASE_URL", mServer->url(QStringLiteral("/")).toString());
        env.remove("APPIMAGE");
        process.setProcessEnvironment(env);
        Run r;
        // QProcess::waitForFinished() would not run this thread's event loop while the child
        // works, hence the wait on the signal.
        if (!SignalWait::wait(&process, &QProcess::finished, 120000, [&]() { process.start(program, args); })) {
            process.kill();
            process.waitForFinished();
            return r;
        }
        r.exitCode = process.exitCode();
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // The job run in this process on the copy, with the test key; its log
    // records joined by line feeds.
    Run runInProcess(const QString &channel)
    {
        SelfUpdate update;
        update.setExePath(mCopy);
        update.setPlatform(QStringLiteral("linux"));
        update.setPublicKeyPem(readFile(QStringLiteral(FW_TEST_RELEASE_PUBLIC_KEY)));
        // The same date serveRelease() writes on the built line of the list.
        update.setBuildDate(QStringLiteral("20260301"));
        qputenv("KT_RELEASES_BASE_URL", mServer->url(QStringLiteral("/")).toString().toUtf8());
        QStringList messages;
        gMessages = &messages;
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        Run r;
        r.exitCode = runSelfUpdateWith(update, channel);
        // The former handler goes back before the pointer is cleared, and both happen before
        // messages, a local, is destroyed.
        qInstallMessageHandler(previous);
        gMessages = nullptr;
        qunsetenv("KT_RELEASES_BASE_URL");
        r.err = messages.join(QLatin1Char('\n'));
        return r;
    }

    // Publishes kRelease on the edge channel only. The list is signed with listedDigest already in
    // it, so a wrong digest still has a matching signature, and the comparison with the downloaded
    // mServed is what must refuse it.
    void serveRelease(const QByteArray &listedDigest, const QByteArray &sigSuffix = QByteArray())
    {
        const QByteArray channel
            = QJsonDocument(QJsonObject{{"release", kRelease}, {"commits", QJsonObject{{"tool", "1234567"}}}}).toJson();
        mServer->setRoute(QStringLiteral("/channels/edge.json"), HttpTestServer::route(200, channel));
        const QByteArray sums = "release " + kRelease.toUtf8() + "\nchannel edge\nbuilt 20260301\n" + listedDigest
            + "  " + kPath.toUtf8() + "\n";
        QByteArray sig = sign(sums);
        // Despite the parameter's name, the bytes go in after the tenth character, inside the
        // base64 text; the default empty array changes nothing.
        sig.insert(10, sigSuffix);
        const QString dir = QStringLiteral("/v/") + kRelease + QLatin1Char('/');
        mServer->setRoute(dir + QStringLiteral("SHA256SUMS"), HttpTestServer::route(200, sums));
        mServer->setRoute(dir + QStringLiteral("SHA256SUMS.sig"), HttpTestServer::route(200, sig));
        mServer->setRoute(dir + kPath, HttpTestServer::route(200, mServed));
    }

    QByteArray servedDigest() const { return QCryptographicHash::hash(mServed, QCryptographicHash::Sha256).toHex(); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(mHome.isValid());
        mOriginal = readFile(QStringLiteral(FW_TOOL_PATH));
        // Bytes after the end of a program do not keep it from running.
        mServed = mOriginal + QByteArray("\nserved release\n");
    }

    void init()
    {
        mServer = new HttpTestServer(this);
        QVERIFY(mServer->listen());
        mCopy = mHome.filePath(QStringLiteral("fernwick-tool"));
        // QFile::copy() does not overwrite, so the copy an earlier test left, perhaps an updated
        // one, has to go first. The links below need the same.
        QFile::remove(mCopy);
        QVERIFY(QFile::copy(QStringLiteral(FW_TOOL_PATH), mCopy));
        // The program as built runs its modes from the libraries beside it;
        // the copy finds the built ones.
        const QDir built = QFileInfo(QStringLiteral(FW_TOOL_PATH)).absoluteDir();
        for (const QString &library : built.entryList({QStringLiteral("fernwick-tool-*.so")}, QDir::Files)) {
            QFile::remove(mHome.filePath(library));
            QVERIFY(QFile::link(built.filePath(library), mHome.filePath(library)));
        }
    }

    // The request count ends with the server, so a later test that expects 0 counts its own
    // requests alone.
    void cleanup() { delete mServer; }

    void updatesTheCopy()
    {
        serveRelease(servedDigest());
        // The stable channel is missing, so the edge one answers, and the
        // list is checked against the edge channel.
        const Run r = runInProcess(QStringLiteral("stable"));
        QVERIFY2(r.err.contains(QStringLiteral("Updated to 7.01.abcdef1; it runs from the next start.")),
                 qPrintable(r.err));
        QCOMPARE(r.exitCode, 0);
        QVERIFY(readFile(mCopy) == mServed);
        QVERIFY(!QFile::exists(mCopy + QStringLiteral(".new")));
        // Starting the replaced copy shows that it kept its permission to execute, which equal
        // bytes do not prove.
        QCOMPARE(run(mCopy, {QStringLiteral("--version")}).exitCode, 0);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("tamper");
        QTest::addColumn<QByteArray>("sigSuffix");
        QTest::addColumn<QString>("message");
        QTest::newRow("tampered") << true << QByteArray() << "Not updated: the download does not match SHA256SUMS";
        QTest::newRow("line feed in signature")
            << false << QByteArray("\n") << "Not updated: SHA256SUMS: the signature is not base64";
    }

    void refusals()
    {
        QFETCH(bool, tamper);
        QFETCH(QByteArray, sigSuffix);
        QFETCH(QString, message);
        serveRelease(tamper ? QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex() : servedDigest(),
                     sigSuffix);
        const Run r = runInProcess(QStringLiteral("edge"));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(r.exitCode, -68);
        QVERIFY(readFile(mCopy) == mOriginal);
        QVERIFY(!QFile::exists(mCopy + QStringLiteral(".new")));
    }

    void noChannelFile()
    {
        // serveRelease() is not called, so neither stable nor edge has a file; the error names the
        // channel that was asked for.
        const Run r = runInProcess(QStringLiteral("stable"));
        QVERIFY2(r.err.contains(QStringLiteral("Could not ask the stable channel:")), qPrintable(r.err));
        QCOMPARE(r.exitCode, -67);
        QVERIFY(readFile(mCopy) == mOriginal);
    }

    // The program as built trusts no throwaway key: with no release key
    // configured it refuses and says why, before asking the server.
    void builtProgramRefusesWithoutKey()
    {
        if (!ReleaseSignature::builtInPublicKey().isEmpty()) {
            QSKIP("this build was configured with a release key");
        }
        // A complete signed release is on offer, so the refusal cannot be put down to a missing
        // one.
        serveRelease(servedDigest());
        const Run r = run(mCopy, {QStringLiteral("--selfUpdate"), QStringLiteral("edge")});
        QVERIFY2(r.err.contains(QStringLiteral("This build cannot update itself: it was built without a "
                                               "release-signing key")),
                 qPrintable(r.err));
        // A process passes on only the low eight bits of its exit code, so -66 arrives as 190. The
        // in-process runs see the negative number itself.
        QCOMPARE(r.exitCode, 256 - 66);
        QCOMPARE(mServer->totalRequests(), 0);
        QVERIFY(readFile(mCopy) == mOriginal);
    }

    void noKey()
    {
        SelfUpdate update;
        update.setExePath(mCopy);
        // Sets an empty key explicitly, so the test holds even in a build configured with one.
        update.setPublicKeyPem(QByteArray());
        // ignoreMessage() also demands the message: the test fails unless this exact text arrives
        // at critical level.
        QTest::ignoreMessage(QtCriticalMsg,
                             "This build cannot update itself: it was built without a release-signing key (configure "
                             "with -DFW_RELEASE_KEY_PEM=<public key file>); get a new build from the releases page.");
        QCOMPARE(runSelfUpdateWith(update, QStringLiteral("edge")), -66);
        QCOMPARE(mServer->totalRequests(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSelfUpdateMode)
#include "tst_selfupdatemode.moc"
