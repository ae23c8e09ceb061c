#pragma once

#include "link.h"

class QSerialPort;
class QSocketNotifier;
class QTimer;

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
    // goes out as soon as the port is writable.
    void flush() override { }
    // Hands the port everything it holds, waiting a little for a port that
    // is full.
    void flushPort();

    bool isOpen() const override;
    // Writes straight to the port while nothing waits before it.
    void write(const QByteArray &data) override;
    void drain() override;
    void pullWaiting() override;
    qint64 bytesToWrite() const override;
    void close() override;
    QString description() const override;

    // What may wait for the port before the link gives up on it: far more
    // than any writer of ours has on its way at once (the bridge and the
    // uploads wait for the port long before), so only a port that has
    // stopped taking bytes gets there.
    static constexpr qint64 kPendingLimit = 1024 * 1024;
    // How long bytes may wait without the port taking any before the link
    // is closed as dead; a board busy erasing its flash stops reading for
    // several seconds.
    static constexpr int kStallMs = 20000;
    // Shorter in tests.
    void setStallMs(int ms);

private:
    // Writes what waits until the port takes no more; false when the port
    // failed (it is closed then).
    bool writePending();
    void fail(const QString &text);
    void dropPending();
    void watchStall();

    QSerialPort *mPort = nullptr;
    // What the port has not taken yet, from mPendingAt on. A full port is
    // back-pressure: QSerialPort takes it for an error, so the port's own
    // buffer is not used.
    QByteArray mPending;
    qsizetype mPendingAt = 0;
    QSocketNotifier *mWritable = nullptr;
    // Runs while bytes wait; each byte the port takes starts it again.
    QTimer *mStall = nullptr;
};
