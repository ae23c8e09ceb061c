#pragma once

#include "link.h"

class BleDevice;

// A Bluetooth LE UART link to a board; the device object it wraps does the
// scanning, the connecting and the writes in 20-byte pieces. Without a
// Bluetooth platform side it never opens.
class BleLink : public Link
{
    Q_OBJECT

public:
    explicit BleLink(QObject *parent = nullptr);

    // Starts connecting to address; opened() follows once data can flow.
    void open(const QString &address);
    BleDevice *device() const;

    bool isOpen() const override;
    bool isOpening() const override;
    void write(const QByteArray &data) override;
    qint64 bytesToWrite() const override;
    void close() override;
    QString description() const override;
    // A weak radio link resends a notification over several connection
    // events.
    int frameGapMs() const override { return 800; }

private:
    BleDevice *mDevice = nullptr;
    QString mAddress;
};
