#include "httptestserver.h"
#include "releasesignature.h"
#include "releasesums.h"
#include "selfupdate.h"
#include "signalwait.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <csignal>

#include <signal.h>

// The self-update against a release directory on loopback, signed with the
// throwaway key of the test build (handed to each update; the program itself
// does not trust it), replacing a program file in a temporary folder.

namespace {

const QString kRelease = QStringLiteral("7.01.abcdef1");
const QString kPath = QStringLiteral("linux/fernwick-7.01-x86_64.AppImage");
const QString kChannel = QStringLiteral("edge");
// The running build's day in these tests; the served build is of the same day
// unless a case says otherwise.
const QString kBuildDay = QStringLiteral("20260301");
const QByteArray kIdentity = "release 7.01.abcdef1\nchannel stable\nchannel edge\nbuilt 20260301\n";

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Base64 of the DER signature openssl makes over data with the test key.
QByteArray sign(const QByteArray &data, const QString &keyFile = QStringLiteral(FW_TEST_RELEASE_PRIVATE_KEY))
{
    QProcess p;
    p.start(QStringLiteral("openssl"), {"dgst", "-sha256", "-sign", keyFile});
    p.write(data);
    p.closeWriteChannel();
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        return QByteArray();
    }
    return p.readAllStandardOutput().toBase64();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void prepare(SelfUpdate &update)
{
    update.setPlatform(QStringLiteral("linux"));
    update.setPublicKeyPem(readFile(QStringLiteral(FW_TEST_RELEASE_PUBLIC_KEY)));
    update.setBuildDate(kBuildDay);
}

} // namespace

class TestSelfUpdate : public QObject
{
    Q_OBJECT

private:
    HttpTestServer *mServer = nullptr;
    QTemporaryDir *mDir = nullptr;
    QString mExe;
    const QByteArray mOld = QByteArray("old program ") + QByteArray(100, 'o');
    const QByteArray mNew = QByteArray("new program ") + QByteArray(300000, 'n');

    QString route(const QString &name) const { return QStringLiteral("/v/") + kRelease + QLatin1Char('/') + name; }

    void serve(const QByteArray &sums, const QByteArray &sig, const QByteArray &body)
    {
        mServer->setRoute(route(QStringLiteral("SHA256SUMS")), HttpTestServer::route(200, sums));
        mServer->setRoute(route(QStringLiteral("SHA256SUMS.sig")), HttpTestServer::route(200, sig));
        mServer->setRoute(route(kPath), HttpTestServer::route(200, body));
    }

    // The signed list, and the new program one byte every intervalMs.
    void serveSlowly(int intervalMs, bool sendLength = true)
    {
        const QByteArray list = sums(sha256Hex(mNew));
        serve(list, sign(list), mNew);
        HttpTestServer::Route slow;
        slow.body = mNew;
        slow.delivery = HttpTestServer::Delivery::Trickle;
        slow.intervalMs = intervalMs;
        slow.sendLength = sendLength;
        mServer->setRoute(route(kPath), slow);
    }

    QByteArray sums(const QByteArray &digest, const QString &path = kPath, const QByteArray &identity = kIdentity) const
    {
        return identity
            + "0000000000000000000000000000000000000000000000000000000000000000  windows/a-windows-x86_64.exe\n"
            + digest + "  " + path.toUtf8() + "\r\n";
    }

    // Runs one update and gives the error of finished ("<none>" when none).
    QString run(SelfUpdate &update, const QString &release = kRelease)
    {
        QString error = QStringLiteral("<none>");
        const QMetaObject::Connection c = QObject::connect(
            &update, &SelfUpdate::finished, this, [&error](bool ok, QString e) { error = ok ? QString() : e; });
        SignalWait::wait(&update, &SelfUpdate::finished, 20000, [&]() { update.start(release, kChannel); });
        QObject::disconnect(c);
        return error;
    }

    void verifyUntouched()
    {
        QCOMPARE(readFile(mExe), mOld);
        QVERIFY(!QFile::exists(mExe + QStringLiteral(".new")));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(!sign("x").isEmpty(), "openssl could not sign with the test key");
    }

    void init()
    {
        mServer = new HttpTestServer(this);
        QVERIFY(mServer->listen());
        qputenv("KT_RELEASES_BASE_URL", mServer->url(QStringLiteral("/")).toString().toUtf8());
        mDir = new QTemporaryDir();
        mExe = mDir->filePath(QStringLiteral("fernwick-tool"));
        QFile f(mExe);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(mOld);
        f.close();
        QVERIFY(QFile::setPermissions(mExe, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void cleanup()
    {
        delete mServer;
        delete mDir;
        qunsetenv("KT_RELEASES_BASE_URL");
    }

    void installsSignedMatchingFile()
    {
        // Digest in capitals, signature with a final line feed.
        const QByteArray list = sums(sha256Hex(mNew).toUpper());
        serve(list, sign(list) + "\n", mNew);
        SelfUpdate update;
        update.setExePath(mExe);
        prepare(update);
        QVERIFY(update.canUpdate());
        QSignalSpy progress(&update, &SelfUpdate::progress);
        QCOMPARE(run(update), QString());
        QCOMPARE(readFile(mExe), mNew);
        QVERIFY(!QFile::exists(mExe + QStringLiteral(".new")));
        QVERIFY(QFile::permissions(mExe) & QFileDevice::ExeOwner);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), qlonglong(mNew.size()));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("sig");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");

        const QByteArray good = sums(sha256Hex(mNew));
        const QByteArray goodSig = sign(good);
        QByteArray broken = goodSig;
        broken.insert(20, '\n');
        QByteArray tampered = mNew;
        tampered[5] = 'X';
        const QByteArray twoEntries = good + sha256Hex(mNew) + "  linux/other-x86_64.AppImage\n";
        const QByteArray dotted = sums(sha256Hex(mNew), QStringLiteral("linux/../x-x86_64.AppImage"));
        const QByteArray huge = good + QByteArray(SelfUpdate::kMaxListBytes, '#');

        QTest::newRow("tampered") << good << goodSig << tampered << "the download does not match SHA256SUMS";
        QTest::newRow("line feed in signature") << good << broken << mNew << "SHA256SUMS: the signature is not base64";
        QTest::newRow("empty signature") << good << QByteArray("\n") << mNew
                                         << "SHA256SUMS: the signature is not base64";
        QTest::newRow("signature of other bytes")
            << good << sign("other") << mNew << "SHA256SUMS: the signature does not match";
        QTest::newRow("two entries") << twoEntries << sign(twoEntries) << mNew << "the release has no linux download";
        QTest::newRow("dotted path") << dotted << sign(dotted) << mNew << "the release has no linux download";
        QTest::newRow("list over 1 MB") << huge << sign(huge) << mNew << "SHA256SUMS: larger than 1 MB";
    }

    void refusals()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, sig);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        serve(list, sig, body);
        SelfUpdate update;
        update.setExePath(mExe);
        prepare(update);
        QCOMPARE(run(update), error);
        verifyUntouched();
    }

    // The signed list must be that of the release asked for, on the channel
    // that named it, and of a build not older than the running one.
    void boundToReleaseAndChannel_data()
    {
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<QString>("error");

        QTest::newRow("newer build") << QByteArray("release 7.01.abcdef1\nchannel edge\nbuilt 20260302\n") << QString();
        QTest::newRow("older release under this name")
            << QByteArray("release 7.00.1111111\nchannel edge\nbuilt 20260101\n")
            << "SHA256SUMS is the list of release 7.00.1111111, not of 7.01.abcdef1";
        QTest::newRow("no release named")
            << QByteArray("channel edge\nbuilt 20260301\n") << "SHA256SUMS does not name its release";
        QTest::newRow("two releases named")
            << QByteArray("release 7.01.abcdef1\nrelease 7.00.1111111\nchannel edge\nbuilt 20260301\n")
            << "SHA256SUMS names more than one release or build date";
        QTest::newRow("other channel") << QByteArray("release 7.01.abcdef1\nchannel stable\nbuilt 20260301\n")
                                       << "SHA256SUMS is not for the edge channel";
        QTest::newRow("no build day") << QByteArray("release 7.01.abcdef1\nchannel edge\nbuilt soon\n")
                                      << "SHA256SUMS does not name the day its build was made";
        QTest::newRow("older build")
            << QByteArray("release 7.01.abcdef1\nchannel edge\nbuilt 20260228\n")
            << "release 7.01.abcdef1 was built on 20260228, before this build (20260301); an older build does not "
               "replace this one";
    }

    void boundToReleaseAndChannel()
    {
        QFETCH(QByteArray, identity);
        QFETCH(QString, error);
        const QByteArray list = sums(sha256Hex(mNew), kPath, identity);
        serve(list, sign(list), mNew);
        SelfUpdate update;
        update.setExePath(mExe);
        prepare(update);
        QCOMPARE(run(update), error);
        if (error.isEmpty()) {
            QCOMPARE(readFile(mExe), mNew);
        } else {
            verifyUntouched();
            // Refused before the program file is asked for.
            QCOMPARE(mServer->requestCount(route(kPath)), 0);
        }
    }

    // The program trusts only the key it was configured with, never the
    // test build's throwaway one, whose private half lies in the build tree.
    void programDoesNotTrustTestKey()
    {
        const QByteArray testKey = readFile(QStringLiteral(FW_TEST_RELEASE_PUBLIC_KEY));
        QVERIFY(testKey.contains("PUBLIC KEY"));
        QVERIFY(ReleaseSignature::builtInPublicKey().trimmed() != testKey.trimmed());

        const QByteArray list = sums(sha256Hex(mNew));
        serve(list, sign(list), mNew);
        SelfUpdate update;
        update.setExePath(mExe);
        update.setPlatform(QStringLiteral("linux"));
        update.setBuildDate(kBuildDay);
        QCOMPARE(run(update),
                 update.hasPublicKey() ? QStringLiteral("SHA256SUMS: the signature does not match")
                                       : QStringLiteral("this build cannot update itself"));
        verifyUntouched();
    }

    void otherKeys_data()
    {
        QTest::addColumn<QByteArray>("pem");
        QTest::addColumn<QString>("error");
        QTest::newRow("garbage") << QByteArray("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n")
                                 << "SHA256SUMS: the public key does not parse";
    }

    void otherKeys()
    {
        QFETCH(QByteArray, pem);
        QFETCH(QString, error);
        const QByteArray list = sums(sha256Hex(mNew));
        serve(list, sign(list), mNew);
        SelfUpdate update;
        update.setExePath(mExe);
        prepare(update);
        update.setPublicKeyPem(pem);
        QCOMPARE(run(update), error);
        verifyUntouched();
    }

    void refusedBeforeAsking()
    {
        SelfUpdate update;
        update.setExePath(mExe);
        prepare(update);
        QCOMPARE(run(update, QStringLiteral("7/../x")), QStringLiteral("no release to update to"));
        QCOMPARE(run(update, QString()), QStringLiteral("no release to update to"));
        update.setPublicKeyPem(QByteArray());
        QVERIFY(!update.canUpdate());
        QCOMPARE(run(update), QStringLiteral("this build cannot update itself"));
        QCOMPARE(mServer->totalRequests(), 0);
    }

    void failedInstallLeavesProgram()
    {
        // A folder cannot be replaced by a file: the final rename fails.
        const QString folder = mDir->filePath(QStringLiteral("program-folder"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/inside")));
        const QByteArray list = sums(sha256Hex(mNew));
        serve(list, sign(list), mNew);
        SelfUpdate update;
        update.setExePath(folder);
        prepare(update);
        QCOMPARE(run(update), QStringLiteral("could not put the new file in place"));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFile::exists(folder + QStringLiteral(".new")));
    }

    void cancelAndSecondStart()
    {
        serveSlowly(5);

        SelfUpdate update;
        update.setExePath(mExe);
        prepare(update);
        QSignalSpy done(&update, &SelfUpdate::finished);
        QVERIFY(SignalWait::wait(&update, &SelfUpdate::progress, 20000, [&]() { update.start(kRelease, kChannel); }));
        QVERIFY(QFile::exists(mExe + QStringLiteral(".new")));
        update.start(kRelease, kChannel); // ignored while busy
        update.cancel();
        QVERIFY(!done.isEmpty() || done.wait(20000));
        // A while for a second end that must not come.
        QTest::qWait(50);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(1).toString(), QStringLiteral("cancelled"));
        verifyUntouched();
    }

    void oversizedDownloadsCut()
    {
        // Announced over the cap: refused from the header.
        const QByteArray list = sums(sha256Hex(mNew));
        serve(list, sign(list), mNew);
        SelfUpdate update;
        update.setExePath(mExe);
        prepare(update);
        update.setMaxProgramBytes(100000);
        QCOMPARE(run(update), QStringLiteral("the download is larger than 100000 bytes"));
        verifyUntouched();

        // No length announced and a body that never ends: cut at the cap.
        // The release directory moves to a server that streams the program
        // file for as long as anyone reads it.
        QTcpServer endless;
        QVERIFY(endless.listen(QHostAddress::LocalHost, 0));
        qint64 sent = 0;
        connect(&endless, &QTcpServer::newConnection, this, [&]() {
            QTcpSocket *socket = endless.nextPendingConnection();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket]() {
                const QByteArray request = socket->readAll();
                const QByteArray path = request.split(' ').value(1);
                if (path.endsWith("SHA256SUMS")) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(list.size())
                                  + "\r\nConnection: close\r\n\r\n" + list);
                    socket->disconnectFromHost();
                } else if (path.endsWith("SHA256SUMS.sig")) {
                    const QByteArray sig = sign(list);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(sig.size())
                                  + "\r\nConnection: close\r\n\r\n" + sig);
                    socket->disconnectFromHost();
                } else {
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                    auto more = [&sent, socket]() {
                        // Bounded all the same, should the client never stop.
                        if (socket->bytesToWrite() < 65536 && sent < 64 * 1024 * 1024) {
                            socket->write(QByteArray(65536, 'e'));
                            sent += 65536;
                        }
                    };
                    connect(socket, &QTcpSocket::bytesWritten, socket, more);
                    more();
                }
            });
        });
        qputenv("KT_RELEASES_BASE_URL", "http://127.0.0.1:" + QByteArray::number(endless.serverPort()) + "/");
        QCOMPARE(run(update), QStringLiteral("the download is larger than 100000 bytes"));
        QVERIFY(sent < 64 * 1024 * 1024);
        verifyUntouched();
    }

    void tricklingDownloadStalls()
    {
        // One byte every 20 ms keeps the connection alive but moves far less
        // than the stall period asks for.
        qputenv("KT_NET_STALL_MS", "300");
        serveSlowly(20);
        SelfUpdate update;
        update.setExePath(mExe);
        prepare(update);
        const QString error = run(update);
        qunsetenv("KT_NET_STALL_MS");
        QCOMPARE(error, QStringLiteral("the download stalled (less than 4096 bytes in 300 ms)"));
        verifyUntouched();
    }

    // A download that cannot end within the time limit is cut: by its rate
    // for an announced length, long before a limit the wait for the result
    // does not reach, and at the limit without one.
    void tooSlowToFinishCut_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("error");
        QTest::newRow("length announced") << true << 60000 << "the download is too slow to finish within 60 s";
        QTest::newRow("no length") << false << 1500 << "the download is too slow to finish within 1.5 s";
    }

    void tooSlowToFinishCut()
    {
        QFETCH(bool, announced);
        QFETCH(int, limitMs);
        QFETCH(QString, error);
        // 500 bytes a second: fast enough for the stall check, some ten
        // minutes for the whole file.
        serveSlowly(2, announced);
        SelfUpdate update;
        update.setExePath(mExe);
        prepare(update);
        update.setTransferTimeLimitMs(limitMs);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(run(update), error);
        if (!announced) {
            // A timer may end a little early: it is not a precise one.
            QVERIFY(clock.elapsed() >= 1400);
        }
        verifyUntouched();
    }

    // A process ended by a signal while the program file downloads leaves no
    // partial file behind; the job runs in a child started from this program.
    void signalLeavesNoPartialFile_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signalLeavesNoPartialFile()
    {
        QFETCH(int, signal);
        serveSlowly(5);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FW_SELFUPDATE_CHILD_EXE"), mExe);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(mExe + QStringLiteral(".new")) && mServer->requestCount(route(kPath)) == 1, 20000);
        // Still downloading a moment later: it is killed mid-way.
        QTest::qWait(100);
        QCOMPARE(child.state(), QProcess::Running);
        ::kill(pid_t(child.processId()), signal);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        verifyUntouched();
    }

    void platformEntries()
    {
        const QByteArray list = "short line\n" + sha256Hex("a") + "  windows/x-windows-x86_64.exe\n" + sha256Hex("b")
            + " windows/y-windows-x86_64.exe\n";
        ReleaseSums::Entry entry;
        QCOMPARE(ReleaseSums::platformEntries(list, QStringLiteral("windows"), &entry), 1);
        QCOMPARE(entry.path, QStringLiteral("windows/x-windows-x86_64.exe"));
        QCOMPARE(entry.digest, QString::fromLatin1(sha256Hex("a")));
        QCOMPARE(ReleaseSums::platformEntries(list, QStringLiteral("haiku"), &entry), 0);
    }
};

// The update of signalLeavesNoPartialFile, run until a signal ends it.
int runChildUpdate(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SelfUpdate update;
    update.setExePath(qEnvironmentVariable("FW_SELFUPDATE_CHILD_EXE"));
    prepare(update);
    QObject::connect(&update, &SelfUpdate::finished, &app,
                     [](bool ok, QString) { QCoreApplication::exit(ok ? 0 : 1); });
    update.start(kRelease, kChannel);
    return app.exec();
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("FW_SELFUPDATE_CHILD_EXE")) {
        return runChildUpdate(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestSelfUpdate test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_selfupdate.moc"
