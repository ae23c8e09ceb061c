#include "packet.h"

#include <cstring>

namespace {

constexpr unsigned short makeCrcEntry(int index)
{
    unsigned short crc = static_cast<unsigned short>(index << 8);
    for (int bit = 0; bit < 8; bit++) {
        crc = (crc & 0x8000) ? static_cast<unsigned short>((crc << 1) ^ 0x1021) : static_cast<unsigned short>(crc << 1);
    }
    return crc;
}

struct CrcTable
{
    unsigned short v[256];
    constexpr CrcTable()
        : v()
    {
        for (int i = 0; i < 256; i++) {
            v[i] = makeCrcEntry(i);
        }
    }
};

constexpr CrcTable kCrcTable;

}

Packet::Packet(QObject *parent)
    : QObject(parent)
    , mRxBuffer(new quint8[kBufferLen])
{
}

Packet::~Packet()
{
    delete[] mRxBuffer;
}

unsigned short Packet::crc16(const unsigned char *data, unsigned int len)
{
    unsigned short crc = 0;
    for (unsigned int i = 0; i < len; i++) {
        crc = static_cast<unsigned short>(kCrcTable.v[((crc >> 8) ^ data[i]) & 0xFF] ^ (crc << 8));
    }
    return crc;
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

void Packet::processData(QByteArray data)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(data.constData());
    const qsizetype count = data.size();

    for (qsizetype i = 0; i < count; i++) {
        const quint32 buffered = mRxWritePtr - mRxReadPtr;

        if (buffered >= quint32(mBufferLen)) {
            // Full without a frame: start over from this byte.
            mRxReadPtr = 0;
            mRxWritePtr = 1;
            mBytesLeft = 0;
            mRxBuffer[0] = bytes[i];
            continue;
        }

        if (mRxWritePtr >= quint32(mBufferLen)) {
            std::memmove(mRxBuffer, mRxBuffer + mRxReadPtr, buffered);
            mRxReadPtr = 0;
            mRxWritePtr = buffered;
        }

        mRxBuffer[mRxWritePtr++] = bytes[i];

        if (mBytesLeft > 1) {
            mBytesLeft--;
            continue;
        }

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

    if (mCollected.isEmpty()) {
        return;
    }

    // A receiver may feed this object again from its slot; hand out a list
    // that no nested call can change.
    QList<QByteArray> collected;
    collected.swap(mCollected);
    for (QByteArray &payload : collected) {
        emit packetReceived(payload);
    }
}

Packet::TestResult Packet::tryDecode(int &frameLen)
{
    const quint8 *buf = mRxBuffer + mRxReadPtr;
    const int len = int(mRxWritePtr - mRxReadPtr);

    mBytesLeft = 0;

    if (len == 0) {
        mBytesLeft = 1;
        return TestResult::NeedMore;
    }

    const int start = buf[0];
    if (start < 2 || start > 4) {
        return TestResult::Reject;
    }

    if (len < start) {
        mBytesLeft = start - len;
        return TestResult::NeedMore;
    }

    int dataLen = 0;
    switch (start) {
    case 2:
        dataLen = buf[1];
        if (dataLen < 1) {
            return TestResult::Reject;
        }
        break;
    case 3:
        dataLen = (buf[1] << 8) | buf[2];
        if (dataLen < 255) {
            return TestResult::Reject;
        }
        break;
    default:
        dataLen = (buf[1] << 16) | (buf[2] << 8) | buf[3];
        if (dataLen < 65535) {
            return TestResult::Reject;
        }
        break;
    }

    if (dataLen > mMaxPacketLen) {
        return TestResult::Reject;
    }

    const int total = start + dataLen + 3;
    if (len < total) {
        mBytesLeft = total - len;
        return TestResult::NeedMore;
    }

    if (buf[total - 1] != 3) {
        return TestResult::Reject;
    }

    const unsigned short crcCalc = crc16(buf + start, uint(dataLen));
    const unsigned short crcRx = static_cast<unsigned short>((buf[start + dataLen] << 8) | buf[start + dataLen + 1]);
    if (crcCalc != crcRx) {
        return TestResult::Reject;
    }

    mCollected.append(QByteArray(reinterpret_cast<const char *>(buf + start), dataLen));
    frameLen = total;
    return TestResult::Frame;
}
