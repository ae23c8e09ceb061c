#include "framewatch.h"

#include "packet.h"

#include <cstring>

namespace {

constexpr quint64 kEveryByte = ~quint64(0) / 255;

// Whether one of the eight bytes of word is a start byte (2, 3 or 4): bytes
// out of step are passed over eight at a time, as a stream of them would
// otherwise cost more than forwarding it.
inline bool holdsStartByte(quint64 word)
{
    constexpr quint64 above = 1;
    constexpr quint64 below = 5;
    const quint64 low = word & (kEveryByte * 127);
    return ((kEveryByte * (127 + below) - low) & ~word & (low + kEveryByte * (127 - above)) & (kEveryByte * 128)) != 0;
}

}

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
            quint64 words[4];
            while (end - at >= qsizetype(sizeof words)) {
                std::memcpy(words, at, sizeof words);
                if (holdsStartByte(words[0]) || holdsStartByte(words[1]) || holdsStartByte(words[2])
                    || holdsStartByte(words[3])) {
                    break;
                }
                at += sizeof words;
            }
            quint64 word = 0;
            while (end - at >= 8) {
                std::memcpy(&word, at, sizeof word);
                if (holdsStartByte(word)) {
                    break;
                }
                at += 8;
            }
            if (at == end) {
                break;
            }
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
