#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

// Follows the frames of the controller protocol in a byte stream that passes
// by, without holding or changing any of it, and tells when a whole frame
// has gone past: what a hub counts as a peer doing something, where a byte
// now and then would count for nothing.
class FrameWatch
{
public:
    // Bytes of a frame come close together on any working link; a frame
    // whose bytes are spread over longer than this is a trickle.
    static constexpr qint64 kDefaultSpanMs = 30000;

    explicit FrameWatch(qint64 spanMs = kDefaultSpanMs);

    // Takes the next bytes of the stream, seen at nowMs of a steady clock.
    // True when a frame ended among them that began no longer than the span
    // before.
    bool feed(const QByteArray &bytes, qint64 nowMs);
    // Forgets a frame begun, for a stream that starts over.
    void reset();
    void setSpan(qint64 spanMs) { mSpanMs = spanMs; }

private:
    enum class State {
        Hunt,
        Length,
        Body,
        End
    };

    qint64 mSpanMs;
    State mState = State::Hunt;
    int mLengthBytesLeft = 0;
    int mStartByte = 0;
    qint64 mLength = 0;
    qint64 mBodyLeft = 0;
    qint64 mStartedMs = 0;
};
