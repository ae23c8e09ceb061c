#include "throttlesweep.h"

#include <QtTest/QtTest>

#include <cmath>
#include <limits>

namespace {

// Released for 1.5 s at the given readings (two per second), then turned in
// 0.05 V steps to full and back to the released mean.
ThrottleSweep sweep(const QList<double> &released, double full)
{
    ThrottleSweep s;
    double t = 0.0;
    double mean = 0.0;
    for (double v : released) {
        s.addSample(t, v);
        t += 0.5;
        mean += v / released.size();
    }
    const double step = full > mean ? 0.05 : -0.05;
    double v = mean;
    while ((full - v) * step > 1e-9) {
        v += step;
        t += 0.05;
        s.addSample(t, v);
    }
    while ((v - mean) * step > 1e-9) {
        v -= step;
        t += 0.05;
        s.addSample(t, v);
    }
    return s;
}

}

// The throttle sweep analysis on sample streams made in the test.
class TestThrottleSweep : public QObject
{
    Q_OBJECT

private slots:
    void workedExamples_data()
    {
        QTest::addColumn<QList<double>>("released");
        QTest::addColumn<double>("full");
        QTest::addColumn<bool>("rising");
        QTest::addColumn<QList<double>>("range"); // travel, start, end, min, max

        QTest::newRow("rising") << QList<double>{0.84, 0.86, 0.85, 0.85} << 2.95 << true
                                << QList<double>{2.10, 0.93, 2.887, 0.595, 3.15};
        QTest::newRow("falling") << QList<double>{2.385, 2.415, 2.40, 2.40} << 0.80 << false
                                 << QList<double>{1.60, 2.31, 0.85, 0.55, 2.60};
    }

    void workedExamples()
    {
        QFETCH(QList<double>, released);
        QFETCH(double, full);
        QFETCH(QList<double>, range);

        const ThrottleSweep s = sweep(released, full);
        QVERIFY(s.phaseName() == QStringLiteral("done"));
        const QVariantMap m = s.summary();
        QTEST(m.value("rising").toBool(), "rising");
        const QStringList keys{"travel", "start", "end", "min", "max"};
        for (int i = 0; i < keys.size(); i++) {
            QVERIFY2(qAbs(m.value(keys[i]).toDouble() - range[i]) < 1e-6,
                     qPrintable(keys[i] + ": " + QString::number(m.value(keys[i]).toDouble(), 'g', 10)));
        }
        QVERIFY(m.value("highCaught").toBool());
        QVERIFY(m.value("ok").toBool());
        QVERIFY(!m.value("dropout").toBool());
        QCOMPARE(m.value("checks").toList().size(), 4);
    }

    // What the summary holds in each phase, and where the twist starts.
    void phasesAndTwistStart()
    {
        ThrottleSweep s;
        QCOMPARE(s.summary().keys(), (QStringList{"latest", "phase", "samples"}));
        // Late samples are still released while there are fewer than three.
        s.addSample(5.0, 1.0);
        s.addSample(6.0, 1.0);
        s.addSample(7.0, 1.0);
        QVERIFY(s.phase == ThrottleSweep::Rest);
        s.addSample(7.1, 1.4);
        QVERIFY(s.phase == ThrottleSweep::Wait);
        QCOMPARE(s.summary().keys(), (QStringList{"latest", "noise", "phase", "rest", "samples"}));
        s.addSample(7.2, 0.6);
        QVERIFY(s.phase == ThrottleSweep::Wait);
        s.addSample(7.3, 0.59);
        QVERIFY(s.phase == ThrottleSweep::Twist);
        QCOMPARE(s.direction, -1);
        QCOMPARE(s.summary().keys(), (QStringList{"full", "latest", "noise", "phase", "rest", "samples"}));

        // 1.5 s exactly is still released.
        ThrottleSweep edge;
        for (double t : {0.0, 0.5, 1.0, 1.5}) {
            edge.addSample(t, 2.0);
        }
        QCOMPARE(edge.restCount, 4);
        edge.addSample(1.51, 2.41);
        QVERIFY(edge.direction == 1);
    }

    // Noise between 0.05 V and three times that is reported yet passes.
    void noise_data()
    {
        QTest::addColumn<double>("wander");
        QTest::addColumn<bool>("steady");
        QTest::addColumn<bool>("ok");

        QTest::newRow("0.04 steady") << 0.04 << true << true;
        QTest::newRow("0.10 wanders, passes") << 0.10 << false << true;
        QTest::newRow("0.16 fails") << 0.16 << false << false;
    }

    void noise()
    {
        QFETCH(double, wander);
        const ThrottleSweep s = sweep({1.0, 1.0 + wander, 1.0, 1.0}, 3.0);
        const QVariantMap m = s.summary();
        QCOMPARE(m.value("phase").toString(), QStringLiteral("done"));
        QTEST(m.value("checks").toList().first().toMap().value("ok").toBool(), "steady");
        QTEST(m.value("ok").toBool(), "ok");
    }

    void faults()
    {
        // Short travel with a jump and a dropout.
        ThrottleSweep s;
        for (double t : {0.0, 0.5, 1.0, 1.5}) {
            s.addSample(t, 1.0);
        }
        s.addSample(1.6, 1.6);
        s.addSample(1.7, 0.7); // behind rest by more than the margin: dropout
        s.addSample(1.8, 1.8);
        s.addSample(1.9, 1.0);
        const QVariantMap m = s.summary();
        QCOMPARE(m.value("phase").toString(), QStringLiteral("done"));
        QVERIFY(m.value("dropout").toBool());
        QVERIFY(!m.value("ok").toBool());
        const QVariantList checks = m.value("checks").toList();
        QCOMPARE(checks.at(1).toMap().value("what").toString(),
                 QStringLiteral("It travels 0.80 V from released to full, which is short: a loose magnet, or the "
                                "wrong supply"));
        QCOMPARE(checks.at(3).toMap().value("what").toString(),
                 QStringLiteral("It dropped below released while turning: a wire that lets go. Check the plug and "
                                "the wires at the handlebar."));

        // Full at 3.10 V: the cap cuts the range, a broken ground is not caught.
        const QVariantMap high = sweep({0.85, 0.85, 0.85, 0.85}, 3.10).summary();
        QCOMPARE(high.value("max").toDouble(), 3.25);
        QVERIFY(!high.value("highCaught").toBool());
    }

    // Readings that are not numbers are dropped; huge ones keep the figures
    // finite.
    void hostileReadings()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        ThrottleSweep s;
        for (double t : {0.0, 0.5, 1.0, 1.5}) {
            s.addSample(t, nan);
            s.addSample(t, 1.0);
            s.addSample(nan, 5.0);
        }
        s.addSample(2.0, inf);
        s.addSample(2.1, 1e308);
        s.addSample(2.2, -1e308);
        s.addSample(2.3, 1.0);
        QCOMPARE(s.samples, 7);
        const QVariantMap m = s.summary();
        QCOMPARE(m.value("phase").toString(), QStringLiteral("done"));
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            if (it.value().typeId() == QMetaType::Double) {
                QVERIFY2(std::isfinite(it.value().toDouble()), qPrintable(it.key()));
            }
        }
        QCOMPARE(m.value("rest").toDouble(), 1.0);
    }
};

QTEST_MAIN(TestThrottleSweep)
#include "tst_throttlesweep.moc"
