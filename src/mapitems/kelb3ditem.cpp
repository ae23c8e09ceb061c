/*
 * Shows the board's attitude by rendering an off-screen view into an image and painting that image
 * in the scene. Both rotation setters hand the attitude to the view, render through updateImage
 * and then ask for a repaint; paint only copies the result. When rendering is skipped, the
 * previous image stays.
 */
#include "kelb3ditem.h"

#include "boardviewpainter.h"
#include "themecolors.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kKelb3dItemPi = 3.141592653589793;
constexpr double kKelb3dItemThreshold = 0.005;

int kelb3dItemSide(double v)
{
    // NaN is the one value unequal to itself; it becomes 0, which updateImage takes as no size.
    if (!(v == v)) {
        return 0;
    }
    return int(std::clamp(std::round(v), double(INT_MIN), double(INT_MAX)));
}

}

Kelb3dItem::Kelb3dItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // A never-shown OpenGL widget has no window context to draw with; the
    // painter draws the same board into the image.
    mView = std::make_unique<BoardViewPainter>();
    const QColor bg = ThemeColors::getAppQColor(QStringLiteral("normalBackground"));
    mView->setBackgroundColor(bg.redF(), bg.greenF(), bg.blueF(), 1.0);
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
    setAntialiasing(true);
    setOpaquePainting(true);
}

// The header only forward-declares BoardView, and unique_ptr needs the full type to delete it, so
// the destructor is defined here.
Kelb3dItem::~Kelb3dItem() = default;

void Kelb3dItem::setRotation(double roll, double pitch, double yaw)
{
    // The comparison is with the last applied angles, not the last received ones, so slow turns
    // add up: of two steps of 0.003 rad the first is ignored and the second, 0.006 away, is drawn.
    if (!(std::fabs(roll - mLastRoll) > kKelb3dItemThreshold || std::fabs(pitch - mLastPitch) > kKelb3dItemThreshold
          || std::fabs(yaw - mLastYaw) > kKelb3dItemThreshold)) {
        return;
    }
    mView->setRollPitchYaw(roll * 180.0 / kKelb3dItemPi, pitch * 180.0 / kKelb3dItemPi, yaw * 180.0 / kKelb3dItemPi);
    updateImage();
    update();
    mLastRoll = roll;
    mLastPitch = pitch;
    mLastYaw = yaw;
}

void Kelb3dItem::setRotationQuat(double q0, double q1, double q2, double q3)
{
    mView->setQuaternion(float(q0), float(q1), float(q2), float(q3));
    updateImage();
    update();
}

void Kelb3dItem::paint(QPainter *painter)
{
    painter->fillRect(boundingRect(), Qt::transparent);
    if (!mImage.isNull()) {
        painter->drawImage(boundingRect(), mImage);
    }
}

void Kelb3dItem::updateImage()
{
    const int w = kelb3dItemSide(width());
    const int h = kelb3dItemSide(height());
    if (w <= 0 || h <= 0) {
        return;
    }
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        return;
    }
    if (mView->size() != QSize(w, h)) {
        mView->resize(w, h);
    }
    mImage = mView->renderImage();
}
