/*
 * Runs a KelbInterface against an HTTP server inside the test process and judges it by the
 * requests the server counted, the signals emitted and the archive left on disk. init() puts the
 * server's address in the environment before a test builds its KelbInterface; cleanup() undoes
 * that and drops the archive, so one test's bundle cannot answer for the next. The download tests
 * serve bundles built by rcc and read a marker file back through the resource system, which shows
 * whose archive is in service. The notice tests serve JSON and set a build identity for it to be
 * compared with.
 */
#include "httptestserver.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "signalwait.h"
#include "updatecheck.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

// The update channel of the connection object: release addresses, archive
// downloads from a release server on loopback, the update notice and what a
// new build changed; and the hub device shortcuts.

namespace {

// A resource bundle holding /res/config_download/marker.txt with text.
QByteArray makeBundle(const QString &folder, const QByteArray &text)
{
    // Creates folder itself too: callers pass a path inside their temporary directory that does
    // not exist yet.
    QDir().mkpath(folder + QStringLiteral("/res/config_download"));
    QFile marker(folder + QStringLiteral("/res/config_download/marker.txt"));
    // A step that fails ends in an empty array, which callers check for before they serve the
    // result.
    if (!marker.open(QIODevice::WriteOnly)) {
        return {};
    }
    marker.write(text);
    marker.close();
    QFile qrc(folder + QStringLiteral("/b.qrc"));
    if (!qrc.open(QIODevice::WriteOnly)) {
        return {};
    }
    // The prefix "/" plus the relative file name gives :/res/config_download/marker.txt, the path
    // marker() opens.
    qrc.write("<RCC><qresource prefix=\"/\"><file>res/config_download/marker.txt</file></qresource></RCC>");
    qrc.close();
    QProcess rcc;
    rcc.setWorkingDirectory(folder);
    // --binary makes a bundle that can be registered at run time instead of C++ source. The bare
    // file names resolve against the working directory set above.
    rcc.start(QStringLiteral(FW_RCC), {"--binary", "b.qrc", "-o", "b.rcc"});
    // The exit code means something only after the process has finished, so the wait is tested
    // first; it also fails when rcc could not be started.
    if (!rcc.waitForFinished(30000) || rcc.exitCode() != 0) {
        return {};
    }
    QFile out(folder + QStringLiteral("/b.rcc"));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

QByteArray marker()
{
    QFile f(QStringLiteral(":/res/config_download/marker.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// One entry of the change history. release("7.02.1234567", "new") is expected back in a notice as
// a heading with the release, "Fernwick Tool" for the "app" group and "new" as its single list
// item.
QJsonObject release(const QString &text, const QString &change)
{
    return QJsonObject{{"release", text}, {"entries", QJsonObject{{"app", QJsonArray{QJsonObject{{"text", change}}}}}}};
}

} // namespace

class TestKelbInterfaceUpdate : public QObject
{
    Q_OBJECT

private:
    // Replaced in init(), which destroys the previous test's directory; it has to outlive the
    // KelbInterface objects of the current test.
    std::unique_ptr<QTemporaryDir> mSettingsDir;
    QTemporaryDir mHome;
    HttpTestServer *mServer = nullptr;
    QString mArchive;

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        // Outside test mode on Linux, XDG_DATA_HOME wins over HOME, so both are dealt with before
        // a path is asked for.
        qputenv("HOME", QFile::encodeName(mHome.path()));
        qunsetenv("XDG_DATA_HOME");
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        mSettingsDir = kelbtest::freshSettings();
        mArchive
            = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/res_config.rcc");
        // A failure here skips the test function, so no download is written over an archive
        // outside the temporary home.
        QVERIFY(mArchive.startsWith(mHome.path()));
        mServer = new HttpTestServer(this);
        QVERIFY(mServer->listen());
        // No trailing "/": the addresses add it.
        qputenv("KT_RELEASES_BASE_URL", mServer->url(QString()).toString().toUtf8());
    }

    void cleanup()
    {
        delete mServer;
        qunsetenv("KT_RELEASES_BASE_URL");
        // Registration holds for the whole process, so a bundle left registered would still feed
        // marker() in the next test. It is released before its file is removed. Tests that
        // downloaded nothing pass here too, as the results are ignored.
        QResource::unregisterResource(mArchive);
        QFile::remove(mArchive);
    }

    void channelAndAddresses()
    {
        KelbInterface k;
        QCOMPARE(k.updateChannel(), QStringLiteral("stable"));
        // Channel names are case sensitive: an unknown one is ignored and the current channel
        // stays.
        k.setUpdateChannel(QStringLiteral("Edge"));
        QCOMPARE(k.updateChannel(), QStringLiteral("stable"));
        // The stable channel has no folder of its own: "a/b" becomes /a/b here and /edge/a/b on
        // the edge channel.
        QCOMPARE(k.releasesUrl(QStringLiteral("a/b")), mServer->url(QStringLiteral("/a/b")).toString());
        k.setUpdateChannel(QStringLiteral("edge"));
        QCOMPARE(k.releasesUrl(QStringLiteral("a/b")), mServer->url(QStringLiteral("/edge/a/b")).toString());
        // The edge channel asks nothing before it downloads.
        QCOMPARE(k.releaseDownloadUrl(QStringLiteral("a/b")), mServer->url(QStringLiteral("/edge/a/b")).toString());
        QCOMPARE(mServer->totalRequests(), 0);
    }

    void downloadsAndKeepsTheOldArchive()
    {
        QTemporaryDir work;
        const QByteArray edge = makeBundle(work.filePath(QStringLiteral("edge")), "edge copy");
        QVERIFY(!edge.isEmpty());
        // The stable path gets no route, which is what sends the download to the edge copy.
        mServer->setRoute(QStringLiteral("/edge/archive/res_config.rcc"), HttpTestServer::route(200, edge));

        KelbInterface k;
        QSignalSpy status(&k, &KelbInterface::statusMessage);
        QSignalSpy progress(&k, &KelbInterface::fwArchiveDlProgress);
        QVERIFY(k.downloadConfigs());
        // Each address is probed with HEAD, and the body is fetched once, from the address that
        // has it.
        QCOMPARE(mServer->requestCount("HEAD", QStringLiteral("/archive/res_config.rcc")), 1);
        QCOMPARE(mServer->requestCount("HEAD", QStringLiteral("/edge/archive/res_config.rcc")), 1);
        QCOMPARE(mServer->requestCount("GET", QStringLiteral("/edge/archive/res_config.rcc")), 1);
        // value() gives an empty variant when no message came, so the comparison fails instead of
        // reading past the end.
        QCOMPARE(status.value(0).value(0).toString(),
                 QStringLiteral("There is no stable release of this yet; downloading the edge release instead."));
        QCOMPARE(progress.last().at(0).toString(), QStringLiteral("Download Done"));
        QCOMPARE(marker(), QByteArray("edge copy"));

        // Both copies gone: the download fails and the archive in use stays.
        mServer->setRoute(QStringLiteral("/edge/archive/res_config.rcc"), HttpTestServer::route(404, "gone"));
        QVERIFY(!k.downloadConfigs());
        // The failure names what the server said and what to do.
        const QString failed = progress.last().at(0).toString();
        QVERIFY2(failed.startsWith(QStringLiteral("Download failed: ")), qPrintable(failed));
        QVERIFY2(failed.contains(QStringLiteral("Not Found")), qPrintable(failed));
        // The status text is the last progress text plus advice; its second argument, false, marks
        // it as a failure.
        QCOMPARE(status.last().at(0).toString(),
                 failed + QStringLiteral(". Check the network connection and try again."));
        QCOMPARE(status.last().at(1).toBool(), false);
        QCOMPARE(marker(), QByteArray("edge copy"));
        QFile kept(mArchive);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), edge);
        // The whole listing is compared, so a partial file left by the failed try would show up as
        // a second name.
        QCOMPARE(QDir(QFileInfo(mArchive).absolutePath()).entryList(QDir::Files), QStringList{"res_config.rcc"});

        // The firmware archive reports the failure too.
        QVERIFY(!k.downloadFwArchive());
        QVERIFY(!QFile::exists(QFileInfo(mArchive).absolutePath() + QStringLiteral("/res_fw.rcc")));
    }

    // A 200 answer that is not a whole resource bundle is a failed download:
    // the archive in service stays, and nothing is left beside it.
    void refusedAnswersKeepTheArchive_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The bundle is built inside the test, so the row can't carry half of it; this flag asks
        // the test to cut it there.
        QTest::addColumn<bool>("cut");
        QTest::newRow("an error page") << QByteArray("<html>Service unavailable</html>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("half a bundle") << QByteArray() << true;
    }

    void refusedAnswersKeepTheArchive()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, cut);
        QTemporaryDir work;
        const QByteArray good = makeBundle(work.filePath(QStringLiteral("good")), "working copy");
        QVERIFY(!good.isEmpty());
        // A good download comes first, so that the refusal has an archive in service to keep.
        mServer->setRoute(QStringLiteral("/archive/res_config.rcc"), HttpTestServer::route(200, good));
        KelbInterface k;
        QVERIFY(k.downloadConfigs());
        QCOMPARE(marker(), QByteArray("working copy"));

        if (cut) {
            // The first half still begins like a real bundle, so looking at the opening bytes
            // would not be enough to refuse it. 301 bytes would be cut to 150.
            body = good.left(good.size() / 2);
        }
        mServer->setRoute(QStringLiteral("/archive/res_config.rcc"), HttpTestServer::route(200, body));
        // Created after the good download, so it holds just the progress of the refused one.
        QSignalSpy progress(&k, &KelbInterface::fwArchiveDlProgress);
        QVERIFY(!k.downloadConfigs());
        QCOMPARE(progress.last().at(0).toString(), QStringLiteral("Download failed: not a resource bundle"));
        QCOMPARE(marker(), QByteArray("working copy"));
        QFile kept(mArchive);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), good);
        QCOMPARE(QDir(QFileInfo(mArchive).absolutePath()).entryList(QDir::Files), QStringList{"res_config.rcc"});
    }

    void updateNoticeOnceUnlessAsked()
    {
        const QJsonObject channel{{"release", "7.02.1234567"}, {"commits", QJsonObject{{"tool", "1234567"}}}};
        mServer->setRoute(QStringLiteral("/channels/stable.json"),
                          HttpTestServer::route(200, QJsonDocument(channel).toJson()));
        const QJsonObject history{
            {"releases", QJsonArray{release("7.02.1234567", "new"), release("7.01.abcdef1", "running")}}};
        mServer->setRoute(QStringLiteral("/channels/stable-changes.json"),
                          HttpTestServer::route(200, QJsonDocument(history).toJson()));

        KelbInterface k;
        // The running build "abcdef12" begins with "abcdef1", the tail of release 7.01, so the
        // notes stop before that entry and list "new" alone.
        k.updateCheck()->setBuildIdentity(QStringLiteral("abcdef12"), QString());
        QSignalSpy available(&k, &KelbInterface::appUpdateAvailable);
        QSignalSpy checked(&k, &KelbInterface::appUpdateChecked);
        QVERIFY(SignalWait::wait(&k, &KelbInterface::appUpdateAvailable, 5000, [&]() { k.checkAppUpdate(false); }));
        QCOMPARE(available.at(0).at(0).toString(), QStringLiteral("7.02.1234567"));
        QCOMPARE(available.at(0).at(2).toString(),
                 QStringLiteral("<h3>7.02.1234567</h3><p><b>Fernwick Tool</b></p><ul><li>new</li></ul>"));
        QCOMPARE(checked.size(), 1);

        // The release was offered already, so this unasked check ends without an offer;
        // appUpdateChecked is the sign that it has finished.
        QVERIFY(SignalWait::wait(&k, &KelbInterface::appUpdateChecked, 5000, [&]() { k.checkAppUpdate(false); }));
        // A while for a second offer that must not come.
        QTest::qWait(100);
        QCOMPARE(available.size(), 1);
        // Passing true stands for a user asking, which brings the same offer again: the count goes
        // from 1 to 2.
        QVERIFY(SignalWait::wait(&k, &KelbInterface::appUpdateAvailable, 5000, [&]() { k.checkAppUpdate(true); }));
        QCOMPARE(available.size(), 2);
    }

    void whatsNewAfterABuildChange()
    {
        const QJsonObject history{
            {"releases", QJsonArray{release("7.02.1234567", "new"), release("7.01.abcdef1", "older")}}};
        mServer->setRoute(QStringLiteral("/channels/stable-changes.json"),
                          HttpTestServer::route(200, QJsonDocument(history).toJson()));
        {
            // Plays the earlier run of the old build. With no build recorded before it there is
            // nothing to compare, so nothing is requested; what it records reaches the next object
            // through the settings.
            KelbInterface k;
            k.updateCheck()->setBuildIdentity(QStringLiteral("abcdef12"), QString());
            k.checkWhatsNew();
            QCOMPARE(mServer->totalRequests(), 0);
        }
        KelbInterface k;
        // The identity now differs from the recorded "abcdef12", so the notes cover what came
        // after 7.01.abcdef1 and leave "older" out.
        k.updateCheck()->setBuildIdentity(QStringLiteral("1234567"), QString());
        QSignalSpy whatsNew(&k, &KelbInterface::appWhatsNew);
        QVERIFY(SignalWait::wait(&k, &KelbInterface::appWhatsNew, 5000, [&]() { k.checkWhatsNew(); }));
        QCOMPARE(whatsNew.at(0).at(0).toString(),
                 QStringLiteral("<h3>7.02.1234567</h3><p><b>Fernwick Tool</b></p><ul><li>new</li></ul>"));
        // The new build has been recorded by now, so a second call sees no change.
        k.checkWhatsNew();
        // A while for a second showing that must not come.
        QTest::qWait(100);
        QCOMPARE(whatsNew.size(), 1);
    }

    void hubDevices()
    {
        {
            QSettings s;
            s.beginWriteArray(QStringLiteral("tcpHubDevices"));
            const QStringList passwords{"first", "second"};
            // Both entries share server, port and id and differ in the password alone, which later
            // tells which one was picked.
            for (int i = 0; i < 2; ++i) {
                s.setArrayIndex(i);
                s.setValue(QStringLiteral("server"), QStringLiteral("127.0.0.1"));
                s.setValue(QStringLiteral("port"), 1);
                s.setValue(QStringLiteral("id"), QStringLiteral("board"));
                s.setValue(QStringLiteral("pw"), passwords.at(i));
            }
            // No size was given at the start, so endArray() records it from the highest index
            // used: 2.
            s.endArray();
        }
        KelbInterface k;
        QCOMPARE(k.getTcpHubDevs().size(), 2);
        // The key is server:port:id, and a key that matches no stored entry is refused.
        QVERIFY(!k.connectTcpHubUuid(QStringLiteral("127.0.0.1:1:other")));
        // The test runs no hub on port 1, so true here does not mean that a connection was made.
        QVERIFY(k.connectTcpHubUuid(QStringLiteral("127.0.0.1:1:board")));
        // When entries share a key, the first stored one wins.
        QCOMPARE(k.getLastTcpHubKelbPass(), QStringLiteral("first"));
        k.disconnectPort();
        k.clearTcpHubDevs();
        QVERIFY(k.getTcpHubDevs().isEmpty());

        QVERIFY(k.scanCanOnConnect());
        k.setScanCanOnConnect(false);
        // A new object reads the setting while k still exists, so the value must have been stored
        // by the setter and not when k is destroyed.
        QVERIFY(!KelbInterface().scanCanOnConnect());
    }
};

// Supplies main() with an application object, which the network code and the timed waits need. The
// class is declared in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestKelbInterfaceUpdate)
#include "tst_kelbinterface_update.moc"
