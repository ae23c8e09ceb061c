#include "loganalysismodel.h"

#include "atomicfile.h"
#include "commands.h"
#include "locpoint.h"
#include "logfilereader.h"
#include "ridestats.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTime>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtQml/QQmlEngine>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char kRecentKey[] = "loganalysis_mobile/recent";
const char kSeriesKey[] = "loganalysis_mobile/series";
constexpr double kMinHAcc = 10.0;
constexpr double kMaxHAcc = 2000.0;
constexpr int kGnssIntervalMs = 100;
constexpr uint kAllGnssFields = 0xFFFF;
constexpr int kImageDpi = 150;
// What the touch screen keeps for a log beside its rows: the time of each row,
// and for each track point the map item's copy of it, whose list grows point
// by point and so is copied as it grows.
constexpr LogFileReader::ViewCost kModelViewCost
    = {qint64(sizeof(double)), qint64(sizeof(TrackPoint) + 2 * sizeof(LocPoint))};

struct Panel
{
    QString title;
    QStringList keys;
};

const QList<Panel> &panelTable()
{
    static const QList<Panel> table = {
        {QStringLiteral("Speed"), {"kmh_kelb", "gnss_h_vel", "kmh_gnss"}},
        {QStringLiteral("Motor"), {"RPM", "Duty", "erpm", "duty"}},
        {QStringLiteral("Current"), {"Current", "Current In", "setup_curr_motor", "setup_curr_battery"}},
        {QStringLiteral("Power"), {"setup_power"}},
        {QStringLiteral("Voltage"), {"Input Voltage", "v_in"}},
        {QStringLiteral("Temperature"), {"Temp Fet", "Temp Motor", "Temp Batt", "t_mosfet", "t_motor"}},
        {QStringLiteral("Battery"), {"Batt", "soc", "cnt_wh", "cnt_ah"}},
        {QStringLiteral("Trip"), {"trip_kelb", "trip_kelb_abs", "trip_gnss"}},
        {QStringLiteral("Elevation"), {"gnss_alt"}},
        {QStringLiteral("IMU"), {"roll", "pitch", "yaw"}},
        {QStringLiteral("FOC Currents"), {"iq", "id", "iq-set", "id-set"}},
        {QStringLiteral("FOC Voltages"), {"vq", "vd"}},
        {QStringLiteral("Aux"), {"ADC1", "ADC2", "Power Factor", "fault"}},
        {QStringLiteral("Pedalling"), {"pas_cadence", "pas_torque"}},
        {QStringLiteral("Assist Power"), {"pas_rider_w", "pas_assist_w", "pas_measured_w"}},
        {QStringLiteral("PAS Output"), {"pas_output", "pas_flags"}},
    };
    return table;
}

QVariantMap emptyEnvelope()
{
    return QVariantMap{{QStringLiteral("n"), 0},
                       {QStringLiteral("px"), QVariantList()},
                       {QStringLiteral("lo"), QVariantList()},
                       {QStringLiteral("hi"), QVariantList()},
                       {QStringLiteral("min"), std::numeric_limits<double>::infinity()},
                       {QStringLiteral("max"), -std::numeric_limits<double>::infinity()}};
}

LogAnalysisModel::HooksFor &qmlHooksFor()
{
    static LogAnalysisModel::HooksFor hooksFor;
    return hooksFor;
}

}

LogAnalysisModel::LogAnalysisModel(QObject *parent)
    : QObject(parent)
    , mStreamTimer(new QTimer(this))
    , mGnssTimer(new QTimer(this))
{
    connect(mStreamTimer, &QTimer::timeout, this, &LogAnalysisModel::onStreamTick);
    connect(mGnssTimer, &QTimer::timeout, this, &LogAnalysisModel::onGnssTick);
    mSeriesShown = QSettings().value(QLatin1String(kSeriesKey)).toMap();
}

void LogAnalysisModel::registerQmlType(const HooksFor &hooksFor)
{
    qmlHooksFor() = hooksFor;
    qmlRegisterType<LogAnalysisModel>("Holmer.kelb.loganalysis", 1, 0, "LogAnalysisModel");
}

void LogAnalysisModel::setKelb(BoardSession *kelb)
{
    setKelb(kelb, kelb && qmlHooksFor() ? qmlHooksFor()(kelb) : Hooks());
}

void LogAnalysisModel::setKelb(BoardSession *kelb, const Hooks &hooks)
{
    mHooks = hooks;
    if (kelb == mKelb) {
        return;
    }
    if (mKelb) {
        disconnect(mKelb->commands(), nullptr, this, nullptr);
    }
    mKelb = kelb;
    if (mKelb) {
        Commands *c = mKelb->commands();
        connect(c, &Commands::logConfigField, this, &LogAnalysisModel::onLogConfigField);
        connect(c, &Commands::logSamples, this, &LogAnalysisModel::onLogSamples);
        connect(c, &Commands::logStart, this, &LogAnalysisModel::onLogStart);
        connect(c, &Commands::gnssRx, this, &LogAnalysisModel::onGnssRx);
        connect(c, &Commands::fileProgress, this, &LogAnalysisModel::onFileProgress);
        connect(c, &Commands::logStop, this, &LogAnalysisModel::onLogStop);
    }
    emit kelbChanged();
}

QList<LOG_DATA> LogAnalysisModel::rtLogData() const
{
    return mKelb && mHooks.rtLogData ? mHooks.rtLogData() : QList<LOG_DATA>();
}

void LogAnalysisModel::prepareLoad()
{
    mLogData.setFilter(mFilterOutliers, mFilterHAcc, kMaxDistKm);
    mLogData.setReference(
        {LogAnalysisData::kDefaultRefLat, LogAnalysisData::kDefaultRefLon, LogAnalysisData::kDefaultRefHeight});
}

void LogAnalysisModel::dropLog(const QString &error)
{
    mLogData = LogAnalysisData();
    mTimes.clear();
    mName.clear();
    mError = error;
    emit logChanged();
}

void LogAnalysisModel::finishLoad(const QString &name, int code, const QByteArray &data)
{
    mError.clear();
    if (code == 2) {
        mLogData = LogAnalysisData();
    } else if (code == 1) {
        // A realtime log is read straight into the view, with the filter and
        // reference set above; the connection's recording stays as it is.
        mLogData.loadRtLogText(data, LogFileReader::holdLimit(data.size(), kModelViewCost));
        if (mLogData.overLimit) {
            dropLog(LogFileReader::overLimitText(name, data.size()));
            return;
        }
        if (mLogData.rows.isEmpty()) {
            mLogData = LogAnalysisData();
        }
    } else if (code == LogAnalysisData::kOverLimit) {
        dropLog(LogFileReader::overLimitText(name, data.size()));
        return;
    }
    if (!mLogData.rows.isEmpty()) {
        mName = name;
        mLogData.updateTrack(0.0, 1.0);
        mTimes = mLogData.elapsedTimes();
        mViewFirst = 0;
        mViewLast = int(mTimes.size()) - 1;
    } else {
        mTimes.clear();
        mName.clear();
        // Said as the desktop's log page says it, whatever made the rows
        // missing.
        mError = tr("Could not open %1: it holds no log rows").arg(name);
    }
    emit logChanged();
}

bool LogAnalysisModel::openData(const QString &name, const QByteArray &data)
{
    prepareLoad();
    const int code = mLogData.loadCsv(data, LogFileReader::holdLimit(data.size(), kModelViewCost));
    finishLoad(name, code, data);
    return loaded();
}

bool LogAnalysisModel::openFile(const QString &path)
{
    const QUrl url(path, QUrl::TolerantMode);
    const QString local = url.isLocalFile() ? url.toLocalFile() : path;
    // The desktop page's checks and reader: regular files only, within the
    // cap of their kind, read in pieces into rows of bounded cost.
    LogFileReader reader(local);
    if (!reader.open()) {
        dropLog(reader.failure() == LogFileReader::Failure::CannotOpen ? tr("Could not open %1").arg(local)
                                                                       : reader.error());
        return false;
    }
    const QString name = local.startsWith(QLatin1String("content:")) ? local.section(QLatin1Char('/'), -1)
                                                                     : QFileInfo(local).fileName();
    prepareLoad();
    const int code = reader.read(mLogData, kModelViewCost);
    if (code < 0) {
        dropLog(reader.error());
        return false;
    }
    if (reader.isRealtime() && mLogData.rows.isEmpty()) {
        mLogData = LogAnalysisData();
    }
    finishLoad(name, code, QByteArray());
    if (!loaded()) {
        return false;
    }
    addRecentLog(local);
    return true;
}

void LogAnalysisModel::addRecentLog(const QString &path)
{
    const QString p = path.startsWith(QLatin1String("content:")) ? path : QFileInfo(path).absoluteFilePath();
    QSettings settings;
    QStringList recent = settings.value(QLatin1String(kRecentKey)).toStringList();
    recent.removeAll(p);
    recent.prepend(p);
    while (recent.size() > kMaxRecent) {
        recent.removeLast();
    }
    settings.setValue(QLatin1String(kRecentKey), recent);
}

bool LogAnalysisModel::openRecording()
{
    const QList<LOG_DATA> samples = rtLogData();
    if (samples.isEmpty()) {
        dropLog(tr("Nothing recorded yet"));
        return false;
    }
    prepareLoad();
    mLogData.loadRtLogData(samples);
    finishLoad(tr("Recording now"), 0, QByteArray());
    return loaded();
}

bool LogAnalysisModel::openStream()
{
    if (mStream.rows.isEmpty() || mStream.layoutChanged) {
        dropLog(tr("The device has streamed nothing yet"));
        return false;
    }
    mLogData = LogAnalysisData();
    prepareLoad();
    mLogData.fields = mStream.fields;
    mLogData.rows = mStream.rows;
    mLogData.indexKnownColumns();
    mLogData.addDerivedColumns();
    finishLoad(tr("Streaming from the device"), 0, QByteArray());
    return loaded();
}

bool LogAnalysisModel::zoomed() const
{
    if (!loaded()) {
        return false;
    }
    return mViewFirst > 0 || mViewLast < mTimes.size() - 1;
}

void LogAnalysisModel::close()
{
    mLogData = LogAnalysisData();
    mTimes.clear();
    mName.clear();
    mError.clear();
    emit logChanged();
}

void LogAnalysisModel::reselectView()
{
    if (mTimes.isEmpty()) {
        return;
    }
    const double n = double(mTimes.size());
    mLogData.updateTrack((mViewFirst + 1) / n, (mViewLast + 1) / n);
}

void LogAnalysisModel::setFilterOutliers(bool on)
{
    if (on == mFilterOutliers) {
        return;
    }
    mFilterOutliers = on;
    if (!mTimes.isEmpty()) {
        mLogData.setFilter(mFilterOutliers, mFilterHAcc, kMaxDistKm);
        reselectView();
    }
    emit filterChanged();
}

void LogAnalysisModel::setFilterHAcc(double value)
{
    const double clamped = std::isnan(value) ? kMinHAcc : std::clamp(value, kMinHAcc, kMaxHAcc);
    if (qFuzzyCompare(clamped, mFilterHAcc)) {
        return;
    }
    mFilterHAcc = clamped;
    if (!mTimes.isEmpty()) {
        mLogData.setFilter(mFilterOutliers, mFilterHAcc, kMaxDistKm);
        reselectView();
    }
    emit filterChanged();
}

bool LogAnalysisModel::pollGnss() const
{
    return mGnssTimer->isActive();
}

void LogAnalysisModel::setPollGnss(bool on)
{
    if (on == mGnssTimer->isActive()) {
        return;
    }
    if (on) {
        mGnssTimer->start(kGnssIntervalMs);
    } else {
        mGnssTimer->stop();
    }
    emit liveChanged();
}

void LogAnalysisModel::clearLive()
{
    mLiveTrack.clear();
    emit liveChanged();
}

void LogAnalysisModel::resetTransfer()
{
    mTransferPercent = -1.0;
    mTransferText.clear();
    emit transferChanged();
}

void LogAnalysisModel::onLogStart(int fieldNum, double rateHz, bool appendTime, bool, bool)
{
    mStream.start(fieldNum, rateHz, appendTime);
    // A rate that is not a number, or so slow that the interval overflows,
    // starts no timer; a fast one ticks once per millisecond at most.
    if (std::isfinite(rateHz) && rateHz >= kMinStreamRateHz && mStream.active) {
        mStreamTimer->start(std::max(kMinStreamIntervalMs, int(1000.0 / rateHz)));
    }
    emit streamChanged();
}

void LogAnalysisModel::onLogConfigField(int fieldInd, const LOG_HEADER &header)
{
    mStream.setField(fieldInd, header);
}

void LogAnalysisModel::onLogSamples(int fieldStart, const QList<double> &samples)
{
    mStream.setValues(fieldStart, samples);
}

void LogAnalysisModel::onLogStop()
{
    mStreamTimer->stop();
    mStream.active = false;
    emit streamChanged();
}

void LogAnalysisModel::onStreamTick()
{
    mStream.commitRow(QTime::currentTime().msecsSinceStartOfDay() / 1000.0);
    emit streamChanged();
}

void LogAnalysisModel::onGnssTick()
{
    if (mKelb && mKelb->isPortConnected()) {
        mKelb->commands()->getGnss(kAllGnssFields);
    }
}

void LogAnalysisModel::onGnssRx(const GNSS_DATA &fix, uint)
{
    if (fix.ms_today == mLastGnssMsToday) {
        return;
    }
    mLastGnssMsToday = fix.ms_today;
    double xy[2] = {0, 0};
    const int r = LogAnalysisData::gnssToLocal(fix, mLogData.reference(), mFilterOutliers, mFilterHAcc, kMaxDistKm, xy);
    if (r == 0) {
        return;
    }
    if (r == 2) {
        mLogData.setReference({fix.lat, fix.lon, fix.height});
        reselectView();
        mLiveTrack.clear();
    }
    mLiveTrack.append(QPointF(xy[0], xy[1]));
    emit liveChanged();
}

void LogAnalysisModel::onFileProgress(int32_t prog, int32_t tot, double percentage, double bytesPerSec)
{
    mTransferPercent = percentage;
    double remaining = 0;
    if (bytesPerSec > 0) {
        remaining = std::trunc((double(tot) - double(prog)) / bytesPerSec);
    }
    if (!std::isfinite(remaining) || remaining < 0) {
        remaining = 0;
    }
    const int daySeconds = int(std::fmod(remaining, 86400.0));
    mTransferText = QStringLiteral("%1 KB/s, %2")
                        .arg(QString::number(bytesPerSec / 1024.0, 'f', 2),
                             QTime(0, 0).addSecs(daySeconds).toString(QStringLiteral("hh:mm:ss")));
    emit transferChanged();
}

QVariantMap LogAnalysisModel::rideStats() const
{
    return RideStats::summary(mLogData.fields, mLogData.rows, mTimes);
}

QVariantMap LogAnalysisModel::envelope(int field, double t0, double t1, int columns) const
{
    if (field < 0 || !(t1 > t0) || columns <= 0 || field >= mLogData.fields.size() || mTimes.isEmpty()) {
        return emptyEnvelope();
    }
    const auto firstIt = std::lower_bound(mTimes.cbegin(), mTimes.cend(), t0);
    const auto endIt = std::upper_bound(mTimes.cbegin(), mTimes.cend(), t1);
    const qsizetype first = firstIt - mTimes.cbegin();
    const qsizetype end = endIt - mTimes.cbegin();
    if (first >= end) {
        return emptyEnvelope();
    }
    QVariantList px;
    QVariantList lo;
    QVariantList hi;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    int openColumn = -1;
    double openLo = 0;
    double openHi = 0;
    const double span = t1 - t0;
    for (qsizetype i = first; i < end; ++i) {
        const QList<double> &row = mLogData.rows.at(i);
        if (field >= row.size() || std::isnan(row.at(field))) {
            continue; // a gap, not a value: it must not poison the column's range
        }
        const double v = row.at(field);
        const double pos = std::floor((mTimes.at(i) - t0) / span * columns);
        const int c = int(std::clamp(pos, 0.0, double(columns - 1)));
        if (c == openColumn) {
            openLo = std::min(openLo, v);
            openHi = std::max(openHi, v);
        } else {
            if (openColumn >= 0) {
                px.append(openColumn);
                lo.append(openLo);
                hi.append(openHi);
            }
            openColumn = c;
            openLo = v;
            openHi = v;
        }
        min = std::min(min, v);
        max = std::max(max, v);
    }
    if (openColumn >= 0) {
        px.append(openColumn);
        lo.append(openLo);
        hi.append(openHi);
    }
    return QVariantMap{{QStringLiteral("n"), int(px.size())},
                       {QStringLiteral("px"), px},
                       {QStringLiteral("lo"), lo},
                       {QStringLiteral("hi"), hi},
                       {QStringLiteral("min"), min},
                       {QStringLiteral("max"), max}};
}

QString LogAnalysisModel::localPath(const QString &path)
{
    const QUrl url(path, QUrl::TolerantMode);
    return url.isLocalFile() ? url.toLocalFile() : path;
}

// Every file here is written whole or not at all: a failed or cancelled write
// leaves an existing file as it was and creates none. QSaveFile alone would
// put a file cut short by a full disk in place and report success.
bool LogAnalysisModel::writeCsv(const QString &path, const QByteArray &text)
{
    QString p = localPath(path);
    if (!p.startsWith(QLatin1String("content:")) && !p.toLower().endsWith(QLatin1String(".csv"))) {
        p += QLatin1String(".csv");
    }
    AtomicFile file(p);
    if (!file.open() || !file.write(text) || !file.commit()) {
        mError = tr("Could not write %1").arg(p);
        return false;
    }
    addRecentLog(p);
    return true;
}

bool LogAnalysisModel::saveCsv(const QString &path)
{
    if (!loaded()) {
        mError = tr("No log to save");
        return false;
    }
    return writeCsv(path, mLogData.toCsv());
}

bool LogAnalysisModel::saveShownCsv(const QString &path)
{
    if (!loaded() || mLogData.selectedRows.isEmpty()) {
        mError = tr("No log to save");
        return false;
    }
    return writeCsv(path, mLogData.toCsvSelected());
}

bool LogAnalysisModel::saveDeviceFile(const QString &remotePath, const QString &path)
{
    if (!mKelb || !mKelb->isPortConnected()) {
        mError = tr("Not connected");
        return false;
    }
    const QString p = localPath(path);
    AtomicFile file(p);
    if (!file.open()) {
        mError = tr("Could not write %1").arg(p);
        return false;
    }
    const QByteArray data = mKelb->commands()->fileBlockRead(remotePath);
    if (mKelb->commands()->fileBlockDidCancel()) {
        file.cancel();
        mError = tr("Cancelled");
        return false;
    }
    if (data.isEmpty()) {
        file.cancel();
        mError = tr("Could not read %1").arg(remotePath);
        return false;
    }
    if (!file.write(data) || !file.commit()) {
        mError = tr("Could not write %1").arg(p);
        return false;
    }
    return true;
}

bool LogAnalysisModel::saveImage(const QVariant &image, const QString &path)
{
    const QImage img = image.value<QImage>();
    if (img.isNull()) {
        mError = tr("No image to save");
        return false;
    }
    QString p = localPath(path);
    const bool pdf = p.toLower().endsWith(QLatin1String(".pdf"));
    if (!pdf && !p.startsWith(QLatin1String("content:")) && !p.toLower().endsWith(QLatin1String(".png"))) {
        p += QLatin1String(".png");
    }
    AtomicFile file(p);
    bool written = false;
    if (file.open()) {
        if (pdf) {
            QPdfWriter writer(file.device());
            writer.setResolution(kImageDpi);
            writer.setPageSize(
                QPageSize(QSizeF(double(img.width()) / kImageDpi, double(img.height()) / kImageDpi), QPageSize::Inch));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter;
            if (painter.begin(&writer)) {
                painter.drawImage(QRectF(0, 0, writer.width(), writer.height()), img,
                                  QRectF(0, 0, img.width(), img.height()));
                written = painter.end();
            }
        } else {
            written = img.save(file.device(), "PNG");
        }
        written = written && file.commit();
    }
    if (!written) {
        mError = tr("Could not write %1").arg(p);
        return false;
    }
    return true;
}

bool LogAnalysisModel::isSeriesShown(int field) const
{
    if (field < 0 || field >= mLogData.fields.size()) {
        return false;
    }
    const QString &key = mLogData.fields.at(field).key;
    if (mSeriesShown.contains(key)) {
        return mSeriesShown.value(key).toBool();
    }
    for (const auto &row : mLogData.rows) {
        if (field < row.size() && row.at(field) != 0) {
            return true;
        }
    }
    return false;
}

QVariantList LogAnalysisModel::panels() const
{
    const QList<LOG_HEADER> &fields = mLogData.fields;
    QList<bool> claimed(fields.size(), false);
    QVariantList out;
    for (const Panel &panel : panelTable()) {
        QVariantList shown;
        for (const QString &key : panel.keys) {
            for (int i = 0; i < fields.size(); ++i) {
                if (!claimed.at(i) && fields.at(i).key == key && !fields.at(i).isTimeStamp) {
                    claimed[i] = true;
                    if (isSeriesShown(i)) {
                        shown.append(i);
                    }
                }
            }
        }
        if (!shown.isEmpty()) {
            out.append(QVariantMap{{QStringLiteral("title"), panel.title}, {QStringLiteral("fields"), shown}});
        }
    }
    for (int i = 0; i < fields.size(); ++i) {
        if (!claimed.at(i) && !fields.at(i).isTimeStamp && isSeriesShown(i)) {
            out.append(
                QVariantMap{{QStringLiteral("title"), fields.at(i).name}, {QStringLiteral("fields"), QVariantList{i}}});
        }
    }
    return out;
}

void LogAnalysisModel::setViewRange(double t0, double t1)
{
    const qsizetype n = mTimes.size();
    if (n == 0) {
        return;
    }
    const qsizetype lo = std::lower_bound(mTimes.cbegin(), mTimes.cend(), t0) - mTimes.cbegin();
    const qsizetype hi = std::upper_bound(mTimes.cbegin(), mTimes.cend(), t1) - mTimes.cbegin();
    const qsizetype first = std::max<qsizetype>(0, std::min(lo, n - 1));
    qsizetype last = std::min(hi - 1, n - 1);
    if (first >= last) {
        last = first;
    }
    mViewFirst = int(first);
    mViewLast = int(last);
    reselectView();
}

QVariantList LogAnalysisModel::statRows() const
{
    QVariantList out;
    const auto rows = mLogData.statisticsRows();
    for (const auto &row : rows) {
        out.append(QVariantMap{{QStringLiteral("name"), row.first}, {QStringLiteral("value"), row.second}});
    }
    return out;
}

QList<double> LogAnalysisModel::rowAtCursor(double t) const
{
    const double tFirst = mViewFirst < mTimes.size() ? mTimes.at(mViewFirst) : 0.0;
    const double tLast = mViewLast < mTimes.size() ? mTimes.at(mViewLast) : 0.0;
    const double x = std::max(std::min(tLast, t), tFirst);
    return mLogData.rowAtTime(x - tFirst);
}

QVariantList LogAnalysisModel::valuesAt(double t) const
{
    QVariantList out;
    if (mLogData.selectedRows.isEmpty() || mTimes.isEmpty()) {
        return out;
    }
    const QStringList texts = mLogData.formatValues(rowAtCursor(t));
    for (qsizetype d = 0; d < texts.size() && d < mLogData.fields.size(); ++d) {
        out.append(
            QVariantMap{{QStringLiteral("name"), mLogData.fields.at(d).name}, {QStringLiteral("value"), texts.at(d)}});
    }
    return out;
}

bool LogAnalysisModel::hasPosition() const
{
    return mLogData.indexGnssLat >= 0 && mLogData.indexGnssLon >= 0 && !mLogData.track.isEmpty();
}

bool LogAnalysisModel::positionAt(double t, double xy[2]) const
{
    if (mLogData.selectedRows.isEmpty() || mTimes.isEmpty()) {
        return false;
    }
    return mLogData.positionOfRow(rowAtCursor(t), xy);
}

QString LogAnalysisModel::localLogDir() const
{
    const QSettings settings;
    if (settings.contains(QStringLiteral("path_rt_log"))) {
        return settings.value(QStringLiteral("path_rt_log")).toString();
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/logs");
}

QVariantList LogAnalysisModel::localLogs() const
{
    QVariantList out;
    const QString dir = localLogDir();
    if (dir.isEmpty()) {
        return out;
    }
    // Name filters ignore case unless told otherwise; hidden files are left out.
    const QDir folder(dir);
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Time);
    for (const QFileInfo &fi : files) {
        out.append(
            QVariantMap{{QStringLiteral("name"), fi.fileName()},
                        {QStringLiteral("path"), fi.absoluteFilePath()},
                        {QStringLiteral("size"), fi.size()},
                        {QStringLiteral("modified"), fi.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm"))}});
    }
    return out;
}

bool LogAnalysisModel::deleteLocalLog(const QString &path)
{
    const QFileInfo fi(path);
    const QString dir = localLogDir();
    if (dir.isEmpty() || fi.absolutePath() != QDir(dir).absolutePath()
        || !fi.fileName().toLower().endsWith(QLatin1String(".csv"))) {
        mError = tr("Not a log in %1").arg(dir);
        return false;
    }
    if (!QFile::remove(fi.absoluteFilePath())) {
        mError = tr("Could not delete %1").arg(fi.fileName());
        return false;
    }
    return true;
}

QVariantList LogAnalysisModel::recentLogs() const
{
    QVariantList out;
    const QStringList recent = QSettings().value(QLatin1String(kRecentKey)).toStringList();
    for (const QString &entry : recent) {
        if (entry.startsWith(QLatin1String("content:"))) {
            const QString decoded = QUrl::fromPercentEncoding(entry.toUtf8());
            out.append(QVariantMap{{QStringLiteral("name"), decoded.section(QLatin1Char('/'), -1)},
                                   {QStringLiteral("path"), entry},
                                   {QStringLiteral("size"), -1},
                                   {QStringLiteral("modified"), QString()}});
            continue;
        }
        const QFileInfo fi(entry);
        if (!fi.exists()) {
            continue;
        }
        out.append(
            QVariantMap{{QStringLiteral("name"), fi.fileName()},
                        {QStringLiteral("path"), fi.absoluteFilePath()},
                        {QStringLiteral("size"), fi.size()},
                        {QStringLiteral("modified"), fi.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"))}});
    }
    return out;
}

void LogAnalysisModel::clearRecentLogs()
{
    QSettings().remove(QLatin1String(kRecentKey));
}

QVariantList LogAnalysisModel::fields() const
{
    QVariantList out;
    for (int i = 0; i < mLogData.fields.size(); ++i) {
        const LOG_HEADER &f = mLogData.fields.at(i);
        out.append(QVariantMap{{QStringLiteral("index"), i},
                               {QStringLiteral("key"), f.key},
                               {QStringLiteral("name"), f.name},
                               {QStringLiteral("unit"), f.unit},
                               {QStringLiteral("precision"), f.precision},
                               {QStringLiteral("isTimeStamp"), f.isTimeStamp}});
    }
    return out;
}

QVariantList LogAnalysisModel::series() const
{
    QVariantList out;
    for (int i = 0; i < mLogData.fields.size(); ++i) {
        const LOG_HEADER &f = mLogData.fields.at(i);
        if (f.isTimeStamp) {
            continue;
        }
        out.append(QVariantMap{{QStringLiteral("index"), i},
                               {QStringLiteral("key"), f.key},
                               {QStringLiteral("name"), f.name},
                               {QStringLiteral("shown"), isSeriesShown(i)}});
    }
    return out;
}

void LogAnalysisModel::setSeriesShown(const QString &key, bool shown)
{
    mSeriesShown.insert(key, shown);
    QSettings().setValue(QLatin1String(kSeriesKey), mSeriesShown);
    emit seriesChanged();
}

void LogAnalysisModel::resetSeries()
{
    mSeriesShown.clear();
    QSettings().remove(QLatin1String(kSeriesKey));
    emit seriesChanged();
}
