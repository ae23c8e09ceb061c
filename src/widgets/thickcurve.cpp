/*
 * Hands the curve's line to ThickLines, with the width and scale held by a DeferredPlot parent;
 * under another plot, ThickLines looks up the stored width on each draw.
 */
#include "thickcurve.h"

#include "deferredplot.h"
#include "thicklines.h"

ThickCurve::ThickCurve(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPCurve(keyAxis, valueAxis)
{
}

void ThickCurve::drawCurveLine(QCPPainter *painter, const QVector<QPointF> &lines) const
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
