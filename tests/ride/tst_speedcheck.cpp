/*
 * Checks the speed check from its input to its result: whether a GPS fix is recent enough, whether
 * a pair of speeds counts as a sample, the median of the ratios, and the verdict on pole pairs and
 * wheel diameter drawn from it. The learned GPS scale is tested apart from that chain. Most cases
 * sit on or just beside a limit, so a changed comparison shows up at once.
 */
#include "gpsfix.h"
#include "gpsspeedscale.h"
#include "speedcheck.h"

#include <QtTest/QtTest>

// The GPS speed check: fresh fixes, samples, median, verdict and the learned
// scale between GPS and motor speed.
class TestSpeedCheck : public QObject
{
    Q_OBJECT

private slots:
    void freshFix()
    {
        GpsFix f;
        // A fix that was never filled in gives -1 even at time 0, where its age alone would not
        // rule it out.
        QCOMPARE(f.speedIfFresh(0, 3000), -1.0);
        f.valid = true;
        f.speed = 7.5;
        f.timeMs = 10000;
        // An age of exactly 3000 ms still counts as fresh; one more millisecond does not.
        QCOMPARE(f.speedIfFresh(13000, 3000), 7.5);
        QCOMPARE(f.speedIfFresh(13001, 3000), -1.0);
    }

    void samples_data()
    {
        QTest::addColumn<double>("gps");
        QTest::addColumn<double>("motor");
        QTest::addColumn<double>("current");
        QTest::addColumn<bool>("taken");
        // The limits are inclusive, 2.0 A and a GPS speed of 3.0, and each is tried with the other
        // values well inside.
        QTest::newRow("1.9 A") << 5.0 << 5.0 << 1.9 << false;
        QTest::newRow("2.0 A") << 5.0 << 5.0 << 2.0 << true;
        QTest::newRow("gps 2.9") << 2.9 << 5.0 << 3.0 << false;
        QTest::newRow("gps 3.0") << 3.0 << 5.0 << 3.0 << true;
        QTest::newRow("standing motor") << 5.0 << 0.0 << 3.0 << false;
    }
    void samples()
    {
        QFETCH(double, gps);
        QFETCH(double, motor);
        QFETCH(double, current);
        QFETCH(bool, taken);
        QList<double> s;
        QCOMPARE(speedCheckSample(s, gps, motor, current), taken);
        QCOMPARE(s.size(), taken ? 1 : 0);
    }

    void median()
    {
        // Without samples the median is the neutral 1.0. An even count averages the middle two
        // after sorting: 0.9, 1.0, 1.1, 1.2 gives 1.05.
        QCOMPARE(SpeedCheck::medianRatio({}), 1.0);
        QCOMPARE(SpeedCheck::medianRatio({0.8}), 0.8);
        QVERIFY(qAbs(speedCheckMedian({1.0, 1.2, 0.9, 1.1}) - 1.05) < 1e-12);
    }

    void verdict_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("poles");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("polePairs");
        QTest::addColumn<QString>("diameter");
        QTest::addColumn<QString>("why");
        // The pole pairs are ratio times the set ones, rounded: 1.05 * 7 = 7.35 gives 7. The
        // diameter follows as set / ratio * new / old pole pairs: 0.5 / 1.05 = 0.476.
        QTest::newRow("agree") << 1.05 << 7 << true << 7 << "0.476"
                               << "The motor's speed and GPS agree with 7 pole pairs; the wheel measures 0.476 m "
                                  "across, against 0.500 m set";
        QTest::newRow("double") << 2.0 << 7 << false << 14 << "0.500"
                                << "With 7 pole pairs the wheel would be 0.250 m across, 50% from the 0.500 m set: "
                                   "the pole pairs look wrong. 14 pole pairs would make it 0.500 m. Check the "
                                   "motor's magnets before writing that";
        // 0.3 * 1 would round to 0 pole pairs, so it is raised to 1, and the diameter takes up the
        // whole difference: 0.5 / 0.3 = 1.667.
        QTest::newRow("at least one") << 0.3 << 1 << false << 1 << "1.667"
                                      << "";
        QTest::newRow("nothing") << 0.0 << 7 << false << 7 << "0.500"
                                 << "Nothing measured yet";
        // The product is capped at 1000000 before it could overflow an int.
        QTest::newRow("huge ratio") << 1e300 << 7 << false << 1000000 << ""
                                    << "";
    }
    void verdict()
    {
        QFETCH(double, ratio);
        QFETCH(int, poles);
        QFETCH(bool, confirmed);
        QFETCH(int, polePairs);
        QFETCH(QString, diameter);
        QFETCH(QString, why);
        const SpeedCheckVerdict v = speedCheckVerdict(ratio, poles, 0.5);
        QCOMPARE(v.confirmed, confirmed);
        QCOMPARE(v.polePairs, polePairs);
        // An empty text in the data row means that this value is not compared.
        if (!diameter.isEmpty()) {
            QCOMPARE(QString::number(v.diameter, 'f', 3), diameter);
        }
        if (!why.isEmpty()) {
            QCOMPARE(v.why, why);
        }
    }

    void scale()
    {
        GpsSpeedScale s;
        s.freewheel = false;
        s.update(10, 8, 0);
        // The first update is taken whole, 10 / 8 = 1.25. The next moves a fifth of the way to its
        // own ratio: 1.25 + 0.2 * (1.0 - 1.25) = 1.2.
        QCOMPARE(s.scale, 1.25);
        s.update(10, 10, 0);
        QVERIFY(qAbs(s.scale - 1.2) < 1e-12);
        GpsSpeedScale c;
        c.update(30, 10, 5);
        // 30 / 10 would be 3; the scale is held at 2.
        QCOMPARE(c.scale, 2.0);
        c.update(30, 10, 1); // freewheeling and undriven: not learned
        QCOMPARE(c.count, 1);

        // At low current the GPS speed, the last argument, is used. Under drive, or with GPS at
        // -1, it is the motor speed times the scale: 4 * 2 = 8, with the sign kept.
        QCOMPARE(c.speed(0, 0.5, 5), 5.0);
        QCOMPARE(c.speed(4, 2.5, 5), 8.0);
        QCOMPARE(c.speed(-4, 0.5, -1), -8.0);
    }
};

QTEST_GUILESS_MAIN(TestSpeedCheck)
#include "tst_speedcheck.moc"
