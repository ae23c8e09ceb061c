#include "commands.h"

void Commands::getFwVersion()
{
    if (!armGuard(mTimeoutFwVer)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_GET_FW_VERSION);
    emitData(vb, canTarget());
}

bool Commands::rxFirmware(int id, KByteArray &vb)
{
    Q_UNUSED(vb)

    switch (id) {
    default:
        return false;
    }
}
