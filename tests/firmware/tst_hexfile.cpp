/*
 * Checks HexFile against Intel HEX text that the tests build themselves, and against one file made
 * by objcopy. The record helpers turn types, offsets and bytes into lines with a matching
 * checksum, and the _data tables join such lines into whole files. write() puts a text on disk and
 * returns the path for HexFile::parseFile(). The resulting map of start address to bytes is
 * compared with the expected one, or a refusal is matched by its debug message. The last pair of
 * tests gives raw bytes to looksLikeHexText() without a file.
 */
#include "hexfile.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using Blocks = QMap<quint32, QByteArray>;

namespace {

// Builds one line from the byte count, the offset with its high byte first, the type, the data and
// the checksum. The count is a single byte, so data must hold at most 255 bytes. A non-zero
// checksumDelta yields a line that is wrong in its checksum alone.
QByteArray record(int type, quint16 offset, const QByteArray &data, int checksumDelta = 0)
{
    QByteArray rec;
    rec.append(char(data.size()));
    rec.append(char(offset >> 8));
    rec.append(char(offset & 0xFF));
    rec.append(char(type));
    rec.append(data);
    quint8 sum = 0;
    for (char c : rec) {
        sum = quint8(sum + quint8(c));
    }
    // The checksum is the two's complement of the sum, so that all bytes of a record add up to 0
    // modulo 256. For data(0, "ab") the bytes 02 00 00 00 61 62 add up to 0xC5, the checksum is
    // 0x3B and the line reads :0200000061623B.
    rec.append(char(quint8(-sum + checksumDelta)));
    return ":" + rec.toHex().toUpper() + "\n";
}

QByteArray data(quint16 offset, const QByteArray &bytes)
{
    return record(0, offset, bytes);
}
QByteArray ela(quint16 upper)
{
    // The padding keeps the address at two bytes: 0x00FF gives "ff", which would decode to a
    // single byte without the zeros in front.
    return record(4, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
}
QByteArray esa(quint16 seg)
{
    return record(2, 0, QByteArray::fromHex(QByteArray::number(seg, 16).rightJustified(4, '0')));
}
const QByteArray kEof = ":00000001FF\n";

} // namespace

class TestHexFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    int mCount = 0;

    QString write(const QByteArray &content)
    {
        const QString path = mDir.filePath(QString("f%1.hex").arg(mCount++));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) {
            qFatal("cannot write test file");
        }
        // f is closed as it goes out of scope, which flushes the content before the caller hands
        // the path to the parser.
        return path;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(mDir.isValid());
    }

    void readsBlocks_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Blocks>("expected");

        QTest::newRow("gap-free run is one block")
            << data(0x0000, "abcd") + data(0x0004, "efgh") + kEof << Blocks{{0, "abcdefgh"}};
        QTest::newRow("gap opens a second block")
            << data(0x0000, "ab") + data(0x0010, "cd") + kEof << Blocks{{0, "ab"}, {0x10, "cd"}};
        // Each record ends where the one read before it starts, yet the three are not joined: a
        // block grows at its end, not at its front.
        QTest::newRow("descending records stay apart") << data(0x0004, "ef") + data(0x0002, "cd") + data(0x0000, "ab")
                + kEof << Blocks{{0, "ab"}, {2, "cd"}, {4, "ef"}};
        QTest::newRow("empty data record closes the block")
            << data(0x0000, "ab") + data(0x0100, "") + kEof << Blocks{{0, "ab"}};
        QTest::newRow("extended linear address")
            << ela(0x0800) + data(0x0000, "vec") + kEof << Blocks{{0x08000000, "vec"}};
        QTest::newRow("extended segment address")
            << esa(0x1000) + data(0x0010, "s") + kEof << Blocks{{0x00010010, "s"}};
        // The segment counts in units of 16 bytes: 0x1234 * 16 = 0x12340, and 0x12340 + 0xFFF0 =
        // 0x22330.
        QTest::newRow("segment base plus high offset")
            << esa(0x1234) + data(0xFFF0, "t") + kEof << Blocks{{0x00022330, "t"}};
        QTest::newRow("record crossing 64 KiB stays together")
            << data(0xFFFE, "wxyz") + kEof << Blocks{{0xFFFE, "wxyz"}};
        // The two start address records must neither split the block nor move "cd" away from
        // address 2.
        QTest::newRow("start addresses change nothing") << data(0x0000, "ab")
                + record(5, 0, QByteArray::fromHex("08000131")) + record(3, 0, QByteArray::fromHex("12"))
                + data(0x0002, "cd") + kEof << Blocks{{0, "abcd"}};
        QTest::newRow("CR LF line ends, lower-case digits")
            << QByteArray(data(0x0000, "ab") + kEof).replace("\n", "\r\n").toLower() << Blocks{{0, "ab"}};
        QTest::newRow("end of file only") << kEof << Blocks{};
    }

    void readsBlocks()
    {
        QFETCH(QByteArray, content);
        QFETCH(Blocks, expected);
        Blocks blocks;
        QVERIFY(HexFile::parseFile(write(content), blocks));
        QCOMPARE(blocks, expected);
    }

    void refusesHostileFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");

        const QByteArray good = data(0x0000, "ab");
        QTest::newRow("bad checksum") << good + record(0, 2, "cd", 1) + kEof << "^Invalid checksum in line:";
        // Eleven digits leave half a byte over. The pattern lists three messages, so the row
        // demands a refusal without fixing which check trips.
        QTest::newRow("odd digit count") << good + ":0100000041B\n" + kEof
                                         << "^(Missing data|Invalid checksum|Extra data) in line:";
        QTest::newRow("count beyond the line") << ":05000000616263\n" + kEof << "^Missing data in line:";
        // BE is the right checksum for 01 00 00 00 41, so the 00 behind it is the only thing
        // wrong.
        QTest::newRow("surplus bytes") << ":0100000041BE00\n" + kEof << "^Extra data in line:";
        QTest::newRow("only non-hex characters") << ":zzzz-qq\n" + kEof << "^Line too short:";
        QTest::newRow("no colon") << good + "0000000001FF\n"
                                  << "^Invalid line start:";
        QTest::newRow("empty line before end") << good + "\n" + kEof << "^Invalid line start:";
        QTest::newRow("line after end of file") << good + kEof + "\n"
                                                << "^End-of-file record found in the middle of the file$";
        QTest::newRow("record type 6") << record(6, 0, "") + kEof << "^Unknown record type:";
        QTest::newRow("linear address of 4 bytes")
            << record(4, 0, QByteArray(4, '\0')) + kEof << "^Invalid data length for extended linear address: 4$";
        QTest::newRow("segment address of 1 byte")
            << record(2, 0, QByteArray(1, '\0')) + kEof << "^Invalid data length for extended segment address: 1$";
        QTest::newRow("no end of file") << good << "^File truncated$";
        // Four bytes of data span almost the whole address space, as "hi" lands at 0xFFFFFFF0. The
        // limit has to apply to the distance between the lowest and highest address, not to the
        // amount of data.
        QTest::newRow("sparse over 4 GiB")
            << data(0x0000, "lo") + ela(0xFFFF) + data(0xFFF0, "hi") + kEof << "^Image too large:";
        QTest::newRow("sparse just over 16 MiB")
            << data(0x0000, "lo") + ela(0x0100) + data(0x0000, "hi") + kEof << "^Image too large:";
        QTest::newRow("endless line") << ":" + QByteArray(1 << 20, '0') + "\n" + kEof << "^Line too long:";
        // The high block comes first, so the span must also be measured when a later record lowers
        // the start.
        QTest::newRow("descending sparse")
            << ela(0x2000) + data(0x0000, "hi") + ela(0x0000) + data(0x0000, "lo") + kEof << "^Image too large:";
        // Four bytes from 0xFFFFFFFE end at 0x100000002, which a 32-bit address would wrap to 2.
        QTest::newRow("past the 32-bit address space")
            << ela(0xFFFF) + data(0xFFFE, "abcd") + kEof << "^Record runs past the 32-bit address space:";
    }

    void refusesHostileFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        Blocks blocks;
        // The message must be announced before the call, and QtTest fails the test if it does not
        // arrive. That ties the refusal to the reason given in the table.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(message));
        QVERIFY(!HexFile::parseFile(write(content), blocks));
    }

    // Records that write the same addresses twice would be flattened with
    // the later bytes shifted behind the earlier ones; records in any order
    // that only touch are one image.
    void overlappingRecords_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("overlap");
        QTest::addColumn<Blocks>("expected");

        QTest::newRow("same address twice") << data(0, "abcd") + data(0, "wxyz") + kEof << true << Blocks{};
        QTest::newRow("same start after a jump")
            << data(0x0100, "old!") + data(0x0200, "x") + data(0x0100, "new") + kEof << true << Blocks{};
        QTest::newRow("into the record before") << data(0, "abcdefgh") + data(4, "wxyz") + kEof << true << Blocks{};
        QTest::newRow("back into an earlier block")
            << data(0, "ab") + data(0x100, "cd") + data(1, "zz") + kEof << true << Blocks{};
        // "ab" fills 0xFE and 0xFF, so the third record continues that block and runs into "cd" at
        // 0x100.
        QTest::newRow("grows into a later block")
            << data(0x100, "cd") + data(0xFE, "ab") + data(0x100, "ef") + kEof << true << Blocks{};
        QTest::newRow("through a segment address")
            << data(0x10, "abcd") + esa(0x0001) + data(0, "zz") + kEof << true << Blocks{};
        QTest::newRow("descending, apart")
            << data(0x100, "cd") + data(0, "ab") + kEof << false << Blocks{{0, "ab"}, {0x100, "cd"}};
        QTest::newRow("descending, touching")
            << data(2, "cd") + data(0, "ab") + kEof << false << Blocks{{0, "ab"}, {2, "cd"}};
    }

    void overlappingRecords()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, overlap);
        QFETCH(Blocks, expected);
        Blocks blocks;
        // Starts at a value that neither outcome expects, so the comparison below proves that
        // parseFile() sets it on success as well as on overlap.
        HexFile::Failure failure = HexFile::Failure::Unreadable;
        if (overlap) {
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Overlapping records at address 0x"));
        }
        QCOMPARE(HexFile::parseFile(write(content), blocks, &failure), !overlap);
        QCOMPARE(failure, overlap ? HexFile::Failure::Overlap : HexFile::Failure::None);
        if (!overlap) {
            QCOMPARE(blocks, expected);
        }
    }

    void spanOfSixteenMiBIsAccepted()
    {
        Blocks blocks;
        // "hi" ends at 0x01000000, a span of exactly 16 MiB. The refused row "sparse just over 16
        // MiB" ends two bytes later.
        const QByteArray content = data(0x0000, "lo") + ela(0x00FF) + data(0xFFFE, "hi") + kEof;
        QVERIFY(HexFile::parseFile(write(content), blocks));
        QCOMPARE(blocks, (Blocks{{0, "lo"}, {0x00FFFFFE, "hi"}}));
    }

    void missingFile()
    {
        Blocks blocks;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Failed to open"));
        QVERIFY(!HexFile::parseFile(mDir.filePath("absent.hex"), blocks));
    }

    void addsToTheCallersMap()
    {
        // The block at 0 is replaced as a whole, although "ab" covers just two of its eight bytes:
        // blocks already in the map do not count as overlaps. The one at 0x500 has no counterpart
        // in either file and stays.
        Blocks blocks{{0x500, "keep"}, {0x0, "replaced"}};
        QVERIFY(HexFile::parseFile(write(data(0, "ab") + kEof), blocks));
        QVERIFY(HexFile::parseFile(write(data(0x100, "cd") + kEof), blocks));
        QCOMPARE(blocks, (Blocks{{0, "ab"}, {0x100, "cd"}, {0x500, "keep"}}));
    }

    // A file written by an independent tool reads back to the same bytes.
    void readsObjcopyOutput()
    {
        const QString objcopy = QStandardPaths::findExecutable("objcopy");
        if (objcopy.isEmpty()) {
            QSKIP("objcopy is not installed");
        }
        QByteArray image(150000, '\0');
        QRandomGenerator rng(99);
        for (char &c : image) {
            c = char(rng.bounded(256));
        }
        const QString bin = mDir.filePath("image.bin");
        const QString hex = mDir.filePath("image.hex");
        QFile f(bin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();
        QProcess p;
        // From 0x0800FF00 the image runs to 0x080348F0 and crosses three 64 KiB boundaries, the
        // first after 256 bytes. The single key expected below shows that the data is joined
        // across them.
        p.start(objcopy, {"-I", "binary", "-O", "ihex", "--change-addresses", "0x0800FF00", bin, hex});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);

        Blocks blocks;
        QVERIFY(HexFile::parseFile(hex, blocks));
        QCOMPARE(blocks.keys(), QList<quint32>{0x0800FF00});
        QCOMPARE(blocks.first(), image);
    }
    void recognisesHexText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("hex");

        QTest::newRow("data record") << QByteArray(":0300300002337A1E\r\n:00000001FF\r\n") << true;
        // Blank lines are skipped here, whereas parseFile() refuses an empty line before the end
        // record.
        QTest::newRow("lower case, blank lines first") << QByteArray("\n \n:0300300002337a1e\n") << true;
        QTest::newRow("end-of-file record alone") << QByteArray(":00000001FF") << true;
        QTest::newRow("wrong checksum") << QByteArray(":0300300002337A1F\n") << false;
        // The checksum 1D fits a count of 04, so only the missing data byte gives the line away.
        QTest::newRow("count disagrees with the digits") << QByteArray(":0400300002337A1D\n") << false;
        QTest::newRow("colon then binary") << QByteArray(":\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a") << false;
        QTest::newRow("binary image") << QByteArray::fromHex("00800020c1010008c5010008") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void recognisesHexText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, hex);
        QCOMPARE(HexFile::looksLikeHexText(bytes), hex);
    }
};

QTEST_GUILESS_MAIN(TestHexFile)
#include "tst_hexfile.moc"
