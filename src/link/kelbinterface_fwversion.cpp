#include "kelbinterface.h"

#include "commands.h"
#include "configparams.h"
#include "boardqueries.h"
#include "conversions.h"
#include "definitionsets.h"

#include <algorithm>

namespace {

using Version = QPair<int, int>;

void appendRange(QList<int> &list, int first, int last)
{
    for (int id = first; id <= last; id++) {
        list.append(id);
    }
}

} // namespace

bool KelbInterface::reconnectLastCan() const
{
    return mReconnectLastCan;
}

void KelbInterface::setReconnectLastCan(bool reconnect)
{
    mReconnectLastCan = reconnect;
}

bool KelbInterface::showFwUpdateAvailable() const
{
    return mShowFwUpdateAvailable;
}

void KelbInterface::setShowFwUpdateAvailable(bool show)
{
    mShowFwUpdateAvailable = show;
}

bool KelbInterface::isBlockFwSwap() const
{
    return mBlockFwSwap;
}

void KelbInterface::setBlockFwSwap(bool block)
{
    mBlockFwSwap = block;
}

bool KelbInterface::getFwSupportsConfiguration() const
{
    return mFwSupportsConfiguration;
}

bool KelbInterface::limitedSupportsFwdAllCan(int major, int minor)
{
    return Version(major, minor) >= Version(3, 45);
}

bool KelbInterface::limitedSupportsEraseBootloader(int major, int minor)
{
    return Version(major, minor) >= Version(3, 59);
}

bool KelbInterface::maxPowerLossBug(int major, int minor, int isTestFw)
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

QList<int> KelbInterface::limitedCompatibilityCommands(const FW_RX_PARAMS &params, bool hasExactDefinitions,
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

bool KelbInterface::pairingRefused(bool overBle, bool boardWantsPairing, bool uuidPaired)
{
    return overBle && boardWantsPairing && !uuidPaired;
}

void KelbInterface::refuseBoard()
{
    setFwRx(false);
    mFwVersionMisses = 0;
    disconnectPort();
}

void KelbInterface::fwVersionReceived(FW_RX_PARAMS params)
{
    // Replies to the polls still in flight when the decision was made.
    if (mFwRx) {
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
    if (mReconnectLastCan && !mUuidStrLocal.isEmpty() && mLastFwUuids.contains(mUuidStrLocal)
        && !mCanLastLookedFor && !mBlockFwSwap) {
        const QPair<QString, int> last = mLastFwUuids.value(mUuidStrLocal);
        if (last.second >= 0 && last.first != mUuidStr) {
            FW_RX_PARAMS canParams;
            const bool answered = BoardQueries::getFwVersionBlockingCan(this, &canParams, last.second, 1500);
            // The link may have gone while the query waited.
            if (!isPortConnected()) {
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

    if (pairingRefused(bleConnected(), params.isPaired, hasPairedUuid(mUuidStr))) {
        disconnectPort();
        emit messageDialog(
            QStringLiteral("Pairing"),
            QStringLiteral("This device is not paired to your local version of Fernwick Tool. You can either add "
                           "the UUID to the pairing list manually, or connect over USB and set the app pairing "
                           "flag to false for this Kelb. Then you can pair to this version of Kelb tool, or leave "
                           "the device unpaired."),
            false, false);
        return;
    }

    QList<Version> supported = getSupportedFirmwarePairs();
    if (supported.isEmpty()) {
        bool loaded = false;
        DefinitionSets::loadLatest(mMcConfig, mAppConfig, mInfoConfig, &loaded);
        if (loaded) {
            emitConfigurationChanged();
        }
        supported = getSupportedFirmwarePairs();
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
        if (DefinitionSets::loadFw(mMcConfig, mAppConfig, mInfoConfig, params.major, params.minor)) {
            emitConfigurationChanged();
            if (version > newest) {
                supported = getSupportedFirmwarePairs();
                newest = version;
            }
        }
    }

    mCommands->setLimitedCompatibilityCommands(compatibility);
    const bool alreadyReceived = mFwRx;
    mCommands->setLimitedMode(false);

    const QString tooOld = tr("The firmware on the connected device is too old. Please update it using a "
                              "programmer.");
    if (params.major < 0) {
        refuseBoard();
        emit messageDialog(tr("Error"), tooOld, false, false);
    } else if (version > newest) {
        mCommands->setLimitedMode(true);
        setFwRx(true);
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
        setFwRx(true);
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
        setFwRx(true);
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
        mFwVersion = version;
        mHwName = params.hw;
    }

    const QString issues = QStringLiteral("fw_%1.%2").arg(params.major).arg(params.minor);
    if (mInfoConfig->hasParam(issues)) {
        if (const ConfigParam *param = mInfoConfig->getParam(issues)) {
            emit messageDialog(QStringLiteral("Firmware Known Issues"), param->description, false, true);
        }
    }

    fetchBoardData(params);

    // After an update the board's configurations are asked for once, so the
    // migration check can compare them with the snapshot taken before it.
    if (params.hwType == HW_TYPE_KELB && !isFwUploadRunning()
        && mConfigMigration.hasSnapshot(Conversions::uuid2Str(params.uuid, false))) {
        mMcConfRxSinceUpdate = false;
        mAppConfRxSinceUpdate = false;
        mCommands->getMcconf();
        mCommands->getAppConf();
    }
}
