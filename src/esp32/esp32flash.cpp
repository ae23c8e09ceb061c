/*
 * Drives the flashing of a chip over a serial port. The port, loader, block buffer, deadline and
 * busy flag are static, so instances share one connection and one operation runs at a time. The
 * loader does the protocol and reaches the port through the callbacks given in loader(). Waits run
 * the event loop, so serialPortError() or a call from QML can come in the middle of an operation;
 * this is why the busy flag exists and why the port is tested again after waits. connectEsp() has
 * to succeed before flashing.
 */
#include "esp32flash.h"

#include "espchips.h"
#include "esploader.h"
#include "eventwaits.h"
#include "signalwait.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtQml/QQmlEngine>
#include <QtSerialPort/QSerialPortInfo>

namespace {

constexpr int kBlockSize = 1024;
constexpr quint32 kFastBaud = 460800;

QSerialPort *sPort = nullptr;
int sInstances = 0;
uint8_t sBlock[kBlockSize];
qint64 sDeadline = 0;
bool sBusy = false;

QElapsedTimer &msClock()
{
    static QElapsedTimer t;
    if (!t.isValid()) {
        t.start();
    }
    return t;
}

// Marks a flasher operation as running while it lives.
class BusyGuard
{
public:
    // A plain flag and not a count: a second guard would clear it too early, so begin() must have
    // returned true first.
    BusyGuard() { sBusy = true; }
    ~BusyGuard() { sBusy = false; }
};

}

EspLoader &Esp32Flash::loader()
{
    // Made once and kept, so the chip found while connecting is still known to later calls. The
    // port callbacks look at sPort on each call and hold no pointer of their own.
    static EspLoader l(EspLoaderPort{
        &Esp32Flash::portWrite,
        &Esp32Flash::portRead,
        &Esp32Flash::enterBootloader,
        &Esp32Flash::resetTarget,
        [](uint32_t ms) { EventWaits::sleepWithEventLoop(int(ms)); },
        [](uint32_t ms) { sDeadline = msClock().elapsed() + qint64(ms); },
        []() -> uint32_t {
            // A deadline that has passed gives 0: with the deadline at 1500 and the clock at 1600,
            // the -100 would turn into a huge number as unsigned.
            const qint64 left = sDeadline - msClock().elapsed();
            return left > 0 ? uint32_t(left) : 0;
        },
        [](const char *text) { qDebug() << text; },
    });
    return l;
}

Esp32Flash::Esp32Flash(QObject *parent)
    : QObject(parent)
{
    if (!sPort) {
        sPort = new QSerialPort;
    }
    sInstances++;
    connect(sPort, &QSerialPort::errorOccurred, this, &Esp32Flash::serialPortError);
}

Esp32Flash::~Esp32Flash()
{
    sInstances--;
    // The last instance gives up the port. deleteLater() lets a signal of the port that is still
    // being handled finish, while the null pointer stops further use at once.
    if (sInstances == 0 && sPort) {
        sPort->deleteLater();
        sPort = nullptr;
    }
}

void Esp32Flash::registerQmlType()
{
    qmlRegisterType<Esp32Flash>("Holmer.kelb.esp32flash", 1, 0, "Esp32Flash");
}

bool Esp32Flash::isBusy()
{
    return sBusy;
}

bool Esp32Flash::begin()
{
    // Only tests the flag; the caller takes its BusyGuard straight after, with no wait between the
    // two.
    if (sBusy) {
        emit stateUpdate(tr("Another flasher operation is running"));
        return false;
    }
    return true;
}

bool Esp32Flash::connectEsp(QString port)
{
    if (!begin()) {
        return false;
    }
    BusyGuard busy;
    if (sPort->isOpen()) {
        sPort->close();
    }
    sPort->setPortName(port);
    if (!sPort->open(QIODevice::ReadWrite)) {
        emit stateUpdate(tr("Cannot open port"));
        return false;
    }
    // First contact is made at this speed; the faster one is tried only after the target has
    // answered.
    sPort->setBaudRate(115200);
    sPort->setDataBits(QSerialPort::Data8);
    sPort->setParity(QSerialPort::NoParity);
    sPort->setStopBits(QSerialPort::OneStop);
    sPort->setFlowControl(QSerialPort::NoFlowControl);
    loader().resetLine();

    const int res = loader().connect(100, 10);
    if (res != 0) {
        emit stateUpdate(tr("Cannot connect to target. Error: %1").arg(res));
        // The port is tested again because it may have gone while the loader waited for the
        // target.
        if (sPort) {
            sPort->close();
        }
        return false;
    }
    emit stateUpdate(tr("Connected to %1").arg(getTargetName()));

    qDebug() << "Changing baudrate to 460800";
    // The target is told first, while both sides still share the old speed, and the port follows.
    // If the target declines, the connection goes on at 115200 and counts as a success. If the
    // port cannot follow, the two have no common speed left and the port is closed.
    if (loader().changeTransmissionRate(kFastBaud) != 0) {
        return true;
    }
    if (sPort && sPort->isOpen() && sPort->setBaudRate(qint32(kFastBaud))) {
        qDebug() << "Baudrate changed!";
        return true;
    }
    emit stateUpdate(tr("Cannot change serial port baudrate"));
    if (sPort) {
        sPort->close();
    }
    return false;
}

bool Esp32Flash::disconnectEsp()
{
    if (!begin()) {
        return false;
    }
    BusyGuard busy;
    // Comes before close(), since the reset needs the control lines of an open port.
    loader().resetTarget();
    if (sPort) {
        sPort->close();
    }
    emit stateUpdate(tr("Disconnected"));
    return true;
}

bool Esp32Flash::flashFirmware(QByteArray data, quint64 address)
{
    if (!begin()) {
        return false;
    }
    BusyGuard busy;
    if (!isEspConnected()) {
        emit stateUpdate(tr("Not connected"));
        return false;
    }
    // The loader takes 32-bit values, and a larger one would be cut by the casts below:
    // 0x100000000 would become address 0.
    if (address > 0xFFFFFFFFull || quint64(data.size()) > 0xFFFFFFFFull) {
        emit stateUpdate(tr("Erasing flash failed with error: %1").arg(int(EspLoader::OutOfFlash)));
        return false;
    }
    emit stateUpdate(tr("Erasing flash (this may take a while)..."));
    // Gives the event loop time to show the message before the erase begins.
    EventWaits::sleepWithEventLoop(500);

    int res = loader().flashStart(uint32_t(address), uint32_t(data.size()), kBlockSize);
    if (res != 0) {
        const QString text = tr("Erasing flash failed with error: %1").arg(res);
        emit stateUpdate(text);
        qWarning() << text;
        return false;
    }

    emit stateUpdate(tr("Programming..."));
    EventWaits::sleepWithEventLoop(500);

    qint64 written = 0;
    while (written < data.size()) {
        // 2500 bytes go out as 1024, 1024 and 452, with progress 0.4096, 0.8192 and 1. Empty data
        // skips the loop, and with it the division by its size.
        const int len = int(qMin<qint64>(kBlockSize, data.size() - written));
        memcpy(sBlock, data.constData() + written, size_t(len));
        res = loader().flashWrite(sBlock, uint32_t(len));
        if (res != 0) {
            const QString text = tr("Packet could not be written! Code: %1").arg(res);
            emit stateUpdate(text);
            qWarning() << text;
            return false;
        }
        written += len;
        emit flashProgress(double(written) / double(data.size()));
    }

    emit stateUpdate(tr("Done, verifying flash..."));
    EventWaits::sleepWithEventLoop(500);

    res = loader().flashVerify();
    if (res == 0) {
        emit stateUpdate(tr("Flash verified"));
        return true;
    }
    // A time-out leaves the written region unchecked; it is not reported as
    // probably fine.
    const QString text = res == 2 ? tr("MD5 Timeout: the flash is unverified") : tr("MD5 error. Code: %1").arg(res);
    emit stateUpdate(text);
    qWarning() << text;
    return false;
}

bool Esp32Flash::eraseFlash(quint64 size, quint64 address)
{
    if (!begin()) {
        return false;
    }
    BusyGuard busy;
    // Values beyond 32 bits keep this error and never reach the loader.
    int res = EspLoader::OutOfFlash;
    if (address <= 0xFFFFFFFFull && size <= 0xFFFFFFFFull) {
        res = loader().flashStart(uint32_t(address), uint32_t(size), kBlockSize);
    }
    if (res != 0) {
        emit stateUpdate(tr("Erasing flash failed with error: %1").arg(res));
        return false;
    }
    return true;
}

QString Esp32Flash::espPort()
{
    return sPort ? sPort->portName() : QString();
}

bool Esp32Flash::isBuiltinUsb()
{
    if (!sPort) {
        return false;
    }
    const QSerialPortInfo info(*sPort);
    // A port without a product ID counts as not built in here, whereas resetKind() then goes by
    // the manufacturer.
    return info.hasProductIdentifier() && info.productIdentifier() == 0x1001;
}

bool Esp32Flash::isEspConnected()
{
    return sPort && sPort->isOpen();
}

int Esp32Flash::getTarget()
{
    return isEspConnected() ? loader().target() : EspChips::kUnknown;
}

QString Esp32Flash::getTargetName()
{
    // Does not look at the port, unlike getTarget(), so it names the target the loader holds even
    // when the port is closed.
    return EspChips::name(loader().target());
}

uint Esp32Flash::getBootloaderOffset()
{
    return isEspConnected() ? EspChips::bootloaderOffset(loader().target()) : 0;
}

void Esp32Flash::serialPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || !sPort) {
        return;
    }
    // The text is fetched first because close() resets it. Closing also ends a running portRead(),
    // which tests the port after each wait.
    const QString text = tr("Serial port error: ") + sPort->errorString();
    if (sPort->isOpen()) {
        sPort->close();
    }
    emit stateUpdate(text);
}

Esp32Flash::ResetKind Esp32Flash::resetKind(bool hasProductId, quint16 productId, const QString &manufacturer)
{
    // A product ID settles the matter: any other than 0x1001 means an external bridge, whatever
    // the manufacturer says. The manufacturer is asked only when there is no ID.
    if (hasProductId) {
        return productId == 0x1001 ? ResetKind::BuiltinUsb : ResetKind::ExternalBridge;
    }
    return manufacturer.startsWith(QStringLiteral("Espressif"), Qt::CaseInsensitive) ? ResetKind::BuiltinUsb
                                                                                     : ResetKind::ExternalBridge;
}

// Returns 0 when done, 1 when the port is closed or fails and 2 on a time-out, as portRead() does.
// Success means that the port has taken the bytes into its buffer, not that they have left the
// line.
int Esp32Flash::portWrite(const uint8_t *data, uint16_t count, uint32_t timeoutMs)
{
    if (!sPort || !sPort->isOpen()) {
        return 1;
    }
    const qint64 start = msClock().elapsed();
    qint64 done = 0;
    while (done < count) {
        // Tested before each write, so a timeout of 0 sends nothing.
        if (quint64(msClock().elapsed() - start) >= quint64(timeoutMs)) {
            break;
        }
        const qint64 n = sPort->write(reinterpret_cast<const char *>(data) + done, count - done);
        if (n < 0) {
            return 1;
        }
        done += n;
    }
    return done == count ? 0 : 2;
}

int Esp32Flash::portRead(uint8_t *buffer, uint16_t count, uint32_t timeoutMs)
{
    if (!sPort || !sPort->isOpen()) {
        return 1;
    }
    if (timeoutMs == 0) {
        return 2;
    }
    qint64 got = 0;
    qint64 budget = timeoutMs;
    while (budget > 0) {
        const qint64 n = sPort->read(reinterpret_cast<char *>(buffer) + got, count - got);
        if (n > 0) {
            got += n;
        }
        // Tested before waiting, so bytes that are already there cost no wait.
        if (got == count) {
            return 0;
        }
        // Each wait still takes one unit of the budget and lasts at most a
        // millisecond, but ends as soon as bytes arrive: sleeping the whole
        // millisecond per reply cost more than the line itself.
        SignalWait::wait(sPort, &QSerialPort::readyRead, 1);
        budget--;
        // The port may have been closed by an error during the wait.
        if (!sPort || !sPort->isOpen()) {
            return 1;
        }
    }
    // What arrived during the last wait still counts.
    const qint64 n = sPort->read(reinterpret_cast<char *>(buffer) + got, count - got);
    if (n > 0) {
        got += n;
    }
    return got == count ? 0 : 2;
}

void Esp32Flash::setRts(bool on)
{
    sPort->setRequestToSend(on);
    // Some drivers drop DTR when RTS changes; set it again as the port has it.
    sPort->setDataTerminalReady(sPort->isDataTerminalReady());
}

void Esp32Flash::enterBootloader()
{
    if (!sPort || !sPort->isOpen()) {
        return;
    }
    const QSerialPortInfo info(*sPort);
    const ResetKind kind = resetKind(info.hasProductIdentifier(), info.productIdentifier(), info.manufacturer());
    auto wait = [] { EventWaits::sleepWithEventLoop(100); };
    if (kind == ResetKind::BuiltinUsb) {
        qDebug() << "Using builtin USB-serial";
        setRts(false);
        sPort->setDataTerminalReady(false);
        wait();
        sPort->setDataTerminalReady(true);
        setRts(false);
        wait();
        // RTS goes on before DTR goes off, so the lines pass through both on and not through both
        // off.
        setRts(true);
        sPort->setDataTerminalReady(false);
        setRts(true);
        wait();
        sPort->setDataTerminalReady(false);
        setRts(false);
    } else {
        qDebug() << "Using external USB-serial";
        // RTS holds the chip in reset while DTR is off. Then DTR pulls the boot pin as RTS lets
        // go, so the chip starts in its bootloader, and at last DTR frees the pin.
        sPort->setDataTerminalReady(false);
        setRts(true);
        wait();
        sPort->setDataTerminalReady(true);
        setRts(false);
        wait();
        sPort->setDataTerminalReady(false);
    }
}

void Esp32Flash::resetTarget()
{
    if (!sPort || !sPort->isOpen()) {
        return;
    }
    // With DTR off the boot pin is free, so the pulse on RTS starts the flashed program and not
    // the bootloader.
    sPort->setDataTerminalReady(false);
    setRts(false);
    setRts(true);
    EventWaits::sleepWithEventLoop(100);
    setRts(false);
}
