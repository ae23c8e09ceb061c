#include "kelbinterface.h"

#include "commands.h"
#include "fwhandshake.h"
#include "signalwait.h"
#include "swdprogrammer.h"

namespace {

// Commands answers an unanswered ping with a time-out after its own wait;
// this only bounds the wait should that answer never come.
constexpr int kCanScanBackstopMs = 30000;

}

bool KelbInterface::swdEraseFlash()
{
    return mSwd->eraseFlash();
}

bool KelbInterface::swdUploadFw(QByteArray newFirmware, uint32_t startAddr, bool verify, bool compressionAllowed)
{
    return mSwd->uploadFw(newFirmware, startAddr, verify, compressionAllowed, getLastFwRxParams().hwType);
}

void KelbInterface::swdCancel()
{
    mSwd->cancel();
}

bool KelbInterface::swdReboot()
{
    return mSwd->reboot();
}

QList<int> KelbInterface::scanCan()
{
    QList<int> devs;
    if (!isPortConnected()) {
        return devs;
    }

    canTmpOverride(false, 0);

    bool timedOut = true;
    SignalWait::waitFor(
        mCommands, &Commands::pingCanRx, kCanScanBackstopMs,
        [&](const QList<int> &found, bool isTimeout) {
            devs = found;
            timedOut = isTimeout;
            return true;
        },
        [this]() { mCommands->pingCan(); });

    if (timedOut) {
        devs.clear();
    } else {
        mCanDevsLast = devs;
    }

    canTmpOverrideEnd();
    return devs;
}

void KelbInterface::canTmpOverride(bool fwdCan, int canId)
{
    if (!mCanOverrideActive) {
        mCanOverrideActive = true;
        mCanOverrideSavedFwd = mCommands->getSendCan();
        mCanOverrideSavedId = mCommands->getCanSendId();
    }
    ignoreCanChange(true);
    mCommands->setSendCan(fwdCan, canId);
    mCanOverrideFwd = mCommands->getSendCan();
    mCanOverrideId = mCommands->getCanSendId();
}

void KelbInterface::canTmpOverrideEnd()
{
    if (!mCanOverrideActive) {
        return;
    }
    mCanOverrideActive = false;
    // A target chosen while the override ran stays: putting the old one back
    // would send that choice's requests to another board.
    const bool untouched = mCommands->getSendCan() == mCanOverrideFwd
        && (!mCanOverrideFwd || mCommands->getCanSendId() == mCanOverrideId);
    if (untouched) {
        mCommands->setSendCan(mCanOverrideSavedFwd, mCanOverrideSavedId);
        // setSendCan keeps the target when given none; a connection that
        // never had one gets its "none" back rather than the id the
        // override used.
        if (mCanOverrideSavedId < 0) {
            mCommands->setCanSendId(uint(mCanOverrideSavedId));
        }
    }
    ignoreCanChange(false);
}
