#pragma once

#include "datatypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

// The realtime CSV log's text form: header, one row, reading a text back into
// samples, and finding a sample in a log.
class RtLogFormat
{
public:
    static constexpr int columnCount = 61;

    static QString header();
    // One row: 61 values, each followed by ";", then "\n". An invalid setup or
    // IMU time writes -1.
    static QString row(const MC_VALUES &values, const QDateTime &now, const SETUP_VALUES &setup,
                       const QDateTime &setupTime, const IMU_VALUES &imu, const QDateTime &imuTime);
    static int msOfDay(const QDateTime &time);

    // Every line of 22 fields or more after the first such line (the header)
    // becomes a sample; columns are matched by position. A row whose time
    // cell is empty or unreadable is left out and counted in skipped.
    static QList<LOG_DATA> parse(const QByteArray &data, int *skipped = nullptr);

    static LOG_DATA sampleAt(const QList<LOG_DATA> &samples, double progress);
    static LOG_DATA sampleAtValTimeFromStart(const QList<LOG_DATA> &samples, int timeMs);
};
