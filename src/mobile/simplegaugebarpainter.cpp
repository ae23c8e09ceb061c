/*
 * Draws one bar as a row or column of rounded cells, lit from the low end and coloured by
 * SpeedoOverlay::overlayPalette. A setter given a new value stores it, emits the shared changed
 * signal and asks for a repaint; paint works the layout out afresh from the stored fields.
 * litCells turns the value into a count of cells for both setValue and paint, so a new value that
 * leaves this count alone needs no repaint.
 */
#include "simplegaugebarpainter.h"

#include "speedooverlay.h"

#include <QtGui/QPainter>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

SimpleGaugeBarPainter::SimpleGaugeBarPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SimpleGaugeBarPainter::registerQmlType()
{
    qmlRegisterType<SimpleGaugeBarPainter>("Holmer.kelb.simplegaugebarpainter", 1, 0, "SimpleGaugeBarPainter");
}

template <typename T> void SimpleGaugeBarPainter::set(T &field, const T &value)
{
    if (field == value) {
        return;
    }
    field = value;
    emit changed();
    update();
}

// Cell i lights when i / (cells - 1) is at most the value: 0.5 with 24 cells lights cells 0 to 11,
// so 12. The first cell sits at 0 and is lit even at value 0, and a value that is not finite
// counts as 0. The added 0.0001 keeps rounding from dropping a cell that lies exactly on the
// value.
int SimpleGaugeBarPainter::litCells(qreal value, int cells)
{
    const int count = std::clamp(cells, 0, 1000);
    const qreal litTo = (std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0) + 0.0001;
    int lit = 0;
    while (lit < count && (count > 1 ? qreal(lit) / (count - 1) : 0) <= litTo) {
        ++lit;
    }
    return lit;
}

void SimpleGaugeBarPainter::setValue(qreal value)
{
    if (mValue == value) {
        return;
    }
    // A dash hands its bars a new value ten times a second, most of which
    // light the same cells: those draw nothing again.
    const bool redraw = litCells(value, mCells) != litCells(mValue, mCells);
    mValue = value;
    emit changed();
    if (redraw) {
        update();
    }
}
void SimpleGaugeBarPainter::setCells(int cells)
{
    set(mCells, cells);
}
void SimpleGaugeBarPainter::setHorizontal(bool on)
{
    set(mHorizontal, on);
}
void SimpleGaugeBarPainter::setScheme(const QString &scheme)
{
    set(mScheme, scheme);
}
void SimpleGaugeBarPainter::setNominal(qreal nominal)
{
    set(mNominal, nominal);
}
void SimpleGaugeBarPainter::setReversed(bool on)
{
    set(mReversed, on);
}
void SimpleGaugeBarPainter::setGlow(bool on)
{
    set(mGlow, on);
}
void SimpleGaugeBarPainter::setGapFrac(qreal frac)
{
    set(mGapFrac, frac);
}
void SimpleGaugeBarPainter::setInset(qreal inset)
{
    set(mInset, inset);
}

void SimpleGaugeBarPainter::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the picture; only a new size changes the layout.
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

void SimpleGaugeBarPainter::paint(QPainter *painter)
{
    const qreal barWidth = width() - 2 * mInset;
    const qreal barHeight = height() - 2 * mInset;
    const int count = std::clamp(mCells, 0, 1000);
    if (count == 0 || barWidth <= 0 || barHeight <= 0) {
        return;
    }
    const qreal length = mHorizontal ? barWidth : barHeight;
    const qreal thickness = mHorizontal ? barHeight : barWidth;
    // For a length of 240, 24 cells and a gap share of 0.42, the pitch is 10, the gap 4.2, the
    // halo 1.26 and a cell 5.975 long. A halo takes at most 0.3 of the gap, so those of two
    // neighbours never meet.
    const qreal pitch = length / count;
    const qreal gap = std::max(1.0, pitch * mGapFrac);
    const qreal halo = std::min(3.0, gap * 0.3);
    const qreal cellLength = std::max(0.0, (length - (count - 1) * gap) / count);
    const int lit = litCells(mValue, count);
    const qreal nominal = std::isfinite(mNominal) ? std::clamp(mNominal, 0.05, 1.0) : 0.75;

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const qreal fraction = count > 1 ? qreal(i) / (count - 1) : 0;
        const bool isLit = i < lit;
        const QColor full = SpeedoOverlay::overlayPalette(mScheme, mReversed ? 1 - fraction : fraction, nominal);
        const qreal along = i * (cellLength + gap);
        // A vertical bar fills upwards, so its cell 0 lies at the bottom edge.
        const QRectF cell = mHorizontal ? QRectF(mInset + along, mInset, cellLength, thickness)
                                        : QRectF(mInset, mInset + length - cellLength - along, thickness, cellLength);
        if (mGlow && isLit && halo >= 0.75) {
            QColor shine = full;
            shine.setAlphaF(0.22f);
            painter->setBrush(shine);
            painter->drawRoundedRect(cell.adjusted(-halo, -halo, halo, halo), 1.5 + halo, 1.5 + halo);
        }
        // Unlit cells keep their hue at 14 percent brightness, as an opaque dark shade.
        painter->setBrush(isLit ? full
                                : QColor::fromRgbF(full.redF() * 0.14f, full.greenF() * 0.14f, full.blueF() * 0.14f));
        painter->drawRoundedRect(cell, 1.5, 1.5);
    }
}
