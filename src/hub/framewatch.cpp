#include "framewatch.h"

#include "packet.h"

FrameWatch::FrameWatch(qint64 spanMs)
    : mSpanMs(spanMs)
{
}

void FrameWatch::reset()
{
    mState = State::Hunt;
}

bool FrameWatch::feed(const QByteArray &bytes, qint64 nowMs)
{
    // The checksum is left to the receiver: a peer that wants to hold a
    // place can make a right one as easily as a wrong one, so only the shape
    // and the pace of a frame tell anything here.
    bool ended = false;
    const auto *at = reinterpret_cast<const quint8 *>(bytes.constData());
    const quint8 *const end = at + bytes.size();
    while (at < end) {
        switch (mState) {
        case State::Hunt: {
            const quint8 c = *at++;
            if (c >= 2 && c <= 4) {
                mStartByte = c;
                mLengthBytesLeft = c - 1;
                mLength = 0;
                mStartedMs = nowMs;
                mState = State::Length;
            }
            break;
        }
        case State::Length:
            mLength = (mLength << 8) | *at++;
            if (--mLengthBytesLeft > 0) {
                break;
            }
            // The shortest length each start byte allows, as the receiver
            // checks it: anything else is not a frame.
            if ((mStartByte == 2 && mLength < 1) || (mStartByte == 3 && mLength < 255)
                || (mStartByte == 4 && mLength < 65535) || mLength > Packet::kMaxPacketLen) {
                mState = State::Hunt;
                break;
            }
            // Payload and checksum.
            mBodyLeft = mLength + 2;
            mState = State::Body;
            break;
        case State::Body: {
            const qint64 run = qMin<qint64>(mBodyLeft, end - at);
            at += run;
            mBodyLeft -= run;
            if (mBodyLeft == 0) {
                mState = State::End;
            }
            break;
        }
        case State::End:
            // After bytes out of step the watch may pass over a frame or two
            // before it is in step again; a working link sends none.
            if (*at++ == 3 && nowMs - mStartedMs <= mSpanMs) {
                ended = true;
            }
            mState = State::Hunt;
            break;
        }
    }
    return ended;
}
