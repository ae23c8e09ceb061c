#include "virtuallink.h"

#include "virtualkelb.h"

VirtualLink::VirtualLink(QObject *parent)
    : Link(parent)
{
}

void VirtualLink::open()
{
    if (!mKelb) {
        mKelb = new VirtualKelb(this);
        connect(mKelb, &VirtualKelb::dataToSend, this, &Link::dataReceived, Qt::QueuedConnection);
    }
    mKelb->resetPacketState();
    mOpen = true;
    emit opened();
}

bool VirtualLink::isOpen() const
{
    return mOpen;
}

void VirtualLink::write(const QByteArray &data)
{
    if (mOpen && mKelb) {
        mKelb->processData(data);
    }
}

void VirtualLink::close()
{
    if (mKelb) {
        mKelb->resetPacketState();
    }
    mOpen = false;
}

QString VirtualLink::description() const
{
    return QStringLiteral("Virtual VOR");
}
