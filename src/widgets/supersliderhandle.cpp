#include "supersliderhandle.h"

#include "slidereventfilter.h"
#include "superslider.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPixmap>

SuperSliderHandle::SuperSliderHandle(SuperSlider *slider)
    : QLabel(slider)
    , mSlider(slider)
    , mFilter(std::make_unique<SliderEventFilter>(slider))
{
    setPixmap(QPixmap(QStringLiteral("://res/images/slider1.png"))
                  .scaled(14, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    resize(14, 20);
}

SuperSliderHandle::~SuperSliderHandle()
{
    // Destroyed mid-drag: the application must not keep a filter that points
    // at a slider that is gone.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(mFilter.get());
    }
}

int SuperSliderHandle::positionFor(int value, int sliderWidth) const
{
    const int span = mSlider->maximum() - mSlider->minimum();
    // An empty range has no positions; the handle rests at the left end.
    if (span == 0) {
        return 0;
    }
    return int(double(value - mSlider->minimum()) * (sliderWidth - 14) / span);
}

void SuperSliderHandle::setValue(int value)
{
    mValue = qBound(mSlider->minimum(), value, mSlider->maximum());
    move(positionFor(mValue, mSlider->width()), y());
}

void SuperSliderHandle::mousePressEvent(QMouseEvent *)
{
    QCoreApplication::instance()->installEventFilter(mFilter.get());
    mSlider->setFocus();
}
