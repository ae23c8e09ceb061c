#include "thickcurve.h"

#include "thicklines.h"

ThickCurve::ThickCurve(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPCurve(keyAxis, valueAxis)
{
}

void ThickCurve::drawCurveLine(QCPPainter *painter, const QVector<QPointF> &lines) const
{
    if (painter->pen().style() != Qt::NoPen && painter->pen().color().alpha() != 0) {
        applyDefaultAntialiasingHint(painter);
        ThickLines::draw(painter, lines);
    }
}
