#include "messagehandler.h"

#include "apptexts.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QGlobalStatic>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QSysInfo>

#include <cstdio>
#include <cstdlib>

namespace {

// Q_GLOBAL_STATIC knows when it has been destroyed, so a message printed
// while the process shuts down no longer reaches a dead file object.
Q_GLOBAL_STATIC(QFile, gDebugLogFile)

// Never destroyed: Qt's own threads may still print while static objects go.
// Recursive, because writing a report may itself raise a warning.
QRecursiveMutex &handlerLock()
{
    static QRecursiveMutex *lock = new QRecursiveMutex;
    return *lock;
}

bool gWritingCrashReport = false;

void writeStderr(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString utcStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        return;
    }

    std::fprintf(stderr, "Wrote a crash report to %s\n", path.toLocal8Bit().constData());
    std::fflush(stderr);
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    {
        QMutexLocker locker(&handlerLock());

        writeStderr(msg.toLocal8Bit() + '\n');

        if (!gDebugLogFile.isDestroyed() && gDebugLogFile->isOpen()) {
            gDebugLogFile->write(msg.toUtf8() + '\n');
            gDebugLogFile->flush();
        }

        if (type == QtFatalMsg && !gWritingCrashReport) {
            gWritingCrashReport = true;
            writeCrashReport(context, msg);
        }
    }

    if (type == QtFatalMsg) {
        std::abort();
    }
}

bool openDebugLogFile(const QString &path)
{
    QMutexLocker locker(&handlerLock());
    if (gDebugLogFile->isOpen()) {
        return true;
    }
    gDebugLogFile->setFileName(path);
    if (!gDebugLogFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        const QString reason = gDebugLogFile->errorString();
        locker.unlock();
        qCritical() << "Cannot write the debug log to" << path << ":" << reason;
        return false;
    }
    return true;
}

bool isDebugLogFileOpen()
{
    QMutexLocker locker(&handlerLock());
    return !gDebugLogFile.isDestroyed() && gDebugLogFile->isOpen();
}

void closeDebugLogFile()
{
    QMutexLocker locker(&handlerLock());
    if (!gDebugLogFile.isDestroyed()) {
        gDebugLogFile->close();
    }
}
