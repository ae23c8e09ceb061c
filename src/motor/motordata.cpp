/*
 * Computes a steady-state operating point, from output speed and torque through the d/q currents
 * to losses, voltages and road figures. update reads the parameters from the configuration, and
 * evaluate does the arithmetic and leaves its results in the object's own fields. The bus voltage
 * operations hand the object to solvers that call update repeatedly and read vbus_min back, so the
 * fields then describe the last point evaluated. updateTable formats those fields for display.
 */
#include "motordata.h"

#include "configparams.h"
#include "motorsolvers.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTableWidgetItem>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kCopperTempCoeff = 0.00386; // per degree C
constexpr double kSqrt3Half = 0.8660254037844386;
constexpr double kModulation = 0.95;
constexpr int kCurrentIterations = 30;

// Holds a pointer, not a copy: the solvers change fw_current on the same object that update reads
// it from, and read vbus_min where update wrote it.
struct Updater
{
    MotorData *m;
    bool operator()(double rpm, double torque) const { return m->update(rpm, torque); }
};

} // namespace

void MotorData::setSettings(const MotorSettings &settings)
{
    gearing = settings.gearing;
    max_rpm = settings.max_rpm;
    gear_efficiency = settings.gear_efficiency;
    fw_current = settings.fw_current;
    motor_num = settings.motor_num;
    temp_inc = settings.temp_inc;
    mtpa = settings.mtpa;
}

MotorData::Params MotorData::readParams(const ConfigParams &config)
{
    Params p;
    p.r = config.getParamDouble(QStringLiteral("foc_motor_r"));
    p.l = config.getParamDouble(QStringLiteral("foc_motor_l"));
    p.ldLqDiff = config.getParamDouble(QStringLiteral("foc_motor_ld_lq_diff"));
    p.fluxLinkage = config.getParamDouble(QStringLiteral("foc_motor_flux_linkage"));
    p.noLoadCurrent = config.getParamDouble(QStringLiteral("si_motor_nl_current"));
    p.poles = config.getParamInt(QStringLiteral("si_motor_poles"));
    p.wheelDiameter = config.getParamDouble(QStringLiteral("si_wheel_diameter"));
    return p;
}

bool MotorData::update(double rpm, double torque)
{
    // Without a configuration the earlier results stay in the fields, so callers must look at the
    // return value.
    if (!config) {
        return false;
    }
    evaluate(readParams(*config), rpm, torque);
    return true;
}

void MotorData::evaluate(const Params &params, double rpm, double torque)
{
    const double lambda = params.fluxLinkage;
    const double diff = params.ldLqDiff;
    // The stored values are the mean and the difference of the two inductances: 100 uH with a
    // difference of 20 uH gives ld = 90 uH and lq = 110 uH.
    const double ld = params.l - 0.5 * diff;
    const double lq = params.l + 0.5 * diff;
    const double pp = params.poles * 0.5;
    // Resistance of the warm winding: a rise of 100 degrees adds 38.6 percent.
    const double rh = params.r + kCopperTempCoeff * params.r * temp_inc;

    torque_out = torque;
    rpm_out = rpm;
    rpm_motor_shaft = rpm * gearing;
    erpm = rpm * gearing * pp;

    // The output torque is shared by the motors after the gearing: 20 Nm at gearing 4 with two
    // motors and no gear loss asks 2.5 Nm of each.
    const double tTarget = torque / (gearing * motor_num * gear_efficiency);
    torque_motor_shaft = tTarget;

    const double wm = (2.0 * rpm * std::numbers::pi / 60.0) * gearing;
    const double we = pp * wm;

    // The no-load current's torque, against the direction of rotation.
    const double k = rpm < 0 ? -1.5 : 1.5;
    const double t0 = params.noLoadCurrent * k * lambda * pp;

    // Inverts the torque equation with the magnet term alone. When ld equals lq this is already
    // exact, and the loop below leaves it unchanged.
    double iqv = (t0 + tTarget) * (2.0 / 3.0) / (lambda * pp);
    double idv = -fw_current;
    double t = tTarget;
    double carry = 0.0;
    // The split divides by diff, so a difference near zero has to skip it.
    const bool useMtpa = mtpa && std::abs(diff) > 1e-9;

    for (int i = 0; i < kCurrentIterations; ++i) {
        // Keeps the divisor at 1 Nm or more in magnitude, with the sign of t, so the correction
        // stays bounded around zero torque.
        double s = std::max(std::abs(t), 1.0);
        if (t < 0) {
            s = -s;
        }
        // Moves iq by a fifth of the relative torque error: with t = 12, a target of 10 and iq =
        // 50, it drops by 1.67 to 48.33. In the first pass t equals the target, so nothing
        // changes.
        iqv = iqv + (t - tTarget) * (-0.2 * iqv) / s + carry;

        if (useMtpa) {
            // iq stands for the magnitude here; split it into the d/q pair
            // with the most torque, and carry the difference to the next step.
            const double mag = iqv;
            // With lambda = 0.02, diff = 0.0001 and 100 A, this gives id of about -36.6 A, which
            // leaves about 93.1 A for iq.
            const double idMtpa = (lambda - std::sqrt(8.0 * diff * diff * mag * mag + lambda * lambda)) / (4.0 * diff);
            const double q = std::sqrt(mag * mag - idMtpa * idMtpa);
            const double newIq = mag < 0 ? -q : q;
            carry = mag - newIq;
            iqv = newIq;
            // The stronger of the two currents is used, not their sum: a fw_current of 50 A
            // against -36.6 A gives -50 A.
            idv = std::abs(idMtpa) > std::abs(fw_current) ? idMtpa : -fw_current;
        }

        // The second term is the reluctance torque, which adds to the magnet torque when lq
        // exceeds ld and id is negative.
        t = 1.5 * pp * (lambda * iqv + (ld - lq) * idv * iqv) - t0;
    }

    iq = iqv;
    id = idv;
    // From here on the torque the iteration reached replaces the requested one, so powers and
    // losses agree with the currents.
    torque_motor_shaft = t;
    torque_out = gearing * t * motor_num * gear_efficiency;
    i_mag = std::sqrt(idv * idv + iqv * iqv);

    const double pm = wm * t * motor_num;
    loss_motor_res = motor_num * 1.5 * i_mag * i_mag * rh;
    // t0 changes sign with the speed, so this product has the same sign in both directions.
    loss_motor_other = motor_num * wm * t0;
    loss_motor_tot = loss_motor_res + loss_motor_other;
    loss_gearing = (1.0 - gear_efficiency) * pm;
    loss_tot = loss_gearing + loss_motor_tot;
    p_out = gear_efficiency * pm;
    p_in = pm + loss_motor_tot;
    // Smaller over larger keeps the ratio at or below 1 when power flows back: -100 W at the
    // output and -80 W at the input give 0.8.
    efficiency = std::min(std::abs(p_out), std::abs(p_in)) / std::max(std::abs(p_out), std::abs(p_in));

    // Steady-state voltage equations: the resistive drop plus the speed-dependent coupling of the
    // other axis, without terms for changing currents.
    vq = rh * iqv + we * (ld * idv + lambda);
    vd = rh * idv - we * lq * iqv;
    const double pe = 1.5 * (vq * iqv + vd * idv);
    const double qe = 1.5 * (vq * idv - vd * iqv);
    const double se = std::sqrt(pe * pe + qe * qe);
    // -1 marks a point with too little apparent power for a meaningful ratio.
    power_factor = se > 0.01 ? pe / se : -1.0;

    // The factors multiply to about 1.823, so a voltage vector of 20 V needs a bus of about 36.5
    // V.
    vbus_min = std::sqrt(vq * vq + vd * vd) * 1.5 / kSqrt3Half / kModulation;

    // The constant is 3.6 times pi, turning metres of diameter and turns per second into km/h: 0.2
    // m at 1000 rpm gives about 37.7 km/h.
    km_h = params.wheelDiameter * 11.309733552923255 * rpm / 60.0;
    mph = km_h * 0.621371192;
    wh_km = p_in / km_h;
    wh_mi = p_in / mph;

    kv_bldc = rpm_motor_shaft / (kSqrt3Half * vbus_min);
    kv_bldc_noload = 57.0 / (pp * 2.0 * 1.5 * std::numbers::pi * lambda);
}

bool MotorData::updateTorqueVBus(double torque, double vbus, double rpm_guess)
{
    // Each pass scales the speed by vbus / vbus_min: if 1000 rpm needs 25 V and the bus has 50 V,
    // 2000 rpm is tried next. The number of passes is fixed, so true does not report convergence.
    return MotorSolvers::torqueVBus(*this, Updater{this}, torque, vbus, rpm_guess);
}

bool MotorData::updateRpmVBus(double rpm, double vbus, double torque_guess)
{
    // The torque is scaled instead, so a guess of zero stays zero.
    return MotorSolvers::rpmVBus(*this, Updater{this}, rpm, vbus, torque_guess);
}

bool MotorData::updateTorqueVBusFW(double torque, double rpm, double vbus)
{
    // The last argument picks what gives way when full field weakening is not enough: false keeps
    // the torque and searches for a speed.
    return MotorSolvers::vbusFW(*this, Updater{this}, torque, rpm, vbus, false);
}

bool MotorData::updateRpmVBusFW(double torque, double rpm, double vbus)
{
    return MotorSolvers::vbusFW(*this, Updater{this}, torque, rpm, vbus, true);
}

QStringList MotorData::tableLabels()
{
    auto tr = [](const char *text) { return QCoreApplication::translate("MotorData", text); };
    return {tr("Efficiency"),
            tr("Mot Loss Tot"),
            tr("Mot Loss Res"),
            tr("Mot Loss Other"),
            tr("Gearing Loss"),
            tr("Total Losses"),
            tr("iq (per motor)"),
            tr("id (per motor)"),
            tr("i_abs (per motor)"),
            tr("Power In"),
            tr("Power Out"),
            tr("Vq"),
            tr("Vd"),
            tr("VBus Min"),
            tr("Torque Out"),
            tr("Torque Shaft"),
            tr("RPM Out"),
            tr("RPM Shaft"),
            tr("Power Factor"),
            tr("ExtraVal"),
            tr("ExtraVal2"),
            tr("ExtraVal3"),
            tr("ExtraVal4"),
            tr("ERPM"),
            tr("km/h"),
            tr("mph"),
            tr("wh/km"),
            tr("wh/mi"),
            tr("KV (BLDC)"),
            tr("KV Noload (BLDC)")};
}

void MotorData::updateTable(QTableWidget *table) const
{
    struct Row
    {
        double value;
        int decimals;
        const char *suffix;
    };
    // Rows are matched to tableLabels by position alone, so a new entry must go to the same index
    // in both.
    const Row rows[] = {
        {efficiency * 100.0, 1, " %"},
        {loss_motor_tot, 1, " W"},
        {loss_motor_res, 1, " W"},
        {loss_motor_other, 1, " W"},
        {loss_gearing, 1, " W"},
        {loss_tot, 1, " W"},
        {iq, 1, " A"},
        {id, 1, " A"},
        {i_mag, 1, " A"},
        {p_in, 1, " W"},
        {p_out, 1, " W"},
        {vq, 1, " V"},
        {vd, 1, " V"},
        {vbus_min, 1, " V"},
        {torque_out, 3, " Nm"},
        {torque_motor_shaft, 3, " Nm"},
        {rpm_out, 1, ""},
        {rpm_motor_shaft, 1, ""},
        {power_factor, 3, ""},
        {extraVal, 1, ""},
        {extraVal2, 1, ""},
        {extraVal3, 1, ""},
        {extraVal4, 1, ""},
        {erpm, 1, ""},
        {km_h, 1, " km/h"},
        {mph, 1, " mph"},
        {wh_km, 1, " wh/km"},
        {wh_mi, 1, " wh/mi"},
        {kv_bldc, 1, " RPM/V"},
        {kv_bldc_noload, 1, " RPM/V"},
    };

    if (!table) {
        return;
    }
    int r = 0;
    for (const Row &row : rows) {
        // A table built short of rows or items gets what fits.
        if (QTableWidgetItem *item = table->item(r, 1)) {
            item->setText(QString::number(row.value, 'f', row.decimals) + QLatin1String(row.suffix));
        }
        // Counts missing items too, so the values after a gap stay on their own rows.
        ++r;
    }
}
