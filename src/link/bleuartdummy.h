#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariantMap>

// Stands in for BleUart in a build without Qt Bluetooth (FW_HAS_BLUETOOTH not
// defined): a scan only reports that Bluetooth is missing, and the device list
// stays empty. It has no connect, disconnect or write operations.
class BleUartDummy : public QObject
{
    Q_OBJECT

public:
    explicit BleUartDummy(QObject *parent = nullptr);

    Q_INVOKABLE void startScan();
    Q_INVOKABLE void emitScanDone();

signals:
    void scanDone(QVariantMap devs, bool done);
    void bleError(QString info);
};
