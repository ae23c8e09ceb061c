#include "deferredplot.h"

#include "thickcurve.h"
#include "thickgraph.h"
#include "thicklines.h"

#include <QtGui/QResizeEvent>

DeferredPlot::DeferredPlot(QWidget *parent)
    : QCustomPlot(parent)
{
    // A realtime tick replots several graphs; each asking the settings on
    // its own cost more than the drawing.
    connect(this, &QCustomPlot::beforeReplot, this, &DeferredPlot::readLineWidth);
    readLineWidth();
}

void DeferredPlot::readLineWidth()
{
    mLineWidth = ThickLines::settingWidth(mSettings);
    mLineScale = mLineWidth > 1.5f ? ThickLines::scale() : 1.2f;
}

void DeferredPlot::draw(QCPPainter *painter)
{
    readLineWidth();
    QCustomPlot::draw(painter);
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
    if (mResizePending) {
        // Drawn now, before the first paint, as the resize would have.
        mResizePending = false;
        mRedrawPending = false;
        setViewport(rect());
        replot(QCustomPlot::rpQueuedRefresh);
    } else if (mRedrawPending) {
        mRedrawPending = false;
        if (!mReplotQueued) {
            replot(QCustomPlot::rpQueuedReplot);
        }
    }
}

void DeferredPlot::resizeEvent(QResizeEvent *event)
{
    // A plot laid out to no width or height, or one on a part of a shown
    // window that is hidden (a page not shown, a tab behind another), keeps
    // no paint buffers: a window lays out every page of its stack, and each
    // plot's buffers are the size of its page. A plot drawn on its own
    // while hidden (grabbed, printed) draws at once as before.
    const bool inHiddenPart = !isVisible() && window() != this && window()->isVisible();
    if (event->size().isEmpty() || inHiddenPart) {
        setViewport(rect());
        mRedrawPending = true;
        mResizePending = !event->size().isEmpty();
        QWidget::resizeEvent(event);
        return;
    }
    // The resize replots at once, pending changes included.
    mRedrawPending = false;
    mResizePending = false;
    QCustomPlot::resizeEvent(event);
}

QCPGraph *DeferredPlot::addGraph(QCPAxis *keyAxis, QCPAxis *valueAxis)
{
    if (!keyAxis) {
        keyAxis = xAxis;
    }
    if (!valueAxis) {
        valueAxis = yAxis;
    }
    if (!keyAxis || !valueAxis || keyAxis->parentPlot() != this || valueAxis->parentPlot() != this) {
        return nullptr;
    }
    auto *graph = new ThickGraph(keyAxis, valueAxis);
    graph->setName(QLatin1String("Graph ") + QString::number(mGraphs.size()));
    return graph;
}

QCPCurve *DeferredPlot::addCurve(QCPAxis *keyAxis, QCPAxis *valueAxis)
{
    if (!keyAxis) {
        keyAxis = xAxis;
    }
    if (!valueAxis) {
        valueAxis = yAxis;
    }
    if (!keyAxis || !valueAxis || keyAxis->parentPlot() != this || valueAxis->parentPlot() != this) {
        return nullptr;
    }
    return new ThickCurve(keyAxis, valueAxis);
}
