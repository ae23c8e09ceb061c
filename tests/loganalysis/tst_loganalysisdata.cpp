/*
 * Checks LogAnalysisData from loading to output: CSV text or realtime samples become fields and
 * rows, derived columns such as "trip_gnss" are added, updateTrack picks a span of rows, and
 * statistics, formatted values and CSV come from that state. Selection-based results need
 * updateTrack after a load. Positions are built as metres east and north of one base point, so
 * expected distances can be read straight from the test data. The GNSS cases also cover the
 * accuracy filter, jumps, steps over midnight and a log that grows row by row.
 */
#include "geodetic.h"
#include "loganalysisdata.h"

#include <QtTest/QtTest>

#include <cmath>

namespace {

// Latitude and longitude in degrees and height in metres, the origin for the east and north
// offsets used below.
const double kBase[3] = {57.7, 12.9, 100.0};

// A position the given metres east and north of kBase, as latitude;longitude.
QByteArray posCells(double east, double north)
{
    const double enu[3] = {east, north, 0};
    double llh[3];
    Geodetic::enuToLlh(kBase, enu, llh);
    // Nine decimals of a degree are about 0.1 mm on the ground, far below the 0.01 m tolerance of
    // the distance checks.
    return QByteArray::number(llh[0], 'f', 9) + ';' + QByteArray::number(llh[1], 'f', 9);
}

// Finds a cell by its field key, so tests need not know where a derived column was appended. An
// unknown key gives NaN, which fails the comparisons with expected numbers.
double column(const LogAnalysisData &d, const char *key, int row)
{
    for (int i = 0; i < d.fields.size(); ++i) {
        if (d.fields.at(i).key == QLatin1String(key)) {
            return d.rows.at(row).at(i);
        }
    }
    return std::nan("");
}

}

class TstLogAnalysisData : public QObject
{
    Q_OBJECT

private slots:
    // A header cell reads key:name:unit:precision:relative:timestamp. Missing precision means 2,
    // "2.7" gives 2 and "nope" gives 0. The flags take whole numbers: 9 and -1 count as set, while
    // "true" and "1.0" do not.
    void headerDescriptions()
    {
        LogAnalysisData d;
        QCOMPARE(d.loadCsv("a:;b:B:V:3:1:0;c:C:u:2.7:true:1:9;d:D:x:nope:1.0:-1;e:::20"), 0);
        QCOMPARE(d.fields.size(), 6); // "t_day" Sample column appended
        const LOG_HEADER &a = d.fields.at(0);
        QCOMPARE(a.key, QStringLiteral("a"));
        QVERIFY(a.name.isEmpty() && a.unit.isEmpty());
        QCOMPARE(a.precision, 2);
        QVERIFY(!a.isRelativeToFirst && !a.isTimeStamp);
        QCOMPARE(d.fields.at(1).precision, 3);
        QVERIFY(d.fields.at(1).isRelativeToFirst);
        QVERIFY(!d.fields.at(1).isTimeStamp);
        QCOMPARE(d.fields.at(2).precision, 2);
        QVERIFY(!d.fields.at(2).isRelativeToFirst);
        QVERIFY(d.fields.at(2).isTimeStamp);
        QCOMPARE(d.fields.at(3).precision, 0);
        QVERIFY(!d.fields.at(3).isRelativeToFirst);
        QVERIFY(d.fields.at(3).isTimeStamp);
        // Precision is held to what a double can show.
        QCOMPARE(d.fields.at(4).precision, 15);
        QCOMPARE(d.fields.at(5).key, QStringLiteral("t_day"));
        QCOMPARE(d.fields.at(5).name, QStringLiteral("Sample"));
        QVERIFY(d.rows.isEmpty());
    }

    void dataLines()
    {
        LogAnalysisData d;
        // Lines with two or four cells do not match the three columns and are dropped. An empty
        // cell repeats the value above it, so ";  5 ;" after 1, 2, 3 becomes 1, 5, 3. Text, nan,
        // inf and the overflowing 1e400 are read as 0.
        QCOMPARE(d.loadCsv("a:A;b:B;t_day:T\n1;2\n1;2;3\n1;2;3;4\r\n;  5 ;\nx;nan;inf\n1e400;-2.5e1;+7\n"), 0);
        QCOMPARE(d.rows.size(), 4);
        QCOMPARE(d.rows.at(0), (QList<double>{1, 2, 3}));
        QCOMPARE(d.rows.at(1), (QList<double>{1, 5, 3}));
        QCOMPARE(d.rows.at(2), (QList<double>{0, 0, 0}));
        QCOMPARE(d.rows.at(3), (QList<double>{0, -25, 7}));
        QCOMPARE(d.indexTDay, 2);

        // An empty cell in the first row has nothing above to repeat and becomes 0. The appended
        // sample column is cut off before comparing.
        QCOMPARE(d.loadCsv("a:A;b:B\n;4\n"), 0);
        QCOMPARE(d.rows.at(0).mid(0, 2), (QList<double>{0, 4}));
        // Without "t_day" the row number becomes the last column.
        QCOMPARE(d.loadCsv("a:A\n5\n6\n7\n"), 0);
        QCOMPARE(d.fields.last().key, QStringLiteral("t_day"));
        // Row numbers start at 0, so the third row gets 2.
        QCOMPARE(d.rows.at(2), (QList<double>{7, 2}));
    }

    void refusedTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("answer");
        // A header without any colon is not taken as a log header and answers 1, like empty text.
        QTest::newRow("plain names") << QByteArray("speed;current\n1;2\n") << 1;
        QTest::newRow("empty") << QByteArray() << 1;
        QByteArray wide = "a:A";
        // Together with "a:A" this makes kMaxColumns + 1 columns, just one too many.
        for (int i = 0; i < LogAnalysisData::kMaxColumns; ++i) {
            wide += ";c:C";
        }
        QTest::newRow("too many columns") << wide + "\n" << 2;
    }

    // A refused text must leave the earlier log untouched. The good load has "k" plus the appended
    // "t_day", hence two fields with "t_day" at index 1, and its two rows stay selected.
    void refusedTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, answer);
        LogAnalysisData d;
        QCOMPARE(d.loadCsv("k:K\n1\n2\n"), 0);
        d.updateTrack(0, 1);
        QCOMPARE(d.loadCsv(text), answer);
        QCOMPARE(d.fields.size(), 2);
        QCOMPARE(d.rows.size(), 2);
        QCOMPARE(d.selectedRows.size(), 2);
        QCOMPARE(d.indexTDay, 1);
    }

    void knownColumns()
    {
        LogAnalysisData d;
        QCOMPARE(d.loadCsv("t_day:A;fault:F;x:X;t_day:B;fault:G;fault:H\n"), 0);
        // When a key occurs twice the last column wins, here 3 over 0. Fault columns are collected
        // instead, and a key that is absent leaves -1.
        QCOMPARE(d.indexTDay, 3);
        QCOMPARE(d.faultColumns, (QList<int>{1, 4, 5}));
        QCOMPARE(d.indexGnssLat, -1);
    }

    void referenceIsMostAccurateFix()
    {
        LogAnalysisData d;
        QByteArray text = "t_day:T;gnss_h_acc:H;gnss_lat:La;gnss_lon:Lo;gnss_alt:Al\n";
        // Accuracy 0 means there is none, so row 0 cannot be the reference although it is the
        // smallest number. Rows 2 and 3 tie at 2.0 and the earlier one wins, which gives height 10
        // + 2 = 12. It replaces the point passed to setReference.
        const double acc[] = {0, 3.5, 2.0, 2.0, 100000};
        for (int i = 0; i < 5; ++i) {
            text += QByteArray::number(i) + ';' + QByteArray::number(acc[i]) + ';' + posCells(i * 10, 0) + ";"
                + QByteArray::number(10 + i) + "\n";
        }
        d.setReference({1, 2, 3});
        QCOMPARE(d.loadCsv(text), 0);
        QCOMPARE(d.refLat, d.rows.at(2).at(2));
        QCOMPARE(d.refLon, d.rows.at(2).at(3));
        QCOMPARE(d.refHeight, 12.0);
        // Added "trip_gnss" sums the 10 m steps of the fixes that have an accuracy.
        QVERIFY(std::abs(column(d, "trip_gnss", 4) - 30.0) < 0.01);

        // Header only with positions: the default point, a "trip_gnss" column.
        QCOMPARE(d.loadCsv("gnss_lat:La;gnss_lon:Lo\n"), 0);
        // The reference found in the previous log must not carry over into a log without fixes.
        QCOMPARE(d.refLat, LogAnalysisData::kDefaultRefLat);
        QCOMPARE(d.fields.last().key, QStringLiteral("trip_gnss"));
    }

    void tripGnssFilters()
    {
        // Fix 1 s apart; the third is 150 m away (a jump), the fourth has the
        // filter's accuracy (rejected), the fifth is 20 m on from the second.
        QByteArray text = "t_day:T;gnss_h_acc:H;gnss_lat:La;gnss_lon:Lo;trip_gnss:G\n";
        text += "0;1;" + posCells(0, 0) + ";0\n";
        text += "1;1;" + posCells(10, 0) + ";0\n";
        text += "2;1;" + posCells(160, 0) + ";0\n";
        text += "3;5;" + posCells(20, 0) + ";0\n";
        text += "4;1;" + posCells(30, 0) + ";0\n";
        LogAnalysisData d;
        d.setFilter(true, 5, 50);
        QCOMPARE(d.loadCsv(text), 0);
        // Traced: 10 m are added at the second fix, and the jump and the rejected fix add nothing.
        // Neither becomes the new starting point, so the fifth fix is measured from 10 m to 30 m
        // and adds 20.
        const double expected[] = {0, 10, 10, 10, 30};
        for (int r = 0; r < 5; ++r) {
            QVERIFY2(std::abs(column(d, "trip_gnss", r) - expected[r]) < 0.01, qPrintable(QString::number(r)));
        }

        // Smoothly varying loaded values are kept.
        QByteArray kept = "t_day:T;gnss_h_acc:H;gnss_lat:La;gnss_lon:Lo;trip_gnss:G\n";
        // The positions alone would give 0 and 10, so a 7 in the second row can only be the loaded
        // value. The constant zeros in the text above were replaced by computed distances.
        kept += "0;1;" + posCells(0, 0) + ";5\n1;1;" + posCells(10, 0) + ";7\n";
        d.setFilter(false, 5, 50);
        QCOMPARE(d.loadCsv(kept), 0);
        QCOMPARE(column(d, "trip_gnss", 1), 7.0);
    }

    void jumpLimitAndMidnight()
    {
        // 0.05 s apart a 10 m step is taken and an 11 m one is a jump; after
        // five jumps the sixth candidate is taken without adding distance.
        QByteArray text = "t_day:T;gnss_h_acc:H;gnss_lat:La;gnss_lon:Lo\n";
        text += "86399.5;1;" + posCells(0, 0) + "\n";
        text += "86399.55;1;" + posCells(9.9, 0) + "\n";
        text += "86399.6;1;" + posCells(20.9, 0) + "\n";
        // The 11 m step in row 2 is already the first jump. Rows 3 to 6 make it five, and row 7 is
        // taken as the new starting point. From there the 50 m of the last row count: 9.9 + 50 =
        // 59.9.
        for (int i = 0; i < 5; ++i) {
            text += "0.5;1;" + posCells(1000, 0) + "\n";
        }
        text += "0.6;1;" + posCells(1000, 0) + "\n";
        text += "1.6;1;" + posCells(1050, 0) + "\n";
        LogAnalysisData d;
        d.setFilter(true, 5, 50);
        QCOMPARE(d.loadCsv(text), 0);
        // Row 3 steps over midnight: 0.95 s, so 990 m is a jump, not a slow step.
        const double expected[] = {0, 9.9, 9.9, 9.9, 9.9, 9.9, 9.9, 9.9, 9.9, 59.9};
        for (int r = 0; r < 10; ++r) {
            QVERIFY2(std::abs(column(d, "trip_gnss", r) - expected[r]) < 0.01, qPrintable(QString::number(r)));
        }
    }

    // A log growing row by row, its derived columns and track continued from
    // where they stood, ends as the whole log loaded at once; what only the
    // whole log can give is refused.
    void growingLog()
    {
        QByteArray text = "t_day:T;gnss_h_acc:H;gnss_lat:La;gnss_lon:Lo\n";
        text += "86399.5;1;" + posCells(0, 0) + "\n";
        text += "86399.55;1;" + posCells(9.9, 0) + "\n";
        text += "86399.6;1;" + posCells(20.9, 0) + "\n";
        for (int i = 0; i < 6; ++i) {
            text += "0.5;1;" + posCells(1000, 0) + "\n";
        }
        text += "1.6;1;" + posCells(1050, 0) + "\n";
        text += "2.6;3;" + posCells(1060, 0) + "\n";
        LogAnalysisData whole;
        whole.setFilter(true, 2, 50);
        QCOMPARE(whole.loadCsv(text), 0);
        whole.updateTrack(0, 1);
        const qsizetype width = 4;
        // The loaded cells of a row without its derived ones, as a growing log would receive them.
        const auto raw = [&whole](qsizetype r) { return whole.rows.at(r).mid(0, width); };

        LogAnalysisData grow;
        grow.fields = whole.fields.mid(0, width);
        grow.setFilter(true, 2, 50);
        // Fields and rows are set by hand here, so the known columns are indexed first, then the
        // derived values are computed from them, then the track is built. The extend calls below
        // continue from that state.
        grow.rows = {raw(0), raw(1)};
        grow.indexKnownColumns();
        grow.addDerivedColumns();
        grow.updateTrack(0, 1);
        // After extendTrack, grow.track holds just the points new in that call, and the return
        // value is the index at which they start in the full track. The test therefore joins the
        // pieces itself.
        QList<TrackPoint> track = grow.track;
        for (qsizetype r = 2; r < whole.rows.size(); ++r) {
            grow.rows.append(raw(r));
            // The argument is the index of the first new row. The derived cells must be filled
            // before the track is extended.
            QVERIFY(grow.extendDerivedColumns(r));
            QCOMPARE(grow.extendTrack(0, 1), track.size());
            QVERIFY(grow.selectedRows.isSharedWith(grow.rows));
            track += grow.track;
        }
        QCOMPARE(grow.rows, whole.rows);
        QCOMPARE(grow.reference(), whole.reference());
        QCOMPARE(track.size(), whole.track.size());
        for (qsizetype i = 0; i < track.size(); ++i) {
            QCOMPARE(track.at(i).x, whole.track.at(i).x);
            QCOMPARE(track.at(i).y, whole.track.at(i).y);
            QCOMPARE(track.at(i).time, whole.track.at(i).time);
        }

        // The track was built for the span 0 to 1, so continuing it with another span is refused
        // with -1. Row 3 already has its derived cells, so it is no valid place to continue
        // either.
        QCOMPARE(grow.extendTrack(0.5, 1), -1);
        QVERIFY(!grow.extendDerivedColumns(3));
        // A fix better than the reference's moves the reference point.
        const QList<double> better = {3.5, 0.5, 57.7, 12.9};
        grow.rows.append(better);
        QVERIFY(!grow.extendDerivedColumns(whole.rows.size()));
        // A refusal leaves the new row as it was appended, with four cells.
        QCOMPARE(grow.rows.last(), better);
        // Accuracy 1 only equals the reference's and no longer moves it. The next refusal comes
        // from the changed filter, since the earlier distances were computed with another one;
        // restoring it lets the same row through.
        grow.rows.last()[1] = 1;
        grow.setFilter(false, 2, 50);
        QVERIFY(!grow.extendDerivedColumns(whole.rows.size()));
        grow.setFilter(true, 2, 50);
        QVERIFY(grow.extendDerivedColumns(whole.rows.size()));
        grow.updateTrack(0.5, 1);
        grow.rows.append(raw(0));
        QVERIFY(grow.extendDerivedColumns(whole.rows.size() + 1));
        // The last updateTrack used the span 0.5 to 1, so there is no track of the whole log to
        // continue.
        QCOMPARE(grow.extendTrack(0, 1), -1);
    }

    void selectionAndTrack()
    {
        QByteArray text = "t_day:T;t_day_pos:P;gnss_h_acc:H;gnss_lat:La;gnss_lon:Lo\n";
        text += "43200.5;1;1;" + posCells(0, 0) + "\n";
        text += "43201;1;1;" + posCells(0, 0) + "\n";   // the same fix repeated
        text += "43202.5;2;0;" + posCells(5, 0) + "\n"; // no accuracy
        text += "43203;3;1;" + posCells(8, 6) + "\n";
        LogAnalysisData d;
        QCOMPARE(d.loadCsv(text), 0);
        // The span counts rows, not time: halfway through rows 0 to 3 is 1.5, and the selection
        // begins at row 1. Halfway in time would be 43201.75 and would skip that row.
        d.updateTrack(0.5, 1);
        QCOMPARE(d.selectedRows.size(), 3);
        QCOMPARE(d.selectedRows.first().at(0), 43201.0);
        d.updateTrack(0, 1);
        QCOMPARE(d.selectedRows.size(), 4);
        // The whole log selected is no second list of a ride's length.
        QVERIFY(d.selectedRows.isSharedWith(d.rows));
        // The repeated fix adds no second point and the row without accuracy is left out, so the
        // track goes from (0, 0) straight to (8, 6).
        QCOMPARE(d.track.size(), 2);
        QCOMPARE(d.track.at(0).info(), QStringLiteral("43200.5"));
        QVERIFY(std::abs(d.track.at(1).x - d.track.at(0).x - 8) < 0.01);
        QVERIFY(std::abs(d.track.at(1).y - d.track.at(0).y - 6) < 0.01);
        QCOMPARE(d.elapsedTimes(), (QList<double>{0, 0.5, 2, 2.5}));
        // Elapsed time 1 lies between 0.5 and 2 and takes the later row, although 0.5 is nearer. A
        // time past the end falls back to the first row.
        QCOMPARE(d.rowAtTime(1).at(0), 43202.5);
        QCOMPARE(d.rowAtTime(100).at(0), 43200.5);

        double xy[2] = {0, 0};
        QVERIFY(!d.positionOfRow(d.rows.at(2), xy));
        QVERIFY(d.positionOfRow(d.rows.at(3), xy));
        // Both remaining accuracies equal the limit of 1, and equal is rejected, so the row loses
        // its position and the track ends up empty.
        d.setFilter(true, 1, 50);
        QVERIFY(!d.positionOfRow(d.rows.at(3), xy));
        d.updateTrack(0, 1);
        QVERIFY(d.track.isEmpty());
    }

    void formatValues_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("fault 2") << QByteArray("fault:F") << 0.0 << 2.0 << "UNDER_VOLTAGE";
        // Fault codes are rounded, so 2.5 is looked up as 3. 34 is the last code with a name;
        // beyond it, and below 0, the number itself is shown.
        QTest::newRow("fault 2.5") << QByteArray("fault:F") << 0.0 << 2.5 << "DRV";
        QTest::newRow("fault 34") << QByteArray("fault:F") << 0.0 << 34.0 << "THROTTLE_RANGE";
        QTest::newRow("fault 35") << QByteArray("fault:F") << 0.0 << 35.0 << "UNKNOWN (35)";
        QTest::newRow("fault -1") << QByteArray("fault:F") << 0.0 << -1.0 << "UNKNOWN (-1)";
        QTest::newRow("clock") << QByteArray("c:C:s:0:0:1") << 0.0 << 3661.5 << "01:01:01.500";
        QTest::newRow("clock wraps") << QByteArray("c:C:s:0:0:1") << 0.0 << 90000.0 << "01:00:00.000";
        // 10 - 86390 is -86380, and one day added gives 20 seconds. A clock value thus stays
        // within 0 to 24 hours, just as 90000 wraps to 3600.
        QTest::newRow("relative clock") << QByteArray("c:C:s:0:1:1") << 86390.0 << 10.0 << "00:00:20.000";
        QTest::newRow("precision") << QByteArray("v:V:V:1") << 0.0 << 12.34 << "12.3 V";
        // The space before the unit stays even when the unit is empty.
        QTest::newRow("no unit") << QByteArray("v:V::0") << 0.0 << 7.0 << "7 ";
        QTest::newRow("relative") << QByteArray("v:V:m:1:1") << 100.0 << 150.26 << "50.3 m";
    }

    void formatValues()
    {
        QFETCH(QByteArray, header);
        QFETCH(double, first);
        QFETCH(double, value);
        QFETCH(QString, text);
        LogAnalysisData d;
        QVERIFY(d.formatValues({value}).isEmpty());
        QCOMPARE(d.loadCsv(header + "\n" + QByteArray::number(first, 'f', 6) + "\n"), 0);
        // A relative column is shown against the first selected row, so the selection has to exist
        // before formatting: 150.26 - 100 gives "50.3 m".
        d.updateTrack(0, 1);
        QCOMPARE(d.formatValues({value}).value(0), text);
    }

    // The time runs over midnight: 86350 to 86400 to 50 is 100 s. 1000 m in that time is 36 km/h,
    // and 5 Wh used less 1 Wh charged over 1 km is 4 Wh/km. The GNSS distance is 0, so its
    // efficiency is "-" instead of a division by zero. Three samples in 100 s give 0.03 Hz.
    void statistics()
    {
        LogAnalysisData d;
        QCOMPARE(d.loadCsv("t_day:T;trip_kelb_abs:A;cnt_wh:W;cnt_wh_chg:C;trip_gnss:G\n"
                           "86350;0;0;0;0\n86400;500;3;1;0\n50;1000;5;1;0\n"),
                 0);
        d.updateTrack(0, 1);
        const auto rows = d.statisticsRows();
        QCOMPARE(rows.size(), 14);
        // The map loses the order of the rows, so the first and last names are checked on the list
        // itself.
        QMap<QString, QString> byName;
        for (const auto &row : rows) {
            byName.insert(row.first, row.second);
        }
        QCOMPARE(byName.value("Samples"), QStringLiteral("3"));
        QCOMPARE(byName.value("Total Time"), QStringLiteral("00:01:40.000"));
        QCOMPARE(byName.value("Avg Speed"), QStringLiteral("36.00 km/h"));
        QCOMPARE(byName.value("Efficiency"), QStringLiteral("4.00 wh/km"));
        QCOMPARE(byName.value("Efficiency GNSS"), QStringLiteral("-"));
        QCOMPARE(byName.value("Avg Sample Rate"), QStringLiteral("0.03 Hz"));
        QCOMPARE(rows.at(0).first, QStringLiteral("Samples"));
        QCOMPARE(rows.at(13).first, QStringLiteral("Avg Sample Rate"));
        QCOMPARE(d.selectedDuration(), 100.0);

        d.updateTrack(1, 1);
        QVERIFY(d.statisticsRows().isEmpty());
    }

    void csvRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("several") << QByteArray("t_day:Time:s:0:0:1;v:Volt:V:2:0:0;r:Rel:m:3:1:0\n"
                                               "100.6;1.005;2.0004\n101.2;-3.456;7\n");
        QTest::newRow("one column") << QByteArray("t_day:Time:s:1:0:1\n1.26\n2.5\n");
    }

    void csvRoundTrip()
    {
        QFETCH(QByteArray, text);
        LogAnalysisData d;
        QCOMPARE(d.loadCsv(text), 0);
        d.updateTrack(0, 1);
        const QByteArray csv = d.toCsv();
        QVERIFY(csv.endsWith('\n'));
        QCOMPARE(d.toCsvSelected(), csv);
        LogAnalysisData back;
        QCOMPARE(back.loadCsv(csv), 0);
        QCOMPARE(back.fields.size(), d.fields.size());
        QCOMPARE(back.rows.size(), d.rows.size());
        for (int c = 0; c < d.fields.size(); ++c) {
            QCOMPARE(back.fields.at(c).key, d.fields.at(c).key);
            QCOMPARE(back.fields.at(c).name, d.fields.at(c).name);
            QCOMPARE(back.fields.at(c).unit, d.fields.at(c).unit);
            QCOMPARE(back.fields.at(c).precision, d.fields.at(c).precision);
            QCOMPARE(back.fields.at(c).isRelativeToFirst, d.fields.at(c).isRelativeToFirst);
            QCOMPARE(back.fields.at(c).isTimeStamp, d.fields.at(c).isTimeStamp);
            for (int r = 0; r < d.rows.size(); ++r) {
                const int precision = d.fields.at(c).precision;
                // Cells are written with their column's precision, so what comes back is the
                // rounded value: 100.6 with precision 0 returns as 101. Comparing with the
                // original number would fail.
                QCOMPARE(back.rows.at(r).at(c), QByteArray::number(d.rows.at(r).at(c), 'f', precision).toDouble());
            }
        }
        LogAnalysisData empty;
        // Without fields the header line is empty, but its newline is still written.
        QCOMPARE(empty.toCsv(), QByteArray("\n"));
    }

    void realtimeSamples()
    {
        LogAnalysisData d;
        d.setReference({1, 2, 3});
        // An empty sample list still sets up the 52 fields, but finds no "t_day" index and keeps
        // the reference that was set.
        d.loadRtLogData({});
        QCOMPARE(d.fields.size(), 52);
        QVERIFY(d.rows.isEmpty());
        QCOMPARE(d.indexTDay, -1);
        QCOMPARE(d.refLat, 1.0);

        QList<LOG_DATA> samples(4);
        const double east[] = {0, 0, 30, 60};
        for (int i = 0; i < samples.size(); ++i) {
            LOG_DATA &s = samples[i];
            // Times are in milliseconds and become seconds in the rows, 500 to 0.5. A position
            // time of -1 is converted like the others and gives -0.001.
            s.valTime = 500 + i * 1000;
            s.posTime = i == 1 ? -1 : s.valTime;
            const double enu[3] = {east[i], 0, 0};
            double llh[3];
            Geodetic::enuToLlh(kBase, enu, llh);
            s.lat = llh[0];
            s.lon = llh[1];
            s.alt = 100 + i * 50; // heights never add distance
            // Sample 2 is the most accurate and becomes the reference, with height 100 + 2 * 50 =
            // 200.
            s.hAcc = i == 2 ? 1.5 : 3;
            s.setupValues.current_in = 10;
            s.setupValues.speed = 10;
            s.setupValues.battery_level = 0.8;
            s.values.v_in = 48;
            s.values.duty_now = 0.5;
        }
        d.loadRtLogData(samples);
        QCOMPARE(d.rows.size(), 4);
        QCOMPARE(d.rows.at(0).size(), 52);
        QCOMPARE(d.refLat, samples.at(2).lat);
        QCOMPARE(d.refHeight, 200.0);
        // 48 V times 10 A is 480 W, and 10 m/s is 36 km/h. Duty and battery level are fractions
        // turned into percent.
        QCOMPARE(column(d, "setup_power", 0), 480.0);
        QCOMPARE(column(d, "kmh_kelb", 0), 36.0);
        QCOMPARE(column(d, "duty", 0), 50.0);
        QCOMPARE(column(d, "soc", 0), 80.0);
        QCOMPARE(column(d, "t_day", 0), 0.5);
        QCOMPARE(column(d, "t_day_pos", 1), -0.001);
        QCOMPARE(column(d, "trip_gnss", 1), 0.0);
        QVERIFY(std::abs(column(d, "trip_gnss", 3) - 60) < 0.01);
        QCOMPARE(d.faultColumns, QList<int>{13});
        QCOMPARE(d.indexGnssLat, 45);

        // The filter measures from the most accurate fix; equal accuracy is rejected.
        d.setFilter(true, 3, 50);
        // With the limit at 3, samples 0, 1 and 3 drop out. One fix is left, and it has no step to
        // measure.
        d.loadRtLogData(samples);
        QCOMPARE(column(d, "trip_gnss", 3), 0.0);
    }

    void gnssToLocal()
    {
        const std::array<double, 3> ref = {kBase[0], kBase[1], kBase[2]};
        GNSS_DATA fix;
        const double enu[3] = {30, 40, 0};
        double llh[3];
        Geodetic::enuToLlh(kBase, enu, llh);
        fix.lat = llh[0];
        fix.lon = llh[1];
        fix.height = llh[2];
        fix.hdop = 2;
        // The answer is 1 for a usable position, 0 for one the filter rejects and 2 for one too
        // far from the reference. The -1 values reveal whether xy was written: 0 leaves it alone,
        // while 2 sets it to zero, so callers must look at the answer and not at xy.
        double xy[2] = {-1, -1};
        QCOMPARE(LogAnalysisData::gnssToLocal(fix, ref, true, 10, 50, xy), 1);
        QVERIFY(std::abs(xy[0] - 30) < 0.01 && std::abs(xy[1] - 40) < 0.01);
        // hdop 2 still passes the limit of 10 and 2.1 does not. With the filter off the same fix
        // is accepted.
        fix.hdop = 2.1;
        xy[0] = -1;
        QCOMPARE(LogAnalysisData::gnssToLocal(fix, ref, true, 10, 50, xy), 0);
        QCOMPARE(xy[0], -1.0);
        QCOMPARE(LogAnalysisData::gnssToLocal(fix, ref, false, 10, 50, xy), 1);
        // 12 km east is out of range even though the filter is off.
        const double far[3] = {12000, 0, 0};
        Geodetic::enuToLlh(kBase, far, llh);
        fix.lat = llh[0];
        fix.lon = llh[1];
        QCOMPARE(LogAnalysisData::gnssToLocal(fix, ref, false, 10, 50, xy), 2);
        QCOMPARE(xy[0], 0.0);
        QCOMPARE(xy[1], 0.0);
    }
};

QTEST_GUILESS_MAIN(TstLogAnalysisData)
#include "tst_loganalysisdata.moc"
