// Throughput of the connection manager's byte road: framed replies from a
// loopback board through a TCP link into Commands, and requests from a client
// of the TCP bridge server through the link to the board and back. Everything
// runs on Qt's real event loop, with the settings store in a temporary folder.
// Run:
//   build/bench/bench_byteroad --benchmark_counters_tabular=true
#include "benchmain.h"
#include "commands.h"
#include "discoverybroadcaster.h"
#include "kbytearray.h"
#include "kelbinterface.h"
#include "packet.h"
#include "testports.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// Wire bytes each benchmark iteration moves; with the fixed iteration count
// below a whole benchmark stays at a few MB.
constexpr qsizetype kBytesPerIteration = 1 << 20;
constexpr int kIterations = 4;
constexpr int kCustomAppDataLen = 500;
// Generous: only a stalled road gets near it.
constexpr int kStallMs = 20000;

enum class Kind {
    Values,
    CustomAppData
};

QByteArray frameOf(const QByteArray &payload)
{
    Packet p;
    QByteArray out;
    QObject::connect(&p, &Packet::dataToSend, [&](QByteArray &f) { out = f; });
    p.sendPacket(payload);
    return out;
}

QByteArray fwVersionReply()
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_FW_VERSION);
    vb.appendInt8(6);
    vb.appendInt8(6);
    vb.appendString(QStringLiteral("HW60"));
    vb.append(QByteArray::fromHex("0102030405060708090a0b0c"));
    vb.appendUint8(0);
    vb.appendUint8(0);
    vb.appendUint8(0);
    vb.appendUint8(0);
    return vb;
}

// A full realtime values reply, every optional tail included.
QByteArray valuesReply()
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_VALUES);
    vb.appendScaled16(41.5, 10.0);
    vb.appendScaled16(55.2, 10.0);
    vb.appendScaled32(23.17, 100.0);
    vb.appendScaled32(12.04, 100.0);
    vb.appendScaled32(-0.35, 100.0);
    vb.appendScaled32(23.1, 100.0);
    vb.appendScaled16(0.412, 1000.0);
    vb.appendInt32(18250);
    vb.appendScaled16(50.4, 10.0);
    vb.appendScaled32(1.2345, 10000.0);
    vb.appendScaled32(0.0456, 10000.0);
    vb.appendScaled32(62.1, 10000.0);
    vb.appendScaled32(2.3, 10000.0);
    vb.appendInt32(123456);
    vb.appendInt32(234567);
    vb.appendInt8(0);
    vb.appendScaled32(182.5, 1000000.0);
    vb.appendUint8(12);
    vb.appendScaled16(40.1, 10.0);
    vb.appendScaled16(41.2, 10.0);
    vb.appendScaled16(40.8, 10.0);
    vb.appendScaled32(3.21, 1000.0);
    vb.appendScaled32(21.5, 1000.0);
    vb.appendUint8(0);
    vb.appendScaled16(72.0, 10.0);
    vb.appendScaled16(18.5, 10.0);
    vb.appendInt16(210);
    vb.appendInt16(420);
    vb.appendScaled16(0.8, 1000.0);
    vb.appendUint16(0x0003);
    vb.appendScaled16(12.5, 10.0);
    vb.appendUint8(100);
    return vb;
}

QByteArray customAppData()
{
    QByteArray vb(1, char(COMM_SEND_CUSTOM_APP_DATA));
    for (int i = 0; i < kCustomAppDataLen; i++) {
        vb.append(char(i * 31 + 7));
    }
    return vb;
}

// Runs the event loop until done() holds; false when the deadline passes first.
// One interface linked over loopback TCP to a board that answers each request
// payload with what answer() returns.
struct Road
{
    KelbInterface kelb;
    QTcpServer boardServer;
    QPointer<QTcpSocket> board;
    Packet boardRx;
    std::function<QList<QByteArray>(const QByteArray &)> answer;

    Road()
    {
        kelb.setSkipTestNotice(true);
        // The bridge server's discovery datagram must not leave this machine.
        if (auto *discovery = kelb.findChild<DiscoveryBroadcaster *>()) {
            discovery->setDestination(QHostAddress(QHostAddress::LocalHost), 9);
        }

        QObject::connect(&boardRx, &Packet::packetReceived, [this](QByteArray &request) {
            if (request.isEmpty() || !board) {
                return;
            }
            if (quint8(request.at(0)) == COMM_GET_FW_VERSION) {
                board->write(frameOf(fwVersionReply()));
                return;
            }
            if (answer) {
                const QList<QByteArray> replies = answer(request);
                for (const QByteArray &reply : replies) {
                    board->write(frameOf(reply));
                }
            }
        });
        QObject::connect(&boardServer, &QTcpServer::newConnection, [this]() {
            board = boardServer.nextPendingConnection();
            board->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(board, &QTcpSocket::readyRead, [this]() { boardRx.processData(board->readAll()); });
        });
    }

    // Opens the link and waits for the board's firmware reply, so that the
    // supervision stops polling before anything is measured.
    bool up()
    {
        if (!boardServer.listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        kelb.connectTcp(QStringLiteral("127.0.0.1"), boardServer.serverPort());
        return waitFor([this]() { return kelb.isPortConnected() && kelb.fwRx(); });
    }

    // Starts the TCP bridge server on a port it could listen on; -1 when
    // none could be had.
    int startBridge()
    {
        return testports::listenOnSomePort([this](int port) { return kelb.tcpServerStart(port); });
    }
};

// Runs loop until its counter quits it; false when the road stalls.
bool runLoop(QEventLoop &loop)
{
    bool stalled = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&]() {
        stalled = true;
        loop.quit();
    });
    guard.start(kStallMs);
    loop.exec();
    return !stalled;
}

// Board -> link -> Packet -> Commands, counted at the typed signal.
void BM_LinkToCommands(benchmark::State &state, Kind kind)
{
    Road road;
    if (!road.up()) {
        state.SkipWithError("the link did not come up");
        return;
    }

    const QByteArray frame = frameOf(kind == Kind::Values ? valuesReply() : customAppData());
    const int perIteration = int(kBytesPerIteration / frame.size());
    const QByteArray stream = frame.repeated(perIteration);

    QEventLoop loop;
    int decoded = 0;
    auto arrived = [&]() {
        if (++decoded == perIteration) {
            loop.quit();
        }
    };
    Commands *commands = road.kelb.commands();
    if (kind == Kind::Values) {
        QObject::connect(commands, &Commands::valuesReceived, &loop, [&](MC_VALUES, uint) { arrived(); });
    } else {
        QObject::connect(commands, &Commands::customAppDataReceived, &loop, [&](QByteArray) { arrived(); });
    }

    for (auto _ : state) {
        decoded = 0;
        road.board->write(stream);
        if (!runLoop(loop)) {
            state.SkipWithError("not every reply reached Commands");
            break;
        }
    }

    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["frame_bytes"] = double(frame.size());
    state.counters["replies"]
        = benchmark::Counter(double(state.iterations()) * perIteration, benchmark::Counter::kIsRate);
}

// Bridge client -> bridge server -> link -> board, and the board's replies
// back through the link, Commands and the bridge server to the client.
void BM_BridgeRoundTrip(benchmark::State &state, Kind kind)
{
    const QByteArray request = kind == Kind::Values ? QByteArray(1, char(COMM_GET_VALUES)) : customAppData();
    // A custom-app-data request comes back as the board application's
    // answer of the same size.
    const QByteArray reply = kind == Kind::Values ? valuesReply() : request;
    Road road;
    road.answer = [&](const QByteArray &payload) {
        return quint8(payload.at(0)) == quint8(request.at(0)) ? QList<QByteArray>{reply} : QList<QByteArray>{};
    };
    if (!road.up()) {
        state.SkipWithError("the link did not come up");
        return;
    }
    const int port = road.startBridge();
    if (port < 0) {
        state.SkipWithError("the bridge server did not start");
        return;
    }

    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
    if (!waitFor([&]() {
            return client.state() == QAbstractSocket::ConnectedState && road.kelb.tcpServerIsClientConnected();
        })) {
        state.SkipWithError("the bridge client did not connect");
        return;
    }
    client.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    const QByteArray requestFrame = frameOf(request);
    const QByteArray replyFrame = frameOf(reply);
    const int perIteration = int(kBytesPerIteration / (requestFrame.size() + replyFrame.size()));
    const QByteArray stream = requestFrame.repeated(perIteration);

    QEventLoop loop;
    int answered = 0;
    Packet clientRx;
    QObject::connect(&clientRx, &Packet::packetReceived, &loop, [&](QByteArray &payload) {
        if (payload == reply && ++answered == perIteration) {
            loop.quit();
        }
    });
    QObject::connect(&client, &QTcpSocket::readyRead, &loop, [&]() { clientRx.processData(client.readAll()); });

    for (auto _ : state) {
        answered = 0;
        client.write(stream);
        if (!runLoop(loop)) {
            state.SkipWithError("not every reply came back through the bridge");
            break;
        }
    }

    state.SetBytesProcessed(state.iterations() * perIteration * (requestFrame.size() + replyFrame.size()));
    state.counters["request_bytes"] = double(requestFrame.size());
    state.counters["reply_bytes"] = double(replyFrame.size());
    state.counters["round_trips"]
        = benchmark::Counter(double(state.iterations()) * perIteration, benchmark::Counter::kIsRate);
}

}

BENCHMARK_CAPTURE(BM_LinkToCommands, values, Kind::Values)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinkToCommands, custom_app_data, Kind::CustomAppData)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BridgeRoundTrip, values, Kind::Values)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BridgeRoundTrip, custom_app_data, Kind::CustomAppData)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
