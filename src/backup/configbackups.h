#pragma once

#include "datatypes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class BoardSession;

// The named copies of the motor, app and first custom configuration of every
// motor controller backed up, keyed by its UUID, and the walks over the
// connected board and the boards on its CAN bus that make and write them.
class ConfigBackups
{
    Q_DECLARE_TR_FUNCTIONS(ConfigBackups)

public:
    struct Hooks
    {
        // The table changed: its owner keeps it in the settings and tells
        // whoever shows it.
        std::function<void()> tableChanged;
    };

    // table is the owner's, which stores it.
    ConfigBackups(BoardSession *session, QHash<QString, CONFIG_BACKUP> &table, Hooks hooks);

    bool store(bool can, const QString &name);
    bool restore(bool can);
    bool load(const QString &uuid);
    QStringList list() const;
    void clear();
    QString name(const QString &uuid) const;

    // Waits for configuration replies and acknowledgements (ms), lowered in
    // tests.
    void setTimeouts(int readMs, int restoreMs);

private:
    bool walk(bool can, const QString &title, const std::function<bool()> &step);
    bool backupStep(const QString &name);
    bool restoreStep();
    // The board's version, its definitions loaded and its UUID text.
    bool loadConnected(QString &uuid);
    // Requests the three configurations; false when motor or app did not come.
    bool readConfigs(int timeoutMs, bool *customArrived);
    void dialog(const QString &title, const QString &msg, bool isGood);

    void tableChanged();

    BoardSession *mSession;
    Hooks mHooks;
    QHash<QString, CONFIG_BACKUP> &mTable;
    int mReadMs = 1500;
    int mRestoreMs = 2000;
    QStringList mUuids;
    QStringList mMissing;
};
