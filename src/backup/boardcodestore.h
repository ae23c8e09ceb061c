#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The two areas of a board that hold code: the script (code) area and the
// QML area.
enum class PackageArea {
    Code,
    Qml
};

// What the backup of a board's code needs of whatever moves code to and from
// the board: its package report, the stored parts of a package, the erase of
// an area and the upload of a plain script. The code loader sits above the
// backup jobs and hands one in; one store serves one board operation at a
// time, and a part read follows the last report it read.
class BoardCodeStore
{
public:
    virtual ~BoardCodeStore() = default;

    // The board's package report: "supported" (the board lists packages),
    // "packages" (entries with name, version, settingsBase, settingsCount,
    // codeLen, codeCrc, hasQml, qmlLen, qmlCrc), "codeSize" and "qmlSize".
    virtual QVariantMap packageReport(int timeoutMs) = 0;
    // One stored part of the named package, whole; empty when it could not be
    // read whole.
    virtual QByteArray readPackagePart(PackageArea area, const QString &name) = 0;
    // Erases the first size bytes of an area; true when the board confirmed.
    virtual bool eraseArea(PackageArea area, int size) = 0;
    // Writes a script image (its flags bytes first) into the erased code
    // area, framed as the board keeps it.
    virtual bool uploadScript(const QByteArray &image) = 0;
};
