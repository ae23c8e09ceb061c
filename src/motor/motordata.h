#pragma once

#include "motorsettings.h"

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QStringList>

class ConfigParams;
class QTableWidget;

// Steady-state operating point of a permanent-magnet motor drive (one or more
// identical motors, a gear stage and a wheel), computed from the motor's
// configuration and its drive settings. A value type: QML sees the results as
// properties and calls the update operations.
struct MotorData
{
    Q_GADGET
    Q_PROPERTY(double torque_out MEMBER torque_out)
    Q_PROPERTY(double torque_motor_shaft MEMBER torque_motor_shaft)
    Q_PROPERTY(double rpm_out MEMBER rpm_out)
    Q_PROPERTY(double rpm_motor_shaft MEMBER rpm_motor_shaft)
    Q_PROPERTY(double erpm MEMBER erpm)
    Q_PROPERTY(double iq MEMBER iq)
    Q_PROPERTY(double id MEMBER id)
    Q_PROPERTY(double i_mag MEMBER i_mag)
    Q_PROPERTY(double loss_motor_res MEMBER loss_motor_res)
    Q_PROPERTY(double loss_motor_other MEMBER loss_motor_other)
    Q_PROPERTY(double loss_motor_tot MEMBER loss_motor_tot)
    Q_PROPERTY(double loss_gearing MEMBER loss_gearing)
    Q_PROPERTY(double loss_tot MEMBER loss_tot)
    Q_PROPERTY(double p_out MEMBER p_out)
    Q_PROPERTY(double p_in MEMBER p_in)
    Q_PROPERTY(double efficiency MEMBER efficiency)
    Q_PROPERTY(double vq MEMBER vq)
    Q_PROPERTY(double vd MEMBER vd)
    Q_PROPERTY(double vbus_min MEMBER vbus_min)
    Q_PROPERTY(double km_h MEMBER km_h)
    Q_PROPERTY(double mph MEMBER mph)
    Q_PROPERTY(double wh_km MEMBER wh_km)
    Q_PROPERTY(double wh_mi MEMBER wh_mi)
    Q_PROPERTY(double kv_bldc MEMBER kv_bldc)
    Q_PROPERTY(double kv_bldc_noload MEMBER kv_bldc_noload)
    Q_PROPERTY(double extraVal MEMBER extraVal)
    Q_PROPERTY(double extraVal2 MEMBER extraVal2)
    Q_PROPERTY(double extraVal3 MEMBER extraVal3)
    Q_PROPERTY(double extraVal4 MEMBER extraVal4)

public:
    // The motor's electrical parameters as the configuration stores them (SI).
    struct Params
    {
        double r = 0.0;             // phase resistance
        double l = 0.0;             // mean inductance
        double ldLqDiff = 0.0;      // Lq - Ld
        double fluxLinkage = 0.0;   // magnet flux linkage
        double noLoadCurrent = 0.0; // no-load current
        int poles = 0;              // magnet poles
        double wheelDiameter = 0.0; // wheel diameter
    };

    // Inputs: not owned, read on every update.
    ConfigParams *config = nullptr;
    double gearing = 1.0;
    double max_rpm = 50000.0;
    double gear_efficiency = 1.0;
    double fw_current = 0.0;
    double motor_num = 1.0;
    double temp_inc = 0.0;
    bool mtpa = false;

    // Results.
    double torque_out = 0.0;
    double torque_motor_shaft = 0.0;
    double rpm_out = 0.0;
    double rpm_motor_shaft = 0.0;
    double erpm = 0.0;
    double iq = 0.0;
    double id = 0.0;
    double i_mag = 0.0;
    double loss_motor_res = 0.0;
    double loss_motor_other = 0.0;
    double loss_motor_tot = 0.0;
    double loss_gearing = 0.0;
    double loss_tot = 0.0;
    double p_out = 0.0;
    double p_in = 0.0;
    double efficiency = 0.0;
    double vq = 0.0;
    double vd = 0.0;
    double vbus_min = 0.0;
    double km_h = 0.0;
    double mph = 0.0;
    double wh_km = 0.0;
    double wh_mi = 0.0;
    double kv_bldc = 0.0;
    double kv_bldc_noload = 0.0;
    double power_factor = 0.0;
    double extraVal = 0.0;
    double extraVal2 = 0.0;
    double extraVal3 = 0.0;
    double extraVal4 = 0.0;

    void setSettings(const MotorSettings &settings);

    // Each returns false only when there is no configuration.
    Q_INVOKABLE bool update(double rpm, double torque);
    Q_INVOKABLE bool updateTorqueVBus(double torque, double vbus, double rpm_guess = 1000);
    Q_INVOKABLE bool updateRpmVBus(double rpm, double vbus, double torque_guess = 5);
    Q_INVOKABLE bool updateTorqueVBusFW(double torque, double rpm, double vbus);
    Q_INVOKABLE bool updateRpmVBusFW(double torque, double rpm, double vbus);

    // Writes the results into column 1 of the 30-row result table.
    void updateTable(QTableWidget *table) const;
    // The row labels of that table (its column 0), in row order.
    static QStringList tableLabels();

    // The parameters update reads from a configuration.
    static Params readParams(const ConfigParams &config);
    // The arithmetic of update on parameters already read.
    void evaluate(const Params &params, double rpm, double torque);

    // Any two values compare equal: a changed result is never a reason to
    // treat two points as different values.
    bool operator==(const MotorData &) const { return true; }
};

Q_DECLARE_METATYPE(MotorData)
