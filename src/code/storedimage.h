#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The framing of a board's code area, QML area and of each stored package
// part: the length of the image without its leading word, the CRC-16 of the
// image, the image. Also the compressed QML that a QML image carries.
class StoredImage
{
public:
    static constexpr int kHeaderSize = 6;
    // Uncompressed QML text of a board's interface.
    static constexpr qsizetype kMaxQml = 16 * 1024 * 1024;

    static quint16 crc(const QByteArray &data);
    // The stored form of an image whose first two bytes are its own word.
    static QByteArray frame(const QByteArray &image);
    // The image of a stored form; empty when it does not check out. Bytes
    // after the image are ignored.
    static QByteArray unwrap(const QByteArray &stored);

    // The QML text in the form a board holds: two imports in front,
    // compressed with qCompress at level 9.
    static QByteArray compressQml(const QString &qml);
    // A QML image: the full-screen word (1 or 2) and the compressed QML.
    static QByteArray qmlImage(const QByteArray &compressedQml, bool fullscreen);
    // The QML text of a stored QML image; empty when it does not check out
    // or does not inflate. fullscreen is set only when there is a payload.
    static QString qmlText(const QByteArray &stored, bool *fullscreen);
};
