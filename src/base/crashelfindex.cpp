/*
 * Keeps a JSON file that maps an ELF file's SHA-256, and its GNU build id when it has one, to the
 * file's absolute path. add() hashes the file and writes the keys; find() takes the start of
 * either kind of id and returns a path whose file still matches. Both read the index from disk
 * anew, so nothing is held in memory between calls. Stale entries that a lookup meets are dropped
 * and the index is saved again.
 */
#include "crashelfindex.h"

#include "fileutil.h"
#include "regularfile.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>

namespace {

// Keeps build ids apart from the bare SHA-256 keys in the same JSON object.
const QString kBuildIdPrefix = QStringLiteral("buildid:");
// Firmware ELF files with their debug sections are tens of megabytes.
constexpr qint64 kMaxElfFile = qint64(1) << 30;

// Does no bounds check: the caller makes sure that offset + 4 lies within data.
quint32 readLe32(const QByteArray &data, qint64 offset)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 readLe16(const QByteArray &data, qint64 offset)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
    return quint16(p[0] | p[1] << 8);
}

qint64 roundUp4(qint64 v)
{
    return (v + 3) & ~qint64(3);
}

// A file that opens but holds no valid JSON gives an empty object with *opened true; add() then
// starts a new index.
QJsonObject readIndex(bool *opened)
{
    QFile file(CrashElfIndex::indexPath());
    *opened = file.open(QIODevice::ReadOnly);
    if (!*opened) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool writeIndex(const QJsonObject &index)
{
    return FileUtil::writeFileAtomic(CrashElfIndex::indexPath(), QJsonDocument(index).toJson(QJsonDocument::Indented));
}

}

QString CrashElfIndex::indexPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder + QStringLiteral("/crash_elfs.json");
}

QString CrashElfIndex::fileSha256Hex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString CrashElfIndex::elfBuildId(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    const QByteArray data = file.readAll();
    const qint64 size = data.size();

    // Accepts 32-bit little-endian ELF only (class and data bytes both 1). That header is 52 bytes
    // long, so the fixed reads below stay in range.
    if (size < 52
        || !data.startsWith("\x7f"
                            "ELF")
        || data.at(4) != 1 || data.at(5) != 1) {
        return QString();
    }

    // All offsets are kept in 64 bits: the 32-bit fields come from the file
    // and their sums must not wrap past the bounds checks.
    const qint64 shOff = readLe32(data, 32);
    const qint64 shEntSize = readLe16(data, 46);
    const qint64 shNum = readLe16(data, 48);
    if (shOff == 0 || shEntSize < 40) {
        return QString();
    }

    for (qint64 i = 0; i < shNum; i++) {
        const qint64 header = shOff + i * shEntSize;
        if (header + 40 > size) {
            break;
        }
        // Type 7 is SHT_NOTE, the kind of section that holds a build id.
        if (readLe32(data, header + 4) != 7) {
            continue;
        }

        const qint64 secOff = readLe32(data, header + 16);
        const qint64 secEnd = secOff + qint64(readLe32(data, header + 20));
        qint64 note = secOff;
        while (true) {
            if (note + 12 > secEnd || note + 12 > size) {
                break;
            }
            const qint64 nameSize = readLe32(data, note);
            const qint64 descSize = readLe32(data, note + 4);
            const quint32 type = readLe32(data, note + 8);
            // Name and descriptor are each padded to 4 bytes: a note at 100 with a name of 4 and a
            // descriptor of 20 has its descriptor at 116 and the next note at 136. Every pass
            // moves on by at least 12 bytes, so the loop ends.
            const qint64 descStart = note + 12 + roundUp4(nameSize);
            if (descStart + descSize > size) {
                break;
            }
            // Type 3 with the owner name GNU is NT_GNU_BUILD_ID; the name is compared with its
            // closing zero.
            if (descSize != 0 && nameSize == 4 && type == 3 && data.mid(note + 12, 4) == QByteArray("GNU\0", 4)) {
                return QString::fromLatin1(data.mid(descStart, descSize).toHex());
            }
            note = descStart + roundUp4(descSize);
        }
    }
    return QString();
}

QString CrashElfIndex::add(const QString &elfPath)
{
    // A device or FIFO would be hashed for ever.
    const QFileInfo info(elfPath);
    // The size cap also bounds elfBuildId(), which reads the whole file into memory.
    if (!RegularFile::refusal(elfPath).isEmpty() || info.size() > kMaxElfFile) {
        return QString();
    }
    // Stored absolute, so that a later find() works from another working directory.
    const QString absolutePath = info.absoluteFilePath();
    const QString hash = fileSha256Hex(absolutePath);
    if (hash.isEmpty()) {
        return QString();
    }

    bool opened = false;
    QJsonObject index = readIndex(&opened);
    index.insert(hash, absolutePath);
    const QString buildId = elfBuildId(absolutePath);
    if (!buildId.isEmpty()) {
        index.insert(kBuildIdPrefix + buildId, absolutePath);
    }

    if (!writeIndex(index)) {
        qWarning() << "Could not write" << indexPath();
        return QString();
    }
    return hash;
}

// When a short id matches several keys, the first in order that still checks out wins.
QString CrashElfIndex::find(const QString &id)
{
    if (id.isEmpty()) {
        return QString();
    }
    bool opened = false;
    QJsonObject index = readIndex(&opened);
    if (!opened) {
        return QString();
    }

    QString found;
    bool removed = false;
    // QJsonObject keeps its keys sorted, so this visits them in ascending order.
    const QStringList keys = index.keys();
    for (const QString &key : keys) {
        if (!key.startsWith(id, Qt::CaseInsensitive) && !key.startsWith(kBuildIdPrefix + id, Qt::CaseInsensitive)) {
            continue;
        }
        const QString path = index.value(key).toString();
        bool valid = false;
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            // A file rebuilt at the same path has another hash or build id, so the old key must
            // not lead to it.
            if (key.startsWith(kBuildIdPrefix)) {
                valid = kBuildIdPrefix + elfBuildId(path) == key;
            } else {
                valid = fileSha256Hex(path) == key;
            }
        }
        if (valid) {
            found = path;
            break;
        }
        // The loop runs over a copy of the keys, so removing here does not disturb it.
        index.remove(key);
        removed = true;
    }

    if (removed) {
        writeIndex(index);
    }
    return found;
}
