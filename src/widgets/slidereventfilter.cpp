/*
 * While installed, swallows mouse moves and the next button release, so no widget sees them; the
 * slider reads the cursor position itself.
 */
#include "slidereventfilter.h"

#include "superslider.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

SliderEventFilter::SliderEventFilter(SuperSlider *slider)
    : mSlider(slider)
{
}

bool SliderEventFilter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        mSlider->alt_mouseMoveEvent();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // Only uninstalls: the handle still owns the filter and reuses it.
        QCoreApplication::instance()->removeEventFilter(this);
        return true;
    }
    return false;
}
