/*
 * Fits a Bluetooth device object to the generic link interface by chaining its signals to the
 * link's own and handing each call on. The only state kept here is the address, so whether the
 * link is open or opening is asked of the device each time.
 */
#include "blelink.h"

#include "bledevice.h"

BleLink::BleLink(QObject *parent)
    : Link(parent)
    , mDevice(new BleDevice(this))
{
    connect(mDevice, &BleDevice::dataRx, this, &Link::dataReceived);
    connect(mDevice, &BleDevice::connected, this, &Link::opened);
    connect(mDevice, &BleDevice::unintentionalDisconnect, this, &Link::closed);
    connect(mDevice, &BleDevice::bytesWritten, this, &Link::bytesWritten);
}

void BleLink::open(const QString &address)
{
    // Stored before connecting, so description() names the board during the attempt as well.
    mAddress = address;
    mDevice->startConnect(address);
}

BleDevice *BleLink::device() const
{
    return mDevice;
}

bool BleLink::isOpen() const
{
    return mDevice->isConnected();
}

bool BleLink::isOpening() const
{
    return mDevice->isConnecting();
}

void BleLink::write(const QByteArray &data)
{
    mDevice->writeData(data);
}

qint64 BleLink::bytesToWrite() const
{
    return mDevice->bytesToWrite();
}

void BleLink::close()
{
    mDevice->disconnectBle();
}

QString BleLink::description() const
{
    return mAddress;
}
