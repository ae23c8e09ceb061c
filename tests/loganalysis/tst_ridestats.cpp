/*
 * Feeds small hand-made speed and log tables to RideStats and checks the results against figures
 * that can be worked out on paper. The sprint functions take parallel lists of times in seconds
 * and speeds in km/h and answer -1 when no run reaches the goal. The summary picks its columns by
 * key from the field list and returns two lists of maps, peaks and sprints, in which a figure
 * without usable data is left out.
 */
#include "ridestats.h"

#include <QtTest/QtTest>

namespace {

QList<double> seconds(int n, double step = 1.0)
{
    QList<double> t;
    for (int i = 0; i < n; ++i) {
        t.append(i * step);
    }
    return t;
}

QList<LOG_HEADER> keys(const QStringList &names)
{
    QList<LOG_HEADER> fields;
    for (const QString &k : names) {
        fields.append(LOG_HEADER(k, k, QString(), 2, false, false, 0.1, 99.99));
    }
    return fields;
}

}

class TstRideStats : public QObject
{
    Q_OBJECT

private slots:
    void standingStarts_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<QList<double>>("speeds");
        QTest::addColumn<double>("to25");
        QTest::addColumn<double>("to100m");
        QList<double> cruise = {0};
        for (int i = 0; i < 12; ++i) {
            cruise.append(36);
        }
        // 25 lies halfway between 20 at 2 s and 30 at 3 s, hence 2.5. The ride covers just 12.5 m,
        // so there is no time to 100 m.
        QTest::newRow("ramp") << seconds(4) << QList<double>{0, 10, 20, 30} << 2.5 << -1.0;
        // The first second averages 18 km/h, which is 5 m; the other 95 m at 10 m/s take 9.5 s,
        // together 10.5 s.
        QTest::newRow("cruise") << seconds(13) << cruise << 25.0 / 36.0 << 10.5;
        // A run has to begin at a standstill, and this one is already at 5 km/h.
        QTest::newRow("starts moving") << seconds(4) << QList<double>{5, 10, 20, 30} << -1.0 << -1.0;
        // Losing 3 km/h on the way ends the run, while the loss of 2 in the next row does not.
        // There the speed climbs from 18 to 30 in one second and passes 25 after 7/12 of it.
        QTest::newRow("dip given up") << seconds(4) << QList<double>{0, 20, 17, 30} << -1.0 << -1.0;
        QTest::newRow("dip kept") << seconds(4) << QList<double>{0, 20, 18, 30} << 2.0 + 7.0 / 12.0 << -1.0;
        QTest::newRow("negative") << seconds(4) << QList<double>{0, -10, -20, -30} << 2.5 << -1.0;
        // A hole of 2.5 s between samples ends the run; one of exactly 2 s is still bridged.
        QTest::newRow("gap") << QList<double>{0, 1, 3.5, 4.5} << QList<double>{0, 10, 20, 30} << -1.0 << -1.0;
        QTest::newRow("gap of 2 s") << QList<double>{0, 1, 3, 4} << QList<double>{0, 10, 20, 30} << 3.5 << -1.0;
        QTest::newRow("slower second run")
            << seconds(11) << QList<double>{0, 10, 20, 30, 0, 5, 10, 15, 20, 30, 0} << 2.5 << -1.0;
        // The second run starts at 4 s and is at 30 one second later, so 25 is passed after 25/30
        // s, which beats the 2.5 s of the first.
        QTest::newRow("better second run")
            << seconds(8) << QList<double>{0, 10, 20, 30, 0, 30, 40, 0} << 25.0 / 30.0 << -1.0;
        QTest::newRow("one sample") << seconds(1) << QList<double>{0} << -1.0 << -1.0;
    }

    void standingStarts()
    {
        QFETCH(QList<double>, times);
        QFETCH(QList<double>, speeds);
        QFETCH(double, to25);
        QFETCH(double, to100m);
        QCOMPARE(RideStats::bestTimeToSpeed(times, speeds, 25), to25);
        QCOMPARE(RideStats::bestTimeToDistance(times, speeds, 100), to100m);
    }

    void summary()
    {
        const auto fields = keys({"t_day", "kmh_kelb", "kmh_gnss", "setup_curr_battery", "v_in", "Temp Fet"});
        QList<QList<double>> rows = {
            {0, 0, 0, 5, 0, 40},
            {1, 10, 11, -3, 48, 0},
            {2, 20, 22, 12, 46.5, 45},
            {3, 30, 33, 2, 47, 41},
        };
        QVariantMap m = RideStats::summary(fields, rows, seconds(4));
        QVariantList peaks = m.value("peaks").toList();
        QStringList what;
        for (const auto &p : peaks) {
            what << p.toMap().value("what").toString();
        }
        QCOMPARE(what,
                 (QStringList{"Top speed", "Most battery current", "Most braking current", "Lowest voltage",
                              "Hottest controller"}));
        // 30 and not 33: "kmh_kelb" goes before "kmh_gnss" when both are there.
        QCOMPARE(peaks.at(0).toMap().value("value").toDouble(), 30.0);
        QCOMPARE(peaks.at(2).toMap().value("value").toDouble(), -3.0);
        // The 0 in the first row is not taken for the lowest voltage.
        QCOMPARE(peaks.at(3).toMap().value("value").toDouble(), 46.5);
        QCOMPARE(peaks.at(4).toMap().value("unit").toString(), QStringLiteral("°C"));
        const QVariantList sprints = m.value("sprints").toList();
        QCOMPARE(sprints.size(), 1);
        QCOMPARE(sprints.at(0).toMap().value("what").toString(), QStringLiteral("0-25 km/h"));
        QCOMPARE(sprints.at(0).toMap().value("seconds").toDouble(), 2.5);

        // Zeros in "kmh_kelb" still decide the column; no braking without a negative current.
        for (auto &row : rows) {
            row[1] = 0;
            row[3] = std::abs(row[3]);
        }
        m = RideStats::summary(fields, rows, seconds(4));
        for (const auto &p : m.value("peaks").toList()) {
            QVERIFY(p.toMap().value("what") != QStringLiteral("Top speed"));
            QVERIFY(p.toMap().value("what") != QStringLiteral("Most braking current"));
        }
        QVERIFY(m.value("sprints").toList().isEmpty());

        // Times that do not match the rows give no sprints.
        const auto only = keys({"kmh_gnss"});
        // With "kmh_gnss" as the sole speed column the top speed comes from it. It needs no times,
        // so it stays even though three times for four rows rule out the sprints.
        m = RideStats::summary(only, {{0}, {10}, {20}, {30}}, seconds(3));
        QCOMPARE(m.value("peaks").toList().size(), 1);
        QVERIFY(m.value("sprints").toList().isEmpty());
        QVERIFY(RideStats::summary({}, {}, {}).value("peaks").toList().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstRideStats)
#include "tst_ridestats.moc"
