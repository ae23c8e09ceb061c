#pragma once

#include "datatypes.h"

#include <QtCore/QByteArray>

// The package file (".kelbpkg"): a qCompress block of a "KELB Packet" header
// and key, length, value records.
class PackageFile
{
public:
    // Payload of a package file: scripts, QML and icons together.
    static constexpr qsizetype kMaxPayload = 64 * 1024 * 1024;

    static QByteArray pack(const KelbPackage &pkg);
    // loadOk false when nothing usable was found; never fails outright.
    // With problem given, why a file is no package is put there instead of
    // the warning.
    static KelbPackage unpack(const QByteArray &data, QString *problem = nullptr);
};
