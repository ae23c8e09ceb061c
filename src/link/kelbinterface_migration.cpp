#include "kelbinterface.h"

#include "boardbackup.h"
#include "commands.h"
#include "configmigration.h"
#include "configparams.h"
#include "kbytearray.h"
#include "savedpackage.h"
#include "updatebackup.h"
#include "boardqueries.h"
#include "conversions.h"
#include "eventwaits.h"
#include "signalwait.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

#include <algorithm>

namespace {

constexpr int kSnapshotWaitMs = 2500;
constexpr int kSnapshotWaitSlowMs = 6000;
constexpr int kCanBoardVersionWaitMs = 4000;
constexpr int kRescueRetryMs = 32000;
constexpr int kMaxCanId = 254;

const QString kScriptRowName = QStringLiteral("script");

// Writes the motor (index 0) and then the app configuration (index 1) to the
// board, waits for each acknowledgement with rewrites, reads both back and
// compares the restored names; writes once more when the board seems to have
// put another legal value in place of a restored one. Ends by calling done
// once and deleting itself.
class ConfigRestoreRun : public QObject
{
public:
    using Done = std::function<void(bool ok, const QString &summary, const QStringList &differing)>;

    ConfigRestoreRun(KelbInterface *parent, Commands *commands, Done done, int timeoutMs, ConfigParams *mcConf,
                     ConfigParams *appConf, const QStringList &mcNames, const QStringList &appNames)
        : QObject(parent)
        , commands(commands)
        , done(std::move(done))
        , timeoutMs(timeoutMs)
    {
        targets[0] = mcConf;
        targets[1] = appConf;
        names[0] = mcNames;
        names[1] = appNames;
        written[0] = *mcConf;
        written[1] = *appConf;
        canId = targetInEffect();

        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [this]() { timedOut(); });
        connect(commands, &Commands::ackReceived, this, [this](QString text) { ackArrived(text); });
        connect(commands, &Commands::mcConfigReadFromDevice, this, [this]() { readBackArrived(0); });
        connect(commands, &Commands::appConfigReadFromDevice, this, [this]() { readBackArrived(1); });
    }

    void start()
    {
        commands->setMcconf(false);
        timer.start(timeoutMs);
    }

private:
    static QString word(int index)
    {
        return index == 0 ? QStringLiteral("motor configuration") : QStringLiteral("app configuration");
    }

    int targetInEffect() const
    {
        return commands->getSendCan() ? commands->getCanSendId() : -1;
    }

    void sendWrite(int index)
    {
        if (index == 0) {
            commands->setMcconf(false);
        } else {
            commands->setAppConf();
        }
    }

    void requestRead(int index)
    {
        if (index == 0) {
            commands->getMcconf();
        } else {
            commands->getAppConf();
        }
    }

    void advance()
    {
        timer.stop();
        tries = 0;
        if (which == 1) {
            if (phase == 2) {
                finish();
                return;
            }
            phase = 2;
            which = 0;
            requestRead(0);
        } else {
            which = 1;
            if (phase == 0 || phase == 1) {
                phase = 0;
                sendWrite(1);
            } else {
                requestRead(1);
            }
        }
        timer.start(timeoutMs);
    }

    void ackArrived(const QString &text)
    {
        if (phase != 0 && phase != 1) {
            return;
        }
        const QString expected = which == 0 ? QStringLiteral("Motor config write OK")
                                            : QStringLiteral("App config write OK");
        if (text != expected) {
            return;
        }
        acked[which] = true;
        if (which == 1) {
            followCanId();
        }
        advance();
    }

    // A restored controller_id moves the board on the bus; the read-back has
    // to go where it went.
    void followCanId()
    {
        const QString param = QStringLiteral("controller_id");
        if (!commands->getSendCan() || !names[1].contains(param) || !written[1].hasParam(param)) {
            return;
        }
        const int newId = written[1].getParamInt(param);
        const int oldId = commands->getCanSendId();
        if (newId < 0 || newId > 254 || newId == oldId) {
            return;
        }
        qDebug().noquote() << QStringLiteral("The restored settings moved the board from CAN id %1 to %2; reading it back there.")
                                  .arg(oldId)
                                  .arg(newId);
        commands->setSendCan(true, newId);
        canId = targetInEffect();
    }

    void timedOut()
    {
        switch (phase) {
        case 0: {
            const int before = tries++;
            if (before > 2) {
                advance();
            } else {
                phase = 1;
                timer.start((timeoutMs / 5) << before);
            }
            break;
        }
        case 1:
            phase = 0;
            sendWrite(which);
            timer.start(timeoutMs);
            break;
        case 2: {
            const int before = tries++;
            if (before > 1) {
                differing[which] = names[which];
                readFailed[which] = true;
                advance();
            } else {
                requestRead(which);
                timer.start(timeoutMs);
            }
            break;
        }
        default:
            break;
        }
    }

    void readBackArrived(int index)
    {
        if (phase != 2 || which != index) {
            return;
        }
        differing[index] = ConfigMigration::changedParams(names[index], &written[index], targets[index]);
        advance();
    }

    bool hasAll(int index, const QString &name, bool withFirstReadBack)
    {
        return written[index].hasParam(name) && targets[index]->hasParam(name)
            && (!withFirstReadBack || firstReadBack[index].hasParam(name));
    }

    // The board put another legal value in place of a written one: worth
    // one more write to tell a refusal from a lost write.
    bool startSecondPass()
    {
        bool replaced = false;
        for (int i = 0; i < 2 && !replaced; i++) {
            if (!acked[i] || readFailed[i]) {
                continue;
            }
            for (const QString &name : std::as_const(differing[i])) {
                if (!hasAll(i, name, false)) {
                    continue;
                }
                const ConfigParam now = targets[i]->getParamCopy(name);
                if (written[i].getParamCopy(name).isUnappliedChange(now, now)) {
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            return false;
        }

        retried = true;
        for (int i = 0; i < 2; i++) {
            firstReadBack[i] = *targets[i];
            firstAcked[i] = acked[i];
            acked[i] = false;
            readFailed[i] = false;
            differing[i].clear();
            for (const QString &name : std::as_const(names[i])) {
                if (hasAll(i, name, false)) {
                    targets[i]->updateParamFromOther(name, written[i].getParamCopy(name), nullptr);
                }
            }
        }
        phase = 0;
        which = 0;
        tries = 0;
        sendWrite(0);
        timer.start(timeoutMs);
        return true;
    }

    void finish()
    {
        if (!retried && targetInEffect() == canId && startSecondPass()) {
            return;
        }
        phase = 3;

        QStringList limited;
        if (retried) {
            for (int i = 0; i < 2; i++) {
                if (targetInEffect() != canId) {
                    break;
                }
                if (!firstAcked[i] || !acked[i] || readFailed[i]) {
                    continue;
                }
                const QStringList candidates = differing[i];
                for (const QString &name : candidates) {
                    if (!hasAll(i, name, true)) {
                        continue;
                    }
                    const ConfigParam wanted = written[i].getParamCopy(name);
                    const ConfigParam first = firstReadBack[i].getParamCopy(name);
                    const ConfigParam now = targets[i]->getParamCopy(name);
                    if (wanted.isUnappliedChange(first, now)) {
                        differing[i].removeAll(name);
                        limited.append(KelbInterface::tr("%1 (written %2, reads back %3)")
                                           .arg(name, ConfigMigration::paramValueText(wanted),
                                                ConfigMigration::paramValueText(now)));
                    }
                }
            }
        }

        const QString listSep = QStringLiteral(", ");
        if (!limited.isEmpty()) {
            qWarning().noquote() << KelbInterface::tr("The board limits this: it stores another value than was "
                                                      "restored, the same each time it is written: %1")
                                        .arg(limited.join(listSep));
        }

        QStringList problems;
        for (int i = 0; i < 2; i++) {
            if (readFailed[i]) {
                problems.append(KelbInterface::tr("the %1 could not be read back, so it is not known to be there")
                                    .arg(word(i)));
            } else if (!differing[i].isEmpty()) {
                QStringList shown = differing[i].mid(0, 8);
                if (differing[i].size() > 8) {
                    shown.append(KelbInterface::tr("and %1 more").arg(differing[i].size() - 8));
                }
                problems.append(KelbInterface::tr("the board does not hold %1 restored setting(s) of the %2: %3")
                                    .arg(differing[i].size())
                                    .arg(word(i), shown.join(listSep)));
            }
        }

        QString summary;
        if (!problems.isEmpty()) {
            problems[0][0] = problems[0][0].toUpper();
            summary = problems.join(QStringLiteral("; ")) + QStringLiteral(". ")
                + KelbInterface::tr("Write it again from a backup, or restore the settings by hand.");
            if (!limited.isEmpty()) {
                summary += QLatin1Char(' ')
                    + KelbInterface::tr("The board limits %1: %2.").arg(limited.size()).arg(limited.join(listSep));
            }
        } else {
            if (limited.isEmpty()) {
                summary = KelbInterface::tr("The restored settings were read back from the board, and are all there.");
            } else {
                summary = KelbInterface::tr("The restored settings were read back from the board, and are all "
                                            "there but %1 the board limits: %2.")
                              .arg(limited.size())
                              .arg(limited.join(listSep));
            }
            for (int i = 0; i < 2; i++) {
                if (!acked[i] && !firstAcked[i]) {
                    summary += QLatin1Char(' ')
                        + KelbInterface::tr("The %1 was not acknowledged, but the board holds it.").arg(word(i));
                }
            }
        }

        const Done callback = std::move(done);
        done = nullptr;
        deleteLater();
        if (callback) {
            callback(problems.isEmpty(), summary, differing[0] + differing[1]);
        }
    }

    Commands *commands;
    Done done;
    int timeoutMs;
    ConfigParams *targets[2] = {nullptr, nullptr};
    QStringList names[2];
    ConfigParams written[2];
    bool acked[2] = {false, false};
    bool readFailed[2] = {false, false};
    QStringList differing[2];
    bool retried = false;
    int canId = -1;
    bool firstAcked[2] = {false, false};
    ConfigParams firstReadBack[2];
    QTimer timer;
    int phase = 0;
    int which = 0;
    int tries = 0;
};

// The UUID text is made by uuid2Str, so this only holds against a record
// that was never filled: an empty name would be the cache root itself.
bool isBoardFolderName(const QString &name)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{2,64}$"));
    return hex.match(name).hasMatch();
}

void warnSnapshotNotWritten(const QString &name)
{
    qWarning().noquote() << QStringLiteral("Firmware upload: the settings of %1 could not be written to disk; no "
                                           "restore will be offered for them afterwards")
                                .arg(name);
}

} // namespace

int readConfStoredBlocking(Commands *commands, bool isMc, int timeoutMs)
{
    if (!commands) {
        return -1;
    }

    int result = -1;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(timeoutMs >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    void (Commands::*signal)(bool) = isMc ? &Commands::mcConfigStoredRx : &Commands::appConfigStoredRx;
    const auto conn = QObject::connect(commands, signal, &loop, [&result, &loop](bool stored) {
        if (result == -1) {
            result = stored ? 1 : 0;
        }
        loop.quit();
    });

    timer.start(timeoutMs);
    if (isMc) {
        commands->getMcconfStored();
    } else {
        commands->getAppConfStored();
    }
    if (result == -1) {
        loop.exec();
    }
    QObject::disconnect(conn);
    return result;
}

int KelbInterface::readMcconfStoredBlocking(int timeoutMs)
{
    return readConfStoredBlocking(mCommands, true, timeoutMs);
}

QString KelbInterface::boardFolderName() const
{
    const QString name = Conversions::uuid2Str(mLastFwRxParams.uuid, false);
    return isBoardFolderName(name) ? name : QString();
}

QString KelbInterface::configCacheDir() const
{
    const QString name = boardFolderName();
    if (name.isEmpty()) {
        return QString();
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/conf_cache/")
        + name;
}

QStringList KelbInterface::configMigrationSnapshot(bool fwdCan)
{
    QStringList names;
    if (!isPortConnected() || !fwRx()) {
        return names;
    }

    // The connected board's own record, kept from before any other board
    // is asked.
    const FW_RX_PARAMS local = getLastFwRxParams();

    if (fwdCan && !mCommands->getSendCan()) {
        const bool wasIgnoring = isIgnoringCanChanges();
        ignoreCanChange(true);
        const QList<int> ids = scanCan();
        // The scan lets go of the CAN changes when it ends; the visits below
        // move the target from board to board and must stay unnoticed.
        ignoreCanChange(true);
        // The list is the board's: a node is visited once, and never at the
        // broadcast id.
        QList<int> visited;
        for (int id : ids) {
            if (id < 0 || id > kMaxCanId || visited.contains(id)) {
                continue;
            }
            visited.append(id);
            mCommands->setSendCan(true, id);
            FW_RX_PARAMS params;
            if (BoardQueries::getFwVersionBlocking(this, &params, kCanBoardVersionWaitMs)) {
                snapshotBoard(params, false, names);
            }
        }
        mCommands->setSendCan(false, -1);
        ignoreCanChange(wasIgnoring);
    }

    snapshotBoard(local, true, names);
    return names;
}

void KelbInterface::snapshotBoard(const FW_RX_PARAMS &record, bool isLocal, QStringList &names)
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

void KelbInterface::snapshotCustomModule(const QString &name, QStringList &names)
{
    if (!customConfigsLoaded() || customConfigNum() < 1) {
        return;
    }
    // The waits below run the event loop, where a new firmware reply can
    // replace (and delete) the board's models.
    const QPointer<ConfigParams> conf = customConfig(0);
    if (!conf) {
        return;
    }
    const auto modelGone = [this, &conf, &name]() {
        if (conf && customConfig(0) == conf) {
            return false;
        }
        qWarning().noquote() << "Firmware upload: could not read the settings of" << name
                             << "first; no restore will be offered for them afterwards";
        return true;
    };

    mCommands->customConfigGet(0, false);
    if (!SignalWait::wait(conf.data(), &ConfigParams::updated, kSnapshotWaitMs)) {
        qWarning().noquote() << "Firmware upload: could not read the settings of" << name
                             << "first; no restore will be offered for them afterwards";
        return;
    }
    if (modelGone()) {
        return;
    }

    int result = -1;
    QByteArray data;
    {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto conn = connect(mCommands, &Commands::customConfigStoredRx, &loop,
                                  [&](int confInd, bool stored, QByteArray bytes) {
            if (confInd != 0 || result != -1) {
                return;
            }
            result = stored ? 1 : 0;
            data = bytes;
            loop.quit();
        });
        timer.start(kSnapshotWaitMs);
        mCommands->customConfigGetStored(0);
        if (result == -1) {
            loop.exec();
        }
        disconnect(conn);
    }
    if (modelGone()) {
        return;
    }

    const QString label = conf->getLongName(QStringLiteral("hw_name"));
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
        written = mConfigMigration.snapshotCustom(name, &stored, label, false);
    } else {
        qWarning().noquote() << QStringLiteral("Firmware upload: the firmware of %1 cannot report its stored "
                                               "settings, so the ones it runs are saved; a setting changed without "
                                               "being stored will be stored by a restore")
                                    .arg(name);
        written = mConfigMigration.snapshotCustom(name, conf, label, true);
    }

    if (!written) {
        // Only what is on disk counts as saved: a snapshot kept in memory
        // alone would be offered while the upload reports it missing.
        mConfigMigration.discard(name);
        warnSnapshotNotWritten(name);
        return;
    }
    names.append(name);
}

void KelbInterface::snapshotController(const QString &name, QStringList &names)
{
    const int wait = (mCommands->getSendCan() || mHubRelayConnected) ? kSnapshotWaitSlowMs : kSnapshotWaitMs;

    mCommands->getMcconf();
    const bool mcRead = SignalWait::wait(mCommands, &Commands::mcConfigReadFromDevice, wait);
    mCommands->getAppConf();
    const bool appRead = SignalWait::wait(mCommands, &Commands::appConfigReadFromDevice, wait);
    if (!mcRead || !appRead) {
        qWarning().noquote() << "Firmware upload: could not read the configuration of" << name
                             << "first; no restore will be offered for it afterwards";
        return;
    }

    ConfigParams *storedMc = mCommands->storedMcConfig();
    ConfigParams *storedApp = mCommands->storedAppConfig();
    bool written = false;
    if (readConfStoredBlocking(mCommands, true, wait) == 1 && readConfStoredBlocking(mCommands, false, wait) == 1) {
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
        written = mConfigMigration.snapshotConfigs(name, storedMc, storedApp, false);
    } else {
        qWarning().noquote() << QStringLiteral("Firmware upload: the firmware of %1 cannot report its stored "
                                               "settings, so the ones it runs are saved; a setting changed without "
                                               "being stored (a script's conf-set, a drive mode) will be stored by a "
                                               "restore")
                                    .arg(name);
        written = mConfigMigration.snapshotConfigs(name, mMcConfig, mAppConfig, true);
    }

    if (!written) {
        mConfigMigration.discard(name);
        warnSnapshotNotWritten(name);
        return;
    }
    names.append(name);

    bool codeRead = false;
    const QByteArray code = readBoardCodeForBackup(this, &codeRead);
    if (!codeRead) {
        qWarning().noquote() << "Firmware upload: could not read the script of" << name
                             << "first; it will not be put back afterwards";
        return;
    }
    if (code.isEmpty()) {
        return;
    }

    QMap<int, qint32> settings;
    const bool settingsRead = readBoardEeprom(this, &settings);
    if (!settingsRead) {
        qWarning().noquote() << "Firmware upload: could not read the script's settings of" << name
                             << "through the LispBM REPL; they will not be restored";
    }
    if (!mConfigMigration.snapshotScript(name, code, settingsRead ? &settings : nullptr)) {
        // Left in the snapshot, the script would count as saved and be
        // offered back although it never reached the disk.
        mConfigMigration.dropScript(name);
        qWarning().noquote() << QStringLiteral("Firmware upload: the script of %1 could not be written to disk; "
                                               "it will not be put back afterwards")
                                    .arg(name);
        return;
    }

    QList<SavedPackage> packages;
    const QString what = parsePackageBundle(code, packages)
        ? QStringLiteral("packages (%1)").arg(savedPackageNames(packages))
        : QStringLiteral("script");
    qDebug().noquote() << QStringLiteral("Firmware upload: saved the %1, %2 bytes, and %3 of the settings of %4")
                              .arg(what)
                              .arg(code.size())
                              .arg(settingsRead ? settings.size() : 0)
                              .arg(name);
}

void KelbInterface::fwUploadFailedScripts(const QStringList &names)
{
    QString connected;
    FW_RX_PARAMS params;
    if (isPortConnected() && BoardQueries::getFwVersionBlocking(this, &params, kCanBoardVersionWaitMs)) {
        connected = Conversions::uuid2Str(params.uuid, false);
    }

    for (const QString &name : names) {
        QByteArray script;
        QMap<int, qint32> settings;
        bool hasSettings = false;
        if (!mConfigMigration.storedScript(name, script, settings, hasSettings)) {
            continue;
        }
        const QMap<int, qint32> *savedSettings = hasSettings ? &settings : nullptr;

        const QString folder = writeUpdateBackup(name, script, savedSettings);
        if (folder.isEmpty()) {
            qWarning().noquote() << QStringLiteral("The update failed, and the copy of the script of %1 could not "
                                                   "be written to disk")
                                        .arg(name);
        } else {
            qWarning().noquote() << QStringLiteral("The update failed; a copy of the script of %1 is in %2")
                                        .arg(name, folder);
        }

        if (!connected.isEmpty() && name == connected) {
            QString report;
            bool ok = restoreUpdateBackup(this, script, savedSettings, &report);
            if (!ok) {
                qWarning().noquote() << report + QStringLiteral(" Trying again once the board lets go of the upload.");
                EventWaits::sleepWithEventLoop(kRescueRetryMs);
                ok = restoreUpdateBackup(this, script, savedSettings, &report);
            }
            qDebug().noquote() << "After the failed update:" << report;
            emit statusMessage(report, ok);
        } else {
            qWarning().noquote() << QStringLiteral("Not connected to %1 now: check its script, and put it back "
                                                   "with --restoreScript %1 if it is gone")
                                        .arg(name);
        }
    }
}

void KelbInterface::configMigrationCheck(bool isMotor)
{
    const QString name = boardFolderName();
    if (mFwUploadRunning || !mMigrationRows.isEmpty() || !mConfigMigration.hasSnapshot(name)
        || mConfigMigration.isCustomSnapshot(name)) {
        return;
    }

    if (isMotor) {
        mMcConfRxSinceUpdate = true;
    } else {
        mAppConfRxSinceUpdate = true;
    }
    if (!mMcConfRxSinceUpdate || !mAppConfRxSinceUpdate) {
        return;
    }

    QList<ConfigMigration::DiffRow> rows = mConfigMigration.diffConfigs(name, mMcConfig, mAppConfig);
    const bool changed = std::any_of(rows.cbegin(), rows.cend(), [](const ConfigMigration::DiffRow &row) {
        return row.kind == ConfigMigration::Changed;
    });

    QByteArray script;
    QMap<int, qint32> settings;
    bool hasSettings = false;
    if (mConfigMigration.storedScript(name, script, settings, hasSettings)) {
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
        mConfigMigration.discard(name);
        mMigrationRows.clear();
        emit configMigrationUnchanged();
        return;
    }

    mMigrationRows = rows;
    mMigrationName = name;
    // The flag follows the offer it belongs to, whatever an earlier offer
    // left behind.
    mMigrationIsCustom = false;
    emit configMigrationOffered();
}

void KelbInterface::customConfigMigrationCheck()
{
    const QString name = boardFolderName();
    if (!customConfigsLoaded() || customConfigNum() < 1 || !customConfig(0)) {
        return;
    }
    if (mFwUploadRunning || !mMigrationRows.isEmpty() || !mConfigMigration.hasSnapshot(name)
        || !mConfigMigration.isCustomSnapshot(name)) {
        return;
    }

    const QList<ConfigMigration::DiffRow> rows = mConfigMigration.diffCustom(name, customConfig(0));
    const bool changed = std::any_of(rows.cbegin(), rows.cend(), [](const ConfigMigration::DiffRow &row) {
        return row.kind == ConfigMigration::Changed;
    });
    if (!changed) {
        mConfigMigration.discard(name);
        mMigrationRows.clear();
        emit configMigrationUnchanged();
        return;
    }

    mMigrationRows = rows;
    mMigrationName = name;
    mMigrationIsCustom = true;
    emit configMigrationOffered();
}

QVariantList KelbInterface::configMigrationRows()
{
    QVariantList rows;
    for (const ConfigMigration::DiffRow &row : std::as_const(mMigrationRows)) {
        rows.append(QVariant(ConfigMigration::rowToVariantMap(row)));
    }
    return rows;
}

QDateTime KelbInterface::configMigrationTakenAt()
{
    return mMigrationRows.isEmpty() ? QDateTime() : mConfigMigration.takenAt(mMigrationName);
}

bool KelbInterface::configMigrationFromRunning()
{
    return !mMigrationRows.isEmpty() && mConfigMigration.fromRunning(mMigrationName);
}

int KelbInterface::configMigrationApply(bool scriptOnly)
{
    const QString name = boardFolderName();
    if (!isPortConnected() || mMigrationRows.isEmpty() || name.isEmpty() || mMigrationName != name) {
        return 0;
    }

    if (mMigrationIsCustom) {
        int count = 0;
        ConfigParams *conf = customConfigsLoaded() ? customConfig(0) : nullptr;
        if (conf) {
            count = mConfigMigration.applyCustom(name, conf);
        }
        mConfigMigration.discard(name);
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
    const bool hasScript = mConfigMigration.storedScript(name, script, settings, hasSettings);
    if (hasScript) {
        const QString path = writeUpdateBackup(name, script, hasSettings ? &settings : nullptr);
        if (path.isEmpty()) {
            qWarning() << "The copy of the script and its settings could not be written to disk";
        } else {
            qDebug().noquote() << "A copy of the script and its settings is in" << path;
        }
    }

    const std::function<void()> restoreScript = [this, hasScript, script, settings, hasSettings]() {
        if (!hasScript) {
            return;
        }
        QTimer::singleShot(0, this, [this, script, settings, hasSettings]() {
            QString report;
            const bool ok = restoreUpdateBackup(this, script, hasSettings ? &settings : nullptr, &report);
            emit statusMessage(report, ok);
            emit scriptRestoreFinished(ok, report);
        });
    };

    // The row texts are those of the snapshot store, translated or not.
    const QString appConfig = ConfigMigration::tr("App");
    QList<QString> mcNames;
    QList<QString> appNames;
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

    if (scriptOnly) {
        mConfigMigration.discard(name);
        restoreScript();
        return 0;
    }

    const int count = mConfigMigration.applyConfigs(name, mMcConfig, mAppConfig);
    mConfigMigration.discard(name);
    if (count < 1) {
        restoreScript();
        return count;
    }

    configRestoreWrite(mcNames, appNames, restoreScript);
    emit statusMessage(count == 1 ? tr("Restored 1 setting from before the firmware update")
                                  : tr("Restored %1 settings from before the firmware update").arg(count),
                       true);
    return count;
}

void KelbInterface::configMigrationDiscard()
{
    mConfigMigration.discard(mMigrationName);
    mMigrationRows.clear();
    mMigrationName.clear();
    mMigrationIsCustom = false;
}

void KelbInterface::configRestoreWrite(const QList<QString> &mcNames, const QList<QString> &appNames,
                                       const std::function<void()> &done)
{
    auto finished = [this, done](bool ok, const QString &summary, const QStringList &differing) {
        configRestoreVerdict(ok, summary, differing, done);
    };
    auto *run = new ConfigRestoreRun(this, mCommands, finished, mRestoreWaitMs, mMcConfig, mAppConfig, mcNames,
                                     appNames);
    run->start();
}

void KelbInterface::appconfUpdated()
{
    emit statusMessage(tr("App config updated"), true);
}

void KelbInterface::mcconfUpdated()
{
    emit statusMessage(tr("Motor config updated"), true);

    const int major = mLastFwRxParams.major;
    const int minor = mLastFwRxParams.minor;
    const bool newFirmware = major > 5 || (major == 5 && minor >= 3);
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
    if (!customConfigsLoaded() || confId < 0 || confId >= customConfigNum()) {
        return;
    }
    ConfigParams *conf = customConfig(confId);
    if (!conf) {
        return;
    }

    KByteArray vb(data);
    if (!conf->deSerialize(vb)) {
        emit messageDialog(tr("Custom Configuration"), tr("Could not deserialize custom config %1").arg(confId),
                           false, false);
        return;
    }

    conf->updateDone();
    emit statusMessage(tr("%1 updated").arg(conf->getLongName(QStringLiteral("hw_name"))), true);
    if (confId == 0) {
        customConfigMigrationCheck();
    }
}

void KelbInterface::configArrived(ConfigKind kind, int confInd)
{
    switch (kind) {
    case ConfigMotor:
        mMcConfigTargetKey = configTargetKey();
        cacheConfigXml(mMcConfig, QStringLiteral("mcconf.xml"), QStringLiteral("MCConfiguration"), true);
        configMigrationCheck(true);
        break;
    case ConfigApp:
        mAppConfigTargetKey = configTargetKey();
        cacheConfigXml(mAppConfig, QStringLiteral("appconf.xml"), QStringLiteral("APPConfiguration"), true);
        configMigrationCheck(false);
        break;
    case ConfigCustom:
        cacheConfigXml(customConfig(confInd), QStringLiteral("custom_%1.xml").arg(confInd),
                       QStringLiteral("CustomConfiguration"), false);
        break;
    }
}

bool KelbInterface::cacheConfigXml(ConfigParams *conf, const QString &fileName, const QString &configName,
                                   bool controllerOnly)
{
    if (!conf || !isPortConnected() || !fwRx()) {
        return false;
    }
    // A board visited over CAN while the firmware of another one is taken
    // (the update snapshot, multi-board setup) must not land in that
    // board's cache.
    if (configTargetKey() != mFwTargetKey) {
        return false;
    }
    if (controllerOnly && mLastFwRxParams.hwType != HW_TYPE_KELB) {
        return false;
    }

    const QString folder = configCacheDir();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return false;
    }
    return conf->saveXml(folder + QLatin1Char('/') + fileName, configName);
}

bool KelbInterface::cacheMcConf()
{
    return cacheConfigXml(mMcConfig, QStringLiteral("mcconf.xml"), QStringLiteral("MCConfiguration"), true);
}

bool KelbInterface::cacheAppConf()
{
    return cacheConfigXml(mAppConfig, QStringLiteral("appconf.xml"), QStringLiteral("APPConfiguration"), true);
}

bool KelbInterface::loadCachedConfigs()
{
    if (!fwRx() || mLastFwRxParams.hwType != HW_TYPE_KELB) {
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
    auto load = [&key](ConfigParams *conf, QString &sourceKey, const QString &path, const QString &configName) {
        if (sourceKey == key) {
            // Read from this very board on this connection: newer than the
            // cache.
            return true;
        }
        const bool ok = conf->loadXml(path, configName);
        sourceKey.clear();
        return ok;
    };
    const bool mcOk = load(mMcConfig, mMcConfigTargetKey, mcPath, QStringLiteral("MCConfiguration"));
    const bool appOk = load(mAppConfig, mAppConfigTargetKey, appPath, QStringLiteral("APPConfiguration"));

    if (mcOk && appOk) {
        emit statusMessage(tr("Loaded Cached McConf and AppConf"), true);
    }
    return mcOk && appOk;
}
