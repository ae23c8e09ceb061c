#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class KelbInterface;
struct MC_VALUES;

// Set-up of several motor controllers over CAN, one board after the other.
class MultiBoardSetup
{
public:
    static bool checkFwCompatibility(KelbInterface *kelb);
    static bool isConnectedToHwKelb(KelbInterface *kelb);
    static QList<int> scanCanKelbOnly(KelbInterface *kelb);
    static MC_VALUES getMcValuesBlocking(KelbInterface *kelb);
    static bool setMcParamsFromCurrentConfigAllCan(KelbInterface *kelb, QList<int> canIds, QStringList params);
    static bool setBatteryCutCan(KelbInterface *kelb, QList<int> canIds, double cutStart, double cutEnd);
    static bool setBatteryCutCanFromCurrentConfig(KelbInterface *kelb, QList<int> canIds, bool cautious);
    static bool resetInputCan(KelbInterface *kelb, QList<int> canIds);
    static bool setInvertDirection(KelbInterface *kelb, int canId, bool inverted);
    static bool getInvertDirection(KelbInterface *kelb, int canId);
    static QString testDirection(KelbInterface *kelb, int canId, double duty, int ms);
};
