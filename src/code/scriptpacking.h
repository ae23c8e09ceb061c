#pragma once

#include "lispimport.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

// The packed script image: a flags word, the script text and a table of the
// files it imports, laid out so that every import starts 4-byte aligned in
// the board's code area. Pure functions of their arguments.
class ScriptPacking
{
public:
    // A table that claims more (or none) is not a table.
    static constexpr int kMaxImports = 499;

    // Comments, blank lines and indentation removed.
    static QString reduce(const QString &code);
    // True when line is an import tag; invalid tells whether it is malformed.
    static bool parseImport(QString line, QString &path, QString &name, bool &invalid);
    // The image of the script text (in its 8-bit form) and its imports.
    static QByteArray packImage(const QByteArray &text, const QList<LispImport> &imports);
    // The script text and the imports of an image; entries whose place lies
    // outside the image are left out.
    static QString unpackImports(const QByteArray &image, QList<LispImport> *imports);
};
