#include "seriallink.h"

#include <QtSerialPort/QSerialPort>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

SerialLink::SerialLink(QObject *parent)
    : Link(parent)
    , mPort(new QSerialPort(this))
{
    connect(mPort, &QSerialPort::readyRead, this, &SerialLink::drain);
    connect(mPort, &QSerialPort::bytesWritten, this, &Link::bytesWritten);
    connect(mPort, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError) {
            return;
        }
        emit errorOccurred(mPort->errorString());
        if (mPort->isOpen()) {
            mPort->close();
        }
        emit closed();
    });
}

SerialLink::OpenResult SerialLink::open(const QString &path, int baud, QString *error)
{
    if (mPort->isOpen()) {
        if (mPort->baudRate() != baud && !mPort->setBaudRate(baud)) {
            *error = mPort->errorString();
            return OpenResult::BaudRefused;
        }
        return OpenResult::Opened;
    }

    mPort->setPortName(path);
    mPort->open(QIODevice::ReadWrite);
    if (!mPort->isOpen()) {
        return OpenResult::NotOpened;
    }
    if (!mPort->setBaudRate(baud)) {
        *error = mPort->errorString();
        mPort->close();
        return OpenResult::BaudRefused;
    }
    mPort->setDataBits(QSerialPort::Data8);
    mPort->setParity(QSerialPort::NoParity);
    mPort->setStopBits(QSerialPort::OneStop);
    mPort->setFlowControl(QSerialPort::NoFlowControl);
    emit opened();
    return OpenResult::Opened;
}

void SerialLink::flushPort()
{
    mPort->flush();
}

bool SerialLink::isOpen() const
{
    return mPort->isOpen();
}

void SerialLink::write(const QByteArray &data)
{
    if (!mPort->isOpen()) {
        return;
    }
#ifdef Q_OS_UNIX
    // With nothing waiting, straight to the port: through the port's buffer
    // each write arms and disarms its write watch, two more wake-ups of the
    // event loop, and goes out only on the loop's next turn. The port was
    // opened non-blocking; what it does not take now waits in its buffer,
    // behind which the order holds. A full port is no error here, and any
    // other failure is left to the port's own write to find and report.
    if (mPort->bytesToWrite() == 0 && mPort->handle() >= 0) {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(mPort->handle(), data.constData() + done, size_t(data.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        if (done == data.size()) {
            return;
        }
        mPort->write(data.constData() + done, data.size() - done);
        return;
    }
#endif
    mPort->write(data);
}

qint64 SerialLink::bytesToWrite() const
{
    return mPort->bytesToWrite();
}

void SerialLink::drain()
{
    while (mPort->bytesAvailable() > 0) {
        emit dataReceived(mPort->readAll());
    }
}

void SerialLink::close()
{
    if (mPort->isOpen()) {
        mPort->flush();
        mPort->close();
    }
}

QString SerialLink::description() const
{
    return mPort->portName();
}
