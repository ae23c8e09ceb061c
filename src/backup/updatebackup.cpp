/*
 * Turns a board's saved packages into one byte array and back, and keeps scripts with their
 * settings in dated folders on disk. writePackageBundle() and parsePackageBundle() mirror each
 * other field by field, so a change to one needs the same change in the other. A backup is written
 * as script, then settings, then a list of sizes and SHA-256 sums, which comes last because it is
 * computed from the files on disk. Reading is split: updateBackups() finds folders,
 * updateBackupDamage() compares them with their list, and readUpdateBackup() loads the contents
 * without consulting that list.
 */
#include "updatebackup.h"

#include "fileutil.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

namespace {

// The explicit length of 8 keeps the trailing zero byte in the magic; built from the text alone,
// the array would end before it and hold 7 bytes.
const QByteArray kBundleMagic("KTPKGS1\0", 8);
const int kMaxBundlePackages = 255;

// A backup folder never holds more than a board's code area; anything far
// larger is not a backup of ours and is not read into memory.
const qint64 kMaxSavedCode = 16 * 1024 * 1024;
const qint64 kMaxSettingsText = 1024 * 1024;

// Fixed width with the largest unit first, so sorting folder names as text also sorts them by
// time; updateBackups() relies on this and matches the same shape in its pattern.
const char kStampFormat[] = "yyyyMMdd-hhmmss";

// The files a folder keeps, and the list of their sizes and checksums.
const QStringList kKeptFiles{QStringLiteral("script.bin"), QStringLiteral("qml.bin"), QStringLiteral("eeprom.txt")};
const QString kSealFile = QStringLiteral("kept.sha256");
const qint64 kMaxSealText = 4096;

// Names become folder names: only letters, digits, '_' and '-' pass, so no
// name can climb out of the backup folder, reach another board's folders
// through a wildcard, or be taken for an absolute path.
bool isSafeName(const QString &name)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return safe.match(name).hasMatch();
}

QString defaultBackupRoot()
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (appData.isEmpty()) {
        return QString();
    }
    return appData + QStringLiteral("/update-backups");
}

// Writes a four-byte length, high byte first, and then the bytes: a field of 300 bytes starts with
// 00 00 01 2C. BundleReader::sized() reads the same form.
void appendSized(QByteArray &out, const QByteArray &field)
{
    const quint32 size = quint32(field.size());
    out.append(char(size >> 24));
    out.append(char(size >> 16));
    out.append(char(size >> 8));
    out.append(char(size));
    out.append(field);
}

// Keeps the low 16 bits, high byte first, so only values from 0 to 65535 come back unchanged
// through uint16(); 258 becomes 01 02.
void appendUint16(QByteArray &out, int value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

// Reads the bundle front to back; every read checks what is left first.
class BundleReader
{
public:
    // The reader keeps a reference to data, not a copy, so the array has to outlive it.
    BundleReader(const QByteArray &data, qsizetype start)
        : data(data)
        , pos(start)
    {
    }

    qsizetype left() const { return data.size() - pos; }

    bool uint8(int &out)
    {
        if (left() < 1) {
            return false;
        }
        out = quint8(data.at(pos));
        pos += 1;
        return true;
    }

    bool uint16(int &out)
    {
        if (left() < 2) {
            return false;
        }
        // Where char is signed, a byte such as 0x80 would widen to a negative number and spoil the
        // bits above it; the quint8 casts prevent that.
        out = (quint8(data.at(pos)) << 8) | quint8(data.at(pos + 1));
        pos += 2;
        return true;
    }

    bool sized(QByteArray &out)
    {
        if (left() < 4) {
            return false;
        }
        const quint32 size = (quint32(quint8(data.at(pos))) << 24) | (quint32(quint8(data.at(pos + 1))) << 16)
            | (quint32(quint8(data.at(pos + 2))) << 8) | quint32(quint8(data.at(pos + 3)));
        pos += 4;
        // mid() silently shortens a range that runs past the end, so without this test a cut
        // bundle would yield a shorter field instead of failing. Comparing as 64-bit unsigned
        // keeps a length like 0xFFFFFFFF from turning negative.
        if (quint64(size) > quint64(left())) {
            return false;
        }
        out = data.mid(pos, qsizetype(size));
        pos += qsizetype(size);
        return true;
    }

private:
    const QByteArray &data;
    qsizetype pos;
};

// False when the file cannot be opened or is larger than maxSize.
bool readWhole(const QString &fileName, qint64 maxSize, QByteArray &out)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    if (file.size() > maxSize) {
        qWarning() << fileName << "is too large to be a backup of a board's script";
        return false;
    }
    // Asking for one byte above the limit shows a file that grew after its size was checked: it
    // then yields maxSize + 1 bytes and is refused.
    out = file.read(maxSize + 1);
    return out.size() <= maxSize;
}

}

QByteArray writePackageBundle(const QList<SavedPackage> &packages)
{
    // The count is one byte: a longer list would come out as a bundle that no
    // reader accepts, so none is made.
    if (packages.size() > kMaxBundlePackages) {
        qWarning() << "A package bundle holds at most" << kMaxBundlePackages << "packages, not" << packages.size();
        return QByteArray();
    }

    QByteArray out = kBundleMagic;
    out.append(char(quint8(packages.size())));
    for (const SavedPackage &p : packages) {
        appendSized(out, p.name.toUtf8());
        appendSized(out, p.version.toUtf8());
        appendUint16(out, p.settingsBase);
        appendUint16(out, p.settingsCount);
        appendSized(out, p.code);
        appendSized(out, p.qml);
    }
    return out;
}

// Each failing path leaves packages empty, so a half-read bundle does not reach the caller.
bool parsePackageBundle(const QByteArray &data, QList<SavedPackage> &packages)
{
    packages.clear();
    // The size test guarantees the count byte, which is why the result of uint8() below is not
    // looked at.
    if (!data.startsWith(kBundleMagic) || data.size() == kBundleMagic.size()) {
        return false;
    }

    BundleReader reader(data, kBundleMagic.size());
    int count = 0;
    reader.uint8(count);
    for (int i = 0; i < count; i++) {
        SavedPackage p;
        QByteArray name;
        QByteArray version;
        // The four bytes asked for here are the two 16-bit settings fields, so the two uint16()
        // calls that follow cannot fail.
        if (!reader.sized(name) || !reader.sized(version) || reader.left() < 4) {
            packages.clear();
            return false;
        }
        reader.uint16(p.settingsBase);
        reader.uint16(p.settingsCount);
        if (!reader.sized(p.code) || !reader.sized(p.qml)) {
            packages.clear();
            return false;
        }
        p.name = QString::fromUtf8(name);
        p.version = QString::fromUtf8(version);
        packages.append(p);
    }

    // Bytes left over mean that the count and the contents disagree, so the data is refused whole
    // rather than cut to what was understood.
    if (reader.left() != 0) {
        packages.clear();
        return false;
    }
    return true;
}

QString savedPackageNames(const QList<SavedPackage> &packages)
{
    QStringList names;
    for (const SavedPackage &p : packages) {
        names.append(p.name.isEmpty() ? QCoreApplication::translate("QObject", "script") : p.name);
    }
    return names.join(QStringLiteral(", "));
}

QString writeUpdateBackup(const QString &name, const QByteArray &script, const QMap<int, qint32> *settings)
{
    if (!isSafeName(name)) {
        qWarning() << "Not writing an update backup under the name" << name << "-- it is not a safe folder name";
        return QString();
    }
    const QString root = defaultBackupRoot();
    if (root.isEmpty()) {
        qWarning() << "Not writing an update backup: there is no application data folder";
        return QString();
    }

    // A folder of the same second belongs to another copy (a cut upload's,
    // an earlier update's): it is never written over.
    const QString stamp = QDateTime::currentDateTime().toString(QLatin1String(kStampFormat));
    QString folder = root + QLatin1Char('/') + name + QLatin1Char('-') + stamp;
    // Tries the bare stamp, then the endings -01 to -99. The two-digit fill keeps the text order
    // equal to the order of creation within that second; when all are taken, the test after the
    // loop gives up.
    for (int n = 1; QFileInfo::exists(folder) && n < 100; n++) {
        folder = root + QLatin1Char('/') + name + QLatin1Char('-') + stamp
            + QStringLiteral("-%1").arg(n, 2, 10, QLatin1Char('0'));
    }
    if (QFileInfo::exists(folder) || !QDir().mkpath(folder)) {
        qWarning() << "Could not create the update backup folder" << folder;
        return QString();
    }

    bool ok = FileUtil::writeFileAtomic(folder + QStringLiteral("/script.bin"), script);
    const QString eepromFile = folder + QStringLiteral("/eeprom.txt");
    if (ok && settings) {
        ok = FileUtil::writeFileAtomic(eepromFile, eepromToText(*settings).toUtf8());
    } else if (ok && QFileInfo::exists(eepromFile)) {
        // A second backup within the same second must not pick up the
        // settings of the first.
        ok = QFile::remove(eepromFile);
    }
    // The seal is made from the files as they lie in the folder, so it has to follow the last
    // write or removal.
    if (!ok || !sealUpdateBackup(folder)) {
        qWarning() << "Could not write the update backup in" << folder;
        return QString();
    }
    return folder;
}

bool sealUpdateBackup(const QString &folder)
{
    QByteArray list;
    for (const QString &file : kKeptFiles) {
        QByteArray bytes;
        if (!QFileInfo(folder + QLatin1Char('/') + file).isFile()) {
            continue;
        }
        if (!readWhole(folder + QLatin1Char('/') + file, kMaxSavedCode, bytes)) {
            return false;
        }
        list += file.toUtf8() + ' ' + QByteArray::number(bytes.size()) + ' '
            + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n';
    }
    return FileUtil::writeFileAtomic(folder + QLatin1Char('/') + kSealFile, list);
}

QString updateBackupDamage(const QString &folder, bool *unsealed)
{
    if (unsealed) {
        *unsealed = false;
    }
    const QString sealPath = folder + QLatin1Char('/') + kSealFile;
    if (!QFileInfo::exists(sealPath)) {
        if (unsealed) {
            *unsealed = true;
        }
        return QString();
    }
    QByteArray list;
    if (!readWhole(sealPath, kMaxSealText, list)) {
        return QStringLiteral("its checksum list cannot be read");
    }
    QStringList faults;
    bool scriptListed = false;
    for (const QByteArray &line : list.split('\n')) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const QList<QByteArray> fields = line.trimmed().split(' ');
        bool sizeOk = false;
        // A line without exactly three fields leaves sizeOk false and so counts as damage.
        // Accepting only the kept names also stops a damaged line from leading the path below to
        // some other file.
        const qint64 size = fields.size() == 3 ? fields.at(1).toLongLong(&sizeOk) : -1;
        const QString file = QString::fromUtf8(fields.value(0));
        if (!sizeOk || size < 0 || !kKeptFiles.contains(file)) {
            return QStringLiteral("its checksum list is damaged");
        }
        scriptListed = scriptListed || file == QLatin1String("script.bin");
        const QString path = folder + QLatin1Char('/') + file;
        QByteArray bytes;
        // The tests run from coarse to fine and the first that applies names the fault, so a
        // listed line adds at most one: with 20 bytes listed, 10 on disk is reported as a short
        // file and the checksum is not computed.
        if (!QFileInfo(path).isFile()) {
            faults << QStringLiteral("%1 is missing").arg(file);
        } else if (!readWhole(path, kMaxSavedCode, bytes)) {
            faults << QStringLiteral("%1 cannot be read").arg(file);
        } else if (bytes.size() < size) {
            faults << QStringLiteral("%1 ends after %2 of %3 bytes").arg(file).arg(bytes.size()).arg(size);
        } else if (bytes.size() != size) {
            faults << QStringLiteral("%1 holds %2 bytes where %3 were kept").arg(file).arg(bytes.size()).arg(size);
        } else if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() != fields.at(2)) {
            faults << QStringLiteral("%1 does not match its checksum").arg(file);
        }
    }
    if (!scriptListed) {
        faults << QStringLiteral("its checksum list does not name script.bin");
    }
    return faults.join(QStringLiteral(", "));
}

QString latestUpdateBackup(const QString &name, const QString &base)
{
    return updateBackups(name, base).value(0);
}

QStringList updateBackups(const QString &name, const QString &base)
{
    if (!isSafeName(name)) {
        return {};
    }
    const QString root = base.isEmpty() ? defaultBackupRoot() : base;
    if (root.isEmpty()) {
        return {};
    }

    // Only the stamp may follow "<name>-": a board whose name continues with a
    // dash ("AB-CD") is another board, not a backup of "AB".
    static const QRegularExpression stampOnly(QStringLiteral("^\\d{8}-\\d{6}(-\\d{2})?$"));
    const QDir dir(root);
    const QStringList entries = dir.entryList({name + QStringLiteral("-*")},
                                              QDir::Dirs | QDir::NoDotAndDotDot | QDir::CaseSensitive, QDir::Name);
    QStringList folders;
    // Walking the name-sorted list backwards gives the newest first; a folder ending in -01 sorts
    // after the bare stamp of its second and so comes before it here.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        // Cuts off the name and its dash: asked for "AB", the folder of "AB-CD" leaves "CD-" and a
        // stamp, which the pattern refuses.
        if (!stampOnly.match(it->mid(name.size() + 1)).hasMatch()) {
            continue;
        }
        const QString folder = root + QLatin1Char('/') + *it;
        if (QFileInfo(folder + QStringLiteral("/script.bin")).isFile()) {
            folders << folder;
        }
    }
    return folders;
}

bool readUpdateBackup(const QString &folder, QByteArray &script, QMap<int, qint32> &settings, bool &hasSettings)
{
    QByteArray code;
    if (!readWhole(folder + QStringLiteral("/script.bin"), kMaxSavedCode, code)) {
        return false;
    }
    script = code;
    if (script.isEmpty()) {
        return false;
    }

    settings.clear();
    hasSettings = false;
    QByteArray text;
    // Missing, oversized or unparsable settings do not fail the read: the script is still
    // returned, with hasSettings false and settings empty.
    if (readWhole(folder + QStringLiteral("/eeprom.txt"), kMaxSettingsText, text)) {
        hasSettings = parseEepromText(QString::fromUtf8(text), settings);
        if (!hasSettings) {
            settings.clear();
        }
    }
    return true;
}
