/*
 * Checks the conversions between latitude, longitude, height and local east, north, up
 * coordinates, plus the straight-line distance. Expected values come from closed formulas on the
 * ellipsoid, from converting there and back, or from comparing two ways to the same result. Angles
 * are in degrees and lengths in metres, and points are passed as arrays of three doubles in the
 * order latitude, longitude, height or east, north, up. The last test holds the reusable frame to
 * the one-off functions bit for bit.
 */
#include "enuframe.h"
#include "geodetic.h"

#include <QtTest/QtTest>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Equatorial radius and squared eccentricity of the ellipsoid. The expected values below are built
// from these, so they must describe the same ellipsoid as the conversions under test.
constexpr double kA = 6378137.0;
constexpr double kE2 = 0.0066943799901413165;
constexpr double kPi = 3.141592653589793;

}

class TestGeodetic : public QObject
{
    Q_OBJECT

private slots:
    void samePointIsOrigin()
    {
        const double ref[3] = {47.3769, 8.5417, 408.0};
        // Filled with ones so that a call which writes nothing cannot pass.
        double enu[3] = {1, 1, 1};
        Geodetic::llhToEnu(ref, ref, enu);
        // QCOMPARE on doubles uses a relative tolerance, which is no tolerance at all against 0.0:
        // the result must be exactly zero.
        QCOMPARE(enu[0], 0.0);
        QCOMPARE(enu[1], 0.0);
        QCOMPARE(enu[2], 0.0);
    }

    void pointAboveIsUp()
    {
        const double ref[3] = {-33.86, 151.21, 20.0};
        const double above[3] = {-33.86, 151.21, 120.0};
        double enu[3];
        Geodetic::llhToEnu(ref, above, enu);
        QVERIFY(std::fabs(enu[0]) < 1e-6);
        QVERIFY(std::fabs(enu[1]) < 1e-6);
        // Heights 20 and 120 on one vertical: the whole difference of 100 m must land in the up
        // component.
        QVERIFY(std::fabs(enu[2] - 100.0) < 1e-6);
    }

    // Small steps along a meridian and a parallel, against the ellipsoid's
    // radii of curvature.
    void smallStepsFollowTheEllipsoid()
    {
        const double lat = 60.0;
        const double s = std::sin(lat * kPi / 180.0);
        const double w = std::sqrt(1.0 - kE2 * s * s);
        // North-south steps follow the meridian radius and east-west steps the normal radius times
        // the cosine of latitude. At 60 degrees a step of 1e-4 degrees is about 11.14 m north but
        // only 5.58 m east, so mixing up the two radii or leaving out the cosine shows.
        const double meridianRadius = kA * (1.0 - kE2) / (w * w * w);
        const double normalRadius = kA / w;
        const double step = 1e-4;

        const double ref[3] = {lat, 10.0, 0.0};
        const double north[3] = {lat + step, 10.0, 0.0};
        const double east[3] = {lat, 10.0 + step, 0.0};
        double enu[3];

        Geodetic::llhToEnu(ref, north, enu);
        QVERIFY(std::fabs(enu[1] - meridianRadius * step * kPi / 180.0) < 1e-3);
        QVERIFY(std::fabs(enu[0]) < 1e-6);

        Geodetic::llhToEnu(ref, east, enu);
        QVERIFY(std::fabs(enu[0] - normalRadius * std::cos(lat * kPi / 180.0) * step * kPi / 180.0) < 1e-3);
    }

    void enuRoundTrip_data()
    {
        QTest::addColumn<double>("lat0");
        QTest::addColumn<double>("lon0");
        QTest::addColumn<double>("h0");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("h");
        QTest::newRow("city block") << 59.33 << 18.06 << 30.0 << 59.331 << 18.062 << 45.0;
        QTest::newRow("southern, west") << -41.29 << -174.78 << 0.0 << -41.0 << -174.5 << 1200.0;
        QTest::newRow("near the equator") << 0.0 << 0.0 << 0.0 << 0.001 << -0.002 << 3.0;
        // The points are 0.002 degrees apart although their longitudes differ by almost 360, so
        // the way back may name the longitude from either side of the line.
        QTest::newRow("across the date line") << 10.0 << 179.999 << 5.0 << 10.001 << -179.999 << 5.0;
        QTest::newRow("high latitude") << 89.9 << 45.0 << 2000.0 << 89.91 << 120.0 << 1500.0;
    }

    void enuRoundTrip()
    {
        QFETCH(double, lat0);
        QFETCH(double, lon0);
        QFETCH(double, h0);
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(double, h);
        const double ref[3] = {lat0, lon0, h0};
        const double llh[3] = {lat, lon, h};
        double enu[3];
        double back[3];
        Geodetic::llhToEnu(ref, llh, enu);
        Geodetic::enuToLlh(ref, enu, back);

        // 1e-4 m of height or arc, as degrees.
        QVERIFY2(std::fabs(back[0] - lat) < 1e-8, qPrintable(QString::number(back[0], 'g', 17)));
        QVERIFY2(std::fabs(back[2] - h) < 1e-3, qPrintable(QString::number(back[2], 'g', 17)));
        // The scale of longitude shrinks with the cosine of latitude.
        const double dLon = std::remainder(back[1] - lon, 360.0) * std::cos(lat * kPi / 180.0);
        // The remainder above folds a difference of a full turn to zero, so 180.001 and -179.999
        // count as the same longitude.
        QVERIFY2(std::fabs(dLon) < 1e-8, qPrintable(QString::number(back[1], 'g', 17)));
    }

    void polarAxis_data()
    {
        QTest::addColumn<double>("lat0");
        QTest::addColumn<double>("latitude");
        QTest::newRow("north") << 90.0 << 90.0;
        QTest::newRow("south") << -90.0 << -90.0;
    }

    // On the polar axis every longitude describes the same point and the distance from the axis
    // vanishes, a special case for the way back. The test fixes the answer: the pole's own
    // latitude, longitude exactly 0 and the full 250 m as height.
    void polarAxis()
    {
        QFETCH(double, lat0);
        QFETCH(double, latitude);
        const double ref[3] = {lat0, 0.0, 0.0};
        const double up[3] = {0.0, 0.0, 250.0};
        double llh[3];
        Geodetic::enuToLlh(ref, up, llh);
        QCOMPARE(llh[0], latitude);
        QCOMPARE(llh[1], 0.0);
        QVERIFY(std::fabs(llh[2] - 250.0) < 1e-3);
    }

    void equatorialPlaneNeedsNoIteration()
    {
        const double ref[3] = {0.0, 30.0, 0.0};
        const double east[3] = {1000.0, 0.0, 0.0};
        double llh[3];
        Geodetic::enuToLlh(ref, east, llh);
        QCOMPARE(llh[0], 0.0);
        // 1000 m along the equator is about 0.00898 degrees, just below the 0.01 allowed.
        QVERIFY(llh[1] > 30.0 && llh[1] < 30.01);
        // The east axis is a tangent, so it rises above the curved surface: 1000 m out the height
        // is about 1000 * 1000 / (2 * 6378137) = 0.078 m, not zero.
        QVERIFY(llh[2] > 0.0 && llh[2] < 1.0);
    }

    void distanceIsTheChord()
    {
        // One degree apart on the equator: the chord 2 * a * sin(0.5 degrees), about 111.3 km,
        // which is shorter than the arc.
        QVERIFY(std::fabs(Geodetic::llhDistance(0, 0, 0, 0, 1, 0) - 2.0 * kA * std::sin(0.5 * kPi / 180.0)) < 1e-6);
        // Equator to pole: a right triangle of the two semi-axes.
        const double b = kA * std::sqrt(1.0 - kE2);
        QVERIFY(std::fabs(Geodetic::llhDistance(0, 0, 0, 90, 0, 0) - std::hypot(kA, b)) < 1e-6);
        QCOMPARE(Geodetic::llhDistance(12, 34, 56, 12, 34, 56), 0.0);
    }

    // An infinite coordinate would make the iteration chase NaN for ever.
    void nonFiniteInputGivesNanAndReturns_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Six positions times three values: 0 to 2 select a reference coordinate, 3 to 5 a
        // coordinate of the point. For example 4 replaces local[1].
        for (int i = 0; i < 6; i++) {
            QTest::addRow("inf in %d", i) << i << inf;
            QTest::addRow("-inf in %d", i) << i << -inf;
            QTest::addRow("nan in %d", i) << i << nan;
        }
    }

    void nonFiniteInputGivesNanAndReturns()
    {
        QFETCH(int, which);
        QFETCH(double, value);
        double ref[3] = {45.0, 7.0, 100.0};
        double local[3] = {10.0, 20.0, 30.0};
        (which < 3 ? ref[which] : local[which - 3]) = value;

        double llh[3];
        Geodetic::enuToLlh(ref, local, llh);
        // One bad coordinate must turn all three outputs into NaN, not just the one it belongs to.
        QVERIFY(std::isnan(llh[0]) && std::isnan(llh[1]) && std::isnan(llh[2]));

        double enu[3];
        // The same three numbers now stand for latitude, longitude and height; only the spread of
        // NaN matters here.
        Geodetic::llhToEnu(ref, local, enu);
        QVERIFY(std::isnan(enu[0]) && std::isnan(enu[1]) && std::isnan(enu[2]));
    }

    // A frame kept for many points gives what the one-off conversions give,
    // to the bit, for finite and non-finite points alike.
    void frameGivesTheSameBits()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Includes a reference that is itself NaN, and the first reference returns as a point
        // below, which gives the zero vector.
        const QList<std::array<double, 3>> refs
            = {{57.71495867, 12.89134921, 219.0}, {-33.9, 151.2, 0}, {0, 0, 0}, {89.999, -179.5, 4000}, {nan, 0, 0}};
        const QList<std::array<double, 3>> points
            = {{57.7, 12.9, 40}, {57.71495867, 12.89134921, 219.0}, {-33.95, 151.1, -5}, {10, -170, 1e5}, {inf, 0, 0},
               {0, nan, 0}};
        // Comparing the bytes tells 0.0 from -0.0, which == would not. Two NaNs match whatever
        // their bits, since == and the bytes may both differ for them.
        const auto same
            = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); };
        for (const auto &ref : refs) {
            // Built once for each reference and used for all points, so a call that changed the
            // frame would show up in the points after it.
            const EnuFrame frame(ref.data());
            for (const auto &p : points) {
                double expected[3];
                double got[3];
                double fromXyz[3];
                Geodetic::llhToEnu(ref.data(), p.data(), expected);
                frame.toEnu(p.data(), got);
                double xyz[3];
                double xyzFlat[3];
                // One call gives the point at two heights, its own and 0. The second feeds the
                // flat chord check below, which expects the distance with the point's height set
                // to 0.
                Geodetic::llhToXyz(p[0], p[1], p[2], 0, xyz, xyzFlat);
                frame.toEnu(p.data(), xyz, fromXyz);
                for (int i = 0; i < 3; ++i) {
                    QVERIFY(same(got[i], expected[i]));
                    QVERIFY(same(fromXyz[i], expected[i]));
                }
                const double chord = Geodetic::llhDistance(p[0], p[1], p[2], ref[0], ref[1], ref[2]);
                QVERIFY(same(frame.chordTo(p[0], p[1], p[2]), chord));
                QVERIFY(same(frame.chordTo(xyz), chord));
                const double flatChord = Geodetic::llhDistance(p[0], p[1], 0, ref[0], ref[1], ref[2]);
                QVERIFY(same(frame.chordTo(xyzFlat), flatChord));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestGeodetic)
#include "tst_geodetic.moc"
