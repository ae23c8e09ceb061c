/*
 * Shows one 320 by 240 still through a CameraView and checks it at three levels: the rectangle the
 * view picks, single pixels of the picture, and what is painted. The picture is written to disk
 * once, loaded into a new feed for each test that needs it, and the view is painted into an image
 * that starts out transparent. The test owns the feed and the view only refers to it, so a feed
 * that goes first is a case of its own.
 */
#include "camerafeed.h"
#include "cameraview.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtTest/QtTest>

#include <memory>

// The camera view rendered offscreen into an image: where the picture
// lands, its grey and mirrored looks, and a feed that goes away.
class TestCameraView : public QObject
{
    Q_OBJECT

private:
    // Holds the picture files for the whole suite; the folder goes with the test object.
    QTemporaryDir mDir;
    QString mPicture;

    // Left half white, right half blue.
    std::unique_ptr<CameraFeed> feedWithPicture()
    {
        auto feed = std::make_unique<CameraFeed>();
        // A failed load gives null instead of failing here: QVERIFY returns without a value, so it
        // cannot stand in a function that returns one. Callers check the pointer before using it.
        if (!feed->showStill(mPicture, 0)) {
            return nullptr;
        }
        return feed;
    }

    static QImage render(CameraView &view)
    {
        QImage out(int(view.width()), int(view.height()), QImage::Format_ARGB32);
        // Alpha 0 in the result therefore means that the view painted nothing there.
        out.fill(Qt::transparent);
        QPainter p(&out);
        view.paint(&p);
        p.end();
        return out;
    }

private slots:
    // Qt Test runs this before the first test, so mPicture is set when feedWithPicture reads it.
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.fillRect(160, 0, 160, 240, Qt::blue);
        p.end();
        mPicture = mDir.filePath(QStringLiteral("picture.png"));
        // PNG loses no colour, which the exact comparisons in the tests need.
        QVERIFY(image.save(mPicture));
    }

    void drawnRect_data()
    {
        QTest::addColumn<bool>("fill");
        QTest::addColumn<QSizeF>("item");
        QTest::addColumn<QRectF>("expected");
        // Fit takes the smaller scale, 200/320 = 0.625: the picture becomes 200 by 150, and (200 -
        // 150) / 2 = 25 is left above and below.
        QTest::newRow("fit, bars above and below") << false << QSizeF(200, 200) << QRectF(0, 25, 200, 150);
        // Fill takes the larger scale, 200/240: the width becomes 266.67, so 66.67 is too much and
        // x is -33.33.
        QTest::newRow("fill, cropped left and right")
            << true << QSizeF(200, 200) << QRectF(-100.0 / 3, 0, 800.0 / 3, 200);
        QTest::newRow("fit, bars left and right") << false << QSizeF(400, 150) << QRectF(100, 0, 200, 150);
        // An item without height gives an all-zero rectangle, not one 200 wide and 0 high.
        QTest::newRow("no height") << false << QSizeF(200, 0) << QRectF();
    }

    void drawnRect()
    {
        QFETCH(bool, fill);
        QFETCH(QSizeF, item);
        QFETCH(QRectF, expected);
        auto feed = feedWithPicture();
        QVERIFY(feed);
        CameraView view;
        view.setSize(item);
        view.setFill(fill);
        view.setFeed(feed.get());
        const QRectF r = view.drawnRect();
        // Thirds such as 800/3 have no exact floating-point value, hence the tolerance. On failure
        // the message prints x, y, width and height as drawn.
        QVERIFY2(qAbs(r.x() - expected.x()) < 0.01 && qAbs(r.y() - expected.y()) < 0.01
                     && qAbs(r.width() - expected.width()) < 0.01 && qAbs(r.height() - expected.height()) < 0.01,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }

    void nothingToDraw()
    {
        CameraView view;
        view.setSize(QSizeF(100, 100));
        QCOMPARE(view.drawnRect(), QRectF());
        QVERIFY(!view.pixelAt(0, 0).isValid());
        // Declared after the view, so it is destroyed first, while the view still refers to it.
        CameraFeed empty;
        view.setFeed(&empty);
        QCOMPARE(view.drawnRect(), QRectF());
        QVERIFY(!view.pixelAt(0, 0).isValid());
        QCOMPARE(render(view).pixelColor(50, 50).alpha(), 0);
    }

    void pixelsAndGrey()
    {
        auto feed = feedWithPicture();
        QVERIFY(feed);
        CameraView view;
        view.setFeed(feed.get());
        QCOMPARE(view.pixelAt(0, 0), QColor(Qt::white));
        // Positions count in picture pixels, and the view has not been given a size here. Columns
        // 0 to 319 and rows 0 to 239 exist; one step outside gives an invalid colour.
        QVERIFY(!view.pixelAt(-1, 0).isValid());
        QVERIFY(!view.pixelAt(320, 0).isValid());
        QVERIFY(!view.pixelAt(0, 240).isValid());
        QSignalSpy greyChanged(&view, &CameraView::greyChanged);
        view.setGrey(true);
        // Setting the same value again must not signal a second change.
        view.setGrey(true);
        QCOMPARE(greyChanged.count(), 1);
        // White comes out at about half brightness, so the grey look darkens as well as removing
        // colour.
        QCOMPARE(view.pixelAt(0, 0), QColor(127, 127, 127));
        QCOMPARE(view.pixelAt(319, 0).red(), view.pixelAt(319, 0).blue());

        // A new picture replaces the grey copy.
        QImage black(10, 10, QImage::Format_RGB32);
        // Black stays 0 in grey, while a leftover copy of the first picture would still answer
        // 127.
        black.fill(Qt::black);
        const QString path = mDir.filePath(QStringLiteral("black.png"));
        QVERIFY(black.save(path));
        QVERIFY(feed->showStill(path, 0));
        QCOMPARE(view.pixelAt(0, 0), QColor(0, 0, 0));
    }

    void paintsAndMirrors()
    {
        auto feed = feedWithPicture();
        QVERIFY(feed);
        CameraView view;
        // At this size the scale is 1 and the bars are (300 - 240) / 2 = 30 high: row 150 lies in
        // the picture, row 10 in the upper bar.
        view.setSize(QSizeF(320, 300));
        view.setFeed(feed.get());
        QImage plain = render(view);
        QCOMPARE(plain.pixelColor(10, 150), QColor(Qt::white));
        QCOMPARE(plain.pixelColor(310, 150), QColor(Qt::blue));
        QCOMPARE(plain.pixelColor(160, 10).alpha(), 0); // bar above the picture

        view.setMirror(true);
        QImage mirrored = render(view);
        QCOMPARE(mirrored.pixelColor(10, 150), QColor(Qt::blue));
        QCOMPARE(mirrored.pixelColor(310, 150), QColor(Qt::white));

        // With the mirror off, column 10 is in the white half again, whose grey value is known to
        // be 127.
        view.setMirror(false);
        view.setGrey(true);
        QImage grey = render(view);
        QCOMPARE(grey.pixelColor(10, 150), QColor(127, 127, 127));
    }

    void feedDestroyed()
    {
        auto feed = feedWithPicture();
        QVERIFY(feed);
        CameraView view;
        view.setSize(QSizeF(200, 200));
        view.setFeed(feed.get());
        QVERIFY(!view.drawnRect().isNull());
        // Deletes the feed while the view still refers to it. The view has to drop it unasked, or
        // the calls below would reach a deleted object.
        feed.reset();
        QCOMPARE(view.feed(), nullptr);
        QCOMPARE(view.drawnRect(), QRectF());
        QVERIFY(!view.pixelAt(0, 0).isValid());
        QCOMPARE(render(view).pixelColor(100, 100).alpha(), 0);
    }
};

QTEST_MAIN(TestCameraView)
#include "tst_cameraview.moc"
