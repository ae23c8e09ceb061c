#include "kelbinterface.h"

#include "conversions.h"

#include "configparams.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

#include <cmath>

namespace {

QString normalisedUuid(QString uuid)
{
    return uuid.remove(QLatin1Char(' ')).toUpper();
}

// ERPM per metre per second of ground speed, from the motor configuration.
double speedFactor(ConfigParams *mc)
{
    return (double(mc->getParamInt(QStringLiteral("si_motor_poles"))) * 0.5 * 60.0
            * mc->getParamDouble(QStringLiteral("si_gear_ratio")))
        / (mc->getParamDouble(QStringLiteral("si_wheel_diameter")) * M_PI);
}

} // namespace

QVariantList KelbInterface::getProfiles()
{
    return mProfiles;
}

void KelbInterface::addProfile(QVariant profile)
{
    mProfiles.append(profile);
    emit profilesUpdated();
}

void KelbInterface::clearProfiles()
{
    mProfiles.clear();
    emit profilesUpdated();
}

void KelbInterface::deleteProfile(int index)
{
    if (index >= 0 && index < mProfiles.size()) {
        mProfiles.removeAt(index);
        emit profilesUpdated();
    }
}

void KelbInterface::moveProfileUp(int index)
{
    if (index >= 1 && index < mProfiles.size()) {
        mProfiles.swapItemsAt(index, index - 1);
        emit profilesUpdated();
    }
}

void KelbInterface::moveProfileDown(int index)
{
    if (index >= 0 && index < mProfiles.size() - 1) {
        mProfiles.swapItemsAt(index, index + 1);
        emit profilesUpdated();
    }
}

MCCONF_TEMP KelbInterface::getProfile(int index)
{
    if (index >= 0 && index < mProfiles.size()) {
        return mProfiles.at(index).value<MCCONF_TEMP>();
    }
    return createMcconfTemp();
}

void KelbInterface::updateProfile(int index, QVariant profile)
{
    if (index >= 0 && index < mProfiles.size()) {
        mProfiles[index] = profile;
        emit profilesUpdated();
    }
}

bool KelbInterface::isProfileInUse(int index)
{
    const MCCONF_TEMP p = getProfile(index);
    const double f = speedFactor(mMcConfig);
    // A wheel diameter of 0 gives no speed factor, and no profile can then be
    // told to match the speed limits.
    if (!std::isfinite(f)) {
        return false;
    }
    constexpr double eps = 0.0001;
    return Conversions::almostEqual(p.current_max_scale, mMcConfig->getParamDouble(QStringLiteral("l_current_max_scale")), eps)
        && Conversions::almostEqual(p.current_min_scale, mMcConfig->getParamDouble(QStringLiteral("l_current_min_scale")), eps)
        && Conversions::almostEqual(p.duty_max, mMcConfig->getParamDouble(QStringLiteral("l_max_duty")), eps)
        && Conversions::almostEqual(p.duty_min, mMcConfig->getParamDouble(QStringLiteral("l_min_duty")), eps)
        && Conversions::almostEqual(p.watt_max, mMcConfig->getParamDouble(QStringLiteral("l_watt_max")), eps)
        && Conversions::almostEqual(p.watt_min, mMcConfig->getParamDouble(QStringLiteral("l_watt_min")), eps)
        && Conversions::almostEqual(p.erpm_or_speed_max * f, mMcConfig->getParamDouble(QStringLiteral("l_max_erpm")), eps)
        && Conversions::almostEqual(p.erpm_or_speed_min * f, mMcConfig->getParamDouble(QStringLiteral("l_min_erpm")), eps);
}

MCCONF_TEMP KelbInterface::createMcconfTemp()
{
    MCCONF_TEMP p;
    p.current_min_scale = 1.0;
    p.current_max_scale = 1.0;
    p.erpm_or_speed_min = -5.0;
    p.erpm_or_speed_max = 5.0;
    p.duty_min = 0.05;
    p.duty_max = 0.95;
    p.watt_min = -500.0;
    p.watt_max = 500.0;
    p.name = QStringLiteral("Unnamed Profile");
    return p;
}

void KelbInterface::updateMcconfFromProfile(MCCONF_TEMP profile)
{
    const double f = speedFactor(mMcConfig);
    mMcConfig->updateParamDouble(QStringLiteral("l_current_min_scale"), profile.current_min_scale);
    mMcConfig->updateParamDouble(QStringLiteral("l_current_max_scale"), profile.current_max_scale);
    mMcConfig->updateParamDouble(QStringLiteral("l_watt_min"), profile.watt_min);
    mMcConfig->updateParamDouble(QStringLiteral("l_watt_max"), profile.watt_max);
    // Without a finite speed factor the speed limits have no sound value and
    // are left as they are.
    if (std::isfinite(f)) {
        mMcConfig->updateParamDouble(QStringLiteral("l_min_erpm"), profile.erpm_or_speed_min * f);
        mMcConfig->updateParamDouble(QStringLiteral("l_max_erpm"), profile.erpm_or_speed_max * f);
    }
    mMcConfig->updateParamDouble(QStringLiteral("l_min_duty"), profile.duty_min);
    mMcConfig->updateParamDouble(QStringLiteral("l_max_duty"), profile.duty_max);
}

QStringList KelbInterface::getPairedUuids()
{
    return mPairedUuids;
}

bool KelbInterface::addPairedUuid(QString uuid)
{
    const QString norm = normalisedUuid(uuid);
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{24}$"));
    if (!pattern.match(norm).hasMatch()) {
        emit messageDialog(QStringLiteral("Add KELB"),
                           QStringLiteral("The UUID must consist of 24 hexadecimal characters."), false, false);
        return false;
    }
    if (hasPairedUuid(norm)) {
        emit messageDialog(QStringLiteral("Add KELB"),
                           QStringLiteral("This KELB already is in your paired UUID list."), true, false);
        return false;
    }
    mPairedUuids.append(norm);
    emit pairingListUpdated();
    return true;
}

bool KelbInterface::hasPairedUuid(QString uuid)
{
    const QString norm = normalisedUuid(uuid);
    for (const QString &entry : std::as_const(mPairedUuids)) {
        if (normalisedUuid(entry) == norm) {
            return true;
        }
    }
    return false;
}

bool KelbInterface::deletePairedUuid(QString uuid)
{
    const QString norm = normalisedUuid(uuid);
    for (int i = 0; i < mPairedUuids.size(); i++) {
        if (normalisedUuid(mPairedUuids.at(i)) == norm) {
            mPairedUuids.removeAt(i);
            emit pairingListUpdated();
            return true;
        }
    }
    return false;
}

void KelbInterface::clearPairedUuids()
{
    mPairedUuids.clear();
    emit pairingListUpdated();
}

bool KelbInterface::isIntroDone()
{
    if (!mSettings.contains(QStringLiteral("introVersion")) || mSettings.value(QStringLiteral("introVersion")).toInt() != 1) {
        mSettings.setValue(QStringLiteral("intro_done"), false);
    }
    return mSettings.value(QStringLiteral("intro_done"), false).toBool();
}

void KelbInterface::setIntroDone(bool done)
{
    mSettings.setValue(QStringLiteral("introVersion"), 1);
    mSettings.setValue(QStringLiteral("intro_done"), done);
}
