/*
 * Copies the configurations of motor controllers into a table keyed by UUID and writes them back.
 * Storing and restoring share one walk, which points the command layer at the connected board and,
 * on request, at the boards on its CAN bus, and runs a step on each motor controller. A step first
 * loads definitions that fit the board's firmware, then reads its configurations into the
 * session's models, and works from those models. The steps collect UUIDs in two lists that are
 * emptied before a run and shown after it. Loading a backup without the walk changes the models
 * and sends nothing to a board.
 */
#include "configbackups.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "configwritecheck.h"
#include "conversions.h"
#include "definitionsets.h"
#include "replywait.h"

namespace {

// A text must be loaded under the same name it was saved with, so saving, checking and loading
// share these.
const QString kMc = QStringLiteral("mcconf");
const QString kApp = QStringLiteral("appconf");
const QString kCustom = QStringLiteral("customconf");
constexpr int kFwWaitMs = 4000;

// Whether text loads into a copy of model: a text that does not is never
// stored or written to a board.
bool loadsInto(const ConfigParams *model, const QString &text, const QString &name)
{
    // The trial runs on a copy because a failing load may leave a model half filled; the session's
    // model stays as it was.
    ConfigParams scratch;
    scratch = *model;
    return scratch.loadCompressed(text, name);
}

} // namespace

// The table is held by reference and the session by pointer, so both must outlive this object.
ConfigBackups::ConfigBackups(BoardSession *session, QHash<QString, CONFIG_BACKUP> &table, Hooks hooks)
    : mSession(session)
    , mHooks(std::move(hooks))
    , mTable(table)
{
}

// The hook may be unset, and calling an empty std::function would throw.
void ConfigBackups::tableChanged()
{
    if (mHooks.tableChanged) {
        mHooks.tableChanged();
    }
}

void ConfigBackups::setTimeouts(int readMs, int restoreMs)
{
    mReadMs = readMs;
    mRestoreMs = restoreMs;
}

void ConfigBackups::dialog(const QString &title, const QString &msg, bool isGood)
{
    mSession->emitMessageDialog(title, msg, isGood, false);
}

// Works on whichever board the command layer addresses at the moment. Without a reply uuid stays
// untouched; when the definitions do not load it is filled in, yet the result is false. Both
// failures have been shown to the user by the time it returns.
bool ConfigBackups::loadConnected(QString &uuid)
{
    FW_RX_PARAMS params;
    if (!mSession->fwVersionBlocking(&params, kFwWaitMs)) {
        dialog(tr("Load Config"), tr("No response when reading firmware version."), false);
        return false;
    }
    // Definitions are loaded only when those in use do not cover this firmware, so boards with the
    // same version need no reload during a walk.
    bool result = mSession->getSupportedFirmwarePairs().contains(qMakePair(params.major, params.minor));
    if (!result) {
        const QString dir = DefinitionSets::configDirForFw(params.major, params.minor);
        result = !dir.isEmpty()
            && DefinitionSets::loadDir(mSession->mcConfig(), mSession->appConfig(), mSession->infoConfig(), dir);
        if (result) {
            mSession->emitConfigurationChanged();
        }
    }
    // This text is the table key, so backup and restore must form it alike: "0a 1b" becomes
    // "0A1B".
    uuid = Conversions::uuid2Str(params.uuid, true).toUpper().remove(QLatin1Char(' '));
    if (!result) {
        dialog(tr("Load Config"), tr("Could not load configuration parser."), false);
    }
    return result;
}

// The three are asked for one after another, and app is still asked for when motor did not come. A
// missing custom configuration shows only in customArrived and does not make the read fail.
bool ConfigBackups::readConfigs(int timeoutMs, bool *customArrived)
{
    // A configuration still arriving on a slow link is waited for; over a
    // closed link nothing is asked.
    Commands *cmd = mSession->commands();
    const auto read = [this, timeoutMs](ConfigParams *conf, const std::function<void()> &ask) {
        return ReplyWait::waitFrom(mSession, conf, &ConfigParams::updated, timeoutMs, ask)
            == ReplyWait::Result::Arrived;
    };
    const bool mc = read(mSession->mcConfig(), [cmd]() { cmd->getMcconf(); });
    const bool app = read(mSession->appConfig(), [cmd]() { cmd->getAppConf(); });
    *customArrived = false;
    ConfigParams *custom = mSession->customConfigsLoaded() ? mSession->customConfig(0) : nullptr;
    if (custom) {
        *customArrived = read(custom, [cmd]() { cmd->customConfigGet(0, false); });
    }
    return mc && app;
}

// Runs step on the addressed board, then with can on the boards found by the scan, and stops at
// the first step that fails. The CAN target and the definitions are put back on success and
// failure alike, so step may change both.
bool ConfigBackups::walk(bool can, const QString &title, const std::function<bool()> &step)
{
    if (!mSession->isPortConnected()) {
        dialog(title, tr("The KELB must be connected to perform this operation."), false);
        return false;
    }
    // Kept as a copy, because the version queries below go to other boards while the definitions
    // at the end must fit this one.
    const FW_RX_PARAMS connected = mSession->getLastFwRxParams();
    if (connected.hwType != HW_TYPE_KELB) {
        dialog(title, tr("This only works for motor controllers."), false);
        return false;
    }
    Commands *cmd = mSession->commands();
    // Without can the target is left alone, so the step works on the board being addressed, even
    // one reached over CAN.
    const bool sendCan = cmd->getSendCan();
    const int canId = cmd->getCanSendId();

    QList<int> ids;
    if (can) {
        // The scan comes before the target changes. From here until the old target is back, the
        // session is told to ignore CAN changes, since the walk switches boards itself.
        ids = mSession->scanCan();
        mSession->ignoreCanChange(true);
        cmd->setSendCan(false, -1);
    }

    FW_RX_PARAMS record;
    mSession->fwVersionBlocking(&record, kFwWaitMs);
    // A board that is not a motor controller is passed over and counts as success, so the boards
    // behind it on the bus are still visited.
    bool ok = record.hwType != HW_TYPE_KELB ? true : step();
    if (can && ok) {
        for (int id : std::as_const(ids)) {
            cmd->setSendCan(true, id);
            mSession->fwVersionBlocking(&record, kFwWaitMs);
            if (record.hwType != HW_TYPE_KELB) {
                continue;
            }
            if (!step()) {
                ok = false;
                break;
            }
        }
    }

    // Must precede the requests at the end, which would otherwise go to the last board on the bus.
    cmd->setSendCan(sendCan, canId);
    if (can) {
        mSession->ignoreCanChange(false);
    }

    // A board with other firmware may have replaced the definitions during the walk; those of the
    // board connected at the start are loaded again.
    if (!mSession->getSupportedFirmwarePairs().contains(qMakePair(connected.major, connected.minor))) {
        const QString dir = DefinitionSets::configDirForFw(connected.major, connected.minor);
        if (!dir.isEmpty()
            && DefinitionSets::loadDir(mSession->mcConfig(), mSession->appConfig(), mSession->infoConfig(), dir)) {
            mSession->emitConfigurationChanged();
        }
    }

    // The models still hold the values of the last board visited, so they are requested afresh.
    // These requests are not waited for; the models change when the replies come in.
    if (ok) {
        tableChanged();
        cmd->getMcconf();
        cmd->getAppConf();
        if (mSession->customConfigsLoaded() && mSession->customConfig(0)) {
            cmd->customConfigGet(0, false);
        }
    }
    return ok;
}

bool ConfigBackups::backupStep(const QString &name)
{
    QString uuid;
    if (!loadConnected(uuid)) {
        return false;
    }
    // Noted before the read succeeds, which does no harm: the list is shown only when the whole
    // walk went well.
    mUuids.append(uuid);
    bool customArrived = false;
    if (!readConfigs(mReadMs, &customArrived)) {
        dialog(tr("Backup Configuration"), tr("Reading configuration timed out."), false);
        return false;
    }
    CONFIG_BACKUP b;
    b.name = name;
    b.kelb_uuid = uuid;
    b.mcconf_xml_compressed = mSession->mcConfig()->saveCompressed(kMc);
    b.appconf_xml_compressed = mSession->appConfig()->saveCompressed(kApp);
    // Stays null when no custom configuration arrived; the backup then carries no text for it and
    // the check below skips it.
    ConfigParams *custom = customArrived ? mSession->customConfig(0) : nullptr;
    if (custom) {
        b.customconf_xml_compressed = custom->saveCompressed(kCustom);
    }
    // The texts just made are loaded on trial before the table is touched, so a failed save leaves
    // an earlier backup of this board in place.
    if (!loadsInto(mSession->mcConfig(), b.mcconf_xml_compressed, kMc)
        || !loadsInto(mSession->appConfig(), b.appconf_xml_compressed, kApp)
        || (custom && !loadsInto(custom, b.customconf_xml_compressed, kCustom))) {
        dialog(tr("Backup Configuration"), tr("The configuration of %1 could not be saved.").arg(uuid), false);
        return false;
    }
    // Replaces an earlier backup with the same UUID, including its name.
    mTable.insert(uuid, b);
    return true;
}

bool ConfigBackups::store(bool can, const QString &name)
{
    mUuids.clear();
    const bool ok = walk(can, tr("Backup Configuration"), [this, name]() { return backupStep(name); });
    // A failed walk needs no message here, as the place that failed has already shown one.
    if (ok) {
        QString msg = tr("Configuration backup successful for the following KELB UUIDs:\n");
        for (const QString &uuid : std::as_const(mUuids)) {
            msg += uuid + QLatin1Char('\n');
        }
        dialog(tr("Backup Configuration"), msg, true);
    }
    return ok;
}

// Returns false to stop the walk and true to go on. A board without a backup gives true, so one
// unknown board does not keep the others from being restored.
bool ConfigBackups::restoreStep()
{
    QString uuid;
    if (!loadConnected(uuid)) {
        return false;
    }
    bool customArrived = false;
    // Reading first puts the board's present values into the models, which the backup is then
    // loaded over, and tells whether there is a custom configuration to write.
    if (!readConfigs(mRestoreMs, &customArrived)) {
        dialog(tr("Restore Configuration"), tr("Reading configuration timed out."), false);
        return false;
    }
    if (!mTable.contains(uuid)) {
        mMissing.append(uuid);
        return true;
    }
    const CONFIG_BACKUP b = mTable.value(uuid);
    ConfigParams *mc = mSession->mcConfig();
    ConfigParams *app = mSession->appConfig();
    ConfigParams *custom = customArrived ? mSession->customConfig(0) : nullptr;
    // A stored text that does not load would write a half-loaded model.
    if (!loadsInto(mc, b.mcconf_xml_compressed, kMc) || !loadsInto(app, b.appconf_xml_compressed, kApp)
        || (custom && !loadsInto(custom, b.customconf_xml_compressed, kCustom))) {
        dialog(tr("Restore Configuration"), tr("The backup of %1 does not load, so it was not written.").arg(uuid),
               false);
        return false;
    }
    // Reached once every text to be written has passed its trial, so the models do not end up with
    // one configuration from the backup and another from the board.
    mc->loadCompressed(b.mcconf_xml_compressed, kMc);
    app->loadCompressed(b.appconf_xml_compressed, kApp);
    if (custom) {
        custom->loadCompressed(b.customconf_xml_compressed, kCustom);
    }
    // Asked as every motor-configuration write asks; declined, this board
    // keeps what it holds and the walk stops.
    if (!ConfigWriteCheck::confirm(nullptr, *mc)) {
        dialog(tr("Restore Configuration"),
               tr("The backup of %1 was not written: its motor currents were not confirmed.").arg(uuid), false);
        return false;
    }

    Commands *cmd = mSession->commands();
    bool mcAck = false;
    bool appAck = false;
    bool customAck = false;
    // Each write's wait adds what its configuration takes to go out, so a
    // write still on its way is not sent again behind itself.
    const auto written = [this](auto ack, ConfigParams *conf, const std::function<void()> &send) {
        return ReplyWait::waitFrom(mSession, mSession->commands(), ack, mRestoreMs + ReplyWait::sendingMs(conf), send)
            == ReplyWait::Result::Arrived;
    };
    // Two rounds at most, and a second one repeats all the writes. If motor is acknowledged and
    // app is not, both go out again and the flags of the second round count. When the port closes
    // before the first round the flags stay false, and the messages below say so.
    for (int attempt = 0; attempt < 2 && mSession->isPortConnected(); ++attempt) {
        // Motor and app are acknowledged through the same signal, so the app write must wait until
        // the motor wait has ended.
        mcAck = written(&Commands::ackReceived, mc, [cmd]() { cmd->setMcconf(false); });
        appAck = written(&Commands::ackReceived, app, [cmd]() { cmd->setAppConf(); });
        // Without a custom configuration this counts as acknowledged, so its absence does not
        // cause a second round.
        customAck = !custom || written(&Commands::customConfigAckReceived, custom, [cmd, custom]() {
            cmd->customConfigSet(0, custom);
        });
        if (mcAck && appAck && customAck) {
            break;
        }
    }
    // Only a board that acknowledged both writes counts as restored.
    if (mcAck && appAck) {
        mUuids.append(uuid);
    }
    if (!mcAck) {
        dialog(tr("Restore Configuration"), tr("No response when writing Motor config to %1.").arg(uuid), false);
    }
    if (!appAck) {
        dialog(tr("Restore Configuration"), tr("No response when writing App config to %1.").arg(uuid), false);
    }
    if (!customAck) {
        dialog(tr("Restore Configuration"),
               tr("No response when writing %1 configuration to %2.")
                   .arg(custom->getLongName(QStringLiteral("hw_name")), uuid),
               false);
    }
    // A custom write without an answer is shown to the user but does not stop the walk.
    return mcAck && appAck;
}

bool ConfigBackups::restore(bool can)
{
    mUuids.clear();
    mMissing.clear();
    const bool ok = walk(can, tr("Restore Configuration"), [this]() { return restoreStep(); });
    if (ok) {
        // Both messages can appear after one run: boards that were written and boards that had no
        // backup are listed apart.
        if (!mUuids.isEmpty()) {
            QString msg = tr("Configuration restoration successful for the following KELB UUIDs:\n");
            for (const QString &uuid : std::as_const(mUuids)) {
                msg += uuid + QLatin1Char('\n');
            }
            dialog(tr("Restore Configuration"), msg, true);
        }
        if (!mMissing.isEmpty()) {
            QString msg = tr("The following UUIDs did not have any backups:\n");
            for (const QString &uuid : std::as_const(mMissing)) {
                msg += uuid + QLatin1Char('\n');
            }
            dialog(tr("Restore Configurations"), msg, false);
        }
    }
    return ok;
}

// Fills the session's motor and app models alone; the custom text is not used. Both texts are
// tried before either is loaded, so on false the models are unchanged.
bool ConfigBackups::load(const QString &uuid)
{
    if (!mTable.contains(uuid)) {
        return false;
    }
    const CONFIG_BACKUP b = mTable.value(uuid);
    if (!loadsInto(mSession->mcConfig(), b.mcconf_xml_compressed, kMc)
        || !loadsInto(mSession->appConfig(), b.appconf_xml_compressed, kApp)) {
        return false;
    }
    mSession->mcConfig()->loadCompressed(b.mcconf_xml_compressed, kMc);
    mSession->appConfig()->loadCompressed(b.appconf_xml_compressed, kApp);
    return true;
}

// The order is that of the hash, so a caller that shows the list must sort it.
QStringList ConfigBackups::list() const
{
    return mTable.keys();
}

void ConfigBackups::clear()
{
    mTable.clear();
    tableChanged();
}

// An unknown UUID gives an empty name and adds no entry to the table.
QString ConfigBackups::name(const QString &uuid) const
{
    return mTable.value(uuid).name;
}
