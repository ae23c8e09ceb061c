/*
 * Checks the desktop answers of Utility's static platform functions: a CRC-32C text checksum, the
 * list of network addresses, a stored connection notice, and a set of fixed permission and log
 * folder replies. Each slot calls Utility directly and compares with a known value or with a
 * second way of working it out, such as Qt's own address list. The connection notice is the state
 * that outlives a call, so its slot ends by setting it back to false and empty. The last slot also
 * goes through the meta-object, the way QML reaches the same functions.
 */
#include "utility.h"

#include <QtCore/QStringConverter>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkInterface>
#include <QtTest/QtTest>

// The platform services as the desktop answers them.
class TestUtilityPlatform : public QObject
{
    Q_OBJECT

private slots:
    void strCrc32IsUnsignedDecimalCrc32c_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The published CRC-32C check value, 0xE3069283.
        QTest::newRow("check") << QStringLiteral("123456789") << QStringLiteral("3808858755");
        // No bytes hash to 0, and the answer must still be the digit "0", not an empty text.
        QTest::newRow("empty") << QString() << QStringLiteral("0");
    }

    void strCrc32IsUnsignedDecimalCrc32c()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The value is above the signed 32-bit range: 0xE3069283 is 3808858755 unsigned but
        // -486108541 signed, so a signed conversion on the way to text would fail here.
        QCOMPARE(Utility::strCrc32(text), expected);
    }

    void strCrc32HashesTheLocal8BitBytes()
    {
        // The accented letters take two bytes each in UTF-8 and the euro sign three, so a
        // single-byte local encoding yields different bytes and thus a different checksum.
        const QString text = QStringLiteral("Kelb \u00e9\u00df \u20ac");
        const QByteArray local = text.toLocal8Bit();
        QCOMPARE(Utility::strCrc32(text), QString::number(Utility::crc32c(local.constData(), uint32_t(local.size()))));
        // Under a UTF-8 locale both encodings agree; otherwise they must not
        // be confused.
        const QByteArray utf8 = text.toUtf8();
        if (local != utf8) {
            QVERIFY(Utility::strCrc32(text) != QString::number(Utility::crc32c(utf8.constData(), uint32_t(utf8.size()))));
        }
    }

    void networkAddressesAreNonLoopbackIpv4()
    {
        const QVariantList addresses = Utility::getNetworkAddresses();
        int expected = 0;
        for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
            if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol) {
                expected++;
            }
        }
        // The counts are compared first, because the loop below would pass on an empty or
        // shortened list.
        QCOMPARE(addresses.size(), expected);
        for (const QVariant &v : addresses) {
            QHostAddress a;
            QVERIFY(a.setAddress(v.toString()));
            QCOMPARE(a.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(!a.isLoopback());
            // Parsing and printing again must give the same text, so each entry is a bare dotted
            // address with nothing added.
            QCOMPARE(a.toString(), v.toString());
        }
    }

    void connectionNoticeKeepsTheLastPair()
    {
        Utility::updateConnectionNotice(true, QStringLiteral("ttyACM0"));
        QCOMPARE(Utility::connectionNotice(), qMakePair(true, QStringLiteral("ttyACM0")));
        // Reporting the same pair twice must leave it as it was.
        Utility::updateConnectionNotice(true, QStringLiteral("ttyACM0"));
        QCOMPARE(Utility::connectionNotice(), qMakePair(true, QStringLiteral("ttyACM0")));
        Utility::updateConnectionNotice(false, QString());
        QCOMPARE(Utility::connectionNotice(), qMakePair(false, QString()));
    }

    void fixedAnswersLetTheQmlTakeItsGrantedPaths()
    {
        QVERIFY(Utility::requestFilePermission());
        QVERIFY(Utility::hasLocationPermission());
        QVERIFY(Utility::hasBleScanPermission());
        QVERIFY(Utility::requestBleScanPermission());
        QVERIFY(Utility::requestBleConnectPermission());
        QVERIFY(Utility::isBleScanEnabled());
        QVERIFY(!Utility::hasLogDirectory());
        QVERIFY(Utility::logDirectoryUri().isEmpty());
        QVERIFY(Utility::logDirectoryName().isEmpty());
        QCOMPARE(Utility::createFileInLogDirectory(QStringLiteral("log.csv")), -1);

        // Reachable from QML through any instance, and never announcing a folder.
        Utility utility;
        // The spy has to exist before pickLogDirectory() runs, or an announcement made there would
        // be missed.
        QSignalSpy changed(&utility, &Utility::logDirectoryChanged);
        bool granted = false;
        // Returns false when the meta-object knows no such method. Starting `granted` at false
        // shows that the answer really came through the call.
        QVERIFY(QMetaObject::invokeMethod(&utility, "hasBleScanPermission", Q_RETURN_ARG(bool, granted)));
        QVERIFY(granted);
        QVERIFY(QMetaObject::invokeMethod(&utility, "pickLogDirectory"));
        QVERIFY(QMetaObject::invokeMethod(&utility, "keepScreenOn", Q_ARG(bool, true)));
        QVERIFY(QMetaObject::invokeMethod(&utility, "startGnssForegroundService"));
        QCOMPARE(changed.count(), 0);
    }
};

QTEST_MAIN(TestUtilityPlatform)
#include "tst_utility_platform.moc"
