/*
 * Answers each scan call at once with a fixed signal and keeps no state.
 */
#include "bleuartdummy.h"

BleUartDummy::BleUartDummy(QObject *parent)
    : QObject(parent)
{
}

void BleUartDummy::startScan()
{
    emit bleError(QStringLiteral("Bluetooth is not supported in this build"));
}

void BleUartDummy::emitScanDone()
{
    emit scanDone(QVariantMap(), true);
}
