#include "seriallink.h"

#include <QtSerialPort/QSerialPort>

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
