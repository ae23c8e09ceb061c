/*
 * Drives the map and 3D board items first as plain C++ objects, then by instantiating them from
 * QML source. The track a test shows is generated as log text, parsed by a log model and handed to
 * the map item, whose traces, offsets, scale and painted pixels are then checked. All tests share
 * one settings store in a temporary folder, so it is redirected before an item exists, and a test
 * that writes to it clears it again.
 */
#include "boardview.h"
#include "geodetic.h"
#include "kelb3ditem.h"
#include "loganalysismodel.h"
#include "mapitem.h"
#include "mapitemtypes.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

namespace {

// A log of five fixes 10 m apart eastwards, one second apart.
QByteArray trackLog()
{
    // The base is also the first fix, since i = 0 gives a zero offset; i = 4 ends 40 m east.
    const double base[3] = {57.7, 12.0, 0};
    QByteArray text = "t_day:Time:s:1:0:1;gnss_h_acc:H;gnss_lat:La;gnss_lon:Lo\n";
    for (int i = 0; i < 5; i++) {
        const double enu[3] = {i * 10.0, 0, 0};
        double llh[3];
        Geodetic::enuToLlh(base, enu, llh);
        // Values follow the header's column order, so i = 2 starts with "36002;1;". Nine decimals
        // of a degree are about 0.1 mm, far finer than the 10 m spacing.
        text += QByteArray::number(36000 + i) + ";1;" + QByteArray::number(llh[0], 'f', 9) + ';'
            + QByteArray::number(llh[1], 'f', 9) + '\n';
    }
    return text;
}

}

class TstMapItems : public QObject
{
    Q_OBJECT

private:
    // A member, because the folder is deleted with this object and has to outlast every test.
    QTemporaryDir mSettings;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("KT_TILE_URL", "http://127.0.0.1:9/{z}/{x}/{y}.png");
        // Qt wants the paths set before the first QSettings object is created, hence ahead of the
        // clear() below.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mSettings.path());
        QSettings().clear();
        MapItemTypes::registerQmlTypes();
    }

    void mapItemTraces()
    {
        LogAnalysisModel model;
        QVERIFY(model.openData(QStringLiteral("ride.csv"), trackLog()));
        MapItem item;
        item.setSize(QSizeF(400, 300));
        item.mapWidget().setTilesEnabled(false);
        item.showTrack(&model);
        QCOMPARE(item.mapWidget().infoTrace(0).size(), 5);
        item.showCursor(&model, 1.0);
        QCOMPARE(item.mapWidget().infoTrace(1).size(), 1);
        QCOMPARE(item.mapWidget().infoTrace(1).at(0).getRadius(), 10.0);
        item.showCursor(&model, -1);
        QCOMPARE(item.mapWidget().infoTrace(1).size(), 0);
        // The trace is already empty here, so this checks that a null model is accepted and adds
        // no point.
        item.showCursor(nullptr, 1.0);
        QCOMPARE(item.mapWidget().infoTrace(1).size(), 0);
        QCOMPARE(item.followed(), QVariantList());

        const double x0 = item.mapWidget().getXOffset();
        const double y0 = item.mapWidget().getYOffset();
        // Moving by +20 vertically lowers the map's y offset by 20, while x keeps its sign.
        item.pan(30, 20);
        QCOMPARE(item.mapWidget().getXOffset(), x0 + 30);
        QCOMPARE(item.mapWidget().getYOffset(), y0 - 20);
        const double scale = item.mapWidget().getScale();
        // Factors of zero and below leave the scale alone; a positive one multiplies it.
        item.zoom(0);
        item.zoom(-2);
        QCOMPARE(item.mapWidget().getScale(), scale);
        item.zoom(1.25);
        QCOMPARE(item.mapWidget().getScale(), scale * 1.25);

        // Undoes the pan and zoom above, so that the track crosses row 150, the middle of the 300
        // pixel height.
        item.fitTrack();
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the image's pixels are read.
            QPainter painter(&image);
            item.paint(&painter);
        }
        QCOMPARE(item.image().size(), QSize(400, 300));
        // The track is drawn: dark green discs across the middle.
        int green = 0;
        for (int x = 0; x < 400; x++) {
            green += image.pixelColor(x, 150) == QColor(Qt::darkGreen) ? 1 : 0;
        }
        QVERIFY(green > 10);
    }

    // The two stored switches are written only when they change.
    void mapItemSettings()
    {
        MapItem item;
        QVERIFY(item.tiles());
        QVERIFY(!item.grid());
        QSignalSpy tiles(&item, &MapItem::tilesChanged);
        item.setTiles(true);
        QCOMPARE(tiles.size(), 0);
        // Setting the default value again must not even create the key.
        QVERIFY(!QSettings().contains("mobile/logAnalysisMapTiles"));
        item.setTiles(false);
        QCOMPARE(tiles.size(), 1);
        QCOMPARE(QSettings().value("mobile/logAnalysisMapTiles").toBool(), false);
        // A new item picks up the stored value, not the default.
        MapItem second;
        QVERIFY(!second.tiles());
        QSettings().clear();
    }

    // Changes of at most 0.005 rad are ignored; 0.006 renders. Rendering waits
    // for an active application.
    void boardItemThreshold()
    {
        // The window only makes the application active; the item is never placed in it.
        QWindow window;
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        Kelb3dItem item;
        item.setSize(QSizeF(200, 100));
        item.setRotation(0, 0, 0);
        QVERIFY(item.image().isNull());
        // These angles must not become the new reference: measured from them, the next call would
        // change no axis by more than 0.005 and would not render.
        item.setRotation(0.005, -0.005, 0.005);
        QVERIFY(item.image().isNull());
        item.setRotation(0.006, 0, 0);
        QCOMPARE(item.image().size(), QSize(200, 100));
        QVERIFY(std::fabs(item.view()->roll() - 0.006 * 180.0 / M_PI) < 1e-4);
        QImage before = item.image();
        // 0.01 is only 0.004 away from the rendered 0.006, so the image stays, although it is more
        // than 0.005 from zero.
        item.setRotation(0.01, 0, 0);
        QCOMPARE(item.image(), before);
    }

    void qmlComponents_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("map") << QByteArray("import Holmer.kelb.mapitem 1.0\nMapItem {}") << QByteArray("MapItem");
        QTest::newRow("board") << QByteArray("import Holmer.kelb.kelb3ditem 1.0\nKelb3dItem {}")
                               << QByteArray("Kelb3dItem");
    }

    void qmlComponents()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, type);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(source, QUrl());
        // Declared after the engine, so the object is destroyed first. A failed creation gives
        // null, and the check below then prints the component's errors.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(QByteArray(object->metaObject()->className()), type);
    }
};

QTEST_MAIN(TstMapItems)
#include "tst_mapitems.moc"
