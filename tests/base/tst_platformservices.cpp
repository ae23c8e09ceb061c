/*
 * Pins down what the platform services answer on a desktop: the text checksum, the list of network
 * addresses, the stored connection notice and a set of fixed replies on permissions and log
 * folders. The checksum and the addresses are compared with values worked out here from Crc32c and
 * Qt, so the tests hold on machines with different locales and networks.
 */
#include "crc32c.h"
#include "platformservices.h"

#include <QtCore/QStringConverter>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkInterface>
#include <QtTest/QtTest>

// The platform services as the desktop answers them.
class TestPlatformServices : public QObject
{
    Q_OBJECT

private slots:
    void strCrc32IsUnsignedDecimalCrc32c_data()
    {
        QTest::addColumn<QString>("text");
        // The check value lies above the signed 32-bit range: printed as a signed number it would
        // read -486108541, so this row also proves the unsigned conversion.
        QTest::addColumn<QString>("expected");
        // The published CRC-32C check value, 0xE3069283.
        QTest::newRow("check") << QStringLiteral("123456789") << QStringLiteral("3808858755");
        QTest::newRow("empty") << QString() << QStringLiteral("0");
    }

    void strCrc32IsUnsignedDecimalCrc32c()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PlatformServices::strCrc32(text), expected);
    }

    void strCrc32HashesTheLocal8BitBytes()
    {
        // Letters outside ASCII, because plain ASCII text has the same bytes in the usual local
        // encodings and would not show which one is hashed.
        const QString text = QStringLiteral("Kelb \u00e9\u00df \u20ac");
        const QByteArray local = text.toLocal8Bit();
        QCOMPARE(PlatformServices::strCrc32(text),
                 QString::number(Crc32c::compute(local.constData(), uint32_t(local.size()))));
        // Under a UTF-8 locale both encodings agree; otherwise they must not
        // be confused.
        const QByteArray utf8 = text.toUtf8();
        // Under another locale the accented letters have other bytes, so the checksum of the UTF-8
        // form must not come out.
        if (local != utf8) {
            QVERIFY(PlatformServices::strCrc32(text)
                    != QString::number(Crc32c::compute(utf8.constData(), uint32_t(utf8.size()))));
        }
    }

    void networkAddressesAreNonLoopbackIpv4()
    {
        const QVariantList addresses = PlatformServices::getNetworkAddresses();
        int expected = 0;
        // The expected count uses the same two conditions on Qt's own list. A machine without a
        // network gives 0 on both sides and passes.
        for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
            if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol) {
                expected++;
            }
        }
        QCOMPARE(addresses.size(), expected);
        for (const QVariant &v : addresses) {
            QHostAddress a;
            QVERIFY(a.setAddress(v.toString()));
            QCOMPARE(a.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(!a.isLoopback());
            // Parsing and printing again must give the same text, so each entry is a bare address
            // in its normal form.
            QCOMPARE(a.toString(), v.toString());
        }
    }

    void connectionNoticeKeepsTheLastPair()
    {
        PlatformServices::updateConnectionNotice(true, QStringLiteral("ttyACM0"));
        QCOMPARE(PlatformServices::connectionNotice(), qMakePair(true, QStringLiteral("ttyACM0")));
        // Repeating the same pair must leave the stored notice as it is.
        PlatformServices::updateConnectionNotice(true, QStringLiteral("ttyACM0"));
        QCOMPARE(PlatformServices::connectionNotice(), qMakePair(true, QStringLiteral("ttyACM0")));
        // Disconnecting also replaces the port name; the old one must not linger.
        PlatformServices::updateConnectionNotice(false, QString());
        QCOMPARE(PlatformServices::connectionNotice(), qMakePair(false, QString()));
    }

    void fixedAnswersLetTheQmlTakeItsGrantedPaths()
    {
        // Permission questions are all answered with yes, so callers go on without a prompt.
        QVERIFY(PlatformServices::requestFilePermission());
        QVERIFY(PlatformServices::hasLocationPermission());
        QVERIFY(PlatformServices::hasBleScanPermission());
        QVERIFY(PlatformServices::requestBleScanPermission());
        QVERIFY(PlatformServices::requestBleConnectPermission());
        QVERIFY(PlatformServices::isBleScanEnabled());
        // There is no log directory here: its address and name are empty, and creating a file in
        // it gives -1 in place of a descriptor.
        QVERIFY(!PlatformServices::hasLogDirectory());
        QVERIFY(PlatformServices::logDirectoryUri().isEmpty());
        QVERIFY(PlatformServices::logDirectoryName().isEmpty());
        QCOMPARE(PlatformServices::createFileInLogDirectory(QStringLiteral("log.csv")), -1);
    }
};

QTEST_MAIN(TestPlatformServices)
#include "tst_platformservices.moc"
