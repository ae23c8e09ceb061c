#include "kelbinterface.h"

#include "rtlogformat.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString logStamp(const QString &prefix, const QDateTime &now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1%2-%3-%4_%5-%6-%7")
        .arg(prefix, two(d.year()), two(d.month()), two(d.day()), two(t.hour()), two(t.minute()), two(t.second()));
}

// How many "_N" names a second open in the same second may try.
constexpr int kMaxSameSecondNames = 1000;

} // namespace

bool KelbInterface::openRtLogFile(QString outDirectory, QString namePrefix)
{
    if (outDirectory.startsWith(QLatin1String("file:/"))) {
        outDirectory = QUrl(outDirectory).toLocalFile();
    }
    QDir dir(outDirectory);
    if (!outDirectory.isEmpty() && !dir.exists()) {
        dir.mkpath(QStringLiteral("."));
    }
    if (outDirectory.isEmpty() || !dir.exists()) {
        reportRtLogProblem(tr("Log to file"), tr("Output directory does not exist"));
        return false;
    }
    // The prefix is ours or the user's, never a board's; still, it names a file
    // inside the folder and nothing else.
    if (namePrefix.contains(QLatin1Char('/')) || namePrefix.contains(QLatin1Char('\\'))
        || namePrefix.contains(QLatin1String(".."))) {
        reportRtLogProblem(tr("Log to file"), tr("Could not open file for writing."));
        return false;
    }

    closeRtLogFile();
    const QString stem = outDirectory + QLatin1Char('/') + logStamp(namePrefix, QDateTime::currentDateTime());
    // A second log in the same second takes the next free name instead of
    // truncating the first one; NewOnly makes the check and the creation one step.
    bool ok = false;
    for (int n = 1; n <= kMaxSameSecondNames && !ok; n++) {
        const QString name = n == 1 ? stem + QStringLiteral(".csv") : QStringLiteral("%1_%2.csv").arg(stem).arg(n);
        mRtLogFile.setFileName(name);
        ok = mRtLogFile.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::NewOnly);
        if (!ok && !QFileInfo::exists(name)) {
            break;
        }
    }
    mRtLogDisplayName = QFileInfo(mRtLogFile.fileName()).fileName();
    return finishRtLogOpen(ok);
}

bool KelbInterface::openRtLogFileSaf(QString namePrefix)
{
    Q_UNUSED(namePrefix)
    // The desktop has no document folder chosen through the platform.
    reportRtLogProblem(tr("Log to file"),
                       tr("No log folder has been chosen, or access to it was withdrawn. Pick "
                          "one in the logging settings."));
    return false;
}

bool KelbInterface::openRtLogFileFd(int fd, QString displayName)
{
    if (fd < 0) {
        return false;
    }
    // A descriptor that is not open fails here and leaves a running log as it is.
    bool opened = ::fcntl(fd, F_GETFD) != -1;
    if (opened) {
        closeRtLogFile();
        mRtLogFile.setFileName(QString());
        opened = mRtLogFile.open(fd, QIODevice::WriteOnly | QIODevice::Text, QFileDevice::AutoCloseHandle);
    }
    mRtLogDisplayName = displayName;
    return finishRtLogOpen(opened);
}

bool KelbInterface::finishRtLogOpen(bool ok)
{
    mRtLogData.clear();
    if (!ok) {
        reportRtLogProblem(tr("Log to file"), tr("Could not open file for writing."));
        return false;
    }
    return writeRtLogText(RtLogFormat::header());
}

bool KelbInterface::writeRtLogText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // A full disk or a vanished device must not pass for a log being recorded:
    // say so once with the system's reason and stop, keeping the rows already
    // written whole. Rows go straight to the descriptor (nothing is buffered
    // between them), so a row the disk cut can be taken off again.
    const int fd = mRtLogFile.handle();
    const off_t before = fd >= 0 ? ::lseek(fd, 0, SEEK_CUR) : off_t(-1);
    qint64 done = 0;
    int err = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (fd < 0 || done != bytes.size()) {
        const QString why = err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : mRtLogFile.errorString();
        if (done > 0 && before >= 0) {
            // A cut row would read as a sample with missing fields.
            [[maybe_unused]] const int cut = ::ftruncate(fd, before);
        }
        mRtLogFile.close();
        reportRtLogProblem(tr("Log to file"), tr("Could not write to the log file, so it was closed: %1").arg(why));
        return false;
    }
    return true;
}

void KelbInterface::reportRtLogProblem(const QString &title, const QString &text)
{
    if (mRtLogQuiet) {
        emit statusMessage(title + QStringLiteral(": ") + text, false);
    } else {
        emit messageDialog(title, text, false, false);
    }
}

QString KelbInterface::rtLogFilePath()
{
    const QString name = mRtLogFile.fileName();
    if (!name.isEmpty()) {
        const QString canonical = QFileInfo(name).canonicalFilePath();
        if (!canonical.isEmpty()) {
            return canonical;
        }
    }
    return mRtLogDisplayName;
}

bool KelbInterface::loadRtLogFile(QString file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        emit messageDialog(tr("Read Log File"), tr("Could not open\n") + file + tr("\nfor reading."), false, false);
        return false;
    }
    const QByteArray data = f.readAll();
    f.close();
    return loadRtLogFile(data);
}

bool KelbInterface::loadRtLogFile(const QByteArray &data)
{
    int skipped = 0;
    mRtLogData = RtLogFormat::parse(data, &skipped);
    if (skipped > 0) {
        emit statusMessage(
            tr("Loaded %1 log entries, %2 skipped (no readable time)").arg(mRtLogData.size()).arg(skipped), true);
    } else {
        emit statusMessage(tr("Loaded %1 log entries").arg(mRtLogData.size()), true);
    }
    return true;
}

LOG_DATA KelbInterface::getRtLogSample(double progress)
{
    return RtLogFormat::sampleAt(mRtLogData, progress);
}

LOG_DATA KelbInterface::getRtLogSampleAtValTimeFromStart(int time)
{
    return RtLogFormat::sampleAtValTimeFromStart(mRtLogData, time);
}

void KelbInterface::closeRtLogFile()
{
    if (mRtLogFile.isOpen()) {
        mRtLogFile.close();
    }
}

bool KelbInterface::isRtLogOpen()
{
    return mRtLogFile.isOpen();
}

QList<LOG_DATA> KelbInterface::getRtLogData()
{
    return mRtLogData;
}

QString KelbInterface::realtimeLogRow(const MC_VALUES &v, const QDateTime &now, const SETUP_VALUES &setup,
                                      const QDateTime &setupTime, const IMU_VALUES &imu, const QDateTime &imuTime)
{
    return RtLogFormat::row(v, now, setup, setupTime, imu, imuTime);
}

void KelbInterface::realtimeLogSample(const MC_VALUES &values)
{
    if (!isRtLogOpen()) {
        return;
    }

    const QDateTime now = QDateTime::currentDateTime();
    if (!writeRtLogText(realtimeLogRow(values, now, mLastSetupValues, mLastSetupTime, mLastImuValues, mLastImuTime))) {
        return;
    }

    LOG_DATA d;
    d.values = values;
    d.setupValues = mLastSetupValues;
    d.imuValues = mLastImuValues;
    d.valTime = now.time().msecsSinceStartOfDay();
    d.setupValTime = RtLogFormat::msOfDay(mLastSetupTime);
    d.imuValTime = RtLogFormat::msOfDay(mLastImuTime);
    d.posTime = -1;
    // A ride logged for hours must not grow without end in memory; the
    // oldest samples go first.
    while (mRtLogDataCap > 0 && mRtLogData.size() >= mRtLogDataCap) {
        mRtLogData.removeFirst();
    }
    mRtLogData.append(d);
}
