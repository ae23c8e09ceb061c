#pragma once

#include "datatypes.h"

#include <QtCore/QVector>

#include <functional>

// The IMU pages' bounded sample histories: attitude in degrees, acceleration,
// rotation rate and magnetic field, and a time axis that advances by the gap
// between samples, at most one second per sample.
class ImuHistory
{
public:
    static constexpr int kMaxSamples = 500;

    enum Series {
        Roll,
        Pitch,
        Yaw,
        AccX,
        AccY,
        AccZ,
        GyroX,
        GyroY,
        GyroZ,
        MagX,
        MagY,
        MagZ,
        SeriesCount
    };

    ImuHistory();

    // Milliseconds of a clock that never goes back.
    void setClock(std::function<qint64()> clock);

    // Takes one sample; the attitude is converted to degrees.
    void append(const IMU_VALUES &values);

    const QVector<double> &time() const { return mTime; }
    const QVector<double> &series(Series s) const { return mSeries[s]; }

private:
    std::function<qint64()> mClock;
    QVector<double> mSeries[SeriesCount];
    QVector<double> mTime;
    double mSeconds = 0.0;
    qint64 mLastMs = 0;
    bool mHaveLast = false;
};
