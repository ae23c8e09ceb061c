#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QObject>

class QTimer;

// Frames payloads for a byte-stream link (start byte, length, payload,
// CRC-16/XMODEM, end byte) and reassembles checked payloads from received
// bytes, re-synchronising one byte at a time after garbage or a bad frame.
// A frame that has not completed within the time its link allows is given up
// and searched again from its second byte: a stray start byte with a large
// length would otherwise swallow every later frame of the link.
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

    // How long a begun frame may take: baseMs, plus twice the time its bytes
    // take at bytesPerSecond when the link has a known rate (0: none). A
    // baseMs of 0 waits for ever.
    void setFrameTimeLimit(int baseMs, qint64 bytesPerSecond = 0);
    int frameTimeLimitMs() const;

    static unsigned short crc16(const unsigned char *data, unsigned int len);

    static constexpr int kMaxPacketLen = 10000;
    static constexpr int kBufferLen = kMaxPacketLen + 8;
    static constexpr int kDefaultFrameTimeMs = 1000;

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
    // Called as a frame candidate begins, continues or ends.
    void noteCandidate(bool begun);
    void giveUpStale();
    bool candidateStale() const;

    quint32 mRxReadPtr = 0;
    quint32 mRxWritePtr = 0;
    int mBytesLeft = 0;
    const int mMaxPacketLen = kMaxPacketLen;
    const int mBufferLen = kBufferLen;
    quint8 *mRxBuffer = nullptr;
    int mFrameBaseMs = kDefaultFrameTimeMs;
    qint64 mLinkBytesPerSecond = 0;
    // Runs from the first byte of the frame candidate that is buffered.
    QElapsedTimer mCandidateAge;
    QTimer *mStaleTimer = nullptr;
    // Payloads of the current chunk are the first mCollectedCount entries;
    // the rest keep their capacity for later chunks.
    QList<QByteArray> mCollected;
    qsizetype mCollectedCount = 0;
};
