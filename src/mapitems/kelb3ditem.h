#pragma once

#include <QtGui/QImage>
#include <QtQuick/QQuickPaintedItem>

#include <memory>

class BoardView;

// The board's attitude in the touch interfaces: a board view that is never
// shown, rendered into an image when the attitude changes. Angles come in
// radians; changes of at most 0.005 rad on every axis are ignored.
class Kelb3dItem : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit Kelb3dItem(QQuickItem *parent = nullptr);
    ~Kelb3dItem() override;

    Q_INVOKABLE void setRotation(double roll, double pitch, double yaw);
    Q_INVOKABLE void setRotationQuat(double q0, double q1, double q2, double q3);

    void paint(QPainter *painter) override;

    QImage image() const { return mImage; }
    BoardView *view() const { return mView.get(); }

private:
    void updateImage();

    std::unique_ptr<BoardView> mView;
    QImage mImage;
    double mLastRoll = 0.0;
    double mLastPitch = 0.0;
    double mLastYaw = 0.0;
};
