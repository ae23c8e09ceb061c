/*
 * Builds the byte requests for the package store on a board and turns its replies into a map or a
 * message. Reply integers are read as big-endian, and names and versions end with a zero byte.
 * Replies carry no field names, so decodeInfo must take the fields in exactly the order they were
 * sent; skipping or swapping one shifts everything after it.
 */
#include "pkgstoreformat.h"

#include "conversions.h"
#include "kbytearray.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QtEndian>

namespace {

// Reads big-endian fields off the front; a field that is not all there
// reads as 0 and consumes what is left.
struct Reader
{
    // Only a reference is held, so the reply must outlive the reader.
    const QByteArray &d;
    qsizetype pos = 0;

    qsizetype left() const { return d.size() - pos; }
    quint64 take(int bytes)
    {
        // Jumping to the end makes later reads give 0 as well, instead of picking up bytes from
        // the middle of a cut field. With three bytes left, take(4) returns 0 and nothing remains.
        if (left() < bytes) {
            pos = d.size();
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < bytes; i++) {
            v = (v << 8) | quint8(d.at(pos + i));
        }
        pos += bytes;
        return v;
    }
    QString text()
    {
        const qsizetype end = d.indexOf(char(0), pos);
        const qsizetype stop = end < 0 ? d.size() : end;
        const QString s = QString::fromUtf8(d.mid(pos, stop - pos));
        pos = end < 0 ? d.size() : end + 1;
        return s;
    }
};

} // namespace

QByteArray PkgStoreFormat::infoRequest()
{
    return QByteArray(1, char(Info));
}

QByteArray PkgStoreFormat::removeRequest(const QByteArray &storedName)
{
    // The name is sent as the bytes given, neither trimmed nor cut, unlike one that went through
    // boardName.
    QByteArray out(1, char(Remove));
    out.append(storedName);
    out.append(char(0));
    return out;
}

// Each request asks for kReadChunk bytes, so reading further takes another request with a higher
// offset.
QByteArray PkgStoreFormat::readRequest(int kind, const QString &name, quint32 offset)
{
    KByteArray out;
    out.appendUint8(Read);
    out.appendUint8(quint8(kind));
    out.append(name.toUtf8());
    out.append(char(0));
    out.appendUint32(offset);
    out.appendInt16(kReadChunk);
    return out;
}

QByteArray PkgStoreFormat::writeRequest(int kind, quint32 offset, const QByteArray &data)
{
    KByteArray out;
    out.appendUint8(Write);
    out.appendUint8(quint8(kind));
    out.appendUint32(offset);
    out.append(data);
    return out;
}

QVariantMap PkgStoreFormat::decodeInfo(const QByteArray &reply)
{
    QVariantMap map;
    // Both keys are set before the reply is looked at, so a caller finds them even when the reply
    // is too short or its first byte is not 0.
    map.insert(QStringLiteral("supported"), false);
    map.insert(QStringLiteral("packages"), QVariantList());
    if (reply.size() < kReportHeader || reply.at(0) != 0) {
        return map;
    }

    // Starts at 1 to pass over the status byte tested above.
    Reader r{reply, 1};
    map.insert(QStringLiteral("supported"), true);
    map.insert(QStringLiteral("proto"), int(r.take(1)));
    map.insert(QStringLiteral("max"), int(r.take(1)));
    map.insert(QStringLiteral("codeSize"), uint(r.take(4)));
    map.insert(QStringLiteral("codeFree"), uint(r.take(4)));
    map.insert(QStringLiteral("qmlSize"), uint(r.take(4)));
    map.insert(QStringLiteral("qmlFree"), uint(r.take(4)));
    map.insert(QStringLiteral("settingsSpace"), int(r.take(2)));
    map.insert(QStringLiteral("settingsFree"), int(r.take(2)));
    map.insert(QStringLiteral("lang"), int(r.take(1)));
    const int count = int(r.take(1));

    QVariantList packages;
    // The smallest start of an entry is an index byte and two empty strings, three bytes in all.
    // Testing what is left keeps a count larger than the reply from adding empty entries.
    for (int i = 0; i < count && r.left() > 2; i++) {
        QVariantMap p;
        p.insert(QStringLiteral("index"), int(r.take(1)));
        p.insert(QStringLiteral("name"), r.text());
        p.insert(QStringLiteral("version"), r.text());
        // The fixed part is 17 bytes: one of flags, two 4-byte lengths and four 2-byte fields. An
        // entry cut short here is dropped, while the complete ones before it are kept.
        if (r.left() < 17) {
            break;
        }
        // The bits are independent: 0x12 means hasQml and running.
        const quint8 flags = quint8(r.take(1));
        p.insert(QStringLiteral("lua"), bool(flags & 0x01));
        p.insert(QStringLiteral("hasQml"), bool(flags & 0x02));
        p.insert(QStringLiteral("legacy"), bool(flags & 0x04));
        p.insert(QStringLiteral("fullscreen"), bool(flags & 0x08));
        p.insert(QStringLiteral("running"), bool(flags & 0x10));
        p.insert(QStringLiteral("codeLen"), uint(r.take(4)));
        p.insert(QStringLiteral("qmlLen"), uint(r.take(4)));
        p.insert(QStringLiteral("settingsBase"), int(r.take(2)));
        p.insert(QStringLiteral("settingsCount"), int(r.take(2)));
        p.insert(QStringLiteral("codeCrc"), int(r.take(2)));
        p.insert(QStringLiteral("qmlCrc"), int(r.take(2)));
        // A legacy entry shows a fixed text in place of its name.
        p.insert(QStringLiteral("label"),
                 p.value(QStringLiteral("legacy")).toBool()
                     ? QCoreApplication::translate("CodeLoader", "Script (installed before package lists)")
                     : p.value(QStringLiteral("name")).toString());
        packages.append(p);
    }
    map.insert(QStringLiteral("packages"), packages);
    return map;
}

// at is the position of the status byte within the reply. A reply that does not reach it is
// reported as no answer.
QString PkgStoreFormat::statusText(const QByteArray &reply, int at)
{
    if (reply.size() < 2 || reply.size() <= at) {
        return QCoreApplication::translate("CodeLoader", "the board did not answer");
    }
    // The position in this table is the negated status, so the order is fixed and the lower bound
    // tested below must match the last entry.
    static const char *const texts[] = {"ok",
                                        "not enough room",
                                        "too many packages",
                                        "bad request",
                                        "flash error",
                                        "no settings range free",
                                        "the package did not check out",
                                        "nothing to commit",
                                        "not found"};
    // The byte is read as signed: 0xFE is -2 and gives "too many packages". A status outside the
    // table is shown as a number, so 0xF6, which is -10, gives "error 10".
    const int status = qint8(reply.at(at));
    if (status <= 0 && status >= -8) {
        return QString::fromLatin1(texts[-status]);
    }
    return QCoreApplication::translate("CodeLoader", "error %1").arg(-status);
}

QByteArray PkgStoreFormat::utf8Cut(const QString &text, int limit)
{
    return Conversions::utf8Cut(text, limit);
}

QString PkgStoreFormat::boardName(const KelbPackage &pkg)
{
    QString name = pkg.name.trimmed();
    if (name.isEmpty()) {
        name = QStringLiteral("package");
    }
    // The limit counts UTF-8 bytes, not characters, so a name with accented letters may keep fewer
    // of them. Trimming comes first, so outer spaces use up none of that room and a name of spaces
    // alone becomes "package".
    return QString::fromUtf8(utf8Cut(name, kNameBytes));
}
