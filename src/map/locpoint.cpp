/*
 * Holds the values of one map point, with positions in metres, and the small geometry the map
 * needs from them.
 */
#include "locpoint.h"

#include <cmath>

LocPoint::LocPoint(double x, double y, double height, double roll, double pitch, double yaw, double speed,
                   double radius, double sigma, QColor color, qint32 time, int id, bool drawLine)
    : mX(x)
    , mY(y)
    , mHeight(height)
    , mRoll(roll)
    , mPitch(pitch)
    , mYaw(yaw)
    , mSpeed(speed)
    , mRadius(radius)
    , mSigma(sigma)
    , mColor(color)
    , mTime(time)
    , mId(id)
    , mDrawLine(drawLine)
{
}

void LocPoint::setXY(double x, double y)
{
    mX = x;
    mY = y;
}

QPointF LocPoint::toPointMm() const
{
    // Metres to millimetres: 1.5 m becomes 1500.
    return QPointF(mX * 1000.0, mY * 1000.0);
}

double LocPoint::distanceTo(const LocPoint &point) const
{
    const double dx = point.mX - mX;
    const double dy = point.mY - mY;
    return std::sqrt(dx * dx + dy * dy);
}

bool LocPoint::operator==(const LocPoint &other) const
{
    // Exact comparison of every field, without tolerance, label and colour included. The map uses
    // it to see whether the hovered point changed, so a new field belongs here too.
    return mX == other.mX && mY == other.mY && mHeight == other.mHeight && mRoll == other.mRoll
        && mPitch == other.mPitch && mYaw == other.mYaw && mSpeed == other.mSpeed && mRadius == other.mRadius
        && mSigma == other.mSigma && mInfo == other.mInfo && mColor == other.mColor && mTime == other.mTime
        && mId == other.mId && mDrawLine == other.mDrawLine;
}
