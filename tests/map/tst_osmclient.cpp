/*
 * Exercises the tile arithmetic, the client that fetches and caches map tiles, and the sidecar
 * files holding a tile's expiry and validators. getTile() answers at once and reports the source
 * through its last argument: 1 for memory, 2 for disk, 0 for a placeholder and -1 for an address
 * outside the map. Downloads finish later in the event loop, through tileReady or errorGetTile, so
 * the tests attach signal spies first and then wait. The tests share one cache folder that is
 * emptied before each run, and files planted in it must be complete before the client looks them
 * up.
 */
#include "httptestserver.h"
#include "osmclient.h"
#include "osmtile.h"
#include "tilesidecar.h"

#include <QtCore/QBuffer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QtTest>

namespace {

// One solid colour, so a single pixel identifies the picture, and even a large side compresses to
// a small file. Sides other than 256 serve the tests of accepted tile sizes.
QByteArray pngOf(const QColor &color, int side = 256)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Which placeholder a picture is, by the fill inside its border (2 also
// stands for 3, which shares its colours); -1 when it is none of them.
int placeholderIndex(const QPixmap &pixmap)
{
    // The size alone does not decide, because double-size tiles are 512 pixels too; the fill
    // colour has to match as well.
    if (pixmap.size() != QSize(512, 512)) {
        return -1;
    }
    const QImage image = pixmap.toImage();
    const QRgb fill = image.pixel(20, 20);
    // In the tests below, 0 shows while a download runs, 1 for a tile that is not there and 2
    // after a failure.
    if (fill == qRgb(200, 255, 200)) {
        return 0;
    }
    if (fill == qRgb(255, 255, 200)) {
        return 1;
    }
    if (fill == qRgb(255, 200, 200)) {
        return 2;
    }
    return -1;
}

QColor colourOf(const QPixmap &pixmap)
{
    return pixmap.toImage().pixelColor(10, 10);
}

// Writes a tile where the client looks for it, as zoom/column/row.png, and without a sidecar, so
// that a test can add one of its own. A failing QVERIFY here marks the test as failed but returns
// only from this helper.
void plantTile(const QString &dir, int z, int x, int y, const QByteArray &body)
{
    QDir().mkpath(QStringLiteral("%1/%2/%3").arg(dir).arg(z).arg(x));
    QFile file(QStringLiteral("%1/%2/%3/%4.png").arg(dir).arg(z).arg(x).arg(y));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(body);
}

// Global because a Qt message handler is a plain function and has no object to store into.
QStringList gMessages;

void collectMessages(QtMsgType, const QMessageLogContext &, const QString &text)
{
    gMessages.append(text);
}

}

class TstOsmClient : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    // A subfolder, so that emptying the cache leaves the files tests put beside it, directly in
    // mDir.
    QString cache() const { return mDir.path() + QStringLiteral("/cache"); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Values set in the shell that starts the tests would otherwise change the server or the
        // time limit. Tests that need these variables set them and unset them again.
        qunsetenv("KT_TILE_URL");
        qunsetenv("KT_NET_STALL_MS");
    }

    // Qt Test runs this before each test function and again before each data row, so no row finds
    // tiles left by the one before.
    void init() { QDir(cache()).removeRecursively(); }

    void tileMaths_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<double>("arg");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<double>("expected");
        // (13.4 + 180) / 360 * 2^15 = 17603.7, rounded down to the column.
        QTest::newRow("lon 13.4 z15") << "lonToTileX" << 13.4 << 15 << 17603.0;
        QTest::newRow("lon -180 z3") << "lonToTileX" << -180.0 << 3 << 0.0;
        QTest::newRow("lon 179.999 z3") << "lonToTileX" << 179.999 << 3 << 7.0;
        // One past the last column, 7: the function neither wraps nor clamps, so callers have to
        // check the range.
        QTest::newRow("lon 180 z3") << "lonToTileX" << 180.0 << 3 << 8.0;
        QTest::newRow("lat 52.5 z15") << "latToTileY" << 52.5 << 15 << 10749.0;
        // Beyond the Mercator limit of about 85.0511 degrees the rows run out of range, negative
        // in the north and 2^z or more in the south.
        QTest::newRow("lat 85.06 z15") << "latToTileY" << 85.06 << 15 << -10.0;
        QTest::newRow("lat -85.06 z3") << "latToTileY" << -85.06 << 3 << 8.0;
        QTest::newRow("equator z15") << "latToTileY" << 0.0 << 15 << 16384.0;
        // Row 0 starts at the northern edge of the map and row 2^z, one past the last, gives the
        // southern edge.
        QTest::newRow("row 0") << "tileYToLat" << 0.0 << 7 << 85.0511287798066;
        QTest::newRow("row 32 z5") << "tileYToLat" << 32.0 << 5 << -85.0511287798066;
        QTest::newRow("column 2^z") << "tileXToLon" << 8.0 << 3 << 180.0;
        QTest::newRow("width equator") << "tileWidthAtLat" << 0.0 << 0 << 156543.03392 * 256;
        // Half the width because cos(60°) is 0.5, and half again because zoom 1 has two columns:
        // 256 / 4 = 64.
        QTest::newRow("width 60 z1") << "tileWidthAtLat" << 60.0 << 1 << 156543.03392 * 64;
        // The upper edge of row 1 at zoom 1 is the equator, so only the two columns halve the
        // width: 256 / 2 = 128.
        QTest::newRow("widthTop z1 row 1") << "widthTop" << 1.0 << 1 << 156543.03392 * 128;
    }

    void tileMaths()
    {
        QFETCH(QString, what);
        QFETCH(double, arg);
        QFETCH(int, zoom);
        QFETCH(double, expected);
        double got = 0;
        if (what == "lonToTileX") {
            got = OsmTile::lonToTileX(arg, zoom);
        } else if (what == "latToTileY") {
            got = OsmTile::latToTileY(arg, zoom);
        } else if (what == "tileYToLat") {
            // Rows and columns travel through the table as doubles and are whole numbers, so the
            // cast loses nothing.
            got = OsmTile::tileYToLat(int(arg), zoom);
        } else if (what == "tileXToLon") {
            got = OsmTile::tileXToLon(int(arg), zoom);
        } else if (what == "tileWidthAtLat") {
            got = OsmTile::tileWidthAtLat(arg, zoom);
        } else {
            got = OsmTile(zoom, 0, int(arg)).widthTop();
        }
        // Relative for large values and absolute below 1, so an expected 0 works too: for a width
        // of 40 million metres it allows about 4 cm. A NaN result fails, since it compares false.
        QVERIFY2(std::fabs(got - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)),
                 qPrintable(QString::number(got, 'g', 17)));
    }

    // First downloads: the URL the template gives, the User-Agent, the tile
    // file as sent and a sidecar with the validator; a memory hit afterwards.
    void downloadAndCache()
    {
        HttpTestServer server;
        QVERIFY(server.listen());
        const QByteArray body = pngOf(Qt::red);
        HttpTestServer::Route route = HttpTestServer::route(200, body);
        // The inner quotes are part of an ETag's value and must survive storage unchanged.
        route.headers = {{"ETag", "\"v1\""}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}};
        server.setRoute("/t/15/17603/10749.png", route);
        server.setRoute("/plain/3/4/5.png", HttpTestServer::route(200, pngOf(Qt::blue)));

        OsmClient client;
        QVERIFY(client.setCacheDir(cache()));
        QVERIFY(client.setTileServerUrl(server.url("").toString() + "/t/{z}/{x}/{y}.png"));
        QSignalSpy ready(&client, &OsmClient::tileReady);
        // A value getTile() does not report, so the 0 below shows that it was really written.
        int res = 9;
        QCOMPARE(placeholderIndex(client.getTile(15, 17603, 10749, res).pixmap()), 1);
        QCOMPARE(res, 0);
        // 1 means the request was started. Its reply is handled only once the event loop runs in
        // wait(), so the next lookup still finds the download in progress.
        QCOMPARE(client.downloadTile(15, 17603, 10749), 1);
        QCOMPARE(placeholderIndex(client.getTile(15, 17603, 10749, res).pixmap()), 0);
        QVERIFY(ready.wait(5000));
        QCOMPARE(ready.at(0).at(0).value<OsmTile>().x(), 17603);

        QFile file(cache() + "/15/17603/10749.png");
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the bytes as received, not a picture encoded anew.
        QCOMPARE(file.readAll(), body);
        QSettings meta(cache() + "/15/17603/10749.png.meta", QSettings::IniFormat);
        QCOMPARE(meta.value("etag").toString(), QStringLiteral("\"v1\""));
        QCOMPARE(meta.value("lastModified").toString(), QStringLiteral("Tue, 01 Dec 2026 10:00:00 GMT"));
        const QDateTime expires = meta.value("expires").toDateTime();
        // The reply has no Cache-Control or Expires, so the tile gets seven days; comparing with
        // six leaves room for the time the test takes.
        QVERIFY(expires > QDateTime::currentDateTimeUtc().addDays(6));

        const HttpTestServer::Request request = server.requests().at(0);
        QVERIFY(request.header("user-agent").startsWith("Fernwick-Tool/"));
        // Nothing was stored for this tile yet, so there was no validator to send.
        QVERIFY(!request.hasHeader("if-none-match"));
        const OsmTile hit = client.getTile(15, 17603, 10749, res);
        QCOMPARE(res, 1);
        QCOMPARE(colourOf(hit.pixmap()), QColor(Qt::red));
        QCOMPARE(client.tilesFromMemory(), 1);
        QCOMPARE(client.tilesDownloaded(), 1);

        // A template without "{z}" gets the address appended.
        QVERIFY(client.setTileServerUrl(server.url("/plain").toString()));
        QCOMPARE(client.downloadTile(3, 4, 5), 1);
        QVERIFY(ready.wait(5000));
        QCOMPARE(server.requestCount("/plain/3/4/5.png"), 1);
        // Zoom 3 has the columns 0 to 7, so 8 is refused.
        client.getTile(3, 8, 0, res);
        QCOMPARE(res, -1);
    }

    // A stale disk tile is sent once for revalidation with its validator; a
    // 304 refreshes only the sidecar, a 200 replaces tile and sidecar.
    void revalidation_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("not modified") << 304;
        QTest::newRow("new body") << 200;
    }

    void revalidation()
    {
        QFETCH(int, status);
        HttpTestServer server;
        QVERIFY(server.listen());
        const QByteArray oldBody = pngOf(Qt::green);
        const QByteArray newBody = pngOf(Qt::magenta);
        plantTile(cache(), 10, 20, 30, oldBody);
        {
            // QSettings writes its file when it is destroyed, so the block must end before the
            // client reads the sidecar.
            QSettings meta(cache() + "/10/20/30.png.meta", QSettings::IniFormat);
            meta.setValue("expires", QDateTime::currentDateTimeUtc().addSecs(-60));
            meta.setValue("etag", "\"old\"");
        }
        HttpTestServer::Route route = HttpTestServer::route(status, status == 200 ? newBody : QByteArray());
        route.headers = {{"Cache-Control", "max-age=2592000"}};
        server.setRoute("/10/20/30.png", route);

        OsmClient client;
        QVERIFY(client.setCacheDir(cache()));
        QVERIFY(client.setTileServerUrl(server.url("").toString() + "/{z}/{x}/{y}.png"));
        QSignalSpy ready(&client, &OsmClient::tileReady);
        QSignalSpy errors(&client, &OsmClient::errorGetTile);
        int res = 0;
        // The stale picture is returned straight away; the revalidation runs in the background and
        // does not hold up the map.
        QCOMPARE(colourOf(client.getTile(10, 20, 30, res).pixmap()), QColor(Qt::green));
        QCOMPARE(res, 2);
        // A 304 raises neither tileReady nor an error, so there is no signal to wait for: the
        // server's count is polled first, then the expiry in the sidecar.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/10/20/30.png"), 1, 20000);
        QCOMPARE(server.requests().at(0).header("if-none-match"), QByteArray("\"old\""));
        // Its answer is taken once the tile's record runs a month ahead.
        QTRY_VERIFY_WITH_TIMEOUT(
            QSettings(cache() + "/10/20/30.png.meta", QSettings::IniFormat).value("expires").toDateTime()
                > QDateTime::currentDateTimeUtc().addDays(29),
            10000);
        // Leaving memory and reading from disk again sends nothing more.
        client.clearCacheMemory();
        client.getTile(10, 20, 30, res);
        // A while for a request that must not be made.
        QTest::qWait(100);
        QCOMPARE(server.totalRequests(), 1);

        QFile file(cache() + "/10/20/30.png");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), status == 200 ? newBody : oldBody);
        QSettings meta(cache() + "/10/20/30.png.meta", QSettings::IniFormat);
        QVERIFY(meta.value("expires").toDateTime() > QDateTime::currentDateTimeUtc().addDays(29));
        QCOMPARE(meta.value("etag").toString(), QStringLiteral("\"old\""));
        // tileReady means there is a new picture to draw, which a 304 does not bring.
        QCOMPARE(ready.size(), status == 200 ? 1 : 0);
        QCOMPARE(errors.size(), 0);
    }

    // Six downloads at once; the seventh is refused with its reason. A
    // stalled transfer ends as a failed tile.
    void queueLimitAndStall()
    {
        // Set before the client is created, and unset once the stalled download has been checked,
        // so that other tests keep the default limit.
        qputenv("KT_NET_STALL_MS", "200");
        HttpTestServer server;
        QVERIFY(server.listen());
        HttpTestServer::Route held = HttpTestServer::route(200, pngOf(Qt::yellow));
        // The server keeps these replies back until releaseHeld(), which keeps six downloads open
        // for as long as the test needs.
        held.delivery = HttpTestServer::Delivery::Held;
        for (int i = 0; i < 7; i++) {
            server.setRoute(QStringLiteral("/5/%1/0.png").arg(i), held);
        }
        HttpTestServer::Route silent;
        silent.delivery = HttpTestServer::Delivery::Silent;
        server.setRoute("/5/9/9.png", silent);

        OsmClient client;
        QVERIFY(client.setTileServerUrl(server.url("").toString()));
        QSignalSpy errors(&client, &OsmClient::errorGetTile);
        for (int i = 0; i < 6; i++) {
            QCOMPARE(client.downloadTile(5, i, 0), 1);
        }
        QVERIFY(client.downloadQueueFull());
        QCOMPARE(client.downloadTile(5, 6, 0), -2);
        // While the queue is full, even a tile that is already downloading gets -2.
        QCOMPARE(client.downloadTile(5, 0, 0), -2);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Too many tiles downloading."));
        // Waits until the six requests have arrived, since releaseHeld() is expected to let go of
        // exactly six.
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 6, 5000);
        QSignalSpy ready(&client, &OsmClient::tileReady);
        QCOMPARE(server.releaseHeld(), 6);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 6, 5000);
        QVERIFY(!client.downloadQueueFull());

        // Drops the refusals counted above, so that the stalled tile's error is the first entry.
        errors.clear();
        QCOMPARE(client.downloadTile(5, 9, 9), 1);
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
        QVERIFY(errors.at(0).at(0).toString().startsWith("Download error: "));
        int res = 0;
        QCOMPARE(placeholderIndex(client.getTile(5, 9, 9, res).pixmap()), 2);
        qunsetenv("KT_NET_STALL_MS");

        OsmClient noServer;
        noServer.setTileServerUrl(QString());
        QCOMPARE(noServer.downloadTile(1, 0, 0), -3);
    }

    // The 601st tile put into memory pushes out the first, even one looked up
    // a moment ago.
    void memoryEviction()
    {
        const QByteArray body = pngOf(Qt::cyan);
        // One tile more than memory holds at this size.
        for (int i = 0; i < 601; i++) {
            plantTile(cache(), 12, i, 7, body);
        }
        OsmClient client;
        QVERIFY(client.setCacheDir(cache()));
        int res = 0;
        for (int i = 0; i < 600; i++) {
            client.getTile(12, i, 7, res);
            QCOMPARE(res, 2);
        }
        // A hit in memory does not renew the tile's place: tiles leave in the order they were put
        // in, so tile 0 is still the next to go.
        client.getTile(12, 0, 7, res);
        QCOMPARE(res, 1);
        client.getTile(12, 600, 7, res);
        QCOMPARE(res, 2);
        // Tile 600 pushed out tile 0, which therefore comes from disk again.
        client.getTile(12, 0, 7, res);
        QCOMPARE(res, 2);
        // Putting tile 0 back pushed out tile 1 in turn, so tile 2 is now the oldest one still in
        // memory.
        client.getTile(12, 2, 7, res);
        QCOMPARE(res, 1);
    }

    // Memory holds as many bytes as 600 tiles of 256 px: of the double-size
    // tiles a quarter as many stay. Pictures of any other size, from disk as
    // from a server, are no tile.
    void memoryBytesAndTileSizes()
    {
        // A picture takes 4 bytes a pixel, so a 512 pixel tile needs 1 MiB and 150 of them fill
        // the limit, as 600 tiles of 256 pixels do.
        const int kept = int(OsmClient::kMemoryCacheBytes / (512 * 512 * 4));
        QCOMPARE(kept, 150);
        const QByteArray body = pngOf(Qt::cyan, 512);
        // Up to and including kept, so 151 tiles: one more than fits.
        for (int i = 0; i <= kept; i++) {
            plantTile(cache(), 13, i, 7, body);
        }
        plantTile(cache(), 13, 0, 8, pngOf(Qt::cyan, 4096));
        plantTile(cache(), 13, 1, 8, pngOf(Qt::cyan, 128));
        OsmClient client;
        QVERIFY(client.setCacheDir(cache()));
        int res = 0;
        for (int i = 0; i < kept; i++) {
            QCOMPARE(client.getTile(13, i, 7, res).pixmap().size(), QSize(512, 512));
            QCOMPARE(res, 2);
        }
        client.getTile(13, 0, 7, res);
        QCOMPARE(res, 1);
        // The tile over the limit pushes out tile 0, though that was looked up just before; the
        // tile itself stays, as the last lookup shows.
        client.getTile(13, kept, 7, res);
        QCOMPARE(res, 2);
        client.getTile(13, 0, 7, res);
        QCOMPARE(res, 2);
        client.getTile(13, kept, 7, res);
        QCOMPARE(res, 1);

        for (int x : {0, 1}) {
            // A file of the wrong size counts as a missing tile, with placeholder 1, and not as a
            // failed download.
            QCOMPARE(placeholderIndex(client.getTile(13, x, 8, res).pixmap()), 1);
            QCOMPARE(res, 0);
        }
    }

    void expiry_data()
    {
        QTest::addColumn<QByteArray>("cacheControl");
        QTest::addColumn<QByteArray>("expires");
        QTest::addColumn<qint64>("secondsAhead");
        // The shortest time a tile is kept: an expiry in the past, a shorter max-age or unreadable
        // headers are raised to it.
        const qint64 week = 7 * 24 * 3600;
        QTest::newRow("expires in the past") << QByteArray() << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << week;
        QTest::newRow("short max-age") << QByteArray("public, max-age=60") << QByteArray() << week;
        QTest::newRow("30 days") << QByteArray("max-age=2592000") << QByteArray() << qint64(2592000);
        QTest::newRow("max-age wins") << QByteArray("max-age=2592000") << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT")
                                      << qint64(2592000);
        // -1 stands for a fixed expected date instead of a distance. From 18 December 05:00 it is
        // 13 days and 19 hours away, above the week, so the header's date is used as it is.
        QTest::newRow("expires ahead") << QByteArray() << QByteArray("Fri, 01 Jan 2027 00:00:00 GMT") << qint64(-1);
        QTest::newRow("garbage") << QByteArray("max-age=-5, \xff\x00") << QByteArray("\x01\x02 GMT") << week;
        // The number does not fit in 64 bits; the result is held to ten years of 365 days,
        // 315360000 seconds, instead of wrapping around.
        QTest::newRow("overflowing max-age")
            << QByteArray("max-age=99999999999999999999999999") << QByteArray() << qint64(10) * 365 * 24 * 3600;
    }

    void expiry()
    {
        QFETCH(QByteArray, cacheControl);
        QFETCH(QByteArray, expires);
        QFETCH(qint64, secondsAhead);
        // The time is passed in, so the results do not depend on the day the test runs.
        const QDateTime now(QDate(2026, 12, 18), QTime(5, 0), Qt::UTC);
        const QDateTime got = OsmClient::expiryFromHeaders(cacheControl, expires, now);
        QVERIFY(got.isValid());
        if (secondsAhead < 0) {
            QCOMPARE(got, QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC));
        } else {
            QCOMPARE(now.secsTo(got), secondsAhead);
        }
    }

    // Bodies that are no tile fail like a network error: nothing written, no
    // tileReady, the error placeholder, and one request however often the
    // map repaints, until the back-off has passed.
    void badBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("not an image") << QByteArray("<html>rate limited</html>") << 200;
        QByteArray big = pngOf(Qt::blue);
        // PNG readers ignore what follows the end of the picture, so this body would still decode;
        // only the size limit can refuse it.
        big.append(QByteArray(OsmClient::kMaxTileBytes, 'x'));
        QTest::newRow("over 4 MiB") << big << 200;
        QTest::newRow("server error") << QByteArray("oops") << 500;
        // A few kilobytes that would decode to 64 MB, and a picture of no
        // tile size.
        QTest::newRow("4096 px") << pngOf(Qt::blue, 4096) << 200;
        QTest::newRow("300 px") << pngOf(Qt::blue, 300) << 200;
    }

    void badBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        HttpTestServer server;
        QVERIFY(server.listen());
        server.setRoute("/8/1/2.png", HttpTestServer::route(status, body));
        OsmClient client;
        QVERIFY(client.setCacheDir(cache()));
        QVERIFY(client.setTileServerUrl(server.url("").toString()));
        QSignalSpy ready(&client, &OsmClient::tileReady);
        QSignalSpy errors(&client, &OsmClient::errorGetTile);
        int res = 0;
        client.downloadTile(8, 1, 2);
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
        // Acts like a map that repaints: each round looks the tile up, gets the error placeholder
        // and asks for it again. The back-off has to absorb these requests, so the server still
        // counts one.
        for (int i = 0; i < 20; i++) {
            const OsmTile tile = client.getTile(8, 1, 2, res);
            QCOMPARE(res, 0);
            QCOMPARE(placeholderIndex(tile.pixmap()), 2);
            if (!client.downloadQueueFull()) {
                client.downloadTile(8, 1, 2);
            }
            QTest::qWait(5);
        }
        QCOMPARE(server.requestCount("/8/1/2.png"), 1);
        QCOMPARE(ready.size(), 0);
        QVERIFY(!QFile::exists(cache() + "/8/1/2.png"));
        // A refused body does not count as a download.
        QCOMPARE(client.tilesDownloaded(), 0);

        // Takes effect on the tile that has already failed: with no time to wait, the next call
        // sends a second request.
        client.setRetryBackoffMs(0);
        QCOMPARE(client.downloadTile(8, 1, 2), 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/8/1/2.png"), 2, 5000);
    }

    // The sidecar is read by the client's own parser, which takes only its
    // three keys: older sidecars written by the settings class still count,
    // damaged or oversized ones give the file time plus 7 days, and nothing
    // in them is decoded but a date.
    void sidecarReading_data()
    {
        const QDateTime when(QDate(2027, 3, 4), QTime(5, 6, 7), Qt::UTC);
        QTest::addColumn<QByteArray>("text");
        // An invalid date in this column means that the file's own time plus seven days is
        // expected.
        QTest::addColumn<QDateTime>("expires");
        QTest::addColumn<QByteArray>("etag");
        // In the file the value is quoted and its own quotes are escaped; the reader has to undo
        // both to return "v9" with its quotes.
        QTest::newRow("as written now") << QByteArray("[General]\nexpires=2027-03-04T05:06:07Z\netag=\"\\\"v9\\\"\"\n")
                                        << when << QByteArray("\"v9\"");
        QTest::newRow("a list of a billion texts")
            << QByteArray("[General]\nexpires=@Variant(\\0\\0\\0\\v\\0\\x30\\0\\0\\0)\n") << QDateTime()
            << QByteArray();
        QTest::newRow("a date of another layout")
            << QByteArray("[General]\nexpires=@DateTime(\\0\\0\\0\\x10\\0\\xff\\xff)\n") << QDateTime() << QByteArray();
        // The first expiry is well formed but stands outside [General], and size is not a key the
        // reader knows, so neither has an effect.
        QTest::newRow("other sections and keys")
            << QByteArray("[Other]\nexpires=2027-03-04T05:06:07Z\n[General]\nsize=@Variant(\\0\\0\\0\\v)\n")
            << QDateTime() << QByteArray();
        // The settings class doubles a leading "@" so the text is not read
        // as a serialised value.
        QTest::newRow("a text beginning with @")
            << QByteArray("[General]\netag=@@W/v1\n") << QDateTime() << QByteArray("@W/v1");
        QTest::newRow("only an @") << QByteArray("[General]\netag=@@\n") << QDateTime() << QByteArray("@");
        // The expiry at the top is valid, yet the file is longer than kMaxBytes and is therefore
        // ignored as a whole.
        QTest::newRow("oversized") << QByteArray("[General]\nexpires=2027-03-04T05:06:07Z\n;")
                + QByteArray(TileSidecar::kMaxBytes, 'x')
                                   << QDateTime() << QByteArray();
    }

    void sidecarReading()
    {
        QFETCH(QByteArray, text);
        QFETCH(QDateTime, expires);
        QFETCH(QByteArray, etag);
        const QString path = mDir.filePath(QStringLiteral("side.png.meta"));
        QFile file(path);
        // The file lies outside the folder that init() empties, so truncating is what removes the
        // previous row's text.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Closing flushes the text, so the readers below see the whole file.
        file.close();
        const QDateTime fileTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        // Without a usable expiry, a file time of 1 January 2026 gives 8 January.
        QCOMPARE(OsmClient::sidecarExpiry(path, fileTime), expires.isValid() ? expires : fileTime.addDays(7));
        QCOMPARE(TileSidecar::read(path).etag, etag);
    }

    // One the settings class wrote, as versions before this one did, reads
    // back whole; one written now reads in the settings class too.
    void sidecarOfTheSettingsClass()
    {
        const QString path = mDir.filePath(QStringLiteral("old.png.meta"));
        // QSettings merges into a file that exists, so leftover keys would end up in the new one.
        QFile::remove(path);
        const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-60);
        {
            QSettings meta(path, QSettings::IniFormat);
            meta.setValue("expires", when);
            meta.setValue("etag", "\"old\"");
            meta.setValue("lastModified", "Tue, 01 Dec 2026 10:00:00 GMT");
        }
        TileSidecar read = TileSidecar::read(path);
        // Compared to the millisecond, because the settings class stores the full date and time.
        QCOMPARE(read.expires, when);
        // Serialised bytes that hold a comma, a semicolon or a quote make the
        // settings class quote the whole value.
        for (const char c : {',', ';', '"', '=', ' '}) {
            // Puts the character's code into the lowest byte of the time, and so into the
            // serialised value: for a comma, 65536 + 44 = 65580 ms, or 00:01:05.580.
            const QDateTime odd(QDate(2027, 1, 1), QTime::fromMSecsSinceStartOfDay(0x10000 | quint8(c)), Qt::UTC);
            {
                QSettings meta(path, QSettings::IniFormat);
                meta.setValue("expires", odd);
            }
            QCOMPARE(TileSidecar::read(path).expires, odd);
        }
        {
            QSettings meta(path, QSettings::IniFormat);
            meta.setValue("expires", when);
        }
        // These come from the copy read before the loop, which the later writes to the file do not
        // change.
        QCOMPARE(read.etag, QByteArray("\"old\""));
        QCOMPARE(read.lastModified, QByteArray("Tue, 01 Dec 2026 10:00:00 GMT"));

        // Checked in both directions: what the settings class escapes must be read back by
        // TileSidecar, and what TileSidecar writes must be read back by the settings class.
        for (const QByteArray &etag : {QByteArray("@a"), QByteArray("@@")}) {
            {
                QSettings meta(path, QSettings::IniFormat);
                meta.setValue("etag", QString::fromLatin1(etag));
            }
            QCOMPARE(TileSidecar::read(path).etag, etag);
            // Works on a copy, so that read keeps its expiry and Last-Modified for the last check.
            TileSidecar own = read;
            own.etag = etag;
            QVERIFY(own.write(path));
            QCOMPARE(TileSidecar::read(path).etag, etag);
            QCOMPARE(QSettings(path, QSettings::IniFormat).value("etag").toString(), QString::fromLatin1(etag));
        }

        // A quote and a backslash in one value, both of which need escaping in the file.
        read.etag = "W/\"a\\b\"";
        QVERIFY(read.write(path));
        const QSettings meta(path, QSettings::IniFormat);
        // TileSidecar writes whole seconds, so the expected time is the original less its
        // milliseconds: 07.250 seconds comes back as 07.
        QCOMPARE(meta.value("expires").toDateTime(), when.addMSecs(-when.time().msec()));
        QCOMPARE(meta.value("etag").toString(), QStringLiteral("W/\"a\\b\""));
        QCOMPARE(meta.value("lastModified").toString(), QStringLiteral("Tue, 01 Dec 2026 10:00:00 GMT"));
    }

    // Validators holding control characters are neither stored from a reply
    // nor sent from a sidecar.
    void dirtyValidators()
    {
        HttpTestServer server;
        QVERIFY(server.listen());
        HttpTestServer::Route route = HttpTestServer::route(200, pngOf(Qt::gray));
        // The tab between the quotes is a control character, so this tag must not reach the
        // sidecar, while the tile and its expiry are still stored.
        route.headers = {{"ETag", "\"a\tb\""}};
        server.setRoute("/4/1/1.png", route);
        server.setRoute("/4/2/2.png", HttpTestServer::route(304, QByteArray()));
        plantTile(cache(), 4, 2, 2, pngOf(Qt::gray));
        {
            QSettings meta(cache() + "/4/2/2.png.meta", QSettings::IniFormat);
            meta.setValue("expires", QDateTime::currentDateTimeUtc().addDays(-1));
            // Sent as it stands, the line break would end the If-None-Match header and start
            // another one.
            meta.setValue("etag", "\"x\"\r\nX-Injected: 1");
            // Holds no control character, so it is still sent: dropping one validator must not
            // drop the other.
            meta.setValue("lastModified", "Tue, 01 Dec 2026 10:00:00 GMT");
        }
        OsmClient client;
        QVERIFY(client.setCacheDir(cache()));
        QVERIFY(client.setTileServerUrl(server.url("").toString()));
        QSignalSpy ready(&client, &OsmClient::tileReady);
        client.downloadTile(4, 1, 1);
        QVERIFY(ready.wait(5000));
        QSettings meta(cache() + "/4/1/1.png.meta", QSettings::IniFormat);
        QVERIFY(meta.contains("expires"));
        // Only the tag is left out; the expiry checked just above is there.
        QVERIFY(!meta.contains("etag"));

        int res = 0;
        client.getTile(4, 2, 2, res);
        QCOMPARE(res, 2);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/4/2/2.png"), 1, 20000);
        const auto requests = server.requests();
        // The last request is the revalidation, since the first one fetched tile 4/1/1.
        const HttpTestServer::Request revalidation = requests.last();
        QVERIFY(!revalidation.hasHeader("if-none-match"));
        QVERIFY(!revalidation.hasHeader("x-injected"));
        QCOMPARE(revalidation.header("if-modified-since"), QByteArray("Tue, 01 Dec 2026 10:00:00 GMT"));
    }

    // Past its cap the disk cache drops its oldest tiles with their sidecars
    // and nothing else.
    void diskCap()
    {
        const QByteArray body = pngOf(Qt::darkBlue);
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        for (int i = 0; i < 10; i++) {
            plantTile(cache(), 9, i, 1, body);
            QFile meta(cache() + QStringLiteral("/9/%1/1.png.meta").arg(i));
            QVERIFY(meta.open(QIODevice::WriteOnly));
            meta.write("etag=x\n");
            meta.close();
            QFile tile(cache() + QStringLiteral("/9/%1/1.png").arg(i));
            QVERIFY(tile.open(QIODevice::ReadWrite));
            // Set after the contents are written, because writing would renew the time. The tiles
            // are a minute apart, with tile 0 the oldest, which fixes the order in which they must
            // go.
            QVERIFY(tile.setFileTime(old.addSecs(i * 60), QFileDevice::FileModificationTime));
        }
        QFile notes(cache() + "/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // Not a tile by its name: it must survive even though it lies in the cache folder.
        notes.write(QByteArray(10000, 'n'));
        notes.close();
        QFile outside(mDir.path() + "/outside.png");
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write(body);
        outside.close();
        // A link named like a tile that points outside the cache. Trimming must not reach through
        // it and delete the target.
        QVERIFY(QFile::link(mDir.path() + "/outside.png", cache() + "/9/0/2.png"));

        HttpTestServer server;
        QVERIFY(server.listen());
        server.setRoute("/9/50/1.png", HttpTestServer::route(200, body));
        OsmClient client;
        QVERIFY(client.setCacheDir(cache()));
        // Room for about six tiles.
        client.setDiskCacheLimit(body.size() * 6 + 200);
        QVERIFY(client.setTileServerUrl(server.url("").toString()));
        QSignalSpy ready(&client, &OsmClient::tileReady);
        // Storing the new tile is what triggers the trimming, which has to be done by the time
        // tileReady has been received.
        client.downloadTile(9, 50, 1);
        QVERIFY(ready.wait(5000));

        // The tile just downloaded is the newest and has to stay.
        QVERIFY(QFile::exists(cache() + "/9/50/1.png"));
        QVERIFY(!QFile::exists(cache() + "/9/0/1.png"));
        QVERIFY(!QFile::exists(cache() + "/9/0/1.png.meta"));
        // The newest of the planted tiles fits within the limit and keeps its sidecar.
        QVERIFY(QFile::exists(cache() + "/9/9/1.png"));
        QVERIFY(QFile::exists(cache() + "/9/9/1.png.meta"));
        QVERIFY(QFile::exists(cache() + "/notes.txt"));
        QVERIFY(QFile::exists(mDir.path() + "/outside.png"));
        qint64 total = 0;
        QDirIterator it(cache(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName().endsWith(".png") || it.fileName().endsWith(".meta")) {
                // Adds up tiles and sidecars only: notes.txt is left out by its name, and the link
                // counts as 0 because its size would be that of the target.
                total += it.fileInfo().isSymLink() ? 0 : it.fileInfo().size();
            }
        }
        QVERIFY(total <= client.diskCacheLimit());
    }

    // Without a network, cached tiles still come from disk; a stale one's
    // failed revalidation stays silent.
    void offline()
    {
        quint16 port = 0;
        {
            // Listening once yields a free port; when the server is destroyed at the end of the
            // block, connections to that port are refused.
            HttpTestServer gone;
            QVERIFY(gone.listen());
            port = gone.port();
        }
        plantTile(cache(), 6, 3, 3, pngOf(Qt::darkGreen));
        {
            QSettings meta(cache() + "/6/3/3.png.meta", QSettings::IniFormat);
            meta.setValue("expires", QDateTime::currentDateTimeUtc().addDays(-1));
        }
        OsmClient client;
        QVERIFY(client.setCacheDir(cache()));
        QVERIFY(client.setTileServerUrl(QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(port)));
        QSignalSpy errors(&client, &OsmClient::errorGetTile);
        int res = 0;
        QCOMPARE(colourOf(client.getTile(6, 3, 3, res).pixmap()), QColor(Qt::darkGreen));
        QCOMPARE(res, 2);
        // A while for an error that must not come of the refused revalidation
        // (on loopback the refusal is back at once).
        QTest::qWait(500);
        QCOMPARE(errors.size(), 0);
        // The failed revalidation leaves the tile usable, now from memory.
        QCOMPARE(colourOf(client.getTile(6, 3, 3, res).pixmap()), QColor(Qt::darkGreen));
        QCOMPARE(res, 1);
        // This tile is not in the cache, so there is nothing to show in its place and its failure
        // is reported.
        client.downloadTile(6, 4, 4);
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
    }

    // An access key in the template's query reaches no message.
    void secretsStayOutOfMessages()
    {
        HttpTestServer server;
        QVERIFY(server.listen());
        OsmClient client;
        QSignalSpy errors(&client, &OsmClient::errorGetTile);
        gMessages.clear();
        // From here on messages are collected instead of printed, until the previous handler is
        // put back.
        const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
        QVERIFY(client.setTileServerUrl(server.url("").toString() + "/{z}/{x}/{y}.png?key=SECRET"));
        // The server has no route for this tile, so the download fails and produces an error text
        // to examine.
        client.downloadTile(2, 1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
        // The address is malformed, so the template is refused; what is logged about it must not
        // contain the password or the key.
        QVERIFY(!client.setTileServerUrl(QStringLiteral("http://user:SECRET@[::1:bad/{z}?key=SECRET")));
        qInstallMessageHandler(previous);
        // The key has to reach the server unchanged; only messages leave it out.
        QCOMPARE(server.requests().at(0).path, QStringLiteral("/2/1/1.png?key=SECRET"));
        const QString error = errors.at(0).at(0).toString();
        QVERIFY2(error.startsWith("Download error: ") && !error.contains("SECRET"), qPrintable(error));
        // With no message collected, the loop below would pass without having checked anything.
        QVERIFY(!gMessages.isEmpty());
        for (const QString &m : std::as_const(gMessages)) {
            QVERIFY2(!m.contains("SECRET"), qPrintable(m));
        }
    }

    // Each template keeps its tiles in a folder of its own, so tiles fetched
    // from KT_TILE_URL's server never show as OpenStreetMap's once it is
    // unset.
    void templateFromEnvironment()
    {
        // Asked for in test mode, so it matches the folder the client builds its paths from.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(OsmClient::defaultTileServerUrl().startsWith("https://"));
        QCOMPARE(OsmClient::defaultTileCacheDir(), data + "/osm_tiles/openstreetmap");
        qputenv("KT_TILE_URL", "http://127.0.0.1:9/{z}/{x}/{y}.png");
        QCOMPARE(OsmClient::defaultTileServerUrl(), QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
        // The folder name is derived from the template and must stay the same from run to run; if
        // the derivation changed, tiles already stored for a custom server would no longer be
        // found.
        QCOMPARE(OsmClient::defaultTileCacheDir(), data + "/osm_tiles/custom/4b480804300ad2a2");
        // The variable is read on each call, so unsetting it brings the default folder back at
        // once.
        qunsetenv("KT_TILE_URL");
        QCOMPARE(OsmClient::defaultTileCacheDir(), data + "/osm_tiles/openstreetmap");
    }
};

QTEST_MAIN(TstOsmClient)
#include "tst_osmclient.moc"
