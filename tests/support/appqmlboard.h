#pragma once
// A board of the tool's own firmware that carries an application interface,
// for the suites that load a board's own QML: its firmware record, the
// interface read back in chunks, and a QML area holding packages.

#include "commands.h"
#include "definitionsets.h"
#include "fakeboard.h"
#include "fakecodestore.h"
#include "kbytearray.h"
#include "storedimage.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

namespace appqmlboard {

// The QML area of a board holding these packages (name, interface text).
inline QByteArray qmlArea(const QList<QPair<QString, QString>> &packages)
{
    QByteArray area;
    for (const auto &p : packages) {
        const QByteArray blob = StoredImage::frame(StoredImage::qmlImage(StoredImage::compressQml(p.second), false));
        area += FakeCodeStore::packageHeader(p.first, QStringLiteral("1.0"), int(blob.size()), 0, 0) + blob;
        area += QByteArray((16 - area.size() % 16) % 16, char(0xFF));
    }
    return area;
}

// The firmware record of a board that says it carries an application
// interface.
inline QByteArray fwReplyWithAppQml()
{
    const QPair<int, int> fw = DefinitionSets::toolFwVersion();
    KByteArray vb;
    vb.appendUint8(COMM_GET_FW_VERSION);
    vb.appendInt8(qint8(fw.first));
    vb.appendInt8(qint8(fw.second));
    vb.appendString(QStringLiteral("HW60"));
    vb.append(QByteArray::fromHex("0102030405060708090a0b0c"));
    vb.appendUint8(0); // paired
    vb.appendUint8(0); // test build
    vb.appendUint8(HW_TYPE_KELB);
    vb.appendUint8(0); // custom configurations
    vb.appendUint8(0); // phase filters
    vb.appendUint8(0); // hardware interface
    vb.appendUint8(1); // application interface
    vb.appendUint8(0); // NRF flags
    vb.appendString(QStringLiteral("fw"));
    vb.appendUint32(0); // no board cache
    return vb;
}

// Answers reads of the application interface `qml` in chunks: (len,
// offset) in, the part out.
inline FakeBoard::Handler appQmlReader(const QByteArray &qml = "import QtQuick\nItem { objectName: \"app\" }\n")
{
    const QByteArray blob = qCompress(qml);
    return [blob](const QByteArray &request) {
        KByteArray in(request.mid(1));
        const int len = in.popFrontInt32();
        const int offset = in.popFrontInt32();
        KByteArray out;
        out.appendUint8(COMM_QML_UI_APP_GET);
        out.appendInt32(qint32(blob.size()));
        out.appendInt32(offset);
        out.append(blob.mid(offset, len));
        return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(out)};
    };
}

}
