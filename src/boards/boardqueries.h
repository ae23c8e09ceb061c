#pragma once

#include <QtCore/QString>

class KelbInterface;
struct FW_RX_PARAMS;

// Blocking questions to the connected board or to one on its CAN bus.
class BoardQueries
{
public:
    static bool getFwVersionBlocking(KelbInterface *kelb, FW_RX_PARAMS *params, int timeoutMs);
    static FW_RX_PARAMS getFwVersionBlocking(KelbInterface *kelb);
    static bool getFwVersionBlockingCan(KelbInterface *kelb, FW_RX_PARAMS *params, int canId, int timeoutMs);
    static FW_RX_PARAMS getFwVersionBlockingCan(KelbInterface *kelb, int canId);
    static bool pingConnectedDevice(KelbInterface *kelb, int timeout);
    static QString readInternalImuType(KelbInterface *kelb);
    static bool canUpdateBaudAllBlocking(KelbInterface *kelb, int newBaud);
};
