#pragma once

#include <QtCore/QString>

// Checks a configuration file named on the command line before any board is
// reached, so a missing, unreadable or cut-off file is told in one sentence
// with what to do, and the board is never read or written for nothing.
class CliConfFile
{
public:
    // Empty when path names a readable, well-formed XML file; otherwise the
    // whole message. option is the one that named the file ("--setMcConf").
    static QString problem(const QString &path, const QString &option);
    // The parser's complaint with its place in words, one sentence.
    static QString xmlErrorText(const QString &error, qint64 line, qint64 column);
};
