#pragma once

#include "boardmodel.h"
#include "boardview.h"

// The board view drawn with a painter, for platforms without OpenGL (the
// offscreen and framebuffer platforms, or no context at all): the same
// faces and matrices as the OpenGL view, back faces left out by their
// winding on screen, each face's picture mapped quad to quad.
class BoardViewPainter : public BoardView
{
    Q_OBJECT

public:
    explicit BoardViewPainter(QWidget *parent = nullptr);

    void setRollPitchYaw(double roll, double pitch, double yaw) override;
    void setQuaternion(float w, float x, float y, float z) override;
    void setBackgroundColor(double r, double g, double b, double a) override;
    QImage renderImage() override;
    double roll() const override { return mModel.roll(); }
    double pitch() const override { return mModel.pitch(); }
    double yaw() const override { return mModel.yaw(); }

    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

    // Draws the board into a painter's area of that size.
    void render(QPainter &painter, int width, int height) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleUpdate();

    BoardModel mModel;
    // Loaded at the first drawing: a page holding the view may never show
    // it, and the pictures are the larger part of what the view keeps.
    mutable QList<QImage> mFaces;
};
