#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The platform side of a Bluetooth LE UART: scanning, connecting and carrying
// raw bytes. BleUart implements it with Qt Bluetooth in a library of its own
// that BleDevice loads on first use, so that a run that never asks for
// Bluetooth never maps Qt Bluetooth.
class BleBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void startScan() = 0;
    virtual void startConnect(QString addr) = 0;
    virtual void disconnectBle() = 0;
    virtual bool isConnected() = 0;
    virtual bool isConnecting() = 0;
    virtual void emitScanDone() = 0;
    virtual void writeData(QByteArray data) = 0;
    // Bytes writeData took that have not gone to the device yet.
    virtual qint64 bytesToWrite() const { return 0; }

signals:
    // Some of what writeData took went to the device.
    void bytesWritten();
    void dataRx(QByteArray data);
    void scanDone(QVariantMap devs, bool done);
    void bleError(QString info);
    void connected();
    void unintentionalDisconnect();
};
