/*
 * Fixes two slider metrics at 14 by 20 pixels, matching SuperSliderHandle's picture, and leaves
 * the rest to the base style.
 */
#include "sliderproxy.h"

SliderProxy::SliderProxy(QObject *parent)
    : QProxyStyle()
{
    setParent(parent);
}

int SliderProxy::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_SliderLength) {
        return 14;
    }
    if (metric == PM_SliderThickness) {
        return 20;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}
