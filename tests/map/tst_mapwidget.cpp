/*
 * Drives MapWidget objects that are never shown: mouse and wheel events are sent straight to the
 * widget, and painting goes into an image or into a device that records the drawn text.
 * initTestCase sets the environment before the first widget exists, and each test then builds its
 * own widget, so scale, offset, traces and route start from their defaults. Expected positions
 * follow from the scale in pixels per millimetre: at the default 0.1, one metre is 100 pixels.
 * Tiles come from files planted in a temporary folder.
 */
#include "geodetic.h"
#include "mapwidget.h"
#include "osmclient.h"

#include <QtCore/QBuffer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <cmath>

namespace {

// A paint device that keeps the texts drawn on it.
class TextRecorderEngine : public QPaintEngine
{
public:
    // Kept in drawing order, which gridText() relies on when it looks at the entry after the grid
    // text.
    QStringList texts;
    // QPainter stays inactive and draws nothing unless this returns true.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts.append(item.text()); }
    Type type() const override { return QPaintEngine::User; }
};

class TextRecorder : public QPaintDevice
{
public:
    TextRecorder() { }
    QPaintEngine *paintEngine() const override { return &mEngine; }
    QStringList texts() const { return mEngine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        // Width and height match the 800 by 600 that gridText() passes to paint(); 96 dpi fixes
        // the font metrics.
        switch (m) {
        case PdmWidth:
            return 800;
        case PdmHeight:
            return 600;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        // Qt divides this metric by the same factor to get the ratio, so returning the factor
        // itself means a ratio of 1. A plain 1 here would be read as a tiny fraction.
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return 1000;
        }
    }

private:
    // Mutable because paintEngine() is const in Qt's interface yet must hand out a non-const
    // pointer.
    mutable TextRecorderEngine mEngine;
};

QByteArray mapPng(const QColor &color)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Press and release share one position, so the pair is a click and not a drag. The release reports
// no button as still held, as Qt does for a real one. sendEvent() delivers synchronously, so the
// effects can be checked as soon as this returns.
void sendClick(MapWidget &map, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPointF &pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, pos, button, button, modifiers);
    QApplication::sendEvent(&map, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, pos, button, Qt::NoButton, modifiers);
    QApplication::sendEvent(&map, &release);
}

QImage render(MapWidget &map, int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // Starting from transparent leaves alpha 0 wherever the widget paints nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    map.paint(painter, w, h, false);
    return image;
}

}

class TstMapWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Moves the standard paths to test locations, so the cache of the user running the tests
        // is not touched.
        QStandardPaths::setTestModeEnabled(true);
        // No test may reach a real tile server.
        qputenv("KT_TILE_URL", "http://127.0.0.1:9/{z}/{x}/{y}.png");
    }

    void wheelZoom_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("factor");
        // A wheel notch is 120 units. At 0.2 a notch, ten would give factors of 3.0 and -1.0; the
        // rows expect 1.8 and 0.2, so one event changes the scale by at most 80 percent either
        // way.
        QTest::newRow("one notch") << 120 << 1.2;
        QTest::newRow("ten notches") << 1200 << 1.8;
        QTest::newRow("ten out") << -1200 << 0.2;
    }

    void wheelZoom()
    {
        QFETCH(int, delta);
        QFETCH(double, factor);
        MapWidget map;
        map.resize(400, 300);
        map.centerOn(2, -1);
        // Read before the event. At scale 0.1 the centre (2, -1) gives offsets of -200 and 100
        // pixels; one notch in makes them -240 and 120. Offsets grow with the scale, so the centre
        // of the view stays put wherever the pointer is.
        const double x0 = map.getXOffset();
        const double y0 = map.getYOffset();
        QSignalSpy scale(&map, &MapWidget::scaleChanged);
        QSignalSpy offset(&map, &MapWidget::offsetChanged);
        QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&map, &wheel);
        QCOMPARE(map.getScale(), 0.1 * factor);
        QCOMPARE(map.getXOffset(), x0 * factor);
        QCOMPARE(map.getYOffset(), y0 * factor);
        QCOMPARE(scale.size(), 1);
        QCOMPARE(offset.size(), 1);
    }

    void tracesAndDrag()
    {
        MapWidget map;
        map.resize(400, 300);
        QSignalSpy changed(&map, &MapWidget::infoTraceChanged);
        // Selecting trace 5 creates the ones before it too, hence six. Selecting it again changes
        // nothing and must not signal.
        map.setCurrentInfoTrace(5);
        QCOMPARE(map.infoTraceCount(), 6);
        map.setCurrentInfoTrace(5);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 5);

        QSignalSpy offset(&map, &MapWidget::offsetChanged);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&map, &press);
        // The first move only sets where the drag starts; the map does not move yet.
        QMouseEvent move1(QEvent::MouseMove, QPointF(110, 105), QPointF(110, 105), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&map, &move1);
        QCOMPARE(map.getXOffset(), 0.0);
        QCOMPARE(offset.size(), 0);
        // Counted from the first move, not from the press: 130 - 110 = 20 to the right and 105 -
        // 95 = 10 upwards, which is positive because the y offset grows upwards.
        QMouseEvent move2(QEvent::MouseMove, QPointF(130, 95), QPointF(130, 95), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&map, &move2);
        QCOMPARE(map.getXOffset(), 20.0);
        QCOMPARE(map.getYOffset(), 10.0);
        QCOMPARE(offset.size(), 1);
    }

    // The PNG export of the grid alone: the red zero lines cross at the
    // centre, and space between grid lines stays transparent.
    void exportPng()
    {
        QTemporaryDir dir;
        MapWidget map;
        map.resize(300, 200);
        map.setTilesEnabled(false);
        const QString path = dir.filePath("map.png");
        QVERIFY(map.exportPng(path, 800, 600));
        const QImage image(path);
        QCOMPARE(image.size(), QSize(800, 600));
        // The middle of the 800 by 600 export, not of the 300 by 200 widget.
        QCOMPARE(image.pixelColor(400, 300), QColor(200, 52, 52));
        QCOMPARE(image.pixelColor(450, 250).alpha(), 0);
        // A track, a highlighted point and a route, kept as evidence.
        for (int i = 0; i < 40; i++) {
            LocPoint p;
            // x runs from -3 to 2.85 m and y stays within 1.5 m, which at 100 pixels a metre fits
            // the exported picture.
            p.setXY(-3.0 + i * 0.15, std::sin(i * 0.3) * 1.5);
            p.setRadius(5);
            p.setColor(i == 20 ? QColor(200, 52, 52) : QColor(Qt::darkGreen));
            map.addInfoPoint(p, false);
        }
        // Route clicks are in widget coordinates: (60, 60) is 90 pixels left of and 40 above the
        // centre (150, 100), so the point is (-0.9, 0.4) m.
        sendClick(map, Qt::LeftButton, Qt::ShiftModifier, QPointF(60, 60));
        sendClick(map, Qt::LeftButton, Qt::ShiftModifier, QPointF(240, 40));
        // The macro must expand to a string literal, because the next line joins a file name to it
        // at compile time.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(map.exportPng(QStringLiteral(FW_ARTIFACT_DIR "/mapwidget.png"), 800, 600));
        QVERIFY(map.exportPdf(dir.filePath("map.pdf"), 400, 300));
        QFile pdf(dir.filePath("map.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        // A folder that cannot be written is reported.
        QVERIFY(!map.exportPng(dir.filePath("missing/map.png"), 10, 10));
    }

    void gridText_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("zoom");
        // The grid step changes with the scale so that lines keep a readable distance: 1 m at 0.1
        // is 100 pixels, 5 m at 0.03 is 150, 10 cm at 0.5 is 50 and 1 cm at 20 is 200.
        QTest::newRow("0.1") << 0.1 << "Grid res: 1 m"
                             << "Zoom: 0.1";
        QTest::newRow("0.2") << 0.2 << "Grid res: 50 cm"
                             << "Zoom: 0.2";
        QTest::newRow("0.03") << 0.03 << "Grid res: 5 m"
                              << "Zoom: 0.03";
        QTest::newRow("0.5") << 0.5 << "Grid res: 10 cm"
                             << "Zoom: 0.5";
        QTest::newRow("20") << 20.0 << "Grid res: 1 cm"
                            << "Zoom: 20";
        // The zoom is written out in decimals; the default number format would give 1e-06.
        QTest::newRow("0.000001") << 0.000001 << "Grid res: 100 km"
                                  << "Zoom: 0.000001";
    }

    void gridText()
    {
        QFETCH(double, scale);
        QFETCH(QString, text);
        QFETCH(QString, zoom);
        MapWidget map;
        map.setTilesEnabled(false);
        map.setScale(scale);
        TextRecorder device;
        {
            QPainter painter(&device);
            map.paint(painter, 800, 600, false);
        }
        const QStringList texts = device.texts();
        QVERIFY(texts.contains(text));
        const int at = int(texts.indexOf(text));
        // With tiles off, neither the attribution nor the tile zoom may be drawn.
        QVERIFY(!texts.contains(QStringLiteral("\u00a9 OpenStreetMap contributors")));
        QVERIFY(!texts.join('|').contains("OSM zoom"));
        // The grid line comes first of the status lines.
        QCOMPARE(texts.at(at + 1), zoom);
    }

    void scaleLimit()
    {
        MapWidget map;
        map.setTilesEnabled(false);
        map.centerOn(1, 1);
        map.setScale(50);
        // Read after setScale() but before painting: the limit takes effect in paint(), which
        // brings 50 down to 20 and shrinks the offset by the same 20 / 50 = 0.4, so the centre is
        // kept.
        const double x = map.getXOffset();
        render(map, 200, 100);
        QCOMPARE(map.getScale(), 20.0);
        QCOMPARE(map.getXOffset(), x * 0.4);
    }

    // Tiles from the disk cache land where the tile grid puts them: the
    // reference's tile under the centre, its neighbour beyond its corner.
    void tilesWhereTheMathsPutThem()
    {
        QTemporaryDir dir;
        MapWidget map;
        // Grid lines and status text would cover the pixels sampled below.
        map.setGridEnabled(false);
        map.setStatusTextEnabled(false);
        map.setEnuReference(52.5, 13.4, 0);
        map.setScale(0.01);
        const double lat = 52.5;
        // The zoom the widget is expected to choose: cos(52.5°) is about 0.609, times 0.01 * 1e8
        // gives about 608800, whose base-2 logarithm is 19.2, so 19.
        const int z = int(std::round(std::log(std::cos(lat * M_PI / 180.0) * 0.01 * 1e8) / std::log(2.0)));
        const int tx = OsmTile::lonToTileX(13.4, z);
        const int ty = OsmTile::latToTileY(52.5, z);
        const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (int dx = -1; dx <= 1; dx++) {
            for (int dy = -1; dy <= 1; dy++) {
                const QString folder = dir.filePath(QStringLiteral("%1/%2").arg(z).arg(tx + dx));
                QDir().mkpath(folder);
                QFile f(folder + QStringLiteral("/%1.png").arg(ty + dy));
                QVERIFY(f.open(QIODevice::WriteOnly));
                // The index grows to the right and downwards: 2 for the centre tile, 1 for the one
                // above it and 0 for the one above and to the left.
                f.write(mapPng(colours.at(((dx + 1) + (dy + 1)) % 4)));
            }
        }
        QVERIFY(map.osmClient()->setCacheDir(dir.path()));
        // A tile covers up to about 570 pixels: room for the corner next to
        // the centre on every side.
        const QImage image = render(map, 2000, 1600);
        QCOMPARE(map.osmZoomLevel(), z);

        const double ref[3] = {52.5, 13.4, 0};
        // Row and column convert to a tile's north-west corner, where the centre tile meets the
        // three neighbours above and to the left.
        const double corner[3] = {OsmTile::tileYToLat(ty, z), OsmTile::tileXToLon(tx, z), 0};
        double c[3];
        Geodetic::llhToEnu(ref, corner, c);
        // Metres to pixels: times 1000 mm times 0.01 is 10 pixels a metre. North is up while image
        // rows grow downwards, so y is subtracted.
        const int px = 1000 + int(std::round(c[0] * 1000 * 0.01));
        const int py = 800 - int(std::round(c[1] * 1000 * 0.01));
        QVERIFY(px > 10 && py > 10 && px < 1990 && py < 1590);
        QCOMPARE(image.pixelColor(1000, 800), colours.at(2));
        // Three pixels off the corner keeps each sample clear of rounding at the tile edges.
        QCOMPARE(image.pixelColor(px + 3, py + 3), colours.at(2));
        QCOMPARE(image.pixelColor(px - 3, py - 3), colours.at(0));
        QCOMPARE(image.pixelColor(px + 3, py - 3), colours.at(1));
    }

    // Coincident points fit at the largest scale centred on them; points far
    // off or not finite neither hang the fit nor the paint.
    void fitAndHostilePoints()
    {
        MapWidget map;
        map.resize(400, 300);
        map.setTilesEnabled(false);
        for (int i = 0; i < 3; i++) {
            LocPoint p;
            p.setXY(3, -2);
            map.addInfoPoint(p, false);
        }
        // The three points span no distance, so a scale derived from their extent alone would have
        // no finite value; the upper limit of 20 applies.
        map.fitInfoTrace();
        QCOMPARE(map.getScale(), 20.0);
        QCOMPARE(map.getXOffset(), -20.0 * 3 * 1000);
        QCOMPARE(map.getYOffset(), 20.0 * 2 * 1000);
        render(map, 400, 300);

        map.clearAllInfoTraces();
        LocPoint nan;
        nan.setXY(std::nan(""), 1);
        LocPoint far;
        // At scale 20 this is 2e16 pixels from the origin, far outside the range of a 32-bit
        // integer.
        far.setXY(1e12, -1e12);
        LocPoint near;
        near.setXY(1, 1);
        // This order makes the trace step from an ordinary point to a NaN one and to a far one,
        // and back again.
        for (const LocPoint &p : {near, nan, far, near, far}) {
            map.addInfoPoint(p, false);
        }
        QElapsedTimer timer;
        timer.start();
        map.fitInfoTrace();
        QVERIFY(std::isfinite(map.getScale()) && map.getScale() > 0);
        render(map, 400, 300);
        // Painting again at the largest scale around the near point leaves the longest lines to
        // run out of view.
        map.setScale(20);
        map.centerOn(1, 1);
        render(map, 400, 300);
        QVERIFY(timer.elapsed() < 5000);
    }

    // A Shift click near the first route point goes in front silently; near
    // the last it is appended and announced.
    void routeEditing()
    {
        MapWidget map;
        map.resize(400, 300);
        map.setTilesEnabled(false);
        QSignalSpy added(&map, &MapWidget::routePointAdded);
        QSignalSpy removed(&map, &MapWidget::lastRoutePointRemoved);
        // Removing from an empty route is still announced.
        sendClick(map, Qt::RightButton, Qt::ShiftModifier, QPointF(300, 150));
        QCOMPARE(removed.size(), 1);
        sendClick(map, Qt::LeftButton, Qt::ShiftModifier, QPointF(100, 150));
        sendClick(map, Qt::LeftButton, Qt::ShiftModifier, QPointF(300, 150));
        QCOMPARE(added.size(), 2);
        // The clicks lie at -1 m, 1 m and now -1.5 m: half a metre from the first point and 2.5 m
        // from the last, so it goes in front and the signal count stays at 2.
        sendClick(map, Qt::LeftButton, Qt::ShiftModifier, QPointF(50, 150));
        QCOMPARE(added.size(), 2);
        QCOMPARE(map.route().size(), 3);
        QCOMPARE(map.route().first().getX(), -1.5);
        // Route points get their own speed of 1.0; a plain LocPoint starts at 0.5.
        QCOMPARE(map.route().first().getSpeed(), 1.0);
    }
};

QTEST_MAIN(TstMapWidget)
#include "tst_mapwidget.moc"
