/*
 * Checks a motor calculator against physics worked out apart from it: power balance, the torque
 * formula and closed-form speeds. One configuration is loaded before the tests, which point a
 * fresh MotorData at it, at a changed copy or at a set of zeros, fill in the inputs and call an
 * update method. That method returns whether it ran and leaves its results in the object's fields.
 * The voltage solvers are judged by vbus_min, which must come back as the voltage asked for. The
 * last test takes the results on into a table widget.
 */
#include "configparams.h"
#include "motordata.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QVariant>
#include <QtTest/QtTest>
#include <QtWidgets/QTableWidget>

#include <cmath>
#include <numbers>

namespace {

// The fixture motor (tests/motor/data/motor.xml).
constexpr double kR = 0.05;
// With no torque asked for, this much q current still flows, with the sign of the speed. As torque
// it is 1.5 * 7 * 0.01 * 1.5 = 0.1575 Nm, the t0 that shaftTorque takes off.
constexpr double kNoLoad = 1.5;
constexpr double kLambda = 0.01;
// Lq minus Ld, so Ld - Lq is negative and a negative d current adds torque to a positive q
// current.
constexpr double kDiff = 2e-05;
constexpr double kPolePairs = 7.0;

// The project's own motor definitions with the fixture's values loaded.
bool loadMotor(ConfigParams &c)
{
    // The && keeps the order: definitions first, then the values, which are not tried when the
    // definitions fail.
    return c.loadParamsXml(QStringLiteral(":/res/config/fernwick/parameters_mcconf.xml"))
        && c.loadXml(QStringLiteral(MOTOR_TEST_DATA "/motor.xml"), QStringLiteral("MCConfiguration"));
}

// Reads the properties MotorData itself declares through the meta-object and adds power_factor, 29
// + 1 = 30 values. A property added later joins without a change here, but the counts in
// defaultValueFailsEverything must then grow.
QList<double> results(const MotorData &m)
{
    QList<double> out;
    const QMetaObject &mo = MotorData::staticMetaObject;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        out.append(mo.property(i).readOnGadget(&m).toDouble());
    }
    out.append(m.power_factor);
    return out;
}

bool closeRel(double a, double b, double rel)
{
    // Against an expected 0 this is as good as an exact test: 1e-20 against 0 with rel 1e-12
    // fails, the bound being 1e-32. Tests that expect 0 use an absolute bound or QCOMPARE instead.
    // A NaN on either side fails too.
    return std::abs(a - b) <= rel * std::max({std::abs(a), std::abs(b), 1e-300});
}

// Shaft torque of one motor at a d/q current pair.
double shaftTorque(double id, double iq, double t0)
{
    // With id -10 and iq 20 the bracket is 0.01 * 20 + 0.00002 * 10 * 20 = 0.204, so 10.5 * 0.204
    // = 2.142 Nm before t0; id 0 gives 2.1.
    const double ldMinusLq = -kDiff;
    return 1.5 * kPolePairs * (kLambda * iq + ldMinusLq * id * iq) - t0;
}

} // namespace

class TestMotorData : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests, so none of them changes it: those that need other parameters assign it
    // to a local object first.
    ConfigParams mConf;

private slots:
    // A failure here makes Qt Test skip the test functions, so they need not check that the
    // configuration loaded.
    void initTestCase() { QVERIFY2(loadMotor(mConf), qPrintable(mConf.getXmlStatus())); }

    void defaultValueFailsEverything()
    {
        MotorData m;
        QVERIFY(m.config == nullptr);
        QCOMPARE(m.gearing, 1.0);
        QCOMPARE(m.max_rpm, 50000.0);
        QCOMPARE(m.gear_efficiency, 1.0);
        QCOMPARE(m.fw_current, 0.0);
        QCOMPARE(m.motor_num, 1.0);
        QCOMPARE(m.mtpa, false);

        // With config still null each update method must refuse and leave the results at 0.
        QVERIFY(!m.update(1000, 1));
        QVERIFY(!m.updateTorqueVBus(1, 48));
        QVERIFY(!m.updateRpmVBus(1000, 48));
        QVERIFY(!m.updateTorqueVBusFW(1, 1000, 48));
        QVERIFY(!m.updateRpmVBusFW(1, 1000, 48));
        m.fw_current = 20;
        QVERIFY(!m.updateTorqueVBusFW(1, 1000, 48));
        // A refused call must leave the caller's field-weakening limit as it was set.
        QCOMPARE(m.fw_current, 20.0);

        const QList<double> all = results(m);
        QCOMPARE(all.size(), 30);
        for (double v : all) {
            // QCOMPARE on doubles is relative to their size, so next to 0.0 it accepts nothing but
            // zero.
            QCOMPARE(v, 0.0);
        }

        // QML's face: 29 results and the update entries with their defaults.
        const QMetaObject &mo = MotorData::staticMetaObject;
        QCOMPARE(mo.propertyCount() - mo.propertyOffset(), 29);
        // moc makes a further entry for each default argument that can be left out, so this counts
        // ways to call, not functions.
        QCOMPARE(mo.methodCount() - mo.methodOffset(), 7);
        QVERIFY(mo.indexOfMethod("updateTorqueVBus(double,double)") >= 0);
        QVERIFY(mo.indexOfMethod("updateRpmVBus(double,double)") >= 0);

        // Any two values compare equal, also inside a QVariant.
        MotorData other;
        // 5 against 0 shows that == does not look at the values. To compare two results, go
        // through results() or single fields: a QCOMPARE of two MotorData would pass whatever they
        // hold.
        other.torque_out = 5;
        QVERIFY(m == other);
        QCOMPARE(QVariant::fromValue(other).value<MotorData>().torque_out, 5.0);
    }

    void noTorqueRunsOnNoLoadCurrent_data()
    {
        QTest::addColumn<double>("rpm");
        QTest::addColumn<double>("iq");
        QTest::newRow("forward") << 3000.0 << kNoLoad;
        QTest::newRow("reverse") << -3000.0 << -kNoLoad;
        // Without a direction of turning, the no-load current counts as positive.
        QTest::newRow("standstill") << 0.0 << kNoLoad;
    }

    void noTorqueRunsOnNoLoadCurrent()
    {
        QFETCH(double, rpm);
        QFETCH(double, iq);
        MotorData m;
        m.config = &mConf;
        m.motor_num = 2;
        m.temp_inc = 40;
        // An input of the caller's that update must carry through unchanged.
        m.extraVal3 = 7;
        QVERIFY(m.update(rpm, 0));

        // 40 degrees of heating give 0.05 + 0.00386 * 0.05 * 40 = 0.05772 ohm, and the two motors
        // together then lose 1.5 * 1.5 * 1.5 * 0.05772 * 2 = 0.38961 W.
        const double rh = kR + 0.00386 * kR * 40;
        QVERIFY(closeRel(m.iq, iq, 1e-12));
        QCOMPARE(m.id, 0.0);
        QVERIFY(std::abs(m.torque_out) < 1e-12);
        QVERIFY(closeRel(m.loss_motor_res, 1.5 * kNoLoad * kNoLoad * rh * 2, 1e-12));
        QVERIFY(std::abs(m.p_out) < 1e-9);
        QCOMPARE(m.extraVal3, 7.0);
        if (rpm != 0) {
            QVERIFY(std::abs(m.efficiency) < 1e-12);
            QVERIFY(m.loss_motor_other > 0);
        } else {
            QCOMPARE(m.km_h, 0.0);
            QCOMPARE(m.loss_motor_other, 0.0);
            // At standstill power is still drawn but no distance is covered, so infinity is the
            // accepted result, not NaN or a made-up 0.
            QVERIFY(std::isinf(m.wh_km));
        }
    }

    void powerBalance_data()
    {
        QTest::addColumn<double>("rpm");
        QTest::addColumn<double>("torque");
        QTest::addColumn<bool>("mtpa");
        QTest::addColumn<double>("gearEff");
        QTest::addColumn<double>("motors");
        QTest::addColumn<double>("fw");
        QTest::newRow("motoring") << 2000.0 << 3.0 << false << 1.0 << 1.0 << 0.0;
        QTest::newRow("braking") << 2000.0 << -3.0 << false << 1.0 << 1.0 << 0.0;
        QTest::newRow("reverse") << -1500.0 << -2.0 << false << 1.0 << 1.0 << 0.0;
        QTest::newRow("mtpa") << 2500.0 << 8.0 << true << 1.0 << 1.0 << 0.0;
        QTest::newRow("mtpa braking") << 2500.0 << -8.0 << true << 1.0 << 1.0 << 0.0;
        QTest::newRow("gear 0.9, two motors") << 800.0 << 20.0 << false << 0.9 << 2.0 << 0.0;
        QTest::newRow("gear 0.9, two motors, mtpa") << 800.0 << 20.0 << true << 0.9 << 2.0 << 0.0;
        QTest::newRow("field weakening") << 4000.0 << 3.0 << false << 0.9 << 2.0 << 15.0;
        QTest::newRow("mtpa under field weakening") << 4000.0 << 6.0 << true << 1.0 << 1.0 << 15.0;
    }

    void powerBalance()
    {
        QFETCH(double, rpm);
        QFETCH(double, torque);
        QFETCH(bool, mtpa);
        QFETCH(double, gearEff);
        QFETCH(double, motors);
        QFETCH(double, fw);
        MotorData m;
        m.config = &mConf;
        m.mtpa = mtpa;
        m.gear_efficiency = gearEff;
        m.motor_num = motors;
        m.fw_current = fw;
        m.gearing = 1.5;
        QVERIFY(m.update(rpm, torque));

        // The factor 1.5 turns the d/q products into three-phase power; p_in covers all motors
        // together.
        QVERIFY2(closeRel(m.p_in, motors * 1.5 * (m.vq * m.iq + m.vd * m.id), 1e-12),
                 qPrintable(QString::number(m.p_in, 'g', 17)));
        QVERIFY(closeRel(m.p_in - m.p_out, m.loss_tot, 1e-12));
        // Power ahead of the gears: 900 W out at an efficiency of 0.9 means 1000 W before them and
        // 100 W lost. At efficiency 1 the expected loss is 0, where a relative bound would allow
        // no rounding, so those rows pass without it.
        const double mechanical = m.p_out / gearEff;
        QVERIFY(closeRel(m.loss_gearing, (1 - gearEff) * mechanical, 1e-9) || gearEff == 1.0);
        // A fixed 30 steps: near the target, not on it.
        QVERIFY(closeRel(m.torque_out, torque, 1e-4));
        QVERIFY(closeRel(m.i_mag, std::hypot(m.id, m.iq), 1e-12));
        // When braking, p_in and p_out are both negative and p_out is the larger in size, so p_out
        // / p_in would exceed 1. The bound holds there too because the ratio has to follow the
        // direction of the power.
        QVERIFY(m.efficiency > 0 && m.efficiency <= 1);
        // Through the gearing of 1.5, 2000 rpm at the output is 3000 at the motor and, with 7 pole
        // pairs, 21000 erpm.
        QVERIFY(closeRel(m.rpm_motor_shaft, rpm * 1.5, 1e-15));
        QVERIFY(closeRel(m.erpm, rpm * 1.5 * kPolePairs, 1e-15));
        // With MTPA on, id is the calculator's choice; without it, id is exactly the
        // field-weakening current negated.
        if (!mtpa) {
            QCOMPARE(m.id, -fw);
        }
    }

    // Turns the found current vector by up to 90 * 0.002 = 0.18 rad either way at constant length.
    // If no other split of the same current gives more torque, the found one is the best nearby.
    void mtpaBeatsOtherSplits()
    {
        MotorData m;
        m.config = &mConf;
        m.mtpa = true;
        QVERIFY(m.update(3000, 10));
        QVERIFY(m.id < 0);
        const double t0 = kNoLoad * 1.5 * kLambda * kPolePairs;
        const double best = shaftTorque(m.id, m.iq, t0);
        // The helper must agree with the calculator first, or the sweep below would compare two
        // different torques.
        QVERIFY(closeRel(best, m.torque_motor_shaft, 1e-12));
        for (int i = -90; i <= 90; ++i) {
            // The angle is counted from the q axis, negative towards negative id, so id is the
            // sine part and iq the cosine part.
            const double angle = (m.id < 0 ? -1 : 1) * std::asin(std::abs(m.id) / m.i_mag) + i * 0.002;
            const double t = shaftTorque(m.i_mag * std::sin(angle), m.i_mag * std::cos(angle), t0);
            // Step 0 computes the found point again through asin, sin and cos; the slack covers
            // that rounding.
            QVERIFY2(t <= best + 1e-12, qPrintable(QString::number(i)));
        }

        // Without saliency MTPA changes nothing.
        ConfigParams round;
        round = mConf;
        // With Ld equal to Lq a d current adds no torque, so the best split is id 0, the same as
        // with MTPA off.
        round.updateParamDouble(QStringLiteral("foc_motor_ld_lq_diff"), 0.0);
        MotorData plain;
        plain.config = &round;
        // The copy takes the config pointer along, so both calculate on round.
        MotorData withMtpa = plain;
        withMtpa.mtpa = true;
        QVERIFY(plain.update(3000, 10) && withMtpa.update(3000, 10));
        QCOMPARE(results(withMtpa), results(plain));

        // A field-weakening current beyond the MTPA one sets id.
        MotorData weakened;
        weakened.config = &mConf;
        weakened.mtpa = true;
        // The best split for this torque has id near -17 A, so 40 A lies well beyond it.
        weakened.fw_current = 40;
        QVERIFY(weakened.update(3000, 10));
        QCOMPARE(weakened.id, -40.0);
    }

    void busVoltageSolvers()
    {
        ConfigParams ideal;
        ideal = mConf;
        // Without resistance and no-load current, zero torque needs no current. The voltage is
        // then back-EMF alone, which gives the speed in closed form.
        ideal.updateParamDouble(QStringLiteral("foc_motor_r"), 0.0);
        ideal.updateParamDouble(QStringLiteral("si_motor_nl_current"), 0.0);

        MotorData m;
        m.config = &ideal;
        QVERIFY(m.updateTorqueVBus(0, 48));
        // 0.95 * 48 = 45.6 V, over the square root of 3 26.33 V, over 0.01 and 7 pole pairs 376.1
        // rad/s, which is 3591.5 rpm.
        const double expected = 0.95 * 48 * 60 / (std::sqrt(3.0) * 2 * std::numbers::pi * 7 * 0.01);
        QVERIFY(closeRel(m.rpm_out, expected, 1e-9));
        QCOMPARE(QString::number(m.rpm_out, 'f', 1), QStringLiteral("3591.5"));
        // Unloaded and without losses both constants must meet, so the figure below holds for
        // either.
        QVERIFY(closeRel(m.kv_bldc, m.kv_bldc_noload, 1e-9));
        QCOMPARE(QString::number(m.kv_bldc_noload, 'f', 1), QStringLiteral("86.4"));

        // Standing still without any current: no apparent power to divide by.
        MotorData still;
        still.config = &ideal;
        QVERIFY(still.update(0, 0));
        QCOMPARE(still.power_factor, -1.0);

        // With losses the solvers still land on the bus voltage.
        MotorData lossy;
        lossy.config = &mConf;
        QVERIFY(lossy.updateTorqueVBus(5, 48));
        QVERIFY(closeRel(lossy.vbus_min, 48, 1e-9));
        QVERIFY(lossy.updateRpmVBus(2000, 48));
        // Here the speed is given and the torque is searched for, which is held to a wider bound:
        // 1e-5 of 48 V is 0.48 mV.
        QVERIFY(closeRel(lossy.vbus_min, 48, 1e-5));
        QCOMPARE(lossy.rpm_out, 2000.0);
    }

    void fieldWeakeningSolvers()
    {
        // Measures the voltage this point needs without and with the full 30 A, so that the three
        // cases below are placed by the model itself and not by fixed voltages.
        MotorData probe;
        probe.config = &mConf;
        QVERIFY(probe.update(4000, 3));
        const double vNone = probe.vbus_min;
        probe.fw_current = 30;
        QVERIFY(probe.update(4000, 3));
        const double vFull = probe.vbus_min;
        QVERIFY(vFull < vNone);

        // Enough voltage: the point without field weakening.
        MotorData m;
        m.config = &mConf;
        m.fw_current = 30;
        QVERIFY(m.updateTorqueVBusFW(3, 4000, vNone + 1));
        QCOMPARE(m.id, 0.0);
        QCOMPARE(m.rpm_out, 4000.0);
        // fw_current is the most the solver may use. Whatever it tries on the way, the caller's
        // limit must be back afterwards.
        QCOMPARE(m.fw_current, 30.0);

        // In between: just enough field-weakening current.
        const double mid = (vNone + vFull) / 2;
        QVERIFY(m.updateTorqueVBusFW(3, 4000, mid));
        QVERIFY(closeRel(m.vbus_min, mid, 1e-3));
        QVERIFY(m.id < 0 && m.id > -30);
        QCOMPARE(m.fw_current, 30.0);

        // Not even the full current: the speed (or torque) gives way.
        QVERIFY(m.updateTorqueVBusFW(3, 4000, vFull - 2));
        QVERIFY(m.rpm_out < 4000);
        QCOMPARE(m.id, -30.0);
        QVERIFY(m.updateRpmVBusFW(3, 4000, vFull - 2));
        QCOMPARE(m.rpm_out, 4000.0);
        QVERIFY(m.torque_out < 3);
        QCOMPARE(m.fw_current, 30.0);

        // No current to weaken with and the voltage just met: no division by
        // zero, the plain point.
        MotorData none;
        none.config = &mConf;
        QVERIFY(none.updateRpmVBusFW(3, 4000, vNone));
        QCOMPARE(none.id, 0.0);
        QVERIFY(closeRel(none.vbus_min, vNone, 1e-12));
    }

    void zeroParametersFinish()
    {
        // Every parameter 0: the operations still end after their fixed
        // number of steps, the results being whatever 0 gives.
        ConfigParams zero;
        for (const char *name : {"foc_motor_r", "foc_motor_l", "foc_motor_ld_lq_diff", "foc_motor_flux_linkage",
                                 "si_motor_nl_current", "si_wheel_diameter"}) {
            ConfigParam p;
            p.type = ConfigParam::TypeDouble;
            zero.addParam(QString::fromLatin1(name), p);
        }
        ConfigParam poles;
        poles.type = ConfigParam::TypeInt;
        zero.addParam(QStringLiteral("si_motor_poles"), poles);

        MotorData m;
        m.config = &zero;
        m.gearing = 0;
        m.mtpa = true;
        // A true result says that the calculation ran, not that its results are finite.
        QVERIFY(m.updateTorqueVBus(1, 48));
        QVERIFY(m.updateRpmVBus(1, 48));
        QVERIFY(m.updateTorqueVBusFW(1, 1000, 48));
        // Comparisons with NaN are false, so a search that ran until it was close enough would not
        // end here.
        QVERIFY(m.updateRpmVBusFW(1, 1000, std::nan("")));
        m.fw_current = std::numeric_limits<double>::infinity();
        QVERIFY(m.updateTorqueVBusFW(1, 1000, 0));
        QVERIFY(std::isinf(m.fw_current));
    }

    void resultTable()
    {
        MotorData m;
        m.config = &mConf;
        m.extraVal2 = 2.34;
        QVERIFY(m.update(2000, 4));

        const QStringList labels = MotorData::tableLabels();
        QCOMPARE(labels.size(), 30);
        QTableWidget table(30, 2);
        for (int r = 0; r < 30; ++r) {
            table.setItem(r, 0, new QTableWidgetItem(labels.at(r)));
            // updateTable fills items that exist already, so the value column gets empty ones
            // first; the table owns them.
            table.setItem(r, 1, new QTableWidgetItem);
        }
        m.updateTable(&table);

        auto text = [&](int row) { return table.item(row, 1)->text(); };
        QCOMPARE(table.item(0, 0)->text(), QStringLiteral("Efficiency"));
        QCOMPARE(text(0), QString::number(m.efficiency * 100, 'f', 1) + QStringLiteral(" %"));
        QCOMPARE(table.item(14, 0)->text(), QStringLiteral("Torque Out"));
        // The solver ends within 1e-4 of the target, at most 0.0004 Nm off 4, which still prints
        // as 4.000.
        QCOMPARE(text(14), QStringLiteral("4.000 Nm"));
        QCOMPARE(text(16), QStringLiteral("2000.0"));
        QCOMPARE(table.item(18, 0)->text(), QStringLiteral("Power Factor"));
        QCOMPARE(text(18), QString::number(m.power_factor, 'f', 3));
        QCOMPARE(text(19), QStringLiteral("0.0"));
        QCOMPARE(text(20), QStringLiteral("2.3"));
        QCOMPARE(table.item(26, 0)->text(), QStringLiteral("wh/km"));
        QCOMPARE(text(26), QString::number(m.wh_km, 'f', 1) + QStringLiteral(" wh/km"));
        QCOMPARE(table.item(29, 0)->text(), QStringLiteral("KV Noload (BLDC)"));
        QCOMPARE(text(29), QString::number(m.kv_bldc_noload, 'f', 1) + QStringLiteral(" RPM/V"));

        // A short table takes what fits.
        QTableWidget shortTable(3, 2);
        // Rows 0 and 2 keep no item, for which item() returns null, and rows 3 to 29 do not exist:
        // updateTable has to step over both kinds.
        shortTable.setItem(1, 1, new QTableWidgetItem);
        m.updateTable(&shortTable);
        QCOMPARE(shortTable.item(1, 1)->text(), QString::number(m.loss_motor_tot, 'f', 1) + QStringLiteral(" W"));
    }
};

QTEST_MAIN(TestMotorData)
#include "tst_motordata.moc"
