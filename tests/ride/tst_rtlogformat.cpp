/*
 * Feeds RtLogFormat its own output as well as hand-built text and checks the samples that come
 * back. In the hand-built lines a cell's value gives away its position, so one expected number
 * proves that the right column was read. The text goes through parse() into a list of LOG_DATA;
 * the lookup tests search such lists by fraction of the log or by milliseconds since its first
 * sample. The slots share no state, so their order does not matter.
 */
#include "rtlogformat.h"

#include <QtTest/QtTest>

namespace {

// Column 1 is 1000, column 21 (the fault code) is fault, every other column i
// holds i + 0.5 but column 25 (an integer column) 24.
QByteArray line(int fields, char sep, const QByteArray &fault = "20")
{
    QByteArrayList f;
    f << "1000";
    for (int i = 1; i < fields; i++) {
        // Counted from 0, cell 22 holds "22.5", so a vd of 22.5 proves that column 23 was read.
        // The halves also make integer columns fail to convert; cell 24 is whole because the setup
        // time is read from it as an integer.
        f << (i == 20 ? fault : i == 24 ? QByteArray("24") : QByteArray::number(i + 0.5));
    }
    return f.join(sep) + "\n";
}

QList<LOG_DATA> atTimes(const QList<int> &times)
{
    QList<LOG_DATA> out;
    for (int t : times) {
        LOG_DATA d;
        d.valTime = t;
        out.append(d);
    }
    return out;
}

} // namespace

// Reading realtime log text back into samples, and finding samples in a log.
class TestRtLogFormat : public QObject
{
    Q_OBJECT

private slots:
    void header()
    {
        const QString h = RtLogFormat::header();
        QVERIFY(h.startsWith(QStringLiteral("ms_today;input_voltage;")));
        QVERIFY(h.endsWith(QStringLiteral("pas_output_rel;pas_flags;\n")));
        // The last name is followed by a separator too, so 61 separators mean 61 columns.
        QCOMPARE(h.count(QLatin1Char(';')), 61);
    }

    void ownRowsRoundTrip()
    {
        MC_VALUES v;
        v.v_in = 48.5;
        v.fault_code = mc_fault_code(3);
        v.pas_cadence = 1.25;
        v.pas_flags = 9;
        SETUP_VALUES s;
        s.speed = 7.5;
        IMU_VALUES imu;
        imu.yaw = -12.5;
        // 07:04:09.500 is 25449500 ms into the day, the form in which times come back; the third
        // row, 200 ms later, reads 25449700.
        const QDateTime now(QDate(2024, 5, 1), QTime(7, 4, 9, 500));
        QByteArray text = RtLogFormat::header().toUtf8();
        for (int i = 0; i < 3; i++) {
            // An invalid QDateTime as the IMU time must come back as -1, though the yaw value
            // itself is kept. No position is passed, and its time reads -1 as well.
            text += RtLogFormat::row(v, now.addMSecs(i * 100), s, now, imu, QDateTime()).toUtf8();
        }
        // replace() changes the text in place, so the rows are parsed with CRLF ends; the carriage
        // return must neither add a row nor spoil a cell.
        const QList<LOG_DATA> d = RtLogFormat::parse(text.replace("\n", "\r\n"));
        QCOMPARE(d.size(), 3);
        QCOMPARE(d[2].valTime, now.time().msecsSinceStartOfDay() + 200);
        QCOMPARE(d[0].values.v_in, 48.5);
        QCOMPARE(int(d[0].values.fault_code), 3);
        QCOMPARE(d[0].values.pas_cadence, 1.25);
        QCOMPARE(d[0].values.pas_flags, 9);
        QCOMPARE(d[0].setupValues.speed, 7.5);
        QCOMPARE(d[0].setupValTime, now.time().msecsSinceStartOfDay());
        QCOMPARE(d[0].imuValues.yaw, -12.5);
        QCOMPARE(d[0].imuValTime, -1);
        QCOMPARE(d[0].posTime, -1);
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("vd"); // column 23, read only from 55 fields on
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("setupTime");
        // The first line that is wide enough is taken as the header whatever its cells say, so two
        // equal lines give one sample. At 30 cells the row falls short of the 55 needed for vd and
        // the setup time, which stay 0 and -1.
        QTest::newRow("commas, 30 fields") << line(30, ',') + line(30, ',') << 1 << 0.0 << 20 << -1;
        QTest::newRow("semicolons, 55 fields") << line(55, ';') + line(55, ';') << 1 << 22.5 << 20 << 24;
        // The 21-cell line is passed over, the first 22-cell line becomes the header and the
        // second one the sample.
        QTest::newRow("21 fields is no header")
            << line(21, ';') + line(22, ';') + line(22, ';') << 1 << 0.0 << 20 << -1;
        QTest::newRow("header only") << line(61, ';') << 0 << 0.0 << 0 << -1;
        QTest::newRow("empty") << QByteArray() << 0 << 0.0 << 0 << -1;
        // A fault code that is out of range or unreadable falls back to 0, but its row is kept.
        QTest::newRow("fault 40") << line(22, ';') + line(22, ';', "40") << 1 << 0.0 << 0 << -1;
        QTest::newRow("fault -1") << line(22, ';') + line(22, ';', "-1") << 1 << 0.0 << 0 << -1;
        QTest::newRow("fault not a number") << line(22, ';') + line(22, ';', "x") << 1 << 0.0 << 0 << -1;
        // The row's own width decides which columns are read, not the header's: vd is filled here
        // although the header has 22 cells.
        QTest::newRow("very long line") << line(22, ';') + line(100000, ';') << 1 << 22.5 << 20 << 24;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, samples);
        QFETCH(double, vd);
        QFETCH(int, fault);
        QFETCH(int, setupTime);
        const QList<LOG_DATA> d = RtLogFormat::parse(text);
        QCOMPARE(d.size(), samples);
        if (samples) {
            QCOMPARE(d[0].valTime, 1000);
            QCOMPARE(d[0].values.kelb_id, 0); // "21.5" is not an integer
            QCOMPARE(d[0].values.vd, vd);
            QCOMPARE(int(d[0].values.fault_code), fault);
            QCOMPARE(d[0].setupValTime, setupTime);
        }
    }

    // Odd cells in a real column (the input voltage) and an integer column
    // (the tachometer): whatever is not a finite number reads as 0.
    void oddCells_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<double>("real");
        QTest::addColumn<int>("integer");
        // The cells are wrapped in QByteArray because a bare string literal would be stored as a
        // QString, and QFETCH demands the exact type of the column.
        QTest::newRow("plain") << QByteArray("48") << 48.0 << 48;
        QTest::newRow("decimal") << QByteArray("-1.25") << -1.25 << 0;
        QTest::newRow("exponent") << QByteArray("1e3") << 1000.0 << 0;
        QTest::newRow("empty") << QByteArray() << 0.0 << 0;
        QTest::newRow("nan") << QByteArray("nan") << 0.0 << 0;
        QTest::newRow("inf") << QByteArray("inf") << 0.0 << 0;
        QTest::newRow("-inf") << QByteArray("-inf") << 0.0 << 0;
        QTest::newRow("overflow") << QByteArray("1e400") << 0.0 << 0;
        QTest::newRow("comma decimal") << QByteArray("1,5") << 0.0 << 0;
        // Above the int limit of 2147483647: good as a real, but 0 as an integer rather than a
        // wrapped value.
        QTest::newRow("int overflow") << QByteArray("3000000000") << 3e9 << 0;
        QTest::newRow("text") << QByteArray("x") << 0.0 << 0;
    }
    void oddCells()
    {
        QFETCH(QByteArray, cell);
        QFETCH(double, real);
        QFETCH(int, integer);
        // The time cell is "0", which is a valid time, so the row is kept and its odd cells can be
        // judged.
        QByteArrayList f(22, "0");
        f[1] = cell;
        f[17] = cell;
        const QByteArray text = line(22, ';') + f.join(';') + "\n";
        const QList<LOG_DATA> d = RtLogFormat::parse(text);
        QCOMPARE(d.size(), 1);
        QCOMPARE(d[0].values.v_in, real);
        QCOMPARE(d[0].values.tachometer, integer);
    }

    // A row whose time cell is empty or unreadable cannot be placed in the
    // ride: left out and counted, it neither becomes a sample at midnight nor
    // makes the ride look as if it passed midnight.
    void rowsWithoutTime_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<int>("skipped");
        QTest::newRow("empty") << QByteArray() << 1;
        QTest::newRow("blank") << QByteArray(" ") << 1;
        QTest::newRow("text") << QByteArray("x") << 1;
        QTest::newRow("fraction") << QByteArray("1.5") << 1;
        QTest::newRow("overflow") << QByteArray("3000000000") << 1;
        QTest::newRow("zero is a time") << QByteArray("0") << 0;
    }
    void rowsWithoutTime()
    {
        QFETCH(QByteArray, cell);
        QFETCH(int, skipped);
        // Three rows at 08:00, 08:05 and, between them, the odd one.
        QByteArrayList odd(61, "");
        odd[0] = cell;
        // Swaps the first cell for the given time and keeps the text from the first separator on.
        auto at = [](int ms) {
            QByteArray l = line(61, ';');
            return QByteArray::number(ms) + l.mid(l.indexOf(';'));
        };
        const QByteArray text = line(61, ';') + at(28800000) + odd.join(';') + "\n" + at(29100000);
        // Starts at -1, so that a count of 0 has to be written by parse() too.
        int count = -1;
        const QList<LOG_DATA> d = RtLogFormat::parse(text, &count);
        QCOMPARE(count, skipped);
        QCOMPARE(d.size(), 3 - skipped);
        if (skipped) {
            // 300 s of ride, not a day.
            QCOMPARE(RtLogFormat::sampleAtValTimeFromStart(d, 300000).valTime, 29100000);
            // 301 s is past the end of the ride, and the lookup then returns the first sample.
            QCOMPARE(RtLogFormat::sampleAtValTimeFromStart(d, 301000).valTime, 28800000);
        } else {
            QCOMPARE(d[1].valTime, 0);
        }
    }

    void sampleLookup()
    {
        const QList<LOG_DATA> five = atTimes({0, 1000, 2000, 3000, 4000});
        // Of five samples 0.5 picks index 2, and 1.0 the last one, not one past the end.
        QCOMPARE(RtLogFormat::sampleAt(five, 0.5).valTime, 2000);
        QCOMPARE(RtLogFormat::sampleAt(five, 1.0).valTime, 4000);
        QCOMPARE(RtLogFormat::sampleAt(five, 1.5).valTime, 0);
        QCOMPARE(RtLogFormat::sampleAt(five, 1.5).setupValTime, -1);
        QCOMPARE(RtLogFormat::sampleAt(five, qQNaN()).setupValTime, -1);
        QCOMPARE(RtLogFormat::sampleAt({}, 0.0).setupValTime, -1);

        QCOMPARE(RtLogFormat::sampleAtValTimeFromStart(five, 2000).valTime, 2000);
        QCOMPARE(RtLogFormat::sampleAtValTimeFromStart(five, 9000).valTime, 0);
        const int lateStart = 86400000 - 500;
        // The time drops from 86399900 to 100 where the day changes, and a day is added from there
        // on: 1500 + 86400000 - 86399500 = 2000 ms since the start.
        const QList<LOG_DATA> midnight = atTimes({lateStart, lateStart + 400, 100, 1000, 1500, 1600});
        QCOMPARE(RtLogFormat::sampleAtValTimeFromStart(midnight, 2000).valTime, 1500);
        QCOMPARE(RtLogFormat::sampleAtValTimeFromStart({}, 0).setupValTime, -1);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here,
// after the class.
QTEST_GUILESS_MAIN(TestRtLogFormat)
#include "tst_rtlogformat.moc"
