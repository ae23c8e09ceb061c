// The bootloader and firmware steps of the board setup window: the built-in
// images, the uploads and the wait for the board to come back.
#include "boardsetupwindow.h"

#include "askuser.h"
#include "fwhelper.h"
#include "kelbinterface.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>

namespace {

const char *const kBoardSetupBootloaderPath = ":/res/bootloaders/generic.bin";
const char *const kBoardSetupFirmwareDir = ":/res/firmwares";

} // namespace

QString BoardSetupWindow::firmwarePathFor(const QString &hw)
{
    // A board that names no hardware, or a name that several folders carry,
    // gets nothing: the wrong image would leave it unable to run its power
    // stage.
    if (hw.isEmpty()) {
        return QString();
    }
    QStringList matches;
    const QFileInfoList entries = QDir(QString::fromLatin1(kBoardSetupFirmwareDir))
                                      .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (FwHelper::hwNamesContain(FwHelper::hwNames(entry.fileName()), hw)) {
            matches.append(entry.absoluteFilePath() + QStringLiteral("/KELB_default.bin"));
        }
    }
    return matches.size() == 1 ? matches.first() : QString();
}

void BoardSetupWindow::fwUploadStatus(QString status, double progress, bool isOngoing)
{
    QLabel *label = mBootloaderRunning ? mBootloaderLabel : mFirmwareLabel;
    if (isOngoing) {
        label->setText(tr("%1 (%2 %)").arg(status).arg(progress * 100.0, 0, 'f', 1));
    } else {
        label->setText((mBootloaderRunning ? tr("Bootloader ") : tr("Firmware ")) + status);
    }
}

bool BoardSetupWindow::tryBootloaderUpload()
{
    if (mAborted) {
        return false;
    }
    mBootloaderRunning = true;
    QFile file(QString::fromLatin1(kBoardSetupBootloaderPath));
    if (!file.open(QIODevice::ReadOnly)) {
        AskUser::current()->critical(this, tr("Upload Error"),
                                     tr("Could not open file. Make sure that the path is valid."));
        return fail(mBootloaderLabel, tr("Something is wrong with the included bootloader file in this software."));
    }
    if (file.size() > kBootloaderMaxSize) {
        AskUser::current()->critical(this, tr("Upload Error"), tr("The selected file is too large to be a firmware."));
        return fail(mBootloaderLabel, tr("The included bootloader file is too large."));
    }
    QByteArray image = file.readAll();
    file.close();
    if (mKelb->fwUpload(image, true, mUnitCount >= 2, true, true) && !mAborted) {
        markLabel(mBootloaderLabel, true);
        return true;
    }
    return fail(mBootloaderLabel,
                tr("The bootloader upload timed out. Please try the routine again, you may need to "
                   "update the firmware first separately from the KELB tool."));
}

bool BoardSetupWindow::tryFirmwareUpload()
{
    if (mAborted) {
        return false;
    }
    const QString path = firmwarePathFor(mHwName);
    mBootloaderRunning = false;
    if (path.isEmpty()) {
        return fail(mFirmwareLabel, tr("The firmware file path is non-existent."));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AskUser::current()->critical(this, tr("Upload Error"),
                                     tr("Could not open file. Make sure that the path is valid."));
        return fail(mFirmwareLabel,
                    tr("Something is wrong with the included firmware file for your hardware in this software."));
    }
    QByteArray image = file.readAll();
    file.close();
    if (!mKelb->fwUpload(image, false, mUnitCount >= 2, true, true) || mAborted) {
        return fail(mFirmwareLabel,
                    tr("The firmware upload timed out. Please try the routine again, you may need to "
                       "update the firmware first separately from the KELB tool."));
    }

    for (int n = 25; n >= 0 && !mAborted; n--) {
        mFirmwareLabel->setText(tr("Waiting for Reboot: ") + QString::number(n) + tr(" s"));
        sleepMs(mRebootSecondMs);
        if (n <= 19 && mKelb->lastPortAvailable()) {
            sleepMs(mRebootSecondMs);
            break;
        }
    }

    if (tryUSBConnect()) {
        mFirmwareLabel->setText(tr("Firmware Uploaded Successfully and Reconnected"));
        markLabel(mFirmwareLabel, true);
        return true;
    }
    mFirmwareLabel->setText(tr("Unit did not reconnect after firmware upload."));
    markLabel(mFirmwareLabel, false);
    return false;
}
