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
    // Does nothing: write hands the port what it takes at once, and the rest
    // goes out as soon as the port is writable. QSerialPort's own flush
    // writes even when the port takes no more, and takes the refusal for a
    // port error that closes the link.
    void flush() override { }
    // Hands the port everything it holds, before it is closed.
    void flushPort();

    bool isOpen() const override;
    // Writes straight to the port while nothing waits before it.
    void write(const QByteArray &data) override;
    void drain() override;
    qint64 bytesToWrite() const override;
    void close() override;
    QString description() const override;

private:
    QSerialPort *mPort = nullptr;
};
