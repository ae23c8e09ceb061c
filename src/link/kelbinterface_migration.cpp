/*
 * Forwards configuration calls to two helpers: mMigration for the snapshot, apply and cache calls,
 * and mBackups for the stored backups. Work of its own is done in the handlers for configurations
 * that arrive or change, which report to the user through statusMessage and messageDialog.
 * configArrived routes an arrival by its kind, while customConfigRx unpacks a custom configuration
 * into its model before the migration may look at it.
 */
#include "kelbinterface.h"

#include "configbackups.h"
#include "configparams.h"
#include "fwhandshake.h"
#include "kbytearray.h"
#include "updatemigration.h"

int KelbInterface::readMcconfStoredBlocking(int timeoutMs)
{
    return mMigration->readMcconfStoredBlocking(timeoutMs);
}
QStringList KelbInterface::configMigrationSnapshot(bool fwdCan)
{
    return mMigration->snapshot(fwdCan);
}
void KelbInterface::fwUploadFailedScripts(const QStringList &names)
{
    mMigration->fwUploadFailedScripts(names);
}
void KelbInterface::setBoardCodeKeeper(const BoardCodeKeeper &keeper)
{
    mMigration->setBoardCodeKeeper(keeper);
}
QVariantList KelbInterface::configMigrationRows()
{
    return mMigration->rows();
}
QDateTime KelbInterface::configMigrationTakenAt()
{
    return mMigration->takenAt();
}
bool KelbInterface::configMigrationFromRunning()
{
    return mMigration->fromRunning();
}
// Nothing here consults configMigrationWriteQuestion: a caller that wants the question shown has
// to fetch it first and pass the outcome as currentsConfirmed.
int KelbInterface::configMigrationApply(bool scriptOnly, bool currentsConfirmed)
{
    return mMigration->apply(scriptOnly, currentsConfirmed);
}
QString KelbInterface::configMigrationWriteQuestion()
{
    return mMigration->writeQuestion();
}
void KelbInterface::configMigrationDiscard()
{
    mMigration->discard();
}

bool KelbInterface::cacheConfigXml(ConfigParams *conf, const QString &fileName, const QString &configName,
                                   bool controllerOnly)
{
    return mMigration->cacheConfigXml(conf, fileName, configName, controllerOnly);
}

bool KelbInterface::cacheMcConf()
{
    return mMigration->cacheMcConf();
}
bool KelbInterface::cacheAppConf()
{
    return mMigration->cacheAppConf();
}
bool KelbInterface::loadCachedConfigs()
{
    return mMigration->loadCachedConfigs();
}

void KelbInterface::configArrived(ConfigKind kind, int confInd)
{
    // confInd matters only for ConfigCustom. There is no default branch, so a kind without a case
    // is ignored.
    switch (kind) {
    case ConfigMotor:
        mMigration->mcConfigArrived();
        break;
    case ConfigApp:
        mMigration->appConfigArrived();
        break;
    case ConfigCustom:
        mMigration->customConfigArrived(confInd);
        break;
    }
}

void KelbInterface::appconfUpdated()
{
    emit statusMessage(tr("App config updated"), true);
}

void KelbInterface::mcconfUpdated()
{
    emit statusMessage(tr("Motor config updated"), true);

    const int major = mHandshake->lastParams().major;
    const int minor = mHandshake->lastParams().minor;
    // The major number decides before the minor one: 5.2 is not new, 5.3 is, and 6.0 is as well
    // although its minor is below 3.
    const bool newFirmware = major > 5 || (major == 5 && minor >= 3);
    // The version numbers count only while the port is open and a firmware reply has been taken,
    // so a file loaded offline gives the status line but no dialog.
    if (isPortConnected() && fwRx() && newFirmware && mMcConfig->getConfigVersion() != 4) {
        emit messageDialog(tr("Configuration Loaded"),
                           tr("The loaded motor configuration file is from a different firmware and/or different "
                              "version of Fernwick Tool. If it does not work properly you should run the motor "
                              "wizard again or re-measure the parameters manually.")
                               + QStringLiteral("\n\n")
                               + tr("When updating firmware it is always best to reset to the default configuration "
                                    "and run the detection and/or wizards again."),
                           false, false);
    }
}

void KelbInterface::ackReceived(QString ackType)
{
    emit statusMessage(ackType, true);
}

void KelbInterface::customConfigRx(int confId, QByteArray data)
{
    // With two custom configs, ids 0 and 1 pass; -1 and 2 are dropped without a message, before
    // customConfig is asked for a model.
    if (!customConfigsLoaded() || confId < 0 || confId >= customConfigNum()) {
        return;
    }
    ConfigParams *conf = customConfig(confId);
    if (!conf) {
        return;
    }

    KByteArray vb(data);
    if (!conf->deSerialize(vb)) {
        emit messageDialog(tr("Custom Configuration"), tr("Could not deserialize custom config %1").arg(confId), false,
                           false);
        return;
    }

    // Reached only after a successful unpack: a failed one ends with the dialog and neither
    // finishes the update nor starts the migration check.
    conf->updateDone();
    emit statusMessage(tr("%1 updated").arg(conf->getLongName(QStringLiteral("hw_name"))), true);
    // Only the first custom config starts the check; the others end with their status message.
    if (confId == 0) {
        mMigration->customConfigMigrationCheck();
    }
}

bool KelbInterface::confStoreBackup(bool can, QString name)
{
    return mBackups->store(can, name);
}

bool KelbInterface::confRestoreBackup(bool can)
{
    return mBackups->restore(can);
}

bool KelbInterface::confLoadBackup(QString uuid)
{
    return mBackups->load(uuid);
}

QStringList KelbInterface::confListBackups()
{
    return mBackups->list();
}

void KelbInterface::confClearBackups()
{
    mBackups->clear();
}

QString KelbInterface::confBackupName(QString uuid)
{
    return mBackups->name(uuid);
}

// The caller gets the object the backup calls above work on, not a copy.
ConfigBackups *KelbInterface::configBackups() const
{
    return mBackups;
}
