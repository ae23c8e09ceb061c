#pragma once

#include <QtCore/QString>

// Text from a board, a peer or a server made safe to print: control
// characters (escape sequences, carriage returns, C1 codes) become "?", so
// outside text can neither move the cursor nor rewrite what the terminal or a
// log shows.
class TerminalText
{
public:
    static QString printable(const QString &text);
    // The same, but line feeds and tabs stay: for multi-line answers.
    static QString printableLines(const QString &text);
};
