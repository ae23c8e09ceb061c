/*
 * Carries a board's configurations and script over a firmware update. snapshot() saves them before
 * the upload; afterwards the arriving configurations are compared with the snapshot, differences
 * become an offer, and apply() writes them back or discard() drops them. The offer is bound to one
 * board's UUID name, and apply() does nothing for another board. When an upload fails, the saved
 * scripts are instead copied to disk and, for the connected board, put back. Alongside this,
 * configurations are cached as XML per board, and models filled from that cache are marked so that
 * a write asks first.
 */
#include "updatemigration.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "configrestorerun.h"
#include "configwritecheck.h"
#include "conversions.h"
#include "eventwaits.h"
#include "kbytearray.h"
#include "replywait.h"
#include "savedpackage.h"
#include "signalwait.h"
#include "updatebackup.h"
#include "waitscale.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

#include <algorithm>

namespace {

// The longer wait is for a controller reached over CAN or a slow link; both pass through
// WaitScale::ms() where they are used.
constexpr int kSnapshotWaitMs = 2500;
constexpr int kSnapshotWaitSlowMs = 6000;
constexpr int kCanBoardVersionWaitMs = 4000;
constexpr int kRescueRetryMs = 32000;
constexpr int kMaxCanId = 254;

// Marks the one offer row that is no parameter; apply() recognises it by this name and leaves it
// out of the parameters to write.
const QString kScriptRowName = QStringLiteral("script");

// The UUID text is made by uuid2Str, so this only holds against a record
// that was never filled: an empty name would be the cache root itself.
// Checked by hand: a regular expression here would bring the whole
// expression engine into every command-line job that reads a board.
bool isBoardFolderName(const QString &name)
{
    // Only digits and upper-case A to F pass, 2 to 64 of them: "3F00" is accepted, "3f00" or a
    // text with a separator is not. A board whose name fails is neither saved nor cached.
    if (name.size() < 2 || name.size() > 64) {
        return false;
    }
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

void warnSnapshotNotWritten(const QString &name)
{
    qWarning().noquote() << QStringLiteral("Firmware upload: the settings of %1 could not be written to disk; no "
                                           "restore will be offered for them afterwards")
                                .arg(name);
}

} // namespace

QStringList differingParamNames(ConfigParams *a, ConfigParams *b)
{
    if (!a || !b) {
        return QStringList();
    }
    return ConfigMigration::changedParams(a->getSerializeOrder(), b, a);
}

QString differingParamsText(const QStringList &names, ConfigParams *running, ConfigParams *stored)
{
    QStringList entries;
    for (const QString &name : names) {
        // The result goes to the log, so values of parameters that look like secrets are left out
        // and only their names appear. The match is on any part of the name, ignoring case, so
        // "spin_time" also loses its value through "pin".
        const bool secret = name.contains(QLatin1String("pass"), Qt::CaseInsensitive)
            || name.contains(QLatin1String("key"), Qt::CaseInsensitive)
            || name.contains(QLatin1String("pin"), Qt::CaseInsensitive);
        if (!secret && running && stored && running->hasParam(name) && stored->hasParam(name)) {
            entries.append(QStringLiteral("%1 %2 (stored %3)")
                               .arg(name, ConfigMigration::paramValueText(running->getParamCopy(name)),
                                    ConfigMigration::paramValueText(stored->getParamCopy(name))));
        } else {
            entries.append(name);
        }
    }
    return entries.join(QStringLiteral(", "));
}

// Answers 1 for a reply flagged as stored, 0 for a reply without that flag, and -1 when no reply
// came in time or commands is null. snapshotController() uses the stored models of commands only
// after a 1 for both kinds.
int readConfStoredBlocking(Commands *commands, bool isMc, int timeoutMs, BoardSession *session)
{
    if (!commands) {
        return -1;
    }

    int result = -1;
    void (Commands::*signal)(bool) = isMc ? &Commands::mcConfigStoredRx : &Commands::appConfigStoredRx;
    const auto accept = [&result](bool stored) {
        result = stored ? 1 : 0;
        return true;
    };
    // The request is handed to the wait instead of being sent first, which lets the helper listen
    // before a quick reply can come in.
    const auto ask = [commands, isMc]() {
        if (isMc) {
            commands->getMcconfStored();
        } else {
            commands->getAppConfStored();
        }
    };
    if (session) {
        ReplyWait::waitForFrom(session, commands, signal, timeoutMs, accept, ask);
    } else {
        SignalWait::waitFor(commands, signal, timeoutMs, accept, ask);
    }
    return result;
}

UpdateMigration::UpdateMigration(BoardSession *session, Commands *commands, ConfigParams *mcConfig,
                                 ConfigParams *appConfig, Hooks hooks, QObject *parent)
    : QObject(parent)
    , mSession(session)
    , mHooks(std::move(hooks))
    , mCommands(commands)
    , mMcConfig(mcConfig)
    , mAppConfig(appConfig)
{
    mStore.setRootDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                      + QStringLiteral("/config_migration"));
    // The models' own updated signal clears the mark. loadCachedConfigs() sets it after loading,
    // so a signal sent by the load itself cannot leave it cleared.
    connect(mMcConfig, &ConfigParams::updated, this, [this]() { mMcFromCache = false; });
    connect(mAppConfig, &ConfigParams::updated, this, [this]() { mAppFromCache = false; });
    mCommands->setConfigWriteGate([this](bool isMc) { return confirmWrite(isMc); });
}

bool UpdateMigration::confirmWrite(bool isMc)
{
    // A reference, so that clearing it below changes the member; each model has its own mark, and
    // confirming one leaves the other asking.
    bool &fromCache = isMc ? mMcFromCache : mAppFromCache;
    if (!fromCache) {
        return true;
    }
    const AskUser::Button answer = AskUser::current()->question(
        nullptr, AskUser::Icon::Warning, tr("Write Configuration"),
        tr("The values shown were kept from an earlier connection and have not been read from this board yet. "
           "Write them anyway?"),
        AskUser::Yes | AskUser::No, AskUser::No);
    if (answer != AskUser::Yes) {
        qWarning().noquote() << (isMc ? "Motor" : "App")
                             << "configuration not written: kept from an earlier connection, not read from this board";
        return false;
    }
    // Once written, the board holds what is shown.
    fromCache = false;
    return true;
}

bool UpdateMigration::uploadRunning() const
{
    // A hook that was not supplied counts as no; calling an empty std::function would throw.
    return mHooks.uploadRunning && mHooks.uploadRunning();
}

bool UpdateMigration::slowLink() const
{
    return mHooks.slowLink && mHooks.slowLink();
}

QString UpdateMigration::configTargetKey() const
{
    return mHooks.configTargetKey ? mHooks.configTargetKey() : QString();
}

ConfigMigration &UpdateMigration::store()
{
    return mStore;
}

// Forgets the offer but leaves the snapshot in the store, so a later check can offer it again;
// discard() removes both.
void UpdateMigration::dropOffer()
{
    mMigrationRows.clear();
    mMigrationName.clear();
    mMigrationIsCustom = false;
}

void UpdateMigration::setBoardCodeKeeper(const BoardCodeKeeper &keeper)
{
    mCodeKeeper = keeper;
}

// An empty array has two meanings that only ok separates: false for a failed read, true for a
// board that holds no code. ok is written without a null test, so it must point to a bool.
QByteArray UpdateMigration::readBoardCode(bool *ok)
{
    if (!mCodeKeeper.readCode) {
        *ok = false;
        return QByteArray();
    }
    return mCodeKeeper.readCode(mSession, ok);
}

bool UpdateMigration::readBoardSettings(QMap<int, qint32> *values)
{
    return mCodeKeeper.readSettings && mCodeKeeper.readSettings(mSession, values);
}

bool UpdateMigration::restoreBoardCode(const QByteArray &code, const QMap<int, qint32> *settings, QString *report)
{
    if (!mCodeKeeper.restore) {
        *report = tr("Putting a script back is not available in this build.");
        return false;
    }
    return mCodeKeeper.restore(mSession, code, settings, report);
}

bool UpdateMigration::hasStoredScript(const QString &name)
{
    QByteArray script;
    QMap<int, qint32> settings;
    bool hasSettings = false;
    return mStore.storedScript(name, script, settings, hasSettings);
}

// The copies and the attempt to put the script back read from the store, so the snapshots may be
// dropped only after that call. The configurations saved for these boards go with them.
void UpdateMigration::uploadFailed(const QStringList &names)
{
    fwUploadFailedScripts(names);
    for (const QString &name : names) {
        mStore.discard(name);
    }
}

void UpdateMigration::boardDecided(const FW_RX_PARAMS &params)
{
    // After an update the board's configurations are asked for once, so the
    // migration check can compare them with the snapshot taken before it.
    if (params.hwType == HW_TYPE_KELB && !uploadRunning()
        && mStore.hasSnapshot(Conversions::uuid2Str(params.uuid, false))) {
        // Both marks are cleared before asking, so configMigrationCheck() waits for two fresh
        // replies and does not compare one new configuration with one from before the update.
        mMcConfRxSinceUpdate = false;
        mAppConfRxSinceUpdate = false;
        mCommands->getMcconf();
        mCommands->getAppConf();
    }
}

void UpdateMigration::firmwareTaken()
{
    // Notes which target the firmware record describes; cacheConfigXml() writes only while the
    // current target is still the same one.
    mFwTargetKey = configTargetKey();
    loadCachedConfigs();
}

void UpdateMigration::mcConfigArrived()
{
    // The key records that the model now holds this target's own values, so loadCachedConfigs()
    // will not replace them with the cache. Caching comes before the check because an offer
    // announced by the check may lead straight to apply(), which changes the model.
    mMcConfigTargetKey = configTargetKey();
    cacheConfigXml(mMcConfig, QStringLiteral("mcconf.xml"), QStringLiteral("MCConfiguration"), true);
    configMigrationCheck(true);
}

void UpdateMigration::appConfigArrived()
{
    mAppConfigTargetKey = configTargetKey();
    cacheConfigXml(mAppConfig, QStringLiteral("appconf.xml"), QStringLiteral("APPConfiguration"), true);
    configMigrationCheck(false);
}

void UpdateMigration::customConfigArrived(int confInd)
{
    cacheConfigXml(mSession->customConfig(confInd), QStringLiteral("custom_%1.xml").arg(confInd),
                   QStringLiteral("CustomConfiguration"), false);
}

int UpdateMigration::readMcconfStoredBlocking(int timeoutMs)
{
    return readConfStoredBlocking(mCommands, true, timeoutMs, mSession);
}

QString UpdateMigration::boardFolderName() const
{
    const QString name = Conversions::uuid2Str(mSession->getLastFwRxParams().uuid, false);
    return isBoardFolderName(name) ? name : QString();
}

QString UpdateMigration::configCacheDir() const
{
    const QString name = boardFolderName();
    if (name.isEmpty()) {
        return QString();
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/conf_cache/") + name;
}

// Returns the names of the boards whose settings reached the disk, so a board that failed is
// simply absent. Boards on the CAN bus come first and the connected one last. Nothing is read
// without an open port and a firmware record.
QStringList UpdateMigration::snapshot(bool fwdCan)
{
    QStringList names;
    if (!mSession->isPortConnected() || !mSession->fwRx()) {
        return names;
    }

    // The connected board's own record, kept from before any other board
    // is asked.
    const FW_RX_PARAMS local = mSession->getLastFwRxParams();

    // With forwarding already on, no scan is made and only the board of the current firmware
    // record is saved.
    if (fwdCan && !mCommands->getSendCan()) {
        const bool wasIgnoring = mSession->isIgnoringCanChanges();
        mSession->ignoreCanChange(true);
        const QList<int> ids = mSession->scanCan();
        // The scan lets go of the CAN changes when it ends; the visits below
        // move the target from board to board and must stay unnoticed.
        mSession->ignoreCanChange(true);
        // The list is the board's: a node is visited once, and never at the
        // broadcast id.
        QList<int> visited;
        for (int id : ids) {
            // With ids 5, 5 and 300 from the scan, node 5 is visited once and 300 not at all.
            if (id < 0 || id > kMaxCanId || visited.contains(id)) {
                continue;
            }
            visited.append(id);
            // From here until forwarding is switched off, requests go to this node;
            // snapshotBoard() relies on that, since it is given no id.
            mCommands->setSendCan(true, id);
            FW_RX_PARAMS params;
            if (mSession->fwVersionBlocking(&params, WaitScale::ms(kCanBoardVersionWaitMs))) {
                snapshotBoard(params, false, names);
            }
        }
        // Has to come before the connected board is saved below, whose requests would otherwise go
        // to the last node visited.
        mCommands->setSendCan(false, -1);
        mSession->ignoreCanChange(wasIgnoring);
    }

    snapshotBoard(local, true, names);
    return names;
}

void UpdateMigration::snapshotBoard(const FW_RX_PARAMS &record, bool isLocal, QStringList &names)
{
    const QString name = Conversions::uuid2Str(record.uuid, false);
    if (!isBoardFolderName(name)) {
        return;
    }

    switch (record.hwType) {
    case HW_TYPE_CUSTOM_MODULE:
        if (isLocal) {
            snapshotCustomModule(name, names);
        }
        break;
    case HW_TYPE_KELB:
        snapshotController(name, names);
        break;
    default:
        break;
    }
}

void UpdateMigration::snapshotCustomModule(const QString &name, QStringList &names)
{
    if (!mSession->customConfigsLoaded() || mSession->customConfigNum() < 1) {
        return;
    }
    // The waits below run the event loop, where a new firmware reply can
    // replace (and delete) the board's models.
    const QPointer<ConfigParams> conf = mSession->customConfig(0);
    if (!conf) {
        return;
    }
    const auto modelGone = [this, &conf, &name]() {
        // The guarded pointer turns null when the model is deleted; the comparison catches one
        // that still exists but has been replaced in the session.
        if (conf && mSession->customConfig(0) == conf) {
            return false;
        }
        qWarning().noquote() << "Firmware upload: could not read the settings of" << name
                             << "first; no restore will be offered for them afterwards";
        return true;
    };

    if (ReplyWait::waitFrom(mSession, conf.data(), &ConfigParams::updated, WaitScale::ms(kSnapshotWaitMs),
                            [this]() { mCommands->customConfigGet(0, false); })
        != ReplyWait::Result::Arrived) {
        qWarning().noquote() << "Firmware upload: could not read the settings of" << name
                             << "first; no restore will be offered for them afterwards";
        return;
    }
    if (modelGone()) {
        return;
    }

    int result = -1;
    QByteArray data;
    ReplyWait::waitForFrom(
        mSession, mCommands, &Commands::customConfigStoredRx, WaitScale::ms(kSnapshotWaitMs),
        [&](int confInd, bool stored, const QByteArray &bytes) {
            // Replies for other configurations are ignored and the wait goes on; without this,
            // their bytes would be read as those of configuration 0.
            if (confInd != 0) {
                return false;
            }
            result = stored ? 1 : 0;
            data = bytes;
            return true;
        },
        [this]() { mCommands->customConfigGetStored(0); });
    if (modelGone()) {
        return;
    }

    const QString label = conf->getLongName(QStringLiteral("hw_name"));
    // Decoding into a copy keeps the running values in conf for the comparison below. If the bytes
    // do not decode, the copy is abandoned and conf is saved instead.
    ConfigParams stored;
    stored = *conf;
    KByteArray vb(data);
    bool written = false;
    if (result == 1 && stored.deSerialize(vb)) {
        const QStringList diff = differingParamNames(conf, &stored);
        if (!diff.isEmpty()) {
            qDebug().noquote() << QStringLiteral("Firmware upload: %1 runs %2 setting(s) it has not stored; they are "
                                                 "not kept: %3")
                                      .arg(name)
                                      .arg(diff.size())
                                      .arg(differingParamsText(diff, conf, &stored));
        }
        written = mStore.snapshotCustom(name, &stored, label, false);
    } else {
        qWarning().noquote() << QStringLiteral("Firmware upload: the firmware of %1 cannot report its stored "
                                               "settings, so the ones it runs are saved; a setting changed without "
                                               "being stored will be stored by a restore")
                                    .arg(name);
        written = mStore.snapshotCustom(name, conf, label, true);
    }

    if (!written) {
        // Only what is on disk counts as saved: a snapshot kept in memory
        // alone would be offered while the upload reports it missing.
        mStore.discard(name);
        warnSnapshotNotWritten(name);
        return;
    }
    names.append(name);
}

// Reads the running configurations into the live models, then asks for the stored ones, and saves
// the stored pair when both are available. The script follows only once the configurations are on
// disk, so a board whose configurations could not be saved gets no saved script either.
void UpdateMigration::snapshotController(const QString &name, QStringList &names)
{
    const int wait = WaitScale::ms((mCommands->getSendCan() || slowLink()) ? kSnapshotWaitSlowMs : kSnapshotWaitMs);

    // A board that is gone answers nothing: its loss ends the read at once,
    // not after every wait has run out; a configuration still arriving on a
    // slow link is waited for.
    auto readOnLink = [this, wait](void (Commands::*signal)(), const std::function<void()> &request) {
        return ReplyWait::waitFrom(mSession, mCommands, signal, wait, request) == ReplyWait::Result::Arrived;
    };
    const bool mcRead = readOnLink(&Commands::mcConfigReadFromDevice, [this]() { mCommands->getMcconf(); });
    // Not asked for when the motor configuration failed, which spares a second full wait on a
    // board that does not answer.
    const bool appRead
        = mcRead && readOnLink(&Commands::appConfigReadFromDevice, [this]() { mCommands->getAppConf(); });
    if (!mcRead || !appRead) {
        if (!mSession->isPortConnected()) {
            qWarning().noquote() << "Firmware upload: the connection closed while the configuration of" << name
                                 << "was read; no restore will be offered for it afterwards";
        } else {
            qWarning().noquote() << "Firmware upload: could not read the configuration of" << name
                                 << "first; no restore will be offered for it afterwards";
        }
        return;
    }

    ConfigParams *storedMc = mCommands->storedMcConfig();
    ConfigParams *storedApp = mCommands->storedAppConfig();
    bool written = false;
    // Both kinds have to be reported, otherwise the running pair is saved: a snapshot does not mix
    // stored motor values with running app values.
    if (readConfStoredBlocking(mCommands, true, wait, mSession) == 1
        && readConfStoredBlocking(mCommands, false, wait, mSession) == 1) {
        const QStringList diffMc = differingParamNames(mMcConfig, storedMc);
        const QStringList diffApp = differingParamNames(mAppConfig, storedApp);
        if (!diffMc.isEmpty() || !diffApp.isEmpty()) {
            QStringList texts;
            if (!diffMc.isEmpty()) {
                texts.append(differingParamsText(diffMc, mMcConfig, storedMc));
            }
            if (!diffApp.isEmpty()) {
                texts.append(differingParamsText(diffApp, mAppConfig, storedApp));
            }
            qDebug().noquote() << QStringLiteral("Firmware upload: %1 runs %2 setting(s) it has not stored; the "
                                                 "update does not keep them, and the restore does not write them: %3")
                                      .arg(name)
                                      .arg(diffMc.size() + diffApp.size())
                                      .arg(texts.join(QStringLiteral(", ")));
        }
        written = mStore.snapshotConfigs(name, storedMc, storedApp, false);
    } else {
        qWarning().noquote() << QStringLiteral("Firmware upload: the firmware of %1 cannot report its stored "
                                               "settings, so the ones it runs are saved; a setting changed without "
                                               "being stored (a script's conf-set, a drive mode) will be stored by a "
                                               "restore")
                                    .arg(name);
        written = mStore.snapshotConfigs(name, mMcConfig, mAppConfig, true);
    }

    if (!written) {
        mStore.discard(name);
        warnSnapshotNotWritten(name);
        return;
    }
    // The board counts as saved from here. What goes wrong with its script below costs only the
    // script, and the configurations are still offered.
    names.append(name);

    bool codeRead = false;
    const QByteArray code = readBoardCode(&codeRead);
    if (!codeRead) {
        qWarning().noquote() << "Firmware upload: could not read the script of" << name
                             << "first; it will not be put back afterwards";
        return;
    }
    if (code.isEmpty()) {
        return;
    }

    QMap<int, qint32> settings;
    const bool settingsRead = readBoardSettings(&settings);
    if (!settingsRead) {
        qWarning().noquote() << "Firmware upload: could not read the script's settings of" << name
                             << "through the LispBM REPL; they will not be restored";
    }
    // A null pointer records that the settings are unknown, which is different from the empty map
    // of a board that has none.
    if (!mStore.snapshotScript(name, code, settingsRead ? &settings : nullptr)) {
        // Left in the snapshot, the script would count as saved and be
        // offered back although it never reached the disk.
        mStore.dropScript(name);
        qWarning().noquote() << QStringLiteral("Firmware upload: the script of %1 could not be written to disk; "
                                               "it will not be put back afterwards")
                                    .arg(name);
        return;
    }

    QList<SavedPackage> packages;
    // Parsed only to word the message: the code was stored as the bytes that were read, and bytes
    // that do not parse are called a script.
    const QString what = parsePackageBundle(code, packages)
        ? QStringLiteral("packages (%1)").arg(savedPackageNames(packages))
        : QStringLiteral("script");
    qDebug().noquote() << QStringLiteral("Firmware upload: saved the %1, %2 bytes, and %3 of the settings of %4")
                              .arg(what)
                              .arg(code.size())
                              .arg(settingsRead ? settings.size() : 0)
                              .arg(name);
}

void UpdateMigration::fwUploadFailedScripts(const QStringList &names)
{
    QString connected;
    FW_RX_PARAMS params;
    // The board is asked anew because the record from before the upload may no longer describe
    // what is connected. Without an answer, connected stays empty and no script is put back in
    // this run.
    if (mSession->isPortConnected() && mSession->fwVersionBlocking(&params, WaitScale::ms(kCanBoardVersionWaitMs))) {
        connected = Conversions::uuid2Str(params.uuid, false);
    }

    for (const QString &name : names) {
        QByteArray script;
        QMap<int, qint32> settings;
        bool hasSettings = false;
        if (!mStore.storedScript(name, script, settings, hasSettings)) {
            continue;
        }
        const QMap<int, qint32> *savedSettings = hasSettings ? &settings : nullptr;

        // Written before the board is touched, so that the script can still be put back by hand if
        // both attempts below fail.
        const QString folder = writeUpdateBackup(name, script, savedSettings);
        if (folder.isEmpty()) {
            qWarning().noquote() << QStringLiteral("The update failed, and the copy of the script of %1 could not "
                                                   "be written to disk")
                                        .arg(name);
        } else {
            qWarning().noquote()
                << QStringLiteral("The update failed; a copy of the script of %1 is in %2").arg(name, folder);
        }

        if (!connected.isEmpty() && name == connected) {
            QString report;
            bool ok = restoreBoardCode(script, savedSettings, &report);
            if (!ok) {
                qWarning().noquote() << report + QStringLiteral(" Trying again once the board lets go of the upload.");
                EventWaits::sleepWithEventLoop(WaitScale::ms(kRescueRetryMs));
                ok = restoreBoardCode(script, savedSettings, &report);
            }
            // One line, for the log and whoever shows the status alike.
            emit statusMessage(QStringLiteral("After the failed update: ") + report, ok);
        } else {
            qWarning().noquote() << QStringLiteral("Not connected to %1 now: check its script, and put it back "
                                                   "with --restoreScript %1 if it is gone")
                                        .arg(name);
        }
    }
}

void UpdateMigration::configMigrationCheck(bool isMotor)
{
    const QString name = boardFolderName();
    // Leaves at once while an upload runs, while an offer is open, or when the snapshot is missing
    // or belongs to a custom module, which customConfigMigrationCheck() handles.
    if (uploadRunning() || !mMigrationRows.isEmpty() || !mStore.hasSnapshot(name) || mStore.isCustomSnapshot(name)) {
        return;
    }

    if (isMotor) {
        mMcConfRxSinceUpdate = true;
    } else {
        mAppConfRxSinceUpdate = true;
    }
    // The replies may come in either order; the one that arrives second gets past this point. The
    // marks stay set, so after dropOffer() a single new reply is enough for another check.
    if (!mMcConfRxSinceUpdate || !mAppConfRxSinceUpdate) {
        return;
    }

    QList<ConfigMigration::DiffRow> rows = mStore.diffConfigs(name, mMcConfig, mAppConfig);
    // Rows of other kinds are part of an offer but do not cause one.
    const bool changed = std::any_of(rows.cbegin(), rows.cend(), [](const ConfigMigration::DiffRow &row) {
        return row.kind == ConfigMigration::Changed;
    });

    QByteArray script;
    QMap<int, qint32> settings;
    bool hasSettings = false;
    // A saved script causes an offer even when no setting changed, since the configurations cannot
    // show whether the update erased it.
    if (mStore.storedScript(name, script, settings, hasSettings)) {
        ConfigMigration::DiffRow row;
        QList<SavedPackage> packages;
        if (parsePackageBundle(script, packages)) {
            row.config = tr("Packages");
            row.longName = tr("%1 and their saved settings").arg(savedPackageNames(packages));
        } else {
            row.config = tr("Script");
            row.longName = tr("Script and its saved settings");
        }
        row.name = kScriptRowName;
        row.before = hasSettings ? tr("%1 bytes, %2 settings").arg(script.size()).arg(settings.size())
                                 : tr("%1 bytes").arg(script.size());
        row.now = tr("put back if the update erased them");
        row.kind = ConfigMigration::Changed;
        rows.prepend(row);
    } else if (!changed) {
        // Nothing differs and there is no script, so the snapshot has served its purpose; dropping
        // it keeps later configuration replies from repeating the comparison.
        mStore.discard(name);
        mMigrationRows.clear();
        emit configMigrationUnchanged();
        return;
    }

    // The offer is complete before the signal goes out, because a receiver may call rows() or
    // apply() from its slot.
    mMigrationRows = rows;
    mMigrationName = name;
    // The flag follows the offer it belongs to, whatever an earlier offer
    // left behind.
    mMigrationIsCustom = false;
    emit configMigrationOffered();
}

// The counterpart for custom modules. Only configuration 0 is compared and no script is looked
// for, so there is no second reply to wait for and a change in the values is the only cause for an
// offer.
void UpdateMigration::customConfigMigrationCheck()
{
    const QString name = boardFolderName();
    if (!mSession->customConfigsLoaded() || mSession->customConfigNum() < 1 || !mSession->customConfig(0)) {
        return;
    }
    if (uploadRunning() || !mMigrationRows.isEmpty() || !mStore.hasSnapshot(name) || !mStore.isCustomSnapshot(name)) {
        return;
    }

    const QList<ConfigMigration::DiffRow> rows = mStore.diffCustom(name, mSession->customConfig(0));
    const bool changed = std::any_of(rows.cbegin(), rows.cend(), [](const ConfigMigration::DiffRow &row) {
        return row.kind == ConfigMigration::Changed;
    });
    if (!changed) {
        mStore.discard(name);
        mMigrationRows.clear();
        emit configMigrationUnchanged();
        return;
    }

    mMigrationRows = rows;
    mMigrationName = name;
    mMigrationIsCustom = true;
    emit configMigrationOffered();
}

QVariantList UpdateMigration::rows() const
{
    QVariantList rows;
    for (const ConfigMigration::DiffRow &row : std::as_const(mMigrationRows)) {
        rows.append(QVariant(ConfigMigration::rowToVariantMap(row)));
    }
    return rows;
}

QDateTime UpdateMigration::takenAt()
{
    return mMigrationRows.isEmpty() ? QDateTime() : mStore.takenAt(mMigrationName);
}

bool UpdateMigration::fromRunning()
{
    return !mMigrationRows.isEmpty() && mStore.fromRunning(mMigrationName);
}

// Works out what apply() would write without touching the live models. True needs an open
// controller offer for the connected board and at least one value applied; that value may be an
// app setting, so planned can equal the current motor configuration.
bool UpdateMigration::plannedMotorConfig(ConfigParams *planned)
{
    const QString name = boardFolderName();
    if (mMigrationIsCustom || mMigrationRows.isEmpty() || name.isEmpty() || mMigrationName != name) {
        return false;
    }
    *planned = *mMcConfig;
    // applyConfigs() fills both kinds at once, so the app side gets a throwaway copy; passing
    // mAppConfig would change the model on a mere question.
    ConfigParams app;
    app = *mAppConfig;
    return mStore.applyConfigs(name, planned, &app) > 0;
}

QString UpdateMigration::writeQuestion()
{
    ConfigParams planned;
    return plannedMotorConfig(&planned) ? ConfigWriteCheck::question(planned) : QString();
}

// Answers with the number of settings restored, 0 when there was nothing to do or only the script
// was asked for, and -1 when the motor currents were not confirmed, in which case offer and
// snapshot stay. Otherwise it copies what it needs out of the store and the offer, then clears
// both before anything is sent to the board.
int UpdateMigration::apply(bool scriptOnly, bool currentsConfirmed)
{
    const QString name = boardFolderName();
    // The offer may have been made for a board that has since been swapped for another; the name
    // comparison keeps one board's values out of the other.
    if (!mSession->isPortConnected() || mMigrationRows.isEmpty() || name.isEmpty() || mMigrationName != name) {
        return 0;
    }

    // The values come from before the update, the absolute maximum from the
    // firmware the board runs now, whose limits may differ: asked as every
    // motor-configuration write asks, before anything is sent or dropped.
    if (!scriptOnly && !currentsConfirmed) {
        ConfigParams planned;
        if (plannedMotorConfig(&planned) && !ConfigWriteCheck::confirm(nullptr, planned)) {
            qWarning().noquote() << "The settings from before the update were not written: their motor currents "
                                    "were not confirmed. They are kept.";
            return -1;
        }
    }

    if (mMigrationIsCustom) {
        int count = 0;
        ConfigParams *conf = mSession->customConfigsLoaded() ? mSession->customConfig(0) : nullptr;
        if (conf) {
            count = mStore.applyCustom(name, conf);
        }
        mStore.discard(name);
        mMigrationRows.clear();
        mMigrationName.clear();
        mMigrationIsCustom = false;
        if (count > 0) {
            mCommands->customConfigSet(0, conf);
            emit statusMessage(tr("Restored %1 board setting(s) from before the firmware update. Restart the board "
                                  "for network settings to take effect.")
                                   .arg(count),
                               true);
        }
        return count;
    }

    QByteArray script;
    QMap<int, qint32> settings;
    bool hasSettings = false;
    const bool hasScript = mStore.storedScript(name, script, settings, hasSettings);
    if (hasScript) {
        const QString path = writeUpdateBackup(name, script, hasSettings ? &settings : nullptr);
        if (path.isEmpty()) {
            qWarning() << "The copy of the script and its settings could not be written to disk";
        } else {
            qDebug().noquote() << "A copy of the script and its settings is in" << path;
        }
    }

    // Everything is captured by value because this can run after apply() has returned and the
    // snapshot is gone. The zero-delay timer lets the current call finish before the board is
    // accessed, and with this object as its context it is dropped if the object is destroyed
    // first.
    const std::function<void()> restoreScript = [this, hasScript, script, settings, hasSettings]() {
        if (!hasScript) {
            return;
        }
        QTimer::singleShot(0, this, [this, script, settings, hasSettings]() {
            QString report;
            const bool ok = restoreBoardCode(script, hasSettings ? &settings : nullptr, &report);
            emit statusMessage(report, ok);
            emit scriptRestoreFinished(ok, report);
        });
    };

    // The row texts are those of the snapshot store, translated or not.
    const QString appConfig = ConfigMigration::tr("App");
    QList<QString> mcNames;
    QList<QString> appNames;
    // Sorts the changed parameters by kind for the write that follows. Rows that are not marked as
    // changed are skipped, and a row not labelled as app counts as motor.
    for (const ConfigMigration::DiffRow &row : std::as_const(mMigrationRows)) {
        if (row.kind != ConfigMigration::Changed || row.name == kScriptRowName) {
            continue;
        }
        if (row.config == appConfig) {
            appNames.append(row.name);
        } else {
            mcNames.append(row.name);
        }
    }

    mMigrationRows.clear();
    mMigrationName.clear();
    mMigrationIsCustom = false;

    // The snapshot of the configurations is dropped too: choosing the script alone gives up the
    // saved settings.
    if (scriptOnly) {
        mStore.discard(name);
        restoreScript();
        return 0;
    }

    const int count = mStore.applyConfigs(name, mMcConfig, mAppConfig);
    mStore.discard(name);
    if (count < 1) {
        restoreScript();
        return count;
    }

    // The script is handed over as the follow-up step, so it is put back after the configuration
    // run has ended and the two do not use the link at the same time.
    restoreWrite(mcNames, appNames, restoreScript);
    emit statusMessage(count == 1 ? tr("Restored 1 setting from before the firmware update")
                                  : tr("Restored %1 settings from before the firmware update").arg(count),
                       true);
    return count;
}

void UpdateMigration::discard()
{
    mStore.discard(mMigrationName);
    mMigrationRows.clear();
    mMigrationName.clear();
    mMigrationIsCustom = false;
}

void UpdateMigration::restoreWrite(const QList<QString> &mcNames, const QList<QString> &appNames,
                                   const std::function<void()> &done)
{
    // With a verdict hook the follow-up is the hook's to call, and without that call the script is
    // not put back. Without a hook it runs at once, whether or not the write succeeded.
    auto finished = [this, done](bool ok, const QString &summary, const QStringList &differing) {
        if (mHooks.restoreVerdict) {
            mHooks.restoreVerdict(ok, summary, differing, done);
        } else if (done) {
            done();
        }
    };
    auto *run
        = new ConfigRestoreRun(this, mCommands, finished, mRestoreWaitMs, mMcConfig, mAppConfig, mcNames, appNames);
    run->start();
}

bool UpdateMigration::cacheConfigXml(ConfigParams *conf, const QString &fileName, const QString &configName,
                                     bool controllerOnly)
{
    if (!conf || !mSession->isPortConnected() || !mSession->fwRx()) {
        return false;
    }
    // A board visited over CAN while the firmware of another one is taken
    // (the update snapshot, multi-board setup) must not land in that
    // board's cache.
    if (configTargetKey() != mFwTargetKey) {
        return false;
    }
    if (controllerOnly && mSession->getLastFwRxParams().hwType != HW_TYPE_KELB) {
        return false;
    }

    const QString folder = configCacheDir();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return false;
    }
    return conf->saveXml(folder + QLatin1Char('/') + fileName, configName);
}

bool UpdateMigration::cacheMcConf()
{
    return cacheConfigXml(mMcConfig, QStringLiteral("mcconf.xml"), QStringLiteral("MCConfiguration"), true);
}

bool UpdateMigration::cacheAppConf()
{
    return cacheConfigXml(mAppConfig, QStringLiteral("appconf.xml"), QStringLiteral("APPConfiguration"), true);
}

// Fills the live models from the board's cache so that values can be shown before the board has
// been read. Both files must exist, or neither is loaded. The models loaded are then marked, and
// confirmWrite() asks before they are sent.
bool UpdateMigration::loadCachedConfigs()
{
    if (!mSession->fwRx() || mSession->getLastFwRxParams().hwType != HW_TYPE_KELB) {
        return false;
    }
    const QString folder = configCacheDir();
    if (folder.isEmpty()) {
        return false;
    }
    const QString mcPath = folder + QStringLiteral("/mcconf.xml");
    const QString appPath = folder + QStringLiteral("/appconf.xml");
    if (!QFileInfo::exists(mcPath) || !QFileInfo::exists(appPath)) {
        return false;
    }

    const QString key = configTargetKey();
    auto load = [&key](ConfigParams *conf, QString &sourceKey, bool &fromCache, const QString &path,
                       const QString &configName) {
        if (sourceKey == key) {
            // Read from this very board on this connection: newer than the
            // cache.
            return true;
        }
        const bool ok = conf->loadXml(path, configName);
        // Even a load that failed part-way may have taken some of the file.
        fromCache = true;
        // Without a source key the cached values do not pass for a reading from this board;
        // mcConfigArrived() or appConfigArrived() sets the key again.
        sourceKey.clear();
        return ok;
    };
    // The loads run as separate statements, so a failure of the motor file does not keep the app
    // file from being loaded.
    const bool mcOk = load(mMcConfig, mMcConfigTargetKey, mMcFromCache, mcPath, QStringLiteral("MCConfiguration"));
    const bool appOk
        = load(mAppConfig, mAppConfigTargetKey, mAppFromCache, appPath, QStringLiteral("APPConfiguration"));

    if (mcOk && appOk) {
        emit statusMessage(tr("Loaded Cached McConf and AppConf"), true);
    }
    return mcOk && appOk;
}
