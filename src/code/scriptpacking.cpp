/*
 * Strips script source down, recognises import tags, and converts between a script with its
 * imports and one binary image. packImage writes a zero word, the script ending in a zero byte, a
 * big-endian count, the import table and then the file data; unpackImports walks the same layout
 * back. Table offsets count from the byte after the leading word, so both directions must leave
 * those two bytes out. Nothing is kept between calls.
 */
#include "scriptpacking.h"

#include "kbytearray.h"

#include <QtCore/QStringList>
#include <QtCore/QtEndian>

QString ScriptPacking::reduce(const QString &code)
{
    QString out;
    const QStringList lines = code.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // A semicolon inside quotes is text, so (print "a;b") ; note is cut at its second
        // semicolon. The quote state starts anew on each line.
        bool inString = false;
        for (qsizetype i = 0; i < line.size(); i++) {
            const QChar c = line.at(i);
            if (c == QLatin1Char('"')) {
                inString = !inString;
            } else if (c == QLatin1Char(';') && !inString) {
                line.truncate(i);
                break;
            }
        }
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        qsizetype from = 0;
        while (from < line.size() && blank(line.at(from))) {
            from++;
        }
        qsizetype to = line.size();
        while (to > from && blank(line.at(to - 1))) {
            to--;
        }
        // Each kept line gets a newline, also a last line that had none; a line with nothing left
        // is dropped.
        if (to > from) {
            out += line.mid(from, to - from);
            out += QLatin1Char('\n');
        }
    }
    return out;
}

bool ScriptPacking::parseImport(QString line, QString &path, QString &name, bool &invalid)
{
    invalid = false;
    while (line.startsWith(QLatin1Char(' '))) {
        line.remove(0, 1);
    }
    // Removes the blanks after the bracket one at a time, so that "(   import" still matches the
    // prefix below.
    while (line.startsWith(QLatin1String("( "))) {
        line.remove(1, 1);
    }

    const bool isImport = line.startsWith(QLatin1String("(import "), Qt::CaseInsensitive);
    if (isImport) {
        const qsizetype d = line.indexOf(QLatin1Char('"'));
        const qsizetype g = line.lastIndexOf(QLatin1Char('"'));
        // Equal positions mean a single quote or, with -1 for both, none at all.
        if (d >= g || d < 1) {
            invalid = true;
        } else {
            path = line.mid(d + 1, g - d - 1);
            // For (import "a/b.lisp" 'code-b) ; x the rest after the last quote shrinks to
            // code-b;x and the cut at the semicolon leaves code-b.
            name = line.mid(g + 1);
            name.remove(QLatin1Char('\r'));
            name.remove(QLatin1Char(' '));
            name.remove(QLatin1Char(')'));
            name.remove(QLatin1Char('\''));
            const qsizetype semi = name.indexOf(QLatin1Char(';'));
            if (semi >= 0) {
                name.truncate(semi);
            }
        }
    }

    // The strings are written only for a well-formed tag. A line that is no import therefore also
    // sets invalid when the caller passed empty strings, so the return value has to be looked at
    // first.
    if (path.isEmpty() || name.isEmpty()) {
        invalid = true;
    }
    return isImport;
}

QByteArray ScriptPacking::packImage(const QByteArray &text, const QList<LispImport> &imports)
{
    // Sized once: a large import is copied a single time, not again on
    // every growth of the image.
    qint64 room = 2 + text.size() + 1 + 2;
    for (const LispImport &imp : imports) {
        // An upper estimate: 9 is the name's zero byte plus two 32-bit numbers, 3 the most padding
        // an import can need, 1 the zero after its data.
        room += imp.name.size() * 4 + 9 + 3 + imp.data.size() + 1;
    }
    KByteArray image;
    image.reserve(qsizetype(room));
    image.appendUint16(0);
    image.append(text);
    if (image.at(image.size() - 1) != 0) {
        image.append(char(0));
    }
    image.appendInt16(qint16(imports.size()));

    // The table is counted in the bytes it is written with, so offsets stay
    // right for names outside ASCII too.
    QList<QByteArray> names;
    // First finds where the table ends. Text of 3 bytes and one import named "ab" give 3 + 1 + 2 =
    // 6, then 6 + 2 + 9 = 17, which the loop below rounds up to offset 20.
    qint64 at = image.size() - 2;
    for (const LispImport &imp : imports) {
        names.append(imp.name.toLocal8Bit());
        at += names.last().size() + 9;
    }

    for (qsizetype i = 0; i < imports.size(); i++) {
        image.append(names.at(i));
        image.append(char(0));
        const qint64 offset = (at + 3) / 4 * 4;
        const qint64 length = imports.at(i).data.size() + 1;
        image.appendInt32(qint32(offset));
        image.appendInt32(qint32(length));
        at = offset + length;
    }

    for (const LispImport &imp : imports) {
        // Remainder 2 here is remainder 0 without the leading word, so the padding must agree with
        // the rounding of the offsets above: 19 bytes grow to 22, and 22 - 2 = 20.
        while (image.size() % 4 != 2) {
            image.append(char(0));
        }
        image.append(imp.data);
        image.append(char(0));
    }
    return image;
}

QString ScriptPacking::unpackImports(const QByteArray &image, QList<LispImport> *imports)
{
    QByteArray img = image;
    if (img.size() > 2 && img.at(0) == 0 && img.at(1) == 0) {
        img.remove(0, 2);
    }

    QList<LispImport> entries;
    QByteArray script = img;
    const qsizetype z = img.indexOf(char(0));
    if (z > 0) {
        script = img.left(z);
        const qsizetype tableAt = z + 1;
        if (img.size() - tableAt >= 4) {
            const int count = qFromBigEndian<qint16>(img.constData() + tableAt);
            qsizetype pos = tableAt + 2;
            if (count >= 1 && count <= kMaxImports) {
                for (int i = 0; i < count; i++) {
                    const qsizetype nameEnd = img.indexOf(char(0), pos);
                    if (nameEnd < 0 || img.size() - (nameEnd + 1) < 8) {
                        break;
                    }
                    const QByteArray name = img.mid(pos, nameEnd - pos);
                    const qint64 offset = qFromBigEndian<qint32>(img.constData() + nameEnd + 1);
                    const qint64 length = qFromBigEndian<qint32>(img.constData() + nameEnd + 5);
                    // Moves on before the entry is judged, so one with a bad place is skipped and
                    // the next is still read.
                    pos = nameEnd + 9;
                    // The length counts the data's terminating zero, which is
                    // dropped; a length of 0 still names an (empty) import.
                    const qint64 dataLen = length > 0 ? length - 1 : 0;
                    if (offset < 0 || length < 0 || offset + dataLen > img.size()) {
                        continue;
                    }
                    entries.append({QString::fromLocal8Bit(name), img.mid(qsizetype(offset), qsizetype(dataLen))});
                }
            }
        }
    }

    if (imports) {
        *imports = entries;
    }
    return QString::fromLocal8Bit(script);
}
