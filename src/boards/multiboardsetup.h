#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class BoardSession;
struct MC_VALUES;

// Set-up of several motor controllers over CAN, one board after the other.
class MultiBoardSetup
{
public:
    static bool checkFwCompatibility(BoardSession *kelb);
    static bool isConnectedToHwKelb(BoardSession *kelb);
    static QList<int> scanCanKelbOnly(BoardSession *kelb);
    static MC_VALUES getMcValuesBlocking(BoardSession *kelb);
    static bool setMcParamsFromCurrentConfigAllCan(BoardSession *kelb, QList<int> canIds, QStringList params);
    static bool setBatteryCutCan(BoardSession *kelb, QList<int> canIds, double cutStart, double cutEnd);
    static bool setBatteryCutCanFromCurrentConfig(BoardSession *kelb, QList<int> canIds, bool cautious);
    static bool resetInputCan(BoardSession *kelb, QList<int> canIds);
    static bool setInvertDirection(BoardSession *kelb, int canId, bool inverted);
    static bool getInvertDirection(BoardSession *kelb, int canId);
    // stopRequested is asked on every tick; true ends the test there, with
    // the motor released as at its normal end.
    static QString testDirection(BoardSession *kelb, int canId, double duty, int ms,
                                 const std::function<bool()> &stopRequested = {});
};
