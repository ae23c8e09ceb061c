/*
 * Draws the newest samples as a line over a shaded area, with dotted guides behind. Setters store
 * a changed property, signal it and ask for a repaint. paint then turns the list into finite
 * numbers, settles the top of the scale, maps samples to points and builds the line and its
 * shading together. Nothing is cached between paints, so the cost grows with the length of the
 * list.
 */
#include "simplesparkpainter.h"
#include "paintedsetter.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

SimpleSparkPainter::SimpleSparkPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SimpleSparkPainter::registerQmlType()
{
    qmlRegisterType<SimpleSparkPainter>("Holmer.kelb.simplesparkpainter", 1, 0, "SimpleSparkPainter");
}

void SimpleSparkPainter::setSamples(const QVariantList &samples)
{
    // A dash's graph is handed its history again whenever a binding it reads
    // is evaluated anew, mostly with nothing added: those draw nothing.
    if (samples == mSamples) {
        return;
    }
    mSamples = samples;
    emit samplesChanged();
    update();
}

void SimpleSparkPainter::setFrom(qreal from)
{
    setPainted(this, mFrom, from, &SimpleSparkPainter::fromChanged);
}

void SimpleSparkPainter::setTo(qreal to)
{
    setPainted(this, mTo, to, &SimpleSparkPainter::toChanged);
}

void SimpleSparkPainter::setAutoScale(bool on)
{
    setPainted(this, mAutoScale, on, &SimpleSparkPainter::autoScaleChanged);
}

void SimpleSparkPainter::setLineColor(const QColor &color)
{
    setPainted(this, mLineColor, color, &SimpleSparkPainter::lineColorChanged);
}

void SimpleSparkPainter::setGuideColor(const QColor &color)
{
    setPainted(this, mGuideColor, color, &SimpleSparkPainter::guideColorChanged);
}

void SimpleSparkPainter::setSpan(int span)
{
    setPainted(this, mSpan, span, &SimpleSparkPainter::spanChanged);
}

void SimpleSparkPainter::setZeroLine(bool on)
{
    setPainted(this, mZeroLine, on, &SimpleSparkPainter::zeroLineChanged);
}

void SimpleSparkPainter::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

void SimpleSparkPainter::paint(QPainter *painter)
{
    const qreal w = width();
    const qreal h = height();
    if (w <= 0 || h <= 0) {
        return;
    }
    // The dots sit on whole pixels, where smoothing has nothing to do but
    // costs a pass of the path filler for every dot.
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Truncates y to a whole pixel, so callers round it first.
    const auto dotted = [painter, w](qreal y, int every, const QColor &color) {
        for (int x = 0; x < w; x += every) {
            painter->fillRect(QRect(x, int(y), 1, 1), color);
        }
    };
    // The guides come before the check for two samples, so a graph without history still shows its
    // grid.
    for (const qreal g : {0.25, 0.5, 0.75}) {
        dotted(std::round(h * g), 4, mGuideColor);
    }

    // A sample that is no number sits on the bottom of the scale.
    QList<qreal> values;
    values.reserve(mSamples.size());
    for (const QVariant &s : mSamples) {
        bool ok = false;
        const qreal v = s.toDouble(&ok);
        values.append(ok && std::isfinite(v) ? v : mFrom);
    }
    const qsizetype n = values.size();
    if (n < 2) {
        return;
    }

    // Auto scaling only ever raises the top: with mTo at 1 a peak of 3 gives 3, while a peak of
    // 0.2 leaves 1. The list holds at least two values here, so the maximum exists.
    qreal top = mTo;
    if (mAutoScale) {
        top = std::max(top, *std::max_element(values.cbegin(), values.cend()));
    }
    // The floor keeps the division in yOf valid when the top is not above mFrom.
    const qreal range = std::max(1e-9, top - mFrom);
    // The newest sample sits on the right edge and older ones run left. At width 598 and span 300
    // a step is 2, so 100 samples start at x 400; a list longer than the span starts left of the
    // item.
    const qreal step = w / std::max(1, mSpan - 1);
    const qreal x0 = w - qreal(n - 1) * step;
    // Leaves a pixel free at top and bottom: for height 50 the scale's ends lie at y 1 and 49.
    // Values beyond the scale are held at those ends.
    const auto yOf = [&](qreal value) { return h - 1 - std::clamp((value - mFrom) / range, 0.0, 1.0) * (h - 2); };

    // The shading rests on the bottom edge, or on zero when the scale reaches below it. From -10
    // to 10 at height 50 zero lies at y 25, and negative samples then shade downwards.
    qreal base = h;
    if (mZeroLine && mFrom < 0) {
        base = yOf(0);
        QColor dots = mLineColor;
        dots.setAlphaF(0.45f);
        dotted(std::round(base), 2, dots);
    }

    // Two paths are needed because the shaded outline is closed along the base, and stroking it
    // would draw its sides and base as well.
    QPainterPath line;
    QPainterPath fill;
    line.moveTo(x0, yOf(values.first()));
    fill.moveTo(x0, base);
    fill.lineTo(x0, yOf(values.first()));
    for (qsizetype s = 1; s < n; ++s) {
        const QPointF p(x0 + qreal(s) * step, yOf(values.at(s)));
        line.lineTo(p);
        fill.lineTo(p);
    }
    fill.lineTo(x0 + qreal(n - 1) * step, base);
    fill.closeSubpath();

    // The slanted line needs the smoothing that the dots did without.
    painter->setRenderHint(QPainter::Antialiasing, true);
    QColor shade = mLineColor;
    shade.setAlphaF(0.18f);
    painter->fillPath(fill, shade);
    QPen pen(mLineColor, 1.5);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->strokePath(line, pen);
}
