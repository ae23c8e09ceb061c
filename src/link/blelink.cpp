#include "blelink.h"

#ifdef FW_HAS_BLUETOOTH
#include "bleuart.h"
#else
#include "bleuartdummy.h"
#endif

BleLink::BleLink(QObject *parent)
    : Link(parent)
    , mDevice(new BleDevice(this))
{
#ifdef FW_HAS_BLUETOOTH
    connect(mDevice, &BleUart::dataRx, this, &Link::dataReceived);
    connect(mDevice, &BleUart::connected, this, &Link::opened);
    connect(mDevice, &BleUart::unintentionalDisconnect, this, &Link::closed);
#endif
}

void BleLink::open(const QString &address)
{
    mAddress = address;
#ifdef FW_HAS_BLUETOOTH
    mDevice->startConnect(address);
#endif
}

BleDevice *BleLink::device() const
{
    return mDevice;
}

bool BleLink::isOpen() const
{
#ifdef FW_HAS_BLUETOOTH
    return mDevice->isConnected();
#else
    return false;
#endif
}

bool BleLink::isOpening() const
{
#ifdef FW_HAS_BLUETOOTH
    return mDevice->isConnecting();
#else
    return false;
#endif
}

void BleLink::write(const QByteArray &data)
{
#ifdef FW_HAS_BLUETOOTH
    if (mDevice->isConnected()) {
        mDevice->writeData(data);
    }
#else
    Q_UNUSED(data)
#endif
}

void BleLink::close()
{
#ifdef FW_HAS_BLUETOOTH
    mDevice->disconnectBle();
#endif
}

QString BleLink::description() const
{
    return mAddress;
}
