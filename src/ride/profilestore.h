/*
 * Holds two lists in memory that callers fill with readSettings and save with the store methods.
 * Edits only signal the change, so a listener or caller has to save them. The intro flag needs no
 * such step, as its methods use QSettings directly.
 */
#pragma once

#include "datatypes.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

class ConfigParams;
class QSettings;

// The vehicle-profile store: speed profiles applied to the motor
// configuration, the board UUIDs this installation paired with, and the
// first-run flag.
class ProfileStore : public QObject
{
    Q_OBJECT

public:
    explicit ProfileStore(ConfigParams *mcConfig, QObject *parent = nullptr);

    void readSettings(QSettings &settings);
    void storeProfiles(QSettings &settings) const;
    void storePairedUuids(QSettings &settings) const;

    QVariantList getProfiles();
    void addProfile(QVariant profile);
    void clearProfiles();
    void deleteProfile(int index);
    void moveProfileUp(int index);
    void moveProfileDown(int index);
    MCCONF_TEMP getProfile(int index);
    void updateProfile(int index, QVariant profile);
    bool isProfileInUse(int index);
    MCCONF_TEMP createMcconfTemp();
    void updateMcconfFromProfile(MCCONF_TEMP profile);
    QStringList getPairedUuids();
    bool addPairedUuid(QString uuid);
    bool hasPairedUuid(QString uuid);
    bool deletePairedUuid(QString uuid);
    void clearPairedUuids();
    bool isIntroDone();
    void setIntroDone(bool done);

signals:
    void profilesUpdated();
    void pairingListUpdated();
    void messageDialog(QString title, QString msg, bool isGood, bool richText);

private:
    // Not owned: the store never deletes it, so it has to outlive the store's use of it.
    ConfigParams *mMcConfig;
    // Entries are expected to hold an MCCONF_TEMP; value<MCCONF_TEMP>() gives a
    // default-constructed one for unrelated types.
    QVariantList mProfiles;
    QStringList mPairedUuids;
};
