#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

// The board's attitude view as the IMU pages and the log analysis page use
// it: a widget told the board's roll, pitch and yaw in degrees, or an
// orientation quaternion.
class BoardView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void setRollPitchYaw(double roll, double pitch, double yaw) = 0;
    virtual void setQuaternion(float w, float x, float y, float z) = 0;
    // Fractions from 0 to 1; takes effect at the next repaint.
    virtual void setBackgroundColor(double r, double g, double b, double a) = 0;
    // The view drawn at its current size.
    virtual QImage renderImage() = 0;

    virtual double roll() const = 0;
    virtual double pitch() const = 0;
    virtual double yaw() const = 0;
};
