#pragma once

#include "commands.h"
#include "kbytearray.h"
#include "packet.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <memory>

// Shared set-up of the suites that run a connection object: a settings store of its
// own in a temporary folder for every test, and the bytes a board sends.
namespace kelbtest {

// Points the process's settings store at a fresh folder; the store lives as
// long as the returned folder.
inline std::unique_ptr<QTemporaryDir> freshSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool"));
    auto dir = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir->path());
    return dir;
}

// A firmware-version reply: version, hardware name, 12-byte UUID, paired
// flag, hardware type.
inline QByteArray fwReply(int major, int minor, const QString &hw = QStringLiteral("HW60"),
                          const QByteArray &uuid = QByteArray::fromHex("0102030405060708090a0b0c"), bool paired = false,
                          HW_TYPE hwType = HW_TYPE_KELB)
{
    KByteArray vb;
    vb.appendUint8(COMM_GET_FW_VERSION);
    vb.appendInt8(qint8(major));
    vb.appendInt8(qint8(minor));
    vb.appendString(hw);
    vb.append(uuid);
    vb.appendUint8(paired ? 1 : 0);
    vb.appendUint8(0);
    vb.appendUint8(quint8(hwType));
    vb.appendUint8(0);
    return vb;
}

inline QByteArray frameOf(const QByteArray &payload)
{
    Packet p;
    QByteArray out;
    QObject::connect(&p, &Packet::dataToSend, [&](QByteArray &f) { out = f; });
    p.sendPacket(payload);
    return out;
}

// Every payload framed in bytes.
inline QList<QByteArray> unframe(const QByteArray &bytes)
{
    Packet p;
    QList<QByteArray> out;
    QObject::connect(&p, &Packet::packetReceived, [&](QByteArray &payload) { out.append(payload); });
    p.processData(bytes);
    return out;
}

} // namespace kelbtest
