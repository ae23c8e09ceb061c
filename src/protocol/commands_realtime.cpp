#include "commands.h"

void Commands::getValues()
{
    if (!armGuard(mTimeoutValues)) {
        return;
    }

    KByteArray vb;
    vb.appendUint8(COMM_GET_VALUES);
    emitData(vb, canTarget());
}

bool Commands::rxRealtime(int id, KByteArray &vb)
{
    Q_UNUSED(vb)

    switch (id) {
    default:
        return false;
    }
}
