/*
 * Checks the text of a discovery announcement, three fields joined by double colons, then sends
 * one over UDP. The payload test is a pure table of inputs and expected bytes, while the sending
 * test points the broadcaster at a loopback socket and reads back what arrives.
 */
#include "discoverybroadcaster.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

class TestDiscoveryBroadcaster : public QObject
{
    Q_OBJECT

private slots:
    void payload_data()
    {
        QTest::addColumn<QString>("hw");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("board") << "KELB 75_300"
                               << "192.168.1.20" << 65102 << QByteArray("KELB 75_300::192.168.1.20::65102");
        // An empty first field keeps its separator, so the address is still the second field.
        QTest::newRow("before any reply") << ""
                                          << "10.0.0.2" << 8000 << QByteArray("::10.0.0.2::8000");
        // The port is written as a signed number: -1 stays "-1" and does not wrap to 65535.
        QTest::newRow("never started") << "hw"
                                       << "10.0.0.2" << -1 << QByteArray("hw::10.0.0.2::-1");
    }

    void payload()
    {
        QFETCH(QString, hw);
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QByteArray, expected);
        QCOMPARE(DiscoveryBroadcaster::payload(hw, address, port), expected);
    }

    void announcesToDestination()
    {
        DiscoveryBroadcaster broadcaster;
        // The defaults have to be read before setDestination() below replaces them.
        QCOMPARE(broadcaster.destination(), QHostAddress(QHostAddress::Broadcast));
        QCOMPARE(broadcaster.destinationPort(), quint16(65109));

        QUdpSocket listener;
        // Port 0 lets the system pick a free port, so localPort() is usable only after this bind.
        QVERIFY(listener.bind(QHostAddress::LocalHost, 0));
        broadcaster.setDestination(QHostAddress::LocalHost, listener.localPort());

        // No address to announce: nothing is sent, so the first datagram the
        // listener sees is the one after it.
        QVERIFY(!broadcaster.announce("hw", QStringList(), 65102));
        // Two addresses still make one datagram, carrying the first of them.
        QVERIFY(broadcaster.announce("KELB 60", {"192.168.7.3", "10.1.1.1"}, 65102));

        QTRY_VERIFY(listener.hasPendingDatagrams());
        QCOMPARE(listener.receiveDatagram().data(), QByteArray("KELB 60::192.168.7.3::65102"));
        // A moment for a datagram that must not come.
        QTest::qWait(20);
        QVERIFY(!listener.hasPendingDatagrams());
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryBroadcaster)
#include "tst_discoverybroadcaster.moc"
