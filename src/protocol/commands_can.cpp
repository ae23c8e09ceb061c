#include "commands.h"

void Commands::pingCan()
{
    if (mTimeoutPingCan > 0) {
        return;
    }
    // A scan waits for every board on the bus to answer.
    mTimeoutPingCan = 1000;

    KByteArray vb;
    vb.appendUint8(COMM_PING_CAN);
    emitData(vb, canTarget());
}

bool Commands::rxCan(int id, KByteArray &vb)
{
    switch (id) {
    case COMM_PING_CAN: {
        QList<int> devs;
        while (!vb.isEmpty()) {
            devs.append(vb.popFrontUint8());
        }
        emit pingCanRx(devs, false);
        return true;
    }
    default:
        return false;
    }
}
