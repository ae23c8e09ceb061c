// What a peer sends the hub and the relay before either trusts it: the login
// line and the relay handshake, followed by whatever comes after. Each input
// goes to both servers over a loopback connection, from a loopback address of
// its own: from one address, the servers' per-address limits would turn away
// nearly every input before its bytes were read.
#include "fuzzenv.h"

#include "tcphub.h"
#include "tcprelay.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

TcpHub *gHub = nullptr;
TcpRelay *gRelay = nullptr;
int gHubPort = 0;
int gRelayPort = 0;

quint32 gInputs = 0;

// 4096 addresses in 127.1.0.0/20, taken in turn: each comes back only after
// thousands of inputs, far below any per-minute limit, and the relay's table
// of addresses stays within its own bound.
QHostAddress peerAddress(quint32 input)
{
    return QHostAddress((127u << 24) | (1u << 16) | (input & 0x0FFFu));
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void feed(int port, const QByteArray &bytes, const QHostAddress &from)
{
    QTcpSocket socket;
    if (!socket.bind(from, 0)) {
        std::abort();
    }
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(1000)) {
        return;
    }
    socket.write(bytes);
    socket.flush();
    spin(2);
    socket.abort();
    spin(1);
}

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    gHub = new TcpHub;
    gRelay = new TcpRelay;
    // Both listen on loopback with a port the system picks. Qt's messages
    // are silenced, so a failure says why before it ends the run.
    if (!gRelay->start(QHostAddress(QHostAddress::LocalHost), 0)
        || !gHub->start(QHostAddress(QHostAddress::LocalHost), 0)) {
        std::fprintf(stderr, "fuzz_hubservers: the hub or the relay could not listen on 127.0.0.1\n");
        std::abort();
    }
    gRelayPort = gRelay->serverPort();
    gHubPort = gHub->serverPort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in = fuzzenv::bytes(data, size);
    const QHostAddress from = peerAddress(gInputs++);
    feed(gHubPort, in, from);
    feed(gRelayPort, in, from);
    // Everything fed has been closed again: nothing may be left over.
    spin(1);
    if (gRelay->connectionCount() > 2 || gHub->connectionCount() > TcpHub::kMaxConnections) {
        std::abort();
    }
    return 0;
}
