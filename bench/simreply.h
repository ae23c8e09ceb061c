#pragma once

#include "packet.h"
#include "virtualkelb.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

// The simulated controller's answer to one request payload, as the program
// would decode it off the wire.
inline QByteArray simReply(VirtualKelb &sim, const QByteArray &request)
{
    Packet framer;
    Packet decoder;
    QByteArray frame;
    QByteArray reply;
    QObject::connect(&framer, &Packet::dataToSend, [&frame](QByteArray &f) { frame = f; });
    QObject::connect(&decoder, &Packet::packetReceived, [&reply](QByteArray &p) { reply = p; });
    auto c = QObject::connect(&sim, &VirtualKelb::dataToSend, [&decoder](QByteArray d) { decoder.processData(d); });
    framer.sendPacket(request);
    sim.processData(frame);
    QObject::disconnect(c);
    return reply;
}
