/*
 * Plays the camera side of a picture transfer: a picture request makes the current JPEG and
 * returns its first piece, and chunk requests then read the rest by byte offset. Both work on
 * mCurrent and mFrameId, which a successful picture request replaces, so chunks of an earlier
 * picture are refused from then on. Requests are counted before the scripted failures are applied,
 * so a test can also count the ones that got no answer.
 */
#include "fakecamera.h"

#include "definitionsets.h"
#include "kelbtestenv.h"

#include <QtCore/QBuffer>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace {

constexpr quint8 kCamera = 168;

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void putU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

// Builds a 17-byte header followed by the first piece: command, kind 1, status, frame id (4
// bytes), total JPEG size (4), age (2) and two zero words. Numbers are big-endian, and an age
// above 65535 wraps.
QByteArray pictureReply(int status, quint32 frameId, quint32 total, int ageMs, const QByteArray &first)
{
    QByteArray out;
    out.append(char(kCamera));
    out.append(char(1));
    out.append(char(status));
    putU32(out, frameId);
    putU32(out, total);
    putU16(out, quint16(ageMs));
    putU16(out, 0);
    putU16(out, 0);
    out.append(first);
    return out;
}

// The header is 11 bytes here. It repeats the frame id and offset so that the receiver can match
// the piece to its request.
QByteArray chunkReply(int status, quint32 frameId, quint32 offset, const QByteArray &piece)
{
    QByteArray out;
    out.append(char(kCamera));
    out.append(char(2));
    out.append(char(status));
    putU32(out, frameId);
    putU32(out, offset);
    out.append(piece);
    return out;
}

}

FakeCamera::FakeCamera(QObject *parent)
    : QObject(parent)
{
    const QPair<int, int> fw = DefinitionSets::toolFwVersion();
    mBoard.setReply(COMM_GET_FW_VERSION, kelbtest::fwReply(fw.first, fw.second));
    mBoard.setHandler(kCamera, [this](const QByteArray &request) { return answer(request); });
}

QSize FakeCamera::pixelSize(const QString &sizeName)
{
    static const QHash<QString, QSize> sizes{
        {QStringLiteral("qqvga"), QSize(160, 120)},
        {QStringLiteral("qvga"), QSize(320, 240)},
        {QStringLiteral("hvga"), QSize(480, 320)},
        {QStringLiteral("vga"), QSize(640, 480)},
    };
    // An unknown name gives a default QSize, whose isEmpty() is true; jpeg and answer rely on that
    // to detect it.
    return sizes.value(sizeName);
}

QByteArray FakeCamera::jpeg(const QString &sizeName)
{
    // Each size is encoded once, so repeated pictures of one size have identical bytes and differ
    // only in frame id.
    if (mJpegs.contains(sizeName)) {
        return mJpegs.value(sizeName);
    }
    const QSize size = pixelSize(sizeName);
    if (size.isEmpty()) {
        return QByteArray();
    }
    // Left half red, right half blue, with a gradient so the JPEG is larger
    // than one piece at every size.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, Qt::red);
    g.setColorAt(1, Qt::darkRed);
    p.fillRect(0, 0, size.width() / 2, size.height(), g);
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
    for (int i = 0; i < size.width(); i += 7) {
        p.setPen(QColor::fromHsv((i * 3) % 360, 255, 255));
        p.drawLine(i, 0, size.width() - i, size.height());
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    mJpegs.insert(sizeName, bytes);
    return bytes;
}

QList<FakeBoard::Reply> FakeCamera::answer(const QByteArray &request)
{
    if (request.size() < 2 || quint8(request.at(0)) != kCamera) {
        return {};
    }
    const int kind = quint8(request.at(1));
    if (kind == 3) {
        mStopRequests++;
        emit stopRequested();
        return {};
    }
    if (kind == 1) {
        mPictureRequests++;
        mPictureRequestPayloads.append(request);
        emit pictureRequested();
    } else if (kind == 2) {
        mChunkRequests++;
    }
    if (mCloseNext) {
        mCloseNext = false;
        // Closing waits for the next event loop pass, because this code runs inside the board's
        // handling of a request from that same connection.
        QTimer::singleShot(0, &mBoard, [this]() { mBoard.disconnectClients(); });
        return {};
    }
    if (mSilent) {
        return {};
    }

    if (kind == 1) {
        // The size name starts at byte 7, so 8 bytes is the shortest request that can hold one.
        if (request.size() < 8) {
            return {};
        }
        const QString sizeName = QString::fromLatin1(request.mid(7)).section(QLatin1Char('\0'), 0, 0);
        // A queued status comes first, then the one set for the size, then 4 for an unknown name.
        // A queued 0 therefore lets one picture through for a size that is otherwise refused.
        int status = 0;
        if (!mQueuedStatus.isEmpty()) {
            status = mQueuedStatus.takeFirst();
        } else if (mSizeStatus.contains(sizeName)) {
            status = mSizeStatus.value(sizeName);
        } else if (pixelSize(sizeName).isEmpty()) {
            status = 4;
        }
        // A refusal leaves mFrameId and mCurrent alone, so chunks of the previous picture can
        // still be fetched.
        if (status != 0) {
            return {FakeBoard::Reply::payload(pictureReply(status, 0, 0, 0, QByteArray()))};
        }
        mFrameId++;
        mCurrent = jpeg(sizeName);
        if (mTruncateBy > 0) {
            // At least one byte of the JPEG is kept, however large mTruncateBy is.
            mCurrent.chop(qMin<qsizetype>(mTruncateBy, mCurrent.size() - 1));
        }
        const QByteArray first = mCurrent.left(mFirstPieceLen);
        return {FakeBoard::Reply::payload(pictureReply(0, mFrameId, quint32(mCurrent.size()), mAgeMs, first))};
    }

    // Frame id at byte 2, offset at 6 and length at 10 make 12 bytes.
    if (kind == 2 && request.size() >= 12) {
        const quint32 frameId = qFromBigEndian<quint32>(request.constData() + 2);
        const quint32 offset = qFromBigEndian<quint32>(request.constData() + 6);
        const quint16 length = qFromBigEndian<quint16>(request.constData() + 10);
        mChunkOffsets.append(offset);
        if (frameId != mFrameId) {
            return {FakeBoard::Reply::payload(chunkReply(9, frameId, offset, QByteArray()))};
        }
        // Chunks are numbered from the end of the first piece: with a first piece of 100 bytes,
        // offset 100 is chunk 0, 580 is chunk 1 and 1060 is chunk 2.
        const int index = (int(offset) - mFirstPieceLen) / kChunkLen;
        // Removing the entry makes the drop happen once; a repeated request for the same chunk is
        // answered.
        if (mDropOnce.removeOne(index)) {
            return {};
        }
        const quint32 replyId = mWrongFrameId ? frameId + 1000 : frameId;
        // The last piece is shorter than asked when the JPEG ends inside it.
        return {FakeBoard::Reply::payload(chunkReply(0, replyId, offset, mCurrent.mid(offset, length)))};
    }
    return {};
}
