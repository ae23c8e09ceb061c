/*
 * Shows a pannable, zoomable map of point traces, an editable route, a grid and OpenStreetMap
 * tiles. The view is a scale in pixels per millimetre and an offset in pixels from the widget's
 * middle; mouse, wheel, key and pinch handlers change these and ask for a repaint. All drawing, on
 * screen and for PDF and PNG, goes through paint(), which first brings scale and offset into
 * range. It also collects the info points it drew, and the hover search in
 * updateClosestInfoPoint() works on that list. Tiles that arrive later trigger another repaint.
 */
#include "mapwidget.h"

#include "atomicfile.h"
#include "geodetic.h"
#include "osmclient.h"
#include "terminalnotes.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QTime>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QGestureEvent>
#include <QtWidgets/QPinchGesture>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QColor kMapRed(200, 52, 52);
// Scales are pixels per millimetre: at the smallest a pixel covers a kilometre, at the largest a
// millimetre covers 20 pixels.
constexpr double kMapMinScale = 0.000001;
constexpr double kMapMaxScale = 20.0;
// Marks that no drag is under way. It must stay above the 99999 that mouseMoveEvent() accepts as
// an earlier position.
constexpr int kMapNoMouse = 1000000;

bool mapSegmentsIntersect(const QPointF &p1, const QPointF &p2, const QPointF &q1, const QPointF &q2)
{
    const double d = (q1.x() - q2.x()) * (p2.y() - p1.y()) - (p1.x() - p2.x()) * (q2.y() - q1.y());
    // Parallel lines have a determinant near zero. The negated form also turns away NaN, for which
    // a plain "less than" would be false.
    if (!(std::fabs(d) >= 0.000001)) {
        return false;
    }
    const double a = p1.x() * p2.y() - p1.y() * p2.x();
    const double b = q1.x() * q2.y() - q1.y() * q2.x();
    const double x = (a * (q1.x() - q2.x()) - (p1.x() - p2.x()) * b) / -d;
    const double y = (a * (q1.y() - q2.y()) - (p1.y() - p2.y()) * b) / -d;
    auto within = [x, y](const QPointF &s1, const QPointF &s2) {
        // The slack is relative to the coordinates' size, so that rounding does not shut out a
        // point on a horizontal or vertical segment, whose range in one axis has no width.
        const double tx = std::max(std::fabs(s1.x()), std::fabs(s2.x())) / 1e10;
        const double ty = std::max(std::fabs(s1.y()), std::fabs(s2.y())) / 1e10;
        return x >= std::min(s1.x(), s2.x()) - tx && x <= std::max(s1.x(), s2.x()) + tx
            && y >= std::min(s1.y(), s2.y()) - ty && y <= std::max(s1.y(), s2.y()) + ty;
    };
    return within(p1, p2) && within(q1, q2);
}

// Points on the edge count as inside. The rectangle must have left <= right and top <= bottom,
// which holds for the view rectangle made in paint().
bool mapInRect(const QRectF &r, const QPointF &p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

// Cuts a line to a box around the area before it is drawn: a point a
// thousand kilometres away would otherwise make the rasteriser walk the
// whole line.
bool mapClipLine(QPointF &a, QPointF &b, const QRectF &box)
{
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // Liang-Barsky clipping: the line is a + t * (b - a), and each box side limits t through p * t
    // <= q. A horizontal line from x -50 to 150 in a box from 0 to 100 gets t0 = 50/200 = 0.25 and
    // t1 = 150/200 = 0.75, so it is cut to 0..100.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
    for (int i = 0; i < 4; i++) {
        // Infinite or NaN ends would spoil the limits below, so such a line is not drawn.
        if (!std::isfinite(p[i]) || !std::isfinite(q[i])) {
            return false;
        }
        // The line runs parallel to this side: it is either wholly outside it or not limited by
        // it, and dividing by p would fail.
        if (p[i] == 0.0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the line enters across this side and raises the start; a positive one
        // means it leaves and lowers the end. Once start passes end, nothing is left inside.
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    // The start is kept because a is overwritten before b is worked out from it.
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

int mapToIntRounded(double v)
{
    // Only NaN differs from itself. It has to go before the cast, as does a value beyond int's
    // range, because converting either is undefined in C++.
    if (!(v == v)) {
        return 0;
    }
    return int(std::clamp(std::round(v), double(INT_MIN), double(INT_MAX)));
}

}

MapWidget::MapWidget(QWidget *parent)
    : QWidget(parent)
    , mOsm(new OsmClient(this))
{
    // Points are added to the current trace by index without a check, so the list must hold a
    // trace before the first call.
    mInfoTraces.append(QList<LocPoint>());
    mRoutePixmap = QPixmap(24, 24);
    mRoutePixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is used elsewhere.
        QPainter p(&mRoutePixmap);
        p.setPen(QPen(Qt::darkYellow, 4));
        p.setBrush(Qt::yellow);
        p.drawEllipse(QRect(2, 2, 20, 20));
    }
    mOsm->setTileServerUrl(OsmClient::defaultTileServerUrl());
    connect(mOsm, &OsmClient::tileReady, this, &MapWidget::tileReady);
    connect(mOsm, &OsmClient::errorGetTile, this, &MapWidget::errorGetTile);
    // Without tracking, moves arrive only while a button is down and hovering over info points
    // would not work.
    setMouseTracking(true);
    grabGesture(Qt::PinchGesture);
}

void MapWidget::setScale(double newScale)
{
    // Offsets are in pixels, so they must grow with the scale to keep the same place in the
    // middle. At scale 0.1 an offset of -500 puts 5 m at the centre; at 0.2 it takes -1000. The
    // old scale is needed for the ratio, so mScale is set last.
    mXOffset *= newScale / mScale;
    mYOffset *= newScale / mScale;
    mScale = newScale;
    update();
}

void MapWidget::centerOn(double x, double y)
{
    // The offset moves the local origin away from the middle, hence the minus: centring on x = 10
    // m at scale 0.05 gives -500 pixels.
    mXOffset = -x * 1000.0 * mScale;
    mYOffset = -y * 1000.0 * mScale;
    update();
}

void MapWidget::addInfoPoint(const LocPoint &point, bool repaint)
{
    mInfoTraces[mInfoTraceNow].append(point);
    if (repaint) {
        update();
    }
}

void MapWidget::reserveInfoPoints(qsizetype count)
{
    // Sets aside room in the current trace before many points are added, so that the list need not
    // grow step by step.
    mInfoTraces[mInfoTraceNow].reserve(count);
}

void MapWidget::clearInfoTrace()
{
    mInfoTraces[mInfoTraceNow].clear();
    update();
}

void MapWidget::clearAllInfoTraces()
{
    // The traces are emptied but stay in the list, so the current index remains valid.
    for (auto &trace : mInfoTraces) {
        trace.clear();
    }
    update();
}

void MapWidget::clearInfoTracesFrom(int first)
{
    // A negative start means from the first trace; a start past the end clears nothing.
    for (qsizetype t = std::max(0, first); t < mInfoTraces.size(); ++t) {
        mInfoTraces[t].clear();
    }
    update();
}

void MapWidget::setCurrentInfoTrace(int trace)
{
    if (trace < 0) {
        return;
    }
    const bool changed = trace != mInfoTraceNow;
    mInfoTraceNow = trace;
    // Missing traces up to the wanted one are created empty, so the index is valid before the
    // signal below reaches its receivers. Choosing trace 4 with one trace present adds four.
    while (mInfoTraces.size() < trace + 1) {
        mInfoTraces.append(QList<LocPoint>());
    }
    update();
    if (changed) {
        emit infoTraceChanged(trace);
    }
}

// Chooses scale and offset so that one trace, or all of them for a negative index, fills the view.
// With no usable point the view stays as it is. The view size may be given, for instance for an
// export; unless both values are positive, the widget's own size counts.
void MapWidget::fitInfoTrace(int trace, double margin, double viewWidth, double viewHeight)
{
    QList<LocPoint> points;
    if (trace < 0) {
        for (const auto &t : std::as_const(mInfoTraces)) {
            points += t;
        }
    } else {
        // value() gives an empty list for an index past the end, which then ends at the check for
        // no points.
        points = mInfoTraces.value(trace);
    }
    double xMin = 1e12;
    double xMax = -1e12;
    double yMin = 1e12;
    double yMax = -1e12;
    bool any = false;
    for (const auto &p : std::as_const(points)) {
        // A point without a finite place has no place in the view either.
        if (!std::isfinite(p.getX()) || !std::isfinite(p.getY())) {
            continue;
        }
        any = true;
        xMin = std::min(xMin, p.getX());
        xMax = std::max(xMax, p.getX());
        yMin = std::min(yMin, p.getY());
        yMax = std::max(yMax, p.getY());
    }
    if (!any) {
        return;
    }
    // The margin is a share of the extent, half on each side: 0.1 on 100 m adds 5 m left and
    // right, 110 m in all.
    const double mx = margin * (xMax - xMin) * 0.5;
    const double my = margin * (yMax - yMin) * 0.5;
    const double extentX = (xMax + mx) - (xMin - mx);
    const double extentY = (yMax + my) - (yMin - my);
    const double w = (viewWidth > 0 && viewHeight > 0) ? viewWidth : width();
    const double h = (viewWidth > 0 && viewHeight > 0) ? viewHeight : height();
    // The tighter axis decides. 110 m across 800 pixels allows 800 / 110000, about 0.0073. If only
    // one axis has no extent, its infinite value loses to the other.
    double newScale = std::min(w / (extentX * 1000.0), h / (extentY * 1000.0));
    if (!std::isfinite(newScale) || newScale > kMapMaxScale) {
        // Coincident points have no extent: show them as close as the map goes.
        newScale = kMapMaxScale;
    }
    newScale = std::max(newScale, kMapMinScale);
    mScale = newScale;
    // The offset is built from the new scale, so mScale must be set before it. The bracket is the
    // middle of the widened box, in metres.
    mXOffset = -mScale * ((xMin - mx) + extentX / 2.0) * 1000.0;
    mYOffset = -mScale * ((yMin - my) + extentY / 2.0) * 1000.0;
    update();
}

// Writes the map as a one-page PDF of w by h points, or of the widget's size when either is not
// positive. Returns false if the file cannot be opened, painted or committed.
bool MapWidget::exportPdf(const QString &path, int w, int h)
{
    if (w <= 0 || h <= 0) {
        w = width();
        h = height();
    }
    AtomicFile file(path);
    if (!file.open()) {
        return false;
    }
    {
        // The writer must be destroyed, and so done with the device, before commit() below. That
        // is what the inner block is for.
        QPdfWriter pdf(file.device());
        pdf.setResolution(logicalDpiX() > 0 ? logicalDpiX() : 96);
        pdf.setCreator(QStringLiteral("Fernwick Tool"));
        pdf.setTitle(QStringLiteral("Map"));
        QPageLayout layout(QPageSize(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
        layout.setMode(QPageLayout::FullPageMode);
        pdf.setPageLayout(layout);
        QPainter painter;
        if (!painter.begin(&pdf)) {
            file.cancel();
            return false;
        }
        // The page is measured in points but painted in pixels at the writer's resolution: 720
        // points at 96 dpi are 960 pixels.
        const QRect area = pdf.pageLayout().paintRectPixels(pdf.resolution());
        paint(painter, area.width(), area.height(), true);
        painter.end();
    }
    return file.commit();
}

// Writes the map as a PNG with a transparent background, falling back to the widget's size as the
// PDF export does.
bool MapWidget::exportPng(const QString &path, int w, int h)
{
    if (w <= 0 || h <= 0) {
        w = width();
        h = height();
    }
    QImage image(w, h, QImage::Format_ARGB32);
    // QImage is null when the size is too large or its memory cannot be had.
    if (image.isNull()) {
        return false;
    }
    image.fill(Qt::transparent);
    {
        // The painter has to end before the image is saved.
        QPainter painter(&image);
        paint(painter, w, h, true);
    }
    AtomicFile file(path);
    // The chain stops at the first failure, so commit() is reached only after the whole picture
    // was encoded.
    return file.open() && image.save(file.device(), "PNG") && file.commit();
}

void MapWidget::setTilesEnabled(bool enabled)
{
    mTilesEnabled = enabled;
    update();
}

void MapWidget::setGridEnabled(bool enabled)
{
    if (enabled != mGridEnabled) {
        mGridEnabled = enabled;
        update();
    }
}

void MapWidget::setStatusTextEnabled(bool enabled)
{
    mStatusTextEnabled = enabled;
    update();
}

void MapWidget::setTileStatsEnabled(bool enabled)
{
    mTileStatsEnabled = enabled;
    update();
}

void MapWidget::setEnuReference(double lat, double lon, double height)
{
    // Latitude and longitude in degrees. Points keep their local coordinates; what moves is the
    // tile layer, which paint() lays out from this reference.
    mEnuRef[0] = lat;
    mEnuRef[1] = lon;
    mEnuRef[2] = height;
    update();
}

void MapWidget::getEnuReference(double *llh) const
{
    // The caller's array must have room for three values: latitude, longitude, height.
    llh[0] = mEnuRef[0];
    llh[1] = mEnuRef[1];
    llh[2] = mEnuRef[2];
}

MapWidget::Modifiers MapWidget::classOf(Qt::KeyboardModifiers modifiers)
{
    // Only these four keys count; the keypad flag, for example, is masked off. Combinations not
    // listed, such as Alt alone or Ctrl with Alt, end up as None and behave like a plain mouse
    // action.
    const Qt::KeyboardModifiers m
        = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (m == Qt::ControlModifier) {
        return Modifiers::Ctrl;
    }
    if (m == Qt::ShiftModifier) {
        return Modifiers::Shift;
    }
    if (m == (Qt::ControlModifier | Qt::ShiftModifier)) {
        return Modifiers::CtrlShift;
    }
    return Modifiers::None;
}

// The inverse of the drawing transform in paint(), so the two must change together, including the
// whole-number halves of the size. The result is cut to whole millimetres. In an 800 pixel wide
// widget with no offset at scale 0.5, x = 500 is (500 - 400) / 0.5 = 200 mm, or 0.2 m.
LocPoint MapWidget::mapToLocal(const QPointF &widgetPos) const
{
    const int w2 = width() / 2;
    const int h2 = height() / 2;
    const double x = std::trunc((widgetPos.x() - mXOffset - w2) / mScale);
    const double y = std::trunc((h2 - widgetPos.y() - mYOffset) / mScale);
    LocPoint p;
    p.setXY(x / 1000.0, y / 1000.0);
    return p;
}

// A linear search; of equally near points the first wins. An empty list gives index -1 and
// distance -1, which callers must check before indexing.
int MapWidget::closestPointIndex(const LocPoint &p, const QList<LocPoint> &points, double &distance) const
{
    int index = -1;
    distance = -1.0;
    for (int i = 0; i < points.size(); i++) {
        const double d = p.distanceTo(points.at(i));
        if (index < 0 || d < distance) {
            index = i;
            distance = d;
        }
    }
    return index;
}

bool MapWidget::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            const QPointF pos = mLastCursor;
            // The arrow keys zoom by posing as one wheel notch at the last known cursor position,
            // so they take the same path as the wheel, signals and hover update included.
            QWheelEvent wheel(pos, mapToGlobal(pos), QPoint(), QPoint(0, key->key() == Qt::Key_Up ? 120 : -120),
                              Qt::NoButton, key->modifiers(), Qt::NoScrollPhase, false);
            wheelEvent(&wheel);
            return true;
        }
    } else if (event->type() == QEvent::Gesture) {
        auto *gesture = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gesture->gesture(Qt::PinchGesture))) {
            // Qt's scaleFactor() is the change since the last gesture event, so it multiplies the
            // current scale. The offsets follow to keep the middle in place.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
                const double f = pinch->scaleFactor();
                mScale *= f;
                mXOffset *= f;
                mYOffset *= f;
                update();
            }
            return true;
        }
    }
    return QWidget::event(event);
}

void MapWidget::mousePressEvent(QMouseEvent *event)
{
    // Key events reach the widget only with focus, which the arrow-key zoom needs.
    setFocus();
    mLastCursor = event->position();
    // The clicked place with the values a new route point starts with; a hit on an existing point
    // takes over only its x and y.
    LocPoint p = mapToLocal(event->position());
    p.setSpeed(1.0);
    p.setTime(0);
    p.setId(0);
    p.setHeight(1.0);
    double dist = -1.0;
    const int closest = closestPointIndex(p, mRoute, dist);
    // A hit is within 20 pixels at any zoom: metres times 1000 times the scale. At scale 0.05 a
    // point 0.3 m away is 15 pixels off and is hit.
    const bool hit = closest >= 0 && dist >= 0 && dist * mScale * 1000.0 < 20.0;

    switch (classOf(event->modifiers())) {
    case Modifiers::Shift:
        if (event->button() == Qt::LeftButton) {
            if (hit) {
                // Remembered so that mouseMoveEvent() can drag the point until the left button is
                // released.
                mSelectedRoutePoint = closest;
                mRoute[closest].setXY(p.getX(), p.getY());
            } else if (mRoute.size() >= 2 && p.distanceTo(mRoute.first()) <= p.distanceTo(mRoute.last())) {
                mRoute.prepend(p);
            } else {
                mRoute.append(p);
                emit routePointAdded(p);
            }
        } else if (event->button() == Qt::RightButton) {
            if (hit) {
                mRoute.removeAt(closest);
            } else {
                // Away from any point the last one is removed. The signal goes out even for an
                // empty route, then with a default point.
                LocPoint removed;
                if (!mRoute.isEmpty()) {
                    removed = mRoute.takeLast();
                }
                emit lastRoutePointRemoved(removed);
            }
        }
        update();
        break;
    case Modifiers::CtrlShift:
        if (event->button() == Qt::LeftButton) {
            // Makes the clicked place the new reference, at height zero. The click is converted
            // with the old reference first, and a result that is not finite leaves the old one in
            // force.
            const double xyz[3] = {p.getX(), p.getY(), 0.0};
            double llh[3];
            Geodetic::enuToLlh(mEnuRef, xyz, llh);
            if (std::isfinite(llh[0]) && std::isfinite(llh[1])) {
                mEnuRef[0] = llh[0];
                mEnuRef[1] = llh[1];
                mEnuRef[2] = 0.0;
            }
        }
        update();
        break;
    case Modifiers::None:
        // A non-empty label is the sign that a point is under the cursor; updateClosestInfoPoint()
        // clears the label when none is.
        if (event->button() == Qt::LeftButton && !mClosestInfo.getInfo().isEmpty()) {
            emit infoPointClicked(mClosestInfo);
        }
        break;
    case Modifiers::Ctrl:
        update();
        break;
    }
}

void MapWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Forgetting the last position keeps the next drag from jumping by the distance between the
    // two.
    if (!(event->buttons() & Qt::LeftButton)) {
        mLastMouseX = kMapNoMouse;
        mLastMouseY = kMapNoMouse;
        mSelectedRoutePoint = -1;
    }
}

void MapWidget::mouseMoveEvent(QMouseEvent *event)
{
    mLastCursor = event->position();
    if ((event->buttons() & Qt::LeftButton) && classOf(event->modifiers()) == Modifiers::None) {
        const int x = mapToIntRounded(event->position().x());
        const int y = mapToIntRounded(event->position().y());
        // The first move of a drag only records where it began; later ones shift the map by the
        // difference. Screen y grows downwards and the map's upwards, hence the minus for the y
        // offset.
        if (mLastMouseX <= 99999) {
            mXOffset += x - mLastMouseX;
            update();
        }
        if (mLastMouseY <= 99999) {
            mYOffset -= y - mLastMouseY;
            emit offsetChanged(mXOffset, mYOffset);
            update();
        }
        mLastMouseX = x;
        mLastMouseY = y;
    }
    // The index is checked against the route's present size, since the route may have shrunk since
    // the press.
    if (mSelectedRoutePoint >= 0 && mSelectedRoutePoint < mRoute.size()) {
        const LocPoint p = mapToLocal(event->position());
        mRoute[mSelectedRoutePoint].setXY(p.getX(), p.getY());
        update();
    }
    updateClosestInfoPoint(event->position());
}

void MapWidget::wheelEvent(QWheelEvent *event)
{
    mLastCursor = event->position();
    zoomBy(event->angleDelta().y());
    updateClosestInfoPoint(mLastCursor);
}

void MapWidget::zoomBy(double angleDelta)
{
    // A usual wheel notch is 120, so it changes the scale by a fifth: 1.2 up, 0.8 down. The clamp
    // keeps the factor between 0.2 and 1.8, so a large delta cannot make the scale zero or
    // negative.
    const double d = std::clamp(angleDelta / 600.0, -0.8, 0.8);
    mScale *= 1.0 + d;
    // Scaling the offsets too makes the zoom centre on the middle of the widget, not on the
    // cursor.
    mXOffset *= 1.0 + d;
    mYOffset *= 1.0 + d;
    emit scaleChanged(mScale);
    emit offsetChanged(mXOffset, mYOffset);
    update();
}

// Finds the hovered point among those the last paint() drew; points thinned out or off the view
// cannot be hovered. It repaints only when the result changes, since it runs on each mouse move.
void MapWidget::updateClosestInfoPoint(const QPointF &widgetPos)
{
    const LocPoint cursor = mapToLocal(widgetPos);
    double best = 1e30;
    int bestIndex = -1;
    for (int i = 0; i < mVisibleInfoPoints.size(); i++) {
        const double d = cursor.distanceTo(mVisibleInfoPoints.at(i));
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    // The same 20 pixel reach as for route points.
    if (bestIndex >= 0 && best * mScale * 1000.0 < 20.0) {
        if (mVisibleInfoPoints.at(bestIndex) != mClosestInfo) {
            mClosestInfo = mVisibleInfoPoints.at(bestIndex);
            update();
        }
        return;
    }
    const bool had = !mClosestInfo.getInfo().isEmpty();
    // Clearing the label alone is enough, as both the painting and the click test look only at it.
    mClosestInfo.setInfo(QString());
    if (had) {
        update();
    }
}

void MapWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, width(), height(), false);
}

void MapWidget::tileReady(OsmTile)
{
    // The tile itself is not needed here: the repaint asks the client for it again.
    update();
}

void MapWidget::errorGetTile(QString reason)
{
    // Offline, every tile fails: the map shows what it has cached, and the
    // reasons are for the debug log.
    qCDebug(lcDeveloper).noquote() << "Map tile not loaded:" << reason;
}

// Draws the points of one trace picked out by index, with labels when zoomed in, and returns how
// many were drawn. Each drawn point is also added to the list used for hovering, so the caller
// must clear that list before a new pass.
int MapWidget::drawInfoPoints(QPainter &painter, const QList<LocPoint> &trace, const QList<int> &group, bool grey,
                              const QTransform &drawTrans, const QRectF &viewMm)
{
    int drawn = 0;
    int reference = group.isEmpty() ? 0 : group.first();
    bool first = true;
    QFont textFont = painter.font();
    textFont.setFamily(QStringLiteral("DejaVu Sans Mono"));
    for (int index : group) {
        const LocPoint &p = trace.at(index);
        const QPointF mm = p.toPointMm();
        if (!mapInRect(viewMm, mm)) {
            continue;
        }
        // Metres times pixels per millimetre, so 0.02 stands for 20 pixels: at scale 0.01 a
        // distance of 1.5 m gives 0.015, or 15 pixels, and the point is skipped.
        if (!first && p.distanceTo(trace.at(reference)) * mScale < 0.02) {
            continue;
        }
        if (!first) {
            reference = index;
        }
        first = false;
        LocPoint shown = p;
        if (grey) {
            shown.setColor(Qt::gray);
        }
        const QPointF px = drawTrans.map(mm);
        painter.setPen(shown.getColor());
        painter.setBrush(shown.getColor());
        painter.drawEllipse(px, p.getRadius(), p.getRadius());
        // The copy is stored with the colour it was drawn in, so grey points are grey in the hover
        // list too.
        mVisibleInfoPoints.append(shown);
        drawn++;
        // Labels appear only when a metre takes more than 500 pixels; further out they would cover
        // each other.
        if (mScale > 0.5 && !p.getInfo().isEmpty()) {
            // Dividing by the scale turns 5 pixels into millimetres, so the gap beside the point
            // is the same at any zoom.
            const QPointF at = drawTrans.map(QPointF(mm.x() + 5.0 / mScale, mm.y()));
            painter.save();
            painter.setPen(Qt::black);
            painter.setFont(textFont);
            painter.drawText(QRectF(at.x(), at.y() - 20, 500, 520), Qt::AlignLeft | Qt::AlignTop, p.getInfo());
            painter.restore();
        }
    }
    return drawn;
}

// Draws everything from the bottom up: tiles, grid, traces, hovered point, route, status text. The
// size is a parameter because exports differ from the widget's. It is not read-only: scale and
// offsets are corrected in place, and the tile zoom level and the list of visible points are
// rewritten, by an export as well.
void MapWidget::paint(QPainter &painter, int width, int height, bool highQuality)
{
    painter.setRenderHint(QPainter::Antialiasing, highQuality);
    painter.setRenderHint(QPainter::TextAntialiasing, highQuality);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, highQuality);

    // The handlers multiply the scale without limits, so it is repaired here, before anything
    // divides by it.
    if (!std::isfinite(mScale) || mScale <= 0) {
        mScale = kMapMinScale;
    }
    const double limited = std::clamp(mScale, kMapMinScale, kMapMaxScale);
    if (limited != mScale) {
        // The offsets change by the same ratio, so reaching a zoom limit does not move the middle
        // of the map.
        mXOffset *= limited / mScale;
        mYOffset *= limited / mScale;
        mScale = limited;
    }
    // Keeps the centre within 2e9 mm, or 2000 km, of the local origin on each axis.
    const double offsetLimit = mScale * 2e9;
    if (!std::isfinite(mXOffset)) {
        mXOffset = 0;
    }
    if (!std::isfinite(mYOffset)) {
        mYOffset = 0;
    }
    mXOffset = std::clamp(mXOffset, -offsetLimit, offsetLimit);
    mYOffset = std::clamp(mYOffset, -offsetLimit, offsetLimit);

    QTransform drawTrans;
    // Maps millimetres with y up to pixels with y down. mapToLocal() undoes exactly this.
    drawTrans.translate(width / 2 + mXOffset, height / 2 - mYOffset);
    drawTrans.scale(mScale, -mScale);
    const QTransform textTrans;

    QFont font = painter.font();
    font.setPointSize(10);
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    painter.setFont(font);

    // Centre and half extent of the view in metres: 800 pixels at scale 0.05 show 16 m, so hx is
    // 8.
    const double cx = -mXOffset / mScale / 1000.0;
    const double cy = -mYOffset / mScale / 1000.0;
    const double hx = width / mScale / 1000.0 / 2.0;
    const double hy = height / mScale / 1000.0 / 2.0;
    // The rectangle is in map coordinates, where its "top" is the smallest y and so the lower edge
    // on screen.
    const QRectF viewMm(QPointF((cx - hx) * 1000.0, (cy - hy) * 1000.0),
                        QPointF((cx + hx) * 1000.0, (cy + hy) * 1000.0));
    // Lines are cut to the area with room to spare for pen widths.
    const QRectF clipBox(-100, -100, width + 200, height + 200);

    // Picks a grid step of 1 or 5 times a power of ten, in millimetres. Scale 0.05 gives r = 2000
    // and log 3.3, rounded to 3, so the step is 1000 mm, 50 pixels. Scale 0.02 gives r = 5000 and
    // log 3.7, rounded up to 4, so it is half of 10000, 100 pixels.
    const double r = 20.0 * std::ceil(1.0 / (mScale * 10.0 / 50.0));
    const double e = std::log10(r);
    const double k = std::round(e);
    const double step = e >= k ? std::pow(10.0, k) : std::pow(10.0, k) / 2.0;
    const double a = std::ceil(width / step / mScale);
    const double b = std::ceil(height / step / mScale);
    // Start and end are whole multiples of the step, so lines stay fixed to the map while it is
    // panned. The range reaches a full width to each side of the centre. Width 800, scale 0.02,
    // step 5000 and offset 250 give a = 8, a start of -55000 and an end of 30000.
    const double xStart = -a * step - std::ceil(mXOffset / step / mScale) * step;
    const double xEnd = a * step - std::floor(mXOffset / step / mScale) * step;
    const double yStart = -b * step - std::ceil(mYOffset / step / mScale) * step;
    const double yEnd = b * step - std::floor(mYOffset / step / mScale) * step;

    if (mTilesEnabled) {
        const double refLat = mEnuRef[0];
        const double refLon = mEnuRef[1];
        // Each tile level doubles the detail, hence the base 2 logarithm; the cosine allows for
        // Mercator tiles covering less ground away from the equator. There, scale 0.0001 gives
        // log2(10000) = 13.3, so level 13.
        double zd = std::round(std::log(std::cos(refLat * M_PI / 180.0) * mScale * 1e8) / std::log(2.0));
        if (!std::isfinite(zd)) {
            zd = 0;
        }
        const int z = int(std::clamp(zd, 0.0, 19.0));
        mOsmZoomLevel = z;
        // Tiles are laid out from the one holding the reference: its corner is converted to local
        // metres, and the others follow at steps of one tile width.
        const int tx = OsmTile::lonToTileX(refLon, z);
        const int ty = OsmTile::latToTileY(refLat, z);
        const double corner[3] = {OsmTile::tileYToLat(ty, z), OsmTile::tileXToLon(tx, z), 0.0};
        double c[3];
        Geodetic::llhToEnu(mEnuRef, corner, c);
        const double w = OsmTile::tileWidthAtLat(refLat, z);
        if (std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(w) && w > 0) {
            const double left = cx - hx;
            const double right = cx + hx;
            const double top = cy + hy;
            const double bottom = cy - hy;
            // How many tiles to go left and up from the reference tile, rounded up so that the
            // first one starts at or beyond the view's edge. Negative when the reference lies
            // outside on that side.
            const int nx = int(std::ceil(-left / w));
            const int ny = int(std::ceil(top / w));
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            QTransform tileTrans = drawTrans;
            // Turns y downwards again, or the pictures would be drawn upside down. Because of this
            // T and the row count grow towards the south.
            tileTrans.scale(1, -1);
            painter.setTransform(tileTrans);
            // At most 40 by 40 tiles are tried, which bounds the work of one paint. The break ends
            // only the current row, but rows below the view end at their first tile.
            for (int i = 0; i < 40; i++) {
                for (int kk = 0; kk < 40; kk++) {
                    const double X = c[0] + (kk - nx) * w;
                    const double T = -c[1] + (i - ny) * w;
                    if (X > right || T - w > -bottom) {
                        break;
                    }
                    const int col = tx - nx + kk;
                    const int row = ty - ny + i;
                    int res = 0;
                    const OsmTile tile = mOsm->getTile(z, col, row, res);
                    const double side = std::trunc(w * 1000.0);
                    painter.drawPixmap(QRectF(std::trunc(X * 1000.0), std::trunc(T * 1000.0), side, side),
                                       tile.pixmap(), QRectF(tile.pixmap().rect()));
                    // Requested tiles come back through tileReady(), which repaints. What a full
                    // queue turns away is asked for again by a later paint.
                    if (res == 0 && !mOsm->downloadQueueFull()) {
                        mOsm->downloadTile(z, col, row);
                    }
                }
            }
            painter.restore();
        }
    }

    // From here the painter works in pixels and positions are mapped by hand, so pen widths and
    // text do not scale with the map.
    painter.setTransform(textTrans);
    if (mGridEnabled && step > 0) {
        for (double x = xStart; x < xEnd; x += step) {
            // Adding up steps can leave a tiny remainder at the origin. Snapping it to zero lets
            // the exact test below find the axis and keeps "-0.00" off the label.
            const double xx = std::fabs(x) < 0.001 ? 0.0 : x;
            const QPointF from = drawTrans.map(QPointF(xx, yStart));
            const QPointF to = drawTrans.map(QPointF(xx, yEnd));
            // Every second line is labelled and blue, or thick red for the axis; the odd ones are
            // plain grey.
            if (qint64(std::trunc(xx / step)) % 2 != 0) {
                painter.setPen(QPen(Qt::gray, 0));
            } else {
                painter.save();
                painter.setPen(Qt::black);
                painter.translate(drawTrans.map(QPointF(xx, 0)).x() - 5, height - 10);
                painter.rotate(-90);
                painter.drawText(0, 0, QString::asprintf("%.2f m", xx / 1000.0));
                painter.restore();
                painter.setPen(xx == 0.0 ? QPen(kMapRed, 3) : QPen(Qt::blue, 0));
            }
            QPointF p1 = from;
            QPointF p2 = to;
            if (mapClipLine(p1, p2, clipBox)) {
                painter.drawLine(p1, p2);
            }
        }
        for (double y = yStart; y < yEnd; y += step) {
            const double yy = std::fabs(y) < 0.001 ? 0.0 : y;
            const QPointF from = drawTrans.map(QPointF(xStart, yy));
            const QPointF to = drawTrans.map(QPointF(xEnd, yy));
            if (qint64(std::trunc(yy / step)) % 2 != 0) {
                painter.setPen(QPen(Qt::gray, 0));
            } else {
                painter.setPen(Qt::black);
                painter.drawText(QPointF(10, drawTrans.map(QPointF(0, yy)).y() - 5),
                                 QString::asprintf("%.2f m", yy / 1000.0));
                painter.setPen(yy == 0.0 ? QPen(kMapRed, 3) : QPen(Qt::blue, 0));
            }
            QPointF p1 = from;
            QPointF p2 = to;
            if (mapClipLine(p1, p2, clipBox)) {
                painter.drawLine(p1, p2);
            }
        }
    }

    // Must happen before the traces are drawn, since drawInfoPoints() appends to it.
    mVisibleInfoPoints.clear();
    int segments = 0;
    int points = 0;
    const QPointF edges[4][2] = {
        {viewMm.topLeft(), viewMm.bottomLeft()},
        {viewMm.topLeft(), viewMm.topRight()},
        {viewMm.bottomLeft(), viewMm.bottomRight()},
        {viewMm.topRight(), viewMm.bottomRight()},
    };
    for (int t = 0; t < mInfoTraces.size(); t++) {
        const QList<LocPoint> &trace = mInfoTraces.at(t);
        painter.setPen(QPen(Qt::darkGreen, 3));
        painter.setBrush(Qt::green);
        int prev = 0;
        for (int j = 1; j < trace.size(); j++) {
            const LocPoint &pj = trace.at(j);
            const LocPoint &pp = trace.at(prev);
            // Steps shorter than 20 pixels are passed over with prev left where it is, so short
            // moves add up. With points 0.6 m apart at scale 0.01 the products are 0.006, 0.012,
            // 0.018 and 0.024, and the line goes straight to the fourth.
            if (pj.distanceTo(pp) * mScale < 0.02) {
                continue;
            }
            const QPointF a1 = pp.toPointMm();
            const QPointF a2 = pj.toPointMm();
            bool visible = mapInRect(viewMm, a1) || mapInRect(viewMm, a2);
            for (int s = 0; !visible && s < 4; s++) {
                visible = mapSegmentsIntersect(a1, a2, edges[s][0], edges[s][1]);
            }
            // A point that asks for no line leaves a gap before it, but still becomes the start of
            // the next segment.
            if (visible && pj.getDrawLine()) {
                QPointF p1 = drawTrans.map(a1);
                QPointF p2 = drawTrans.map(a2);
                if (mapClipLine(p1, p2, clipBox)) {
                    painter.drawLine(p1, p2);
                }
                segments++;
            }
            prev = j;
        }
        // Points are grouped by index, not copied: a long log's trace is
        // large, and red points go on top of green ones.
        const bool grey = t != mInfoTraceNow;
        QList<int> green;
        QList<int> red;
        QList<int> other;
        const QColor darkGreen(Qt::darkGreen);
        const QColor plainGreen(Qt::green);
        const QColor darkRed(Qt::darkRed);
        for (int i = 0; i < trace.size(); i++) {
            const QColor &c = trace.at(i).getColor();
            // Traces other than the current one are drawn in grey, so sorting them by colour would
            // serve nothing.
            if (grey) {
                other.append(i);
            } else if (c == darkGreen || c == plainGreen) {
                green.append(i);
            } else if (c == darkRed || c == kMapRed) {
                red.append(i);
            } else {
                other.append(i);
            }
        }
        points += drawInfoPoints(painter, trace, green, grey, drawTrans, viewMm);
        points += drawInfoPoints(painter, trace, other, grey, drawTrans, viewMm);
        points += drawInfoPoints(painter, trace, red, grey, drawTrans, viewMm);
    }

    // The hovered point is drawn again over the traces, and its label shows at any zoom.
    if (!mClosestInfo.getInfo().isEmpty()) {
        const QPointF mm = mClosestInfo.toPointMm();
        const QPointF px = drawTrans.map(mm);
        painter.setPen(Qt::green);
        painter.setBrush(Qt::green);
        painter.drawEllipse(px, mClosestInfo.getRadius(), mClosestInfo.getRadius());
        const QPointF at = drawTrans.map(QPointF(mm.x() + 5.0 / mScale, mm.y()));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(at.x(), at.y() - 20, 500, 520), Qt::AlignLeft | Qt::AlignTop, mClosestInfo.getInfo());
    }

    if (!mRoute.isEmpty()) {
        // The route is drawn in map coordinates, so pixel sizes such as pens and circles are
        // divided by the scale.
        painter.setTransform(drawTrans);
        painter.setPen(QPen(Qt::darkYellow, 5.0 / mScale));
        painter.setBrush(Qt::yellow);
        for (int i = 1; i < mRoute.size(); i++) {
            painter.setOpacity(0.7);
            const QPointF p1(std::trunc(mRoute.at(i - 1).getX() * 1000.0),
                             std::trunc(mRoute.at(i - 1).getY() * 1000.0));
            const QPointF p2(std::trunc(mRoute.at(i).getX() * 1000.0), std::trunc(mRoute.at(i).getY() * 1000.0));
            painter.drawLine(p1, p2);
            painter.setOpacity(1.0);
        }
        for (int i = 0; i < mRoute.size(); i++) {
            const LocPoint &p = mRoute.at(i);
            const double x = p.getX() * 1000.0;
            const double y = p.getY() * 1000.0;
            painter.setTransform(drawTrans);
            // Exports get a real ellipse, which stays sharp in a PDF; the screen uses the picture
            // made once in the constructor.
            if (highQuality) {
                painter.setPen(QPen(Qt::darkYellow, 3.0 / mScale));
                painter.setBrush(Qt::yellow);
                painter.drawEllipse(QPointF(x, y), 10.0 / mScale, 10.0 / mScale);
            } else {
                const double side = std::trunc(20.0 / mScale);
                painter.drawPixmap(QRectF(std::trunc(x - 10.0 / mScale), std::trunc(y - 10.0 / mScale), side, side),
                                   mRoutePixmap, QRectF(mRoutePixmap.rect()));
            }
            // The time is milliseconds since midnight, and QTime wraps past 24 hours. Speed is
            // metres per second, so 1.0 is shown as 3.6 km/h.
            const QTime t = QTime(0, 0).addMSecs(p.getTime());
            const QString label = QString::asprintf("P: %d\n%.1f km/h\n%02d:%02d:%02d:%03d", i, p.getSpeed() * 3.6,
                                                    t.hour(), t.minute(), t.second(), t.msec());
            const QPointF at = drawTrans.map(QPointF(x + 10.0 / mScale, y));
            // The label is placed in pixels, so the map transform is taken off here and put back
            // for the next point.
            painter.setTransform(textTrans);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(at.x(), at.y() - 20, 150, 45), Qt::AlignLeft | Qt::AlignTop, label);
        }
    }

    painter.setTransform(textTrans);
    painter.setPen(Qt::black);
    painter.setFont(font);
    const int statusX = int(std::trunc(width - 250.0));
    int statusY = 30;
    // Each call moves down 20 pixels, so lines switched off leave no gap and the order of calls is
    // the order on screen.
    auto line = [&](const QString &text) {
        painter.drawText(statusX, statusY, text);
        statusY += 20;
    };
    if (mGridEnabled) {
        // Step in metres: 5000 mm reads "5 m", 500 mm reads "50 cm".
        const double res = step / 1000.0;
        if (res >= 1000.0) {
            line(QString::asprintf("Grid res: %.0f km", res / 1000.0));
        } else if (res >= 1.0) {
            line(QString::asprintf("Grid res: %.0f m", res));
        } else {
            line(QString::asprintf("Grid res: %.0f cm", res * 100.0));
        }
    }
    if (mStatusTextEnabled) {
        // Three significant figures, with no trailing zeros and at most
        // seven decimals: "0.1" and "0.0018", not "0.1000000" and "0.0018001".
        const int magnitude = mScale > 0.0 ? int(std::floor(std::log10(mScale))) : 0;
        // For 0.0018 the magnitude is -3, so five decimals give "0.00180", trimmed to "0.0018"; 20
        // gives "20.0" and then "20".
        QString zoom = QString::number(mScale, 'f', std::clamp(2 - magnitude, 0, 7));
        // Zeros are trimmed only after a decimal point, where they carry no value.
        if (zoom.contains(QLatin1Char('.'))) {
            while (zoom.endsWith(QLatin1Char('0'))) {
                zoom.chop(1);
            }
            if (zoom.endsWith(QLatin1Char('.'))) {
                zoom.chop(1);
            }
        }
        line(QStringLiteral("Zoom: ") + zoom);
        if (mTilesEnabled) {
            line(QString::asprintf("OSM zoom: %d", mOsmZoomLevel));
            if (mTileStatsEnabled) {
                line(QString::asprintf("DL Tiles: %d", mOsm->tilesDownloaded()));
                line(QString::asprintf("HDD Tiles: %d", mOsm->tilesFromDisk()));
                line(QString::asprintf("RAM Tiles: %d", mOsm->tilesFromMemory()));
            }
        }
    }
    // OpenStreetMap asks for this credit wherever its tiles are shown, so it depends only on the
    // tiles, not on the status text switch.
    if (mTilesEnabled) {
        const QString text = QStringLiteral("\u00a9 OpenStreetMap contributors");
        QFont small = painter.font();
        // Shrinks the text until it fits a narrow map, stopping at 6 points even if it is still
        // too wide.
        while (small.pointSize() >= 7 && QFontMetrics(small).horizontalAdvance(text) + 8 > width) {
            small.setPointSize(small.pointSize() - 1);
        }
        const QFontMetrics fm(small);
        const int boxW = fm.horizontalAdvance(text) + 8;
        const int boxH = fm.height() + 4;
        const QRect box(width - boxW, height - boxH, boxW, boxH);
        painter.save();
        painter.setFont(small);
        painter.fillRect(box, QColor(255, 255, 255, 200));
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, text);
        painter.restore();
    }
    if (segments > 0 && mStatusTextEnabled) {
        line(QString::asprintf("Info seg: %d", segments));
    }
    if (mStatusTextEnabled && points > 0) {
        line(QString::asprintf("Info pts: %d", points));
    }
    if (!mRoute.isEmpty()) {
        // Planar length over the route's points in order, zero for a single point.
        double length = 0.0;
        for (int i = 1; i < mRoute.size(); i++) {
            length += mRoute.at(i - 1).distanceTo(mRoute.at(i));
        }
        line(QString::asprintf("RP: %d", int(mRoute.size())));
        line(QString::asprintf("RLen: %.2f m", length));
    }
}
