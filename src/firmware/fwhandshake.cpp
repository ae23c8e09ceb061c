#include "fwhandshake.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "conversions.h"
#include "definitionsets.h"
#include "settingsarrays.h"
#include "signalwait.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>

#include <algorithm>
#include <optional>

namespace {

using Version = QPair<int, int>;

void appendRange(QList<int> &list, int first, int last)
{
    for (int id = first; id <= last; id++) {
        list.append(id);
    }
}

} // namespace

FwHandshake::FwHandshake(BoardSession *session, Commands *commands, ConfigParams *infoConfig, const Hooks &hooks,
                         QObject *parent)
    : QObject(parent)
    , mSession(session)
    , mCommands(commands)
    , mInfoConfig(infoConfig)
    , mHooks(hooks)
{
}

bool FwHandshake::fwVersionBlocking(FW_RX_PARAMS *params, int timeoutMs)
{
    // The reply is the caller's: no decision, definition loading or dialog
    // is taken for it.
    const bool wasSuppressed = mSuppressed;
    mSuppressed = true;
    const auto restore = qScopeGuard([this, wasSuppressed]() { mSuppressed = wasSuppressed; });

    // Replies come back in the order they were asked for, so one that
    // arrives while an earlier ask is still unanswered is that ask's. Should
    // the earlier board never answer, the reply set aside was this ask's own
    // after all: it is used when nothing else arrives. While a request is
    // still outstanding Commands sends no new one; a reply that comes before
    // this ask went out is not its answer, and it frees the way for the ask.
    bool sent = false;
    const auto ask = [this, &sent]() {
        const auto conn = QObject::connect(
            mCommands, &Commands::dataToSend, this, [&sent](QByteArray &) { sent = true; }, Qt::DirectConnection);
        mCommands->getFwVersion();
        QObject::disconnect(conn);
    };
    FW_RX_PARAMS rx;
    std::optional<FW_RX_PARAMS> setAside;
    bool received = SignalWait::waitFor(
        mCommands, &Commands::fwVersionReceived, timeoutMs,
        [this, &rx, &setAside, &sent, &ask](const FW_RX_PARAMS &p) {
            if (takeLateReply() || !sent) {
                if (sent) {
                    setAside = p;
                } else {
                    ask();
                }
                return false;
            }
            rx = p;
            return true;
        },
        ask);
    if (!received && setAside) {
        rx = *setAside;
        received = true;
    }
    if (!received && sent) {
        // A late reply is still expected for a while; twice the wait and
        // never less than two seconds.
        mUnansweredAsks.append(QDeadlineTimer(std::max(2 * timeoutMs, 2000)));
    }
    if (received && params) {
        *params = rx;
    }
    return received;
}

bool FwHandshake::takeLateReply()
{
    while (!mUnansweredAsks.isEmpty() && mUnansweredAsks.first().hasExpired()) {
        mUnansweredAsks.removeFirst();
    }
    if (mUnansweredAsks.isEmpty()) {
        return false;
    }
    mUnansweredAsks.removeFirst();
    return true;
}

bool FwHandshake::fwVersionBlockingCan(FW_RX_PARAMS *params, int canId, int timeoutMs)
{
    // While the requests point elsewhere the supervision must not take the
    // switch for a new board and drop the firmware state.
    const bool savedFwd = mCommands->getSendCan();
    const int savedId = mCommands->getCanSendId();
    const bool savedIgnore = mSession->isIgnoringCanChanges();
    mSession->ignoreCanChange(true);
    const auto restore = qScopeGuard([this, savedFwd, savedId, savedIgnore, canId]() {
        // A target chosen while the query waited (a wizard opening, the
        // user picking a node) stays: putting the old one back would send
        // that choice's requests to another board.
        const bool untouched
            = canId >= 0 ? mCommands->getSendCan() && mCommands->getCanSendId() == canId : !mCommands->getSendCan();
        if (untouched) {
            mCommands->setSendCan(savedFwd, savedId);
            // setSendCan keeps the target when given none; a connection that
            // never had one gets its "none" back.
            if (savedId < 0) {
                mCommands->setCanSendId(uint(savedId));
            }
        }
        mSession->ignoreCanChange(savedIgnore);
    });

    if (canId >= 0) {
        mCommands->setSendCan(true, canId);
    } else {
        mCommands->setSendCan(false, -1);
    }
    return fwVersionBlocking(params, timeoutMs);
}

void FwHandshake::setReactionSuppressed(bool suppressed)
{
    mSuppressed = suppressed;
}

bool FwHandshake::isReactionSuppressed() const
{
    return mSuppressed;
}

void FwHandshake::linkClosed()
{
    mCanLastLookedFor = false;
    mUnansweredAsks.clear();
}

FW_RX_PARAMS FwHandshake::lastParams() const
{
    return mLastFwRxParams;
}

QString FwHandshake::uuidStr() const
{
    return mUuidStr;
}

QString FwHandshake::firmwareNow() const
{
    return mFirmwareNow;
}

void FwHandshake::readSettings(QSettings &settings)
{
    mReconnectLastCan = settings.value(QStringLiteral("reconnectLastCan"), true).toBool();
    mShowFwUpdateAvailable = settings.value(QStringLiteral("showFwUpdateAvailable"), true).toBool();

    const int size = SettingsArrays::beginRead(settings, QStringLiteral("lastFwUuids"));
    for (int i = 0; i < size; i++) {
        settings.setArrayIndex(i);
        const QString local = settings.value(QStringLiteral("uuidLocal"), QString()).toString().toUpper();
        const QString can = settings.value(QStringLiteral("uuidCan"), QString()).toString().toUpper();
        const int canId = settings.value(QStringLiteral("canId"), -1).toInt();
        if (!local.isEmpty() && !can.isEmpty() && canId >= 0) {
            mLastFwUuids.insert(local, qMakePair(can, canId));
        }
    }
    settings.endArray();
}

void FwHandshake::storeSettings(QSettings &settings) const
{
    settings.remove(QStringLiteral("lastFwUuids"));
    settings.beginWriteArray(QStringLiteral("lastFwUuids"));
    int i = 0;
    for (auto it = mLastFwUuids.constBegin(); it != mLastFwUuids.constEnd(); ++it) {
        settings.setArrayIndex(i++);
        settings.setValue(QStringLiteral("uuidLocal"), it.key());
        settings.setValue(QStringLiteral("uuidCan"), it.value().first);
        settings.setValue(QStringLiteral("canId"), it.value().second);
    }
    settings.endArray();
    settings.setValue(QStringLiteral("reconnectLastCan"), mReconnectLastCan);
    settings.setValue(QStringLiteral("showFwUpdateAvailable"), mShowFwUpdateAvailable);
}

bool FwHandshake::reconnectLastCan() const
{
    return mReconnectLastCan;
}

void FwHandshake::setReconnectLastCan(bool reconnect)
{
    mReconnectLastCan = reconnect;
}

bool FwHandshake::showFwUpdateAvailable() const
{
    return mShowFwUpdateAvailable;
}

void FwHandshake::setShowFwUpdateAvailable(bool show)
{
    mShowFwUpdateAvailable = show;
}

bool FwHandshake::isBlockFwSwap() const
{
    return mBlockFwSwap;
}

void FwHandshake::setBlockFwSwap(bool block)
{
    mBlockFwSwap = block;
}

bool FwHandshake::getFwSupportsConfiguration() const
{
    return mFwSupportsConfiguration;
}

bool FwHandshake::limitedSupportsFwdAllCan(int major, int minor)
{
    return Version(major, minor) >= Version(3, 45);
}

bool FwHandshake::limitedSupportsEraseBootloader(int major, int minor)
{
    return Version(major, minor) >= Version(3, 59);
}

bool FwHandshake::maxPowerLossBug(int major, int minor, int isTestFw)
{
    if (major != 5) {
        return major < 5;
    }
    if (minor < 3) {
        return true;
    }
    if (minor == 3) {
        // Fixed during the 5.3 test builds.
        return isTestFw != 0 && isTestFw < 53;
    }
    return false;
}

QList<int> FwHandshake::limitedCompatibilityCommands(const FW_RX_PARAMS &params, bool hasExactDefinitions,
                                                     bool *supportsConfiguration)
{
    const Version version(params.major, params.minor);
    const auto atLeast = [&version](int major, int minor) { return version >= Version(major, minor); };

    // 84 and 86 stand twice from 5.x on; Commands only tests membership.
    QList<int> list;
    if (atLeast(3, 47)) {
        appendRange(list, 4, 12);
        appendRange(list, 19, 51);
        list << 57 << 58 << 62 << 63;
    }
    if (atLeast(3, 52)) {
        list << 64 << 65;
    }
    if (atLeast(3, 54)) {
        appendRange(list, 66, 70);
    }
    if (atLeast(3, 59)) {
        list << 71 << 72;
    }
    if (atLeast(3, 60)) {
        appendRange(list, 75, 78);
    }
    if (atLeast(3, 62)) {
        list << 79 << 80;
    }
    if (atLeast(3, 63)) {
        list << 81 << 82 << 83;
    }
    if (atLeast(3, 64)) {
        list << 84 << 86;
    }
    if (atLeast(5, 0)) {
        list << 84;
    }
    if (atLeast(5, 2)) {
        appendRange(list, 85, 110);
    }
    if (atLeast(5, 3)) {
        appendRange(list, 111, 128);
    }
    if (atLeast(6, 0)) {
        appendRange(list, 129, 151);
    }
    if (params.hwType == HW_TYPE_CUSTOM_MODULE && atLeast(7, 0)) {
        list << 160;
    }
    if (atLeast(6, 0)) {
        list << 166;
    }

    // With the definitions of exactly this version the configuration reads
    // and writes (defaults included) can be decoded even in limited mode.
    const bool configs = params.hwType == HW_TYPE_KELB && hasExactDefinitions;
    if (configs) {
        appendRange(list, 13, 18);
    }
    if (supportsConfiguration) {
        *supportsConfiguration = configs;
    }

    if ((params.major == 3 && params.minor >= 100 && params.minor <= 103)
        || (params.major == 23 && params.minor >= 34 && params.minor <= 46)) {
        list.clear();
    }
    return list;
}

bool FwHandshake::pairingRefused(bool overBle, bool boardWantsPairing, bool uuidPaired)
{
    return overBle && boardWantsPairing && !uuidPaired;
}

void FwHandshake::refuseBoard()
{
    mHooks.setFwRx(false);
    mSession->disconnectPort();
}

void FwHandshake::fwVersionReceived(const FW_RX_PARAMS &params)
{
    // A blocking ask's reply that came after its wait ended is nobody's.
    if (!mSuppressed && takeLateReply()) {
        return;
    }
    // Replies to the polls still in flight when the decision was made.
    if (mSuppressed || mSession->fwRx()) {
        return;
    }

    mLastFwRxParams = params;
    mUuidStr = Conversions::uuid2Str(params.uuid, false);
    mFwSupportsConfiguration = false;
    if (!mCommands->getSendCan()) {
        mUuidStrLocal = mUuidStr;
    }

    // Go back to the CAN node this board was used with last time, once per
    // connection. The node's own reply then runs this handling anew.
    if (mReconnectLastCan && !mUuidStrLocal.isEmpty() && mLastFwUuids.contains(mUuidStrLocal) && !mCanLastLookedFor
        && !mBlockFwSwap) {
        const QPair<QString, int> last = mLastFwUuids.value(mUuidStrLocal);
        if (last.second >= 0 && last.first != mUuidStr) {
            FW_RX_PARAMS canParams;
            const bool answered = fwVersionBlockingCan(&canParams, last.second, 1500);
            // The link may have gone while the query waited.
            if (!mSession->isPortConnected()) {
                return;
            }
            if (answered && Conversions::uuid2Str(canParams.uuid, false) == last.first) {
                mCommands->setSendCan(true, last.second);
                return;
            }
        }
    }

    if (!mUuidStrLocal.isEmpty()) {
        mLastFwUuids.insert(mUuidStrLocal,
                            qMakePair(mUuidStr, mCommands->getSendCan() ? mCommands->getCanSendId() : -1));
    }
    mCanLastLookedFor = true;

    if (pairingRefused(mHooks.overBle(), params.isPaired, mHooks.uuidPaired(mUuidStr))) {
        mSession->disconnectPort();
        emit messageDialog(
            QStringLiteral("Pairing"),
            QStringLiteral("This device is not paired to your local version of Fernwick Tool. You can either add "
                           "the UUID to the pairing list manually, or connect over USB and set the app pairing "
                           "flag to false for this Kelb. Then you can pair to this version of Kelb tool, or leave "
                           "the device unpaired."),
            false, false);
        return;
    }

    QList<Version> supported = mSession->getSupportedFirmwarePairs();
    if (supported.isEmpty()) {
        bool loaded = false;
        DefinitionSets::loadLatest(mSession->mcConfig(), mSession->appConfig(), mSession->infoConfig(), &loaded);
        if (loaded) {
            mSession->emitConfigurationChanged();
        }
        supported = mSession->getSupportedFirmwarePairs();
    }
    if (supported.isEmpty()) {
        emit messageDialog(tr("No Supported Firmwares"),
                           tr("This version of Fernwick Tool does not seem to have any supported firmwares. "
                              "Something is probably wrong with the motor configuration file."),
                           false, false);
        refuseBoard();
        return;
    }

    const Version version(params.major, params.minor);

    mCommands->setLimitedSupportsFwdAllCan(limitedSupportsFwdAllCan(params.major, params.minor));
    mCommands->setLimitedSupportsEraseBootloader(limitedSupportsEraseBootloader(params.major, params.minor));
    mCommands->setMaxPowerLossBug(maxPowerLossBug(params.major, params.minor, params.isTestFw));
    bool supportsConfiguration = false;
    const QList<int> compatibility = limitedCompatibilityCommands(
        params, DefinitionSets::configFwVersions().contains(version), &supportsConfiguration);
    mFwSupportsConfiguration = supportsConfiguration;

    Version newest = *std::max_element(supported.cbegin(), supported.cend());
    if (!supported.contains(version)) {
        // An older version's definitions replace the models but the decision
        // below still runs against the list read before.
        if (DefinitionSets::loadFw(mSession->mcConfig(), mSession->appConfig(), mSession->infoConfig(), params.major,
                                   params.minor)) {
            mSession->emitConfigurationChanged();
            if (version > newest) {
                supported = mSession->getSupportedFirmwarePairs();
                newest = version;
            }
        }
    }

    mCommands->setLimitedCompatibilityCommands(compatibility);
    const bool alreadyReceived = mSession->fwRx();
    mCommands->setLimitedMode(false);

    const QString tooOld = tr("The firmware on the connected device is too old. Please update it using a "
                              "programmer.");
    if (params.major < 0) {
        refuseBoard();
        emit messageDialog(tr("Error"), tooOld, false, false);
    } else if (version > newest) {
        mCommands->setLimitedMode(true);
        mHooks.setFwRx(true);
        if (!alreadyReceived) {
            emit messageDialog(
                tr("Warning"),
                tr("The connected device has newer firmware than this version of Fernwick Tool supports. It is "
                   "recommended that you update Kelb Tool to the latest version. Alternatively, the firmware on "
                   "the connected device can be downgraded in the firmware page. Until then, limited "
                   "communication mode will be used."),
                false, false);
        }
    } else if (supported.contains(version)) {
        mHooks.setFwRx(true);
        if (!alreadyReceived && version < newest) {
            emit messageDialog(tr("Warning"),
                               tr("The connected device has compatible, but old firmware. It is recommended that "
                                  "you update it."),
                               false, false);
        }
        QString status = QStringLiteral("Kelb Firmware Version %1.%2").arg(params.major).arg(params.minor);
        if (!params.hw.isEmpty()) {
            status += QStringLiteral(", Hardware: ") + params.hw;
        }
        if (!params.uuid.isEmpty()) {
            status += QStringLiteral(", UUID: ") + Conversions::uuid2Str(params.uuid, true);
        }
        emit statusMessage(status, true);
    } else if (version >= Version(1, 1)) {
        mCommands->setLimitedMode(true);
        mHooks.setFwRx(true);
        if (!alreadyReceived && params.hwType == HW_TYPE_KELB) {
            if (!mFwSupportsConfiguration) {
                emit messageDialog(
                    tr("Warning"),
                    tr("The connected Kelb-based VOR has too old firmware. Since the connected Kelb has firmware "
                       "with bootloader support, it can be updated from the Firmware page. Until then, limited "
                       "communication mode will be used."),
                    false, false);
            } else if (mShowFwUpdateAvailable) {
                emit messageDialog(
                    tr("Firmware Update Available"),
                    tr("The connected Kelb-based VOR has old, but mostly compatible firmware. This is fine if your "
                       "setup works properly.<br><br>Check out the firmware changelog (from the help menu or "
                       "firmware page) to decide if you want to use some of the new features that have been added "
                       "after your firmware version was released. Keep in mind that you only should upgrade "
                       "firmware if you have time to test it after the upgrade and carefully make sure that "
                       "everything works as expected.<br><br>This message can be disabled from the settings."),
                    false, false);
            }
        }
    } else {
        refuseBoard();
        if (!alreadyReceived) {
            emit messageDialog(tr("Error"), tooOld, false, false);
        }
    }

    if (params.major >= 0) {
        mFirmwareNow = QStringLiteral("Fw: %1.%2").arg(params.major).arg(params.minor);
        if (!params.hw.isEmpty()) {
            mFirmwareNow += QStringLiteral(", Hw: ") + params.hw;
        }
        if (!params.uuid.isEmpty()) {
            mFirmwareNow += QStringLiteral("\n") + Conversions::uuid2Str(params.uuid, true);
        }
    }

    const QString issues = QStringLiteral("fw_%1.%2").arg(params.major).arg(params.minor);
    if (mInfoConfig->hasParam(issues)) {
        if (const ConfigParam *param = mInfoConfig->getParam(issues)) {
            emit messageDialog(QStringLiteral("Firmware Known Issues"), param->description, false, true);
        }
    }

    emit decisionTaken(params);
}
