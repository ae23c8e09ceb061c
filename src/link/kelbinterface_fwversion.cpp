#include "kelbinterface.h"

#include "commands.h"
#include "configparams.h"
#include "utility.h"

void KelbInterface::fwVersionReceived(FW_RX_PARAMS params)
{
    // The version decision (full mode, limited mode or refusal against the
    // supported firmware), the return to the last CAN node and what the
    // board describes of itself (custom configurations, QML interfaces,
    // packages, migration) come with the firmware-version handling. What is
    // here lets a link come up and identify its board.
    if (mFwRx) {
        return;
    }

    mLastFwRxParams = params;
    mUuidStr = Utility::uuid2Str(params.uuid, false);
    if (!mCommands->getSendCan()) {
        mUuidStrLocal = mUuidStr;
    }

    if (bleConnected() && params.isPaired && !hasPairedUuid(mUuidStr)) {
        disconnectPort();
        emit messageDialog(
            QStringLiteral("Pairing"),
            QStringLiteral("This device is not paired to your local version of Fernwick Tool. You can either add "
                           "the UUID to the pairing list manually, or connect over USB and set the app pairing "
                           "flag to false for this KELB. Then you can pair to this version of KELB tool, or leave "
                           "the device unpaired."),
            false, false);
        return;
    }

    if (params.major < 0) {
        setFwRx(false);
        mFwVersionMisses = 0;
        disconnectPort();
        emit messageDialog(tr("Error"),
                           tr("The firmware on the connected device is too old. Please update it using a "
                              "programmer."),
                           false, false);
    } else {
        setFwRx(true);
    }

    if (params.major >= 0) {
        mFirmwareNow = QStringLiteral("Fw: %1.%2").arg(params.major).arg(params.minor);
        if (!params.hw.isEmpty()) {
            mFirmwareNow += QStringLiteral(", Hw: ") + params.hw;
        }
        if (!params.uuid.isEmpty()) {
            mFirmwareNow += QStringLiteral("\n") + Utility::uuid2Str(params.uuid, true);
        }
        mFwVersion = qMakePair(params.major, params.minor);
        mHwName = params.hw;
    }

    mCanLastLookedFor = true;
}
