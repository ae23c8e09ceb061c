#pragma once

#include "serialportlister.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>

#include <functional>

class QSerialPort;

// Reads supply voltage and current from a Victron Energy meter on a serial
// port, asking for the two registers in turn with VE.Direct HEX Get requests
// and reading the Get replies. The experiments page owns one; its sweep polls
// it on every tick and records its values while the port is open.
class PowerMeterLink : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;

    // Longer than any HEX reply: bytes beyond it without a line end are noise.
    static constexpr int kMaxPendingBytes = 64;
    static constexpr qint64 kRequestSpacingMs = 5;
    static constexpr int kVoltageRegister = 0xED8D;
    static constexpr int kCurrentRegister = 0xED8F;

    explicit PowerMeterLink(QObject *parent = nullptr);

    // Where the list of ports comes from (the system's by default).
    void setPortSource(SerialPortLister::Source source);
    QList<SerialPortLister::Port> ports() const;

    // Opens the port at 19200 baud, 8N1, without flow control, closing an
    // earlier one first; false when it does not open.
    bool open(const QString &systemLocation);
    void close();
    bool isOpen() const;

    void setClock(Clock clock);
    // Sends the next of the two requests when at least 5 ms have passed since
    // the previous one.
    void poll();
    void requestVoltage();
    void requestCurrent();

    // Last values read, kept across a reconnect; 0 until the meter answers.
    double voltage() const;
    // The meter's current with its sign turned, as the controller's input
    // current counts it.
    double current() const;
    int pendingBytes() const;

    // A Get reply line ("\n" included) as register id and 16-bit value; false
    // for anything else.
    static bool parseGetReply(const QByteArray &line, int &reg, int &value);

    static QString voltageText(double volts);
    static QString currentText(double amps);

signals:
    void voltageChanged(double volts);
    void currentChanged(double amps);

private:
    void readAvailable();
    void handleLine(const QByteArray &line);

    QSerialPort *mPort = nullptr;
    SerialPortLister::Source mPortSource;
    QElapsedTimer mMonotonic;
    Clock mClock;
    qint64 mLastRequestMs = 0;
    bool mCurrentNext = false;
    QByteArray mRxBuffer;
    double mVoltage = 0.0;
    double mCurrent = 0.0;
};
