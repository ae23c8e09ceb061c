/*
 * Checks the byte layout of provisioning messages without a board or session, comparing built
 * requests with literal bytes and feeding literal replies to the parsers. A message begins with
 * its number, and two-byte values follow high byte first. The parsers must also cope with replies
 * that are too short or carry another number.
 */
#include "hubprovisioning.h"

#include <QtTest/QtTest>

// The provisioning requests the tool builds and the replies it parses.
class TestHubProvisioning : public QObject
{
    Q_OBJECT

private slots:
    void certificateChunks()
    {
        // The bytes count up and wrap after 256, so a lost or shifted byte shows in the
        // comparison.
        QByteArray cert(1000, '\0');
        for (int i = 0; i < cert.size(); i++) {
            cert[i] = char(i);
        }
        // A request is a 5-byte header and up to 506 bytes of certificate. The header holds the
        // number 3, the offset and the total: 01fa 03e8 is offset 506 of 1000, which leaves 494
        // bytes.
        const QByteArray first = hubProvWriteToolCert(cert, 0);
        const QByteArray second = hubProvWriteToolCert(cert, 506);
        QCOMPARE(first.left(5),
                 QByteArray::fromHex("030000"
                                     "03e8"));
        QCOMPARE(first.size() - 5, 506);
        QCOMPARE(second.left(5),
                 QByteArray::fromHex("0301fa"
                                     "03e8"));
        QCOMPARE(second.size() - 5, 494);
        QCOMPARE(first.mid(5) + second.mid(5), cert);
        // At or past the end only the header is sent, and the offset is not clamped: 2000 goes out
        // as 07d0.
        QCOMPARE(hubProvWriteToolCert(cert, 1000), QByteArray::fromHex("0303e803e8"));
        QCOMPARE(hubProvWriteToolCert(cert, 2000), QByteArray::fromHex("0307d003e8"));
        QCOMPARE(hubProvWriteFriendCert(cert, 506), QByteArray(1, char(9)) + second.mid(1));
    }

    void simpleRequests()
    {
        QCOMPARE(hubProvAskStatus(), QByteArray::fromHex("00"));
        QCOMPARE(hubProvGenerateIdentity(), QByteArray::fromHex("01"));
        QCOMPARE(hubProvReadCert(0x1234), QByteArray::fromHex("021234"));
        QCOMPARE(hubProvReadSecret(), QByteArray::fromHex("05"));
        QCOMPARE(hubProvListTools(), QByteArray::fromHex("0a"));
        const QByteArray fp(32, '\x7f');
        // Fixed-size values follow the number directly, with no length before them.
        QCOMPARE(hubProvRemoveTool(fp), QByteArray(1, char(11)) + fp);
        const QByteArray key(65, '\x04');
        QCOMPARE(hubProvSetCrashKey(key), QByteArray(1, char(7)) + key);
    }

    void status_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("identity");
        QTest::addColumn<int>("tools");
        QTest::addColumn<int>("tail");
        // Byte 2 tells whether there is an identity and byte 3 is the tool count, so 00 01 01 03
        // 01 means an identity and 3 tools.
        QTest::newRow("5 bytes") << QByteArray::fromHex("0001010301") << true << true << 3 << 0;
        // The 31 bytes after the first five are too few for a 32-byte tail, so it stays empty, yet
        // the reply is valid.
        QTest::newRow("36 bytes") << QByteArray::fromHex("0001010201") + QByteArray(31, 'x') << true << true << 2 << 0;
        QTest::newRow("40 bytes") << QByteArray::fromHex("0001000101") + QByteArray(35, 'x') << true << false << 1
                                  << 32;
        QTest::newRow("4 bytes") << QByteArray::fromHex("00010101") << false << false << 0 << 0;
        QTest::newRow("other sub") << QByteArray::fromHex("0101010101") << false << false << 0 << 0;
    }

    void status()
    {
        QFETCH(QByteArray, reply);
        const HubProvStatus st = hubProvParseStatus(reply);
        QTEST(st.valid, "valid");
        QTEST(st.hasIdentity(), "identity");
        QTEST(st.toolCount, "tools");
        // QTEST needs the column's exact type, hence the cast to int.
        QTEST(int(st.tail.size()), "tail");
    }

    void certChunk_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("total");
        QTest::addColumn<QByteArray>("data");
        // The second byte says whether there is a certificate. When it is 0, these two bytes are a
        // complete, valid reply.
        QTest::newRow("absent") << QByteArray::fromHex("0200") << true << false << 0 << 0 << QByteArray();
        // With a certificate the header takes six bytes: number, flag, offset and total. Five are
        // rejected.
        QTest::newRow("five bytes") << QByteArray::fromHex("0201000000") << false << false << 0 << 0 << QByteArray();
        QTest::newRow("empty chunk") << QByteArray::fromHex("02010000000a") << true << true << 0 << 10 << QByteArray();
        QTest::newRow("chunk") << QByteArray::fromHex("020101fa03e8abcd") << true << true << 506 << 1000
                               << QByteArray::fromHex("abcd");
        QTest::newRow("other sub") << QByteArray::fromHex("0301") << false << false << 0 << 0 << QByteArray();
    }

    void certChunk()
    {
        QFETCH(QByteArray, reply);
        const HubProvCertChunk c = hubProvParseCertChunk(reply);
        QTEST(c.valid, "valid");
        QTEST(c.present, "present");
        QTEST(c.offset, "offset");
        QTEST(c.total, "total");
        QTEST(c.data, "data");
    }

    void secretAndOk()
    {
        const QByteArray secret(32, 's');
        QCOMPARE(hubProvParseSecret(QByteArray::fromHex("0501") + secret), secret);
        // Bytes after the 32nd are ignored.
        QCOMPARE(hubProvParseSecret(QByteArray::fromHex("0501") + secret + "extra"), secret);
        // A flag of 0 outweighs the 32 bytes behind it, and 31 bytes are not returned as a
        // shortened secret.
        QVERIFY(hubProvParseSecret(QByteArray::fromHex("0500") + secret).isEmpty());
        QVERIFY(hubProvParseSecret(QByteArray::fromHex("0501") + secret.left(31)).isEmpty());
        QVERIFY(hubProvReplyOk(QByteArray::fromHex("0b01"), 11));
        QVERIFY(!hubProvReplyOk(QByteArray::fromHex("0b00"), 11));
        QVERIFY(!hubProvReplyOk(QByteArray::fromHex("0b"), 11));
        QVERIFY(!hubProvReplyOk(QByteArray::fromHex("0301"), 11));
    }

    void crashKeyReply()
    {
        // -5 is none of the values expected later, so it shows that a reply that is too short
        // leaves both outputs alone.
        int owners = -5;
        int reason = -5;
        QVERIFY(!hubProvParseCrashKeyReply(QByteArray::fromHex("0701"), &owners, &reason));
        QCOMPARE(owners, -5);
        QCOMPARE(reason, -5);
        QVERIFY(hubProvParseCrashKeyReply(QByteArray::fromHex("070102"), &owners, &reason));
        QCOMPARE(owners, 2);
        QCOMPARE(reason, -1);
        // On refusal the reason is the fourth byte, here 2; on success it is -1.
        QVERIFY(!hubProvParseCrashKeyReply(QByteArray::fromHex("07000002"), &owners, &reason));
        QCOMPARE(reason, 2);
    }

    void toolList()
    {
        bool ok = false;
        // An empty list is a valid answer, so success is reported through ok and not by the
        // result.
        QVERIFY(hubProvParseToolList(QByteArray::fromHex("0a00"), &ok).isEmpty());
        QVERIFY(ok);
        // An entry takes 33 bytes, a friend flag and a 32-byte fingerprint, so the one announced
        // here is a byte short.
        hubProvParseToolList(QByteArray::fromHex("0a01") + QByteArray(32, 'f'), &ok);
        QVERIFY(!ok);
        const QByteArray a(32, 'a');
        const QByteArray b(32, 'b');
        const QList<HubProvToolEntry> list
            = hubProvParseToolList(QByteArray::fromHex("0a0200") + a + QByteArray(1, char(1)) + b, &ok);
        QVERIFY(ok);
        QCOMPARE(list.size(), 2);
        QVERIFY(!list.at(0).isFriend);
        QCOMPARE(list.at(0).fingerprint, a);
        QVERIFY(list.at(1).isFriend);
        QCOMPARE(list.at(1).fingerprint, b);
    }
};

QTEST_MAIN(TestHubProvisioning)
#include "tst_hubprovisioning.moc"
