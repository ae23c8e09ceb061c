#include "messagehandler.h"

#include "apptexts.h"
#include "atomicfile.h"
#include "terminalnotes.h"
#include "terminaltext.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QGlobalStatic>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QStandardPaths>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Q_GLOBAL_STATIC knows when it has been destroyed, so a message printed
// while the process shuts down no longer reaches a dead file object.
Q_GLOBAL_STATIC(QFile, gDebugLogFile)

// While the command line is still being read the log file is only held open
// for appending: its old content stays until the command line proved valid,
// and the messages of the scan wait here.
Q_GLOBAL_STATIC(QByteArray, gHeldMessages)
bool gDebugLogHeld = false;
bool gDebugLogHadContent = false;
// The scan prints a few kilobytes at most (the help); a bound all the same.
constexpr qsizetype kMaxHeldBytes = 1024 * 1024;

// Never destroyed: Qt's own threads may still print while static objects go.
// Recursive, because writing a report may itself raise a warning.
QRecursiveMutex &handlerLock()
{
    static QRecursiveMutex *lock = new QRecursiveMutex;
    return *lock;
}

bool gWritingCrashReport = false;

int gDisplayOpeningExit = 0;
Q_GLOBAL_STATIC(QString, gDisplayOpeningHint)

void writeStderr(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString utcStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
}

bool gDebugLogWriteFailed = false;

// A log that took a line only in part (a full disk, a size cap) is closed
// and said so once on standard error: the rest of the run would be missing
// from it without a word.
bool debugLogWritten(bool ok)
{
    if (ok || gDebugLogWriteFailed) {
        return ok;
    }
    gDebugLogWriteFailed = true;
    const QString reason = gDebugLogFile->errorString();
    writeStderr(QStringLiteral("Could not write the debug log to %1: %2")
                    .arg(QDir::toNativeSeparators(gDebugLogFile->fileName()), reason)
                    .toLocal8Bit()
                + '\n');
    gDebugLogFile->close();
    return false;
}

bool writeDebugLog(const QByteArray &bytes)
{
    return debugLogWritten(gDebugLogFile->write(bytes) == bytes.size() && gDebugLogFile->flush());
}

// Puts a fresh file in the old log's place in one rename, so that the old
// log is either whole or gone, never cut; only for a regular file.
bool replaceDebugLogFile()
{
    const QString path = QFileInfo(gDebugLogFile->fileName()).canonicalFilePath();
    if (path.isEmpty()) {
        return false;
    }
    QTemporaryFile fresh(path + QStringLiteral(".XXXXXX"));
    if (!fresh.open()) {
        return false;
    }
    fresh.setPermissions(QFile::permissions(path));
    fresh.close();
    if (std::rename(QFile::encodeName(fresh.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        return false;
    }
    fresh.setAutoRemove(false);
    gDebugLogFile->close();
    gDebugLogFile->setFileName(path);
    // Failing here leaves no log, but the old one is already gone whole.
    gDebugLogFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    return true;
}

}

QString crashDirectory()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/crash");
    QDir().mkpath(dir);
    return dir;
}

void writeCrashReport(const QMessageLogContext &context, const QString &msg)
{
    const QString dirPath = crashDirectory();
    QDir dir(dirPath);

    QStringList old = dir.entryList({QStringLiteral("crash_*.txt")}, QDir::Files, QDir::Name);
    while (old.size() >= 10) {
        dir.remove(old.takeFirst());
    }

    const QString path = QStringLiteral("%1/crash_%2.txt").arg(dirPath, utcStamp());

    QString text;
    text += QStringLiteral("Fernwick Tool fatal error\n");
    text += QStringLiteral("when     : %1 UTC\n").arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    text += QStringLiteral("version  : %1\n").arg(AppTexts::versionText());
    text += QStringLiteral("qt build : %1\n").arg(QStringLiteral(QT_VERSION_STR));
    text += QStringLiteral("qt run   : %1\n").arg(QString::fromLatin1(qVersion()));
    text += QStringLiteral("os       : %1 %2\n").arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture());
    text += QStringLiteral("kernel   : %1 %2\n").arg(QSysInfo::kernelType(), QSysInfo::kernelVersion());
    if (context.file) {
        text += QStringLiteral("raised at: %1:%2\n").arg(QString::fromUtf8(context.file)).arg(context.line);
    }
    if (context.function) {
        text += QStringLiteral("function : %1\n").arg(QString::fromUtf8(context.function));
    }
    text += QStringLiteral("message  : %1\n").arg(msg);

    // Written beside its final name and renamed into place, so a report that
    // exists is always whole.
    AtomicFile file(path);
    if (!file.open()) {
        return;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        return;
    }

    std::fprintf(stderr, "Wrote a crash report to %s\n", path.toLocal8Bit().constData());
    std::fflush(stderr);
}

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    QMutexLocker locker(&handlerLock());

    if (!gDebugLogFile.isDestroyed() && gDebugLogFile->isOpen()) {
        const QByteArray line = msg.toUtf8() + '\n';
        if (!gDebugLogHeld) {
            writeDebugLog(line);
        } else if (!gHeldMessages.isDestroyed() && gHeldMessages->size() + line.size() <= kMaxHeldBytes) {
            gHeldMessages->append(line);
        }
    }

    if (type == QtFatalMsg && !gWritingCrashReport) {
        gWritingCrashReport = true;
        writeCrashReport(context, msg);
    }
}

void setDisplayOpening(int exitCode, const QString &hint)
{
    QMutexLocker locker(&handlerLock());
    gDisplayOpeningExit = exitCode;
    *gDisplayOpeningHint = hint;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &raw)
{
    const QString msg = TerminalText::printableMessage(raw);
    int displayExit = 0;
    {
        QMutexLocker locker(&handlerLock());
        if (!TerminalNotes::logOnly(type, context, msg)) {
            writeStderr(msg.toLocal8Bit() + '\n');
        }
        if (type == QtFatalMsg && gDisplayOpeningExit != 0) {
            displayExit = gDisplayOpeningExit;
            const QString hint = *gDisplayOpeningHint;
            if (!hint.isEmpty()) {
                writeStderr(hint.toLocal8Bit() + '\n');
            }
            keepMessage(QtCriticalMsg, context, msg);
            if (!hint.isEmpty()) {
                keepMessage(QtCriticalMsg, context, hint);
            }
        } else {
            keepMessage(type, context, msg);
        }
    }

    if (displayExit != 0) {
        // Qt's platform start-up is half done; nothing of it may run again.
        std::_Exit(displayExit);
    }
    if (type == QtFatalMsg) {
        std::abort();
    }
}

bool holdDebugLogFile(const QString &path)
{
    QMutexLocker locker(&handlerLock());
    // One that failed stays closed until the run ends.
    if (gDebugLogFile->isOpen() || gDebugLogWriteFailed) {
        return true;
    }
    const QFileInfo info(path);
    gDebugLogHadContent = info.isFile() && info.size() > 0;
    gDebugLogFile->setFileName(path);
    if (!gDebugLogFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        const QString reason = gDebugLogFile->errorString();
        locker.unlock();
        qCritical().noquote() << QStringLiteral("Cannot write the debug log to %1: %2").arg(path, reason);
        return false;
    }
    gDebugLogHeld = true;
    gHeldMessages->clear();
    return true;
}

void settleDebugLogFile(bool replace)
{
    QMutexLocker locker(&handlerLock());
    if (!gDebugLogHeld) {
        return;
    }
    gDebugLogHeld = false;
    const QByteArray held = std::exchange(*gHeldMessages, QByteArray());
    if (replace && gDebugLogHadContent && !replaceDebugLogFile()) {
        // A folder that takes no new file: the log is emptied in place.
        gDebugLogFile->resize(0);
    }
    if (gDebugLogFile->isOpen()) {
        writeDebugLog(held);
    }
}

bool openDebugLogFile(const QString &path)
{
    if (!holdDebugLogFile(path)) {
        return false;
    }
    settleDebugLogFile(true);
    return true;
}

bool isDebugLogFileOpen()
{
    QMutexLocker locker(&handlerLock());
    return !gDebugLogFile.isDestroyed() && gDebugLogFile->isOpen();
}

bool closeDebugLogFile()
{
    QMutexLocker locker(&handlerLock());
    // What a scan that never finished printed is kept, after the old log.
    settleDebugLogFile(false);
    if (!gDebugLogFile.isDestroyed() && gDebugLogFile->isOpen()) {
        debugLogWritten(gDebugLogFile->flush());
        gDebugLogFile->close();
    }
    return !std::exchange(gDebugLogWriteFailed, false);
}
