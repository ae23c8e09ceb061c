/*
 * Keeps one ride log going by combining a one-second tick with link events. The tick decides
 * whether a log should be open and which controller to ask; the faster poll then only requests
 * live values. Losing the link while a log is open starts a single-shot wait instead of closing
 * the file, and the next successful tick settles it by comparing vehicle identities. After a
 * failure, a full log or a closure by hand, mHalted stops the tick from starting again until the
 * link drops or logging is turned on anew.
 */
#include "ridelogger.h"

#include "boardsession.h"
#include "canoverridescope.h"
#include "commands.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QStorageInfo>
#include <QtCore/QUrl>

#include <algorithm>
#include <optional>

namespace {

constexpr int kPollMs = 100;
// One and a half polling periods, 150 ms: values that arrived within this time count as current
// and are not requested again.
constexpr int kFreshMs = kPollMs * 3 / 2;
constexpr int kCapMin = 10;
constexpr int kCapMax = 100000;
constexpr int kLimitEveryTicks = 30;

// Brings a cap in megabytes into 10 to 100000, so 5 becomes 10 and 250000 becomes 100000. The
// stored setting passes through here too, since it can hold any number.
int clampCap(int mb)
{
    return mb <= kCapMin ? kCapMin : std::min(mb, kCapMax);
}

bool isRideLogName(const QString &name)
{
    return name.startsWith(QLatin1String("ride-")) && name.endsWith(QLatin1String(".csv"));
}

} // namespace

RideLogger::RideLogger(BoardSession *session, const Hooks &hooks, QObject *parent)
    : QObject(parent)
    , mSession(session)
    , mHooks(hooks)
{
    QSettings s;
    mEnabled = s.value(QStringLiteral("rideLog/always"), false).toBool();
    mCapMb = clampCap(s.value(QStringLiteral("rideLog/capMb"), 500).toInt());

    mPollTimer.setInterval(kPollMs);
    mTickTimer.setInterval(1000);
    mResumeTimer.setSingleShot(true);
    connect(&mTickTimer, &QTimer::timeout, this, &RideLogger::tick);
    connect(&mPollTimer, &QTimer::timeout, this, &RideLogger::poll);
    connect(&mResumeTimer, &QTimer::timeout, this, [this] { closeLog(tr("the vehicle did not come back")); });
    connect(mSession, &BoardSession::fwRxChanged, this, &RideLogger::fwRxChanged);
    connect(mSession, &BoardSession::portConnectedChanged, this, &RideLogger::linkChanged);
    connect(mSession->commands(), &Commands::valuesReceived, this, [this] { mLastValuesTimer.restart(); });
    connect(mSession->commands(), &Commands::valuesSetupReceived, this, [this] { mLastSetupTimer.restart(); });
    // Runs even while logging is off; tick() returns early by itself in that case.
    mTickTimer.start();
}

void RideLogger::setEnabled(bool enabled)
{
    if (enabled == mEnabled) {
        return;
    }
    mEnabled = enabled;
    QSettings().setValue(QStringLiteral("rideLog/always"), enabled);
    emit enabledChanged();
    if (enabled) {
        // Turning logging on lifts an earlier halt, and the zero-delay tick tries at once instead
        // of up to a second later.
        mHalted = false;
        QTimer::singleShot(0, this, &RideLogger::tick);
    } else {
        if (mActive) {
            closeLog(tr("turned off"));
        }
        mPollTimer.stop();
    }
}

void RideLogger::setCapMb(int capMb)
{
    // Clamped before the comparison, so asking for 5 while the cap is already 10 changes nothing
    // and emits nothing.
    const int v = clampCap(capMb);
    if (v == mCapMb) {
        return;
    }
    mCapMb = v;
    QSettings().setValue(QStringLiteral("rideLog/capMb"), v);
    emit capMbChanged();
    if (mActive) {
        enforceSizeLimit();
    }
}

QString RideLogger::folder() const
{
    QString f
        = QSettings()
              .value(QStringLiteral("path_rt_log"),
                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/logs"))
              .toString();
    // The setting may hold a file URL instead of a plain path, which QDir could not use.
    if (f.startsWith(QLatin1String("file:/"))) {
        f = QUrl(f).toLocalFile();
    }
    return QFileInfo(f).absoluteFilePath();
}

void RideLogger::setStatus(const QString &text, bool isGood, bool tell)
{
    if (text != mStatus) {
        mStatus = text;
        emit statusChanged();
    }
    if (tell) {
        mSession->emitStatusMessage(text, isGood);
    }
}

bool RideLogger::sameVehicle(const QByteArray &a, const QByteArray &b)
{
    // Boards without an identity cannot be told apart, so they never share a log.
    return !a.isEmpty() && a == b;
}

// Each pass rechecks everything from the start and returns at the first condition not yet met, so
// the next pass simply tries again.
void RideLogger::tick()
{
    // The log was closed from elsewhere, so closeRtLog() is not called here. Without the halt, the
    // next tick would open a new log against the user's wish.
    if (mActive && !mHooks.isRtLogOpen()) {
        const QString old = mName;
        mActive = false;
        mName.clear();
        mResumeTimer.stop();
        mPollTimer.stop();
        mHalted = true;
        emit activeChanged();
        emit logClosed(old, tr("closed by hand"));
        setStatus(tr("Ride log saved"), true, false);
        return;
    }
    if (!mEnabled || mHalted || !mSession->isPortConnected() || !mSession->fwRx()
        || mSession->commands()->isLimitedMode()) {
        return;
    }
    if (!mIdentified) {
        if (mSession->canTmpOverrideActive()) {
            return;
        }
        if (mSession->getLastFwRxParams().hwType == HW_TYPE_KELB) {
            mCanId = -1;
        } else {
            const int live = mHooks.liveController();
            // Anything below -1 is folded into -2, "not known yet", which leaves mIdentified false
            // so that the next tick asks again.
            mCanId = live < -1 ? -2 : live;
        }
        if (mCanId == -2) {
            return;
        }
        mIdentified = true;
    }
    if (!mActive) {
        if (mHooks.isRtLogOpen() || !startLog()) {
            return;
        }
    }
    // A running resume timer means the log was paused and a vehicle now answers. The same identity
    // continues the file; a different or empty one closes it and starts another.
    if (mActive && mResumeTimer.isActive()) {
        mResumeTimer.stop();
        if (sameVehicle(mSession->getLastFwRxParams().uuid, mUuid)) {
            setStatus(tr("Ride log continues: %1").arg(mName), true, true);
            emit logStarted(mName, true);
        } else {
            closeLog(tr("another vehicle"));
            if (!startLog()) {
                return;
            }
        }
    }
    if (!mPollTimer.isActive()) {
        mPollTimer.start();
    }
    mTickCount++;
    if (mTickCount % kLimitEveryTicks == 0) {
        enforceSizeLimit();
    }
}

void RideLogger::poll()
{
    if (!mActive || !mIdentified || !mSession->isPortConnected()) {
        return;
    }
    if (mLastValuesTimer.isValid() && mLastValuesTimer.elapsed() < kFreshMs) {
        return;
    }
    if (mSession->canTmpOverrideActive()) {
        return;
    }
    // The connected board is asked as it is; only a CAN node needs the
    // requests pointed at it.
    std::optional<CanOverrideScope> scope;
    // The optional lets the override be made conditionally and still last until the function
    // returns, covering all the requests below.
    if (mCanId >= 0) {
        scope.emplace(mSession, true, mCanId);
    }
    Commands *c = mSession->commands();
    if (!(mLastSetupTimer.isValid() && mLastSetupTimer.elapsed() < kFreshMs)) {
        c->getValuesSetup();
    }
    c->getImuData(0xFFFF);
    c->getValues();
}

bool RideLogger::startLog()
{
    const QString f = folder();
    if (!QDir().mkpath(f)) {
        // Halting on each failure in this method keeps the one-second tick from repeating the
        // attempt and its message.
        mHalted = true;
        setStatus(tr("Ride log: could not make the folder %1").arg(f), false, true);
        return false;
    }
    const QStorageInfo volume(f);
    if (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < mMinFreeBytes) {
        mHalted = true;
        setStatus(tr("Ride log not started: the disk is nearly full"), false, true);
        return false;
    }
    // With no current name and no active log, every ride log is a candidate for deletion, so room
    // is made before the new file exists.
    mName.clear();
    enforceSizeLimit();

    mHooks.setRtLogQuiet(true);
    const bool ok = mHooks.openRtLog(f, QStringLiteral("ride-"));
    // Reset before the result is looked at, so a failed open does not leave the log quiet.
    mHooks.setRtLogQuiet(false);
    if (!ok) {
        mHalted = true;
        setStatus(tr("Ride log could not be started"), false, true);
        return false;
    }
    mActive = true;
    mName = QFileInfo(mHooks.rtLogPath()).fileName();
    mUuid = mSession->getLastFwRxParams().uuid;
    mTickCount = 0;
    // Values that arrived before the file was opened must not make the first poll skip its
    // request.
    mLastValuesTimer.invalidate();
    emit activeChanged();
    setStatus(tr("Ride log started: %1").arg(mName), true, true);
    emit logStarted(mName, false);
    return true;
}

void RideLogger::closeLog(const QString &why)
{
    if (!mActive) {
        return;
    }
    mResumeTimer.stop();
    mPollTimer.stop();
    // Cleared before the hook and the signals run, so a nested closeLog() returns at once and
    // tick() does not take this for a closure by hand.
    mActive = false;
    const QString old = mName;
    mName.clear();
    mHooks.closeRtLog();
    emit activeChanged();
    setStatus(tr("Ride log saved: %1").arg(old), true, true);
    emit logClosed(old, why);
}

void RideLogger::enforceSizeLimit()
{
    // Widened before multiplying: from 2048 MB on, the byte count no longer fits a 32-bit int.
    const qint64 cap = qint64(mCapMb) * 1048576;
    const QDir dir(folder());
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("ride-*.csv")}, QDir::Files, QDir::Name);
    qint64 total = 0;
    qint64 currentSize = 0;
    QFileInfoList candidates;
    for (const QFileInfo &fi : files) {
        if (!isRideLogName(fi.fileName())) {
            continue;
        }
        total += fi.size();
        if (fi.fileName() == mName) {
            currentSize = fi.size();
        } else {
            candidates.append(fi);
        }
    }
    // Deletes in name order until the total fits. With a 500 MB cap, two old logs of 200 MB and a
    // current one of 150 MB make 550, so only the first goes. The current log counts towards the
    // total but is never a candidate, and a failed removal leaves the total as it was, so the next
    // file is tried.
    for (const QFileInfo &fi : candidates) {
        if (total <= cap) {
            break;
        }
        if (QFile::remove(fi.absoluteFilePath())) {
            total -= fi.size();
        }
    }
    if (mActive && currentSize > cap) {
        closeLog(tr("it reached the size limit"));
        // Set after closing, or the next tick would start a fresh log straight away.
        mHalted = true;
        setStatus(tr("Ride log stopped: it reached the %1 MB limit").arg(mCapMb), false, true);
    }
}

void RideLogger::fwRxChanged(bool rx, bool limited)
{
    if (rx) {
        mCanId = -2;
        mIdentified = false;
        mTickCount = 0;
        // A new board can answer before the old link's end is seen; its rows
        // must not go into the old vehicle's log, so the tick decides as after a pause.
        if (mActive && !mResumeTimer.isActive() && !sameVehicle(mSession->getLastFwRxParams().uuid, mUuid)) {
            mPollTimer.stop();
            // The timer is started only when not already running, so further link events do not
            // lengthen the wait.
            mResumeTimer.start(mResumeWaitMs);
        }
    } else if (mActive && !mResumeTimer.isActive()) {
        mPollTimer.stop();
        mResumeTimer.start(mResumeWaitMs);
        setStatus(tr("Ride log paused: not connected"), true, false);
    }
    if (!limited) {
        QTimer::singleShot(0, this, &RideLogger::tick);
    }
}

void RideLogger::linkChanged()
{
    if (mSession->isPortConnected()) {
        return;
    }
    mPollTimer.stop();
    mIdentified = false;
    // Unplugging is a fresh start: a halt from the last connection no longer applies, and the
    // controller must be found again.
    mHalted = false;
    mCanId = -2;
    if (mActive && !mResumeTimer.isActive()) {
        mResumeTimer.start(mResumeWaitMs);
        setStatus(tr("Ride log paused: not connected"), true, false);
    }
}
