#include "kelbinterface.h"

#include "commands.h"
#include "utility.h"

bool KelbInterface::fwUpload(QByteArray &fw, bool isBootloader, bool fwdCan, bool useLzo, bool autoDisconnect)
{
    Q_UNUSED(fw)
    Q_UNUSED(isBootloader)
    Q_UNUSED(fwdCan)
    Q_UNUSED(useLzo)
    Q_UNUSED(autoDisconnect)
    return false;
}
