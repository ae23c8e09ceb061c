/*
 * Checks heatshrink compression from both ends: data packed by the encoder must come back
 * unchanged, and streams written out bit by bit must decode to known bytes. The helpers make
 * repeatable input, turn '0' and '1' text into stream bytes, and work out independently how small
 * a full search would get. Decoding is tried through the codec, the one-call decoder and the
 * byte-by-byte decoder, whose results have to agree. Refused streams must give an empty result
 * from the codec and a precise status from the decoder. The last test feeds encoder and decoder in
 * uneven pieces and expects the one-call result.
 */
#include "heatshrinkcodec.h"
#include "heatshrinkdecoder.h"
#include "heatshrinkencoder.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

namespace {

// Packs a string of '0' and '1' (other characters ignored) into bytes, most
// significant bit first, zero-padding the last byte.
QByteArray bits(const char *text)
{
    QByteArray out;
    int count = 0;
    quint8 cur = 0;
    for (const char *p = text; *p; ++p) {
        if (*p != '0' && *p != '1') {
            continue;
        }
        // Earlier bits move up as new ones come in, so the first character ends as the top bit of
        // its byte.
        cur = quint8((cur << 1) | (*p == '1'));
        if (++count == 8) {
            out.append(char(cur));
            cur = 0;
            count = 0;
        }
    }
    // Nine bits "1 01100001" give B0, and the one left over is shifted up by seven to give 80.
    // With a multiple of eight bits nothing is left and no padding byte is added.
    if (count > 0) {
        out.append(char(cur << (8 - count)));
    }
    return out;
}

// A kind that no branch names keeps the zeros of the initial fill, which is how "zeros" works.
QByteArray makeData(const QString &kind, int size)
{
    // The seed depends on the size alone, so a row that fails gets the same bytes on the next run.
    QRandomGenerator rng(quint32(size) * 7919u + 17u);
    QByteArray d(size, '\0');
    if (kind == "random") {
        for (int i = 0; i < size; ++i) {
            d[i] = char(rng.bounded(256));
        }
    } else if (kind == "repetitive") {
        static const char pattern[] = "Fernwick motor controller firmware ";
        for (int i = 0; i < size; ++i) {
            // sizeof counts the closing null of the literal; taking one off keeps it out of the
            // data and makes the period equal to the visible text.
            d[i] = pattern[i % (sizeof(pattern) - 1)];
        }
    } else if (kind == "firmware-like") {
        // Code-like words with repeats at every distance, and erased flash.
        for (int i = 0; i < size; ++i) {
            // Of each five 4096-byte blocks the last is filled with FF, first at 16384 to 20479,
            // so a 16384-byte sample has no such block.
            if ((i / 4096) % 5 == 4) {
                d[i] = char(0xFF);
            } else if (rng.bounded(4) == 0 && i >= 8192) {
                // The distance is 1 to 8191, inside the window. The test for i >= 8192 keeps the
                // index from going negative: at i = 8192 the farthest source is byte 1.
                d[i] = d[i - 1 - int(rng.bounded(8191))];
            } else {
                d[i] = char(rng.bounded(16) * 16 + (i & 3));
            }
        }
    }
    return d;
}

// Bytes of the stream that a greedy encoder makes when it compares every
// position of the window for the longest match: the size any encoder that
// searches fully reaches.
qsizetype exhaustiveGreedySize(const QByteArray &d)
{
    const auto *p = reinterpret_cast<const quint8 *>(d.constData());
    const qsizetype n = d.size();
    qint64 bitCount = 0;
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype maxLen = qMin<qsizetype>(32, n - pos);
        qsizetype best = 0;
        // Distances stop at the start of the data, so the count makes no use of the zeros a
        // decoder's window begins with. The search ends early once a match has the full length,
        // since no other can beat it.
        for (qsizetype dist = 1; dist <= qMin<qsizetype>(8192, pos) && best < maxLen; ++dist) {
            qsizetype len = 0;
            // The source may run on into the bytes being matched: in a run of one letter, distance
            // 1 matches up to 32 bytes, as a decoder copying byte by byte would rebuild them.
            while (len < maxLen && p[pos - dist + len] == p[pos + len]) {
                ++len;
            }
            best = qMax(best, len);
        }
        // A copy costs 19 bits: a flag, 13 of distance and 5 of length. Two literals cost 18, so a
        // copy pays only from three bytes, where literals cost 27.
        if (best >= 3) {
            bitCount += 19;
            pos += best;
        } else {
            bitCount += 9;
            ++pos;
        }
    }
    return qsizetype((bitCount + 7) / 8);
}

// Feeds the streaming decoder one byte at a time, polling in small pieces.
QByteArray streamDecode(const QByteArray &stream, HeatshrinkDecoder::Status &status)
{
    HeatshrinkDecoder dec;
    QByteArray out;
    uint8_t buf[7];
    std::size_t written = 0;
    const auto *p = reinterpret_cast<const uint8_t *>(stream.constData());
    // The loop takes one step more than there are bytes; that last step calls finish() instead of
    // sink() and then drains what is still to come.
    for (qsizetype i = 0; i <= stream.size(); ++i) {
        if (i < stream.size()) {
            dec.sink(p + i, 1);
        } else {
            dec.finish();
        }
        // The output is emptied before the next byte goes in. A copy can be 32 bytes long and the
        // buffer holds 7, so one copy has to survive several polls. The written bytes are kept
        // even when poll() returns false.
        bool more = true;
        while (more) {
            more = dec.poll(buf, sizeof(buf), written);
            out.append(reinterpret_cast<const char *>(buf), qsizetype(written));
        }
    }
    // The status is read only after finish() and the last poll, since a cut-off stream cannot be
    // told from an unfinished one before that.
    status = dec.status();
    return out;
}

} // namespace

class TestHeatshrink : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        // The small sizes sit around the longest copy, 32, and the window, 8192, where an error of
        // one would show.
        const QList<int> sizes = {0, 1, 2, 3, 4, 31, 32, 33, 8191, 8192, 8193, 70000, 393209};
        for (const QString kind : {"random", "repetitive", "zeros", "firmware-like"}) {
            for (int size : sizes) {
                QTest::addRow("%s %d", qPrintable(kind), size) << kind << size;
            }
        }
    }

    void roundTrip()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        const QByteArray data = makeData(kind, size);

        HeatshrinkCodec codec;
        // The bound rounds up to whole bytes: one byte may take 2, and empty input must pack to
        // nothing, since (0 + 7) / 8 is 0.
        const QByteArray packed = codec.encode(data);
        // Never worse than 9 bits a byte, the literal cost.
        QVERIFY(packed.size() <= (size * 9 + 7) / 8);
        // Only periodic data can be held to this. 8192 zeros need one literal and 256 copies, 4873
        // bits or 610 bytes, far under the 4096 allowed.
        if ((kind == "repetitive" || kind == "zeros") && size >= 8192) {
            QVERIFY2(packed.size() < size / 2, qPrintable(QString::number(packed.size())));
        }
        // For size 0 an empty result is the right one, so only the flag tells success from
        // refusal.
        bool ok = false;
        QCOMPARE(codec.decode(packed, &ok), data);
        QVERIFY(ok);

        std::vector<uint8_t> direct;
        QCOMPARE(HeatshrinkDecoder::decode(reinterpret_cast<const uint8_t *>(packed.constData()),
                                           std::size_t(packed.size()), direct),
                 HeatshrinkDecoder::Status::Ok);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(direct.data()), qsizetype(direct.size())), data);
    }

    // The exact bit layout, since a board's own decoder reads it.
    void streamLayout_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("one literal") << QByteArray("a") << bits("1 01100001");
        QTest::newRow("two literals") << QByteArray("ab") << bits("1 01100001 1 01100010");
        // The fields hold distance and length less one: 0 means one byte back and 01000 means nine
        // bytes, so the copy reads letters it has just written.
        QTest::newRow("run of one byte") << QByteArray(10, 'a') << bits("1 01100001  0 0000000000000 01000");
        QTest::newRow("period three") << QByteArray("abcabcabc")
                                      << bits("1 01100001 1 01100010 1 01100011  0 0000000000010 00101");
        // 11111 is length 32, the most one copy can hold, so 33 equal bytes are one literal and
        // one copy.
        QTest::newRow("longest copy") << QByteArray(33, 'z') << bits("1 01111010  0 0000000000000 11111");
    }

    void streamLayout()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, stream);
        HeatshrinkCodec codec;
        // The padding is compared too: 28 bits must come out as four bytes with four zero bits at
        // the end. Hex keeps a mismatch readable.
        QCOMPARE(codec.encode(plain).toHex(), stream.toHex());
        bool ok = false;
        QCOMPARE(codec.decode(stream, &ok), plain);
        QVERIFY(ok);
    }

    // Streams as other encoders write them: their window starts as zeros, so
    // a reference may reach before the first byte and reads zeros there.
    void decodesStreams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("plain");
        // 000120 reads as flag 0, thirteen zero bits for distance 1, then 01001 for length 10; the
        // five bits left are padding.
        QTest::newRow("ten zeros from the window") << QByteArray::fromHex("000120") << QByteArray(10, '\0');
        QTest::newRow("ten A") << QByteArray::fromHex("a0800080") << QByteArray(10, 'A');
        QTest::newRow("one zero from the window") << bits("0 0000000000000 00000") << QByteArray(1, '\0');
        QTest::newRow("farthest reach from the window") << bits("0 1111111111111 11111") << QByteArray(32, '\0');
        QTest::newRow("reference past output") << bits("1 01100001  0 0000000000001 00000") << QByteArray("a\0", 2);
        // Distance 3 with one byte written starts two places before the output: zero, zero, x, and
        // then the first of the zeros just copied.
        QTest::newRow("reference across the start")
            << bits("1 01111000  0 0000000000010 00011") << QByteArray("x\0\0x\0", 5);
        QTest::newRow("zeros then literal then copy")
            << bits("0 0000000000000 00001  1 01000010  0 0000000000010 00010") << QByteArray("\0\0B\0\0B", 6);
    }

    void decodesStreams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, plain);
        bool ok = false;
        QCOMPARE(HeatshrinkCodec().decode(stream, &ok), plain);
        QVERIFY(ok);
        std::vector<uint8_t> direct;
        QCOMPARE(HeatshrinkDecoder::decode(reinterpret_cast<const uint8_t *>(stream.constData()),
                                           std::size_t(stream.size()), direct),
                 HeatshrinkDecoder::Status::Ok);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(direct.data()), qsizetype(direct.size())), plain);
        // Starting from a status the stream should not give, the check fails if streamDecode
        // leaves it untouched.
        auto status = HeatshrinkDecoder::Status::TooLarge;
        QCOMPARE(streamDecode(stream, status), plain);
        QCOMPARE(status, HeatshrinkDecoder::Status::Ok);
    }

    void farthestReference()
    {
        // A copy from exactly 8192 bytes back, written by hand.
        QByteArray plain = makeData("random", 8192);
        // The repeated five bytes lie exactly 8192 after their first copy, the farthest distance
        // thirteen bits can express.
        plain += plain.left(5);
        QByteArray bitText;
        for (int i = 0; i < 8192; ++i) {
            bitText += '1';
            for (int b = 7; b >= 0; --b) {
                bitText += ((quint8(plain[i]) >> b) & 1) ? '1' : '0';
            }
        }
        // Thirteen ones are 8191, so distance 8192, and 00100 is length 5.
        bitText += "0"
                   "1111111111111"
                   "00100";
        bool ok = false;
        HeatshrinkCodec codec;
        QCOMPARE(codec.decode(bits(bitText.constData()), &ok), plain);
        QVERIFY(ok);
        // Here the encoder chooses its own way to write the tail; only the round trip matters.
        QCOMPARE(codec.decode(codec.encode(plain), &ok), plain);
    }

    void refusesBadStreams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("status");
        const int truncated = int(HeatshrinkDecoder::Status::Truncated);
        QTest::newRow("literal cut short") << bits("1 01100001").left(1) << truncated;
        // Three bytes hold the literal's 9 bits and 15 of the reference's 19. Those 15 are zeros,
        // yet too many to pass as padding, which is at most seven bits.
        QTest::newRow("reference cut short") << bits("1 01100001  0 0000000000000 01000").left(3) << truncated;
        QTest::newRow("window reference cut short") << QByteArray::fromHex("0001") << truncated;
        // The bit after the literal is a 1, so it opens another literal with only six bits behind
        // it.
        QTest::newRow("non-zero padding") << bits("1 01100001 1") << truncated;
        // The stream already ends in four zero bits; the extra byte makes twelve, more than
        // filling up a byte can need.
        QTest::newRow("a full byte of padding") << QByteArray::fromHex("a0800080") + QByteArray(1, '\0') << truncated;
    }

    void refusesBadStreams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, status);
        std::vector<uint8_t> out;
        QCOMPARE(int(HeatshrinkDecoder::decode(reinterpret_cast<const uint8_t *>(stream.constData()),
                                               std::size_t(stream.size()), out)),
                 status);
        // The flag starts true, and the streamed status below starts as Ok, so a decoder that
        // reports nothing fails the test.
        bool ok = true;
        HeatshrinkCodec codec;
        QVERIFY(codec.decode(stream, &ok).isEmpty());
        QVERIFY(!ok);
        auto streamed = HeatshrinkDecoder::Status::Ok;
        streamDecode(stream, streamed);
        QCOMPARE(int(streamed), status);
    }

    void outputLimit()
    {
        // 4 KiB of zeros packs to a few hundred bytes; the limit stops it
        // mid-copy, one byte short.
        const QByteArray packed = HeatshrinkCodec().encode(QByteArray(4096, '\0'));
        HeatshrinkCodec codec;
        codec.setMaxOutput(4095);
        bool ok = true;
        QVERIFY(codec.decode(packed, &ok).isEmpty());
        QVERIFY(!ok);
        // The codec that has just refused is used again, so a refusal must leave nothing behind. A
        // result exactly as long as the limit is allowed.
        codec.setMaxOutput(4096);
        QCOMPARE(codec.decode(packed, &ok).size(), 4096);
        QVERIFY(ok);

        // A stream of maximal copies expands 32 bytes per 19 bits: the default
        // limit must stop it long before memory runs out.
        QByteArray bombBits = "1 00000000";
        // The copies would expand to 3,200,000 bytes from about 237,500, three times the limit
        // passed below.
        for (int i = 0; i < 100000; ++i) {
            bombBits += " 0 0000000000000 11111";
        }
        const QByteArray bomb = bits(bombBits.constData());
        std::vector<uint8_t> out;
        const auto status = HeatshrinkDecoder::decode(reinterpret_cast<const uint8_t *>(bomb.constData()),
                                                      std::size_t(bomb.size()), out, 1024 * 1024);
        QCOMPARE(status, HeatshrinkDecoder::Status::TooLarge);
        // A refused decode may leave partial output here, but not more than the limit.
        QVERIFY(out.size() <= 1024 * 1024);

        // The same from the zero window alone, without a first literal.
        QByteArray windowBits;
        for (int i = 0; i < 100000; ++i) {
            windowBits += " 0 1111111111111 11111";
        }
        const QByteArray windowBomb = bits(windowBits.constData());
        codec.setMaxOutput(1024 * 1024);
        QVERIFY(codec.decode(windowBomb, &ok).isEmpty());
        QVERIFY(!ok);
        // 4 MiB is above the 3,200,000 bytes of 100,000 copies, so the stream refused above is now
        // valid and must decode in full.
        codec.setMaxOutput(4 * 1024 * 1024);
        QCOMPARE(codec.decode(windowBomb, &ok), QByteArray(3200000, '\0'));
        QVERIFY(ok);
    }

    void garbageNeverCrashes()
    {
        QRandomGenerator rng(12345);
        HeatshrinkCodec codec;
        codec.setMaxOutput(65536);
        for (int round = 0; round < 2000; ++round) {
            QByteArray junk(int(rng.bounded(200)), '\0');
            for (char &c : junk) {
                c = char(rng.bounded(256));
            }
            bool ok = false;
            const QByteArray out = codec.decode(junk, &ok);
            QVERIFY(out.size() <= 65536);
            // Random bytes can happen to form a valid stream, so success is allowed; only a
            // refusal must come with no data.
            if (!ok) {
                QVERIFY(out.isEmpty());
            }
        }
    }

    // The longest match is found however many shorter ones lie nearer.
    void sizeOfAFullSearch_data()
    {
        QTest::addColumn<QByteArray>("data");
        QRandomGenerator rng(11);
        // Two letters: every three-byte start recurs hundreds of times in
        // the window, and only a full search finds the long repeat.
        auto letters = [&rng](int count) {
            QByteArray out;
            for (int i = 0; i < count; ++i) {
                out.append(char('a' + rng.bounded(2)));
            }
            return out;
        };
        const QByteArray part = letters(2400);
        // The second part begins 5400 bytes after the first, within the window, so its 2400 bytes
        // can go as 75 copies of 32.
        const QByteArray deep = part + letters(3000) + part;
        QTest::newRow("long match behind many short ones") << deep;
        QTest::newRow("firmware-like") << makeData("firmware-like", 16384);
        QTest::newRow("repetitive") << makeData("repetitive", 9000);
        QByteArray text;
        static const char *words[] = {"motor ", "current ", "the ", "duty ", "cycle ", "limit ", "erpm ", "fault "};
        while (text.size() < 12000) {
            text += words[rng.bounded(8)];
        }
        QTest::newRow("text of few words") << text;
    }

    void sizeOfAFullSearch()
    {
        QFETCH(QByteArray, data);
        HeatshrinkCodec codec;
        const QByteArray packed = codec.encode(data);
        const qsizetype full = exhaustiveGreedySize(data);
        // The packed size may exceed the full search by half a percent: against 2000 bytes, 2010
        // pass and 2011 fail.
        QVERIFY2(packed.size() * 1000 <= full * 1005,
                 qPrintable(QStringLiteral("%1 bytes against %2").arg(packed.size()).arg(full)));
        bool ok = false;
        QCOMPARE(codec.decode(packed, &ok), data);
        QVERIFY(ok);
    }

    void streamingPollMatchesOneShot()
    {
        const QByteArray data = makeData("firmware-like", 20000);
        HeatshrinkEncoder enc;
        enc.reset();
        QByteArray packed;
        const auto *src = reinterpret_cast<const uint8_t *>(data.constData());
        // Both pieces must be taken whole, 20000 bytes in all, with no poll between them.
        QCOMPARE(enc.sink(src, 7000), std::size_t(7000));
        QCOMPARE(enc.sink(src + 7000, 13000), std::size_t(13000));
        enc.finish();
        uint8_t buf[5];
        std::size_t written = 0;
        bool more = true;
        while (more) {
            more = enc.poll(buf, sizeof(buf), written);
            packed.append(reinterpret_cast<const char *>(buf), qsizetype(written));
        }
        QCOMPARE(packed, HeatshrinkCodec().encode(data));

        HeatshrinkDecoder dec;
        QByteArray out;
        const auto *p = reinterpret_cast<const uint8_t *>(packed.constData());
        for (qsizetype i = 0; i < packed.size(); i += 3) {
            dec.sink(p + i, std::size_t(qMin<qsizetype>(3, packed.size() - i)));
            // Polling at least once per piece and until poll() says no keeps output from piling up
            // before the next sink().
            do {
                more = dec.poll(buf, sizeof(buf), written);
                out.append(reinterpret_cast<const char *>(buf), qsizetype(written));
            } while (more);
        }
        dec.finish();
        do {
            more = dec.poll(buf, sizeof(buf), written);
            out.append(reinterpret_cast<const char *>(buf), qsizetype(written));
        } while (more);
        QCOMPARE(dec.status(), HeatshrinkDecoder::Status::Ok);
        QCOMPARE(out, data);
    }
};

QTEST_GUILESS_MAIN(TestHeatshrink)
#include "tst_heatshrink.moc"
