/*
 * Does for graph lines what ThickCurve does for curves: an invisible pen draws nothing, and a
 * DeferredPlot parent supplies width and scale, sparing a settings lookup per draw.
 */
#include "thickgraph.h"

#include "deferredplot.h"
#include "thicklines.h"

ThickGraph::ThickGraph(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPGraph(keyAxis, valueAxis)
{
}

void ThickGraph::drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const
{
    if (painter->pen().style() != Qt::NoPen && painter->pen().color().alpha() != 0) {
        applyDefaultAntialiasingHint(painter);
        if (const auto *plot = qobject_cast<const DeferredPlot *>(mParentPlot)) {
            ThickLines::draw(painter, lines, plot->lineWidth(), plot->lineScale());
        } else {
            ThickLines::draw(painter, lines);
        }
    }
}
