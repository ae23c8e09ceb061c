#pragma once

#include <QtWidgets/QWidget>

// The board's attitude view as the IMU pages use it: a widget told the
// board's roll, pitch and yaw in degrees.
class BoardView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void setRollPitchYaw(double roll, double pitch, double yaw) = 0;
};
