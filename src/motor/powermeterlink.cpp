/*
 * Exchanges lines of hexadecimal text with a meter over a serial port and keeps the last voltage
 * and current it reported. poll sends one request, alternating between two registers, and does not
 * wait for the answer. Replies come in later through readAvailable, which cuts the bytes into
 * lines; parseGetReply checks each line and handleLine stores and announces the value. Replies are
 * told apart by register id, so a lost one does not mix up the two readings.
 */
#include "powermeterlink.h"

#include "hexdigit.h"

#include <QtCore/QCoreApplication>
#include <QtSerialPort/QSerialPort>

namespace {

// Command 7, the register id with its low byte first, flags, and a checksum that brings the sum to
// 0x55: 07 + 8D + ED + 00 + D4 = 0x255, of which the low byte counts.
const QByteArray kVoltageRequest = QByteArrayLiteral(":78DED00D4\n");
const QByteArray kCurrentRequest = QByteArrayLiteral(":78FED00D2\n");

// The byte written as two hexadecimal digits at i; 0 when they are not.
int hexByte(const QByteArray &line, qsizetype i)
{
    // Also covers the line end, which stands alone after the last pair and so adds 0 to a
    // checksum.
    if (i + 1 >= line.size()) {
        return 0;
    }
    const int hi = HexDigit::value(line.at(i));
    const int lo = HexDigit::value(line.at(i + 1));
    return hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
}

} // namespace

PowerMeterLink::PowerMeterLink(QObject *parent)
    : QObject(parent)
    , mPortSource(&SerialPortLister::systemPorts)
{
    mMonotonic.start();
    mClock = [this] { return mMonotonic.elapsed(); };
    mLastRequestMs = mClock();

    mPort = new QSerialPort(this);
    connect(mPort, &QSerialPort::readyRead, this, &PowerMeterLink::readAvailable);
}

void PowerMeterLink::setPortSource(SerialPortLister::Source source)
{
    mPortSource = std::move(source);
}

QList<SerialPortLister::Port> PowerMeterLink::ports() const
{
    return mPortSource ? mPortSource() : QList<SerialPortLister::Port>();
}

bool PowerMeterLink::open(const QString &systemLocation)
{
    if (mPort->isOpen()) {
        mPort->close();
    }
    mPort->setPortName(systemLocation);
    if (!mPort->open(QIODevice::ReadWrite)) {
        return false;
    }
    mPort->setBaudRate(QSerialPort::Baud19200);
    mPort->setDataBits(QSerialPort::Data8);
    mPort->setParity(QSerialPort::NoParity);
    mPort->setStopBits(QSerialPort::OneStop);
    mPort->setFlowControl(QSerialPort::NoFlowControl);
    return true;
}

void PowerMeterLink::close()
{
    mPort->close();
}

bool PowerMeterLink::isOpen() const
{
    return mPort->isOpen();
}

void PowerMeterLink::setClock(Clock clock)
{
    mClock = std::move(clock);
    // A time kept from the old clock could lie far ahead of the new one and hold back every
    // request.
    mLastRequestMs = mClock();
}

void PowerMeterLink::poll()
{
    if (!mPort->isOpen()) {
        return;
    }
    const qint64 now = mClock();
    // A call that comes too early is dropped, not queued; a later poll sends the request.
    if (now - mLastRequestMs < kRequestSpacingMs) {
        return;
    }
    mLastRequestMs = now;
    if (mCurrentNext) {
        requestCurrent();
    } else {
        requestVoltage();
    }
    // Switches without waiting for a reply, so a register that goes unanswered does not keep the
    // other from being asked.
    mCurrentNext = !mCurrentNext;
}

void PowerMeterLink::requestVoltage()
{
    if (mPort->isOpen()) {
        mPort->write(kVoltageRequest);
    }
}

void PowerMeterLink::requestCurrent()
{
    if (mPort->isOpen()) {
        mPort->write(kCurrentRequest);
    }
}

double PowerMeterLink::voltage() const
{
    return mVoltage;
}

double PowerMeterLink::current() const
{
    return mCurrent;
}

int PowerMeterLink::pendingBytes() const
{
    return int(mRxBuffer.size());
}

QString PowerMeterLink::voltageText(double volts)
{
    // The translation context is part of the lookup key, so renaming it would lose the translated
    // text.
    return QCoreApplication::translate("PageExperiments", "Voltage: %1 V").arg(volts, 0, 'g', 6);
}

QString PowerMeterLink::currentText(double amps)
{
    return QCoreApplication::translate("PageExperiments", "Current: %1 A").arg(amps, 0, 'g', 6);
}

void PowerMeterLink::readAvailable()
{
    while (mPort->bytesAvailable() > 0) {
        const QByteArray bytes = mPort->readAll();
        for (char c : bytes) {
            // A line end is let through at the limit, so a line of exactly 64 bytes before it is
            // still handled. The tail left after a clear is rejected later unless it starts with a
            // colon and its sum fits.
            if (c != '\n' && mRxBuffer.size() >= kMaxPendingBytes) {
                mRxBuffer.clear();
            }
            mRxBuffer.append(c);
            if (c == '\n') {
                handleLine(mRxBuffer);
                mRxBuffer.clear();
            }
        }
    }
}

bool PowerMeterLink::parseGetReply(const QByteArray &line, int &reg, int &value)
{
    if (line.isEmpty() || line.at(0) != ':') {
        return false;
    }

    // Starting from the Get command (7) in place of the line's own command
    // digit lets only Get replies pass.
    int sum = 7;
    // For ":78DED00D204FE" the bytes after the 7 bring the sum to 0x255, which passes as 0x55. The
    // value bytes D2 04 are 0x04D2 = 1234, or 12.34 V.
    for (qsizetype i = 2; i < line.size(); i += 2) {
        sum = (sum + hexByte(line, i)) & 0xFF;
    }
    if (sum != 0x55) {
        return false;
    }
    // Register id, flags and a 16-bit value, then the line end.
    if (line.size() < 13) {
        return false;
    }

    reg = hexByte(line, 2) + 256 * hexByte(line, 4);
    // The low byte comes first, and the cast to qint16 restores the sign: F6 FF becomes -10, which
    // handleLine turns into a current of 1.0 A.
    value = qint16(quint16(hexByte(line, 8) | (hexByte(line, 10) << 8)));
    return true;
}

void PowerMeterLink::handleLine(const QByteArray &line)
{
    int reg = 0;
    int value = 0;
    if (!parseGetReply(line, reg, value)) {
        return;
    }
    // Replies for other registers are ignored. The signals are emitted for each matching reply,
    // even when the value has not changed.
    if (reg == kVoltageRegister) {
        mVoltage = value / 100.0;
        emit voltageChanged(mVoltage);
    } else if (reg == kCurrentRegister) {
        mCurrent = -value / 10.0;
        emit currentChanged(mCurrent);
    }
}
