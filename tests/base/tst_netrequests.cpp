/*
 * Runs the download helper against a small HTTP server on this machine and checks the result, the
 * file on disk and the number of requests the server saw. Each test gets a fresh server from init,
 * registers the routes it needs and then downloads into a temporary folder shared by all tests.
 * The silence limit is read from an environment variable, which tests set before they start a
 * transfer. Failures covered include a missing page, a stalled transfer, a bad URL and a
 * destination that cannot be written.
 */
#include "httptestserver.h"
#include "netrequests.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkRequest>
#include <QtTest/QtTest>

class TestNetRequests : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Cleared before and after each test, so neither the caller's environment nor an earlier
        // test sets the limit.
        qunsetenv("KT_NET_STALL_MS");
        QVERIFY(mDir.isValid());
        mServer = new HttpTestServer(this);
        QVERIFY(mServer->listen());
    }

    void cleanup()
    {
        qunsetenv("KT_NET_STALL_MS");
        // Deleted here although it has a parent: otherwise old servers would live on until the
        // test object goes.
        delete mServer;
        mServer = nullptr;
    }

    void stallLimitFromEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("limit");
        QTest::newRow("unset") << QByteArray() << 30000;
        QTest::newRow("zero") << QByteArray("0") << 30000;
        QTest::newRow("negative") << QByteArray("-5") << 30000;
        QTest::newRow("word") << QByteArray("soon") << 30000;
        // 4294967296 is 2 to the power of 32, which cut to 32 bits would be 0; it has to be
        // refused and give the default.
        QTest::newRow("beyond int") << QByteArray("4294967296") << 30000;
        QTest::newRow("decimal") << QByteArray("5000") << 5000;
        QTest::newRow("hex") << QByteArray("0x1388") << 5000;
        // The prefix selects the base: 0x1388 is 5000 and a leading zero means octal, so 010 is 8
        // and not 10.
        QTest::newRow("octal") << QByteArray("010") << 8;
    }

    void stallLimitFromEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, limit);
        // Only the null array of the first row leaves the variable unset.
        if (!value.isNull()) {
            qputenv("KT_NET_STALL_MS", value);
        }
        QCOMPARE(NetRequests::netStallMs(), limit);
        QCOMPARE(NetRequests::makeNetworkRequest(QUrl("http://127.0.0.1/x")).transferTimeout(), limit);
    }

    void downloadWritesBody()
    {
        HttpTestServer::Route route;
        // The length is given because the literal holds a zero byte: 8 + 1 + 5 = 14 bytes. Without
        // it the array would end after "firmware" and the test would not cover binary data.
        route.body = QByteArray("firmware\0bytes", 14);
        mServer->setRoute("/fw.bin", route);

        const QString dest = mDir.filePath("fw.bin");
        QVERIFY(NetRequests::downloadUrlEventloop(mServer->url("/fw.bin").toString(), dest));
        QCOMPARE(readFile(dest), route.body);
    }

    void downloadFollowsRedirect()
    {
        HttpTestServer::Route moved;
        moved.status = 302;
        moved.location = mServer->url("/real.bin").toEncoded();
        mServer->setRoute("/old.bin", moved);
        HttpTestServer::Route real;
        real.body = "moved content";
        mServer->setRoute("/real.bin", real);

        const QString dest = mDir.filePath("moved.bin");
        QVERIFY(NetRequests::downloadUrlEventloop(mServer->url("/old.bin").toString(), dest));
        QCOMPARE(readFile(dest), QByteArray("moved content"));
        QCOMPARE(mServer->requestCount("/real.bin"), 1);
    }

    void failedDownloadLeavesDestination_data()
    {
        QTest::addColumn<bool>("destExists");
        QTest::newRow("existing file kept") << true;
        QTest::newRow("no file created") << false;
    }

    void failedDownloadLeavesDestination()
    {
        QFETCH(bool, destExists);
        const QString dest = mDir.filePath(destExists ? "kept.bin" : "absent.bin");
        if (destExists) {
            writeFile(dest, "old content");
        }

        QVERIFY(!NetRequests::downloadUrlEventloop(mServer->url("/missing.bin").toString(), dest));
        // The request did reach the server, so the failure comes from its answer and not from a
        // broken connection.
        QCOMPARE(mServer->requestCount("/missing.bin"), 1);
        QCOMPARE(QFile::exists(dest), destExists);
        if (destExists) {
            QCOMPARE(readFile(dest), QByteArray("old content"));
        }
    }

    void stalledTransferIsAborted()
    {
        qputenv("KT_NET_STALL_MS", "300");
        HttpTestServer::Route route;
        route.body = QByteArray(1000, 'x');
        route.delivery = HttpTestServer::Delivery::Stall;
        // Ten of the 1000 bytes are sent before the silence, so the transfer fails after data has
        // arrived, and still no partial file may remain.
        route.stallAfter = 10;
        mServer->setRoute("/stall.bin", route);

        const QString dest = mDir.filePath("stall.bin");
        QVERIFY(!NetRequests::downloadUrlEventloop(mServer->url("/stall.bin").toString(), dest));
        QVERIFY(!QFile::exists(dest));
    }

    // The limit is on silence, not on the whole transfer: a download that
    // takes several times the limit succeeds while bytes keep coming.
    void slowButLiveTransferCompletes()
    {
        qputenv("KT_NET_STALL_MS", "1500");
        HttpTestServer::Route route;
        route.body = "0123456789abcdefghij";
        route.delivery = HttpTestServer::Delivery::Trickle;
        // The interval is a tenth of the 1500 ms limit, which leaves room for delays on a busy
        // machine.
        route.intervalMs = 150;
        mServer->setRoute("/slow.bin", route);

        const QString dest = mDir.filePath("slow.bin");
        QVERIFY(NetRequests::downloadUrlEventloop(mServer->url("/slow.bin").toString(), dest));
        QCOMPARE(readFile(dest), route.body);
    }

    void invalidUrlOrDestinationFails()
    {
        // The bracket of the IPv6 host is never closed, so the URL is invalid and no request may
        // go out.
        QVERIFY(!NetRequests::downloadUrlEventloop("http://[::1", mDir.filePath("a.bin")));
        QCOMPARE(mServer->totalRequests(), 0);

        HttpTestServer::Route route;
        route.body = "data";
        mServer->setRoute("/ok.bin", route);
        const QString unwritable = mDir.filePath("no/such/folder/ok.bin");
        QVERIFY(!NetRequests::downloadUrlEventloop(mServer->url("/ok.bin").toString(), unwritable));
        // With an unwritable destination the request is still sent once; the call fails all the
        // same.
        QCOMPARE(mServer->requestCount("/ok.bin"), 1);
    }

private:
    // Returns an empty array if the file cannot be opened, the same as for an empty file, so
    // compare the result with non-empty content only.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // QVERIFY leaves only this helper, not the calling test, though the test is still marked as
    // failed. It also requires the void return type.
    static void writeFile(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // Lives as long as the test object, so files stay from one test to the next and each test
    // needs file names of its own.
    QTemporaryDir mDir;
    HttpTestServer *mServer = nullptr;
};

QTEST_GUILESS_MAIN(TestNetRequests)
#include "tst_netrequests.moc"
