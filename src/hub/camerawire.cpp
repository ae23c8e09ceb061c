/*
 * Encodes camera requests and decodes the replies, with integers big-endian and the command id and
 * kind as the first two bytes of each message. The parsers check length and kind before reading
 * any field, and copy what follows the fixed header as picture data. Judging the status and the
 * sizes is left to the caller.
 */
#include "camerawire.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QtEndian>

namespace {

// Command, kind and status take 3 bytes, two 32-bit fields 8 and three 16-bit fields 6, which
// makes 17. A chunk reply has only the first 3 and two 32-bit fields, hence 11.
constexpr int kPictureHeaderLen = 17;
constexpr int kChunkHeaderLen = 11;

void appendU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void appendU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

// Does no bounds check; the caller must have made sure that four bytes exist at this position. The
// address need not be aligned.
quint32 u32At(const QByteArray &in, int at)
{
    return qFromBigEndian<quint32>(in.constData() + at);
}

quint16 u16At(const QByteArray &in, int at)
{
    return qFromBigEndian<quint16>(in.constData() + at);
}

}

namespace CameraWire {

QByteArray pictureRequest(int quality, quint32 lastFrameId, const QString &size)
{
    QByteArray out;
    out.append(char(kCommandId));
    out.append(char(KindPicture));
    // Limits the value to 1 to 100, so it fits one byte: 0 and negatives become 1, and 250 becomes
    // 100.
    out.append(char(quality < 2 ? 1 : qMin(quality, 100)));
    appendU32(out, lastFrameId);
    out.append(size.toLatin1());
    // The size text is variable in length and ends with a zero byte; "qvga" gives a request of 12
    // bytes.
    out.append('\0');
    return out;
}

QByteArray chunkRequest(quint32 frameId, quint32 offset, quint16 length)
{
    QByteArray out;
    out.append(char(kCommandId));
    out.append(char(KindChunk));
    appendU32(out, frameId);
    appendU32(out, offset);
    appendU16(out, length);
    return out;
}

QByteArray stopRequest()
{
    QByteArray out;
    out.append(char(kCommandId));
    out.append(char(KindStop));
    return out;
}

// Unknown kinds are returned as they are. A byte is 0 to 255, so KindNone, being -1, cannot clash
// with one.
int replyKind(const QByteArray &payload)
{
    if (payload.size() < 2 || quint8(payload.at(0)) != kCommandId) {
        return KindNone;
    }
    return quint8(payload.at(1));
}

bool parsePictureReply(const QByteArray &payload, CameraPictureReply &out)
{
    // On failure out is left untouched. A payload of exactly the header length passes with empty
    // data, which CameraFrameAssembler::begin() then refuses.
    if (payload.size() < kPictureHeaderLen || replyKind(payload) != KindPicture) {
        return false;
    }
    out.status = quint8(payload.at(2));
    out.frameId = u32At(payload, 3);
    out.total = u32At(payload, 7);
    out.ageMs = u16At(payload, 11);
    out.extraA = u16At(payload, 13);
    out.extraB = u16At(payload, 15);
    out.data = payload.mid(kPictureHeaderLen);
    return true;
}

bool parseChunkReply(const QByteArray &payload, CameraChunkReply &out)
{
    if (payload.size() < kChunkHeaderLen || replyKind(payload) != KindChunk) {
        return false;
    }
    out.status = quint8(payload.at(2));
    out.frameId = u32At(payload, 3);
    out.offset = u32At(payload, 7);
    out.data = payload.mid(kChunkHeaderLen);
    return true;
}

// Code 0 gives an empty text; codes without a text of their own are shown by number.
QString errorText(int code)
{
    switch (code) {
    case 0:
        return QString();
    case 1:
        return QCoreApplication::translate("CameraWire", "No camera answered on that board.");
    case 2:
        return QCoreApplication::translate("CameraWire", "The camera sent no picture.");
    case 3:
        return QCoreApplication::translate("CameraWire", "The board is short of memory for the camera right now.");
    case 4:
        return QCoreApplication::translate("CameraWire", "The camera cannot take pictures that size.");
    case 7:
        return QCoreApplication::translate("CameraWire", "The camera is busy with another picture.");
    case 9:
        return QCoreApplication::translate("CameraWire", "The picture was replaced before it arrived.");
    default:
        return QCoreApplication::translate("CameraWire", "The camera refused (error %1).").arg(code);
    }
}

bool looksLikeJpeg(const QByteArray &bytes)
{
    const qsizetype len = bytes.size();
    if (len < 4 || quint8(bytes.at(0)) != 0xFF || quint8(bytes.at(1)) != 0xD8) {
        return false;
    }
    // A board may pad the end of a picture a little; the end marker must
    // still lie within the last 16 bytes.
    const qsizetype from = qMax<qsizetype>(2, len - 16);
    // Searches backwards from the last pair of bytes. For 100 bytes, i runs from 98 down to 84.
    // The lower limit of 2 keeps the start marker out of the search in very short data.
    for (qsizetype i = len - 2; i >= from; i--) {
        if (quint8(bytes.at(i)) == 0xFF && quint8(bytes.at(i + 1)) == 0xD9) {
            return true;
        }
    }
    return false;
}

} // namespace CameraWire
