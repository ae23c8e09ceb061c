/*
 * Keeps the script and interface images in memory, serves and changes them in chunks, and carries
 * them to and from files in dataDir. An image is an 8-byte header (big-endian length, checksum,
 * two flag bytes) followed by the payload, and codeImagePayload decides whether it is valid.
 * Uploads may arrive in pieces, so an image can be invalid for a while and then reads as empty.
 * The script's payload is also searched for an embedded configuration definition, which sets up
 * the custom configuration.
 */
#include "virtualkelb.h"

#include "boundedinflate.h"
#include "commands.h"
#include "fileutil.h"
#include "packet.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>

namespace {

constexpr int kCodeHeaderLen = 8;
// Stated sizes of an embedded definition that are worth a look.
constexpr quint32 kEmbeddedXmlMin = 100;
// Bounds the memory one candidate block can claim when it is inflated.
constexpr quint32 kEmbeddedXmlMax = 4194304;
constexpr int kXmlSniffLen = 300;

quint32 readUint32(const QByteArray &bytes, qsizetype at)
{
    // Each byte goes through quint8 first: where char is signed, 0xDA would otherwise widen to
    // 0xFFFFFFDA and spoil the higher bytes. The caller makes sure that four bytes are there.
    return (quint32(quint8(bytes.at(at))) << 24) | (quint32(quint8(bytes.at(at + 1))) << 16)
        | (quint32(quint8(bytes.at(at + 2))) << 8) | quint32(quint8(bytes.at(at + 3)));
}

} // namespace

// Returns the payload without its header, or nothing if the length or checksum does not fit. A
// valid image of length zero also gives an empty result, so callers treat it as no image.
QByteArray VirtualKelb::codeImagePayload(const QByteArray &image)
{
    if (image.size() < kCodeHeaderLen) {
        return QByteArray();
    }

    const quint32 len = readUint32(image, 0);
    const quint16 storedCrc = quint16((quint8(image.at(4)) << 8) | quint8(image.at(5)));
    // Bytes after the payload are allowed. A length of 100 needs an image of at least 108 bytes.
    if (len > quint32(kCodeAreaMax) || qint64(image.size()) < qint64(len) + kCodeHeaderLen) {
        return QByteArray();
    }

    const auto *bytes = reinterpret_cast<const unsigned char *>(image.constData());
    // The checksum covers the two flag bytes as well as the payload, hence the start at 6 and the
    // extra 2.
    if (Packet::crc16(bytes + 6, len + 2) != storedCrc) {
        return QByteArray();
    }
    return image.mid(kCodeHeaderLen, len);
}

// Returns the image with its header, since answerFirmwareVersion reads a flag byte from it.
QByteArray VirtualKelb::currentQmlImage() const
{
    return codeImagePayload(qmlImage).isEmpty() ? QByteArray() : qmlImage;
}

QByteArray VirtualKelb::currentQmlHwImage() const
{
    return codeImagePayload(qmlHwImage).isEmpty() ? QByteArray() : qmlHwImage;
}

bool VirtualKelb::writeCodeImage(QByteArray &image, quint32 offset, const QByteArray &data)
{
    // Widened to 64 bits so that a huge offset cannot wrap round to a small end.
    const qint64 end = qint64(offset) + data.size();
    if (end > kCodeAreaMax) {
        return false;
    }
    // A gap reads as erased flash.
    if (end > image.size()) {
        // Writing 4 bytes at offset 20 into a 10-byte image first appends 14 bytes, giving 24, and
        // then overwrites the last four.
        image.append(QByteArray(qsizetype(end - image.size()), char(0xFF)));
    }
    image.replace(qsizetype(offset), data.size(), data);
    return true;
}

// Brings the custom configuration in line with the script image. It runs after loading, erasing
// and a change of the running state, not after each written chunk.
void VirtualKelb::refreshCustomConfig()
{
    const QByteArray payload = codeImagePayload(lispImage);
    if (payload.isEmpty()) {
        customConfigXml.clear();
        lastLispPayload.clear();
        return;
    }
    // The same script again keeps the values set since it was first seen; loading the definition
    // anew would discard them.
    if (payload == lastLispPayload) {
        return;
    }

    lastLispPayload = payload;
    customConfigXml = findCustomConfig(payload);
    if (!customConfigXml.isEmpty()) {
        customConfig.loadParamsXmlCompressed(customConfigXml);
        customConfigDefault.loadParamsXmlCompressed(customConfigXml);
    }
}

// Looks for a big-endian size followed by a zlib stream, the layout qCompress produces, and
// returns the first block that proves to be a usable definition.
QByteArray VirtualKelb::findCustomConfig(const QByteArray &payload)
{
    static const QByteArray zlibBest = QByteArrayLiteral("\x78\xDA");

    // The search starts at 4 because the size sits in the four bytes before the stream.
    qsizetype p = payload.indexOf(zlibBest, 4);
    while (p >= 4) {
        const quint32 n = readUint32(payload, p - 4);
        if (n >= kEmbeddedXmlMin && n <= kEmbeddedXmlMax) {
            // The stated size is the cap: a stream that would grow past it
            // is cut off instead of followed. Script code follows the block.
            BoundedInflate inflater(n);
            inflater.inflateZlib(payload.mid(p), true);
            const QByteArray xml = inflater.output();
            // The two header bytes can turn up by chance in script code, so the exact size and the
            // opening tag are both checked.
            if (xml.size() == qsizetype(n) && xml.left(kXmlSniffLen).contains("<ConfigParams")) {
                // Packed again because the length of the original block is not stated; the result
                // holds the definition without the code behind it.
                const QByteArray compressed = qCompress(xml, 9);
                ConfigParams probe;
                if (probe.loadParamsXmlCompressed(compressed) && !probe.getSerializeOrder().isEmpty()) {
                    return compressed;
                }
            }
        }
        // Moves on by one byte only, so a false match cannot hide a real block that begins inside
        // it.
        p = payload.indexOf(zlibBest, p + 1);
    }
    return QByteArray();
}

void VirtualKelb::loadStorage()
{
    // A file larger than an area cannot have come from one.
    auto readImage = [this](const QString &name) {
        // A missing or unreadable file counts as an empty area, so a first start needs no special
        // handling.
        QFile file(dataDir + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kCodeAreaMax) {
            return QByteArray();
        }
        return file.readAll();
    };

    lispImage = readImage(QStringLiteral("lisp.bin"));
    qmlImage = readImage(QStringLiteral("qml.bin"));
    // The hardware's own interface comes with the board, never from the tool.
    qmlHwImage = readImage(QStringLiteral("qml_hw.bin"));
    // A valid stored script counts as running from the start.
    lispRunning = !codeImagePayload(lispImage).isEmpty();
    refreshCustomConfig();
}

void VirtualKelb::saveStorage()
{
    QDir().mkpath(dataDir);
    saveCodeImage(QStringLiteral("lisp.bin"), lispImage);
    saveCodeImage(QStringLiteral("qml.bin"), qmlImage);
}

void VirtualKelb::saveCodeImage(const QString &name, const QByteArray &image)
{
    const QString path = dataDir + QLatin1Char('/') + name;

    // An area that holds nothing valid leaves no file behind, so a half
    // finished upload is never read back as code.
    if (codeImagePayload(image).isEmpty()) {
        QFile::remove(path);
        return;
    }

    // Written whole or not at all: a failed write keeps the previous file.
    FileUtil::writeFileAtomic(path, image);
}

// Reads, erases and writes the code areas. The qml flag picks the interface over the script; the
// hardware's interface can only be read.
bool VirtualKelb::answerCode(int id, KByteArray &vb, KByteArray &reply)
{
    const bool qml = id == COMM_QML_UI_APP_GET || id == COMM_QML_UI_ERASE || id == COMM_QML_UI_WRITE;

    switch (id) {
    case COMM_QML_UI_HW_GET:
    case COMM_QML_UI_APP_GET:
    case COMM_LISP_READ_CODE: {
        const QByteArray payload
            = codeImagePayload(id == COMM_QML_UI_HW_GET ? currentQmlHwImage() : (qml ? currentQmlImage() : lispImage));
        // A board whose hardware brings no interface does not answer for one.
        if (payload.isEmpty() && id == COMM_QML_UI_HW_GET) {
            return false;
        }
        if (payload.isEmpty()) {
            // Size and offset zero tell the reader that the area is empty, whatever range it asked
            // for.
            reply.appendInt32(0);
            reply.appendInt32(0);
            return true;
        }
        const qint32 len = vb.popFrontInt32();
        const qint32 offset = vb.popFrontInt32();
        // Checked in 64 bits, as the sum could overflow 32. A range past the end gets no answer.
        if (len < 0 || offset < 0 || len > kChunkMax || qint64(offset) + len > payload.size()) {
            return false;
        }
        reply.appendInt32(qint32(payload.size()));
        reply.appendInt32(offset);
        reply.append(payload.mid(offset, len));
        return true;
    }
    case COMM_QML_UI_ERASE:
    case COMM_LISP_ERASE_CODE:
        // The size the erase names is not needed: the whole area goes.
        if (qml) {
            qmlImage.clear();
        } else {
            lispImage.clear();
            lispRunning = false;
            // With the image gone this drops the definition too, so the custom configuration
            // disappears with its script.
            refreshCustomConfig();
        }
        storageTimer->start();
        reply.appendUint8(1);
        return true;
    case COMM_QML_UI_WRITE:
    case COMM_LISP_WRITE_CODE: {
        const quint32 offset = vb.popFrontUint32();
        // What is left in vb after the offset is the data. A write beyond the area changes nothing
        // and is reported as 0.
        const bool ok = writeCodeImage(qml ? qmlImage : lispImage, offset, vb);
        storageTimer->start();
        reply.appendUint8(ok ? 1 : 0);
        // The offset is echoed so that the sender can match the answer to its chunk.
        reply.appendUint32(offset);
        return true;
    }
    case COMM_LISP_SET_RUNNING:
        lispRunning = vb.popFrontUint8() != 0;
        // This is where a freshly uploaded script has its definition picked up.
        refreshCustomConfig();
        reply.appendUint8(1);
        return true;
    default:
        return false;
    }
}
