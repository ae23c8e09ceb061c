#include "framewatch.h"

#include "packet.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

#if !(defined(__SSE2__) || defined(_M_X64))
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
#endif

inline bool isStartByte(quint8 c)
{
    return c >= 2 && c <= 4;
}

// How many of the next at most limit bytes hold no start byte.
qsizetype runWithoutStart(const quint8 *at, qsizetype limit)
{
    qsizetype run = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen bytes a compare: a word at a time, this scan took a tenth of a
    // busy hub's time. A byte is a start byte when it less 2 is at most 2,
    // counted without sign.
    const __m128i two = _mm_set1_epi8(2);
    const auto starts = [&two](const quint8 *p) {
        const __m128i off = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), two);
        return _mm_cmpeq_epi8(_mm_min_epu8(off, two), off);
    };
    while (limit - run >= 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(starts(at + run), starts(at + run + 16)),
                                         _mm_or_si128(starts(at + run + 32), starts(at + run + 48)));
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
        run += 64;
    }
    while (limit - run >= 16 && _mm_movemask_epi8(starts(at + run)) == 0) {
        run += 16;
    }
    while (run < limit && !isStartByte(at[run])) {
        run++;
    }
    return run;
#else
    quint64 words[4];
    while (limit - run >= qsizetype(sizeof words)) {
        std::memcpy(words, at + run, sizeof words);
        if (holdsStartByte(words[0]) || holdsStartByte(words[1]) || holdsStartByte(words[2])
            || holdsStartByte(words[3])) {
            break;
        }
        run += sizeof words;
    }
    quint64 word = 0;
    while (limit - run >= qsizetype(sizeof word)) {
        std::memcpy(&word, at + run, sizeof word);
        if (holdsStartByte(word)) {
            break;
        }
        run += sizeof word;
    }
    while (run < limit && !isStartByte(at[run])) {
        run++;
    }
    return run;
#endif
}

}

FrameWatch::FrameWatch(qint64 spanMs)
    : mSpanMs(spanMs)
{
}

void FrameWatch::reset()
{
    mHeaders.clear();
    mOpen.clear();
}

void FrameWatch::earn(qsizetype bytes)
{
    const qint64 earning = qint64(mEarning) + bytes;
    mCredits = int(qMin<qint64>(kMaxCredits, mCredits + earning / kBytesPerCredit));
    mEarning = int(earning % kBytesPerCredit);
}

void FrameWatch::open(qint64 endAt, qint64 startedMs)
{
    if (int(mOpen.size()) >= kMaxOpenFrames) {
        return;
    }
    mOpen.push_back(OpenFrame{endAt, startedMs});
    std::push_heap(mOpen.begin(), mOpen.end(), endsLater);
}

bool FrameWatch::feed(const QByteArray &bytes, qint64 nowMs)
{
    // The checksum is left to the receiver: a peer that wants to hold a
    // place can make a right one as easily as a wrong one, so only the shape
    // and the pace of a frame tell anything here. Like the receiver, which
    // tries again one byte after a start that was no frame, the watch
    // follows every start byte it has credit for as a frame of its own until
    // its end byte is due: a stray byte that looked like a start, or an end
    // byte taken for one, never hides the next real frame.
    earn(bytes.size());
    const auto popDue = [this]() {
        std::pop_heap(mOpen.begin(), mOpen.end(), endsLater);
        mOpen.pop_back();
    };
    // Frames whose end byte fell in bytes passed over unread.
    while (!mOpen.empty() && mOpen.front().endAt < mPos) {
        popDue();
    }
    bool ended = false;
    const auto *const begin = reinterpret_cast<const quint8 *>(bytes.constData());
    const quint8 *const end = begin + bytes.size();
    const quint8 *at = begin;
    while (at < end) {
        if (mHeaders.empty()) {
            qsizetype limit = end - at;
            if (!mOpen.empty()) {
                limit = qMin<qint64>(limit, mOpen.front().endAt - (mPos + (at - begin)));
            }
            // Without credit nothing can begin here: only the next end due
            // is worth a look.
            at += mCredits > 0 ? runWithoutStart(at, limit) : limit;
            if (at == end) {
                break;
            }
        }
        const qint64 pos = mPos + (at - begin);
        const quint8 c = *at++;

        for (auto header = mHeaders.begin(); header != mHeaders.end();) {
            header->length = (header->length << 8) | c;
            if (--header->bytesLeft > 0) {
                ++header;
                continue;
            }
            // The shortest length each start byte allows, as the receiver
            // checks it: anything else is not a frame.
            const qint64 length = header->length;
            const int start = header->startByte;
            const bool shaped = !((start == 2 && length < 1) || (start == 3 && length < 255)
                                  || (start == 4 && length < 65535) || length > Packet::kMaxPacketLen);
            if (shaped) {
                // Payload and checksum, then the end byte.
                open(pos + length + 3, header->startedMs);
            }
            header = mHeaders.erase(header);
        }

        while (!mOpen.empty() && mOpen.front().endAt <= pos) {
            if (mOpen.front().endAt == pos && c == 3 && nowMs - mOpen.front().startedMs <= mSpanMs) {
                ended = true;
            }
            popDue();
        }
        if (ended) {
            // One frame is all a caller asks of these bytes; the rest pass
            // unread, and what they would have begun is begun by the next.
            mHeaders.clear();
            break;
        }

        if (isStartByte(c) && mCredits > 0) {
            mCredits--;
            mFollowed++;
            mHeaders.push_back(Header{c - 1, c, 0, nowMs});
        }
    }
    mPos += bytes.size();
    return ended;
}
