/*
 * Shows a map widget inside a Qt Quick scene by rendering it into an image that paint draws.
 * Setters and track methods change the widget and then call markDirty, which schedules a repaint;
 * paint renders the widget again only when something changed or the item has a new size. Trace 0
 * holds the recorded track, trace 1 the cursor and trace 2 the live track, and each method selects
 * its trace before changing it. The tile and grid switches are kept in the settings.
 */
#include "mapitem.h"

#include "loganalysismodel.h"
#include "osmclient.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QString kMapItemTilesKey = QStringLiteral("mobile/logAnalysisMapTiles");
const QString kMapItemGridKey = QStringLiteral("mobile/logAnalysisMapGrid");

int mapItemSide(double v)
{
    if (!(v == v)) {
        return 0;
    }
    // Clamping comes before the cast because a double outside the int range has no defined
    // conversion. A side of 99.5 becomes 100.
    return int(std::clamp(std::round(v), double(INT_MIN), double(INT_MAX)));
}

LocPoint mapItemPoint(double x, double y, double radius)
{
    LocPoint p;
    p.setXY(x, y);
    p.setRadius(radius);
    return p;
}

}

MapItem::MapItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    mMap.osmClient()->setTileServerUrl(OsmClient::defaultTileServerUrl());
    mMap.osmClient()->setCacheDir(OsmClient::defaultTileCacheDir());
    const QSettings settings;
    // Without a stored choice, tiles start on and the grid off.
    mMap.setTilesEnabled(settings.value(kMapItemTilesKey, true).toBool());
    mMap.setGridEnabled(settings.value(kMapItemGridKey, false).toBool());
    mMap.setTileStatsEnabled(false);
    mMap.setStatusTextEnabled(false);
    // The client answers a lookup at once, if need be with a placeholder, so the map has to be
    // rendered again when the real tile arrives.
    connect(mMap.osmClient(), &OsmClient::tileReady, this, &MapItem::markDirty);
    connect(&mMap, &MapWidget::scaleChanged, this, &MapItem::markDirty);
    connect(&mMap, &MapWidget::offsetChanged, this, &MapItem::markDirty);
}

void MapItem::setTiles(bool on)
{
    if (on == tiles()) {
        return;
    }
    mMap.setTilesEnabled(on);
    QSettings().setValue(kMapItemTilesKey, on);
    emit tilesChanged();
    markDirty();
}

void MapItem::setGrid(bool on)
{
    if (on == grid()) {
        return;
    }
    mMap.setGridEnabled(on);
    QSettings().setValue(kMapItemGridKey, on);
    emit gridChanged();
    markDirty();
}

// Switching this on does not move the map by itself; the next showLive with a live point centres
// it.
void MapItem::setFollow(bool on)
{
    if (on == mFollow) {
        return;
    }
    mFollow = on;
    emit followChanged();
}

void MapItem::showTrack(LogAnalysisModel *model)
{
    if (!model) {
        return;
    }
    const auto ref = model->logData().reference();
    // The reference comes from the log, and showLive sets it again from the same source, so both
    // tracks share one origin.
    mMap.setEnuReference(ref[0], ref[1], ref[2]);
    mMap.setCurrentInfoTrace(0);
    mMap.clearAllInfoTraces();
    for (const TrackPoint &t : model->logData().track) {
        mMap.addInfoPoint(mapItemPoint(t.x, t.y, 5), false);
    }
    mMap.setCurrentInfoTrace(2);
    for (const QPointF &p : model->liveTrack()) {
        mMap.addInfoPoint(mapItemPoint(p.x(), p.y(), 10), false);
    }
    markDirty();
}

void MapItem::showCursor(LogAnalysisModel *model, double t)
{
    mMap.setCurrentInfoTrace(1);
    mMap.clearInfoTrace();
    double xy[2] = {0.0, 0.0};
    // The trace is already empty here, so a null model, a negative or NaN time, or a time without
    // a position leaves no cursor on the map.
    if (model && t >= 0 && model->positionAt(t, xy)) {
        mMap.addInfoPoint(mapItemPoint(xy[0], xy[1], 10), false);
    }
    markDirty();
}

void MapItem::showLive(LogAnalysisModel *model)
{
    if (!model) {
        return;
    }
    const auto ref = model->logData().reference();
    mMap.setEnuReference(ref[0], ref[1], ref[2]);
    mMap.setCurrentInfoTrace(2);
    mMap.clearInfoTrace();
    const QList<QPointF> &live = model->liveTrack();
    // The live trace is rebuilt from the model's whole list on each call, so calling this again
    // adds no duplicate points.
    for (const QPointF &p : live) {
        mMap.addInfoPoint(mapItemPoint(p.x(), p.y(), 10), false);
    }
    if (mFollow && !live.isEmpty()) {
        mFollowedPos[0] = live.last().x();
        mFollowedPos[1] = live.last().y();
        mHasFollowed = true;
        mMap.centerOn(mFollowedPos[0], mFollowedPos[1]);
    }
    markDirty();
}

QVariantList MapItem::followed() const
{
    // An empty list tells the caller that no live point has been followed yet, which a pair of
    // zeros could not.
    if (!mHasFollowed) {
        return {};
    }
    return {mFollowedPos[0], mFollowedPos[1]};
}

// The fit needs the item's size, which may not be known yet, so it is only noted here and carried
// out by the next paint that has one.
void MapItem::fitTrack()
{
    mDirty = true;
    mFitPending = true;
    update();
}

// Moves the map by sending the widget a complete left-button drag. In an item of 400 by 300,
// pan(20, -10) drags from (200, 150) to (220, 140).
void MapItem::pan(double dx, double dy)
{
    // A move goes first to the centre: the widget pans only from the second
    // move of a drag, since the first one only records where it started.
    const QPointF c(width() / 2.0, height() / 2.0);
    const QPointF to = c + QPointF(dx, dy);
    QMouseEvent press(QEvent::MouseButtonPress, c, c, c, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent start(QEvent::MouseMove, c, c, c, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent returns only after the event is handled, so the events can live on the stack and
    // arrive in order.
    QCoreApplication::sendEvent(&mMap, &press);
    QCoreApplication::sendEvent(&mMap, &start);
    QCoreApplication::sendEvent(&mMap, &move);
    QCoreApplication::sendEvent(&mMap, &release);
    markDirty();
}

void MapItem::zoom(double factor)
{
    // A factor of zero, below zero, infinite or NaN leaves the scale as it was, since the scale is
    // multiplied and could not recover from such a value.
    if (factor > 0 && std::isfinite(factor)) {
        mMap.setScale(mMap.getScale() * factor);
    }
    markDirty();
}

void MapItem::paint(QPainter *painter)
{
    const int w = mapItemSide(width());
    const int h = mapItemSide(height());
    // Returning before the fit is looked at keeps it pending until the item has a size.
    if (w <= 0 || h <= 0) {
        return;
    }
    if (mFitPending) {
        mMap.resize(w, h);
        mMap.fitInfoTrace(0, 0.1, w, h);
        mDirty = true;
        mFitPending = false;
    }
    if (mDirty || mImage.size() != QSize(w, h)) {
        mMap.resize(w, h);
        mImage = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is cleared before the widget is drawn
        // into it.
        mImage.fill(Qt::transparent);
        mMap.render(&mImage, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        mDirty = false;
    }
    painter->drawImage(QPoint(0, 0), mImage);
}

// The call to update only schedules a paint, so several changes before the next frame cost one
// rendering of the widget.
void MapItem::markDirty()
{
    mDirty = true;
    update();
}
