#include "packagefile.h"

#include "boundedinflate.h"
#include "kbytearray.h"

#include <QtCore/QDebug>
#include <QtCore/QtEndian>

namespace {

const char kHeader[] = "KELB Packet";

void appendRecord(KByteArray &out, const char *key, const QByteArray &value)
{
    out.append(key);
    out.append(char(0));
    out.appendInt32(qint32(value.size()));
    out.append(value);
}

void appendText(KByteArray &out, const char *key, const QString &text)
{
    if (!text.isEmpty()) {
        appendRecord(out, key, text.toUtf8());
    }
}

void appendBytes(KByteArray &out, const char *key, const QByteArray &bytes)
{
    if (!bytes.isEmpty()) {
        appendRecord(out, key, bytes);
    }
}

// Reads up to the next zero byte, which is consumed; the rest when none.
QByteArray takeString(const QByteArray &data, qsizetype &pos)
{
    const qsizetype end = data.indexOf(char(0), pos);
    const qsizetype stop = end < 0 ? data.size() : end;
    const QByteArray s = data.mid(pos, stop - pos);
    pos = end < 0 ? data.size() : end + 1;
    return s;
}

} // namespace

QByteArray PackageFile::pack(const KelbPackage &pkg)
{
    KByteArray payload;
    payload.append(kHeader);
    payload.append(char(0));
    appendText(payload, "name", pkg.name);
    appendText(payload, "description", pkg.description);
    appendText(payload, "description_md", pkg.description_md);
    appendBytes(payload, "lispData", pkg.lispData);
    appendText(payload, "qmlFile", pkg.qmlFile);
    appendText(payload, "pkgDescQml", pkg.pkgDescQml);
    appendText(payload, "profile", pkg.profile);
    appendBytes(payload, "icon", pkg.icon);
    appendBytes(payload, "iconLight", pkg.iconLight);
    appendRecord(payload, "qmlIsFullscreen", QByteArray(1, pkg.qmlIsFullscreen ? 1 : 0));
    return qCompress(payload, 9);
}

KelbPackage PackageFile::unpack(const QByteArray &data, QString *problem)
{
    const auto refuse = [problem](const QString &why) {
        if (problem) {
            *problem = why;
        } else {
            qWarning().noquote() << QStringLiteral("Invalid KELB Package: %1").arg(why);
        }
    };
    KelbPackage pkg;
    BoundedInflate inflater(kMaxPayload);
    const BoundedInflate::Result unpacked = inflater.uncompressQt(data);
    const QByteArray payload = unpacked == BoundedInflate::Result::Ok ? inflater.output() : QByteArray();

    // A stream that starts as a packer's does (a length word, then zlib's
    // header) but does not unpack is a package that was cut or changed,
    // which a user fixes otherwise than a file of another kind.
    const bool packerStart
        = data.size() >= 6 && quint8(data.at(4)) == 0x78 && ((quint8(data.at(4)) << 8) | quint8(data.at(5))) % 31 == 0;
    if (packerStart && unpacked == BoundedInflate::Result::Truncated) {
        // Told in the file's own bytes, the count the user sees beside it.
        // How much of the package they unpack to says nothing of how much of
        // the file is missing (a well-packed part unpacks to many times its
        // size), and the whole file's size is written nowhere.
        refuse(QStringLiteral("it is cut: the file's %1 bytes end before the package in it does").arg(data.size()));
        return pkg;
    }
    if (packerStart && unpacked == BoundedInflate::Result::Damaged) {
        refuse(QStringLiteral("it is damaged: its check fails, so bytes of it were changed"));
        return pkg;
    }

    qsizetype pos = 0;
    if (takeString(payload, pos) != kHeader) {
        refuse(QStringLiteral("it is not a KELB package (no package header in it)"));
        return pkg;
    }
    // A package file is its compressed block and nothing else: bytes after
    // it were not written by any packer, so the file is damaged or has been
    // added to, and what it holds is not what its maker made.
    const qsizetype trailing = data.size() - 4 - inflater.consumed();
    if (trailing != 0) {
        refuse(QStringLiteral("%1 bytes follow its end, so it is damaged or was added to").arg(trailing));
        return pkg;
    }
    pkg.compressedData = data;

    while (pos < payload.size()) {
        const QByteArray key = takeString(payload, pos);
        if (key.isEmpty()) {
            qWarning() << "Empty name";
            break;
        }

        qint64 length = 0;
        if (payload.size() - pos >= 4) {
            length = qFromBigEndian<qint32>(payload.constData() + pos);
            pos += 4;
        } else {
            pos = payload.size();
        }

        if (key == "qmlIsFullscreen") {
            // One byte follows, whatever the length says.
            pkg.qmlIsFullscreen = pos < payload.size() && payload.at(pos) != 0;
            pos = qMin(pos + 1, payload.size());
            continue;
        }

        const qsizetype take = length <= 0 ? 0 : qsizetype(qMin<qint64>(length, payload.size() - pos));
        const QByteArray value = payload.mid(pos, take);
        pos += take;

        if (key == "name") {
            pkg.name = QString::fromUtf8(value);
        } else if (key == "description") {
            pkg.description = QString::fromUtf8(value);
        } else if (key == "description_md") {
            pkg.description_md = QString::fromUtf8(value);
        } else if (key == "qmlFile") {
            pkg.qmlFile = QString::fromUtf8(value);
        } else if (key == "pkgDescQml") {
            pkg.pkgDescQml = QString::fromUtf8(value);
        } else if (key == "profile") {
            pkg.profile = QString::fromUtf8(value);
            continue;
        } else if (key == "lispData") {
            pkg.lispData = value;
        } else if (key == "icon") {
            pkg.icon = value;
        } else if (key == "iconLight") {
            pkg.iconLight = value;
        } else {
            continue;
        }
        pkg.loadOk = true;
    }
    if (!pkg.loadOk && problem) {
        *problem = QStringLiteral("it holds no script, QML or description");
    }
    return pkg;
}
