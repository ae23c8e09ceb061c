#include "fwuploadrun.h"

#include <QtCore/QDebug>

bool FwUploadRun::chunkReplyMatches(uint chunkOffset, bool hasOffset, uint replyOffset)
{
    if (!hasOffset || replyOffset == chunkOffset) {
        return true;
    }
    // Some bootloaders report the address without the 6-byte image header.
    if (chunkOffset >= 6 && replyOffset == chunkOffset - 6) {
        return true;
    }
    if (chunkOffset < 6 && replyOffset == 0) {
        return true;
    }
    qDebug() << "Ignoring a chunk reply for another address:" << replyOffset;
    return false;
}

void FwUploadRun::replyReceived(bool ok, bool hasOffset, uint replyOffset)
{
    if (owed > 0) {
        owed--;
    }
    if (!waiting) {
        if (owed == 0) {
            emit drained();
        }
        return;
    }
    if (!chunkReplyMatches(chunkOffset, hasOffset, replyOffset)) {
        return;
    }
    result = ok ? 1 : -1;
    emit chunkAnswered();
}

QString FwUploadRun::what() const
{
    return isBootloader ? QStringLiteral("Bootloader") : QStringLiteral("Firmware");
}
