/*
 * Draws decorative line art in four layers: a hexagon grid, circuit traces, edge rulers and corner
 * brackets. paint runs them from the faintest to the strongest, so the stronger lines lie on top.
 * Each layer computes its shape from the item's size and takes its colour from ink, which scales
 * the layer's own opacity by the common strength. Only the traces depend on the seed. The ground
 * is not drawn here: setGround hands it to the base class as the fill colour.
 */
#include "simplehudpainter.h"
#include "paintedsetter.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QPen hudPen(const QColor &color, qreal width)
{
    // Butt ends and mitred corners, as a 2D canvas strokes.
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace

SimpleHudPainter::SimpleHudPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SimpleHudPainter::registerQmlType()
{
    qmlRegisterType<SimpleHudPainter>("Holmer.kelb.simplehudpainter", 1, 0, "SimpleHudPainter");
}

void SimpleHudPainter::setLineColor(const QColor &color)
{
    setPainted(this, mLineColor, color, &SimpleHudPainter::lineColorChanged);
}

void SimpleHudPainter::setStrength(qreal strength)
{
    setPainted(this, mStrength, strength, &SimpleHudPainter::strengthChanged);
}

void SimpleHudPainter::setSeed(int seed)
{
    setPainted(this, mSeed, seed, &SimpleHudPainter::seedChanged);
}

// Does by hand what setPainted does for the other properties, because the base class must learn of
// the new colour as well. Opaque painting promises that nothing behind the item shows through, so
// it holds only at full alpha and is taken back when a translucent ground follows an opaque one.
void SimpleHudPainter::setGround(const QColor &color)
{
    if (color == mGround) {
        return;
    }
    mGround = color;
    setFillColor(color);
    setOpaquePainting(color.alpha() == 255);
    emit groundChanged();
    update();
}

void SimpleHudPainter::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

// The clamp lets a strength above 1 deepen the art without leaving the valid alpha range: 0.28 at
// strength 2 gives 0.56, and at strength 5 it stops at 1.
QColor SimpleHudPainter::ink(qreal alpha) const
{
    QColor c = mLineColor;
    c.setAlphaF(float(std::clamp(alpha * mStrength, 0.0, 1.0)));
    return c;
}

void SimpleHudPainter::paint(QPainter *painter)
{
    if (mStrength <= 0 || width() <= 0 || height() <= 0) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    hexGrid(painter);
    traces(painter);
    rulers(painter);
    brackets(painter);
}

void SimpleHudPainter::hexGrid(QPainter *painter) const
{
    const qreal w = width();
    const qreal h = height();
    constexpr qreal r = 22;
    // Pointed-top hexagons of radius 22 are about 38.1 wide. Rows lie 33 apart and odd rows shift
    // by half a width, so the cells interlock; both loops run past the far edges to leave no bare
    // strip there.
    const qreal across = r * std::sqrt(3.0);
    QPainterPath path;
    for (int row = 0; row * 1.5 * r <= h + r; ++row) {
        const qreal cy = row * 1.5 * r;
        const qreal shift = (row % 2) ? across / 2 : 0;
        for (qreal cx = shift; cx <= w + across; cx += across) {
            for (int k = 0; k < 6; ++k) {
                // One side runs from corner k to the next, the first from 30 to 90 degrees.
                const qreal a = (30 + k * 60) * std::numbers::pi / 180;
                const qreal b = (30 + (k + 1) * 60) * std::numbers::pi / 180;
                path.moveTo(cx + r * std::cos(a), cy + r * std::sin(a));
                path.lineTo(cx + r * std::cos(b), cy + r * std::sin(b));
            }
        }
    }
    painter->strokePath(path, hudPen(ink(0.05), 1));
}

void SimpleHudPainter::traces(QPainter *painter) const
{
    const qreal w = width();
    const qreal h = height();
    // The same generator on every start, so the art never changes.
    double n = mSeed;
    // Gives a number from 0 up to 1 that depends only on the seed and on how many draws came
    // before. Taking floor away keeps negative products in range too: -2.3 becomes 0.7.
    const auto draw = [&n]() {
        n += 1;
        const double v = std::sin(n * 12.9898 + 78.233) * 43758.5453;
        return v - std::floor(v);
    };
    const QColor colour = ink(0.13);
    const QPen pen = hudPen(colour, 1.2);
    // Each trace uses six draws in a fixed order, the last one for the pad. An added, dropped or
    // reordered draw changes the rest of the picture for the same seed.
    for (int t = 0; t < 14; ++t) {
        const bool fromLeft = t % 2 == 0;
        const qreal dir = fromLeft ? 1 : -1;
        const qreal y = 40 + draw() * (h - 80);
        // At a width of 800 the first run is 20 to 164 long and the last 10 to 106.
        const qreal run1 = 20 + draw() * w * 0.18;
        const qreal sign = draw() < 0.5 ? -1 : 1;
        const qreal jog = 10 + draw() * 30;
        const qreal run2 = 10 + draw() * w * 0.12;
        const qreal x0 = fromLeft ? 0 : w;
        const qreal x1 = x0 + dir * run1;
        // The jog moves equally far in x and y, which makes the slanted piece run at 45 degrees.
        const qreal x2 = x1 + dir * jog;
        const qreal y2 = y + sign * jog;
        const qreal x3 = x2 + dir * run2;
        QPainterPath trace;
        trace.moveTo(x0, y);
        trace.lineTo(x1, y);
        trace.lineTo(x2, y2);
        trace.lineTo(x3, y2);
        painter->strokePath(trace, pen);
        QPainterPath end;
        end.addEllipse(QPointF(x3, y2), 2.5, 2.5);
        painter->strokePath(end, pen);
        // A draw below 0.4 puts a small filled square on the middle of the last run.
        if (draw() < 0.4) {
            painter->fillRect(QRectF(x3 - dir * run2 / 2 - 1.5, y2 - 1.5, 3, 3), colour);
        }
    }
}

void SimpleHudPainter::rulers(QPainter *painter) const
{
    const qreal w = width();
    const qreal h = height();
    QPainterPath path;
    // Ticks stand 12 apart on both sides, with a long one at 0, 60, 120 and so on.
    for (int i = 0; i * 12 <= h; ++i) {
        const qreal len = i % 5 == 0 ? 9 : 4;
        const qreal y = i * 12;
        path.moveTo(0, y);
        path.lineTo(len, y);
        path.moveTo(w, y);
        path.lineTo(w - len, y);
    }
    painter->strokePath(path, hudPen(ink(0.16), 1));
}

void SimpleHudPainter::brackets(QPainter *painter) const
{
    const qreal w = width();
    const qreal h = height();
    constexpr qreal m = 4;
    constexpr qreal l = 22;
    QPainterPath path;
    // Each entry is a corner point followed by the x and y directions in which its arms run
    // inwards.
    const qreal corners[4][4] = {{m, m, 1, 1}, {w - m, m, -1, 1}, {m, h - m, 1, -1}, {w - m, h - m, -1, -1}};
    for (const auto &p : corners) {
        path.moveTo(p[0] + p[2] * l, p[1]);
        path.lineTo(p[0], p[1]);
        path.lineTo(p[0], p[1] + p[3] * l);
    }
    painter->strokePath(path, hudPen(ink(0.28), 1.5));
}
