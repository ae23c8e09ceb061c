#include "tilesidecar.h"

#include "atomicfile.h"
#include "hexdigit.h"
#include "regularfile.h"

#include <QtCore/QList>
#include <QtCore/QtEndian>

#include <cstring>

namespace {

// Undoes the escapes of an INI value as Qt's settings class writes them:
// quoted parts, backslash escapes (\" \\ \n \xHH ...) and the rest as it is.
// Each character comes out as one byte (Latin-1): the values taken are
// printable ASCII, and the serialised date-time is bytes.
QByteArray unescape(const QByteArray &raw)
{
    QByteArray out;
    out.reserve(raw.size());
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c != '\\' || i + 1 >= raw.size()) {
            out.append(c);
            continue;
        }
        const char e = raw.at(++i);
        static constexpr char kNamed[] = "abfnrtv";
        static constexpr char kMeaning[] = "\a\b\f\n\r\t\v";
        if (const char *named = e != '\0' ? std::strchr(kNamed, e) : nullptr) {
            out.append(kMeaning[named - kNamed]);
            continue;
        }
        switch (e) {
        case 'x': {
            int value = 0;
            int digits = 0;
            while (i + 1 < raw.size() && digits < 4 && HexDigit::value(raw.at(i + 1)) >= 0) {
                value = value * 16 + HexDigit::value(raw.at(++i));
                digits++;
            }
            out.append(char(value & 0xFF));
            break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            int value = e - '0';
            int digits = 1;
            while (i + 1 < raw.size() && digits < 3 && raw.at(i + 1) >= '0' && raw.at(i + 1) <= '7') {
                value = value * 8 + (raw.at(++i) - '0');
                digits++;
            }
            out.append(char(value & 0xFF));
            break;
        }
        default:
            out.append(e);
            break;
        }
    }
    return out;
}

// A date-time as Qt's settings class stores it (a data stream of a variant,
// tagged "@DateTime" or, by older versions, "@Variant"): the type
// number 16, the null flag, the Julian day (64 bits), the milliseconds of the
// day, the time spec, and for an offset from UTC the offset in seconds. Only
// this fixed layout is read; anything else is no date.
QDateTime decodeSerialisedDateTime(const QByteArray &b)
{
    constexpr qsizetype kBase = 4 + 1 + 8 + 4 + 1;
    if (b.size() != kBase && b.size() != kBase + 4) {
        return QDateTime();
    }
    const auto *p = reinterpret_cast<const uchar *>(b.constData());
    if (qFromBigEndian<quint32>(p) != 16 || p[4] != 0) {
        return QDateTime();
    }
    const qint64 julianDay = qFromBigEndian<qint64>(p + 5);
    const quint32 msecs = qFromBigEndian<quint32>(p + 13);
    const quint8 spec = p[17];
    const QDate date = QDate::fromJulianDay(julianDay);
    if (!date.isValid() || msecs >= 24u * 3600u * 1000u) {
        return QDateTime();
    }
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(msecs));
    if (spec == Qt::UTC && b.size() == kBase) {
        return QDateTime(date, time, Qt::UTC);
    }
    if (spec == Qt::LocalTime && b.size() == kBase) {
        return QDateTime(date, time).toUTC();
    }
    if (spec == Qt::OffsetFromUTC && b.size() == kBase + 4) {
        const qint32 offset = qFromBigEndian<qint32>(p + kBase);
        if (offset < -14 * 3600 || offset > 14 * 3600) {
            return QDateTime();
        }
        return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
    }
    return QDateTime();
}

QDateTime parseExpires(const QByteArray &raw)
{
    // The settings class quotes the whole value when its bytes hold a comma,
    // a semicolon or a quote, so the escapes go first.
    const QByteArray value = unescape(raw);
    for (const QByteArray &tag : {QByteArrayLiteral("@DateTime("), QByteArrayLiteral("@Variant(")}) {
        if (value.startsWith(tag) && value.endsWith(')')) {
            return decodeSerialisedDateTime(value.mid(tag.size(), value.size() - tag.size() - 1));
        }
    }
    const QByteArray text = value.trimmed();
    QDateTime when = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    return when.isValid() ? when.toUTC() : QDateTime();
}

QByteArray parseText(const QByteArray &raw)
{
    QByteArray text = unescape(raw);
    // "@@" stands for a text that begins with "@"; any other "@" form is a
    // serialised value, which no validator is.
    if (text.startsWith("@@")) {
        return text.mid(1);
    }
    return text.startsWith('@') ? QByteArray() : text;
}

QByteArray quoted(const QByteArray &value)
{
    // Quotes do not keep a leading "@" from reading as a serialised value,
    // here or in the settings class: it is doubled as that class does.
    QByteArray out = value.startsWith('@') ? "\"@" : "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            out.append('\\');
        }
        out.append(c);
    }
    return out + "\"";
}

}

TileSidecar TileSidecar::parse(const QByteArray &text)
{
    TileSidecar s;
    bool topLevel = true;
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.isEmpty() || l.startsWith(';') || l.startsWith('#')) {
            continue;
        }
        if (l.startsWith('[')) {
            topLevel = l == "[General]";
            continue;
        }
        const qsizetype eq = l.indexOf('=');
        if (!topLevel || eq <= 0) {
            continue;
        }
        const QByteArray key = l.left(eq).trimmed();
        const QByteArray value = l.mid(eq + 1).trimmed();
        if (key == "expires") {
            s.expires = parseExpires(value);
        } else if (key == "etag") {
            s.etag = parseText(value);
        } else if (key == "lastModified") {
            s.lastModified = parseText(value);
        }
    }
    return s;
}

TileSidecar TileSidecar::read(const QString &path)
{
    QByteArray text;
    QString error;
    return RegularFile::read(path, kMaxBytes, &text, &error) ? parse(text) : TileSidecar();
}

QByteArray TileSidecar::serialize() const
{
    QByteArray out = "[General]\n";
    if (expires.isValid()) {
        out += "expires=" + expires.toUTC().toString(Qt::ISODate).toLatin1() + "\n";
    }
    if (!etag.isEmpty()) {
        out += "etag=" + quoted(etag) + "\n";
    }
    if (!lastModified.isEmpty()) {
        out += "lastModified=" + quoted(lastModified) + "\n";
    }
    return out;
}

bool TileSidecar::write(const QString &path) const
{
    AtomicFile file(path);
    return file.open() && file.write(serialize()) && file.commit();
}
