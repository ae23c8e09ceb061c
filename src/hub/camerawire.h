#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// A picture reply of a camera board: status, frame id, announced JPEG size,
// the picture's age and the first piece of the JPEG.
struct CameraPictureReply
{
    int status = 0;
    quint32 frameId = 0;
    quint32 total = 0;
    int ageMs = 0;
    quint16 extraA = 0; // read and ignored; the board defines it
    quint16 extraB = 0; // read and ignored; the board defines it
    QByteArray data;
};

// A chunk reply of a camera board: status, frame id, offset and the piece.
struct CameraChunkReply
{
    int status = 0;
    quint32 frameId = 0;
    quint32 offset = 0;
    QByteArray data;
};

// The camera messages of command id 168: requests from the tool, replies
// from the board and the texts of the board's error codes.
namespace CameraWire {

constexpr quint8 kCommandId = 168;
constexpr int kChunkLen = 480;

enum Kind {
    KindNone = -1,
    KindPicture = 1,
    KindChunk = 2,
    KindStop = 3
};

QByteArray pictureRequest(int quality, quint32 lastFrameId, const QString &size);
QByteArray chunkRequest(quint32 frameId, quint32 offset, quint16 length);
QByteArray stopRequest();

int replyKind(const QByteArray &payload);
bool parsePictureReply(const QByteArray &payload, CameraPictureReply &out);
bool parseChunkReply(const QByteArray &payload, CameraChunkReply &out);

QString errorText(int code);
bool looksLikeJpeg(const QByteArray &bytes);

} // namespace CameraWire
