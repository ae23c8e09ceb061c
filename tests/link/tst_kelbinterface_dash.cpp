/*
 * Tests which source dashSpeed() picks for the displayed speed and the label it gives it. Each
 * test gets a new KelbInterface whose clock reads mNow, so moving mNow ages hub readings and GPS
 * fixes without waiting. Hub data enters through the commands object's signal and fixes through
 * positionFix(), after which dash() reads back speed and label as a pair.
 */
#include "commands.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"

#include <QtTest/QtTest>

// The speed dashboard's sources: a hub sensor's custom app data, GPS fixes fed
// in place of a device's position source, the learned scale, the motor speed.
class TestKelbInterfaceDash : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mStore;
    std::unique_ptr<KelbInterface> mK;
    // The fake clock is not reset by init(), so it carries on from test to test; only differences
    // matter.
    qint64 mNow = 1000000;

    QPair<double, QString> dash(double motor, double current)
    {
        const QVariantMap m = mK->dashSpeed(motor, current);
        return {m.value(QStringLiteral("speed")).toDouble(), m.value(QStringLiteral("label")).toString()};
    }
    void fix(double speed)
    {
        // Static, so the distance grows by 10 per fix over the whole run, across tests.
        // gpsAndScale() expects 10 after its first fix, which holds while no earlier test calls
        // fix().
        static double distance = 0;
        distance += 10;
        mK->positionFix(speed, mNow, distance);
    }

private slots:
    void init()
    {
        mStore = kelbtest::freshSettings();
        mK = std::make_unique<KelbInterface>();
        mK->setSkipTestNotice(true);
        mK->setDashClock([this] { return mNow; });
    }
    // Destroys the interface before the next init() replaces the settings directory it was created
    // with.
    void cleanup() { mK.reset(); }

    void desktopHasNoGps()
    {
        QVERIFY(!mK->gpsAvailable());
        QVERIFY(mK->setWakeLock(true));
        mK->startSpeedGps();
        QCOMPARE(mK->gpsSpeed(), -1.0);
        QCOMPARE(mK->gpsDistance(), 0.0);
        // Without GPS the motor speed passes through with its sign. With GPS chosen but no fix,
        // the display shows 0, not the motor speed.
        QCOMPARE(dash(-3.2, 0), qMakePair(-3.2, QStringLiteral("Speed")));
        mK->setSpeedDashUseGps(true);
        QCOMPARE(dash(5, 0), qMakePair(0.0, QStringLiteral("No GPS Fix")));
    }

    // The keyword is case-sensitive, and -1 means no reading. Negative numbers are rejected, as is
    // nan, which Qt would parse as a valid double.
    void hubSpeed_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<double>("speed");
        QTest::newRow("number") << QByteArray("hubspeed 8.5") << 8.5;
        QTest::newRow("trailing blank") << QByteArray("hubspeed 8.5 \n") << 8.5;
        QTest::newRow("word") << QByteArray("hubspeed fast") << -1.0;
        QTest::newRow("nothing after") << QByteArray("hubspeed ") << -1.0;
        QTest::newRow("capital") << QByteArray("Hubspeed 8.5") << -1.0;
        QTest::newRow("negative") << QByteArray("hubspeed -2") << -1.0;
        QTest::newRow("nan") << QByteArray("hubspeed nan") << -1.0;
    }
    void hubSpeed()
    {
        QFETCH(QByteArray, data);
        QFETCH(double, speed);
        mK->setSpeedDashUseGps(true);
        // Through the connection's own handler of custom app data.
        emit mK->commands()->customAppDataReceived(data);
        QCOMPARE(mK->hubSpeed(), speed);
        if (speed >= 0) {
            QCOMPARE(dash(1, 0), qMakePair(speed, QStringLiteral("Hub Sensor")));
            // A reading still counts at an age of exactly 1000 and has expired at 1001.
            mNow += 1000;
            QCOMPARE(dash(1, 0).second, QStringLiteral("Hub Sensor"));
            mNow += 1;
            QCOMPARE(dash(1, 0), qMakePair(0.0, QStringLiteral("No GPS Fix")));
        }
    }

    void gpsAndScale()
    {
        mK->setSpeedDashUseGps(true);
        fix(7.5);
        QCOMPARE(dash(5, 0), qMakePair(7.5, QStringLiteral("GPS Speed")));
        // The same kind of edge for GPS: valid at 3000, gone at 3001. The distance outlives the
        // speed.
        mNow += 3000;
        QCOMPARE(mK->gpsSpeed(), 7.5);
        mNow += 1;
        QCOMPARE(mK->gpsSpeed(), -1.0);
        QCOMPARE(mK->gpsDistance(), 10.0);

        // Scaling with freewheel off: two fixes are not enough, the third is.
        mK->setSpeedDashGpsScaled(true);
        mK->setSpeedDashFreewheel(false);
        // Each fix is read twice on purpose. If every dashSpeed() call counted as a sample, the
        // second fix would already bring the third one and the label would change too early.
        for (int i = 0; i < 2; i++) {
            fix(10);
            QCOMPARE(dash(8, 0), qMakePair(10.0, QStringLiteral("GPS Speed")));
            QCOMPARE(dash(8, 0), qMakePair(10.0, QStringLiteral("GPS Speed"))); // same fix learned once
        }
        fix(10);
        // The learned scale is 10 / 8 = 1.25, so motor speed 8 shows as exactly 10. The pair is
        // compared without tolerance.
        QCOMPARE(dash(8, 0), qMakePair(10.0, QStringLiteral("GPS Scaled")));
        QVERIFY(mK->gpsScaleReady());

        // Freewheel on: coasting shows the GPS, driving the scaled motor speed.
        mK->setSpeedDashFreewheel(true);
        fix(9);
        // Current 1 still counts as coasting, current 2 as driving.
        QCOMPARE(dash(8, 1), qMakePair(9.0, QStringLiteral("GPS Speed")));
        QCOMPARE(dash(8, 2).second, QStringLiteral("GPS Scaled"));
        // The fix is now too old, so even at zero current the scaled motor speed is shown. Still
        // 10, so the fix of 9 did not shift the scale.
        mNow += 5000;
        QCOMPARE(dash(8, 0), qMakePair(10.0, QStringLiteral("GPS Scaled")));
    }
};

QTEST_GUILESS_MAIN(TestKelbInterfaceDash)
#include "tst_kelbinterface_dash.moc"
