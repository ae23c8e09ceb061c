#include "replywait.h"

#include "configparams.h"
#include "kbytearray.h"

#include <QtCore/QtGlobal>

int ReplyWait::sendingMs(qsizetype payloadBytes)
{
    // The frame around the payload: start, length, checksum and end.
    const qint64 onWire = qint64(qMax<qsizetype>(payloadBytes, 0)) + 7;
    return int(qMin<qint64>(onWire * 1000 / kSlowestBytesPerSecond, kMaxArrivingMs));
}

int ReplyWait::sendingMs(ConfigParams *conf)
{
    if (!conf) {
        return 0;
    }
    KByteArray vb;
    conf->serialize(vb);
    return sendingMs(vb.size());
}
