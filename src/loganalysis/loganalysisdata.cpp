#include "loganalysisdata.h"

#include "commands.h"
#include "enuframe.h"
#include "geodetic.h"

#include <QtCore/QIODevice>
#include <QtCore/QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

struct KnownKey
{
    const char *key;
    int LogAnalysisData::*index;
};

const KnownKey kKnownKeys[] = {
    {"t_day", &LogAnalysisData::indexTDay},          {"t_day_pos", &LogAnalysisData::indexTDayPos},
    {"gnss_h_acc", &LogAnalysisData::indexGnssHAcc}, {"gnss_lat", &LogAnalysisData::indexGnssLat},
    {"gnss_lon", &LogAnalysisData::indexGnssLon},    {"gnss_alt", &LogAnalysisData::indexGnssAlt},
    {"trip_kelb", &LogAnalysisData::indexTripKelb},  {"trip_kelb_abs", &LogAnalysisData::indexTripKelbAbs},
    {"trip_gnss", &LogAnalysisData::indexTripGnss},  {"cnt_wh", &LogAnalysisData::indexCntWh},
    {"cnt_wh_chg", &LogAnalysisData::indexCntWhChg}, {"cnt_ah", &LogAnalysisData::indexCntAh},
    {"cnt_ah_chg", &LogAnalysisData::indexCntAhChg}, {"roll", &LogAnalysisData::indexRoll},
    {"pitch", &LogAnalysisData::indexPitch},         {"yaw", &LogAnalysisData::indexYaw},
};

constexpr int kLastFaultCode = 34;
constexpr int kFaultPrefixLength = 11;
constexpr double kDayS = 86400.0;
constexpr double kHalfDayS = 43200.0;
constexpr double kMaxSpeedMps = 100.0;
constexpr int kMaxJumpsInRow = 4;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A wall-clock text for any number of seconds; 24 hours wrap in both directions.
QString clockText(double ms)
{
    if (!std::isfinite(ms)) {
        ms = 0;
    }
    const double dayMs = std::fmod(std::trunc(ms), kDayS * 1000.0);
    return QTime(0, 0).addMSecs(int(dayMs)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

bool wholeLog(qsizetype n, double from, double to)
{
    return n > 0 && !(double(1) / double(n) < from) && !(1.0 > to);
}

double dayStep(double dt)
{
    return dt < -kHalfDayS ? dt + kDayS : dt;
}

} // namespace

double LogAnalysisData::parseNumber(const char *begin, const char *end, bool *ok)
{
    while (begin < end && isBlank(*begin)) {
        ++begin;
    }
    while (end > begin && isBlank(end[-1])) {
        --end;
    }
    if (begin < end && *begin == '+') {
        ++begin;
    }
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    const bool good = begin < end && result.ec == std::errc() && result.ptr == end && std::isfinite(value);
    if (ok) {
        *ok = good;
    }
    return good ? value : 0.0;
}

void LogAnalysisData::setFilter(bool on, double hAccLimit, double maxDistKm)
{
    filterOutliers = on;
    filterHAcc = hAccLimit;
    filterMaxDist = maxDistKm;
}

void LogAnalysisData::setReference(const std::array<double, 3> &llh)
{
    refLat = llh[0];
    refLon = llh[1];
    refHeight = llh[2];
}

std::array<double, 3> LogAnalysisData::reference() const
{
    return {refLat, refLon, refHeight};
}

void LogAnalysisData::resetColumnIndexes()
{
    for (const auto &known : kKnownKeys) {
        this->*known.index = -1;
    }
    faultColumns.clear();
}

int *LogAnalysisData::indexForKey(const QString &key)
{
    for (const auto &known : kKnownKeys) {
        if (key == QLatin1String(known.key)) {
            return &(this->*known.index);
        }
    }
    return nullptr;
}

void LogAnalysisData::indexKnownColumns()
{
    if (fields.isEmpty()) {
        return;
    }
    resetColumnIndexes();
    for (int i = 0; i < fields.size(); ++i) {
        if (int *index = indexForKey(fields.at(i).key)) {
            *index = i;
        } else if (fields.at(i).key == QLatin1String("fault")) {
            faultColumns.append(i);
        }
    }
}

int LogAnalysisData::isRealtimeLogStart(QByteArrayView start)
{
    // The first header field decides: every field of the engine's own format
    // has a ":" in it, a realtime log's never.
    for (const char c : start) {
        if (c == ':') {
            return 0;
        }
        if (c == ';' || c == '\n') {
            return 1;
        }
    }
    return -1;
}

namespace {

// 0 for a header of this format (its fields in `fields`), 1 for a realtime
// log's, 2 for a refused one.
int csvHeader(QByteArrayView headerLine, QList<LOG_HEADER> &fields)
{
    if (headerLine.endsWith('\r')) {
        headerLine.chop(1);
    }
    const QStringList descriptions = QString::fromUtf8(headerLine).split(QLatin1Char(';'));
    if (descriptions.isEmpty()) {
        return 2;
    }
    if (descriptions.first().split(QLatin1Char(':')).size() == 1) {
        return 1;
    }
    if (descriptions.size() > LogAnalysisData::kMaxColumns) {
        return 2;
    }
    fields.clear();
    fields.reserve(descriptions.size());
    for (const QString &description : descriptions) {
        const QStringList parts = description.split(QLatin1Char(':'));
        LOG_HEADER header;
        header.key = parts.value(0);
        if (parts.size() > 1) {
            header.name = parts.at(1);
        }
        if (parts.size() > 2) {
            header.unit = parts.at(2);
        }
        if (parts.size() > 3) {
            const QByteArray digits = parts.at(3).toUtf8();
            const double p = LogAnalysisData::parseNumber(digits.constData(), digits.constData() + digits.size());
            header.precision = int(std::clamp(std::trunc(p), 0.0, double(LogAnalysisData::kMaxPrecision)));
        }
        if (parts.size() > 4) {
            header.isRelativeToFirst = parts.at(4).toInt() != 0;
        }
        if (parts.size() > 5) {
            header.isTimeStamp = parts.at(5).toInt() != 0;
        }
        fields.append(header);
    }
    return 0;
}

// Rows of one log of this format as they are read: a row of `carried.size()`
// cells; an empty cell keeps the value above it, a line of another cell count
// is left out. Each row has room for the columns the engine derives, and what
// the rows cost is counted against the limit.
class CsvRows
{
public:
    CsvRows(const LogAnalysisData &log, QList<QList<double>> &rows, const LogHoldLimit &limit)
        : mRows(rows)
        , mCarried(log.fields.size(), 0.0)
        , mLimit(limit)
    {
        const bool positions = log.indexGnssLat >= 0 && log.indexGnssLon >= 0;
        mWidth = log.fields.size() + (log.indexTDay < 0 ? 1 : 0) + (positions && log.indexTripGnss < 0 ? 1 : 0);
        mRowCost = LogHoldLimit::rowBytes(mWidth) + limit.perRow;
        // The map's points: one per row with a position, a fix repeated on
        // the rows after it counting once where the log tells its fixes.
        if (positions) {
            mFixColumn = log.indexTDayPos >= 0 && log.indexGnssHAcc >= 0 ? log.indexTDayPos : -1;
            mHAccColumn = mFixColumn >= 0 ? log.indexGnssHAcc : -1;
            mEveryRowAPoint = mFixColumn < 0;
        }
    }

    bool overLimit() const { return mOverLimit; }

    // False once the rows would cost more than the limit.
    bool take(QByteArrayView line)
    {
        if (mOverLimit) {
            return false;
        }
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        const qsizetype columns = mCarried.size();
        if (line.count(';') + 1 != columns) {
            return true;
        }
        const char *p = line.data();
        const char *end = p + line.size();
        for (qsizetype i = 0; i < columns; ++i) {
            const char *sep = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
            const char *cellEnd = sep ? sep : end;
            if (cellEnd > p) {
                mCarried[i] = LogAnalysisData::parseNumber(p, cellEnd);
            }
            p = sep ? sep + 1 : end;
        }
        if (mLimit.limited() && !count()) {
            return false;
        }
        QList<double> row;
        row.reserve(mWidth);
        row.resize(columns);
        std::copy(mCarried.cbegin(), mCarried.cend(), row.begin());
        mRows.append(std::move(row));
        return true;
    }

private:
    bool count()
    {
        qint64 cost = mRowCost;
        if (mEveryRowAPoint) {
            cost += mLimit.perPoint;
        } else if (mFixColumn >= 0 && mCarried.at(mHAccColumn) > 0) {
            const double ms = std::trunc(mCarried.at(mFixColumn) * 1000.0);
            if (ms != mLastFixMs) {
                mLastFixMs = ms;
                cost += mLimit.perPoint;
            }
        }
        if (mHeld + cost > mLimit.maxBytes) {
            mOverLimit = true;
            return false;
        }
        mHeld += cost;
        return true;
    }

    QList<QList<double>> &mRows;
    QList<double> mCarried;
    LogHoldLimit mLimit;
    qsizetype mWidth = 0;
    qint64 mRowCost = 0;
    qint64 mHeld = 0;
    int mFixColumn = -1;
    int mHAccColumn = -1;
    bool mEveryRowAPoint = false;
    double mLastFixMs = -1;
    bool mOverLimit = false;
};

} // namespace

int LogAnalysisData::loadCsv(const QByteArray &text, const LogHoldLimit &limit)
{
    // The header alone tells a realtime log or a refused text: only a log of
    // this format is read line by line, each straight into its row.
    const qsizetype firstEnd = text.indexOf('\n');
    QList<LOG_HEADER> newFields;
    if (const int kind = csvHeader(QByteArrayView(text.constData(), firstEnd < 0 ? text.size() : firstEnd), newFields);
        kind != 0) {
        return kind;
    }
    resetColumnIndexes();
    rows.clear();
    selectedRows.clear();
    overLimit = false;
    fields = newFields;
    indexKnownColumns();

    CsvRows sink(*this, rows, limit);
    const char *p = firstEnd < 0 ? text.constEnd() : text.constData() + firstEnd + 1;
    const char *end = text.constEnd();
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = nl ? nl : end;
        if (!sink.take(QByteArrayView(p, lineEnd - p)) && sink.overLimit()) {
            overLimit = true;
            dropOverLimitRows();
            return kOverLimit;
        }
        p = nl ? nl + 1 : end;
    }
    rows.squeeze();

    indexKnownColumns();
    addDerivedColumns();
    return 0;
}

int LogAnalysisData::loadCsv(QIODevice *device, const LogHoldLimit &limit)
{
    // A header longer than its most columns could need is no header: the
    // file is refused before more of it is read.
    QByteArray header = device->readLine(kMaxLineBytes);
    if (!header.endsWith('\n') && !device->atEnd()) {
        return 2;
    }
    if (header.endsWith('\n')) {
        header.chop(1);
    }
    QList<LOG_HEADER> newFields;
    if (const int kind = csvHeader(header, newFields); kind != 0) {
        return kind;
    }
    resetColumnIndexes();
    rows.clear();
    selectedRows.clear();
    overLimit = false;
    fields = newFields;
    indexKnownColumns();

    // In pieces, so the text is never held beside its rows; a line longer
    // than any row could be is passed over without being kept.
    CsvRows sink(*this, rows, limit);
    QByteArray partial;
    bool overlong = false;
    QByteArray chunk(kCsvChunk, Qt::Uninitialized);
    while (!sink.overLimit()) {
        const qint64 got = device->read(chunk.data(), chunk.size());
        if (got <= 0) {
            break;
        }
        const char *p = chunk.constData();
        const char *end = p + got;
        while (p < end && !sink.overLimit()) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            const char *lineEnd = nl ? nl : end;
            if (!overlong) {
                if (partial.isEmpty() && nl) {
                    sink.take(QByteArrayView(p, lineEnd - p));
                } else if (partial.size() + (lineEnd - p) > kMaxLineBytes) {
                    partial.clear();
                    overlong = true;
                } else {
                    partial.append(p, lineEnd - p);
                    if (nl) {
                        sink.take(partial);
                        partial.clear();
                    }
                }
            }
            if (nl) {
                overlong = false;
            }
            p = nl ? nl + 1 : end;
        }
    }
    if (!overlong && !partial.isEmpty()) {
        sink.take(partial);
    }
    if (sink.overLimit()) {
        overLimit = true;
        dropOverLimitRows();
        return kOverLimit;
    }
    rows.squeeze();

    indexKnownColumns();
    addDerivedColumns();
    return 0;
}

double LogAnalysisData::rowHeight(const QList<double> &row) const
{
    return indexGnssAlt >= 0 ? row.at(indexGnssAlt) : 0.0;
}

void LogAnalysisData::addDerivedColumns()
{
    Derivation d;
    d.sourceWidth = fields.size();
    d.filter = filterSettings();
    if (indexTDay < 0) {
        d.sample = true;
        fields.append(
            LOG_HEADER(QStringLiteral("t_day"), QStringLiteral("Sample"), QString(), 0, false, false, 0.1, 99.99));
        for (qsizetype r = 0; r < rows.size(); ++r) {
            rows[r].append(double(r));
        }
        indexKnownColumns();
    }

    if (indexGnssLat < 0 || indexGnssLon < 0) {
        indexKnownColumns();
        d.rows = rows.size();
        d.fieldCount = fields.size();
        mDerivation = d;
        return;
    }
    d.positions = true;

    std::array<double, 3> candidate = {kDefaultRefLat, kDefaultRefLon, kDefaultRefHeight};
    double best = 100000.0;
    if (!rows.isEmpty() && indexGnssHAcc >= 0) {
        for (const auto &row : std::as_const(rows)) {
            const double h = row.at(indexGnssHAcc);
            if (h > 0 && h < best) {
                best = h;
                candidate = {row.at(indexGnssLat), row.at(indexGnssLon), rowHeight(row)};
            }
        }
    }
    setReference(candidate);
    d.bestHAcc = best;
    d.reference = candidate;

    bool recompute = false;
    if (indexTripGnss < 0) {
        d.tripAdded = true;
        indexTripGnss = int(fields.size());
        fields.append(LOG_HEADER(QStringLiteral("trip_gnss"), QStringLiteral("Trip GNSS"), QStringLiteral("m"), 3, true,
                                 false, 0.1, 99.99));
        for (auto &row : rows) {
            row.append(0.0);
        }
        recompute = !rows.isEmpty();
    } else if (!rows.isEmpty()) {
        const int c = indexTripGnss;
        bool allSame = true;
        bool jump = false;
        for (qsizetype r = 1; r < rows.size(); ++r) {
            const double prev = rows.at(r - 1).at(c);
            const double cur = rows.at(r).at(c);
            if (cur != rows.at(0).at(c)) {
                allSame = false;
            }
            if (filterOutliers && std::abs(cur - prev) > filterMaxDist * 1000.0) {
                jump = true;
            }
        }
        recompute = allSame || jump;
        d.tripAllSame = allSame;
        d.tripJump = jump;
        d.tripFirst = rows.at(0).at(c);
        d.tripLast = rows.last().at(c);
    }
    d.tripRecomputed = recompute;
    mDerivation = d;
    if (recompute) {
        recomputeTripGnss();
    }
    indexKnownColumns();
    mDerivation.rows = rows.size();
    mDerivation.fieldCount = fields.size();
}

bool LogAnalysisData::extendDerivedColumns(qsizetype first)
{
    const Derivation &d = mDerivation;
    // From no rows on, the reference point and the trip are decided afresh.
    if (d.rows <= 0 || first != d.rows || rows.size() < first || fields.size() != d.fieldCount
        || filterSettings() != d.filter) {
        return false;
    }
    const bool tripFromLog = d.positions && !d.tripAdded;
    bool allSame = d.tripAllSame;
    bool jump = d.tripJump;
    double lastTrip = d.tripLast;
    for (qsizetype r = first; r < rows.size(); ++r) {
        const QList<double> &row = rows.at(r);
        if (row.size() != d.sourceWidth) {
            return false;
        }
        if (d.positions && indexGnssHAcc >= 0) {
            const double h = row.at(indexGnssHAcc);
            if (h > 0 && h < d.bestHAcc) {
                return false;
            }
        }
        if (tripFromLog) {
            const double cur = row.at(indexTripGnss);
            if (cur != d.tripFirst) {
                allSame = false;
            }
            if (filterOutliers && std::abs(cur - lastTrip) > filterMaxDist * 1000.0) {
                jump = true;
            }
            lastTrip = cur;
        }
    }
    if (tripFromLog && (allSame || jump) != d.tripRecomputed) {
        return false;
    }

    if (d.positions) {
        setReference(d.reference);
    }
    for (qsizetype r = first; r < rows.size(); ++r) {
        QList<double> &row = rows[r];
        if (d.sample) {
            row.append(double(r));
        }
        if (d.tripAdded) {
            row.append(0.0);
        }
    }
    mDerivation.tripAllSame = allSame;
    mDerivation.tripJump = jump;
    mDerivation.tripLast = lastTrip;
    if (d.tripRecomputed) {
        recomputeTripGnss(first);
    }
    mDerivation.rows = rows.size();
    return true;
}

void LogAnalysisData::recomputeTripGnss(qsizetype from)
{
    const int timeCol = indexTDay >= 0 ? indexTDay : indexTDayPos;
    const bool jumpFilter = timeCol >= 0 && filterOutliers;
    const std::array<double, 3> ref = reference();
    const EnuFrame frame(ref.data());
    FixWalk &walk = mDerivation.tripWalk;
    double &total = mDerivation.tripTotal;
    if (from == 0) {
        walk = FixWalk();
        total = 0;
    }

    for (qsizetype r = from; r < rows.size(); ++r) {
        QList<double> &row = rows[r];
        const bool candidate = indexGnssHAcc >= 0 && row.at(indexGnssHAcc) > 0;
        if (candidate) {
            const double h = row.at(indexGnssHAcc);
            const double llh[3] = {row.at(indexGnssLat), row.at(indexGnssLon), rowHeight(row)};
            bool rejected = false;
            if (filterOutliers) {
                rejected = !(h < filterHAcc) || !(frame.chordTo(llh[0], llh[1], llh[2]) < filterMaxDist * 1000.0);
            }
            if (!rejected) {
                double enu[3];
                frame.toEnu(llh, enu);
                const double t = timeCol >= 0 ? row.at(timeCol) : 0.0;
                const double step = walk.take(enu, t, jumpFilter);
                if (step > 0) {
                    total += step;
                }
            }
        }
        row[indexTripGnss] = total;
    }
}

void LogAnalysisData::updateTrack(double from, double to)
{
    selectedRows.clear();
    track.clear();
    const qsizetype n = rows.size();
    // The whole log selected is the log itself, shared: a ride's selection
    // would otherwise be a second list as long as its log. A part gets room
    // for its rows and no more.
    const bool whole = wholeLog(n, from, to);
    if (whole) {
        selectedRows = rows;
    } else {
        selectedRows.reserve(std::min(n, qsizetype(std::ceil(double(n) * std::max(0.0, to - from))) + 1));
    }
    mTrackRun = TrackRun();
    mTrackRun.columns = trackColumns();
    mTrackRun.reference = reference();
    mTrackRun.filter = filterSettings();
    trackRows(0, from, to);
    mTrackRun.rows = whole ? n : -1;
    mTrackRun.points = track.size();
}

qsizetype LogAnalysisData::extendTrack(double from, double to)
{
    const TrackRun &run = mTrackRun;
    if (run.rows <= 0 || rows.size() < run.rows || !wholeLog(rows.size(), from, to) || run.columns != trackColumns()
        || run.reference != reference() || run.filter != filterSettings()) {
        return -1;
    }
    const qsizetype before = run.points;
    selectedRows = rows;
    track.clear();
    trackRows(run.rows, from, to);
    mTrackRun.rows = rows.size();
    mTrackRun.points = before + track.size();
    return before;
}

std::array<int, 7> LogAnalysisData::trackColumns() const
{
    return {indexTDay, indexTDayPos, indexGnssHAcc, indexGnssLat, indexGnssLon, indexGnssAlt, indexTripGnss};
}

void LogAnalysisData::trackRows(qsizetype first, double from, double to)
{
    const int timeCol = indexTDay >= 0 ? indexTDay : indexTDayPos;
    const bool jumpFilter = timeCol >= 0 && filterOutliers;
    const std::array<double, 3> ref = reference();
    const EnuFrame frame(ref.data());
    const double flatRef[3] = {refLat, refLon, 0};
    const EnuFrame flat(flatRef);
    const bool checkRepeats = indexTDayPos >= 0 && indexGnssHAcc >= 0;
    const bool hasPositions = indexGnssLat >= 0 && indexGnssLon >= 0;
    TrackRun &run = mTrackRun;
    const qsizetype n = rows.size();
    const bool whole = wholeLog(n, from, to);

    for (qsizetype k = first; k < n; ++k) {
        const double f = double(k + 1) / double(n);
        if (f < from || f > to) {
            continue;
        }
        const QList<double> &row = std::as_const(rows).at(k);
        if (!whole) {
            selectedRows.append(row);
        }

        if (checkRepeats) {
            const double h = row.at(indexGnssHAcc);
            if (!(h > 0)) {
                continue;
            }
            const double msValue = std::trunc(row.at(indexTDayPos) * 1000.0);
            const qint64 m = std::isfinite(msValue) && std::abs(msValue) < 9e15 ? qint64(msValue) : 0;
            const bool inaccurate = filterOutliers && !(h < filterHAcc);
            if (m == run.lastFixMs || inaccurate) {
                continue;
            }
            run.lastFixMs = m;
        }
        if (!hasPositions) {
            continue;
        }
        const double llh[3] = {row.at(indexGnssLat), row.at(indexGnssLon), rowHeight(row)};
        double xyz[3];
        double xyzFlat[3];
        Geodetic::llhToXyz(llh[0], llh[1], llh[2], 0, xyz, xyzFlat);
        if (filterOutliers && !(flat.chordTo(xyzFlat) < filterMaxDist * 1000.0)) {
            continue;
        }
        double enu[3];
        frame.toEnu(llh, xyz, enu);
        const double t = timeCol >= 0 ? row.at(timeCol) : 0.0;
        if (run.walk.take(enu, t, jumpFilter) < 0) {
            continue;
        }
        TrackPoint point;
        point.x = enu[0];
        point.y = enu[1];
        point.hasInfo = indexTDay >= 0;
        if (point.hasInfo) {
            point.time = row.at(indexTDay);
        }
        track.append(point);
    }
}

double LogAnalysisData::FixWalk::take(const double enu[3], double t, bool jumpFilter)
{
    double step = 0;
    if (havePrev) {
        const double d = std::hypot(enu[0] - pe, enu[1] - pn);
        if (!jumpFilter) {
            step = d;
        } else if (jumps > kMaxJumpsInRow) {
            jumps = 0;
        } else if (d > std::max(0.1, std::abs(dayStep(t - pt))) * kMaxSpeedMps) {
            ++jumps;
            return -1;
        } else {
            step = d;
            jumps = 0;
        }
    }
    havePrev = true;
    pe = enu[0];
    pn = enu[1];
    pt = t;
    return step;
}

QList<double> LogAnalysisData::elapsedTimes() const
{
    QList<double> times;
    times.reserve(selectedRows.size());
    if (indexTDay < 0) {
        for (qsizetype i = 0; i < selectedRows.size(); ++i) {
            times.append(double(i + 1));
        }
        return times;
    }
    bool haveBase = false;
    double base = 0;
    for (const auto &row : selectedRows) {
        const double v = row.at(indexTDay);
        if (!haveBase) {
            base = v;
            haveBase = !(base < 0);
            times.append(0.0);
            continue;
        }
        double d = v - base;
        if (d < 0) {
            d += kDayS;
        }
        times.append(d);
    }
    return times;
}

double LogAnalysisData::selectedDuration() const
{
    if (indexTDay < 0 || selectedRows.isEmpty()) {
        return 0;
    }
    double d = selectedRows.last().at(indexTDay) - selectedRows.first().at(indexTDay);
    return d < 0 ? d + kDayS : d;
}

QList<double> LogAnalysisData::rowAtTime(double seconds) const
{
    if (selectedRows.isEmpty()) {
        return {};
    }
    if (indexTDay < 0) {
        return selectedRows.first();
    }
    const double base = selectedRows.first().at(indexTDay);
    for (const auto &row : selectedRows) {
        double d = row.at(indexTDay) - base;
        if (d < 0) {
            d += kDayS;
        }
        if (d >= seconds) {
            return row;
        }
    }
    return selectedRows.first();
}

QStringList LogAnalysisData::formatValues(const QList<double> &row) const
{
    QStringList texts;
    if (selectedRows.isEmpty()) {
        return texts;
    }
    const QList<double> &first = selectedRows.first();
    const qsizetype count = std::min(row.size(), fields.size());
    for (qsizetype i = 0; i < count; ++i) {
        const LOG_HEADER &field = fields.at(i);
        double x = row.at(i);
        if (field.isRelativeToFirst && i < first.size()) {
            x -= first.at(i);
            if (field.isTimeStamp && x < 0) {
                x += kDayS;
            }
        }
        if (faultColumns.contains(int(i))) {
            const double rounded = std::round(x);
            const bool inRange = std::isfinite(rounded) && std::abs(rounded) < 1e9;
            const qint64 code = inRange ? qint64(rounded) : -1;
            if (inRange && code >= 0 && code <= kLastFaultCode) {
                texts.append(Commands::faultToStr(mc_fault_code(code)).mid(kFaultPrefixLength));
            } else if (inRange) {
                texts.append(QStringLiteral("UNKNOWN (%1)").arg(code));
            } else {
                texts.append(QStringLiteral("UNKNOWN (%1)").arg(x));
            }
        } else if (field.isTimeStamp) {
            texts.append(clockText(x * 1000.0));
        } else {
            texts.append(QString::number(x, 'f', std::clamp(field.precision, 0, kMaxPrecision)) + QLatin1Char(' ')
                         + field.unit);
        }
    }
    return texts;
}

bool LogAnalysisData::positionOfRow(const QList<double> &row, double xy[2]) const
{
    if (indexGnssHAcc >= 0) {
        if (indexGnssHAcc >= row.size()) {
            return false;
        }
        const double h = row.at(indexGnssHAcc);
        if (!(h > 0) || (filterOutliers && !(h < filterHAcc))) {
            return false;
        }
    }
    if (indexGnssLat < 0 || indexGnssLon < 0 || indexGnssLat >= row.size() || indexGnssLon >= row.size()
        || indexGnssAlt >= row.size()) {
        return false;
    }
    const double llh[3] = {row.at(indexGnssLat), row.at(indexGnssLon), rowHeight(row)};
    if (filterOutliers && !(Geodetic::llhDistance(llh[0], llh[1], 0, refLat, refLon, 0) < filterMaxDist * 1000.0)) {
        return false;
    }
    const double ref[3] = {refLat, refLon, refHeight};
    double enu[3];
    Geodetic::llhToEnu(ref, llh, enu);
    xy[0] = enu[0];
    xy[1] = enu[1];
    return true;
}

QList<QPair<QString, QString>> LogAnalysisData::statisticsRows() const
{
    QList<QPair<QString, QString>> out;
    if (selectedRows.size() < 2) {
        return out;
    }
    const QList<double> &first = selectedRows.first();
    const QList<double> &last = selectedRows.last();
    double durationMs = 0;
    if (indexTDay >= 0) {
        durationMs = std::trunc((last.at(indexTDay) - first.at(indexTDay)) * 1000.0);
        if (durationMs < 0) {
            durationMs += kDayS * 1000.0;
        }
    }
    const double s = durationMs / 1000.0;
    auto diff = [&](int column) { return column >= 0 ? last.at(column) - first.at(column) : 0.0; };
    auto fixed = [](double v, const char *unit) { return QString::number(v, 'f', 2) + QLatin1String(unit); };

    const double tripAbs = diff(indexTripKelbAbs);
    const double tripGnss = diff(indexTripGnss);
    const double whNet = diff(indexCntWh) - diff(indexCntWhChg);
    auto efficiency = [&](double distance) {
        return distance > 0 ? fixed(whNet / (distance / 1000.0), " wh/km") : QStringLiteral("-");
    };

    out.append({QStringLiteral("Samples"), QString::number(selectedRows.size())});
    out.append({QStringLiteral("Total Time"), clockText(durationMs)});
    out.append({QStringLiteral("Distance"), fixed(diff(indexTripKelb), " m")});
    out.append({QStringLiteral("Distance ABS"), fixed(tripAbs, " m")});
    out.append({QStringLiteral("Distance GNSS"), fixed(tripGnss, " m")});
    out.append({QStringLiteral("Wh"), fixed(diff(indexCntWh), " Wh")});
    out.append({QStringLiteral("Wh Charged"), fixed(diff(indexCntWhChg), " Wh")});
    out.append({QStringLiteral("Ah"), fixed(diff(indexCntAh), " Ah")});
    out.append({QStringLiteral("Ah Charged"), fixed(diff(indexCntAhChg), " Ah")});
    out.append({QStringLiteral("Avg Speed"), fixed(3.6 * tripAbs / s, " km/h")});
    out.append({QStringLiteral("Avg Speed GNSS"), fixed(3.6 * tripGnss / s, " km/h")});
    out.append({QStringLiteral("Efficiency"), efficiency(tripAbs)});
    out.append({QStringLiteral("Efficiency GNSS"), efficiency(tripGnss)});
    out.append({QStringLiteral("Avg Sample Rate"), fixed(double(selectedRows.size()) / s, " Hz")});
    return out;
}

QByteArray LogAnalysisData::toCsv() const
{
    return writeCsv(rows);
}

QByteArray LogAnalysisData::toCsvSelected() const
{
    return writeCsv(selectedRows);
}

QByteArray LogAnalysisData::writeCsv(const QList<QList<double>> &rowList) const
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const LOG_HEADER &f = fields.at(i);
        if (i > 0) {
            out.append(';');
        }
        out.append(f.key.toUtf8()).append(':').append(f.name.toUtf8()).append(':').append(f.unit.toUtf8());
        out.append(':').append(QByteArray::number(f.precision));
        out.append(':').append(f.isRelativeToFirst ? '1' : '0');
        out.append(':').append(f.isTimeStamp ? '1' : '0');
    }
    out.append('\n');
    for (const auto &row : rowList) {
        for (qsizetype i = 0; i < row.size() && i < fields.size(); ++i) {
            if (i > 0) {
                out.append(';');
            }
            out.append(QByteArray::number(row.at(i), 'f', std::clamp(fields.at(i).precision, 0, kMaxPrecision)));
        }
        out.append('\n');
    }
    return out;
}

int LogAnalysisData::gnssToLocal(const GNSS_DATA &fix, const std::array<double, 3> &ref, bool filter, double hAccLimit,
                                 double maxDistKm, double xy[2])
{
    if (filter) {
        if (!(fix.hdop * 5.0 <= hAccLimit)) {
            return 0;
        }
        if (!(Geodetic::llhDistance(fix.lat, fix.lon, fix.height, ref[0], ref[1], ref[2]) <= maxDistKm * 1000.0)) {
            return 0;
        }
    }
    const double llh[3] = {fix.lat, fix.lon, fix.height};
    double enu[3];
    Geodetic::llhToEnu(ref.data(), llh, enu);
    if (!std::isfinite(enu[0]) || !std::isfinite(enu[1])) {
        return 0;
    }
    if (std::hypot(enu[0], enu[1]) > 10000.0) {
        xy[0] = 0;
        xy[1] = 0;
        return 2;
    }
    xy[0] = enu[0];
    xy[1] = enu[1];
    return 1;
}
