#include "logwriter.h"

#include "scriptlogfolder.h"

#include <QtCore/QDebug>

LogWriter::LogWriter(QObject *parent)
    : QObject(parent)
{
}

bool LogWriter::openLogFile(const QString &fileName)
{
    closeLogFile();
    if (!ScriptLogFolder::isBareName(fileName)) {
        qWarning() << "Script log files are named without folders:" << fileName;
        return false;
    }
    const QString folder = ScriptLogFolder::prepare("path_script_output");
    if (folder.isEmpty()) {
        return false;
    }
    return openPath(QStringLiteral("%1/%2").arg(folder, fileName));
}

bool LogWriter::openLogFileFullPath(const QString &filePath)
{
    closeLogFile();
    return openPath(ScriptLogFolder::stripFileScheme(filePath));
}

bool LogWriter::openPath(const QString &path)
{
    // A log grows line by line and is read while it grows, so it is written
    // in place rather than replaced whole at the end.
    mFile.setFileName(path);
    return mFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

bool LogWriter::writeToLogFile(const QString &text)
{
    if (!mFile.isOpen()) {
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    const bool ok = mFile.write(bytes) == bytes.size();
    return mFile.flush() && ok;
}

void LogWriter::closeLogFile()
{
    if (mFile.isOpen()) {
        mFile.close();
    }
}
