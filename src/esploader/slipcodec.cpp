#include "slipcodec.h"

namespace {
constexpr char kEnd = char(0xC0);
constexpr char kEsc = char(0xDB);
constexpr char kEscEnd = char(0xDC);
constexpr char kEscEsc = char(0xDD);
}

QByteArray SlipCodec::encode(const QByteArray &payload)
{
    QByteArray out;
    out.reserve(payload.size() + payload.size() / 16 + 2);
    out.append(kEnd);
    for (char c : payload) {
        if (c == kEnd) {
            out.append(kEsc);
            out.append(kEscEnd);
        } else if (c == kEsc) {
            out.append(kEsc);
            out.append(kEscEsc);
        } else {
            out.append(c);
        }
    }
    out.append(kEnd);
    return out;
}

SlipCodec::SlipCodec(int maxFrame)
    : mMaxFrame(maxFrame)
{
}

void SlipCodec::reset()
{
    mBuffer.clear();
    mInFrame = false;
    mEscape = false;
    mOverflow = false;
}

bool SlipCodec::feed(char byte)
{
    if (byte == kEnd) {
        // An end byte both closes a frame and may open the next one; empty
        // frames between two end bytes are not frames.
        const bool complete = mInFrame && !mBuffer.isEmpty() && !mOverflow && !mEscape;
        if (mInFrame && (mOverflow || mEscape)) {
            mDropped++;
        }
        if (complete) {
            mFrame = mBuffer;
        }
        mBuffer.clear();
        mInFrame = true;
        mEscape = false;
        mOverflow = false;
        return complete;
    }
    if (!mInFrame || mOverflow) {
        return false;
    }
    char c = byte;
    if (mEscape) {
        mEscape = false;
        if (byte == kEscEnd) {
            c = kEnd;
        } else if (byte == kEscEsc) {
            c = kEsc;
        } else {
            // A broken escape spoils the frame.
            mOverflow = true;
            return false;
        }
    } else if (byte == kEsc) {
        mEscape = true;
        return false;
    }
    if (mBuffer.size() >= mMaxFrame) {
        mOverflow = true;
        mBuffer.clear();
        return false;
    }
    mBuffer.append(c);
    return false;
}

QList<QByteArray> SlipCodec::decodeAll(const QByteArray &bytes)
{
    QList<QByteArray> frames;
    for (char c : bytes) {
        if (feed(c)) {
            frames.append(mFrame);
        }
    }
    return frames;
}
