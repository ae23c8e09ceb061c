#include "terminaltext.h"

namespace {

QString replaced(const QString &text, bool keepLines)
{
    QString out = text;
    for (QChar &c : out) {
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
