// The connect and CAN scan steps of the board setup window.
#include "boardsetupwindow.h"

#include "commands.h"
#include "configparams.h"
#include "kelbinterface.h"
#include "signalwait.h"

#include <QtCore/QDebug>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

namespace {

// The hardware-name fragments of the boards that carry two controllers.
const char *const kBoardSetupDualMarkers[] = {"DUAL", "_x2"};

QString boardSetupUsbMessage()
{
    return BoardSetupWindow::tr("Could not connect USB. Make sure the unit is powered on, connected to the computer, "
                                "and the correct Serial port is selected.");
}

} // namespace

bool BoardSetupWindow::isDualControllerHw(const QString &hw)
{
    for (const char *marker : kBoardSetupDualMarkers) {
        if (hw.contains(QLatin1String(marker), Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

void BoardSetupWindow::pingCanRx(QList<int> devs, bool isTimeout)
{
    mPingTimeout = isTimeout;
    if (!isTimeout) {
        mScanList = devs;
    }
}

bool BoardSetupWindow::tryUSBConnect()
{
    if (mAborted) {
        return false;
    }
    mKelb->commands()->setSendCan(false, -1);
    const QString port = mSerialPortBox->currentData().toString();
    if (mKelb->connectSerial(port, mKelb->getLastSerialBaud())) {
        // The firmware record names the hardware that the firmware step
        // chooses its image by, so the wait is for the record itself.
        SignalWait::waitFor(static_cast<BoardSession *>(mKelb), &BoardSession::fwRxChanged, 5000,
                            [](bool rx, bool) { return rx; });
    }
    if (mAborted) {
        return false;
    }
    if (mKelb->isPortConnected()) {
        markLabel(mUsbConnectLabel, true);
    } else {
        fail(mUsbConnectLabel, boardSetupUsbMessage());
    }
    return mKelb->isPortConnected();
}

bool BoardSetupWindow::tryCANScan()
{
    if (mAborted) {
        return false;
    }
    if (mKelb->isPortConnected()) {
        Commands *commands = mKelb->commands();
        // No answer at all within the wait is a time-out too, not a pass on
        // the list of an earlier scan.
        if (!SignalWait::wait(commands, &Commands::pingCanRx, 10000, [commands]() { commands->pingCan(); })) {
            mPingTimeout = true;
        }
    }
    if (mAborted) {
        return false;
    }
    if (mPingTimeout) {
        return fail(mCanScanLabel, boardSetupUsbMessage());
    }
    if (!readAppConfig(5000)) {
        return fail(mCanScanLabel, tr("Failed to read app config during CAN Scan."));
    }

    const int ownId = mKelb->appConfig()->getParamInt(QStringLiteral("controller_id"));
    QString text = tr("CAN IDs: ") + QString::number(ownId);
    for (const int id : std::as_const(mScanList)) {
        text += QStringLiteral(", ") + QString::number(id);
    }
    text += QStringLiteral(" (") + QString::number(mScanList.size() + 1) + tr(" motors total)");
    mCanScanLabel->setText(text);
    markLabel(mCanScanLabel, true);

    mHwName = mKelb->getFirmwareNow().split(QStringLiteral("Hw: ")).last().split(QLatin1Char('\n')).first();
    if (isDualControllerHw(mHwName)) {
        mDualBoard = true;
        // Controllers over two, rounded up: a dual board beside a single one
        // is two units, and the single one must become a follower.
        mUnitCount = int((mScanList.size() + 2) / 2);
        qDebug() << "num kelbs" << mUnitCount;
    } else {
        mDualBoard = false;
        mUnitCount = int(mScanList.size() + 1);
    }
    return true;
}
