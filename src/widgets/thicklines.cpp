#include "thicklines.h"

#include <qcustomplot.h>

#include <QtCore/QSettings>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool validPoint(const QPointF &p)
{
    return !std::isnan(p.x()) && !std::isnan(p.y());
}

// A line that climbs and falls more than this many pixels per column, on
// average, with a point in every column or more, is drawn by columns: such a
// zig-zag (a long recording of a busy signal) crosses each column several
// times, laying the same ink again and again.
constexpr double kDenseLineTravelPerColumn = 4.0;
constexpr double kDenseLineMaxPixel = 1 << 24;
// The scratch picture dense bars are filled through: columns at a time,
// and the tallest view it serves.
constexpr int kDenseLineScratchColumns = 64;
constexpr int kDenseLineScratchRows = 16384;

// Filling a bar one pixel wide costs the raster engine a call per row, most
// of a dense line's drawing. On a raster device with an opaque solid brush
// and no other compositing, the bars (one a column, left to right) are
// written into a small transparent scratch picture a few dozen columns at a
// time and laid on in one go each: opaque pixels replace what lies below
// them as the fill would, transparent ones leave it as it is, so the result
// is the same pixel for pixel. False, drawing nothing, where that does not
// hold (a high-density device scales the picture).
bool fillBarsDirectly(QCPPainter *painter, const QVector<QRect> &bars, const QBrush &brush)
{
    const QTransform &t = painter->transform();
    if (!painter->paintEngine() || painter->paintEngine()->type() != QPaintEngine::Raster
        || brush.style() != Qt::SolidPattern || brush.color().alpha() != 255 || painter->opacity() != 1.0
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver || t.type() > QTransform::TxTranslate
        || painter->device()->devicePixelRatio() != 1.0) {
        return false;
    }
    // The raster engine places whole-pixel rectangles at the translation
    // cut to whole pixels (a painter that draws without smoothing is moved
    // by half a pixel); the picture goes to the same place.
    const int dx = int(t.dx());
    const int dy = int(t.dy());
    // What the device and the clip can show, in the painter's coordinates:
    // a bar's rows beyond it would be cut anyway.
    QRect visible(QPoint(0, 0), QSize(painter->device()->width(), painter->device()->height()));
    visible.translate(-dx, -dy);
    if (painter->hasClipping()) {
        visible &= painter->clipBoundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    if (visible.height() > kDenseLineScratchRows) {
        return false;
    }
    // Kept between frames and transparent between calls: a frame neither
    // clears nor allocates it, and it is small enough to stay in the cache.
    // One per thread, as a picture may be painted off the main one.
    thread_local QImage scratch;
    if (scratch.height() < visible.height()) {
        scratch = QImage(kDenseLineScratchColumns, visible.height(), QImage::Format_ARGB32_Premultiplied);
        if (scratch.isNull()) {
            return false;
        }
        scratch.fill(Qt::transparent);
    }
    uchar *bits = scratch.bits();
    const qsizetype stride = scratch.bytesPerLine();
    const QRgb ink = brush.color().rgba();
    painter->save();
    painter->setTransform(QTransform::fromTranslate(dx, dy));
    for (qsizetype from = 0; from < bars.size(); from += kDenseLineScratchColumns) {
        const qsizetype to = std::min(bars.size(), from + kDenseLineScratchColumns);
        QRect box;
        for (qsizetype i = from; i < to; ++i) {
            box |= bars.at(i) & visible;
        }
        if (box.isEmpty()) {
            continue;
        }
        for (qsizetype i = from; i < to; ++i) {
            const QRect r = bars.at(i) & visible;
            for (int x = r.left() - box.left(); x <= r.right() - box.left(); ++x) {
                uchar *at = bits + qsizetype(r.top() - box.top()) * stride + qsizetype(x) * 4;
                for (int y = r.top(); y <= r.bottom(); ++y, at += stride) {
                    *reinterpret_cast<QRgb *>(at) = ink;
                }
            }
        }
        painter->drawImage(box.topLeft(), scratch, QRect(QPoint(0, 0), box.size()));
        std::memset(bits, 0, size_t(box.height()) * size_t(stride));
    }
    painter->restore();
    return true;
}

// Fills, in each pixel column a stretch of a dense line crosses left to
// right, the reach of the line through that column (its points there and
// where its segments enter and leave) as one bar: a band costs its area
// whatever the number of samples behind it. Neighbouring bars share the
// height where the line passes between them, so the line stays one piece.
// (One outline around all bars would be filled in one go, but Qt's polygon
// fill slows to a crawl on so jagged an edge.) False, drawing nothing, for a
// stretch that is not dense, goes right to left anywhere or needs a pen a
// bar cannot stand for.
bool drawDenseStretch(QCPPainter *painter, const QPointF *p, qsizetype n)
{
    const QPen pen = painter->pen();
    if (n < 3 || pen.style() != Qt::SolidLine || pen.widthF() > 1.0
        || painter->modes().testFlag(QCPPainter::pmVectorized)) {
        return false;
    }
    const double first = std::floor(p[0].x());
    const double columns = std::floor(p[n - 1].x()) - first + 1.0;
    // Also bounds the columns by the points, however far the ends lie.
    if (!(double(n) >= columns) || !(std::abs(first) < kDenseLineMaxPixel)) {
        return false;
    }
    double travel = 0.0;
    for (qsizetype i = 1; i < n; ++i) {
        if (!(p[i].x() >= p[i - 1].x()) || !std::isfinite(p[i].y())) {
            return false;
        }
        travel += std::abs(p[i].y() - p[i - 1].y());
    }
    if (!(travel > kDenseLineTravelPerColumn * columns)) {
        return false;
    }
    std::vector<std::pair<double, double>> reach(size_t(columns), {qInf(), -qInf()});
    const auto extend = [&reach](qsizetype c, double y) {
        auto &r = reach[size_t(c)];
        r.first = std::min(r.first, y);
        r.second = std::max(r.second, y);
    };
    extend(0, p[0].y());
    for (qsizetype i = 1; i < n; ++i) {
        const QPointF &a = p[i - 1];
        const QPointF &b = p[i];
        const qsizetype from = qsizetype(std::floor(a.x()) - first);
        const qsizetype to = qsizetype(std::floor(b.x()) - first);
        extend(to, b.y());
        for (qsizetype c = from; c < to; ++c) {
            const double x = first + double(c) + 1.0;
            const double y = a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
            extend(c, y);
            extend(c + 1, y);
        }
    }
    // Heights far outside any picture (values far off the axis) are cut to
    // a size a pixel count can hold; the clip cuts the rest.
    const auto pixel = [](double y) { return int(std::clamp(std::floor(y), -kDenseLineMaxPixel, kDenseLineMaxPixel)); };
    QVector<QRect> bars;
    bars.reserve(qsizetype(reach.size()));
    for (size_t c = 0; c < reach.size(); ++c) {
        const int top = pixel(reach[c].first);
        bars.append(QRect(int(first) + int(c), top, 1, pixel(reach[c].second) - top + 1));
    }
    if (!fillBarsDirectly(painter, bars, pen.brush())) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(pen.brush());
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->drawRects(bars);
        painter->restore();
    }
    return true;
}

void drawStretch(QCPPainter *painter, const QPointF *p, qsizetype n)
{
    if (!drawDenseStretch(painter, p, n)) {
        painter->drawPolyline(p, int(n));
    }
}

void drawPolylines(QCPPainter *painter, const QVector<QPointF> &points)
{
    qsizetype start = 0;
    const qsizetype n = points.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &p = points.at(i);
        if (std::isnan(p.y()) || std::isnan(p.x()) || std::isinf(p.y())) {
            if (i > start) {
                drawStretch(painter, points.constData() + start, i - start);
            }
            start = i + 1;
        }
    }
    if (n > start) {
        drawStretch(painter, points.constData() + start, n - start);
    }
}

}

QList<float> ThickLines::offsets(float w)
{
    QList<float> out;
    if (!(w > 1.5f)) {
        return out;
    }
    const float half = (w - 1.0f) / 2.0f;
    // Ten copies is what the preferences allow; a larger stored value draws
    // no more than that many extra, never an unbounded number.
    const float limit = half + 0.5f;
    for (float o = -half; o < limit && out.size() < 64; o = float(o + 1.0f)) {
        out.append(o);
    }
    return out;
}

float ThickLines::settingWidth()
{
    return settingWidth(QSettings());
}

float ThickLines::settingWidth(const QSettings &settings)
{
    if (!settings.contains(QStringLiteral("plot_line_width"))) {
        return -1.0f;
    }
    bool ok = false;
    const float w = settings.value(QStringLiteral("plot_line_width")).toFloat(&ok);
    return ok ? w : 0.0f;
}

float ThickLines::scale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const float ratio = screen ? float(screen->devicePixelRatio()) : 1.0f;
    return 1.2f * ratio;
}

void ThickLines::draw(QCPPainter *painter, const QVector<QPointF> &points)
{
    const float w = settingWidth();
    draw(painter, points, w, w > 1.5f ? scale() : 1.2f);
}

void ThickLines::draw(QCPPainter *painter, const QVector<QPointF> &points, float width, float s)
{
    const bool vectorised = painter->modes().testFlag(QCPPainter::pmVectorized);
    if (!vectorised && qFuzzyCompare(painter->pen().widthF(), 1.0)) {
        QPen pen = painter->pen();
        pen.setWidth(0);
        painter->setPen(pen);
    }

    const QList<float> offs = offsets(width);
    if (offs.isEmpty()) {
        drawPolylines(painter, points);
        return;
    }

    const qsizetype n = points.size();
    qsizetype i = 0;
    while (i < n && !validPoint(points.at(i))) {
        ++i;
    }
    bool gap = false;
    for (++i; i < n; ++i) {
        const QPointF &p = points.at(i);
        if (!validPoint(p)) {
            gap = true;
            continue;
        }
        if (gap) {
            gap = false;
            continue;
        }
        const QPointF &q = points.at(i - 1);
        const double dx = p.x() - q.x();
        const double dy = q.y() - p.y();
        const float len = std::sqrt(float(dx * dx + dy * dy)) * s;
        if (!(len > 0.0f) || !std::isfinite(len)) {
            continue;
        }
        const double sx = dy / len;
        const double sy = dx / len;
        for (float w : offs) {
            painter->drawLine(QLineF(q.x() + w * sx, q.y() + w * sy, p.x() + w * sx, p.y() + w * sy));
        }
    }
}
