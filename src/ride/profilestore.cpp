/*
 * Keeps the profile and paired-UUID lists in memory and moves them to and from QSettings only in
 * readSettings and the two store methods. Edits change a list and emit its signal, so saving is a
 * separate call. Profiles hold speeds in metres per second; speedFactor turns them into ERPM both
 * when a profile is applied and when it is compared with the motor configuration. The first-run
 * flag bypasses the lists and goes straight to QSettings.
 */
#include "profilestore.h"

#include "configparams.h"
#include "conversions.h"
#include "datatypes.h"
#include "settingsarrays.h"

#include <QtCore/QSettings>

#include <QtCore/QRegularExpression>

#include <algorithm>

#include <cmath>

namespace {

// Lookups compare UUIDs in this form, so "0a 1b" and "0A1B" count as the same. Only the space
// character is removed, not dashes or other separators.
QString normalisedUuid(QString uuid)
{
    return uuid.remove(QLatin1Char(' ')).toUpper();
}

// ERPM per metre per second of ground speed, from the motor configuration.
double speedFactor(ConfigParams *mc)
{
    // Pole pairs times 60 times gear, over the wheel's circumference: 14 poles, gear 1 and a 0.1 m
    // wheel give 420 / 0.314, about 1337. A diameter of 0 makes this infinite or NaN, which is why
    // callers test the result with std::isfinite.
    return (double(mc->getParamInt(QStringLiteral("si_motor_poles"))) * 0.5 * 60.0
            * mc->getParamDouble(QStringLiteral("si_gear_ratio")))
        / (mc->getParamDouble(QStringLiteral("si_wheel_diameter")) * M_PI);
}

} // namespace

ProfileStore::ProfileStore(ConfigParams *mcConfig, QObject *parent)
    : QObject(parent)
    , mMcConfig(mcConfig)
{
}

// Appends to both lists without clearing them or emitting a signal, so a second call on the same
// store would add the saved entries again. Missing scales read as 1.0, missing limits as 0.0.
void ProfileStore::readSettings(QSettings &settings)
{
    int size = SettingsArrays::beginRead(settings, QStringLiteral("profiles"));
    for (int i = 0; i < size; i++) {
        settings.setArrayIndex(i);
        MCCONF_TEMP p;
        p.current_min_scale = settings.value(QStringLiteral("current_min_scale"), 1.0).toDouble();
        p.current_max_scale = settings.value(QStringLiteral("current_max_scale"), 1.0).toDouble();
        p.erpm_or_speed_min = settings.value(QStringLiteral("erpm_or_speed_min"), 0.0).toDouble();
        p.erpm_or_speed_max = settings.value(QStringLiteral("erpm_or_speed_max"), 0.0).toDouble();
        p.duty_min = settings.value(QStringLiteral("duty_min"), 0.0).toDouble();
        p.duty_max = settings.value(QStringLiteral("duty_max"), 0.0).toDouble();
        p.watt_min = settings.value(QStringLiteral("watt_min"), 0.0).toDouble();
        p.watt_max = settings.value(QStringLiteral("watt_max"), 0.0).toDouble();
        p.name = settings.value(QStringLiteral("name"), QString()).toString();
        mProfiles.append(QVariant::fromValue(p));
    }
    settings.endArray();

    size = SettingsArrays::beginRead(settings, QStringLiteral("pairedUuids"));
    for (int i = 0; i < size; i++) {
        settings.setArrayIndex(i);
        mPairedUuids.append(normalisedUuid(settings.value(QStringLiteral("uuid")).toString()));
    }
    settings.endArray();
}

void ProfileStore::storeProfiles(QSettings &settings) const
{
    // The old array goes first; otherwise a list that shrank from five profiles to three would
    // leave two stale entries in the settings.
    settings.remove(QStringLiteral("profiles"));
    settings.beginWriteArray(QStringLiteral("profiles"));
    for (int i = 0; i < mProfiles.size(); i++) {
        settings.setArrayIndex(i);
        const MCCONF_TEMP p = mProfiles.at(i).value<MCCONF_TEMP>();
        settings.setValue(QStringLiteral("current_min_scale"), p.current_min_scale);
        settings.setValue(QStringLiteral("current_max_scale"), p.current_max_scale);
        settings.setValue(QStringLiteral("erpm_or_speed_min"), p.erpm_or_speed_min);
        settings.setValue(QStringLiteral("erpm_or_speed_max"), p.erpm_or_speed_max);
        settings.setValue(QStringLiteral("duty_min"), p.duty_min);
        settings.setValue(QStringLiteral("duty_max"), p.duty_max);
        settings.setValue(QStringLiteral("watt_min"), p.watt_min);
        settings.setValue(QStringLiteral("watt_max"), p.watt_max);
        settings.setValue(QStringLiteral("name"), p.name);
    }
    settings.endArray();
}

void ProfileStore::storePairedUuids(QSettings &settings) const
{
    settings.beginWriteArray(QStringLiteral("pairedUuids"));
    for (int i = 0; i < mPairedUuids.size(); i++) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("uuid"), mPairedUuids.at(i));
    }
    settings.endArray();
}

QVariantList ProfileStore::getProfiles()
{
    return mProfiles;
}

void ProfileStore::addProfile(QVariant profile)
{
    mProfiles.append(profile);
    emit profilesUpdated();
}

void ProfileStore::clearProfiles()
{
    mProfiles.clear();
    emit profilesUpdated();
}

void ProfileStore::deleteProfile(int index)
{
    if (index >= 0 && index < mProfiles.size()) {
        mProfiles.removeAt(index);
        emit profilesUpdated();
    }
}

void ProfileStore::moveProfileUp(int index)
{
    // Index 0 has no neighbour above, so it is ignored without a signal, like an index outside the
    // list.
    if (index >= 1 && index < mProfiles.size()) {
        mProfiles.swapItemsAt(index, index - 1);
        emit profilesUpdated();
    }
}

void ProfileStore::moveProfileDown(int index)
{
    // The last entry has no neighbour below: of three profiles, 0 and 1 can move down and 2 is
    // ignored.
    if (index >= 0 && index < mProfiles.size() - 1) {
        mProfiles.swapItemsAt(index, index + 1);
        emit profilesUpdated();
    }
}

// An index outside the list yields the default profile instead of an error, so the result alone
// does not tell a caller that the index was wrong.
MCCONF_TEMP ProfileStore::getProfile(int index)
{
    if (index >= 0 && index < mProfiles.size()) {
        return mProfiles.at(index).value<MCCONF_TEMP>();
    }
    return createMcconfTemp();
}

void ProfileStore::updateProfile(int index, QVariant profile)
{
    if (index >= 0 && index < mProfiles.size()) {
        mProfiles[index] = profile;
        emit profilesUpdated();
    }
}

// True only when all eight limits match the motor configuration; the name plays no part. Two
// profiles with equal limits are therefore both in use at once.
bool ProfileStore::isProfileInUse(int index)
{
    const MCCONF_TEMP p = getProfile(index);
    const double f = speedFactor(mMcConfig);
    // A wheel diameter of 0 gives no speed factor, and no profile can then be
    // told to match the speed limits.
    if (!std::isfinite(f)) {
        return false;
    }
    constexpr double eps = 0.0001;
    return Conversions::almostEqual(p.current_max_scale,
                                    mMcConfig->getParamDouble(QStringLiteral("l_current_max_scale")), eps)
        && Conversions::almostEqual(p.current_min_scale,
                                    mMcConfig->getParamDouble(QStringLiteral("l_current_min_scale")), eps)
        && Conversions::almostEqual(p.duty_max, mMcConfig->getParamDouble(QStringLiteral("l_max_duty")), eps)
        && Conversions::almostEqual(p.duty_min, mMcConfig->getParamDouble(QStringLiteral("l_min_duty")), eps)
        && Conversions::almostEqual(p.watt_max, mMcConfig->getParamDouble(QStringLiteral("l_watt_max")), eps)
        && Conversions::almostEqual(p.watt_min, mMcConfig->getParamDouble(QStringLiteral("l_watt_min")), eps)
        && Conversions::almostEqual(p.erpm_or_speed_max * f, mMcConfig->getParamDouble(QStringLiteral("l_max_erpm")),
                                    eps)
        && Conversions::almostEqual(p.erpm_or_speed_min * f, mMcConfig->getParamDouble(QStringLiteral("l_min_erpm")),
                                    eps);
}

MCCONF_TEMP ProfileStore::createMcconfTemp()
{
    MCCONF_TEMP p;
    p.current_min_scale = 1.0;
    p.current_max_scale = 1.0;
    // Speeds are in metres per second, because they are later multiplied by ERPM per metre per
    // second: 5.0 is 18 km/h.
    p.erpm_or_speed_min = -5.0;
    p.erpm_or_speed_max = 5.0;
    p.duty_min = 0.05;
    p.duty_max = 0.95;
    p.watt_min = -500.0;
    p.watt_max = 500.0;
    p.name = QStringLiteral("Unnamed Profile");
    return p;
}

// Sets the same eight parameters that isProfileInUse compares. The two lists have to change
// together, or an applied profile may no longer be recognised as the one in use.
void ProfileStore::updateMcconfFromProfile(MCCONF_TEMP profile)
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

QStringList ProfileStore::getPairedUuids()
{
    return mPairedUuids;
}

// Returns true only if the list grew. Each refusal emits messageDialog first, so a caller need not
// explain the failure itself.
bool ProfileStore::addPairedUuid(QString uuid)
{
    // Normalised before the pattern is tried, so lower case and spaces between the digits are
    // accepted and the list receives the cleaned form.
    const QString norm = normalisedUuid(uuid);
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{24}$"));
    if (!pattern.match(norm).hasMatch()) {
        emit messageDialog(QStringLiteral("Add KELB"),
                           QStringLiteral("The UUID must consist of 24 hexadecimal characters."), false, false);
        return false;
    }
    if (hasPairedUuid(norm)) {
        // A duplicate is reported with isGood set, since the UUID is already listed, yet the
        // method returns false because nothing was added.
        emit messageDialog(QStringLiteral("Add KELB"), QStringLiteral("This KELB already is in your paired UUID list."),
                           true, false);
        return false;
    }
    mPairedUuids.append(norm);
    emit pairingListUpdated();
    return true;
}

bool ProfileStore::hasPairedUuid(QString uuid)
{
    const QString norm = normalisedUuid(uuid);
    for (const QString &entry : std::as_const(mPairedUuids)) {
        if (normalisedUuid(entry) == norm) {
            return true;
        }
    }
    return false;
}

bool ProfileStore::deletePairedUuid(QString uuid)
{
    const QString norm = normalisedUuid(uuid);
    for (int i = 0; i < mPairedUuids.size(); i++) {
        if (normalisedUuid(mPairedUuids.at(i)) == norm) {
            // Removing inside the loop does not upset the index because the method returns at
            // once. Without a match there is no signal and the result is false.
            mPairedUuids.removeAt(i);
            emit pairingListUpdated();
            return true;
        }
    }
    return false;
}

void ProfileStore::clearPairedUuids()
{
    mPairedUuids.clear();
    emit pairingListUpdated();
}

// More than a read: if the stored version is missing or not 1, the flag is first reset to false,
// so an intro finished under another version counts as not done. The version itself is written
// only by setIntroDone.
bool ProfileStore::isIntroDone()
{
    QSettings settings;
    if (!settings.contains(QStringLiteral("introVersion"))
        || settings.value(QStringLiteral("introVersion")).toInt() != 1) {
        settings.setValue(QStringLiteral("intro_done"), false);
    }
    return settings.value(QStringLiteral("intro_done"), false).toBool();
}

void ProfileStore::setIntroDone(bool done)
{
    QSettings settings;
    // Stored along with the flag and equal to the number isIntroDone expects; without it the next
    // query would reset the flag to false.
    settings.setValue(QStringLiteral("introVersion"), 1);
    settings.setValue(QStringLiteral("intro_done"), done);
}
