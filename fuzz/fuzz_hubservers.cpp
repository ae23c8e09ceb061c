// What a peer sends the hub and the relay before either trusts it: the login
// line and the relay handshake, followed by whatever comes after. Each input
// goes to both servers over a loopback connection.
#include "fuzzenv.h"

#include "tcphub.h"
#include "tcprelay.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <cstdint>
#include <cstdlib>

namespace {

TcpHub *gHub = nullptr;
TcpRelay *gRelay = nullptr;
int gHubPort = 0;
int gRelayPort = 0;

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void feed(int port, const QByteArray &bytes)
{
    QTcpSocket socket;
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
    gHubPort = freePort();
    gRelayPort = freePort();
    if (!gHub->start(gHubPort) || !gRelay->start(gRelayPort)) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in = fuzzenv::bytes(data, size);
    feed(gHubPort, in);
    feed(gRelayPort, in);
    // Everything fed has been closed again: nothing may be left over.
    spin(1);
    if (gRelay->connectionCount() > 2 || gHub->connectionCount() > TcpHub::kMaxConnections) {
        std::abort();
    }
    return 0;
}
