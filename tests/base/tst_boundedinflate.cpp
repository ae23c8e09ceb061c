/*
 * Feeds BoundedInflate both input forms, a qCompress blob with its four-byte length word and a
 * bare zlib stream, and checks result, output and error text. The rows of qtForm_data() pair a
 * blob with a cap, so the same text can pass or fail by the cap alone. Two tests use ZlibBomb
 * input to show that peakBuffer() stays within the cap even when the data would unpack to far
 * more. One inflater is also reused for several streams, so state left from an earlier run would
 * show up.
 */
#include "boundedinflate.h"
#include "zlibbomb.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

using Result = BoundedInflate::Result;
// Lets Result be used as a test data column and be read back with QFETCH.
Q_DECLARE_METATYPE(BoundedInflate::Result)

// The one inflater of compressed outside input: what it accepts, and that a
// claim or a bomb can never make it allocate past its cap.
class TestBoundedInflate : public QObject
{
    Q_OBJECT

private:
    // Seeding with the size gives the same bytes in every run, and random bytes hardly compress,
    // so the blob stays about as long as its content.
    static QByteArray noise(int size)
    {
        QByteArray out(size, Qt::Uninitialized);
        QRandomGenerator gen(size);
        for (char &c : out) {
            c = char(gen.bounded(256));
        }
        return out;
    }

    // The zlib stream of a qCompress blob.
    static QByteArray stream(const QByteArray &data) { return qCompress(data, 9).mid(4); }

private slots:
    void qtForm_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<Result>("result");
        QTest::addColumn<QByteArray>("expected");

        // 15 + 5000 + 16 = 5031 bytes, so a cap of 5031 accepts it and 5030 does not.
        const QByteArray text = "<ConfigParams>\n" + QByteArray(5000, 'p') + "</ConfigParams>\n";
        const QByteArray random = noise(300000);
        QTest::newRow("text") << qCompress(text) << qsizetype(1 << 20) << Result::Ok << text;
        // Level 0 stores the bytes without compressing them.
        QTest::newRow("grows past the first buffer")
            << qCompress(random, 0) << BoundedInflate::kDefaultLimit << Result::Ok << random;
        QTest::newRow("exactly the cap") << qCompress(text) << text.size() << Result::Ok << text;
        // The length word claims a single byte, so the refusal has to come from the inflated data
        // and not from the header.
        QTest::newRow("one byte past the cap")
            << QByteArray::fromHex("00000001") + stream(text) << text.size() - 1 << Result::TooLarge << QByteArray();
        QTest::newRow("announces less than it holds")
            << QByteArray::fromHex("00000001") + stream(text) << qsizetype(1 << 20) << Result::Ok << text;
        // 0x00100001 is 1048577, one more than the cap of 1048576. The claim alone is refused,
        // though the stream holds just one byte.
        QTest::newRow("announces more than the cap")
            << QByteArray::fromHex("00100001") + stream("x") << qsizetype(1 << 20) << Result::Damaged << QByteArray();
        QTest::newRow("bytes after the stream") << qCompress(text) + "junk" << qsizetype(1 << 20) << Result::Ok << text;
        QTest::newRow("cut short") << qCompress(random).left(1000) << qsizetype(1 << 20) << Result::Truncated
                                   << QByteArray();
        // A complete length word with nothing after it counts as cut short, while three bytes, too
        // few for the word itself, count as damaged.
        QTest::newRow("length word only")
            << QByteArray(4, '\0') << qsizetype(1 << 20) << Result::Truncated << QByteArray();
        QTest::newRow("too short") << QByteArray("\0\0\1", 3) << qsizetype(1 << 20) << Result::Damaged << QByteArray();
        QTest::newRow("not zlib") << QByteArray::fromHex("00000010") + "not a zlib stream" << qsizetype(1 << 20)
                                  << Result::Damaged << QByteArray();
    }

    void qtForm()
    {
        QFETCH(QByteArray, blob);
        QFETCH(qsizetype, limit);
        QFETCH(Result, result);
        QFETCH(QByteArray, expected);

        BoundedInflate inflater(limit);
        QCOMPARE(inflater.uncompressQt(blob), result);
        QCOMPARE(inflater.result(), result);
        QCOMPARE(inflater.output(), expected);
        QCOMPARE(inflater.errorString().isEmpty(), result == Result::Ok);
        // Holds for every row, the failing ones included.
        QVERIFY(inflater.peakBuffer() <= limit);
        if (result == Result::TooLarge) {
            QVERIFY(inflater.errorString().contains(QStringLiteral("too large")));
        }
    }

    // A megabyte that unpacks to a gigabyte announcing a harmless size: the
    // inflater stops at its cap, having never held more.
    void bombStopsAtTheCap_data()
    {
        QTest::addColumn<qsizetype>("limit");
        QTest::newRow("default cap") << BoundedInflate::kDefaultLimit;
        QTest::newRow("small cap") << qsizetype(100000);
    }

    void bombStopsAtTheCap()
    {
        QFETCH(qsizetype, limit);
        // Static, so that the costly blob is built once and shared by both rows.
        static const QByteArray bomb = ZlibBomb::qtBlob(qint64(1) << 30, 1000);
        QVERIFY(bomb.size() > 1000000 && bomb.size() < (1 << 20));

        BoundedInflate inflater(limit);
        QCOMPARE(inflater.uncompressQt(bomb), Result::TooLarge);
        QVERIFY(inflater.output().isEmpty());
        QVERIFY(inflater.peakBuffer() <= limit);
        // Shows that inflating really began and the blob was not turned away by its header.
        QVERIFY(inflater.peakBuffer() > 0);
        QCOMPARE(inflater.errorString(),
                 QStringLiteral("Compressed data too large: it unpacks to more than %1 bytes").arg(limit));
    }

    // A bare stream with what follows it: script code after an embedded
    // definition is allowed there and refused elsewhere.
    void zlibStream()
    {
        const QByteArray text = "embedded definition";
        const QByteArray data = stream(text) + "(define x 1)";

        BoundedInflate inflater;
        QCOMPARE(inflater.inflateZlib(data, true), Result::Ok);
        QCOMPARE(inflater.output(), text);
        // The count stops at the end of the stream, which is how a caller finds where the 12 bytes
        // of script begin.
        QCOMPARE(inflater.consumed(), stream(text).size());

        // The same inflater still holds the text from the run before, so a refusal must also clear
        // the output.
        QCOMPARE(inflater.inflateZlib(data, false), Result::Damaged);
        QVERIFY(inflater.output().isEmpty());
        QCOMPARE(inflater.inflateZlib(stream(text), false), Result::Ok);
        QCOMPARE(inflater.output(), text);

        // The text has 19 bytes, so this cap of 18 misses by one.
        BoundedInflate tight(text.size() - 1);
        QCOMPARE(tight.inflateZlib(data, true), Result::TooLarge);
        QCOMPARE(tight.inflateZlib(ZlibBomb::zlibStream(50000000), true), Result::TooLarge);
        QVERIFY(tight.peakBuffer() <= text.size() - 1);
    }
};

QTEST_MAIN(TestBoundedInflate)
#include "tst_boundedinflate.moc"
