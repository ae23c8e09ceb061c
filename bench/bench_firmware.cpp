// Firmware image work: heatshrink compression and decompression of a
// firmware-like image (with the compression ratio as a counter), our encoder
// against the heatshrink C library on firmware-like, text and random input
// (the library through its Python bindings, installed into a virtual
// environment under the build folder by heatshrink_reference.py, timed by
// its compress call alone in a fresh process; speed_vs_lib above 1 is
// faster than the library, size_vs_lib is our stream's size over its), and the
// upload of an image through a loopback TCP link to a scripted board whose
// flash keeps and checks what it receives. The upload is timed from the call
// to the report of its last chunk, so the jump to the bootloader (where the
// scripted board unpacks and checks the image) and the fixed pause after it
// are not counted. BM_StopAndWait is the upload's reference: the
// same erase and chunk-write requests to the same board over the same
// loopback, each sent once its predecessor's reply has arrived, by a bare
// socket with no connection object; compare the us_per_chunk counters.
// Run:
//   build/bench/bench_firmware --benchmark_counters_tabular=true
#include "benchmain.h"
#include "commands.h"
#include "datatypes.h"
#include "fakeboard.h"
#include "fakeflash.h"
#include "firmwareimage.h"
#include "fwuploader.h"
#include "heatshrinkcodec.h"
#include "kbytearray.h"
#include "packet.h"
#include "testsession.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// In the range the upload compresses (393209 to 699999 bytes).
constexpr int kCompressImageSize = 600000;
// Below that range: written as it is.
constexpr int kUploadImageSize = 300000;

void BM_HeatshrinkEncode(benchmark::State &state)
{
    const QByteArray image = FakeFlash::firmwareLike(kCompressImageSize, 1);
    qsizetype compressed = 0;
    for (auto _ : state) {
        HeatshrinkCodec codec;
        const QByteArray out = codec.encode(image);
        compressed = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * image.size());
    state.counters["ratio"] = double(compressed) / double(image.size());
}

void BM_HeatshrinkDecode(benchmark::State &state)
{
    // Each iteration unpacks another image's stream, as an upload meets it:
    // not the one buffer again, warm in the cache from the last round.
    constexpr int kImages = 8;
    QList<QByteArray> images;
    QList<QByteArray> streams;
    qsizetype packedBytes = 0;
    qsizetype plainBytes = 0;
    for (int i = 0; i < kImages; i++) {
        images.append(FakeFlash::firmwareLike(kCompressImageSize, quint32(i + 1)));
        streams.append(HeatshrinkCodec().encode(images.last()));
        packedBytes += streams.last().size();
        plainBytes += images.last().size();
    }
    int next = 0;
    for (auto _ : state) {
        HeatshrinkCodec codec;
        bool ok = false;
        const QByteArray out = codec.decode(streams.at(next), &ok);
        if (!ok || out.size() != images.at(next).size()) {
            state.SkipWithError("the stream did not unpack to the image");
            break;
        }
        benchmark::DoNotOptimize(out.constData());
        next = (next + 1) % kImages;
    }
    // Counted in unpacked bytes, as a board's bootloader sees them.
    state.SetBytesProcessed(state.iterations() * kCompressImageSize);
    state.counters["ratio"] = double(packedBytes) / double(plainBytes);
}

// Text as scripts and configurations are: this tree's own sources.
QByteArray sourceText(qsizetype size)
{
    QByteArray out;
    QStringList files;
    QDirIterator it(QStringLiteral(FW_BENCH_DIR "/../src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    files.sort();
    for (const QString &name : std::as_const(files)) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly)) {
            out += f.readAll();
        }
        if (out.size() >= size) {
            break;
        }
    }
    return out.left(size);
}

QByteArray encoderInput(const QString &kind)
{
    if (kind == QLatin1String("text")) {
        return sourceText(kCompressImageSize);
    }
    if (kind == QLatin1String("random")) {
        QByteArray out(kCompressImageSize, Qt::Uninitialized);
        QRandomGenerator rng(3);
        for (char &c : out) {
            c = char(rng.bounded(256));
        }
        return out;
    }
    return FakeFlash::firmwareLike(kCompressImageSize, 1);
}

// Whether the library's bindings are there; made once per run.
bool heatshrinkLibrary()
{
    static int ready = -1;
    if (ready < 0) {
        QProcess setup;
        setup.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        setup.start(QStringLiteral("python3"),
                    {QStringLiteral(FW_BENCH_DIR "/heatshrink_reference.py"), QStringLiteral("--setup"),
                     QStringLiteral(FW_BENCH_VENV)});
        ready = setup.waitForFinished(600000) && setup.exitStatus() == QProcess::NormalExit && setup.exitCode() == 0;
        if (!ready) {
            std::printf("heatshrink reference: the library's bindings (heatshrink2) cannot be installed here; "
                        "only our own figures follow\n");
        }
    }
    return ready == 1;
}

void BM_HeatshrinkAgainstLibrary(benchmark::State &state, const QString &kind)
{
    const QByteArray input = encoderInput(kind);
    QByteArray ours;
    double oursMs = 0;
    for (auto _ : state) {
        // The best of three calls, as the reference takes the best of its three.
        double best = -1;
        for (int i = 0; i < 3; i++) {
            QElapsedTimer clock;
            clock.start();
            ours = HeatshrinkCodec().encode(input);
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            best = best < 0 ? ms : std::min(best, ms);
        }
        oursMs = best;
        state.SetIterationTime(best / 1e3);
    }
    state.SetBytesProcessed(state.iterations() * input.size());
    state.counters["ours_ms"] = oursMs;
    state.counters["ratio"] = double(ours.size()) / double(input.size());
    bool ok = false;
    if (HeatshrinkCodec().decode(ours, &ok) != input || !ok) {
        state.SkipWithError("our stream does not unpack to the input");
        return;
    }
    if (!heatshrinkLibrary()) {
        return;
    }

    QTemporaryDir dir;
    const QString inPath = dir.filePath(QStringLiteral("input"));
    const QString oursPath = dir.filePath(QStringLiteral("ours"));
    QFile in(inPath);
    QFile out(oursPath);
    if (!in.open(QIODevice::WriteOnly) || in.write(input) != input.size() || !out.open(QIODevice::WriteOnly)
        || out.write(ours) != ours.size()) {
        state.SkipWithError("cannot write the reference's input");
        return;
    }
    in.close();
    out.close();
    QProcess ref;
    ref.start(QStringLiteral(FW_BENCH_VENV "/bin/python3"),
              {QStringLiteral(FW_BENCH_DIR "/heatshrink_reference.py"), inPath, oursPath});
    if (!ref.waitForFinished(600000) || ref.exitStatus() != QProcess::NormalExit || ref.exitCode() != 0) {
        state.SkipWithError("the reference failed");
        return;
    }
    const QList<QByteArray> fields = ref.readAllStandardOutput().simplified().split(' ');
    if (fields.size() != 3) {
        state.SkipWithError("the reference printed no figures");
        return;
    }
    const double libBytes = fields.at(0).toDouble();
    const double libMs = fields.at(1).toDouble();
    state.counters["lib_ms"] = libMs;
    state.counters["speed_vs_lib"] = oursMs > 0 ? libMs / oursMs : 0;
    state.counters["size_vs_lib"] = libBytes > 0 ? double(ours.size()) / libBytes : 0;
    state.counters["lib_decodes_ours"] = fields.at(2).toDouble();
}

void BM_Upload(benchmark::State &state, bool useLzo)
{
    FakeBoard board;
    FakeFlash flash(&board);
    // No UUID: no settings snapshot before the upload.
    flash.setUuid(QByteArray());
    if (!board.listen()) {
        state.SkipWithError("the board did not listen");
        return;
    }
    const auto kelb = testsession::make();
    FwUploader *uploader = FwUploader::of(kelb.get());
    // A finished firmware upload closes the link: every upload starts on a
    // fresh one, outside the timed part.
    auto connectBoard = [&]() {
        if (!kelb->isPortConnected()) {
            testsession::connectTcp(kelb.get(), board.port());
        }
        if (!waitFor([&]() { return kelb->fwRx(); })) {
            return false;
        }
        kelb->commands()->setLimitedCompatibilityCommands(useLzo ? QList<int>{81, 82, 83} : QList<int>{});
        return true;
    };

    const QByteArray image = FakeFlash::firmwareLike(kUploadImageSize, 2);
    QElapsedTimer clock;
    bool done = false;
    qint64 lastChunkNs = 0;
    // The uploader's own reports, not the connection's periodic repeats of
    // them, which can come after the last chunk.
    QObject::connect(uploader, &FwUploader::fwUploadStatus, uploader, [&](QString status, double, bool ongoing) {
        if (ongoing && !done) {
            lastChunkNs = clock.nsecsElapsed();
        } else if (!ongoing && status == QLatin1String("Upload done")) {
            done = true;
        }
    });

    int chunkWrites = 0;
    for (auto _ : state) {
        if (!connectBoard()) {
            state.SkipWithError("the link did not come up");
            break;
        }
        QByteArray fw = image;
        const int writesBefore = flash.writeCount();
        done = false;
        clock.start();
        const bool ok = uploader->upload(fw, false, false, useLzo, false);
        if (!ok || !done || flash.installedImage() != image) {
            state.SkipWithError("the board does not hold the image");
            break;
        }
        chunkWrites = flash.writeCount() - writesBefore;
        // Up to the report of the last chunk: what the board does with the
        // jump is not the upload's pace.
        state.SetIterationTime(double(lastChunkNs) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * image.size());
    state.counters["chunk_writes"] = double(chunkWrites);
    state.counters["us_per_chunk"] = benchmark::Counter(
        double(chunkWrites) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The requests a plain upload of image sends: the erase, then the chunks of
// the packed image that are not all erased bytes.
QList<QByteArray> uploadRequests(const QByteArray &image)
{
    QList<QByteArray> res;
    KByteArray erase;
    erase.appendUint8(COMM_ERASE_NEW_APP);
    erase.appendInt32(qint32(image.size()));
    res.append(erase);
    const QByteArray packed = FirmwareImage::firmwareHeader(image, false) + image;
    for (qsizetype at = 0; at < packed.size(); at += 384) {
        const QByteArray chunk = packed.mid(at, 384);
        if (chunk.count(char(0xFF)) == chunk.size()) {
            continue;
        }
        KByteArray vb;
        vb.appendUint8(COMM_WRITE_NEW_APP_DATA);
        vb.appendInt32(qint32(at));
        vb.append(chunk);
        res.append(vb);
    }
    return res;
}

void BM_StopAndWait(benchmark::State &state)
{
    FakeBoard board;
    FakeFlash flash(&board);
    if (!board.listen()) {
        state.SkipWithError("the board did not listen");
        return;
    }
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), board.port());
    if (!waitFor([&]() { return socket.state() == QAbstractSocket::ConnectedState; })) {
        state.SkipWithError("the socket did not connect");
        return;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    const QByteArray image = FakeFlash::firmwareLike(kUploadImageSize, 2);
    QList<QByteArray> frames;
    for (const QByteArray &request : uploadRequests(image)) {
        frames.append(FakeBoard::frame(request));
    }
    Packet decoder;
    int replies = 0;
    QObject::connect(&decoder, &Packet::packetReceived, &decoder, [&replies](QByteArray &) { replies++; });
    QObject::connect(&socket, &QTcpSocket::readyRead, &decoder, [&]() { decoder.processData(socket.readAll()); });

    int chunkWrites = 0;
    for (auto _ : state) {
        const int writesBefore = flash.writeCount();
        for (const QByteArray &frame : std::as_const(frames)) {
            const int expected = replies + 1;
            socket.write(frame);
            socket.flush();
            while (replies < expected) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        chunkWrites = flash.writeCount() - writesBefore;
    }
    if (flash.read(6, image.size()) != image) {
        state.SkipWithError("the board does not hold the image");
    }
    state.SetBytesProcessed(state.iterations() * image.size());
    state.counters["chunk_writes"] = double(chunkWrites);
    state.counters["us_per_chunk"] = benchmark::Counter(
        double(chunkWrites) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same exchange with a peer that does nothing but answer: it counts the
// bytes of each request and writes a fixed reply, without unframing,
// checking or programming anything. What is left is the loopback and the
// event loop; the scripted board's own work shows as the difference to
// BM_StopAndWait.
void BM_StopAndWaitBarePeer(benchmark::State &state)
{
    const QByteArray image = FakeFlash::firmwareLike(kUploadImageSize, 2);
    QList<QByteArray> frames;
    for (const QByteArray &request : uploadRequests(image)) {
        frames.append(FakeBoard::frame(request));
    }
    KByteArray ack;
    ack.appendUint8(COMM_WRITE_NEW_APP_DATA);
    ack.appendUint8(1);
    const QByteArray reply = FakeBoard::frame(ack);

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        state.SkipWithError("the peer did not listen");
        return;
    }
    qsizetype next = 0;
    qsizetype pending = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&]() {
        QTcpSocket *peer = server.nextPendingConnection();
        peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&, peer]() {
            pending += peer->readAll().size();
            while (pending >= frames.at(next).size()) {
                pending -= frames.at(next).size();
                next = (next + 1) % frames.size();
                peer->write(reply);
                peer->flush();
            }
        });
    });

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!waitFor([&]() { return socket.state() == QAbstractSocket::ConnectedState; })) {
        state.SkipWithError("the socket did not connect");
        return;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Packet decoder;
    int replies = 0;
    QObject::connect(&decoder, &Packet::packetReceived, &decoder, [&replies](QByteArray &) { replies++; });
    QObject::connect(&socket, &QTcpSocket::readyRead, &decoder, [&]() { decoder.processData(socket.readAll()); });

    for (auto _ : state) {
        for (const QByteArray &frame : std::as_const(frames)) {
            const int expected = replies + 1;
            socket.write(frame);
            socket.flush();
            while (replies < expected) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
    }
    // The erase is one of the exchanges; the chunks are the rest.
    const int chunkWrites = int(frames.size()) - 1;
    state.SetBytesProcessed(state.iterations() * image.size());
    state.counters["chunk_writes"] = double(chunkWrites);
    state.counters["us_per_chunk"] = benchmark::Counter(
        double(chunkWrites) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}

BENCHMARK(BM_HeatshrinkEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeatshrinkDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeatshrinkAgainstLibrary, firmware_like, QStringLiteral("firmware-like"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeatshrinkAgainstLibrary, text, QStringLiteral("text"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeatshrinkAgainstLibrary, random, QStringLiteral("random"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Upload, plain, false)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Upload, lzo, true)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopAndWait)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopAndWaitBarePeer)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runBenchmarksWithApp(argc, argv);
}
