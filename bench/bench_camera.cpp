// The camera feed's pictures per second against the fake camera board on
// loopback with no pause between pictures, and the assembler's chunk
// bookkeeping on a 4 MiB picture against a 256 KiB one.
// Run:
//   build/bench/bench_camera --benchmark_counters_tabular=true
// and read pictures_per_second of BM_FeedPictures, and the ratio of the
// per-chunk times (items_per_second) of BM_AssembleChunks/4194304 over
// /262144: asking for and adding a chunk must cost the same at any size.
#include "camerafeed.h"
#include "cameraframeassembler.h"
#include "fakecamera.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPicturesPerIteration = 50;
constexpr int kStallMs = 20000;

void BM_FeedPictures(benchmark::State &state)
{
    FakeCamera camera;
    if (!camera.listen()) {
        state.SkipWithError("no loopback port");
        return;
    }
    CameraFeed feed;
    feed.setHost(QStringLiteral("127.0.0.1:%1").arg(camera.port()));
    feed.setMinIntervalMs(0);
    feed.setActive(true);
    QDeadlineTimer start(kStallMs);
    while (feed.frames() < 1 && !start.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (feed.frames() < 1) {
        state.SkipWithError("no first picture");
        return;
    }
    qint64 pictures = 0;
    for (auto _ : state) {
        const int target = feed.frames() + kPicturesPerIteration;
        QDeadlineTimer deadline(kStallMs);
        while (feed.frames() < target && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (feed.frames() < target) {
            state.SkipWithError("the feed stalled");
            return;
        }
        pictures += kPicturesPerIteration;
    }
    state.counters["pictures_per_second"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
    state.counters["jpeg_bytes"] = feed.lastBytes();
    feed.setActive(false);
}
BENCHMARK(BM_FeedPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AssembleChunks(benchmark::State &state)
{
    const quint32 total = quint32(state.range(0));
    const int first = 100;
    CameraPictureReply picture;
    picture.frameId = 1;
    picture.total = total;
    picture.data = QByteArray(first, 'a');
    CameraChunkReply chunk;
    chunk.frameId = 1;
    const QByteArray full(480, 'b');
    qint64 chunks = 0;
    for (auto _ : state) {
        CameraFrameAssembler a;
        a.begin(picture);
        while (!a.isComplete()) {
            const QList<quint32> offsets = a.takeMissing(4 - a.inFlight());
            for (quint32 offset : offsets) {
                chunk.offset = offset;
                chunk.data = full.left(qMin<qsizetype>(480, total - offset));
                a.addChunk(chunk);
                chunks++;
            }
        }
        benchmark::DoNotOptimize(a.data().constData());
    }
    state.SetItemsProcessed(chunks);
}
BENCHMARK(BM_AssembleChunks)->Arg(256 * 1024)->Arg(4 * 1024 * 1024)->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    // JPEG decoding needs the image plugins of a GUI application.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
