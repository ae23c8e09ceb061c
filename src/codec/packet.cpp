#include "packet.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QTimer>

#include <algorithm>
#include <cstring>

namespace {

// Payload arrays kept for the next chunk: enough for a chunk full of the
// smallest frames (a 4 KB read holds some 270), bounded in bytes so that a
// burst of large frames does not stay pinned.
constexpr qsizetype kPacketKeptPayloads = 1024;
constexpr qsizetype kPacketKeptBytes = 256 * 1024;

constexpr unsigned short makeCrcEntry(int index)
{
    unsigned short crc = static_cast<unsigned short>(index << 8);
    for (int bit = 0; bit < 8; bit++) {
        crc = (crc & 0x8000) ? static_cast<unsigned short>((crc << 1) ^ 0x1021) : static_cast<unsigned short>(crc << 1);
    }
    return crc;
}

// Eight tables: t[k][b] is the checksum of byte b followed by k zero bytes,
// so eight bytes at a time cost eight independent look-ups instead of a
// chain of eight dependent ones.
struct CrcTables
{
    unsigned short t[8][256];
    constexpr CrcTables()
        : t()
    {
        for (int i = 0; i < 256; i++) {
            t[0][i] = makeCrcEntry(i);
        }
        for (int k = 1; k < 8; k++) {
            for (int i = 0; i < 256; i++) {
                const unsigned short prev = t[k - 1][i];
                t[k][i] = static_cast<unsigned short>(t[0][prev >> 8] ^ (prev << 8));
            }
        }
    }
};

constexpr CrcTables kCrc;

// The decoder checks every frame with this, inlined: for the smallest frames
// the call itself would cost as much as the sum.
inline unsigned short packetCrc16(const unsigned char *data, unsigned int len)
{
    const auto &t = kCrc.t;
    unsigned int crc = 0;
    for (; len >= 8; len -= 8, data += 8) {
        crc = t[7][(crc >> 8) ^ data[0]] ^ t[6][(crc & 0xFF) ^ data[1]] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]]
            ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    }
    for (; len > 0; len--, data++) {
        crc = t[0][((crc >> 8) ^ *data) & 0xFF] ^ ((crc << 8) & 0xFFFF);
    }
    return static_cast<unsigned short>(crc);
}

enum class PacketScan {
    NeedMore,
    Reject,
    Frame
};

// Judges the candidate frame at the start of buf (len bytes). NeedMore sets
// bytesLeft to how many more bytes it takes at least; Frame gives the
// frame's length and where its payload lies.
[[gnu::always_inline]] inline PacketScan packetScan(const quint8 *buf, int len, int maxPacketLen, int &frameLen,
                                                    int &bytesLeft, int &payloadAt, int &payloadLen)
{
    bytesLeft = 0;

    if (len == 0) {
        bytesLeft = 1;
        return PacketScan::NeedMore;
    }

    const int start = buf[0];
    if (start < 2 || start > 4) {
        return PacketScan::Reject;
    }

    if (len < start) {
        bytesLeft = start - len;
        return PacketScan::NeedMore;
    }

    int dataLen = 0;
    switch (start) {
    case 2:
        dataLen = buf[1];
        if (dataLen < 1) {
            return PacketScan::Reject;
        }
        break;
    case 3:
        dataLen = (buf[1] << 8) | buf[2];
        if (dataLen < 255) {
            return PacketScan::Reject;
        }
        break;
    default:
        dataLen = (buf[1] << 16) | (buf[2] << 8) | buf[3];
        if (dataLen < 65535) {
            return PacketScan::Reject;
        }
        break;
    }

    if (dataLen > maxPacketLen) {
        return PacketScan::Reject;
    }

    const int total = start + dataLen + 3;
    if (len < total) {
        bytesLeft = total - len;
        return PacketScan::NeedMore;
    }

    if (buf[total - 1] != 3) {
        return PacketScan::Reject;
    }

    const unsigned short crcCalc = packetCrc16(buf + start, uint(dataLen));
    const unsigned short crcRx = static_cast<unsigned short>((buf[start + dataLen] << 8) | buf[start + dataLen + 1]);
    if (crcCalc != crcRx) {
        return PacketScan::Reject;
    }

    frameLen = total;
    payloadAt = start;
    payloadLen = dataLen;
    return PacketScan::Frame;
}

}

Packet::Packet(QObject *parent)
    : QObject(parent)
    , mRxBuffer(new quint8[kBufferLen])
{
    mMonotonic.start();
}

Packet::~Packet()
{
    delete[] mRxBuffer;
}

unsigned short Packet::crc16(const unsigned char *data, unsigned int len)
{
    return packetCrc16(data, len);
}

void Packet::sendPacket(const QByteArray &data)
{
    const qsizetype len = data.size();
    if (len == 0 || len > mMaxPacketLen) {
        return;
    }

    QByteArray frame;
    frame.reserve(len + 7);

    if (len <= 255) {
        frame.append(char(2));
        frame.append(char(len));
    } else if (len <= 65535) {
        frame.append(char(3));
        frame.append(char(len >> 8));
        frame.append(char(len & 0xFF));
    } else {
        frame.append(char(4));
        frame.append(char((len >> 16) & 0xFF));
        frame.append(char((len >> 8) & 0xFF));
        frame.append(char(len & 0xFF));
    }

    const unsigned short crc = crc16(reinterpret_cast<const unsigned char *>(data.constData()), uint(len));
    frame.append(data);
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xFF));
    frame.append(char(3));

    emit dataToSend(frame);
}

void Packet::resetState()
{
    mRxReadPtr = 0;
    mRxWritePtr = 0;
    mBytesLeft = 0;
}

void Packet::setGapTime(int ms)
{
    mGapMs = std::max(ms, 0);
}

void Packet::setClock(Clock clock)
{
    mClock = std::move(clock);
}

qint64 Packet::now() const
{
    return mClock ? mClock() : mMonotonic.elapsed();
}

bool Packet::gapPassed() const
{
    return mGapMs > 0 && now() - mLastReadAt >= mGapMs;
}

void Packet::setBeforeGiveUp(std::function<void()> pull)
{
    mBeforeGiveUp = std::move(pull);
}

void Packet::checkGap()
{
    if (!holding()) {
        return;
    }
    if (gapPassed() && mBeforeGiveUp && !mPulling) {
        mPulling = true;
        mBeforeGiveUp();
        mPulling = false;
        if (!holding()) {
            return;
        }
    }
    if (gapPassed()) {
        giveUpHeld();
        deliverCollected();
        return;
    }
    if (mGapTimer && mGapMs > 0) {
        mGapTimer->start(int(std::clamp<qint64>(mLastReadAt + mGapMs - now(), 0, mGapMs)) + 1);
    }
}

void Packet::armGapTimer()
{
    if (mGapMs == 0) {
        return;
    }
    if (!mGapTimer) {
        mGapTimer = new QTimer(this);
        mGapTimer->setSingleShot(true);
        connect(mGapTimer, &QTimer::timeout, this, &Packet::checkGap);
    }
    // One timer for all reads: a link that leaves a half frame at the end of
    // every read does not restart one per read; when it fires it looks at
    // the time of the last read.
    if (!mGapTimer->isActive()) {
        mGapTimer->start(mGapMs + 1);
    }
}

void Packet::giveUpHeld()
{
    // Every candidate among the held bytes waits for bytes that stopped
    // coming: each is given up in turn and the bytes after its start byte are
    // searched again, so whole frames a false start held back come out now.
    while (holding()) {
        mRxReadPtr++;
        mBytesLeft = 0;
        decodeBuffered();
    }
    mBytesLeft = 0;
}

void Packet::decodeBuffered()
{
    for (;;) {
        int frameLen = 0;
        const TestResult res = tryDecode(frameLen);
        if (res == TestResult::NeedMore) {
            break;
        }
        mRxReadPtr += res == TestResult::Reject ? 1 : quint32(frameLen);
    }

    if (mRxReadPtr == mRxWritePtr) {
        mRxReadPtr = 0;
        mRxWritePtr = 0;
    }
}

void Packet::processData(QByteArray data)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(data.constData());
    qsizetype left = data.size();
    if (left == 0) {
        return;
    }

    // Bytes that stopped for the gap time before this read came (the timer
    // had no turn yet) are not joined to it. The clock is read once a read:
    // the read's own decoding takes no time worth telling apart.
    qint64 readAt = -1;
    if (holding()) {
        readAt = now();
        // Unless this read completes the frame held: its checksum then
        // judges it, and a program that was kept from reading for a while
        // does not lose a frame whose bytes came in time.
        const bool completes = mBytesLeft > 0 && left >= mBytesLeft;
        if (mGapMs > 0 && readAt - mLastReadAt >= mGapMs && !completes) {
            giveUpHeld();
        }
    }

    // Frames are decoded where they arrived; only an unfinished one is
    // buffered, and the buffer takes no more of the next read than that
    // frame lacks. Copying whole reads into the buffer cost as much as the
    // checksum itself.
    while (left > 0) {
        if (mRxReadPtr == mRxWritePtr) {
            qsizetype at = 0;
            for (;;) {
                int frameLen = 0;
                int payloadAt = 0;
                int payloadLen = 0;
                const PacketScan res = packetScan(bytes + at, int(std::min<qsizetype>(left - at, kBufferLen)),
                                                  mMaxPacketLen, frameLen, mBytesLeft, payloadAt, payloadLen);
                if (res == PacketScan::NeedMore) {
                    break;
                }
                if (res == PacketScan::Reject) {
                    at++;
                    continue;
                }
                collect(bytes + at + payloadAt, payloadLen);
                at += frameLen;
            }
            // An unfinished frame is shorter than the buffer, and how many
            // bytes it still lacks is already known.
            const qsizetype rest = left - at;
            std::memcpy(mRxBuffer, bytes + at, size_t(rest));
            mRxReadPtr = 0;
            mRxWritePtr = quint32(rest);
            break;
        }

        const quint32 buffered = mRxWritePtr - mRxReadPtr;
        if (buffered >= quint32(mBufferLen)) {
            // Full without a frame: start over from this byte.
            mRxReadPtr = 0;
            mRxWritePtr = 1;
            mBytesLeft = 0;
            mRxBuffer[0] = *bytes++;
            left--;
            continue;
        }
        const qsizetype need = std::max(mBytesLeft, 1);
        if (mRxWritePtr + quint32(need) > quint32(mBufferLen)) {
            std::memmove(mRxBuffer, mRxBuffer + mRxReadPtr, buffered);
            mRxReadPtr = 0;
            mRxWritePtr = buffered;
        }
        const qsizetype run = std::min<qsizetype>({left, need, qsizetype(quint32(mBufferLen) - mRxWritePtr)});
        std::memcpy(mRxBuffer + mRxWritePtr, bytes, size_t(run));
        mRxWritePtr += quint32(run);
        bytes += run;
        left -= run;

        if (mBytesLeft > run) {
            // The candidate frame cannot be complete yet.
            mBytesLeft -= int(run);
            continue;
        }

        decodeBuffered();
    }

    // Every read restarts the wait, also one that ends inside a frame: a
    // frame is given up only when its bytes stop, never for taking long.
    if (holding()) {
        mLastReadAt = readAt >= 0 ? readAt : now();
        armGapTimer();
    }
    deliverCollected();
}

void Packet::deliverCollected()
{
    if (mCollectedCount == 0) {
        return;
    }

    // A receiver may feed this object again from its slot; hand out a list
    // that no nested call can change, holding this read's payloads only.
    QList<QByteArray> collected;
    collected.swap(mCollected);
    const qsizetype count = mCollectedCount;
    mCollectedCount = 0;
    QList<QByteArray> spare;
    if (collected.size() > count) {
        spare.reserve(collected.size() - count);
        for (qsizetype i = count; i < collected.size(); i++) {
            spare.append(std::move(collected[i]));
        }
        collected.resize(count);
    }

    static const QMetaMethod batchSignal = QMetaMethod::fromSignal(&Packet::packetsReceived);
    static const QMetaMethod singleSignal = QMetaMethod::fromSignal(&Packet::packetReceived);
    if (isSignalConnected(batchSignal)) {
        emit packetsReceived(collected);
    }
    // Asked once per read: even an emission nobody listens to costs about as
    // much as decoding a small frame.
    if (isSignalConnected(singleSignal)) {
        for (qsizetype i = 0; i < count; i++) {
            emit packetReceived(collected[i]);
        }
    }
    // Keep the payload arrays for the next chunk unless a nested call has
    // set up its own; what is kept stays within its bounds.
    if (mCollected.isEmpty()) {
        for (QByteArray &array : spare) {
            collected.append(std::move(array));
        }
        qsizetype keep = 0;
        qsizetype bytes = 0;
        while (keep < collected.size() && keep < kPacketKeptPayloads) {
            bytes += collected.at(keep).capacity();
            if (bytes > kPacketKeptBytes) {
                break;
            }
            keep++;
        }
        collected.resize(keep);
        mCollected.swap(collected);
    }
}

void Packet::collect(const quint8 *payload, int len)
{
    if (mCollectedCount == mCollected.size()) {
        mCollected.append(QByteArray());
    }
    QByteArray &slot = mCollected[mCollectedCount++];
    // A receiver that kept an earlier payload shares its array: that one
    // stays untouched and this slot gets a fresh one.
    if (!slot.isDetached()) {
        slot = QByteArray();
    }
    // Replies of one kind come in one size: most reads need no resize.
    if (slot.size() != len) {
        slot.resize(len);
    }
    std::memcpy(slot.data(), payload, size_t(len));
}

Packet::TestResult Packet::tryDecode(int &frameLen)
{
    int payloadAt = 0;
    int payloadLen = 0;
    const PacketScan res = packetScan(mRxBuffer + mRxReadPtr, int(mRxWritePtr - mRxReadPtr), mMaxPacketLen, frameLen,
                                      mBytesLeft, payloadAt, payloadLen);
    if (res == PacketScan::Frame) {
        collect(mRxBuffer + mRxReadPtr + payloadAt, payloadLen);
        return TestResult::Frame;
    }
    return res == PacketScan::Reject ? TestResult::Reject : TestResult::NeedMore;
}
