#include "virtualkelb.h"

#include <QtCore/QTimer>

#include <cmath>

namespace {

enum AudioSub : quint8 {
    AudioStart = 0,
    AudioData = 1,
    AudioStatus = 2,
    AudioStop = 3,
};

} // namespace

bool VirtualKelb::answerAudio(KByteArray &vb, KByteArray &reply)
{
    if (!audioTimer) {
        audioTimer = new QTimer(this);
        audioTimer->setInterval(kAudioTickMs);
        audioTimer->setTimerType(Qt::CoarseTimer);
        connect(audioTimer, &QTimer::timeout, this, &VirtualKelb::audioTick);
    }

    const quint8 sub = vb.popFrontUint8();
    switch (sub) {
    case AudioStart: {
        const double rate = vb.popFrontFloat32();
        // A rate that is not a number would make every chunk fit at once.
        audioRate = std::isnan(rate) ? 0.0 : rate;
        audioQueue.clear();
        audioUnderruns = 0;
        audioHasPlayed = false;
        audioUnderrunCounted = false;
        audioBudget = 0.0;
        audioPlaying = true;
        audioClock.start();
        audioTimer->start();
        break;
    }
    case AudioData:
        if (audioPlaying && audioQueue.size() < kAudioQueueMax && !vb.isEmpty()) {
            audioQueue.append(vb);
        }
        break;
    case AudioStop:
        audioPlaying = false;
        audioQueue.clear();
        audioTimer->stop();
        break;
    default:
        break;
    }

    const int queued = int(audioQueue.size());
    reply.appendUint8(sub);
    reply.appendUint8(quint8(kAudioQueueMax - queued));
    reply.appendUint8(quint8(queued > 0 ? queued - 1 : 0));
    reply.appendUint16(quint16(audioUnderruns & 0xFFFF));
    reply.appendUint8(audioPlaying ? 1 : 0);
    reply.appendUint16(0); // dropped chunks are not counted
    return true;
}

void VirtualKelb::audioTick()
{
    // A late tick only brings more time: the average speed follows the rate
    // whatever the timer's jitter.
    const qint64 elapsedMs = audioClock.restart();
    audioBudget += double(elapsedMs) / 1000.0 * audioRate;

    while (!audioQueue.isEmpty()) {
        const double size = double(audioQueue.first().size());
        if (size > audioBudget) {
            return;
        }
        audioBudget -= size;
        audioQueue.removeFirst();
        audioHasPlayed = true;
        audioUnderrunCounted = false;
    }

    if (audioHasPlayed && !audioUnderrunCounted) {
        audioUnderruns++;
        audioUnderrunCounted = true;
    }
    // No playing time is saved up while there is nothing to play.
    audioBudget = 0.0;
}
