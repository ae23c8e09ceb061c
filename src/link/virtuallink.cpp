#include "virtuallink.h"

#include "virtualkelb.h"

#include <QtCore/QCoreApplication>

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

void VirtualLink::pullWaiting()
{
    // The simulator's replies wait in the event queue, as a board's would
    // in the system; a begun frame is judged on them too.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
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
