/*
 * Measures how fast and how fresh camera pictures arrive, one picture size after another. For each
 * size a new feed is wired to the connection's command object in both directions, runs for the set
 * number of seconds while the event loop turns, and is stopped again. The feed's signals fill a
 * Watch, from which one line is printed. A size without a picture sets the exit code but does not
 * stop the sizes after it.
 */
#include "clicamera.h"

#include "boardsession.h"
#include "camerafeed.h"
#include "clioptions.h"
#include "commands.h"
#include "eventwaits.h"

#include <algorithm>
#include <cstdio>

namespace {

// Lets the stop request go out and late packets come in after a watch.
constexpr int kSettleMs = 300;
constexpr int kNoPictureCode = -65;

void printCameraOut(const QString &text)
{
    const QByteArray out = text.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

} // namespace

CliCamera::CliCamera(BoardSession &kelb, const CliOptions &opts, int &exitCode)
    : mKelb(kelb)
    , mOpts(opts)
    , mExitCode(exitCode)
{
}

void CliCamera::runBench(BoardSession &kelb, const CliOptions &opts, int &exitCode)
{
    CliCamera(kelb, opts, exitCode).benchJob();
}

void CliCamera::benchJob()
{
    for (const QString &size : mOpts.cameraBench) {
        if (!size.isEmpty()) {
            watchSize(size);
        }
    }
}

// Skips empty messages, so the last real one survives later state changes and can be given as the
// reason in noPictureLine.
void CliCamera::cameraMessageKeeper(const CameraFeed &feed, Watch &watch)
{
    if (!feed.message().isEmpty()) {
        watch.lastMessage = feed.message();
    }
}

// The first picture only marks the start and adds no age or size, so the number of ages equals the
// number of intervals in the span. Pictures at 400, 500 and 600 ms give firstMs 400, two ages and
// a span of 200 ms, which resultLine turns into 10.00/s.
void CliCamera::cameraFrameRecorder(const CameraFeed &feed, Watch &watch)
{
    if (!feed.hasFrame()) {
        return;
    }
    watch.lastMs = watch.clock.elapsed();
    if (watch.firstMs < 0) {
        watch.firstMs = watch.lastMs;
        return;
    }
    watch.ages.append(feed.ageMs());
    watch.bytes.append(feed.lastBytes());
}

void CliCamera::watchSize(const QString &size)
{
    auto *feed = new CameraFeed();
    feed->setSize(size);
    // With shared set the host is only a label: the feed speaks through the
    // job's connection and opens nothing of its own.
    feed->setHost(QStringLiteral("bench"));
    feed->setShared(true);

    Commands *cmds = mKelb.commands();
    QObject::connect(feed, &CameraFeed::outgoing, cmds, &Commands::sendCameraPacket);
    QObject::connect(cmds, &Commands::cameraRx, feed, &CameraFeed::takePacket);

    Watch watch;
    // The lambdas hold a reference to the local watch, so the feed must be deleted before this
    // function returns; the delete also ends its connections.
    QObject::connect(feed, &CameraFeed::stateChanged, feed, [feed, &watch]() { cameraMessageKeeper(*feed, watch); });
    QObject::connect(feed, &CameraFeed::frameChanged, feed, [feed, &watch]() { cameraFrameRecorder(*feed, watch); });

    // Started before the feed, so the time to the first picture includes the feed's own start-up,
    // and the recorder never reads a clock that is not running.
    watch.clock.start();
    feed->setActive(true);
    EventWaits::sleepWithEventLoop(mOpts.cameraSeconds * 1000);
    feed->setActive(false);
    EventWaits::sleepWithEventLoop(kSettleMs);

    if (watch.firstMs < 0) {
        printCameraOut(noPictureLine(size, mOpts.cameraSeconds, watch.lastMessage) + QLatin1Char('\n'));
        mExitCode = kNoPictureCode;
    } else {
        printCameraOut(resultLine(size, feed->frameWidth(), feed->frameHeight(), watch) + QLatin1Char('\n'));
    }
    delete feed;
}

QString CliCamera::noPictureLine(const QString &size, int seconds, const QString &lastMessage)
{
    const QString why = lastMessage.isEmpty() ? QStringLiteral("no answer") : lastMessage;
    return QString::asprintf("camera %s: no picture in %d s (%s)", size.toUtf8().constData(), seconds,
                             why.toUtf8().constData());
}

QString CliCamera::resultLine(const QString &size, int width, int height, const Watch &watch)
{
    QList<int> ages = watch.ages;
    std::sort(ages.begin(), ages.end());
    const int n = int(ages.size());
    const qint64 spanMs = watch.lastMs - watch.firstMs;
    // A single picture leaves n at 0, and pictures within the same millisecond leave the span at
    // 0; both give a rate of 0 instead of a division by zero.
    const double perSecond = n > 0 && spanMs > 0 ? 1000.0 * n / double(spanMs) : 0.0;
    const double span = double(spanMs) / 1000.0;
    qint64 byteSum = 0;
    for (int b : watch.bytes) {
        byteSum += b;
    }
    const qint64 bytesEach = n > 0 ? byteSum / n : 0;
    const int median = n > 0 ? ages.at(n / 2) : 0;
    // Both indexes stay below n. With 20 ages the median is entry 10, the 90% value entry 18 and
    // the maximum entry 19; with 10 or fewer the 90% value is the maximum itself.
    const int p90 = n > 0 ? ages.at((9 * n) / 10) : 0;
    const int max = n > 0 ? ages.at(n - 1) : 0;
    return QString::asprintf("camera %s %dx%d: first picture %lld ms, then %d in %.1f s = %.2f/s; "
                             "age on arrival median %d ms, 90%% %d ms, max %d ms; %lld bytes each",
                             size.toUtf8().constData(), width, height, static_cast<long long>(watch.firstMs), n, span,
                             perSecond, median, p90, max, static_cast<long long>(bytesEach));
}
