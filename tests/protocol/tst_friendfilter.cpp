/*
 * Feeds packets to packetOpenToFriends() and checks which of them count as open. The verdict rests
 * on the first byte, except for two ids: 34 wraps another packet, which is judged in its place,
 * and 160 is judged by the byte after it. The first test covers those nested and truncated forms
 * by hand; the second runs through the plain ids.
 */
#include "friendfilter.h"

#include <QtTest/QtTest>

class TestFriendFilter : public QObject
{
    Q_OBJECT

private:
    // Each round puts 5 and then 34 in front, so the bytes read 34, 5, inner. Id 4 wrapped twice
    // becomes 34 5 34 5 4.
    static QByteArray wrap(QByteArray inner, int times)
    {
        for (int i = 0; i < times; i++) {
            inner.prepend(char(5));
            inner.prepend(char(34));
        }
        return inner;
    }

private slots:
    void payloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("open");

        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("fw version") << QByteArray(1, char(0)) << true;
        QTest::newRow("values") << QByteArray(1, char(4)) << true;
        QTest::newRow("firmware write") << QByteArray::fromHex("03000000001122") << false;
        QTest::newRow("firmware write via can") << QByteArray::fromHex("2205030000000011") << false;
        // Four wrappers are still unpacked and five are refused, even around an id that is open by
        // itself. A wrapper with nothing behind it is refused as well.
        QTest::newRow("values in four wrappers") << wrap(QByteArray(1, char(4)), 4) << true;
        QTest::newRow("values in five wrappers") << wrap(QByteArray(1, char(4)), 5) << false;
        QTest::newRow("wrapper without inner id") << QByteArray::fromHex("2205") << false;
        QTest::newRow("bare wrapper id") << QByteArray::fromHex("22") << false;
        QTest::newRow("hub provision 5") << QByteArray::fromHex("a005") << true;
        QTest::newRow("hub provision 0") << QByteArray::fromHex("a000") << true;
        QTest::newRow("hub provision 10") << QByteArray::fromHex("a00a") << true;
        QTest::newRow("hub provision 3") << QByteArray::fromHex("a003") << false;
        QTest::newRow("hub provision 11") << QByteArray::fromHex("a00b") << false;
        QTest::newRow("hub provision 200") << QByteArray::fromHex("a0c8") << false;
        QTest::newRow("hub provision alone") << QByteArray::fromHex("a0") << false;
        QTest::newRow("hub provision 8 via can") << QByteArray::fromHex("2201a008") << true;
        QTest::newRow("hub provision 1 via can") << QByteArray::fromHex("2201a001") << false;
        QTest::newRow("id 200") << QByteArray::fromHex("c8") << true;
        QTest::newRow("id 169") << QByteArray::fromHex("a9") << true;
        QTest::newRow("camera") << QByteArray::fromHex("a80000") << false;
        QTest::newRow("reboot") << QByteArray::fromHex("1d") << true;
    }

    void payloads()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, open);
        QCOMPARE(packetOpenToFriends(payload), open);
    }

    // The closed set, id by id, against the list the boards enforce.
    void closedSet()
    {
        const QList<int> closed = {1,   2,   3,   20,  37,  59,  60,  61,  64,  66,  67,  68,  69,  70,  71,  72,  73,
                                   74,  80,  81,  82,  83,  85,  88,  102, 103, 104, 105, 106, 107, 108, 109, 116, 119,
                                   120, 121, 125, 131, 132, 138, 139, 142, 143, 144, 153, 154, 155, 166, 168};
        for (int id = 0; id < 256; id++) {
            // These two depend on what follows, so the appended 0 would decide their result.
            if (id == 34 || id == 160) {
                continue;
            }
            // Ids from 128 up turn negative where char is signed, so the filter has to read the
            // byte as unsigned. An id outside the list is expected to be open.
            QByteArray payload(1, char(id));
            payload.append(char(0));
            QCOMPARE(packetOpenToFriends(payload), !closed.contains(id));
        }
    }
};

QTEST_GUILESS_MAIN(TestFriendFilter)
#include "tst_friendfilter.moc"
