#pragma once

#include "fakeboard.h"

#include <QtCore/QHash>
#include <QtCore/QSize>

// A camera board on loopback TCP for tests, built on FakeBoard: it answers
// the firmware request, and picture and chunk requests (command 168) from
// JPEGs made with QImage when first asked for, cut into a first piece and
// 480-byte chunks. Sizes: qqvga, qvga, hvga, vga; any other name is refused
// with status 4.
//
// Scripts for the failures a feed must live through: a status for the next
// picture requests (busy 7, replaced 9, any code), a size refused for good,
// chunks left unanswered once, chunk replies with a wrong frame id, a JPEG
// cut short, silence and closing the connection.
//
//     FakeCamera camera;
//     QVERIFY(camera.listen());
//     camera.queueStatus(7);       // the first picture request finds it busy
//     camera.dropChunkOnce(2);     // the first ask for chunk 2 goes unanswered
class FakeCamera : public QObject
{
    Q_OBJECT

public:
    static constexpr int kChunkLen = 480;

    explicit FakeCamera(QObject *parent = nullptr);

    bool listen() { return mBoard.listen(); }
    quint16 port() const { return mBoard.port(); }
    FakeBoard &board() { return mBoard; }

    // The JPEG the camera sends for a size name (empty for an unknown one).
    QByteArray jpeg(const QString &sizeName);
    static QSize pixelSize(const QString &sizeName);

    void setFirstPieceLen(int len) { mFirstPieceLen = len; }
    void setAgeMs(int ms) { mAgeMs = ms; }
    // Answers each of the next picture requests with these statuses, one each.
    void queueStatus(int status) { mQueuedStatus.append(status); }
    // Answers every picture request for this size with this status.
    void setSizeStatus(const QString &sizeName, int status) { mSizeStatus.insert(sizeName, status); }
    // Leaves the first request for this chunk unanswered.
    void dropChunkOnce(int index) { mDropOnce.append(index); }
    // Chunk replies carry another frame id than the picture's.
    void setWrongChunkFrameId(bool on) { mWrongFrameId = on; }
    // Sends the JPEG without its last bytes, announcing the shorter size.
    void setTruncateBy(int bytes) { mTruncateBy = bytes; }
    // Answers no camera request at all.
    void setSilent(bool on) { mSilent = on; }
    // Closes the connection instead of answering the next camera request.
    void closeOnNextRequest() { mCloseNext = true; }

    int pictureRequests() const { return mPictureRequests; }
    int chunkRequests() const { return mChunkRequests; }
    int stopRequests() const { return mStopRequests; }
    QList<quint32> chunkOffsetsAsked() const { return mChunkOffsets; }
    QList<QByteArray> pictureRequestPayloads() const { return mPictureRequestPayloads; }
    quint32 lastFrameId() const { return mFrameId; }

    // The camera's answers to one request payload, for a test that carries
    // the camera behind another board.
    QList<FakeBoard::Reply> answer(const QByteArray &request);

signals:
    void pictureRequested();
    void stopRequested();

private:
    QByteArray pictureFor(const QString &sizeName);

    FakeBoard mBoard;
    QHash<QString, QByteArray> mJpegs;
    QHash<QString, int> mSizeStatus;
    QList<int> mQueuedStatus;
    QList<int> mDropOnce;
    QByteArray mCurrent;
    quint32 mFrameId = 0;
    int mFirstPieceLen = 100;
    int mAgeMs = 20;
    int mTruncateBy = 0;
    bool mWrongFrameId = false;
    bool mSilent = false;
    bool mCloseNext = false;
    int mPictureRequests = 0;
    int mChunkRequests = 0;
    int mStopRequests = 0;
    QList<quint32> mChunkOffsets;
    QList<QByteArray> mPictureRequestPayloads;
};
