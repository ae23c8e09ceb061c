/*
 * Checks the two halves of fetching a picture without any connection: CameraWire turns requests
 * into bytes and replies into structs, and CameraFrameAssembler joins the pieces. A picture reply
 * brings the frame number, the total size and the first bytes; the rest is split into chunks of
 * 480 bytes that are asked for by offset. The assembler tests build reply structs directly, so
 * they do not depend on the parser.
 */
#include "cameraframeassembler.h"
#include "camerawire.h"

#include <QtTest/QtTest>

namespace {

CameraPictureReply pictureReply(quint32 frameId, quint32 total, int firstLen, int status = 0)
{
    CameraPictureReply r;
    r.status = status;
    r.frameId = frameId;
    r.total = total;
    r.data = QByteArray(firstLen, 'a');
    return r;
}

// Leaves status at its default, which addChunk accepts; a test that wants a failed chunk sets it
// afterwards.
CameraChunkReply chunkReply(quint32 frameId, quint32 offset, int len, char fill = 'b')
{
    CameraChunkReply r;
    r.frameId = frameId;
    r.offset = offset;
    r.data = QByteArray(len, fill);
    return r;
}

// Start marker, 40 filler bytes, end marker, then the given number of bytes after it. The filler
// holds no 0xff, so it cannot form a marker by chance.
QByteArray jpegLike(int tail)
{
    return QByteArray::fromHex("ffd8") + QByteArray(40, 'x') + QByteArray::fromHex("ffd9") + QByteArray(tail, 'p');
}

}

// The camera messages byte for byte, and picture assembly from its pieces.
class TestCameraWire : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("expected");
        // The bytes are a8, the kind 01, the quality, four bytes of number with the highest first,
        // then the size name in ASCII closed by a zero byte. Quality is held to 1 to 100, so 250
        // goes out as 0x64.
        QTest::newRow("picture, quality 0 sent as 1")
            << CameraWire::pictureRequest(0, 0x01020304, QStringLiteral("qvga"))
            << QByteArray::fromHex("a80101010203047176676100");
        QTest::newRow("picture, quality 250 sent as 100") << CameraWire::pictureRequest(250, 7, QStringLiteral("vga"))
                                                          << QByteArray::fromHex("a801640000000776676100");
        QTest::newRow("picture, quality 60") << CameraWire::pictureRequest(60, 0, QStringLiteral("hvga"))
                                             << QByteArray::fromHex("a8013c000000006876676100");
        // Frame number, offset 580 = 0x244 in four bytes, and length 480 = 0x1e0 in two.
        QTest::newRow("chunk") << CameraWire::chunkRequest(0xa0b0c0d0, 580, 480)
                               << QByteArray::fromHex("a802a0b0c0d00000024401e0");
        QTest::newRow("stop") << CameraWire::stopRequest() << QByteArray::fromHex("a803");
    }

    void requests()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, expected);
        QCOMPARE(payload.toHex(), expected.toHex());
    }

    void replies()
    {
        // The header is 2 + 1 + 4 + 4 + 2 + 2 + 2 = 17 bytes: marker and kind, status, frame
        // number, total 0x3e8 = 1000, age 0x64 = 100 ms, and two fields not checked here. The
        // picture bytes follow.
        const QByteArray picture = QByteArray::fromHex("a801"
                                                       "00"
                                                       "00000005"
                                                       "000003e8"
                                                       "0064"
                                                       "1111"
                                                       "2222"
                                                       "ffd8aa");
        QCOMPARE(CameraWire::replyKind(picture), 1);
        CameraPictureReply p;
        QVERIFY(CameraWire::parsePictureReply(picture, p));
        QCOMPARE(p.status, 0);
        QCOMPARE(p.frameId, 5u);
        QCOMPARE(p.total, 1000u);
        QCOMPARE(p.ageMs, 100);
        QCOMPARE(p.data, QByteArray::fromHex("ffd8aa"));
        QVERIFY(!CameraWire::parsePictureReply(picture.left(16), p));
        // A bare header is a valid reply without data. The struct is used again, so the three
        // bytes from the first parse must be gone.
        QVERIFY(CameraWire::parsePictureReply(picture.left(17), p));
        QVERIFY(p.data.isEmpty());

        // The header here is 11 bytes, so 10 are refused below. A status other than 0 still
        // parses; acting on it is left to the caller.
        const QByteArray chunk = QByteArray::fromHex("a802"
                                                     "09"
                                                     "00000005"
                                                     "00000244"
                                                     "beef");
        CameraChunkReply c;
        QVERIFY(CameraWire::parseChunkReply(chunk, c));
        QCOMPARE(c.status, 9);
        QCOMPARE(c.offset, 580u);
        QCOMPARE(c.data, QByteArray::fromHex("beef"));
        QVERIFY(!CameraWire::parseChunkReply(chunk.left(10), c));
        // Each parser refuses the other kind, even though the reply is long enough for it.
        QVERIFY(!CameraWire::parseChunkReply(picture, c));
        QVERIFY(!CameraWire::parsePictureReply(chunk, p));

        QCOMPARE(CameraWire::replyKind(QByteArray::fromHex("a8")), -1);
        QCOMPARE(CameraWire::replyKind(QByteArray::fromHex("a701")), -1);
        // The kind is handed back as it stands, though no reply of kind 3 is parsed here.
        QCOMPARE(CameraWire::replyKind(QByteArray::fromHex("a803")), 3);
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("1") << 1 << "No camera answered on that board.";
        QTest::newRow("4") << 4 << "The camera cannot take pictures that size.";
        // Codes without a text of their own, here 5 and 200, fall back to one that names the
        // number.
        QTest::newRow("5") << 5 << "The camera refused (error 5).";
        QTest::newRow("7") << 7 << "The camera is busy with another picture.";
        QTest::newRow("9") << 9 << "The picture was replaced before it arrived.";
        QTest::newRow("200") << 200 << "The camera refused (error 200).";
    }

    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(CameraWire::errorText(code), text);
    }

    void looksLikeJpeg_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("expected");
        QTest::newRow("marker at the end") << jpegLike(0) << true;
        // The end marker has to begin within the last 16 bytes: 2 for itself and 14 after it still
        // pass, 15 do not.
        QTest::newRow("14 bytes after the marker") << jpegLike(14) << true;
        QTest::newRow("15 bytes after the marker") << jpegLike(15) << false;
        QTest::newRow("20 bytes after the marker") << jpegLike(20) << false;
        QTest::newRow("no start marker") << QByteArray::fromHex("00d8ffd9") << false;
        QTest::newRow("shortest") << QByteArray::fromHex("ffd8ffd9") << true;
        QTest::newRow("start marker only") << QByteArray::fromHex("ffd8ff") << false;
        // Here d9 follows d8, not ff, so the ff of the start marker must not count towards an end
        // marker.
        QTest::newRow("start marker is not the end") << QByteArray::fromHex("ffd8d900") << false;
    }

    void looksLikeJpeg()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, expected);
        QCOMPARE(CameraWire::looksLikeJpeg(bytes), expected);
    }

    void beginRefuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<quint32>("total");
        QTest::addColumn<int>("firstLen");
        // The u suffix matters: the value's type has to match the quint32 column.
        QTest::newRow("error status") << 4 << 1000u << 100;
        QTest::newRow("empty first piece") << 0 << 1000u << 0;
        QTest::newRow("no total") << 0 << 0u << 10;
        QTest::newRow("first piece beyond total") << 0 << 50u << 100;
        QTest::newRow("total above the cap") << 0 << CameraFrameAssembler::kMaxTotal + 1 << 100;
        // The largest 32-bit value would turn into -1 as a signed int and slip under a signed
        // limit check.
        QTest::newRow("total of 4 GiB") << 0 << 0xFFFFFFFFu << 100;
    }

    void beginRefuses()
    {
        QFETCH(int, status);
        QFETCH(quint32, total);
        QFETCH(int, firstLen);
        CameraFrameAssembler a;
        // A good picture goes in first, so that the checks below show a refused begin clearing the
        // old one instead of keeping it.
        QVERIFY(a.begin(pictureReply(1, 1000, 100)));
        QVERIFY(!a.begin(pictureReply(2, total, firstLen, status)));
        QCOMPARE(a.total(), 0u);
        QVERIFY(a.data().isEmpty());
        QVERIFY(!a.isComplete());
    }

    void chunks()
    {
        CameraFrameAssembler a;
        QVERIFY(a.begin(pictureReply(3, 1000, 100)));
        // After the first 100 bytes 900 are left: one chunk of 480 at offset 100 and one of 420 at
        // 580.
        QCOMPARE(a.chunkCount(), 2);
        QCOMPARE(a.takeMissing(4), (QList<quint32>{100, 580}));
        QCOMPARE(a.inFlight(), 2);

        // Each of these breaks one rule: too long for the last chunk (580 + 480 = 1060), off the
        // 480-byte grid, another frame, starting past the end, and starting inside the first
        // piece. The chunk after them fits but carries an error status.
        QVERIFY(!a.addChunk(chunkReply(3, 580, 480)));
        QVERIFY(!a.addChunk(chunkReply(3, 340, 480)));
        QVERIFY(!a.addChunk(chunkReply(4, 100, 480)));
        QVERIFY(!a.addChunk(chunkReply(3, 1060, 420)));
        QVERIFY(!a.addChunk(chunkReply(3, 40, 480)));
        CameraChunkReply failed = chunkReply(3, 100, 480);
        failed.status = 9;
        QVERIFY(!a.addChunk(failed));

        // The last chunk comes first; the different fill letters show that each lands at its own
        // offset.
        QVERIFY(a.addChunk(chunkReply(3, 580, 420, 'c')));
        QVERIFY(!a.isComplete());
        QVERIFY(a.addChunk(chunkReply(3, 100, 480, 'b')));
        // A repeated chunk is accepted and changes neither the data nor the count in flight.
        QVERIFY(a.addChunk(chunkReply(3, 100, 480, 'b')));
        QVERIFY(a.isComplete());
        QCOMPARE(a.inFlight(), 0);
        QCOMPARE(a.data(), QByteArray(100, 'a') + QByteArray(480, 'b') + QByteArray(420, 'c'));
        QVERIFY(a.takeMissing(4).isEmpty());

        // The first piece is the whole picture, so it is complete at once and even an empty chunk
        // at its end is refused.
        QVERIFY(a.begin(pictureReply(5, 300, 300)));
        QCOMPARE(a.chunkCount(), 0);
        QVERIFY(a.isComplete());
        QVERIFY(!a.addChunk(chunkReply(5, 300, 0)));
    }

    void takeMissing()
    {
        CameraFrameAssembler a;
        QVERIFY(a.begin(pictureReply(1, 100 + 8 * 480, 100)));
        QCOMPARE(a.chunkCount(), 8);
        // Chunks 0 and 2 arrive without having been asked for, which is allowed; takeMissing then
        // passes over them.
        QVERIFY(a.addChunk(chunkReply(1, 100, 480)));
        QVERIFY(a.addChunk(chunkReply(1, 100 + 2 * 480, 480)));
        QCOMPARE(a.takeMissing(1), QList<quint32>{100 + 480});
        QCOMPARE(a.takeMissing(4), (QList<quint32>{100 + 3 * 480, 100 + 4 * 480, 100 + 5 * 480, 100 + 6 * 480}));
        // Chunk 1 from the first call and 3 to 6 from the second.
        QCOMPARE(a.inFlight(), 5);
        QVERIFY(a.takeMissing(0).isEmpty());
        QVERIFY(a.takeMissing(-2).isEmpty());
        // Only chunk 7 has neither arrived nor been asked for, so fewer come back than wanted.
        QCOMPARE(a.takeMissing(4), QList<quint32>{100 + 7 * 480});

        // Chunk 4 arrives; the rest asked for is forgotten and offered again.
        QVERIFY(a.addChunk(chunkReply(1, 100 + 4 * 480, 480)));
        a.forgetRequests();
        QCOMPARE(a.inFlight(), 0);
        QCOMPARE(a.takeMissing(10),
                 (QList<quint32>{100 + 480, 100 + 3 * 480, 100 + 5 * 480, 100 + 6 * 480, 100 + 7 * 480}));

        a.reset();
        QCOMPARE(a.total(), 0u);
        QVERIFY(!a.isComplete());
        QVERIFY(a.takeMissing(4).isEmpty());
        // With no picture begun, even frame 0 at offset 0 is refused.
        QVERIFY(!a.addChunk(chunkReply(0, 0, 480)));
    }
};

// Runs on a QCoreApplication, as nothing here needs a display.
QTEST_GUILESS_MAIN(TestCameraWire)
#include "tst_camerawire.moc"
