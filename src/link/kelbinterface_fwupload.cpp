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
