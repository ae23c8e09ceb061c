#include "kelbinterface.h"

#include "ridelogger.h"

#include "fwuploader.h"

bool KelbInterface::fwUpload(QByteArray &fw, bool isBootloader, bool fwdCan, bool useLzo, bool autoDisconnect)
{
    return mUploader->upload(fw, isBootloader, fwdCan, useLzo, autoDisconnect);
}

bool KelbInterface::fwUpdate(QByteArray newFirmware)
{
    return fwUpload(newFirmware, false, false, true, false);
}

void KelbInterface::fwUploadSucceeded(bool isBootloader)
{
    if (isBootloader) {
        emit messageDialog(tr("Bootloader Upload"),
                           tr("Bootloader upload finished! You can now upload new firmware to the KELB."), true, false);
        return;
    }
    // The board restarts into its bootloader: the link has nothing left to
    // carry, and the reconnect comes after the install.
    if (isPortConnected()) {
        disconnectPort();
    }
    emit messageDialog(tr("Firmware Upload"),
                       tr("Firmware upload finished! Give the KELB around 10 seconds to apply the firmware and "
                          "reboot, then reconnect."),
                       true, false);
}

void KelbInterface::fwUploadCancel()
{
    mUploader->cancel();
}
double KelbInterface::getFwUploadProgress() const
{
    return mUploader->progress();
}
QString KelbInterface::getFwUploadStatus() const
{
    return mUploader->status();
}
bool KelbInterface::isCurrentFwBootloader() const
{
    return mUploader->isBootloader();
}

QObject *KelbInterface::rideLog()
{
    return mRideLogger;
}

bool KelbInterface::isFwUploadRunning() const
{
    return mUploader->isRunning();
}
int KelbInterface::fwUploadSnapshotCount() const
{
    return mUploader->snapshotCount();
}
bool KelbInterface::fwUploadScriptSaved() const
{
    return mUploader->scriptSaved();
}
bool KelbInterface::fwUploadCompressed() const
{
    return mUploader->compressed();
}
void KelbInterface::setFwLargeBootloaderModel(const QString &model)
{
    mUploader->setLargeBootloaderModel(model);
}

void KelbInterface::setFwUploadTimeouts(int chunkReplyMs, int chunkBudgetMs, int eraseBufferMs, int eraseBootloaderMs)
{
    mUploader->setTimeouts(chunkReplyMs, chunkBudgetMs, eraseBufferMs, eraseBootloaderMs);
}
