#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QColor>

// One point on the map: a position in the local frame with attitude, speed,
// drawing radius, uncertainty, label, colour, time of day and id.
class LocPoint
{
public:
    LocPoint(double x = 0, double y = 0, double height = 0, double roll = 0, double pitch = 0, double yaw = 0,
             double speed = 0.5, double radius = -1.0, double sigma = 0, QColor color = Qt::darkGreen, qint32 time = 0,
             int id = 0, bool drawLine = true);

    double getX() const { return mX; }
    double getY() const { return mY; }
    void setXY(double x, double y);
    double getHeight() const { return mHeight; }
    void setHeight(double height) { mHeight = height; }
    double getRoll() const { return mRoll; }
    double getPitch() const { return mPitch; }
    double getYaw() const { return mYaw; }
    void setYaw(double yaw) { mYaw = yaw; }
    double getSpeed() const { return mSpeed; }
    void setSpeed(double speed) { mSpeed = speed; }
    double getRadius() const { return mRadius; }
    void setRadius(double radius) { mRadius = radius; }
    double getSigma() const { return mSigma; }
    QString getInfo() const { return mInfo; }
    void setInfo(const QString &info) { mInfo = info; }
    QColor getColor() const { return mColor; }
    void setColor(const QColor &color) { mColor = color; }
    qint32 getTime() const { return mTime; }
    void setTime(const qint32 &time) { mTime = time; }
    int getId() const { return mId; }
    void setId(int id) { mId = id; }
    bool getDrawLine() const { return mDrawLine; }

    // The map draws in millimetres.
    QPointF toPointMm() const;
    // Planar: heights do not count.
    double distanceTo(const LocPoint &point) const;

    bool operator==(const LocPoint &other) const;
    bool operator!=(const LocPoint &other) const { return !(*this == other); }

private:
    double mX;
    double mY;
    double mHeight;
    double mRoll;
    double mPitch;
    double mYaw;
    double mSpeed;
    double mRadius;
    double mSigma;
    QString mInfo;
    QColor mColor;
    qint32 mTime;
    int mId;
    bool mDrawLine;
};

// Moved in memory as it is, so a long trace grows without copying each point.
Q_DECLARE_TYPEINFO(LocPoint, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(LocPoint)
