/*
 * Feeds hand-written datagrams and sender addresses straight into AnnouncedDevices, with no socket
 * involved, and checks the rows that result. take() adds or refreshes a row and expire() drops
 * silent ones by the clock given to setClock(), so the time-out test moves time by changing a
 * variable. Each test starts with a list of its own.
 */
#include "announceddevices.h"

#include <QtTest/QtTest>

// The rules both interfaces list announced bridges by: only the sender's own
// address, three whole fields and a real port, one row per address, at most
// 64 rows, and silence measured on a clock that the wall clock cannot move.
class TestAnnouncedDevices : public QObject
{
    Q_OBJECT

private slots:
    void whatIsTaken_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("taken");
        QTest::newRow("whole") << QByteArray("Bench::127.0.0.1::65102") << "127.0.0.1" << true;
        QTest::newRow("two fields") << QByteArray("Bench::127.0.0.1") << "127.0.0.1" << false;
        QTest::newRow("four fields") << QByteArray("Bench::127.0.0.1::65102::x") << "127.0.0.1" << false;
        QTest::newRow("someone else's address") << QByteArray("Bench::10.1.2.3::65102") << "127.0.0.1" << false;
        QTest::newRow("port 0") << QByteArray("Bench::127.0.0.1::0") << "127.0.0.1" << false;
        // One above 65535, the highest port there is.
        QTest::newRow("port 65536") << QByteArray("Bench::127.0.0.1::65536") << "127.0.0.1" << false;
        QTest::newRow("port not a number") << QByteArray("Bench::127.0.0.1::http") << "127.0.0.1" << false;
        // An IPv4 sender seen through an IPv6 socket has this mapped form and must still match the
        // plain address in the text. Port 1 is the lowest one taken.
        QTest::newRow("mapped sender") << QByteArray("Bench::127.0.0.1::1") << "::ffff:127.0.0.1" << true;
    }
    void whatIsTaken()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, sender);
        QFETCH(bool, taken);
        AnnouncedDevices list;
        QCOMPARE(list.take(datagram, QHostAddress(sender)), taken);
        QCOMPARE(list.devices().size(), taken ? 1 : 0);
    }

    // One row per address, refreshed by each word from it; silent rows go
    // once the time-out has passed, not before.
    void refreshAndExpiry()
    {
        qint64 now = 1000;
        AnnouncedDevices list;
        // The lambda reads now by reference, so every later change to it is the list's current
        // time.
        list.setClock([&now]() { return now; });
        list.setTimeoutMs(5000);
        const QHostAddress a(QStringLiteral("127.0.0.1"));
        const QHostAddress b(QStringLiteral("127.0.0.2"));
        QVERIFY(list.take("Bench::127.0.0.1::7000", a));
        QVERIFY(list.take("Desk::127.0.0.2::7001", b));
        now += 4000;
        // A known address gives false, even though its port changes: the result tells of a new
        // row, not of an accepted datagram.
        QVERIFY(!list.take("Bench::127.0.0.1::7002", a));
        QCOMPARE(list.devices().size(), 2);
        QCOMPARE(list.devices().at(0).port, QStringLiteral("7002"));
        now += 1000;
        // At 6000 the second device, last heard at 1000, has been silent for exactly 5000 ms,
        // which is not yet too long. One more millisecond removes it.
        QVERIFY(!list.expire());
        now += 1;
        QVERIFY(list.expire());
        QCOMPARE(list.devices().size(), 1);
        QCOMPARE(list.devices().at(0).name, QStringLiteral("Bench"));
        const QVariantMap row = list.list().at(0).toMap();
        QCOMPARE(row.value("ip").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(row.value("port").toInt(), 7002);
        // Now 10001. The first device was refreshed at 5000, so its silence is 5001 ms and it goes
        // as well.
        now += 4000;
        QVERIFY(list.expire());
        QVERIFY(list.devices().isEmpty());
    }

    void boundedList()
    {
        AnnouncedDevices list;
        for (int i = 1; i <= AnnouncedDevices::kMaxDevices + 5; ++i) {
            const QString addr = QStringLiteral("10.0.%1.%2").arg(i / 200).arg(i % 200 + 1);
            list.take(QStringLiteral("B%1::%2::7").arg(i).arg(addr).toUtf8(), QHostAddress(addr));
        }
        QCOMPARE(list.devices().size(), AnnouncedDevices::kMaxDevices);
    }
};

QTEST_GUILESS_MAIN(TestAnnouncedDevices)
#include "tst_announceddevices.moc"
