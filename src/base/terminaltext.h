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
    // A message on its way to the terminal or a log file. Any message may
    // carry outside text, and what board code and package descriptions print
    // with console.log is nothing else: every message handler and every
    // relay of another process's output sends its text through here.
    static QString printableMessage(const QString &text);
    // A parser's message that quotes the character it stopped at ("Unexpected
    // 'x'"): a control character there comes out as nothing (Qt's XML reader
    // says "Unexpected ''"), so it is named from the bytes about offset, the
    // place the parser stopped at in source ("NUL (byte 0x00)").
    static QString namingStop(const QString &message, const QByteArray &source, qint64 offset);
};
