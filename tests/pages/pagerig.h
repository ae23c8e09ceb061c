#pragma once

#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "settle.h"
#include "simpeer.h"
#include "testsession.h"

#include <QtCore/QList>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>

// A connection object on the simulated controller over loopback TCP, with
// every request payload the controller received, for the page suites.
class PageRig : public QObject
{
public:
    SimPeer peer;
    std::unique_ptr<BoardSession> kelb;
    QList<QByteArray> requests;

    // Connects and waits for the firmware handshake; the definitions of the
    // simulated firmware are loaded then.
    bool start()
    {
        connect(&peer, &SimPeer::requestReceived, this, [this](const QByteArray &p) { requests.append(p); });
        if (!peer.listenTcp()) {
            return false;
        }
        kelb = testsession::make();
        if (!testsession::connectTcpAndWait(kelb.get(), peer.tcpPort())) {
            return false;
        }
        // Let the connect-time reads settle before anything is counted: the
        // custom configurations read, everything asked answered.
        KelbInterface *k = testsession::kelbOf(kelb.get());
        if (!QTest::qWaitFor([k]() { return k->customConfigRxDone(); }, 20000)) {
            return false;
        }
        return settle::settled(kelb.get());
    }

    // Whatever was sent before now has reached the controller: a keep-alive
    // sent now comes after it on the same link.
    bool flushed()
    {
        const auto alive = [this]() {
            return std::count_if(requests.cbegin(), requests.cend(), [](const QByteArray &r) {
                return !r.isEmpty() && quint8(r.at(0)) == quint8(COMM_SEND_ALIVE);
            });
        };
        const auto before = alive();
        kelb->commands()->sendAlive();
        return QTest::qWaitFor([&]() { return alive() > before; }, 20000);
    }

    // The requests since from that read or write the motor configuration or
    // run a terminal command; the polls of the connection itself are left out.
    QList<QByteArray> since(qsizetype from) const
    {
        QList<QByteArray> out;
        for (const QByteArray &r : requests.mid(from)) {
            const quint8 id = r.isEmpty() ? 0 : quint8(r.at(0));
            if (id == 13 || id == 14 || id == 15 || id == 20 || id == 64) {
                out.append(r);
            }
        }
        return out;
    }
};
