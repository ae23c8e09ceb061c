/*
 * Plays a sound file through the connected controller, or writes the same stream to a file.
 * playFile decodes and asks for the motor configuration; its arrival runs buildAndStart, which
 * makes the bytes and opens the stream. From then on each reply reports the free slots and
 * triggers the next chunks, while a timer polls when no reply is due and notices silence. The
 * stream command's first argument is 0 to start, 1 for data, 2 to poll and 3 to stop. A run ends
 * in finishPlayback, in fail or with the written export, and each of them emits finished.
 */
#include "audioplayer.h"

#include "atomicfile.h"
#include "audiofile.h"
#include "audioqml.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "kbytearray.h"
#include "tonestep.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <algorithm>
#include <cmath>

AudioPlayer::AudioPlayer(QObject *parent)
    : QObject(parent)
{
    mTickTimer.setInterval(kTickMs);
    connect(&mTickTimer, &QTimer::timeout, this, &AudioPlayer::onTick);
    mMcconfTimer.setSingleShot(true);
    connect(&mMcconfTimer, &QTimer::timeout, this, [this]() { fail(tr("Could not read the motor configuration.")); });
}

BoardSession *AudioPlayer::kelb() const
{
    return mKelb.data();
}

void AudioPlayer::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}

namespace {

// NaN clamps to the lower bound rather than passing through.
double bounded(double v, double lo, double hi)
{
    return v >= lo ? std::min(v, hi) : lo;
}

} // namespace

// Out-of-range values are clamped without a report, 120 A to 60 A for example. buildAndStart reads
// the result, so a change during playback waits for the next file.
void AudioPlayer::setCurrentA(double a)
{
    mCurrentA = bounded(a, 0.1, 60.0);
}

void AudioPlayer::setMaxVolts(double v)
{
    mMaxVolts = bounded(v, 0.1, 24.0);
}

void AudioPlayer::setRate(int hz)
{
    mRate = std::clamp(hz, 4000, 16000);
}

void AudioPlayer::setLimitSeconds(double s)
{
    // Negative values and NaN become 0, which prepareStreamSamples takes as no limit.
    mLimitSeconds = s > 0.0 ? s : 0.0;
}

void AudioPlayer::setHighpassHz(double hz)
{
    mHighpassHz = bounded(hz, 50.0, 2000.0);
}

void AudioPlayer::setCompress(double k)
{
    mCompress = bounded(k, 0.0, 10.0);
}

void AudioPlayer::setSmooth(bool on)
{
    mSmooth = on;
}

void AudioPlayer::setPlaying(bool on)
{
    if (mPlaying != on) {
        mPlaying = on;
        emit playingChanged();
    }
}

void AudioPlayer::dropConnections()
{
    disconnect(mMcconfConnection);
    disconnect(mStreamConnection);
}

// True means that the file was decoded and the configuration requested; whether it plays is told
// later by signals.
bool AudioPlayer::playFile(QString path)
{
    // A file URL is turned into a local path; a plain path goes on as given.
    const QUrl url(path, QUrl::TolerantMode);
    if (url.isLocalFile()) {
        path = url.toLocalFile();
    }
    mStarted = false;
    mLastUnderruns = 0;
    mLastDropped = 0;
    mEndUnderruns = -1;

    QString message;
    if (!AudioQml::fileAccessAllowed(this)) {
        emit error(tr("Could not open %1.").arg(path));
        return false;
    }
    mFileSamples = loadAudioFileMono(path, &mFileRate, &message);
    if (mFileSamples.isEmpty()) {
        // The message is empty when the file was read but held no complete frame.
        emit error(message.isEmpty() ? tr("%1 has no sound in it.").arg(path) : message);
        return false;
    }
    mFileName = QFileInfo(path).fileName();
    if (!mKelb || !mKelb->isPortConnected()) {
        mFileSamples.clear();
        fail(tr("Not connected."));
        return false;
    }
    // Set before the configuration arrives, so that stop can already end the wait; replies are
    // ignored while this is false.
    setPlaying(true);
    disconnect(mMcconfConnection);
    // Connected before the request goes out, so the answer cannot be missed, and undone by its
    // first call: a later configuration update must not start the sound again.
    mMcconfConnection = connect(mKelb->mcConfig(), &ConfigParams::updated, this, [this]() {
        disconnect(mMcconfConnection);
        mMcconfTimer.stop();
        buildAndStart();
    });
    mMcconfTimer.start(kConfigTimeoutMs);
    mKelb->commands()->getMcconf();
    return true;
}

bool AudioPlayer::exportFile(QString path, QString out)
{
    // Has to be set before playFile, because buildAndStart decides by it between writing and
    // playing. The export needs a connected board as well, since the voltage depends on its motor
    // values.
    mExportPath = out;
    const bool ok = playFile(path);
    if (!ok) {
        mExportPath.clear();
    }
    return ok;
}

// Stores the complete start command behind a one-byte length, then the rate and the raw samples.
// The start payload must therefore stay short enough for that byte.
QByteArray AudioPlayer::clipFile(const QByteArray &startPayload, int rate, const QByteArray &samples)
{
    KByteArray start;
    start.appendUint8(COMM_AUDIO_STREAM);
    start.appendUint8(0);
    start.append(startPayload);
    KByteArray file;
    file.append("FWKA");
    file.appendUint8(1);
    file.appendUint8(quint8(start.size()));
    file.append(start);
    file.appendInt32(rate);
    file.append(samples);
    return file;
}

void AudioPlayer::buildAndStart()
{
    // Checked again because the board may have gone while the configuration was awaited.
    if (!mKelb || !mKelb->isPortConnected()) {
        fail(tr("Not connected."));
        return;
    }
    const double r = mKelb->mcConfig()->getParamDouble(QStringLiteral("foc_motor_r"));
    const double l = mKelb->mcConfig()->getParamDouble(QStringLiteral("foc_motor_l"));
    QString message;
    if (!checkMotorRl(r, l, &message)) {
        fail(message);
        return;
    }
    mStreamBytes = prepareStreamSamples(mFileSamples, mFileRate, mRate, mLimitSeconds, mHighpassHz, mCompress);
    // The decoded floats take four bytes a sample and are not needed once the stream bytes exist.
    mFileSamples.clear();
    mFileSamples.squeeze();
    // Too short for one sample at the stream rate: nothing would be played
    // or written, and that is no success.
    if (mStreamBytes.isEmpty()) {
        mSummary.clear();
        fail(tr("%1 has no sound in it.").arg(mFileName));
        return;
    }
    const double volts = toneVolts(1000.0, r, l, mCurrentA, mMaxVolts);
    // One byte is one sample, so bytes over rate are seconds: 80000 at 8000 Hz make 10.0 s.
    mSummary = tr("%1: %2 s at %3 Hz, %4 A (%5 V)%6")
                   .arg(mFileName, QString::number(double(mStreamBytes.size()) / mRate, 'f', 1), QString::number(mRate),
                        QString::number(mCurrentA, 'f', 1), QString::number(volts, 'f', 2),
                        mSmooth ? tr(", smoothed") : QString());
    mSentBytes = 0;
    mPendingReplies = 0;
    mLastUnderruns = 0;
    // -1 marks that the last chunk has not yet been sent and acknowledged by a reply.
    mEndUnderruns = -1;
    mStarted = false;
    disconnect(mStreamConnection);
    mStreamConnection = connect(mKelb->commands(), &Commands::audioStreamRx, this, &AudioPlayer::onAudioStreamRx);

    KByteArray payload;
    payload.appendFloat32(float(mRate));
    payload.appendFloat32(float(volts));
    payload.appendInt8(mSmooth ? 1 : 0);

    if (!mExportPath.isEmpty()) {
        const QString target = mExportPath;
        // Cleared at once so that the next playFile plays; the local copy serves the messages
        // below.
        mExportPath.clear();
        // Written beside the target and swapped in whole: a failed write
        // leaves an earlier export as it was and is reported.
        AtomicFile file(target);
        if (file.open() && file.write(clipFile(payload, mRate, mStreamBytes)) && file.commit()) {
            mSummary = tr("Wrote %1: %2").arg(target, mSummary);
            dropConnections();
            setPlaying(false);
            emit finished(0);
        } else {
            fail(tr("Could not write %1.").arg(target));
        }
        return;
    }

    // The start command counts as one awaited reply, and the silence clock runs from here, before
    // the first tick can look at it.
    mPendingReplies = 1;
    mLastReplyTimer.start();
    mKelb->commands()->audioStream(0, payload);
    mTickTimer.start();
}

void AudioPlayer::onAudioStreamRx(int sub, int freeSlots, int queued, int underruns, bool playing, int dropped)
{
    if (!mPlaying) {
        return;
    }
    mLastReplyTimer.restart();
    mPendingReplies = std::max(mPendingReplies - 1, 0);
    if (sub == 0) {
        if (!playing) {
            fail(tr("The controller refused the stream."));
            return;
        }
        mStarted = true;
        mPlayTimer.start();
        // The free slots of the fresh stream are taken as its capacity; progress and the end of
        // playback are measured against it.
        mSlotCapacity = freeSlots;
    }
    mLastUnderruns = underruns;
    mLastDropped = dropped;
    // Slots in use are taken off what was sent: with 10 chunks sent, a capacity of 8 and 5 slots
    // free, 7 chunks have played. A short last chunk can make this too low, hence the floor at 0.
    const int played = std::max(0, mSentBytes - kChunkBytes * std::max(0, mSlotCapacity - freeSlots));
    emit progress(double(played) / mRate, double(mStreamBytes.size()) / mRate);
    if (mSentBytes < mStreamBytes.size()) {
        sendChunks(freeSlots);
        return;
    }
    // The first reply after the last byte was sent fixes the count, so underruns while the buffer
    // runs dry at the end stay out of the result.
    if (mEndUnderruns < 0) {
        mEndUnderruns = underruns;
    }
    // An awaited reply may belong to a chunk the controller has not counted yet, so an empty queue
    // alone does not prove the end.
    if (queued == 0 && freeSlots >= mSlotCapacity && mPendingReplies == 0) {
        finishPlayback();
    }
}

void AudioPlayer::sendChunks(int freeSlots)
{
    // Each awaited reply is taken as a slot already spoken for: 6 free and 2 awaited allow 4
    // chunks. A negative result sends none.
    const int n = freeSlots - mPendingReplies;
    for (int i = 0; i < n && mSentBytes < mStreamBytes.size(); ++i) {
        const QByteArray chunk = mStreamBytes.mid(mSentBytes, kChunkBytes);
        mSentBytes += int(chunk.size());
        ++mPendingReplies;
        mKelb->commands()->audioStream(1, chunk);
    }
}

void AudioPlayer::onTick()
{
    if (mLastReplyTimer.isValid() && mLastReplyTimer.elapsed() > kSilentMs) {
        fail(tr("The controller stopped answering. Does its firmware have the audio stream?"));
        return;
    }
    if (mPendingReplies > 0) {
        if (mLastReplyTimer.elapsed() <= kLostReplyMs) {
            return;
        }
        // The reply is given up as lost. Left standing, it would hold back a slot in sendChunks
        // and keep playback from finishing.
        mPendingReplies = 0;
    }
    if (mKelb) {
        mPendingReplies = 1;
        // Polls for the current slots; the answer comes through onAudioStreamRx and restarts
        // sending after a full buffer.
        mKelb->commands()->audioStream(2);
    }
}

void AudioPlayer::finishPlayback()
{
    if (mPlayTimer.isValid() && mStarted) {
        mSummary += tr(", played in %1 s").arg(QString::number(double(mPlayTimer.elapsed()) / 1000.0, 'f', 1));
    }
    mTickTimer.stop();
    mMcconfTimer.stop();
    // Cut before the stop command, so that its reply no longer reaches this player.
    dropConnections();
    mExportPath.clear();
    if (mKelb && mKelb->isPortConnected() && mStarted) {
        mKelb->commands()->audioStream(3);
    }
    // Cleared before finished is emitted, so a receiver that starts the next file there finds the
    // player idle.
    setPlaying(false);
    // A run stopped before its data was out has no end count and reports the latest one.
    emit finished(mEndUnderruns >= 0 ? mEndUnderruns : mLastUnderruns);
}

void AudioPlayer::fail(const QString &message)
{
    mTickTimer.stop();
    mMcconfTimer.stop();
    dropConnections();
    mExportPath.clear();
    // The timers of this request end with it; a later one starts its own.
    mLastReplyTimer.invalidate();
    setPlaying(false);
    emit error(message);
    // Follows the error, so that a caller waiting for finished is released on failure too.
    emit finished(mLastUnderruns);
}

void AudioPlayer::stop()
{
    // Sent whenever the board is connected, even with no playback here; the signals of
    // finishPlayback follow for a running one.
    if (mKelb && mKelb->isPortConnected()) {
        mKelb->commands()->audioStream(3);
    }
    if (mPlaying) {
        finishPlayback();
    }
}
