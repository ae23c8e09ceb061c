/*
 * Builds a deliberately messy realtime log and checks that the different ways of reading it end in
 * the same rows: through RtLogFormat::parse and samples, straight from text, in pieces through
 * RtLogReader, and from a QIODevice. The reader writes into a list owned by the caller, is fed any
 * number of pieces and needs finish at the end, since a last line without a line break is complete
 * only then. Since the log comes from fixed formulas, every run sees the same bytes. A last test
 * covers how the start of a text tells the realtime format from the engine's own.
 */
#include "loganalysisdata.h"
#include "rtlogformat.h"
#include "rtlogreader.h"

#include <QtCore/QBuffer>
#include <QtTest/QtTest>

namespace {

// A realtime log of n lines with a fix on most of them and, mixed in, the
// cells and lines a reader must survive: text, nan, inf, out-of-range and
// signed cells, blanks, fault codes out of range, lines of 21, 22 and 55
// fields, a comma-separated line, more fields than the format has, CR LF ends
// and a last line without a line break.
QByteArray oddLog(int n)
{
    QByteArray text = RtLogFormat::header().toUtf8();
    const QList<QByteArray> odd = {"nan",
                                   "inf",
                                   "-inf",
                                   "1e400",
                                   "",
                                   "x",
                                   "+5",
                                   "+-5",
                                   " 7 ",
                                   "1,5",
                                   "0x10",
                                   ".5",
                                   "-.5",
                                   "5.",
                                   "-0",
                                   ".",
                                   "-",
                                   "1.2.3",
                                   "--1",
                                   "1e-3",
                                   "9007199254740993",
                                   "900719925474099.3",
                                   "0.1000000000000000055511151231257827",
                                   "12345678901234567890",
                                   "0.0000000000000000000001234",
                                   "0.30000000000000004",
                                   "1234567.000000000000000000001",
                                   "12345678.87654321",
                                   "-1234567890123.5",
                                   "1\xb5",
                                   "12\xc3\xa9.5",
                                   "3.14159265\x80"};
    for (int i = 0; i < n; ++i) {
        QList<QByteArray> cells;
        // Every cell first gets a plain number that depends on line and column, so a value that
        // slips into a neighbouring column shows up in the comparison.
        for (int c = 0; c < RtLogFormat::columnCount; ++c) {
            cells << QByteArray::number(i * 0.37 + c - 20, 'f', 4);
        }
        cells[0] = QByteArray::number(8 * 3600000 + i * 100);
        cells[20] = QByteArray::number(i % 40 - 2);
        cells[36] = QByteArray::number(i % 3);
        // Every fifth line has -1 here in place of a time, which stands for a line without a fix.
        cells[47] = i % 5 == 4 ? "-1" : QByteArray::number(8 * 3600000 + i * 100);
        cells[48] = QByteArray::number(57.7 + i * 2e-5, 'f', 8);
        cells[49] = QByteArray::number(12.9 + (i % 50 == 7 ? 3.0 : i * 1e-5), 'f', 8);
        cells[50] = QByteArray::number(40 + i % 9, 'f', 3);
        cells[53] = QByteArray::number(i % 11 == 0 ? 0.0 : 0.4 + (i % 13) * 2.0, 'f', 3);
        if (i % 3 == 1) {
            cells[(i * 7) % 61] = odd.at(i % odd.size());
        }
        // 3000000000 does not fit a signed 32-bit integer. It is set after the odd cell, so it
        // wins where both fall on column 17.
        if (i % 17 == 5) {
            cells[17] = "3000000000";
        }
        char sep = ';';
        if (i % 23 == 3) {
            cells = cells.mid(0, 21);
        } else if (i % 23 == 9) {
            cells = cells.mid(0, 22);
        } else if (i % 23 == 15) {
            cells = cells.mid(0, 55);
        } else if (i % 29 == 4) {
            sep = ',';
        } else if (i % 31 == 6) {
            for (int extra = 0; extra < 10; ++extra) {
                cells << "9";
            }
        }
        QByteArray line;
        for (const QByteArray &c : std::as_const(cells)) {
            line += c + sep;
        }
        // Lines with semicolons keep the one after the last cell; the comma-separated line ends
        // without a separator.
        if (sep == ',') {
            line.chop(1);
        }
        text += line;
        if (i + 1 < n) {
            text += i % 4 == 1 ? "\r\n" : "\n";
        }
    }
    return text;
}

}

// The realtime log read from its text straight into rows gives what reading
// it into samples and converting those gave, however the bytes arrive.
class TstRtLogReader : public QObject
{
    Q_OBJECT

private slots:
    void sameAsThroughSamples_data()
    {
        QTest::addColumn<bool>("filter");
        QTest::newRow("filtered") << true;
        QTest::newRow("unfiltered") << false;
    }

    void sameAsThroughSamples()
    {
        QFETCH(bool, filter);
        const QByteArray text = oddLog(600);
        LogAnalysisData viaSamples;
        // Both sides need the same filter settings, and they are set before loading.
        viaSamples.setFilter(filter, 20, 50);
        viaSamples.loadRtLogData(RtLogFormat::parse(text));
        LogAnalysisData direct;
        direct.setFilter(filter, 20, 50);
        direct.loadRtLogText(text);

        QVERIFY(viaSamples.rows.size() > 500);
        // Rows whose time is unreadable are left out by both.
        int skipped = 0;
        RtLogFormat::parse(text, &skipped);
        QList<QList<double>> rows;
        RtLogReader reader(&rows);
        reader.feed(text);
        reader.finish();
        // Without a skipped line the equal counts would prove nothing about unreadable times.
        QVERIFY(skipped > 0);
        QCOMPARE(reader.skipped(), skipped);
        QCOMPARE(direct.rows.size(), viaSamples.rows.size());
        for (qsizetype r = 0; r < direct.rows.size(); ++r) {
            QCOMPARE(direct.rows.at(r), viaSamples.rows.at(r));
        }
        // A distance above 0 in the last row shows that the trip was really added up, and that the
        // two sides do not merely agree on zeros.
        QVERIFY(direct.rows.last().at(RtLogReader::kTripGnss) > 0);
        QCOMPARE(direct.reference(), viaSamples.reference());
        QCOMPARE(direct.fields.size(), viaSamples.fields.size());
        QCOMPARE(direct.indexTripGnss, viaSamples.indexTripGnss);
        QCOMPARE(direct.faultColumns, viaSamples.faultColumns);
    }

    // Lines split anywhere between pieces, and the device read in pieces
    // smaller than the text.
    void piecesMakeNoDifference()
    {
        const QByteArray text = oddLog(3000);
        // More than two chunks long, so reading from the device has to carry a cut line across a
        // chunk border at least twice.
        QVERIFY(text.size() > 2 * LogAnalysisData::kRtLogChunk);
        QList<QList<double>> whole;
        RtLogReader all(&whole);
        all.feed(text);
        all.finish();
        QVERIFY(whole.size() > 2500);
        // Pieces of one byte split every cell and every CR LF; 4096 gives pieces that hold several
        // lines and end somewhere within one.
        for (const int piece : {1, 2, 3, 61, 4096}) {
            QList<QList<double>> rows;
            RtLogReader reader(&rows);
            for (qsizetype at = 0; at < text.size(); at += piece) {
                // The last piece may be shorter, and sliced must not reach past the end of the
                // text.
                reader.feed(QByteArrayView(text).sliced(at, std::min<qsizetype>(piece, text.size() - at)));
            }
            reader.finish();
            // Exact equality, with no tolerance. As NaN never equals itself, this also requires
            // that no "nan" cell ends up as NaN in a row.
            QVERIFY2(rows == whole, qPrintable(QString::number(piece)));
        }

        LogAnalysisData fromText;
        fromText.loadRtLogText(text);
        QBuffer buffer;
        buffer.setData(text);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        LogAnalysisData fromDevice;
        QVERIFY(fromDevice.loadRtLog(&buffer));
        QVERIFY(fromDevice.rows == fromText.rows);

        // A buffer that was never opened cannot be read, and loading has to report that instead of
        // giving an empty log.
        QBuffer closed;
        LogAnalysisData unread;
        QVERIFY(!unread.loadRtLog(&closed));
    }

    // A line longer than any row is passed over however its bytes arrive, and
    // none of it reaches the line after it: the rows are those of the text
    // without it. Read from a device, it spans two of the reader's chunks.
    void overlongLineKeepsTheNextWhole_data()
    {
        QTest::addColumn<int>("piece");
        QTest::newRow("one byte at a time") << 1;
        QTest::newRow("pieces of 997") << 997;
        QTest::newRow("pieces of 64 KiB") << 65536;
        QTest::newRow("from a device") << 0;
    }

    void overlongLineKeepsTheNextWhole()
    {
        QFETCH(int, piece);
        // Splitting at LF leaves the CR on its line, so joining with LF gives back the same bytes.
        const QList<QByteArray> lines = oddLog(1000).split('\n');
        // The good lines before it end a little short of the first chunk's end.
        qsizetype lead = 1;
        qsizetype at = lines.first().size() + 1;
        // Counts the bytes before line number lead, starting with the header. It stops within one
        // line of 3000 bytes before the chunk's end, so the overlong line, more than 5000 bytes
        // long, starts in the first chunk and ends in a later one.
        while (lead < lines.size() - 3 && at + lines.at(lead).size() + 1 < LogAnalysisData::kRtLogChunk - 3000) {
            at += lines.at(lead).size() + 1;
            ++lead;
        }
        // Makes sure the byte limit ended the loop and not the shortage of lines.
        QVERIFY(lead < lines.size() - 3);
        const QByteArray overlong(RtLogReader::kMaxLineBytes + 5000, 'x');
        QByteArray with;
        QByteArray without;
        for (qsizetype l = 0; l < lines.size(); ++l) {
            if (l == lead) {
                with += overlong + '\n';
            }
            with += lines.at(l) + (l + 1 < lines.size() ? "\n" : "");
            without += lines.at(l) + (l + 1 < lines.size() ? "\n" : "");
        }
        QList<QList<double>> expected;
        RtLogReader whole(&expected);
        whole.feed(without);
        whole.finish();
        // More rows than lead means that some come from behind the overlong line, where damage
        // would show.
        QVERIFY(expected.size() > lead);

        QList<QList<double>> rows;
        // A piece of 0 stands for the device and has to return here, as the loop below would never
        // advance by 0.
        if (piece == 0) {
            QBuffer buffer(&with);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            LogAnalysisData log;
            QVERIFY(log.loadRtLog(&buffer));
            LogAnalysisData plain;
            plain.loadRtLogText(without);
            QCOMPARE(log.rows.size(), plain.rows.size());
            QVERIFY(log.rows == plain.rows);
            return;
        }
        RtLogReader reader(&rows);
        for (qsizetype p = 0; p < with.size(); p += piece) {
            reader.feed(QByteArrayView(with).sliced(p, std::min<qsizetype>(piece, with.size() - p)));
        }
        reader.finish();
        QCOMPARE(rows.size(), expected.size());
        QVERIFY(rows == expected);
    }

    void startTellsTheFormat_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("answer");
        // Whichever of semicolon, colon and line break comes first decides: a colon means the
        // engine's own format, the other two a realtime log. A start with none of them, such as
        // "ms_tod", gives -1 because more text is needed.
        QTest::newRow("realtime") << QByteArray("ms_today;input_voltage;") << 1;
        QTest::newRow("one realtime field") << QByteArray("ms_today\n1\n") << 1;
        QTest::newRow("engine's own") << QByteArray("t_day:Time:s:1:0:1;kmh") << 0;
        QTest::newRow("colon later") << QByteArray("a;b:c") << 1;
        QTest::newRow("undecided") << QByteArray("ms_tod") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }

    void startTellsTheFormat()
    {
        QFETCH(QByteArray, start);
        QFETCH(int, answer);
        QCOMPARE(LogAnalysisData::isRealtimeLogStart(start), answer);
        // For a decided start, loadCsv must come to the same answer and return 1 for the realtime
        // format alone.
        if (answer >= 0) {
            QCOMPARE(LogAnalysisData().loadCsv(start) == 1, answer == 1);
        }
    }
};

QTEST_MAIN(TstRtLogReader)
#include "tst_rtlogreader.moc"
