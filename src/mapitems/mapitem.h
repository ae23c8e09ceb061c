#pragma once

#include "mapwidget.h"

#include <QtCore/QVariantList>
#include <QtGui/QImage>
#include <QtQuick/QQuickPaintedItem>

class LogAnalysisModel;

// The map in the touch interfaces: a map widget that is never shown,
// rendered into an image whenever something changed. It shows a log
// model's track (trace 0), the time cursor's point (trace 1) and the live
// fixes (trace 2); gestures reach the widget as drags and scale changes.
class MapItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(bool tiles READ tiles WRITE setTiles NOTIFY tilesChanged)
    Q_PROPERTY(bool grid READ grid WRITE setGrid NOTIFY gridChanged)
    Q_PROPERTY(bool follow READ follow WRITE setFollow NOTIFY followChanged)

public:
    explicit MapItem(QQuickItem *parent = nullptr);

    bool tiles() const { return mMap.tilesEnabled(); }
    void setTiles(bool on);
    bool grid() const { return mMap.isGridEnabled(); }
    void setGrid(bool on);
    bool follow() const { return mFollow; }
    void setFollow(bool on);

    Q_INVOKABLE void showTrack(LogAnalysisModel *model);
    Q_INVOKABLE void showCursor(LogAnalysisModel *model, double t);
    Q_INVOKABLE void showLive(LogAnalysisModel *model);
    Q_INVOKABLE QVariantList followed() const;
    Q_INVOKABLE void fitTrack();
    Q_INVOKABLE void pan(double dx, double dy);
    Q_INVOKABLE void zoom(double factor);

    void paint(QPainter *painter) override;

    MapWidget &mapWidget() { return mMap; }
    QImage image() const { return mImage; }

signals:
    void tilesChanged();
    void gridChanged();
    void followChanged();

private:
    void markDirty();

    MapWidget mMap;
    QImage mImage;
    bool mDirty = true;
    bool mFitPending = false;
    bool mFollow = true;
    bool mHasFollowed = false;
    double mFollowedPos[2] = {0.0, 0.0};
};
