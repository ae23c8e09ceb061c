/*
 * Keeps the second handle's value and position in step: setting a value moves the handle, and
 * dragging derives the value from the cursor.
 */
#include "superslider.h"

#include "sliderproxy.h"
#include "supersliderhandle.h"

#include <QtGui/QCursor>
#include <QtGui/QResizeEvent>

SuperSlider::SuperSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    // setStyle() takes no ownership, so the slider is made the proxy's parent.
    auto *proxy = new SliderProxy(this);
    setStyleSheet(QStringLiteral(
        "QSlider::handle { image: url(://res/images/slider1.png); }"
        "QSlider::groove:horizontal {border: 0px solid #999999;height: 20px;background: #b4b4b4;margin: 2px 0;}"
        "QSlider::handle:horizontal {background: #b4b4b4;border: 0px solid #5c5c5c;width: 14px;margin: 0px "
        "0;border-radius: 0px;}"));
    setStyle(proxy);
    mAltHandle = new SuperSliderHandle(this);
    mAltHandle->move(0, pos().y());
}

int SuperSlider::alt_value() const
{
    return mAltHandle->value();
}

void SuperSlider::alt_setValue(int value)
{
    const int before = mAltHandle->value();
    mAltHandle->setValue(value);
    // Compared after clamping: at the maximum of 100, setting 150 emits nothing.
    if (mAltHandle->value() != before) {
        emit alt_valueChanged(mAltHandle->value());
    }
}

void SuperSlider::alt_mouseMoveEvent()
{
    const QPoint local = mapFromGlobal(QCursor::pos());
    const int maxPos = qMax(0, width() - mAltHandle->width());
    const int p = qBound(0, local.x() - mAltHandle->width() / 2, maxPos);
    mAltHandle->move(p, mAltHandle->y());
    const int span = maximum() - minimum();
    const int travel = width() - 14;
    // With width 214 and range 0 to 100, travel is 200, so p = 50 gives 25. An empty range or no
    // travel gives the minimum instead of dividing by zero.
    const int value = (span == 0 || travel <= 0) ? minimum() : int(minimum() + double(span) * p / travel);
    // Stored without setValue(), which would move the handle again to the position of the
    // truncated value.
    mAltHandle->storeValue(qBound(minimum(), value, maximum()));
    emit alt_valueChanged(mAltHandle->value());
}

void SuperSlider::resizeEvent(QResizeEvent *event)
{
    mAltHandle->move(mAltHandle->positionFor(mAltHandle->value(), event->size().width()), mAltHandle->y());
}
