#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QObject>

#include <functional>

class QTimer;

// Frames payloads for a byte-stream link (start byte, length, payload,
// CRC-16/XMODEM, end byte) and reassembles checked payloads from received
// bytes, re-synchronising one byte at a time after garbage or a bad frame.
// A frame is judged by its bytes: one whose bytes keep coming is kept however
// slow its link. Only when the bytes stop for the link's gap time is the
// held candidate given up and the bytes behind its start byte searched again,
// so a stray start byte with a large length costs one gap, not the frames it
// would otherwise swallow. A read that comes after the gap (the program was
// busy) is first joined to what is held: a frame whose bytes came in time is
// not lost for the program's own delay.
class Packet : public QObject
{
    Q_OBJECT

public:
    explicit Packet(QObject *parent = nullptr);
    ~Packet() override;

    void sendPacket(const QByteArray &data);
    // Forgets whatever is buffered, so a half frame of an earlier connection
    // never joins the bytes of the next one.
    void resetState();

    // How long the bytes of a begun frame may stop before it is given up; 0
    // waits for ever.
    void setGapTime(int ms);
    // Milliseconds on a clock that never goes back; tests drive their own.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);
    // Called before what is held is given up for its gap: a program that had
    // no turn for a while reads what its links already hold, so bytes that
    // came in time are not judged late for its own delay.
    void setBeforeGiveUp(std::function<void()> pull);
    // Gives up what is held once its bytes have stopped for the gap time.
    // The object's own timer calls it; a test that moves its clock calls it
    // where that timer would have fired.
    void checkGap();
    // For waits judged by the board's bytes rather than a fixed time: a
    // frame has begun and its bytes have not stopped for the gap.
    bool receiving() const { return holding() && !gapPassed(); }

    static unsigned short crc16(const unsigned char *data, unsigned int len);
    // The bytes a payload of len bytes takes on the wire.
    static constexpr qsizetype frameLength(qsizetype len) { return len + (len <= 255 ? 5 : len <= 65535 ? 6 : 7); }

    static constexpr int kMaxPacketLen = 10000;
    static constexpr int kBufferLen = kMaxPacketLen + 8;
    static constexpr int kDefaultGapMs = 1000;

signals:
    void dataToSend(QByteArray &data);
    // The payloads one read completed, in order, in one call: a read full of
    // small frames would otherwise cost a call per frame.
    void packetsReceived(const QList<QByteArray> &packets);
    // The same payloads one at a time, after the batch.
    void packetReceived(QByteArray &packet);

public slots:
    void processData(QByteArray data);

private:
    enum class TestResult {
        NeedMore,
        Reject,
        Frame
    };
    TestResult tryDecode(int &frameLen);
    void collect(const quint8 *payload, int len);
    void decodeBuffered();
    void deliverCollected();
    bool holding() const { return mRxReadPtr != mRxWritePtr; }
    qint64 now() const;
    bool gapPassed() const;
    // Judges the candidates held before the gap passed (those starting before
    // mStaleEnd), once the links have been read; bytesCame says whether a
    // read came after the gap.
    void settleHeld(bool bytesCame);
    quint32 wholeFrameBehind() const;
    bool holdsStale() const { return holding() && mRxReadPtr < mStaleEnd; }
    void armGapTimer();

    quint32 mRxReadPtr = 0;
    quint32 mRxWritePtr = 0;
    int mBytesLeft = 0;
    const int mMaxPacketLen = kMaxPacketLen;
    const int mBufferLen = kBufferLen;
    quint8 *mRxBuffer = nullptr;
    int mGapMs = kDefaultGapMs;
    Clock mClock;
    QElapsedTimer mMonotonic;
    // When the last read that left bytes held arrived.
    qint64 mLastReadAt = 0;
    QTimer *mGapTimer = nullptr;
    std::function<void()> mBeforeGiveUp;
    bool mPulling = false;
    // While the held bytes are judged: where the bytes held before the
    // judgement began end in the buffer.
    quint32 mStaleEnd = 0;
    // Reads that found bytes held, to tell whether a pull brought any.
    quint64 mReads = 0;
    // Payloads of the current chunk are the first mCollectedCount entries;
    // the rest keep their capacity for later chunks.
    QList<QByteArray> mCollected;
    qsizetype mCollectedCount = 0;
};
