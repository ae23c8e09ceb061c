#include "ridemode.h"

#include <QtTest/QtTest>

// Ride modes: stored map form, validation, per-controller limits, the store
// rule around a legal mode and the PIN digest.
class TestRideMode : public QObject
{
    Q_OBJECT

private slots:
    void fromMapDefaults()
    {
        const RideMode m = RideMode::fromMap({{QStringLiteral("name"), QStringLiteral("  Trail \t")}});
        QCOMPARE(m.name, QStringLiteral("Trail"));
        QCOMPARE(m.toMap(),
                 (QVariantMap{{"name", "Trail"},
                              {"drive", 1.0},
                              {"regen", 1.0},
                              {"battery", 1.0},
                              {"topKmh", 0.0},
                              {"powerW", 0.0},
                              {"response", "linear"},
                              {"rampS", -1.0},
                              {"legal", false},
                              {"enabled", true}}));
        const QList<RideMode> d = RideMode::defaults();
        QCOMPARE(d.size(), 4);
        for (const RideMode &m2 : d) {
            QCOMPARE(RideMode::fromMap(m2.toMap()).toMap(), m2.toMap());
        }
    }

    void problem_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QString>("problem");
        const QVariantMap ok{{"name", "M"}};
        auto with = [ok](const char *k, QVariant v) {
            QVariantMap m = ok;
            m.insert(QLatin1String(k), v);
            return m;
        };
        const QString share = QStringLiteral("Drive, braking and battery current are a share up to 100 %");
        QTest::newRow("valid") << ok << "";
        QTest::newRow("no name") << with("name", "   ") << "A mode needs a name";
        QTest::newRow("drive 1.2") << with("drive", 1.2) << share;
        QTest::newRow("battery 0") << with("battery", 0.0) << share;
        QTest::newRow("regen 0") << with("regen", 0.0) << "";
        QTest::newRow("regen NaN") << with("regen", qQNaN()) << share;
        QTest::newRow("negative top") << with("topKmh", -1) << "Top speed and power can't be negative";
        QTest::newRow("Sharp") << with("response", "Sharp") << "The throttle response is smooth, linear or sharp";
        QTest::newRow("legal no top") << with("legal", true) << "A legal mode needs a top speed";
    }
    void problem()
    {
        QFETCH(QVariantMap, map);
        QFETCH(QString, problem);
        QCOMPARE(RideMode::fromMap(map).problem(), problem);
        QCOMPARE(RideMode::fromMap(map).validate(), problem);
    }

    void builtInsValid()
    {
        for (const RideMode &m : defaultRideModes()) {
            QVERIFY2(m.problem().isEmpty(), qPrintable(m.name));
        }
    }

    void limits_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<int>("controllers");
        QTest::addColumn<double>("share");
        QTest::addColumn<double>("baseErpm");
        QTest::addColumn<double>("baseWatt");
        QTest::addColumn<double>("baseIn");
        QTest::addColumn<QList<double>>("expect");                 // max scale, min scale, erpm, watt, in
        const double l = 7 * 1.0 * (25 / 3.6) / (M_PI * 0.5) * 60; // about 1856.8
        QTest::newRow("top 25, base 0") << QVariantMap{{"topKmh", 25}} << 1 << 1.0 << 0.0 << 0.0 << 40.0
                                        << QList<double>{1, 1, l, 0, 40};
        QTest::newRow("top 25, base 1500 stays")
            << QVariantMap{{"topKmh", 25}} << 1 << 1.0 << 1500.0 << 0.0 << 40.0 << QList<double>{1, 1, 1500, 0, 40};
        QTest::newRow("top 25, base 5000 gives way")
            << QVariantMap{{"topKmh", 25}} << 1 << 1.0 << 5000.0 << 0.0 << 40.0 << QList<double>{1, 1, l, 0, 40};
        QTest::newRow("3000 W over 2") << QVariantMap{{"powerW", 3000}} << 2 << 1.0 << 100.0 << 2000.0 << 40.0
                                       << QList<double>{1, 1, 100, 1500, 40};
        QTest::newRow("3000 W over 2, base 1000") << QVariantMap{{"powerW", 3000}} << 2 << 1.0 << 100.0 << 1000.0
                                                  << 40.0 << QList<double>{1, 1, 100, 1000, 40};
        QTest::newRow("battery half, share 0.9 drive 0.6")
            << QVariantMap{{"battery", 0.5}, {"drive", 0.6}, {"regen", 1.5}} << 1 << 0.9 << 100.0 << 0.0 << 40.0
            << QList<double>{0.54, 1, 100, 0, 20};
    }
    void limits()
    {
        QFETCH(QVariantMap, map);
        QFETCH(int, controllers);
        QFETCH(double, share);
        QFETCH(double, baseErpm);
        QFETCH(double, baseWatt);
        QFETCH(double, baseIn);
        QFETCH(QList<double>, expect);
        const RideModeLimits r
            = rideModeLimits(RideMode::fromMap(map), controllers, share, 7, 1.0, 0.5, baseErpm, baseWatt, baseIn);
        QVERIFY(qAbs(r.currentMaxScale - expect[0]) < 1e-9);
        QCOMPARE(r.currentMinScale, expect[1]);
        QVERIFY2(qAbs(r.erpmMax - expect[2]) < 1e-6, qPrintable(QString::number(r.erpmMax)));
        QCOMPARE(r.wattMax, expect[3]);
        QCOMPARE(r.inCurrentMax, expect[4]);
    }

    void throttleAndStore()
    {
        QCOMPARE(RideMode::throttleExp("smooth"), -1.0);
        QCOMPARE(RideMode::throttleExp("sharp"), 1.0);
        QCOMPARE(throttleExpOf("Sharp"), 0.0);

        QList<RideMode> modes = RideMode::defaults();
        for (const RideMode &m : modes) {
            QVERIFY(m.storable(modes));
        }
        modes[3].enabled = true;
        for (int i = 0; i < 3; i++) {
            QVERIFY(!legalModeAllows(modes[i], modes));
        }
        QVERIFY(modes[3].storable(modes));
        QVERIFY(modes[0].storable({}));
    }

    void pinDigest()
    {
        // The same as: printf 's:1234' | sha256sum
        const QString d = RideMode::pinDigest(QStringLiteral("1234"), QStringLiteral("s"));
        QCOMPARE(d, QStringLiteral("663e504d0f9c7f45da38f1fc40ca8c18dd1abe4614f49333762cc02ba8b47c97"));
        QCOMPARE(rideModePinHash(QStringLiteral("1234"), QStringLiteral("s")), d);
        QCOMPARE(RideMode::pinDigest(QString::fromUtf8("ü"), QString()).size(), 64);
    }
};

QTEST_GUILESS_MAIN(TestRideMode)
#include "tst_ridemode.moc"
