#include "boardsession.h"
#include "commands.h"
#include "mapwidget.h"
#include "pageloganalysis.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTime>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

// While a stream runs, rows come at the board's rate but the view is redrawn
// no more often than this: a redraw walks every row.
constexpr qint64 kLogStreamViewMs = 100;
// Below this rate a period would not fit a timer.
constexpr double kLogStreamMinRateHz = 0.01;

} // namespace

int PageLogAnalysis::streamPeriodMs(double rateHz)
{
    if (!std::isfinite(rateHz) || rateHz < kLogStreamMinRateHz) {
        return 0;
    }
    return std::max(1, int(1000.0 / rateHz));
}

void PageLogAnalysis::streamStart(int fieldNum, double rateHz, bool appendTime)
{
    mStream.start(fieldNum, rateHz, appendTime);
    if (!mStream.active) {
        return;
    }
    const int period = streamPeriodMs(rateHz);
    if (period > 0) {
        mStreamTimer->start(period);
    } else {
        mStreamTimer->stop();
    }
    mStreamShown.invalidate();
    mStreamViewTimer->stop();
    loadStream();
}

void PageLogAnalysis::streamTick()
{
    const QTime now = QTime::currentTime();
    mStream.commitRow(now.isValid() ? now.msecsSinceStartOfDay() / 1000.0 : 0.0);
    if (!updateRtBox->isChecked()) {
        return;
    }
    const qint64 since = mStreamShown.isValid() ? mStreamShown.elapsed() : kLogStreamViewMs;
    if (since >= kLogStreamViewMs) {
        showStreamRows();
    } else if (!mStreamViewTimer->isActive()) {
        // The rows that came in between are shown once the 100 ms are up.
        mStreamViewTimer->start(int(kLogStreamViewMs - since));
    }
}

void PageLogAnalysis::showStreamRows()
{
    mStreamViewTimer->stop();
    mStreamShown.start();
    ++mViewRefreshes;
    const bool grown = appendStreamRows();
    if (!grown) {
        mLog.fields = mStream.fields;
        mLog.rows = mStream.rows;
        // The stream's rows lack the columns the engine derives; without them
        // the column indexes of the last rebuild would point past each row.
        mLog.indexKnownColumns();
        refreshDerivedColumns();
        noteStreamInLog();
    }
    if (mLog.fields.size() != dataTable->rowCount()) {
        loadStream();
    } else if (!mLog.rows.isEmpty()) {
        refreshSpan(autoZoomBox->isChecked(), grown);
    }
}

// The stream only grows at its end between two redraws: the rows the log
// took last time keep their derived columns, and only the new ones are
// copied and derived.
bool PageLogAnalysis::appendStreamRows()
{
    const qsizetype first = mStreamRowsInLog;
    if (first <= 0 || mLog.rows.size() != first || mStream.rows.size() < first
        || mStreamFieldsInLog != mStream.fields) {
        return false;
    }
    // The selection shares the rows; the rows grow in place without it.
    mLog.selectedRows = QList<QList<double>>();
    for (qsizetype r = first; r < mStream.rows.size(); ++r) {
        mLog.rows.append(mStream.rows.at(r));
    }
    applyReferenceAndFilter();
    if (!mLog.extendDerivedColumns(first)) {
        return false;
    }
    const auto ref = mLog.reference();
    mMap->setEnuReference(ref[0], ref[1], ref[2]);
    noteStreamInLog();
    return true;
}

void PageLogAnalysis::noteStreamInLog()
{
    mStreamRowsInLog = mLog.rows.size();
    mStreamFieldsInLog = mStream.fields;
}

void PageLogAnalysis::loadStream()
{
    if (mStream.layoutChanged) {
        return;
    }
    storeSelection();
    // The stream's rows are bounded by the stream itself.
    mLogBytes = -1;
    mLog.resetColumnIndexes();
    dataTable->setRowCount(0);
    mLog.fields = mStream.fields;
    mLog.rows = mStream.rows;
    mLog.indexKnownColumns();
    refreshDerivedColumns();
    noteStreamInLog();
    updateSeriesTable();
    if (mLog.rows.isEmpty()) {
        mLog.selectedRows.clear();
        return;
    }
    for (const LOG_HEADER &f : std::as_const(mLog.fields)) {
        addDataTableRow(f.name, !f.isTimeStamp, f.scaleStep, f.scaleMax);
    }
    restoreSelection();
    makeVisibleRowWidgets();
    refreshSpan(autoZoomBox->isChecked());
    if (mLog.indexTDay >= 0 && !mLog.selectedRows.isEmpty()) {
        showCursorAt(mLog.rows.last().value(mLog.indexTDay) - mLog.selectedRows.first().value(mLog.indexTDay));
    }
}

void PageLogAnalysis::streamStop()
{
    mStreamTimer->stop();
    mStreamViewTimer->stop();
    mStream.active = false;
    loadStream();
    if (mStream.rows.size() < 5) {
        return;
    }
    const QString folder = localLogFolder();
    const QFileInfo info(folder);
    if (!info.isDir()) {
        return;
    }
    const QString path = info.canonicalFilePath() + QStringLiteral("/log_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(".csv");
    saveCsvTo(path);
    refreshLocalList();
}

void PageLogAnalysis::gnssPollTick()
{
    if (mKelb && pollGnssBox->isChecked()) {
        mKelb->commands()->getGnss(0xFFFF);
    }
}

void PageLogAnalysis::gnssReceived(const GNSS_DATA &val)
{
    if (val.ms_today == mLastGnssTime) {
        return;
    }
    mLastGnssTime = val.ms_today;
    double llh[3];
    mMap->getEnuReference(llh);
    double xy[2] = {0, 0};
    const int res = LogAnalysisData::gnssToLocal(val, {llh[0], llh[1], llh[2]}, filterOutlierBox->isChecked(),
                                                 filterhAccBox->value(), filterdMaxBox->value(), xy);
    if (res == 0) {
        return;
    }
    LocPoint p;
    p.setXY(xy[0], xy[1]);
    p.setRadius(10);
    mMap->setCurrentInfoTrace(2);
    if (res == 2) {
        mMap->setEnuReference(val.lat, val.lon, val.height);
        mMap->clearAllInfoTraces();
    }
    mMap->addInfoPoint(p);
    gateTiles();
    if (followBox->isChecked()) {
        mMap->centerOn(p.getX(), p.getY());
    }
}
