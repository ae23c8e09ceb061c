/*
 * Checks packing and unpacking of firmware images, whose six-byte header holds a four-byte length
 * word and a two-byte CRC, both high byte first. The expected headers are built by local helpers,
 * so the packer is not measured against its own arithmetic. Generated images go through
 * packFirmwareImage and removeFirmwareHeader, and packing the result again must give identical
 * bytes. Handmade inputs then cover refusals, damaged compressed streams and headers that disagree
 * with their data.
 */
#include "firmwareimage.h"
#include "heatshrinkcodec.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

namespace {

// CRC-16/XMODEM written out bit by bit, independent of the frame codec.
quint16 xmodem(const QByteArray &d)
{
    quint16 crc = 0;
    for (char c : d) {
        crc ^= quint16(quint8(c) << 8);
        for (int i = 0; i < 8; ++i) {
            // A set top bit is shifted out and folds the polynomial in: 0x8000 becomes 0x11021
            // before the cast cuts it to 0x1021. Without the cast the carried bit would stay in
            // the int result.
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
        }
    }
    return crc;
}

QByteArray header(quint32 word, quint16 crc)
{
    QByteArray h;
    // The shifts run from the high byte down and char() keeps the low eight bits, so a word of
    // 1000 gives 00 00 03 E8.
    for (int shift : {24, 16, 8, 0}) {
        h.append(char(word >> shift));
    }
    h.append(char(crc >> 8));
    h.append(char(crc));
    return h;
}

QByteArray randomBytes(int size, quint32 seed)
{
    // A fixed seed gives the same bytes on each run, so a failing row can be repeated.
    QRandomGenerator rng(seed);
    QByteArray d(size, '\0');
    for (char &c : d) {
        c = char(rng.bounded(256));
    }
    return d;
}

// Compressible, like code with erased pages.
QByteArray firmwareLike(int size)
{
    QByteArray d(size, '\0');
    const QByteArray words = randomBytes(4096, 7);
    for (int i = 0; i < size; ++i) {
        // Each third block of 8192 bytes is erased: offset 20000 lies in block 2 and gives 0xFF.
        // Elsewhere % binds before ^, so offset 100 reads index 700 ^ 4 = 696. The XOR changes
        // only the low four bits, which keeps the index below 4096.
        d[i] = (i / 8192) % 3 == 2 ? char(0xFF) : words[(i * 7) % 4096 ^ (i & 15)];
    }
    return d;
}

} // namespace

class TestFirmwareImage : public QObject
{
    Q_OBJECT

private slots:
    // The other tests build their expected headers with xmodem(), so it is first tied to the known
    // check value of this CRC.
    void crcIsXmodem() { QCOMPARE(xmodem("123456789"), quint16(0x31C3)); }

    void plainHeaderBytes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<quint32>("word");
        QTest::newRow("small") << 1000 << 0x000003E8u;
        // Plain packing covers two separate ranges: sizes up to 393208, and again from 700000 to
        // 8000000. The sizes in between are compressed, so these rows sit on the edges of both
        // ranges.
        QTest::newRow("bootloader limit") << 393208 << 0x0005FFF8u;
        QTest::newRow("large plain from 700000") << 700000 << 0x000AAE60u;
        QTest::newRow("largest accepted") << 8000000 << 0x007A1200u;
    }

    void plainHeaderBytes()
    {
        QFETCH(int, size);
        QFETCH(quint32, word);
        const QByteArray image = randomBytes(size, quint32(size));
        QByteArray packed;
        QCOMPARE(FirmwareImage::packFirmwareImage(image, packed), FirmwareImage::FwPackResult::Plain);
        QCOMPARE(packed.left(6).toHex(), header(word, xmodem(image)).toHex());
        QCOMPARE(packed.mid(6), image);
        QCOMPARE(FirmwareImage::removeFirmwareHeader(packed), image);
        // Packing again after unpacking gives the same file.
        QByteArray again;
        FirmwareImage::packFirmwareImage(FirmwareImage::removeFirmwareHeader(packed), again);
        QCOMPARE(again, packed);
    }

    void compressedHeaderBytes_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("one over the limit") << 393209;
        QTest::newRow("largest compressed") << 699999;
    }

    void compressedHeaderBytes()
    {
        QFETCH(int, size);
        // Random bytes would not shrink enough here: refusals() shows 400000 of them being turned
        // down. The repeating, partly erased pattern is what lets the payload fit.
        const QByteArray image = firmwareLike(size);
        QByteArray packed;
        QCOMPARE(FirmwareImage::packFirmwareImage(image, packed), FirmwareImage::FwPackResult::Compressed);
        const QByteArray payload = packed.mid(6);
        // The compressed payload has to fit the same 393208 bytes that bound a small plain image.
        QVERIFY(payload.size() <= 393208);
        // The CRC covers the compressed bytes, the length word carries the marker.
        QCOMPARE(packed.left(6).toHex(), header(0xCC000000u | quint32(payload.size()), xmodem(payload)).toHex());
        QCOMPARE(HeatshrinkCodec().decode(payload), image);
        // Starts as false, so the check below passes only if the call itself sets it to true.
        bool ok = false;
        QCOMPARE(FirmwareImage::removeFirmwareHeader(packed, &ok), image);
        QVERIFY(ok);
        QByteArray again;
        FirmwareImage::packFirmwareImage(FirmwareImage::removeFirmwareHeader(packed), again);
        QCOMPARE(again, packed);
    }

    void refusals()
    {
        // The old content shows that a refusal empties the output instead of leaving the previous
        // image in it. The 400000 random bytes fall in the compressed range but cannot be shrunk
        // below the limit.
        QByteArray packed = "stale";
        QCOMPARE(FirmwareImage::packFirmwareImage(randomBytes(400000, 3), packed),
                 FirmwareImage::FwPackResult::TooLargeAfterCompression);
        QVERIFY(packed.isEmpty());
        QCOMPARE(FirmwareImage::packFirmwareImage(QByteArray(8000001, '\0'), packed),
                 FirmwareImage::FwPackResult::TooLarge);
        QVERIFY(packed.isEmpty());
    }

    void removeHeader_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("ok");

        const QByteArray body = "firmware body";
        // The CRC of no data is 0, so this header does match, yet with nothing behind it the six
        // bytes come back unchanged.
        QTest::newRow("six bytes stay, even with a matching CRC") << header(0, 0) << header(0, 0) << true;
        QTest::newRow("seven bytes with a matching CRC give the last")
            << header(1, xmodem("Z")) + "Z" << QByteArray("Z") << true;
        QTest::newRow("length word is not compared") << header(12345, xmodem(body)) + body << body << true;
        // The length of 13 is right and only one CRC bit is flipped. The input is then taken as a
        // bare image and returned whole, with ok still true, because a missing header is not an
        // error.
        QTest::newRow("wrong CRC means no header")
            << header(13, quint16(xmodem(body) ^ 1)) + body << header(13, quint16(xmodem(body) ^ 1)) + body << true;
        QTest::newRow("empty") << QByteArray() << QByteArray() << true;
        const QByteArray badStream = QByteArray::fromHex("00000000"); // a reference before the start
        QTest::newRow("damaged compressed image")
            << header(0xCC000004u, xmodem(badStream)) + badStream << QByteArray() << false;
        // The CRC is computed over the three bytes that remain, so the header check passes and the
        // failure has to come from the decoder.
        const QByteArray cut = HeatshrinkCodec().encode("abcdefghij").left(3);
        QTest::newRow("compressed image cut short") << header(0xCC000003u, xmodem(cut)) + cut << QByteArray() << false;
    }

    void removeHeader()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QFETCH(bool, ok);
        // Begins as the opposite of the expected value, so a call that never writes the flag fails
        // the row.
        bool decoded = !ok;
        QCOMPARE(FirmwareImage::removeFirmwareHeader(input, &decoded), expected);
        QCOMPARE(decoded, ok);
    }

    void compressedImageMayNotUnpackPastTheLargestImage()
    {
        // Maximal copies of one zero byte: unpacks to far more than 8000000 bytes.
        HeatshrinkCodec codec;
        // One byte more than the largest image. Length word and CRC are both correct for the
        // stream, which leaves the unpacked size as the reason to refuse it.
        const QByteArray stream = codec.encode(QByteArray(FirmwareImage::kFwMaxImageSize + 1, '\0'));
        bool ok = true;
        QVERIFY(FirmwareImage::removeFirmwareHeader(
                    header(0xCC000000u | quint32(stream.size()), xmodem(stream)) + stream, &ok)
                    .isEmpty());
        QVERIFY(!ok);
    }
    void headerContradictingItsData_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("contradicts");

        const QByteArray body = "firmware body";
        QByteArray packed;
        FirmwareImage::packFirmwareImage(body, packed);
        const QByteArray stream = HeatshrinkCodec().encode(body);
        QTest::newRow("packed plain image") << packed << false;
        QTest::newRow("packed compressed image")
            << header(0xCC000000u | quint32(stream.size()), xmodem(stream)) + stream << false;
        // removeFirmwareHeader accepts this same input, since it does not compare the length word.
        // headerContradictsData is the call that reports 12345 against 13 bytes of data.
        QTest::newRow("length word longer than the data") << header(12345, xmodem(body)) + body << true;
        QTest::newRow("compressed length shorter than the data")
            << header(0xCC000001u, xmodem(stream)) + stream << true;
        // The length is wrong here too, but without a matching CRC the first six bytes do not
        // count as a header, so nothing can contradict the data.
        QTest::newRow("no header: the CRC does not match") << header(12345, quint16(xmodem(body) ^ 1)) + body << false;
        QTest::newRow("six bytes") << header(0, 0) << false;
    }

    void headerContradictingItsData()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, contradicts);
        QCOMPARE(FirmwareImage::headerContradictsData(input), contradicts);
    }
};

// Runs with a core application only, as nothing here needs a GUI. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFirmwareImage)
#include "tst_firmwareimage.moc"
