/*
 * Declares static calls that take the session to ask and keep nothing between them.
 */
#pragma once

#include <QtCore/QString>

class BoardSession;
// The declaration is enough here even for returns by value, but code that calls those overloads
// needs the full type from datatypes.h.
struct FW_RX_PARAMS;

// Blocking questions to the connected board or to one on its CAN bus.
class BoardQueries
{
public:
    static bool getFwVersionBlocking(BoardSession *kelb, FW_RX_PARAMS *params, int timeoutMs);
    static FW_RX_PARAMS getFwVersionBlocking(BoardSession *kelb);
    static bool getFwVersionBlockingCan(BoardSession *kelb, FW_RX_PARAMS *params, int canId, int timeoutMs);
    static FW_RX_PARAMS getFwVersionBlockingCan(BoardSession *kelb, int canId);
    static bool pingConnectedDevice(BoardSession *kelb, int timeout);
    static QString readInternalImuType(BoardSession *kelb);
    static bool canUpdateBaudAllBlocking(BoardSession *kelb, int newBaud);
};
