#pragma once

#include "blebackend.h"

// A Bluetooth LE platform side that the test drives: it connects at once,
// hands on what the test sends as the board's notifications, and keeps every
// byte written to it, as a radio that passes nothing on.
class ScriptedBle : public BleBackend
{
public:
    using BleBackend::BleBackend;

    void startScan() override { }
    void startConnect(QString) override
    {
        up = true;
        emit connected();
    }
    void disconnectBle() override { up = false; }
    bool isConnected() override { return up; }
    bool isConnecting() override { return false; }
    void emitScanDone() override { }
    void writeData(QByteArray data) override { written += data; }
    qint64 bytesToWrite() const override { return written.size(); }

    void notify(const QByteArray &bytes) { emit dataRx(bytes); }

    bool up = false;
    QByteArray written;
};
