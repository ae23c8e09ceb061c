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
    if (mRedrawPending) {
        mRedrawPending = false;
        if (!mReplotQueued) {
            replot(QCustomPlot::rpQueuedReplot);
        }
    }
}

void DeferredPlot::resizeEvent(QResizeEvent *event)
{
    if (event->size().isEmpty()) {
        setViewport(rect());
        mRedrawPending = true;
        QWidget::resizeEvent(event);
        return;
    }
    // The resize replots at once, pending changes included.
    mRedrawPending = false;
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
