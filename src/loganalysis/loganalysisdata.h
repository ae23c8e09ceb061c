#pragma once

#include "datatypes.h"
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
    static constexpr double kDefaultRefLat = 57.71495867;
    static constexpr double kDefaultRefLon = 12.89134921;
    static constexpr double kDefaultRefHeight = 219.0;
    static constexpr qsizetype kRtLogChunk = 256 * 1024;

    QList<LOG_HEADER> fields;
    QList<QList<double>> rows;
    QList<QList<double>> selectedRows;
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
    // 0 loaded, 1 a realtime log for the owner to load, 2 invalid.
    int loadCsv(const QByteArray &text);
    void addDerivedColumns();
    void loadRtLogData(const QList<LOG_DATA> &samples);
    // The tool's realtime log read straight from its text, with the same
    // columns, reference point and trip as loadRtLogData gives its samples.
    void loadRtLogText(QByteArrayView text);
    // The same read from a device in pieces; false when reading failed (the
    // rows read until then stay).
    bool loadRtLog(QIODevice *device);
    // 1 when a text starting with these bytes is the tool's realtime log (what
    // loadCsv answers), 0 when it is not, -1 when the bytes do not tell yet.
    static int isRealtimeLogStart(QByteArrayView start);

    void updateTrack(double from, double to);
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
    int *indexForKey(const QString &key);
    void recomputeTripGnss();
    void finishRtLogRows();
    double rowHeight(const QList<double> &row) const;
};
