/*
 * Checks the plain value records: what they hold before data arrives, what their methods derive
 * from the fields, and how they compare. A slot fills a record and reads it back, with no board
 * attached. The ping slots run a TCP server on the test's own thread, so it can answer only while
 * ping() lets that thread's event loop turn. The icon slot depends on the theme mode, which lives
 * in ThemeColors and not in the record, so it outlasts the slot that sets it.
 */
#include "datatypes.h"
#include "themecolors.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <cmath>

class TestDataTypes : public QObject
{
    Q_OBJECT

private slots:
    // Defaults mark what has not been received. An id, an age or a version starts at -1 and the
    // lowest cell temperature at -1000, because 0 would pass for a real reading, while a scale
    // starts at 1 so that multiplying by it changes nothing.
    void defaults()
    {
        const MC_VALUES v;
        QCOMPARE(v.bms_temp_cell_min, -1000.0);
        QCOMPARE(v.bms_cold_regen_scale, 1.0);
        QCOMPARE(v.v_in, 0.0);
        QCOMPARE(v.fault_code, FAULT_CODE_NONE);
        QVERIFY(v.fault_str.isEmpty());
        QCOMPARE(IMU_VALUES().q0, 1.0);

        const BMS_VALUES bms;
        QCOMPARE(bms.can_id, -1);
        QCOMPARE(bms.age(), -1.0);

        const FW_RX_PARAMS fw;
        QCOMPARE(fw.major, -1);
        QCOMPARE(fw.minor, -1);
        QCOMPARE(fw.hwType, HW_TYPE_KELB);

        QCOMPARE(PSW_STATUS().age_seconds, -1.0);
        QCOMPARE(IO_BOARD_VALUES().digital_age, -1.0);
        QCOMPARE(LOG_HEADER().precision, 2);
        QCOMPARE(LOG_HEADER().scaleMax, 99.99);
        QCOMPARE(LOG_DATA().posTime, -1);
        QCOMPARE(TCP_HUB_DEVICE().port, 65101);
        QCOMPARE(KelbPackage().name, QStringLiteral("KELB Package Name"));

        QVERIFY(MiniMp3Dec().samples.isEmpty());
        QCOMPARE(MiniMp3Dec().fSamp, -1);
    }

    // Equality ignores the contents: 0 V and 48 V compare equal, directly and through QVariant.
    // Comparing two records therefore can't show that a reading has changed.
    void streamRecordsCompareEqual()
    {
        MC_VALUES a;
        MC_VALUES b;
        b.v_in = 48.0;
        QVERIFY(a == b);
        QVERIFY(QVariant::fromValue(a) == QVariant::fromValue(b));
    }

    // Properties are found by name through the meta object, and an unknown name gives index -1.
    // The count of 16 is exact, so adding or removing a property means updating it here.
    void gadgetProperties()
    {
        MC_VALUES v;
        const QMetaObject &mo = MC_VALUES::staticMetaObject;
        const int idx = mo.indexOfProperty("bms_cold_regen_scale");
        QVERIFY(idx >= 0);
        QCOMPARE(mo.property(idx).readOnGadget(&v).toDouble(), 1.0);
        QVERIFY(mo.property(mo.indexOfProperty("v_in")).writeOnGadget(&v, 12.5));
        QCOMPARE(v.v_in, 12.5);
        QCOMPARE(FW_RX_PARAMS::staticMetaObject.propertyCount(), 16);
        QCOMPARE(FW_RX_PARAMS::staticMetaObject.indexOfProperty("hasPhaseFilters"), -1);
    }

    // An average speed of 10 over 3600 s gives a distance of 36000, and 500 W over that hour gives
    // 500 Wh. Efficiency divides by kilometres: 500 / 36 = 13.9. With speed 0 the distance is 0
    // and the quotient is not finite, so callers must expect that.
    void statValues()
    {
        STAT_VALUES s;
        s.speed_avg = 10;
        s.power_avg = 500;
        s.current_avg = 12;
        s.count_time = 3600;
        QCOMPARE(s.distance(), 36000.0);
        QCOMPARE(s.energy(), 500.0);
        QCOMPARE(s.ah(), 12.0);
        QVERIFY(qFuzzyCompare(s.efficiency(), 500.0 / 36.0));
        s.speed_avg = 0;
        QVERIFY(!std::isfinite(s.efficiency()));
    }

    // Hours wrap at a day and no day count is shown: 86400 s reads 00:00:00, and 90061 s reads
    // 01:01:01.
    void uptimeString_data()
    {
        QTest::addColumn<uint>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("1h2m3s") << uint((3600 + 120 + 3) * 1000) << "01:02:03";
        QTest::newRow("day") << uint(24 * 3600 * 1000) << "00:00:00";
        QTest::newRow("day+1h1m1s") << uint((24 * 3600 + 3661) * 1000) << "01:01:01";
    }

    void uptimeString()
    {
        QFETCH(uint, ms);
        QFETCH(QString, text);
        SETUP_VALUES v;
        v.uptime_ms = ms;
        QCOMPARE(v.uptimeString(), text);
    }

    void hwTypeStr_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("kelb") << 0 << "KELB";
        QTest::newRow("bms") << 1 << "KELB BMS";
        QTest::newRow("custom") << 2 << "Custom Module";
        QTest::newRow("7") << 7 << "Unknown Hardware";
    }

    void hwTypeStr()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        FW_RX_PARAMS p;
        p.hwType = HW_TYPE(type);
        QCOMPARE(p.hwTypeStr(), text);
    }

    void bmsAge()
    {
        BMS_VALUES b;
        b.updateTimeStamp();
        // The lower bound tells a stamped record from an unstamped one, whose age is -1; the upper
        // bound is wide so that a slow machine passes.
        QVERIFY(b.age() >= 0.0 && b.age() < 60.0);
    }

    void hubDeviceUuid()
    {
        TCP_HUB_DEVICE d;
        d.server = QStringLiteral("hub");
        d.id = QStringLiteral("abc");
        QCOMPARE(d.uuid(), QStringLiteral("hub:65101:abc"));
    }

    void hubDevicePing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::newRow("pong") << QByteArray("PONG\n") << true;
        QTest::newRow("other") << QByteArray("NOPE\n") << false;
        QTest::newRow("silent") << QByteArray() << false;
    }

    void hubDevicePing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);

        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArray asked;
        connect(&server, &QTcpServer::newConnection, this, [&]() {
            QTcpSocket *s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [&, s]() {
                asked += s->readAll();
                // TCP may deliver the request in pieces, so the answer waits for the closing
                // newline. In the silent row nothing is written, and ping() has to give up by
                // itself.
                if (asked.endsWith('\n') && !answer.isEmpty()) {
                    s->write(answer);
                }
            });
        });

        TCP_HUB_DEVICE d;
        d.server = QStringLiteral("127.0.0.1");
        d.port = server.serverPort();
        d.id = QStringLiteral("dev1");
        QCOMPARE(d.ping(), ok);
        QCOMPARE(asked, QByteArray("PING:dev1:0\n"));
    }

    void hubDevicePingUnreachable()
    {
        // Listening and closing again yields a port number that was free a moment ago, so the
        // connection attempt should find no listener.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        server.close();

        TCP_HUB_DEVICE d;
        d.server = QStringLiteral("127.0.0.1");
        d.port = port;
        QCOMPARE(d.ping(), false);
    }

    void packageIconSrc()
    {
        KelbPackage pkg;
        ThemeColors::setDarkMode(true);
        QCOMPARE(pkg.iconSrc(), QStringLiteral("qrc:/res/icons/Package-96.png"));
        ThemeColors::setDarkMode(false);
        QCOMPARE(pkg.iconSrc(), QStringLiteral("qrc:/res/+theme_light/icons/Package-96.png"));

        const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray("rest");
        pkg.iconLight = png;
        QCOMPARE(pkg.iconSrc(), QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));

        ThemeColors::setDarkMode(true);
        // The type is told by the leading bytes. An explicit length is needed where the data holds
        // NUL: without the 15, the RIFF entry would end after four characters.
        const QList<QPair<QByteArray, QString>> kinds = {
            {QByteArray("\xFF\xD8\xFF\xE0", 4), "image/jpeg"},
            {QByteArray("GIF89a.."), "image/gif"},
            {QByteArray("RIFF\0\0\0\0WEBPVP8", 15), "image/webp"},
            {QByteArray("BM...."), "image/bmp"},
            {QByteArray("<svg xmlns=''/>"), "image/svg+xml"},
            {QByteArray("<?xml version='1.0'?>"), "image/svg+xml"},
            {QByteArray("\n  <svg xmlns=''/>\n"), "image/svg+xml"},
            {QByteArray("????"), "image/*"},
        };
        for (const auto &k : kinds) {
            pkg.icon = k.first;
            QVERIFY2(pkg.iconSrc().startsWith(QStringLiteral("data:") + k.second + QStringLiteral(";base64,")),
                     qPrintable(k.second));
        }

        // The light theme does not fall back on the dark icon.
        KelbPackage darkOnly;
        darkOnly.icon = png;
        QCOMPARE(darkOnly.themeIcon(), png);
        ThemeColors::setDarkMode(false);
        QVERIFY(darkOnly.themeIcon().isEmpty());
        QCOMPARE(darkOnly.iconSrc(), QStringLiteral("qrc:/res/+theme_light/icons/Package-96.png"));
        ThemeColors::setDarkMode(true);
    }
};

QTEST_GUILESS_MAIN(TestDataTypes)
#include "tst_datatypes.moc"
