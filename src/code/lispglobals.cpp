/*
 * Scans LispBM text without evaluating it, to list the names its top-level forms define and to
 * size a settings range from the eeprom slot numbers in it. For an image, the main text is scanned
 * first and then each import that looks like text. Those scans share one list and one set, so a
 * name defined in several places appears once, where it was first met.
 */
#include "lispglobals.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QtEndian>

namespace {

bool isSpaceNarrow(uchar c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool isSpaceWide(uchar c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ' || c == 133 || c == 160;
}

bool endsWord(uchar c)
{
    return isSpaceWide(c) || c == '(' || c == ')';
}

// Leaves i on the byte that ended the word, so the caller still sees that space or parenthesis.
// The word is empty when i already stands on one.
QByteArray readWord(const QByteArray &text, qsizetype &i)
{
    const qsizetype start = i;
    while (i < text.size() && text.at(i) != 0 && !endsWord(uchar(text.at(i)))) {
        i++;
    }
    return text.mid(start, i - start);
}

bool isTextPart(const QByteArray &part)
{
    // At most 256 bytes are checked. In a shorter part the last byte is left out, so a closing
    // zero byte does not make text count as binary.
    const qsizetype check = qMin<qsizetype>(part.size(), 257) - 1;
    for (qsizetype i = 0; i < check; i++) {
        const uchar c = uchar(part.at(i));
        if (!(c >= 32 || (c >= 9 && c <= 13))) {
            return false;
        }
    }
    return true;
}

} // namespace

void LispGlobals::collectDefines(QStringList &names, const QByteArray &text)
{
    QSet<QString> seen(names.cbegin(), names.cend());
    collectDefines(names, seen, text);
}

void LispGlobals::collectDefines(QStringList &names, QSet<QString> &seen, const QByteArray &text)
{
    static const QList<QByteArray> heads = {"def", "defun", "define", "defunret", "defmacro"};
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char c = text.at(i);
        if (c == 0) {
            return;
        }
        if (c == '"') {
            i++;
            while (i < n && text.at(i) != '"') {
                // A backslash skips the byte after it too, so an escaped quote does not end the
                // string. This can carry i past n, which the loop conditions catch before the next
                // read.
                i += text.at(i) == '\\' ? 2 : 1;
            }
            i++;
            continue;
        }
        if (c == ';') {
            while (i < n && text.at(i) != '\n') {
                i++;
            }
            continue;
        }
        if (c == '(') {
            if (depth > 0) {
                depth++;
                i++;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && isSpaceNarrow(uchar(text.at(j)))) {
                j++;
            }
            const QByteArray head = readWord(text, j);
            if (heads.contains(head)) {
                while (j < n && isSpaceWide(uchar(text.at(j)))) {
                    j++;
                }
                const QString name = QString::fromUtf8(readWord(text, j));
                if (!name.isEmpty() && !seen.contains(name)) {
                    seen.insert(name);
                    names.append(name);
                }
            }
            depth = 1;
            // Goes on just after the parenthesis, not at j, so the main loop still sees the whole
            // form and its nesting. In "(def a (f))" depth runs 1, 2, 1, 0, and the next form is
            // top level again.
            i++;
            continue;
        }
        // A stray closing parenthesis at top level is ignored. A negative depth would hide the
        // forms after it.
        if (c == ')' && depth > 0) {
            depth--;
        }
        i++;
    }
}

QStringList LispGlobals::names(const QByteArray &image)
{
    QStringList out;
    if (image.size() < 3) {
        return out;
    }
    QSet<QString> seen;
    const QByteArray body = image.mid(2);
    const qsizetype zero = body.indexOf(char(0));
    collectDefines(out, seen, zero < 0 ? body : body.left(zero));
    if (zero < 0 || body.size() - zero < 3) {
        return out;
    }

    qsizetype pos = zero + 1;
    const int count = qMin<int>(qFromBigEndian<quint16>(body.constData() + pos), kMaxImports);
    pos += 2;
    for (int e = 0; e < count && pos < body.size(); e++) {
        const qsizetype nameEnd = body.indexOf(char(0), pos);
        // An entry is a name, a zero byte, a 4-byte offset and a 4-byte length. If those 8 bytes
        // are not all there, the next entry cannot be found, so reading ends.
        if (nameEnd < 0 || body.size() - (nameEnd + 1) < 8) {
            break;
        }
        const qint32 offset = qFromBigEndian<qint32>(body.constData() + nameEnd + 1);
        const qint32 length = qFromBigEndian<qint32>(body.constData() + nameEnd + 5);
        pos = nameEnd + 9;
        // Offsets count from after the 2-byte prefix. The sum is made in 64 bits so that it cannot
        // overflow. pos has already moved on, so a bad range costs only its own entry.
        if (offset < 0 || length <= 0 || qint64(offset) + qint64(length) > body.size()) {
            continue;
        }
        const QByteArray part = body.mid(offset, length);
        if (part.size() >= 2 && !isTextPart(part)) {
            continue;
        }
        if (part.trimmed().startsWith('(')) {
            collectDefines(out, seen, part);
        }
    }
    return out;
}

int LispGlobals::settingsRangeSize(const QByteArray &code, bool otherHardware)
{
    const QByteArray body = code.mid(2);
    if (!body.contains("eeprom")) {
        return 0;
    }
    static const QRegularExpression use(QStringLiteral("eeprom[-_](?:store|read|erase)[-_]?[if]?\\s*\\(?\\s*(\\d+)"));
    qint32 largest = -1;
    auto it = use.globalMatch(QString::fromUtf8(body));
    while (it.hasNext()) {
        bool ok = false;
        const qint32 v = it.next().captured(1).toInt(&ok);
        largest = qMax(largest, ok ? v : 0);
    }
    // Rounds up to the multiple of 16 above the largest slot: 20 gives 32, and 32 gives 48. With
    // no match, largest is -1 and the unsigned sum wraps to 0, which leaves the floor below to
    // decide.
    const qint32 rounded = qint32((quint32(largest) & ~quint32(15)) + 16u);
    return qMax(rounded, otherHardware ? 512 : 32);
}
