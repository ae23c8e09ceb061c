#pragma once

#include "boardview.h"

class Kelb3DView;

// The board view with its OpenGL drawing, for platforms that can make a GL
// context.
class BoardViewGl : public BoardView
{
    Q_OBJECT

public:
    explicit BoardViewGl(QWidget *parent = nullptr);

    void setRollPitchYaw(double roll, double pitch, double yaw) override;
    void setQuaternion(float w, float x, float y, float z) override;
    void setBackgroundColor(double r, double g, double b, double a) override;
    QImage renderImage() override;
    double roll() const override;
    double pitch() const override;
    double yaw() const override;
    Kelb3DView *glView() const { return mView; }

    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

    // Whether this platform can show the OpenGL view: not one of the
    // platforms without a window system, and a context can be made.
    static bool available();

private:
    Kelb3DView *mView;
};
