#pragma once

#include "configparam.h"
#include "configparams.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

// Snapshots of a board's configurations, script and script settings taken
// before a firmware update, kept in memory and in one folder per board, and
// their comparison with and write-back into the new firmware's configurations.
class ConfigMigration
{
    Q_DECLARE_TR_FUNCTIONS(ConfigMigration)

public:
    // One board's saved state; shared so that a caller may keep it while
    // another call drops it from the cache.
    struct Snapshot
    {
        bool isCustom = false;
        bool fromRunning = false;
        ConfigParams mcConf;
        ConfigParams appConf;
        ConfigParams customConf;
        QString label;
        QDateTime taken;
        QByteArray script;
        QMap<int, qint32> eeprom;
        bool hasEeprom = false;
    };

    enum DiffKind {
        Changed = 0,
        Added = 1,
        Dropped = 2,
        Retyped = 3
    };

    // One difference of one parameter between a snapshot and a configuration.
    struct DiffRow
    {
        QString config;
        QString name;
        QString longName;
        QString before;
        QString now;
        DiffKind kind = Changed;
    };

    ConfigMigration();

    void setRootDir(const QString &dir);
    // Tests move time instead of waiting for it; the default is the current
    // UTC time.
    void setClock(std::function<QDateTime()> clock);

    // Taking and querying snapshots. The three takers return whether the
    // snapshot reached the disk; one that did not stays in memory only.
    bool snapshotConfigs(const QString &name, ConfigParams *mcConf, ConfigParams *appConf, bool fromRunning);
    bool snapshotCustom(const QString &name, ConfigParams *customConf, const QString &label, bool fromRunning);
    bool snapshotScript(const QString &name, const QByteArray &script, const QMap<int, qint32> *eeprom);
    // Forgets the script and its settings of a snapshot, in memory and on
    // disk, and keeps the configurations.
    void dropScript(const QString &name);
    std::shared_ptr<Snapshot> snapshot(const QString &name);
    bool storedScript(const QString &name, QByteArray &script, QMap<int, qint32> &eeprom, bool &hasEeprom);
    bool isCustomSnapshot(const QString &name);
    bool fromRunning(const QString &name);
    bool hasSnapshot(const QString &name);
    QDateTime takenAt(const QString &name);
    void discard(const QString &name);

    // Disk side
    bool save(const QString &name, Snapshot &snapshot);
    std::shared_ptr<Snapshot> load(const QString &name);

    // Comparison and write-back
    QList<DiffRow> diffConfigs(const QString &name, ConfigParams *mcConf, ConfigParams *appConf);
    QList<DiffRow> diffCustom(const QString &name, ConfigParams *customConf);
    int applyConfigs(const QString &name, ConfigParams *mcConf, ConfigParams *appConf);
    int applyCustom(const QString &name, ConfigParams *customConf);
    static QList<DiffRow> diffParams(const QString &config, ConfigParams *snapshotConf, ConfigParams *currentConf);
    static QMap<QString, ConfigParam> translatedParams(ConfigParams *snapshotConf, ConfigParams *currentConf,
                                                       QStringList *oldNames);
    static int applyParams(ConfigParams *snapshotConf, ConfigParams *currentConf);
    static QVariantMap rowToVariantMap(const DiffRow &row);

    // Value comparison and display
    static QString paramValueText(const ConfigParam &param);
    static QStringList changedParams(const QStringList &names, ConfigParams *before, ConfigParams *after);

private:
    // The snapshot's folder, or an empty text when there is no root folder or
    // the name is not a safe folder name.
    QString snapshotDir(const QString &name) const;
    static bool isSafeName(const QString &name);
    // An unreadable snapshot is renamed out of the way, never deleted: it may
    // be all that is left of a board's settings.
    static void setAside(const QString &dir);
    static void parseEeprom(const QByteArray &text, QMap<int, qint32> &eeprom);

    QString rootDir;
    QMap<QString, std::shared_ptr<Snapshot>> cache;
    std::function<QDateTime()> clock;
};
