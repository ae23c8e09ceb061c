#pragma once

#include "locpoint.h"
#include "osmtile.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

class OsmClient;
class QPainter;

// The two-dimensional map: tiles from its tile client under a metric grid,
// info traces of points (a log's track, a cursor, live fixes), a route drawn
// with the mouse, the highlighted info point under the cursor, and export of
// the view as PDF or PNG. Positions are metres east and north of a
// geographic reference; the view is a scale in pixels per millimetre and an
// offset of the origin from the centre.
class MapWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MapWidget(QWidget *parent = nullptr);

    void setScale(double newScale);
    double getScale() const { return mScale; }
    double getXOffset() const { return mXOffset; }
    double getYOffset() const { return mYOffset; }
    void centerOn(double x, double y);

    void addInfoPoint(const LocPoint &point, bool repaint = true);
    // Room for this many points in the current trace, for a caller that adds
    // a long trace point by point.
    void reserveInfoPoints(qsizetype count);
    void clearInfoTrace();
    void clearAllInfoTraces();
    // Every trace from `first` on, the ones before kept.
    void clearInfoTracesFrom(int first);
    void setCurrentInfoTrace(int trace);
    int currentInfoTrace() const { return mInfoTraceNow; }
    int infoTraceCount() const { return int(mInfoTraces.size()); }
    QList<LocPoint> infoTrace(int trace) const { return mInfoTraces.value(trace); }
    void fitInfoTrace(int trace = -1, double margin = 0.1, double viewWidth = -1, double viewHeight = -1);

    // Both report whether the file was written whole.
    bool exportPdf(const QString &path, int width = 0, int height = 0);
    bool exportPng(const QString &path, int width = 0, int height = 0);

    void setTilesEnabled(bool enabled);
    bool tilesEnabled() const { return mTilesEnabled; }
    void setGridEnabled(bool enabled);
    bool isGridEnabled() const { return mGridEnabled; }
    void setStatusTextEnabled(bool enabled);
    void setTileStatsEnabled(bool enabled);
    void setEnuReference(double lat, double lon, double height);
    void getEnuReference(double *llh) const;
    OsmClient *osmClient() const { return mOsm; }
    int osmZoomLevel() const { return mOsmZoomLevel; }

    QList<LocPoint> route() const { return mRoute; }
    LocPoint closestInfo() const { return mClosestInfo; }
    QList<LocPoint> visibleInfoPoints() const { return mVisibleInfoPoints; }

    // Draws the whole map into any device of the given size.
    void paint(QPainter &painter, int width, int height, bool highQuality);
    // The hover test at a widget position.
    void updateClosestInfoPoint(const QPointF &widgetPos);

signals:
    void scaleChanged(double newScale);
    void offsetChanged(double newXOffset, double newYOffset);
    void routePointAdded(LocPoint pos);
    void lastRoutePointRemoved(LocPoint pos);
    void infoTraceChanged(int traceNow);
    void infoPointClicked(LocPoint info);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void tileReady(OsmTile tile);
    void errorGetTile(QString reason);

private:
    enum class Modifiers {
        None,
        Ctrl,
        Shift,
        CtrlShift
    };
    static Modifiers classOf(Qt::KeyboardModifiers modifiers);
    LocPoint mapToLocal(const QPointF &widgetPos) const;
    void zoomBy(double angleDelta);
    int closestPointIndex(const LocPoint &p, const QList<LocPoint> &points, double &distance) const;
    int drawInfoPoints(QPainter &painter, const QList<LocPoint> &trace, const QList<int> &group, bool grey,
                       const QTransform &drawTrans, const QRectF &viewMm);

    double mScale = 0.1;
    double mXOffset = 0.0;
    double mYOffset = 0.0;
    int mLastMouseX = 1000000;
    int mLastMouseY = 1000000;
    OsmClient *mOsm;
    int mOsmZoomLevel = 15;
    bool mTilesEnabled = true;
    bool mTileStatsEnabled = false;
    bool mStatusTextEnabled = true;
    bool mGridEnabled = true;
    double mEnuRef[3] = {57.78100308, 12.76925422, 253.76};
    LocPoint mClosestInfo;
    QList<QList<LocPoint>> mInfoTraces;
    int mInfoTraceNow = 0;
    QList<LocPoint> mRoute;
    int mSelectedRoutePoint = -1;
    QList<LocPoint> mVisibleInfoPoints;
    QPixmap mRoutePixmap;
    QPointF mLastCursor;
};
