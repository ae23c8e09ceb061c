/*
 * Checks the CRC-32C routine against known values for an empty input, short texts and a single
 * zero byte, running every row through both the char and the byte pointer form.
 */
#include "crc32c.h"

#include <QtTest/QtTest>

class TestCrc32c : public QObject
{
    Q_OBJECT

private slots:
    void crc32c_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<quint32>("crc");
        QTest::newRow("empty") << QByteArray() << 0u;
        QTest::newRow("abc") << QByteArray("abc") << 0x364B3FB7u;
        QTest::newRow("digits") << QByteArray("123456789") << 0xE3069283u;
        QTest::newRow("one zero byte") << QByteArray(1, '\0') << 0x527D5351u;
    }

    void crc32c()
    {
        QFETCH(QByteArray, data);
        QFETCH(quint32, crc);
        QCOMPARE(Crc32c::compute(data.constData(), uint32_t(data.size())), crc);
        // The same bytes as unsigned: both pointer types must give one checksum, also for a zero
        // byte.
        const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
        QCOMPARE(Crc32c::compute(bytes, uint32_t(data.size())), crc);
    }
};

QTEST_GUILESS_MAIN(TestCrc32c)
#include "tst_crc32c.moc"
