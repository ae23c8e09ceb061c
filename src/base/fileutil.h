#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Whole-file reads and atomic whole-file writes.
class FileUtil
{
public:
    // Empty when the file cannot be read.
    static QByteArray readAllFromFile(QString filePath);
    // Replaces the file with data, whole or not at all: a failed write keeps
    // what was there. True when the new content is in place.
    static bool writeFileAtomic(const QString &path, const QByteArray &data);
};
