#pragma once

#include "kelbtestenv.h"
#include "simpeer.h"
#include "testsession.h"

#include <QtCore/QList>
#include <QtTest/QtTest>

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
        // Let the connect-time reads settle before anything is counted.
        QTest::qWait(500);
        return true;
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
