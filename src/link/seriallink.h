#pragma once

#include "link.h"

class QSerialPort;

// A serial port to a controller, 8N1 without flow control; its input is
// drained, by readyRead and by the owner's timer.
class SerialLink : public Link
{
    Q_OBJECT

public:
    enum class OpenResult {
        Opened,
        NotOpened,
        BaudRefused
    };

    explicit SerialLink(QObject *parent = nullptr);

    // Opens path at baud, and tells opened() when the port was closed before;
    // on a port already open only the rate changes. On
    // BaudRefused error tells why, and a port this call opened is closed
    // again. NotOpened has been reported through errorOccurred.
    OpenResult open(const QString &path, int baud, QString *error);
    void flush() override;

    bool isOpen() const override;
    void write(const QByteArray &data) override;
    void drain() override;
    qint64 bytesToWrite() const override;
    void close() override;
    QString description() const override;

private:
    QSerialPort *mPort = nullptr;
};
