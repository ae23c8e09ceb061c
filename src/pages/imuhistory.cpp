/*
 * Keeps parallel sliding windows of IMU samples and of their times, trimmed alike so that index i
 * means the same sample in all of them.
 */
#include "imuhistory.h"

#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {

void appendBoundedImu(QVector<double> &v, double value)
{
    v.append(value);
    if (v.size() > ImuHistory::kMaxSamples) {
        v.remove(0, v.size() - ImuHistory::kMaxSamples);
    }
}

}

ImuHistory::ImuHistory()
{
    QElapsedTimer monotonic;
    monotonic.start();
    // The lambda holds its own copy of the started timer.
    mClock = [monotonic]() { return monotonic.elapsed(); };
}

void ImuHistory::setClock(std::function<qint64()> clock)
{
    mClock = std::move(clock);
    // Readings of two clocks can't be subtracted, so the next sample takes the default step of one
    // second.
    mHaveLast = false;
}

void ImuHistory::append(const IMU_VALUES &v)
{
    const double deg = 180.0 / M_PI;
    // The order must match the Series enum, which indexes mSeries.
    const double values[SeriesCount] = {v.roll * deg, v.pitch * deg, v.yaw * deg, v.accX, v.accY, v.accZ,
                                        v.gyroX,      v.gyroY,       v.gyroZ,     v.magX, v.magY, v.magZ};
    for (int i = 0; i < SeriesCount; ++i) {
        appendBoundedImu(mSeries[i], values[i]);
    }
    const qint64 now = mClock();
    double step = 1.0;
    if (mHaveLast) {
        // A gap of 20 ms adds 0.02 and one of 5 s adds 1.0.
        step = std::clamp(double(now - mLastMs) / 1000.0, 0.0, 1.0);
    }
    mSeconds += step;
    appendBoundedImu(mTime, mSeconds);
    mLastMs = now;
    mHaveLast = true;
}
