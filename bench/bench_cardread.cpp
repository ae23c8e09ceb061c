// Copying a file off the storage card: Commands::fileBlockRead of 1 MB from
// the simulated controller (fw_sim_peer, its own process) over loopback TCP,
// against bare round trips that ask for the same chunks on the same link and
// wait for nothing but each reply.
//
// Figures: the time of the whole read, the time of the bare round trips and
// their ratio (bare / whole; 1 means the transfer adds nothing to the round
// trips it needs).
// Run:
//   build/bench/bench_cardread --benchmark_counters_tabular=true
#include "benchmain.h"
#include "commands.h"
#include "packet.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpSocket>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFileSize = 1024 * 1024;
// What the simulator sends per read reply.
constexpr int kChunk = 400;
const QString kCardPath = QStringLiteral("/bench/ride.bin");

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Commands joined to a TCP link, as the connection manager joins them.
class Link
{
public:
    bool connectTo(quint16 port)
    {
        QObject::connect(&commands, &Commands::dataToSend, &mTx, [this](QByteArray &data) { mTx.sendPacket(data); });
        QObject::connect(&mTx, &Packet::dataToSend, &mSocket, [this](QByteArray &data) { mSocket.write(data); });
        QObject::connect(&mSocket, &QTcpSocket::readyRead, &mRx, [this]() { mRx.processData(mSocket.readAll()); });
        QObject::connect(&mRx, &Packet::packetReceived, &commands,
                         [this](QByteArray &data) { commands.processPacket(data); });
        mSocket.connectToHost(QHostAddress::LocalHost, port);
        if (!mSocket.waitForConnected(10000)) {
            return false;
        }
        mSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }

    Commands commands;

private:
    QTcpSocket mSocket;
    Packet mTx;
    Packet mRx;
};

// The same chunks, each asked for once its predecessor arrived.
bool bareRoundTrips(Commands &commands)
{
    QEventLoop loop;
    qint32 expected = 0;
    bool ok = true;
    QObject::connect(&commands, &Commands::fileReadRx, &loop, [&](qint32 offset, qint32, QByteArray data) {
        ok = ok && offset == expected && !data.isEmpty();
        expected += qint32(data.size());
        if (!ok || expected >= kFileSize) {
            loop.quit();
        } else {
            commands.fileRead(kCardPath, expected);
        }
    });
    commands.fileRead(kCardPath, 0);
    loop.exec();
    return ok && expected == kFileSize;
}

void BM_CardRead(benchmark::State &state)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    QProcess sim;
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(FW_SIM_PEER_PATH),
              {QStringLiteral("--no-pty"), QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("sim"))});
    quint16 port = 0;
    QString line;
    while (sim.waitForStarted(10000) && line != QLatin1String("READY")) {
        if (!sim.canReadLine() && !sim.waitForReadyRead(10000)) {
            break;
        }
        line = QString::fromUtf8(sim.readLine()).trimmed();
        if (line.startsWith(QLatin1String("PORT "))) {
            port = quint16(line.mid(5).toUInt());
        }
    }
    Link link;
    if (port == 0 || !link.connectTo(port)) {
        state.SkipWithError("the simulated controller did not start");
        stop(sim);
        return;
    }

    QByteArray content(kFileSize, Qt::Uninitialized);
    for (int i = 0; i < kFileSize; i++) {
        content[i] = char((i * 131) >> 3);
    }
    if (!link.commands.fileBlockWrite(kCardPath, content)) {
        state.SkipWithError("the file did not reach the card");
        stop(sim);
        return;
    }

    double wholeMs = 0.0;
    double bareMs = 0.0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray read = link.commands.fileBlockRead(kCardPath);
        wholeMs += double(timer.nsecsElapsed()) / 1e6;
        if (read != content) {
            state.SkipWithError("the file read back differs");
            break;
        }

        timer.restart();
        if (!bareRoundTrips(link.commands)) {
            state.SkipWithError("a bare round trip failed");
            break;
        }
        bareMs += double(timer.nsecsElapsed()) / 1e6;
    }

    const double n = double(state.iterations());
    state.counters["whole_ms"] = wholeMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["ratio"] = wholeMs > 0 ? bareMs / wholeMs : 0.0;
    state.counters["chunks"] = double((kFileSize + kChunk - 1) / kChunk);
    stop(sim);
}

} // namespace

BENCHMARK(BM_CardRead)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
