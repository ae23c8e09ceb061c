/*
 * Replaces control characters one for one, so a text keeps its length, and names a control byte
 * that a parser's message left as empty quotes. The printing methods share one helper and differ
 * in whether line feeds and tabs survive.
 */
#include "terminaltext.h"

namespace {

QString replaced(const QString &text, bool keepLines)
{
    QString out = text;
    for (QChar &c : out) {
        // A carriage return is not spared here: "a\r\n" becomes "a?" and a line feed.
        if (keepLines && (c == QLatin1Char('\n') || c == QLatin1Char('\t'))) {
            continue;
        }
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char('?');
        }
    }
    return out;
}

} // namespace

QString TerminalText::printable(const QString &text)
{
    return replaced(text, false);
}

QString TerminalText::printableLines(const QString &text)
{
    return replaced(text, true);
}

QString TerminalText::printableMessage(const QString &text)
{
    return replaced(text, true);
}

QString TerminalText::namingStop(const QString &message, const QByteArray &source, qint64 offset)
{
    const qsizetype quoted = message.indexOf(QLatin1String("''"));
    if (quoted < 0) {
        return message;
    }
    // Reads at most four bytes, cut to the source's ends: offset 1 in a long source covers bytes 0
    // to 2.
    for (qint64 at = qMax<qint64>(0, offset - 2); at < qMin<qint64>(source.size(), offset + 2); ++at) {
        const uchar byte = uchar(source.at(at));
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) {
            const QString name = byte == 0 ? QStringLiteral("NUL (byte 0x00)")
                                           : QStringLiteral("control character 0x%1")
                                                 .arg(QString::number(byte, 16).toUpper().rightJustified(2, u'0'));
            return QString(message).replace(quoted, 2, QStringLiteral("'%1'").arg(name));
        }
    }
    return message;
}
