#pragma once

#include "commands.h"
#include "configparams.h"
#include "definitionsets.h"
#include "kbytearray.h"
#include "packet.h"
#include "virtualkelb.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <memory>

// A simulated controller with a Commands object in front of it, joined as the
// connection manager joins them: requests are framed by a Packet and handed
// to VirtualKelb::processData, and the framed replies are unframed by another
// Packet. Replies are collected as they come, synchronously inside the
// request; with decodeReplies on they also reach Commands::processPacket on a
// later turn of the event loop, as over the real link.
class SimRig : public QObject
{
public:
    explicit SimRig(QObject *parent = nullptr)
        : QObject(parent)
    {
        restart();
        connect(&commands, &Commands::dataToSend, this, [this](QByteArray &payload) { toSim.sendPacket(payload); });
        connect(&toSim, &Packet::dataToSend, this, [this](QByteArray &frame) { kelb->processData(frame); });
        connect(&fromSim, &Packet::packetReceived, this, [this](QByteArray &payload) {
            replies.append(payload);
            if (decodeReplies) {
                QMetaObject::invokeMethod(&commands, "processPacket", Qt::QueuedConnection, Q_ARG(QByteArray, payload));
            }
        });
    }

    // A fresh simulator on the same data folder, as after a restart of the tool.
    void restart()
    {
        kelb.reset();
        kelb = std::make_unique<VirtualKelb>();
        connect(kelb.get(), &VirtualKelb::dataToSend, &fromSim, &Packet::processData);
    }

    // Sends one request payload and returns the replies it produced at once.
    QList<QByteArray> ask(const QByteArray &payload)
    {
        replies.clear();
        QByteArray frame;
        Packet framer;
        connect(&framer, &Packet::dataToSend, &framer, [&frame](QByteArray &data) { frame = data; });
        framer.sendPacket(payload);
        kelb->processData(frame);
        return replies;
    }

    QByteArray askOne(const QByteArray &payload)
    {
        const QList<QByteArray> got = ask(payload);
        return got.size() == 1 ? got.first() : QByteArray();
    }

    // A parameter set with the simulator's own definitions, for building and
    // reading configurations on the tool's side.
    static std::unique_ptr<ConfigParams> definitions(const QString &file)
    {
        auto params = std::make_unique<ConfigParams>();
        params->loadParamsXml(DefinitionSets::configPath(QStringLiteral("fernwick/") + file));
        return params;
    }

    std::unique_ptr<VirtualKelb> kelb;
    Commands commands;
    Packet toSim;
    Packet fromSim;
    QList<QByteArray> replies;
    bool decodeReplies = false;
};
