#include "packet.h"

#include <QtTest/QtTest>

// Feeds a Packet and records what it hands out, with the chunk each payload
// was delivered in.
class PacketProbe : public QObject
{
    Q_OBJECT

public:
    explicit PacketProbe(Packet *packet)
        : mPacket(packet)
    {
        connect(packet, &Packet::packetReceived, this, [this](QByteArray &p) {
            received.append(p);
            chunkOf.append(mChunk);
        });
        connect(packet, &Packet::packetsReceived, this, [this](const QList<QByteArray> &batch) {
            batches.append(batch);
            batchChunkOf.append(mChunk);
        });
        connect(packet, &Packet::dataToSend, this, [this](QByteArray &f) { frames.append(f); });
    }

    // The batches joined in order.
    QList<QByteArray> batched() const
    {
        QList<QByteArray> all;
        for (const QList<QByteArray> &b : batches) {
            all += b;
        }
        return all;
    }

    void feed(const QByteArray &bytes, int chunkSize)
    {
        for (qsizetype i = 0; i < bytes.size(); i += chunkSize) {
            mChunk++;
            mPacket->processData(bytes.mid(i, chunkSize));
        }
    }

    QList<QByteArray> received;
    QList<int> chunkOf;
    QList<QList<QByteArray>> batches;
    QList<int> batchChunkOf;
    QList<QByteArray> frames;

private:
    Packet *mPacket;
    int mChunk = 0;
};

// A decoder on a clock the test moves. After each step the gap's timer gets
// its turn, as the event loop would give it between a link's reads.
struct ClockedPacket
{
    explicit ClockedPacket(int gap)
        : probe(&packet)
    {
        packet.setClock([this]() { return clock; });
        packet.setGapTime(gap);
    }
    void pass(int ms)
    {
        clock += ms;
        packet.checkGap();
    }
    // Reads of readLen bytes, msPerRead apart.
    void feed(const QByteArray &bytes, int readLen, int msPerRead)
    {
        for (qsizetype at = 0; at < bytes.size(); at += readLen) {
            packet.processData(bytes.mid(at, readLen));
            pass(msPerRead);
        }
    }

    qint64 clock = 0;
    Packet packet;
    PacketProbe probe;
};

static QByteArray frameOf(const QByteArray &payload)
{
    Packet p;
    QByteArray out;
    QObject::connect(&p, &Packet::dataToSend, [&](QByteArray &f) { out = f; });
    p.sendPacket(payload);
    return out;
}

static QByteArray patternPayload(int len)
{
    QByteArray payload(len, 0);
    for (int i = 0; i < len; i++) {
        payload[i] = char(i * 7 + 1);
    }
    return payload;
}

class TestPacket : public QObject
{
    Q_OBJECT

private slots:
    void crc16()
    {
        QCOMPARE(Packet::crc16(reinterpret_cast<const unsigned char *>("123456789"), 9), 0x31C3);
        QCOMPARE(Packet::crc16(nullptr, 0), 0);
    }

    // The checksum runs eight bytes at a time with the rest one by one: every
    // split of a length into blocks and rest, at every alignment, must give
    // what the polynomial division bit by bit gives.
    void crc16MatchesTheBitwiseDefinition()
    {
        const auto bitwise = [](const unsigned char *data, int len) {
            quint16 crc = 0;
            for (int i = 0; i < len; i++) {
                crc ^= quint16(data[i] << 8);
                for (int bit = 0; bit < 8; bit++) {
                    crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
                }
            }
            return crc;
        };
        QByteArray bytes(1040, Qt::Uninitialized);
        quint32 x = 0x9E3779B9u;
        for (char &c : bytes) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        // All 0xFF and all zero runs as well: erased flash and padding.
        bytes.replace(600, 64, QByteArray(64, char(0xFF)));
        bytes.replace(700, 64, QByteArray(64, '\0'));
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        for (int offset = 0; offset < 8; offset++) {
            for (int len : {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 63, 64, 65, 389, 1024}) {
                QVERIFY2(Packet::crc16(data + offset, uint(len)) == bitwise(data + offset, len),
                         qPrintable(QStringLiteral("offset %1 length %2").arg(offset).arg(len)));
            }
        }
    }

    void framing_data()
    {
        QTest::addColumn<int>("len");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("1") << 1 << QByteArray::fromHex("0201");
        QTest::newRow("255") << 255 << QByteArray::fromHex("02ff");
        QTest::newRow("256") << 256 << QByteArray::fromHex("030100");
        QTest::newRow("10000") << 10000 << QByteArray::fromHex("032710");
    }

    void framing()
    {
        QFETCH(int, len);
        QFETCH(QByteArray, head);
        const QByteArray payload = patternPayload(len);
        const QByteArray frame = frameOf(payload);

        QVERIFY(frame.startsWith(head));
        QCOMPARE(frame.size(), head.size() + len + 3);
        QCOMPARE(frame.mid(head.size(), len), payload);
        const quint16 crc = Packet::crc16(reinterpret_cast<const unsigned char *>(payload.constData()), uint(len));
        QCOMPARE(quint8(frame.at(frame.size() - 3)), quint8(crc >> 8));
        QCOMPARE(quint8(frame.at(frame.size() - 2)), quint8(crc & 0xFF));
        QCOMPARE(frame.back(), char(3));
    }

    void exactSmallFrame() { QCOMPARE(frameOf(QByteArray(1, '\0')), QByteArray::fromHex("020100000003")); }

    void oversizedAndEmptyAreNotSent()
    {
        Packet p;
        PacketProbe probe(&p);
        p.sendPacket(QByteArray());
        p.sendPacket(QByteArray(10001, 'x'));
        QVERIFY(probe.frames.isEmpty());
    }

    // Any chunking of a stream of frames gives back the same payloads in order.
    void roundTripInChunks_data()
    {
        QTest::addColumn<int>("chunk");
        for (int chunk : {1, 2, 3, 7, 64, 4096, 100000}) {
            QTest::newRow(qPrintable(QString::number(chunk))) << chunk;
        }
    }

    void roundTripInChunks()
    {
        QFETCH(int, chunk);
        const QList<int> lengths = {1, 2, 254, 255, 256, 1000, 10000, 3};
        QByteArray stream;
        for (int len : lengths) {
            stream.append(frameOf(patternPayload(len)));
        }

        Packet p;
        PacketProbe probe(&p);
        probe.feed(stream, chunk);

        QCOMPARE(probe.received.size(), lengths.size());
        for (int i = 0; i < lengths.size(); i++) {
            QCOMPARE(probe.received.at(i), patternPayload(lengths.at(i)));
        }
    }

    // Frames of every size class with a corrupted one between good ones, cut
    // in two at every byte: both signals hand out the same payloads in order,
    // and a read yields at most one batch, never an empty one.
    void splitAtEveryByte()
    {
        QByteArray badCrc = frameOf(patternPayload(40));
        badCrc[badCrc.size() - 3] = char(badCrc.at(badCrc.size() - 3) ^ 0x10);
        QByteArray badPayload = frameOf("corrupted");
        badPayload[4] = 'X';
        QByteArray stream;
        QList<QByteArray> expected;
        const auto add = [&](const QByteArray &payload) {
            stream += frameOf(payload);
            expected.append(payload);
        };
        add("a");
        add(patternPayload(10));
        stream += badCrc;
        add(patternPayload(255));
        add(patternPayload(256));
        stream += badPayload;
        add(patternPayload(10));
        add(patternPayload(1200));
        add("z");

        for (qsizetype cut = 0; cut <= stream.size(); cut++) {
            Packet p;
            PacketProbe probe(&p);
            p.processData(stream.left(cut));
            p.processData(stream.mid(cut));
            const QByteArray where = "cut at " + QByteArray::number(cut);
            QVERIFY2(probe.received == expected, where.constData());
            QVERIFY2(probe.batched() == expected, where.constData());
            QVERIFY2(probe.batches.size() <= 2, where.constData());
            for (const QList<QByteArray> &b : std::as_const(probe.batches)) {
                QVERIFY2(!b.isEmpty(), where.constData());
            }
        }
    }

    // A batch holds exactly what its read completed, also when an earlier
    // read left more pooled arrays than this one fills.
    void batchHoldsOnlyItsRead()
    {
        Packet p;
        PacketProbe probe(&p);
        QByteArray many;
        QList<QByteArray> first;
        for (int i = 0; i < 50; i++) {
            first.append(QByteArray::number(i));
            many += frameOf(first.last());
        }
        const QByteArray last = frameOf("last");
        probe.feed(many + last.left(3), int(many.size() + 3));
        probe.feed(last.mid(3), 100);
        probe.feed(frameOf("one") + frameOf("two"), 100);
        QCOMPARE(probe.batches, (QList<QList<QByteArray>>{first, {"last"}, {"one", "two"}}));
        QCOMPARE(probe.batchChunkOf, (QList<int>{1, 2, 3}));
    }

    void deliveredOnlyWhenLastByteArrives()
    {
        const QByteArray frame = frameOf(QByteArray("hello"));
        Packet p;
        PacketProbe probe(&p);
        probe.feed(frame.left(frame.size() - 1), 1);
        QVERIFY(probe.received.isEmpty());
        probe.feed(frame.right(1), 1);
        QCOMPARE(probe.received, QList<QByteArray>{QByteArray("hello")});
    }

    void twoFramesInOneChunkComeAfterTheChunk()
    {
        Packet p;
        QList<QByteArray> got;
        bool inside = false;
        int deliveredInside = 0;
        connect(&p, &Packet::packetReceived, this, [&](QByteArray &payload) {
            got.append(payload);
            deliveredInside += inside ? 1 : 0;
        });
        const QByteArray chunk = frameOf("one") + frameOf("two");
        inside = true;
        p.processData(chunk);
        inside = false;
        QCOMPARE(got, (QList<QByteArray>{"one", "two"}));
        QCOMPARE(deliveredInside, 2);
    }

    void resynchronises_data()
    {
        const QByteArray good = frameOf("good");
        QByteArray badCrc = frameOf("bad!");
        badCrc[badCrc.size() - 2] = char(badCrc.at(badCrc.size() - 2) ^ 0x01);
        QByteArray badEnd = frameOf("bad!");
        badEnd[badEnd.size() - 1] = 4;
        QByteArray zeroLen = QByteArray::fromHex("0200");
        // Start byte 3 with a length below 255 is never a frame, even with a valid CRC.
        QByteArray shortLong = QByteArray::fromHex("030004") + QByteArray("abcd");
        {
            const quint16 crc = Packet::crc16(reinterpret_cast<const unsigned char *>("abcd"), 4);
            shortLong.append(char(crc >> 8)).append(char(crc & 0xFF)).append(char(3));
        }
        QByteArray start4 = QByteArray::fromHex("04000001") + QByteArray("x") + QByteArray::fromHex("000003");
        QByteArray huge = QByteArray::fromHex("03ffff");

        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("garbage before") << QByteArray("\x00\xff\x05junk", 8) + good;
        QTest::newRow("bad crc then good") << badCrc + good;
        QTest::newRow("bad end byte then good") << badEnd + good;
        QTest::newRow("length 0") << zeroLen + good;
        QTest::newRow("start 3 short length") << shortLong + good;
        QTest::newRow("start byte 4") << start4 + good;
        QTest::newRow("length above limit") << huge + good;
        QTest::newRow("good inside garbage") << QByteArray("\x02\x02\x02", 3) + good;
    }

    void resynchronises()
    {
        QFETCH(QByteArray, stream);
        // The end byte of a rejected frame is itself a plausible start byte 3,
        // so the good frame may wait for later traffic; idle bytes bring it out.
        stream.append(QByteArray(600, '\0'));
        for (int chunk : {1, 5, int(stream.size())}) {
            Packet p;
            PacketProbe probe(&p);
            probe.feed(stream, chunk);
            QCOMPARE(probe.received, QList<QByteArray>{QByteArray("good")});
        }
    }

    void start3WithLength255IsAccepted()
    {
        const QByteArray payload = patternPayload(255);
        const quint16 crc = Packet::crc16(reinterpret_cast<const unsigned char *>(payload.constData()), 255);
        QByteArray frame = QByteArray::fromHex("0300ff") + payload;
        frame.append(char(crc >> 8)).append(char(crc & 0xFF)).append(char(3));

        Packet p;
        PacketProbe probe(&p);
        probe.feed(frame, int(frame.size()));
        QCOMPARE(probe.received, QList<QByteArray>{payload});
    }

    // A start-3 length field must announce more than a start-2 frame can carry.
    void start3LengthBoundary_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("chunk");
        for (int chunk : {1, 4096}) {
            const QByteArray c = QByteArray::number(chunk);
            QTest::newRow("254 rejected/" + c) << 254 << false << chunk;
            QTest::newRow("255 accepted/" + c) << 255 << true << chunk;
            QTest::newRow("10000 accepted/" + c) << 10000 << true << chunk;
            QTest::newRow("10001 rejected/" + c) << 10001 << false << chunk;
        }
    }

    void start3LengthBoundary()
    {
        QFETCH(int, length);
        QFETCH(bool, accepted);
        QFETCH(int, chunk);
        // No byte of the payload looks like a start byte, and the zeros after
        // the good frame let any candidate that the rejected one leaves
        // behind run out.
        const QByteArray payload(length, 'a');
        const quint16 crc = Packet::crc16(reinterpret_cast<const unsigned char *>(payload.constData()), uint(length));
        QByteArray frame(1, char(3));
        frame.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
        frame.append(char(crc >> 8)).append(char(crc & 0xFF)).append(char(3));

        Packet p;
        PacketProbe probe(&p);
        probe.feed(frame + frameOf("next") + QByteArray(Packet::kBufferLen, '\0'), chunk);
        QList<QByteArray> expected;
        if (accepted) {
            expected.append(payload);
        }
        expected.append("next");
        QCOMPARE(probe.received, expected);
    }

    // Payload arrays are reused between chunks; one a receiver kept or changed
    // must not leak into the next delivery.
    void keptPayloadStaysIntact()
    {
        Packet p;
        QList<QByteArray> kept;
        connect(&p, &Packet::packetReceived, this, [&](QByteArray &payload) {
            kept.append(payload);
            payload.fill('#');
        });
        p.processData(frameOf("first") + frameOf("second"));
        p.processData(frameOf("third") + frameOf("x"));
        QCOMPARE(kept, (QList<QByteArray>{"first", "second", "third", "x"}));
    }

    // A link read full of the smallest frames: the next such read fills the
    // same arrays, in order, instead of allocating most of them anew.
    void chunkOfSmallFramesReusesItsArrays()
    {
        Packet p;
        QList<const char *> arrays;
        QList<QByteArray> payloads;
        connect(&p, &Packet::packetReceived, this, [&](QByteArray &payload) {
            arrays.append(payload.constData());
            payloads.append(QByteArray(payload.constData(), payload.size()));
        });
        QByteArray chunk;
        QList<QByteArray> sent;
        for (int i = 0; chunk.size() + 15 <= 4096; i++) {
            sent.append(QByteArray::number(1000000000 + i));
            chunk += frameOf(sent.last());
        }
        QVERIFY(sent.size() > 250);
        p.processData(chunk);
        const QList<const char *> first = arrays;
        arrays.clear();
        payloads.clear();
        p.processData(chunk);
        QCOMPARE(payloads, sent);
        QCOMPARE(arrays, first);
    }

    void hugeLengthIsSkippedAtOnce()
    {
        // A length above the limit must not make the decoder wait for it.
        Packet p;
        PacketProbe probe(&p);
        probe.feed(QByteArray::fromHex("03ffff") + frameOf("x"), 1);
        QCOMPARE(probe.received, QList<QByteArray>{QByteArray("x")});
    }

    void strayStartByteHoldsTheFrameBack()
    {
        const QByteArray good = frameOf("good");
        // 02 0A claims a 10-byte payload: the decoder waits for 15 bytes from the stray byte.
        const QByteArray stream = QByteArray::fromHex("020a") + good;
        QVERIFY(stream.size() < 15);

        Packet p;
        PacketProbe probe(&p);
        probe.feed(stream, int(stream.size()));
        QVERIFY(probe.received.isEmpty());

        const QByteArray filler(15 - int(stream.size()), 'z');
        probe.feed(filler, int(filler.size()));
        QCOMPARE(probe.received, QList<QByteArray>{QByteArray("good")});
        QCOMPARE(probe.chunkOf, QList<int>{2});
    }

    void resetForgetsHalfFrame()
    {
        const QByteArray frame = frameOf("first");
        Packet p;
        PacketProbe probe(&p);
        probe.feed(frame.left(4), 4);
        p.resetState();
        probe.feed(frameOf("second"), 100);
        QCOMPARE(probe.received, QList<QByteArray>{QByteArray("second")});
    }

    void longCandidateThenGarbage()
    {
        // A maximal candidate is judged once all its bytes are buffered; what
        // follows it is still searched for frames.
        Packet p;
        PacketProbe probe(&p);
        QByteArray stream = QByteArray::fromHex("032710");
        stream.append(QByteArray(Packet::kBufferLen, 'a'));
        stream.append(frameOf("after"));
        probe.feed(stream, 4096);
        QCOMPARE(probe.received.size(), 1);
        QCOMPARE(probe.received.first(), QByteArray("after"));
    }

    // False starts before a reply, all in the reads that bring it: the reply
    // comes out once the link has been quiet for one gap, however many there
    // were, by the gap's timer or by the next read if that comes first.
    void falseStartsCostOneGap_data()
    {
        QTest::addColumn<QByteArray>("strays");
        QTest::addColumn<bool>("nextReadFirst");
        QTest::addColumn<bool>("waits");
        const QByteArray start = QByteArray::fromHex("032710");
        for (int n : {1, 5, 20, 100}) {
            QTest::addRow("%d false starts", n) << start.repeated(n) << false << true;
        }
        QTest::newRow("100 false starts, the next read first") << start.repeated(100) << true << true;
        QTest::newRow("plausible short starts") << QByteArray::fromHex("0303ff027f55").repeated(20) << false << true;
        // Known at once to be no frame: nothing waits for the gap.
        QTest::newRow("impossible lengths")
            << QByteArray::fromHex("03ffff04ffffff0300fe0200").repeated(20) << false << false;
    }
    void falseStartsCostOneGap()
    {
        QFETCH(QByteArray, strays);
        QFETCH(bool, nextReadFirst);
        QFETCH(bool, waits);
        constexpr int gap = 400;
        ClockedPacket c(gap);
        // Strays and reply as a slow link brings them, 20 bytes every 10 ms.
        c.feed(strays + frameOf(patternPayload(518)), 20, 10);
        if (waits) {
            c.pass(gap - 11);
            QVERIFY(c.probe.received.isEmpty());
            c.clock += 1;
        }
        if (nextReadFirst) {
            c.packet.processData(frameOf("next"));
        } else {
            c.pass(0);
        }
        QList<QByteArray> expected{patternPayload(518)};
        if (nextReadFirst) {
            expected.append("next");
        }
        QCOMPARE(c.probe.received, expected);
    }

    // Frames whose reads end inside them, fed for ten gaps or more: each
    // read restarts the wait, so a frame taking many gaps to arrive is kept
    // whole, and frames in reads that also begin the next one all arrive.
    void framesSplitAcrossReadsForTenGaps_data()
    {
        QTest::addColumn<int>("payloadLen");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("readLen");
        QTest::addColumn<int>("msPerRead");
        QTest::newRow("4 KiB at 250 B/s in 20-byte pieces") << 4090 << 1 << 20 << 80;
        QTest::newRow("406 B at 250 B/s in 20-byte pieces") << 400 << 10 << 20 << 80;
        QTest::newRow("518 B at 1 kB/s, reads of 33") << 518 << 10 << 33 << 33;
        QTest::newRow("10 B frames, reads of 7 just under a gap apart") << 5 << 12 << 7 << 399;
        QTest::newRow("largest payload, reads of 1000 just under a gap apart") << 10000 << 1 << 1000 << 399;
    }
    void framesSplitAcrossReadsForTenGaps()
    {
        QFETCH(int, payloadLen);
        QFETCH(int, frames);
        QFETCH(int, readLen);
        QFETCH(int, msPerRead);
        constexpr int gap = 400;
        ClockedPacket c(gap);
        QByteArray stream;
        QList<QByteArray> expected;
        for (int i = 0; i < frames; i++) {
            QByteArray payload = patternPayload(payloadLen);
            payload[0] = char(i);
            expected.append(payload);
            stream += frameOf(payload);
        }
        c.feed(stream, readLen, msPerRead);
        QVERIFY2(c.clock >= 10 * gap, "the row is shorter than ten gaps");
        QCOMPARE(c.probe.received, expected);
    }

    // The gap is measured from the last read, not from the first byte of
    // the held frame; a gap of 0 waits for ever.
    void heldFrameGivenUpAfterItsGap_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<QList<int>>("pausesMs");
        QTest::addColumn<int>("expected");
        QTest::newRow("a pause just under the gap keeps it") << 400 << QList<int>{399, 399} << 2;
        QTest::newRow("a pause of one gap gives it up") << 400 << QList<int>{100, 400} << 1;
        QTest::newRow("no gap waits for ever") << 0 << QList<int>{100000, 100000} << 2;
    }
    void heldFrameGivenUpAfterItsGap()
    {
        QFETCH(int, gap);
        QFETCH(QList<int>, pausesMs);
        QFETCH(int, expected);
        ClockedPacket c(gap);
        // A frame in three reads with the pauses between, then one more.
        const QByteArray frame = frameOf(patternPayload(300));
        c.packet.processData(frame.left(100));
        for (int i = 0; i < 2; i++) {
            c.pass(pausesMs.at(i));
            c.packet.processData(frame.mid(100 + 100 * i, i == 0 ? 100 : -1));
        }
        // The end byte of a frame given up joins the next frame's start in
        // a false start of its own, which costs one more gap.
        c.packet.processData(frameOf("after"));
        c.pass(gap);
        QCOMPARE(c.probe.received.size(), expected);
        QCOMPARE(c.probe.received.last(), QByteArray("after"));
    }

    // A program kept from reading for longer than the gap (a busy machine)
    // finds the frame's last bytes waiting: read at the gap, or arriving
    // late in one read that completes the frame, they are not judged late.
    // A frame whose last bytes never come is still given up, a gap after
    // the late read.
    void lateReaderKeepsFramesThatCameInTime_data()
    {
        QTest::addColumn<bool>("pulledAtTheGap");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<QList<QByteArray>>("expected");
        const QByteArray payload = patternPayload(300);
        QTest::newRow("waiting in the link at the gap") << true << true << QList<QByteArray>{payload, "after"};
        QTest::newRow("one late read completes it") << false << true << QList<QByteArray>{payload, "after"};
        QTest::newRow("a late read that does not complete it") << false << false << QList<QByteArray>{"after"};
    }
    void lateReaderKeepsFramesThatCameInTime()
    {
        QFETCH(bool, pulledAtTheGap);
        QFETCH(bool, completes);
        QFETCH(QList<QByteArray>, expected);
        ClockedPacket c(400);
        const QByteArray frame = frameOf(patternPayload(300));
        const QByteArray rest = completes ? frame.mid(100) : frame.mid(100, 100);
        bool pulled = false;
        if (pulledAtTheGap) {
            c.packet.setBeforeGiveUp([&]() {
                if (!pulled) {
                    pulled = true;
                    c.packet.processData(rest);
                }
            });
        }
        c.packet.processData(frame.left(100));
        if (pulledAtTheGap) {
            c.pass(1000);
        } else {
            // The read comes before the gap's timer has had its turn.
            c.clock += 1000;
            c.packet.processData(rest);
        }
        c.packet.processData(frameOf("after"));
        c.pass(400);
        c.pass(400);
        QCOMPARE(c.probe.received, expected);
    }

    // A reply whose bytes all came less than a gap apart, behind a false
    // start or none, while the program was kept from reading for a while (a
    // busy machine): whether the rest comes in the late read, in two reads
    // (the second still in the link when the first is judged), by the pull
    // at the gap, or partly late and the last bytes a little later, the
    // reply and the frame after it are received.
    void lateReadLosesNothingInTime_data()
    {
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<QString>("how");
        const QList<QPair<const char *, QByteArray>> strays{{"no stray", QByteArray()},
                                                            {"03", QByteArray::fromHex("03")},
                                                            {"03 03 e8", QByteArray::fromHex("0303e8")},
                                                            {"03 27 10", QByteArray::fromHex("032710")}};
        const QList<QPair<const char *, int>> stalls{{"under the gap", 300}, {"just over", 401}, {"3 gaps", 1200}};
        for (const auto &stray : strays) {
            for (const auto &stall : stalls) {
                for (const char *how : {"one read", "split", "pulled by the timer", "still arriving"}) {
                    QTest::addRow("%s, %s, %s", stray.first, stall.first, how)
                        << stray.second << stall.second << QString::fromLatin1(how);
                }
            }
        }
    }
    void lateReadLosesNothingInTime()
    {
        QFETCH(QByteArray, stray);
        QFETCH(int, stallMs);
        QFETCH(QString, how);
        constexpr int gap = 400;
        ClockedPacket c(gap);
        // What reached the link and the program has not read yet.
        QByteArray waiting;
        auto readLink = [&]() {
            if (!waiting.isEmpty()) {
                const QByteArray bytes = waiting;
                waiting.clear();
                c.packet.processData(bytes);
            }
        };
        c.packet.setBeforeGiveUp(readLink);
        const QByteArray payload = patternPayload(40);
        const QByteArray reply = frameOf(payload);
        c.packet.processData(stray + reply.left(20));
        const QByteArray rest = reply.mid(20) + frameOf("next");
        c.clock += stallMs;
        if (how == QLatin1String("one read")) {
            c.packet.processData(rest);
        } else if (how == QLatin1String("split")) {
            waiting = rest.mid(10);
            c.packet.processData(rest.left(10));
            readLink();
        } else if (how == QLatin1String("pulled by the timer")) {
            waiting = rest;
            c.packet.checkGap();
            readLink();
        } else {
            c.packet.processData(rest.left(10));
            c.clock += gap - 100;
            c.packet.processData(rest.mid(10));
        }
        const QList<QByteArray> expected{payload, "next"};
        // Judged after the gap, with the rest in hand: a false start is given
        // up at once for the whole frame behind it.
        if (stallMs >= gap && how != QLatin1String("still arriving")) {
            QCOMPARE(c.probe.received, expected);
        }
        // What is still held waits out its gap by itself.
        c.pass(gap);
        c.pass(gap);
        QCOMPARE(c.probe.received, expected);
    }

    // Left to its own timer, the decoder gives up what it holds by itself.
    void gapTimerGivesUpByItself()
    {
        Packet p;
        p.setGapTime(30);
        PacketProbe probe(&p);
        p.processData(QByteArray::fromHex("032710") + frameOf("one"));
        QTRY_COMPARE_WITH_TIMEOUT(probe.received, QList<QByteArray>{"one"}, 5000);
    }

    void receiverMayFeedAgain()
    {
        Packet p;
        QList<QByteArray> got;
        connect(&p, &Packet::packetReceived, this, [&](QByteArray &payload) {
            got.append(payload);
            if (payload == "one") {
                p.processData(frameOf("nested"));
            }
        });
        p.processData(frameOf("one") + frameOf("two"));
        QCOMPARE(got, (QList<QByteArray>{"one", "nested", "two"}));
    }
};

QTEST_GUILESS_MAIN(TestPacket)
#include "tst_packet.moc"
