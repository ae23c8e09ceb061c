#include "deferredplot.h"

DeferredPlot::DeferredPlot(QWidget *parent)
    : QCustomPlot(parent)
{
}

void DeferredPlot::replotWhenVisible()
{
    if (isVisible()) {
        replot(QCustomPlot::rpQueuedReplot);
    } else {
        mRedrawPending = true;
    }
}

void DeferredPlot::showEvent(QShowEvent *event)
{
    QCustomPlot::showEvent(event);
    if (mRedrawPending) {
        mRedrawPending = false;
        if (!mReplotQueued) {
            replot(QCustomPlot::rpQueuedReplot);
        }
    }
}
