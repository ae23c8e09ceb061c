#include "thicklines.h"

#include <qcustomplot.h>

#include <QtCore/QSettings>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cmath>

namespace {

bool validPoint(const QPointF &p)
{
    return !std::isnan(p.x()) && !std::isnan(p.y());
}

void drawPolylines(QCPPainter *painter, const QVector<QPointF> &points)
{
    qsizetype start = 0;
    const qsizetype n = points.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &p = points.at(i);
        if (std::isnan(p.y()) || std::isnan(p.x()) || std::isinf(p.y())) {
            if (i > start) {
                painter->drawPolyline(points.constData() + start, int(i - start));
            }
            start = i + 1;
        }
    }
    if (n > start) {
        painter->drawPolyline(points.constData() + start, int(n - start));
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
