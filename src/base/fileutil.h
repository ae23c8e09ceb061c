#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Whole-file reads and atomic whole-file writes.
class FileUtil
{
public:
    // Empty when the file cannot be read.
    static QByteArray readAllFromFile(QString filePath);
    // Replaces the file with data, whole or not at all (AtomicFile): a failed
    // write keeps what was there. True when the new content is in place. On
    // failure the message ("Could not write %1" and the reason) goes to
    // error, or is printed as a warning when no error is asked for.
    static bool writeFileAtomic(const QString &path, const QByteArray &data, QString *error = nullptr);
};
