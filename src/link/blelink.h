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
    void close() override;
    QString description() const override;
    // A few notifications of 20 bytes per connection event: slow links carry
    // about this much.
    qint64 bytesPerSecond() const override { return 2000; }

private:
    BleDevice *mDevice = nullptr;
    QString mAddress;
};
