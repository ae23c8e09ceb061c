#pragma once

#include "datatypes.h"
#include "logholdlimit.h"
#include "trackpoint.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>

class QIODevice;

// One log in the generic form (column descriptions, rows of doubles) with its
// well-known columns, GNSS filter, reference point, selection and map track.
class LogAnalysisData
{
public:
    // Larger headers are refused: nothing the boards or this tool write comes
    // near it, and every row costs one double per column.
    static constexpr int kMaxColumns = 4096;
    static constexpr int kMaxPrecision = 15;
    // Longer lines are no row of a log of at most kMaxColumns columns.
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;
    static constexpr qint64 kCsvChunk = 1024 * 1024;
    static constexpr double kDefaultRefLat = 57.71495867;
    static constexpr double kDefaultRefLon = 12.89134921;
    static constexpr double kDefaultRefHeight = 219.0;
    static constexpr qsizetype kRtLogChunk = 256 * 1024;
    // What loadCsv answers when the rows would have cost more than the limit
    // it was given.
    static constexpr int kOverLimit = 3;

    QList<LOG_HEADER> fields;
    QList<QList<double>> rows;
    QList<QList<double>> selectedRows;
    // Realtime-log rows the last read left out for want of a readable time.
    int rtLogSkipped = 0;
    // The last load stopped because its rows would have cost more than its
    // limit; the log then holds no rows.
    bool overLimit = false;
    int indexTDay = -1;
    int indexTDayPos = -1;
    int indexGnssHAcc = -1;
    int indexGnssLat = -1;
    int indexGnssLon = -1;
    int indexGnssAlt = -1;
    int indexTripKelb = -1;
    int indexTripKelbAbs = -1;
    int indexTripGnss = -1;
    int indexCntWh = -1;
    int indexCntWhChg = -1;
    int indexCntAh = -1;
    int indexCntAhChg = -1;
    int indexRoll = -1;
    int indexPitch = -1;
    int indexYaw = -1;
    QList<int> faultColumns;
    bool filterOutliers = false;
    double filterHAcc = 0;
    double filterMaxDist = 0;
    double refLat = 0;
    double refLon = 0;
    double refHeight = 0;
    QList<TrackPoint> track;

    void setFilter(bool on, double hAccLimit, double maxDistKm);
    void setReference(const std::array<double, 3> &llh);
    std::array<double, 3> reference() const;
    void resetColumnIndexes();
    void indexKnownColumns();
    // 0 loaded, 1 a realtime log for the owner to load, 2 invalid,
    // kOverLimit when its rows would cost more than `limit` (no rows kept).
    int loadCsv(const QByteArray &text, const LogHoldLimit &limit = {});
    // The same read from a device in pieces; on 1 the device has been read
    // past the header.
    int loadCsv(QIODevice *device, const LogHoldLimit &limit = {});
    void addDerivedColumns();
    // The derived columns of the rows added at the end of the log since the
    // last addDerivedColumns or extendDerivedColumns, which left `first` rows:
    // what addDerivedColumns would give the whole log, from the new rows only.
    // False, with nothing changed, when only the whole log can give that
    // (other fields or filter, a new row that moves the reference point or
    // changes whether the trip is worked out).
    bool extendDerivedColumns(qsizetype first);
    void loadRtLogData(const QList<LOG_DATA> &samples);
    // The tool's realtime log read straight from its text, with the same
    // columns, reference point and trip as loadRtLogData gives its samples.
    // Past `limit` no rows are kept and overLimit is set.
    void loadRtLogText(QByteArrayView text, const LogHoldLimit &limit = {});
    // The same read from a device in pieces; false when reading failed (the
    // rows read until then stay) or stopped at the limit.
    bool loadRtLog(QIODevice *device, const LogHoldLimit &limit = {});
    // 1 when a text starting with these bytes is the tool's realtime log (what
    // loadCsv answers), 0 when it is not, -1 when the bytes do not tell yet.
    static int isRealtimeLogStart(QByteArrayView start);

    void updateTrack(double from, double to);
    // updateTrack(from, to) for a log that only grew at its end since the
    // last updateTrack or extendTrack, both of the whole log: the span rows
    // are the whole log again and `track` holds the points of the new rows
    // only. Gives the number of points the track had before them, or -1,
    // with nothing changed, when only updateTrack can give the track (a part
    // of the log chosen, other reference point, filter or rows).
    qsizetype extendTrack(double from, double to);
    QList<double> elapsedTimes() const;
    double selectedDuration() const;
    QList<double> rowAtTime(double seconds) const;
    QStringList formatValues(const QList<double> &row) const;
    bool positionOfRow(const QList<double> &row, double xy[2]) const;
    QList<QPair<QString, QString>> statisticsRows() const;
    QByteArray toCsv() const;
    QByteArray toCsvSelected() const;
    QByteArray writeCsv(const QList<QList<double>> &rowList) const;
    static int gnssToLocal(const GNSS_DATA &fix, const std::array<double, 3> &ref, bool filter, double hAccLimit,
                           double maxDistKm, double xy[2]);

    // A cell as the log text reads it: blanks around it ignored, anything that
    // is not a finite decimal number gives 0.
    static double parseNumber(const char *begin, const char *end, bool *ok = nullptr);

private:
    // The filter settings a derivation or a track was made with.
    struct FilterSettings
    {
        bool outliers = false;
        double hAcc = 0;
        double maxDist = 0;
        bool operator==(const FilterSettings &) const = default;
    };
    FilterSettings filterSettings() const { return {filterOutliers, filterHAcc, filterMaxDist}; }
    // A walk from fix to fix, as the trip and the track both take it: where
    // the last fix taken lay and how many fixes in a row were jumps.
    struct FixWalk
    {
        bool havePrev = false;
        double pe = 0;
        double pn = 0;
        double pt = 0;
        int jumps = 0;
        // The distance from the last fix taken (0 for the first, and for a
        // fix taken after too many jumps), or -1 for a jump the filter
        // drops; a fix not dropped becomes the last one taken.
        double take(const double enu[3], double t, bool jumpFilter);
    };
    // What the last derivation left, for a log that grows at its end.
    struct Derivation
    {
        qsizetype rows = -1;
        qsizetype fieldCount = 0;
        qsizetype sourceWidth = 0;
        bool sample = false;
        bool positions = false;
        bool tripAdded = false;
        bool tripRecomputed = false;
        bool tripAllSame = true;
        bool tripJump = false;
        double tripFirst = 0;
        double tripLast = 0;
        double bestHAcc = 0;
        std::array<double, 3> reference = {0, 0, 0};
        FilterSettings filter;
        FixWalk tripWalk;
        double tripTotal = 0;
    };
    Derivation mDerivation;
    // Where the last track stood after its last row.
    struct TrackRun
    {
        qsizetype rows = -1;
        qsizetype points = 0;
        std::array<int, 7> columns = {};
        std::array<double, 3> reference = {0, 0, 0};
        FilterSettings filter;
        qint64 lastFixMs = -1;
        FixWalk walk;
    };
    TrackRun mTrackRun;
    std::array<int, 7> trackColumns() const;
    void trackRows(qsizetype first, double from, double to);

    int *indexForKey(const QString &key);
    void recomputeTripGnss(qsizetype from = 0);
    void finishRtLogRows();
    void dropOverLimitRows();
    double rowHeight(const QList<double> &row) const;
};
