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

QString FwUploadRun::what() const
{
    return isBootloader ? QStringLiteral("Bootloader") : QStringLiteral("Firmware");
}
