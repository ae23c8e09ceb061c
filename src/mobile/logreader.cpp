/*
 * Reads one text file at a time from the script input folder, line by line or whole, and answers
 * with empty strings when none is open.
 */
#include "logreader.h"

#include "scriptlogfolder.h"

#include <QtCore/QDebug>

LogReader::LogReader(QObject *parent)
    : QObject(parent)
{
}

bool LogReader::openLogFile(const QString &fileName)
{
    // Closing first means a refused or failed open leaves no earlier file readable.
    closeLogFile();
    if (!ScriptLogFolder::isBareName(fileName)) {
        qWarning() << "Script log files are named without folders:" << fileName;
        return false;
    }
    const QString folder = ScriptLogFolder::prepare("path_script_input");
    if (folder.isEmpty()) {
        return false;
    }
    mFile.setFileName(QStringLiteral("%1/%2").arg(folder, fileName));
    return mFile.open(QIODevice::ReadOnly | QIODevice::Text);
}

QString LogReader::readLine()
{
    return mFile.isOpen() ? QString::fromUtf8(mFile.readLine()) : QString();
}

QString LogReader::readAll()
{
    return mFile.isOpen() ? QString::fromUtf8(mFile.readAll()) : QString();
}

bool LogReader::atEnd() const
{
    // Closed counts as at the end, so a loop on atEnd stops at once after a failed open.
    return !mFile.isOpen() || mFile.atEnd();
}

void LogReader::closeLogFile()
{
    if (mFile.isOpen()) {
        mFile.close();
    }
}
