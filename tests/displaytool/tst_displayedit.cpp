/*
 * Checks the DisplayEdit canvas and the ImageWidgetDisp preview by sending them mouse and wheel
 * events and reading back pixels, signals, pan and zoom. The visible picture combines three parts:
 * a main image, a second layer and an overlay on top. drawOverlay adds to the overlay,
 * saveOverlayToLayer2 copies it down, and the overlay keeps its cells until clearOverlay is
 * called. Rotated and scaled placement is compared cell by cell with a separate calculation in
 * overlayReference.
 */
#include "displayedit.h"
#include "imagewidgetdisp.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <cmath>

namespace {

// The placement steps written out again on their own, in single precision,
// as the reference the canvas must match pixel for pixel.
QImage overlayReference(QSize canvas, int x, int y, int cropX, int cropW, int cropY, int cropH, int imgCX, int imgCY,
                        float rotCX, float rotCY, float rotDeg, float scale, QRgb transparent, const QImage &image)
{
    QImage out(canvas, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    // The angle is converted in double and only then cut to float, and the sign is turned. At 90
    // degrees s is -1 and c about 0, so the cell one row above the origin (dy = -1) reads source
    // column 1: the picture runs upwards.
    const float phi = float(double(rotDeg) * 3.14159265358979323846 / -180.0);
    const float s = std::sin(phi);
    const float c = std::cos(phi);
    // The origin is cut to a whole cell before any rotation. With y 12, centre 3 and scale 1.5 it
    // is 12 - 4.5 = 7.5, which becomes 7.
    const int ox = int(float(x) - float(imgCX) * scale);
    const int oy = int(float(y) - float(imgCY) * scale);
    const float rx = rotCX * scale;
    const float ry = rotCY * scale;
    // The crop is in canvas cells and is limited to the canvas. A negative start uses up part of
    // the size: start -3 with size 6 leaves cells 0 to 2.
    for (int r = std::max(cropY, 0); r < std::min(cropY + cropH, canvas.height()); ++r) {
        for (int q = std::max(cropX, 0); q < std::min(cropX + cropW, canvas.width()); ++q) {
            const float dx = float(q - ox) - rx;
            const float dy = float(r - oy) - ry;
            // Works backwards from the canvas cell to the source pixel, so enlarging leaves no
            // holes. The rotated offset is cut to an integer, then again after the centre is
            // added, and only then divided by the scale; merging these steps would shift single
            // pixels.
            const float fx = float(int(float(int(dx * c + dy * s)) + rx)) / scale;
            const float fy = float(int(float(int(dy * c - dx * s)) + ry)) / scale;
            // A scale of 0 makes the division give infinity or NaN. Such cells are skipped here
            // because converting those values to int is undefined.
            if (!std::isfinite(fx) || !std::isfinite(fy)) {
                continue;
            }
            // The conversion cuts towards zero, so anything above -1 still counts as column 0. At
            // scale 2 and x 1, cell 0 gives -0.5 and thus column 0, which therefore covers the
            // three cells 0, 1 and 2.
            const int sx = int(fx);
            const int sy = int(fy);
            if (sx >= 0 && sx < image.width() && sy >= 0 && sy < image.height() && image.pixel(sx, sy) != transparent) {
                out.setPixel(q, r, image.pixel(sx, sy));
            }
        }
    }
    return out;
}

// button is the one that caused the event and buttons are those held during it, so a drag step
// passes NoButton together with a held LeftButton. sendEvent delivers at once, and the widget's
// state can be checked right afterwards.
void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods)
{
    QMouseEvent ev(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &ev);
}

// The delta is the vertical wheel angle, where 120 is one notch of an ordinary wheel.
void sendWheel(QWidget *w, int delta, Qt::KeyboardModifiers mods)
{
    const QPointF pos(10, 10);
    QWheelEvent ev(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
}

QImage filled(QSize size, QColor c)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

} // namespace

// The pixel canvas and its preview offscreen, driven by mouse and wheel
// events and read back from the images they hold and draw.
class TstDisplayEdit : public QObject
{
    Q_OBJECT

    // Widget 400 x 300, canvas 10 x 10: at zoom 8 pixel (x, y) covers the
    // screen square from (160 + 8x, 110 + 8y).
    static QPoint at(int x, int y) { return QPoint(160 + 8 * x + 4, 110 + 8 * y + 4); }

private slots:
    void announcesOnlyChanges()
    {
        DisplayEdit edit;
        edit.resize(400, 300);
        QSignalSpy spy(&edit, &DisplayEdit::imageUpdated);
        edit.setImageSize(10, 10);
        edit.setImage(filled(QSize(10, 10), Qt::black));
        // Sizing the canvas is not announced, and a black picture on a new canvas must count as no
        // change.
        QCOMPARE(spy.count(), 0);

        // A white pixel drawn is announced once; drawing it again is not.
        QTest::mouseClick(&edit, Qt::LeftButton, Qt::ShiftModifier, at(3, 2));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).value<QImage>().pixel(3, 2), qRgb(255, 255, 255));
        QTest::mouseClick(&edit, Qt::LeftButton, Qt::ShiftModifier, at(3, 2));
        QCOMPARE(spy.count(), 1);
        // Without Shift a click draws nothing; off the canvas nothing either.
        QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, at(4, 2));
        // Point (5, 5) lies left of and above the canvas, which starts at (160, 110).
        QTest::mouseClick(&edit, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
        QCOMPARE(spy.count(), 1);

        // A larger picture gives its top-left part; transparent pixels leave
        // the canvas as it was.
        QImage big = filled(QSize(20, 20), QColor(0, 0, 255));
        big.setPixelColor(3, 2, Qt::transparent);
        edit.setImage(big);
        // The whole picture is announced as one change, not once for each pixel it replaces.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(edit.getImage().pixel(9, 9), qRgb(0, 0, 255));
        QCOMPARE(edit.getImage().pixel(3, 2), qRgb(255, 255, 255));
    }

    void pickTakesTheMainImage()
    {
        DisplayEdit edit;
        edit.resize(400, 300);
        edit.setImageSize(10, 10);
        edit.setImage(filled(QSize(10, 10), QColor(200, 0, 0)));
        // After the position come crop x, width, y and height, the image centre, the rotation
        // centre, the angle and the scale. This call thus covers the 10 x 10 canvas with green,
        // unturned and at full size.
        edit.drawOverlay(0, 0, 0, 10, 0, 10, 0, 0, 0, 0, 0, 1, QColor(1, 2, 3), filled(QSize(10, 10), Qt::green));
        edit.saveOverlayToLayer2();
        edit.clearOverlay();
        QCOMPARE(edit.getImage().pixel(5, 5), qRgb(0, 255, 0));

        QSignalSpy colour(&edit, &DisplayEdit::editColorChanged);
        QTest::mouseClick(&edit, Qt::RightButton, Qt::ShiftModifier, at(5, 5));
        QCOMPARE(colour.count(), 1);
        // Green is what the user sees at (5, 5), yet the pick gives the red of the main image
        // below it.
        QCOMPARE(edit.editColor(), QColor(200, 0, 0));
    }

    void dragPans_data()
    {
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("pans");
        QTest::addColumn<bool>("draws");
        // The modifiers travel through the table as int and are turned back into flags in the
        // test.
        QTest::newRow("none") << int(Qt::NoModifier) << true << false;
        QTest::newRow("alt") << int(Qt::AltModifier) << true << false;
        QTest::newRow("control") << int(Qt::ControlModifier) << false << false;
        QTest::newRow("control+shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << false << false;
        QTest::newRow("shift") << int(Qt::ShiftModifier) << false << true;
    }

    void dragPans()
    {
        QFETCH(int, mods);
        QFETCH(bool, pans);
        QFETCH(bool, draws);
        const auto m = Qt::KeyboardModifiers(mods);
        DisplayEdit edit;
        edit.resize(400, 300);
        edit.setImageSize(10, 10);
        const QPointF start = edit.pan();
        sendMouse(&edit, QEvent::MouseButtonPress, at(1, 1), Qt::LeftButton, Qt::LeftButton, m);
        sendMouse(&edit, QEvent::MouseMove, at(1, 1) + QPoint(5, 3), Qt::NoButton, Qt::LeftButton, m);
        // The first move only records where the drag is.
        QCOMPARE(edit.pan(), start);
        sendMouse(&edit, QEvent::MouseMove, at(1, 1) + QPoint(12, -4), Qt::NoButton, Qt::LeftButton, m);
        // The pan follows the difference between the two moves, (12, -4) - (5, 3) = (7, -7), and
        // not the distance from the press.
        QCOMPARE(edit.pan(), pans ? start + QPointF(7, -7) : start);
        sendMouse(&edit, QEvent::MouseButtonRelease, at(1, 1), Qt::LeftButton, Qt::NoButton, m);
        // Only Shift alone draws. Control together with Shift neither draws nor pans.
        QCOMPARE(edit.getLayer1Image().pixel(1, 1) == qRgb(255, 255, 255), draws);

        // After the release a new drag starts over.
        const QPointF before = edit.pan();
        sendMouse(&edit, QEvent::MouseButtonPress, at(1, 1), Qt::LeftButton, Qt::LeftButton, m);
        sendMouse(&edit, QEvent::MouseMove, QPoint(0, 0), Qt::NoButton, Qt::LeftButton, m);
        // The last drag ended at (184, 118). If that position survived the release, this first
        // move to (0, 0) would throw the pan off by (-184, -118).
        QCOMPARE(edit.pan(), before);
    }

    void wheelZooms_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("mods");
        QTest::addColumn<double>("factor");
        // One notch multiplies the zoom by 1.2, but ten notches in a single event give 1.8 and ten
        // backwards give 0.2. The limit on one event keeps the factor above 0.
        QTest::newRow("in") << 1200 << int(Qt::NoModifier) << 1.8;
        QTest::newRow("out") << -1200 << int(Qt::NoModifier) << 0.2;
        QTest::newRow("step") << 120 << int(Qt::NoModifier) << 1.2;
        QTest::newRow("alt") << 120 << int(Qt::AltModifier) << 1.2;
        QTest::newRow("shift") << 1200 << int(Qt::ShiftModifier) << 1.0;
        QTest::newRow("control") << 1200 << int(Qt::ControlModifier) << 1.0;
    }

    void wheelZooms()
    {
        QFETCH(int, delta);
        QFETCH(int, mods);
        QFETCH(double, factor);
        DisplayEdit edit;
        edit.resize(400, 300);
        edit.setImageSize(10, 20);
        sendWheel(&edit, delta, Qt::KeyboardModifiers(mods));
        QCOMPARE(edit.zoom(), 8.0 * factor);
        // The starting pan is minus half the canvas at zoom 8: 10 * 8 / 2 = 40 and 20 * 8 / 2 =
        // 80. Scaling it by the same factor keeps the image centre in place.
        QCOMPARE(edit.pan(), QPointF(-40, -80) * factor);
    }

    void zoomLimitedAtPaint()
    {
        DisplayEdit edit;
        edit.resize(400, 300);
        edit.setImageSize(10, 20);
        for (int i = 0; i < 3; ++i) {
            sendWheel(&edit, -1200, Qt::NoModifier);
        }
        // Each of the three events multiplies by 0.2, which makes 0.008 in all. The wheel itself
        // lets the zoom fall to 0.064, below what painting accepts.
        QCOMPARE(edit.zoom(), 8.0 * 0.008);
        // grab() paints the widget at once, and that paint raises the zoom to its lower limit of
        // 0.5.
        edit.grab();
        QCOMPARE(edit.zoom(), 0.5);
        // The image centre stays where it was: the pan scales with the zoom.
        QCOMPARE(edit.pan(), QPointF(-2.5, -5.0));
    }

    void paintsPixelsAndGrid()
    {
        DisplayEdit edit;
        edit.resize(400, 300);
        edit.setImageSize(10, 10);
        QImage img = filled(QSize(10, 10), Qt::black);
        img.setPixelColor(2, 3, QColor(0, 0, 255));
        edit.setImage(img);
        const QImage shot = edit.grab().toImage();
        // Inside the square of pixel (2, 3), away from its grid lines.
        QCOMPARE(shot.pixel(160 + 16 + 4, 110 + 24 + 4), qRgb(0, 0, 255));
        QCOMPARE(shot.pixel(160 + 8 + 4, 110 + 24 + 4), qRgb(0, 0, 0));
        // Nothing beyond the canvas but black.
        QCOMPARE(shot.pixel(100, 50), qRgb(0, 0, 0));
        // The grid crosses the canvas at every pixel boundary.
        QVERIFY(std::max(qGray(shot.pixel(160 + 7, 110 + 30)), qGray(shot.pixel(160 + 8, 110 + 30))) > 0);
    }

    void layersAndBlending()
    {
        DisplayEdit edit;
        edit.setImageSize(4, 1);
        edit.setImage(filled(QSize(4, 1), QColor(100, 100, 100)));
        QImage ov(4, 1, QImage::Format_ARGB32);
        ov.fill(Qt::transparent);
        ov.setPixelColor(0, 0, QColor(0, 0, 255));
        edit.drawOverlay(0, 0, 0, 4, 0, 1, 0, 0, 0, 0, 0, 1, QColor(1, 1, 1), ov);
        edit.saveOverlayToLayer2();
        // Only layer 2 is cleared; the overlay still holds its blue cell until clearOverlay
        // further down.
        edit.clearLayer2();
        // Cleared cells keep their colour at alpha 0.
        QCOMPARE(edit.layer2Pixel(0, 0), QColor(0, 0, 255, 0));

        QImage ov2(4, 1, QImage::Format_ARGB32);
        ov2.fill(Qt::transparent);
        ov2.setPixelColor(1, 0, QColor(0, 255, 0));
        // Without this the blue cell would still be in the overlay and would be saved to layer 2
        // again, opaque.
        edit.clearOverlay();
        edit.drawOverlay(0, 0, 0, 4, 0, 1, 0, 0, 0, 0, 0, 1, QColor(1, 1, 1), ov2);
        edit.saveOverlayToLayer2();
        // Saving copies only cells that are set in the overlay, so cell 0 keeps its cleared blue
        // while cell 1 turns green.
        QCOMPARE(edit.layer2Pixel(0, 0), QColor(0, 0, 255, 0));
        QCOMPARE(edit.layer2Pixel(1, 0), QColor(0, 255, 0));

        // A half-transparent overlay blends over the main image and hides
        // layer 2; layer 2 shows where the overlay is clear, unless hidden.
        QImage half(4, 1, QImage::Format_ARGB32);
        half.fill(Qt::transparent);
        half.setPixel(1, 0, qRgba(200, 0, 0, 128));
        edit.clearOverlay();
        edit.drawOverlay(0, 0, 0, 4, 0, 1, 0, 0, 0, 0, 0, 1, QColor(1, 1, 1), half);
        const QRgb blended = edit.getImage().pixel(1, 0);
        // Red is 200 * 128 / 255 + 100 * 127 / 255, about 150, and green is 100 * 127 / 255, about
        // 50. The green 255 held by layer 2 at this pixel would push the second value far higher
        // if it took part. A difference of 1 allows for rounding.
        QVERIFY(std::abs(qRed(blended) - 150) <= 1 && std::abs(qGreen(blended) - 50) <= 1);
        edit.clearOverlay();
        QCOMPARE(edit.getImage().pixel(1, 0), qRgb(0, 255, 0));
        edit.setLayer2Visible(false);
        QCOMPARE(edit.getImage().pixel(1, 0), qRgb(100, 100, 100));
    }

    void overlayPlacement_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("cy");
        QTest::addColumn<float>("rcx");
        QTest::addColumn<float>("rcy");
        QTest::addColumn<float>("deg");
        QTest::addColumn<float>("scale");
        QTest::addColumn<QRect>("crop");
        // A crop of 512 x 512 is larger than the 32 x 24 canvas and cuts nothing. The f suffixes
        // matter, because Qt Test expects each value to have exactly the type of its column.
        QTest::newRow("plain") << 3 << 2 << 0 << 0 << 0.f << 0.f << 0.f << 1.f << QRect(0, 0, 512, 512);
        QTest::newRow("centred") << 16 << 12 << 4 << 3 << 0.f << 0.f << 0.f << 1.f << QRect(0, 0, 512, 512);
        QTest::newRow("90") << 16 << 12 << 0 << 0 << 0.f << 0.f << 90.f << 1.f << QRect(0, 0, 512, 512);
        QTest::newRow("90 about centre") << 16 << 12 << 4 << 3 << 4.f << 3.f << 90.f << 1.f << QRect(0, 0, 512, 512);
        QTest::newRow("30 scaled") << 16 << 12 << 4 << 3 << 2.f << 1.f << 30.f << 1.5f << QRect(0, 0, 512, 512);
        QTest::newRow("scale 2") << 1 << 1 << 0 << 0 << 0.f << 0.f << 0.f << 2.f << QRect(0, 0, 512, 512);
        QTest::newRow("cropped") << 0 << 0 << 0 << 0 << 0.f << 0.f << -45.f << 2.f << QRect(5, 4, 7, 6);
        QTest::newRow("30 scaled, odd columns")
            << 16 << 12 << 4 << 3 << 2.f << 1.f << -30.f << 1.5f << QRect(1, 0, 29, 24);
        // The crop leaves columns and rows 0 to 2 and the picture starts at (2, 2), so exactly one
        // cell is placed.
        QTest::newRow("negative crop") << 2 << 2 << 0 << 0 << 0.f << 0.f << 0.f << 1.f << QRect(-3, -3, 6, 6);
    }

    void overlayPlacement()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, cx);
        QFETCH(int, cy);
        QFETCH(float, rcx);
        QFETCH(float, rcy);
        QFETCH(float, deg);
        QFETCH(float, scale);
        QFETCH(QRect, crop);
        // An 8 x 6 picture of distinct colours with one pixel in the
        // transparent colour.
        QImage src(8, 6, QImage::Format_ARGB32);
        for (int j = 0; j < 6; ++j) {
            for (int i = 0; i < 8; ++i) {
                // Blue is 77 throughout, so no ordinary pixel can equal the transparent colour
                // (99, 99, 99).
                src.setPixel(i, j, qRgb(30 * i + 10, 40 * j + 10, 77));
            }
        }
        const QRgb transparent = qRgb(99, 99, 99);
        src.setPixel(2, 1, transparent);

        DisplayEdit edit;
        edit.setImageSize(32, 24);
        edit.drawOverlay(x, y, crop.x(), crop.width(), crop.y(), crop.height(), cx, cy, rcx, rcy, deg, scale,
                         QColor(transparent), src);
        const QImage want = overlayReference(QSize(32, 24), x, y, crop.x(), crop.width(), crop.y(), crop.height(), cx,
                                             cy, rcx, rcy, deg, scale, transparent, src);
        int placed = 0;
        for (int r = 0; r < 24; ++r) {
            for (int q = 0; q < 32; ++q) {
                // The alpha is compared as well, so a cell left out by the reference must be fully
                // transparent in the overlay.
                QCOMPARE(edit.overlayPixel(q, r).rgba(), want.pixel(q, r));
                placed += qAlpha(want.pixel(q, r)) != 0;
            }
        }
        // Guards against a row in which nothing lands on the canvas, where two empty pictures
        // would agree without testing anything.
        QVERIFY(placed > 0);
    }

    void overlayDirectionAndZeroScale()
    {
        QImage src(3, 1, QImage::Format_ARGB32);
        src.setPixel(0, 0, qRgb(255, 0, 0));
        src.setPixel(1, 0, qRgb(0, 255, 0));
        src.setPixel(2, 0, qRgb(0, 0, 255));
        DisplayEdit edit;
        edit.setImageSize(10, 10);
        // At 90 degrees the picture's rightward direction points up.
        edit.drawOverlay(5, 5, 0, 512, 0, 512, 0, 0, 0, 0, 90, 1, QColor(1, 1, 1), src);
        QCOMPARE(edit.overlayPixel(5, 5), QColor(255, 0, 0));
        QCOMPARE(edit.overlayPixel(5, 4), QColor(0, 255, 0));
        QCOMPARE(edit.overlayPixel(5, 3), QColor(0, 0, 255));
        // The overlay is not cleared first, and a scale of 0 places nothing.
        auto shown = [&edit]() {
            QList<QRgb> cells;
            for (int r = 0; r < 10; ++r) {
                for (int q = 0; q < 10; ++q) {
                    cells << edit.overlayPixel(q, r).rgba();
                }
            }
            return cells;
        };
        const QList<QRgb> before = shown();
        edit.drawOverlay(0, 0, 0, 512, 0, 512, 0, 0, 0, 0, 0, 0, QColor(1, 1, 1), src);
        QCOMPARE(shown(), before);
    }

    void previewLetterbox_data()
    {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QRect>("target");
        // The 20 x 10 picture grows five times to 100 x 50. Of the 3 rows left over, 3 / 2 = 1
        // goes above it and the other 2 below.
        QTest::newRow("wide, odd difference") << QSize(100, 53) << QRect(0, 1, 100, 50);
        QTest::newRow("wide, even difference") << QSize(100, 54) << QRect(0, 2, 100, 50);
        // Here the height decides: four times the size gives 80 x 40, and of the 23 columns left
        // over 11 go to the left.
        QTest::newRow("tall") << QSize(103, 40) << QRect(11, 0, 80, 40);
    }

    void previewLetterbox()
    {
        QFETCH(QSize, widget);
        QFETCH(QRect, target);
        ImageWidgetDisp view;
        view.resize(widget);
        QPixmap px(20, 10);
        px.fill(QColor(255, 0, 0));
        view.setPixmap(px);
        const QImage shot = view.grab().toImage();
        for (int y = 0; y < widget.height(); ++y) {
            // The two edge columns and the middle one are enough: in the wide rows all three lie
            // inside and y decides, in the tall row only the middle one shows the picture.
            for (int x : {0, widget.width() / 2, widget.width() - 1}) {
                const bool inside = target.contains(x, y);
                QCOMPARE(shot.pixel(x, y), inside ? qRgb(255, 0, 0) : qRgb(0, 0, 0));
            }
        }
    }
};

// Includes the moc output of the class declared above, without which its slots could not be run as
// tests.
QTEST_MAIN(TstDisplayEdit)
#include "tst_displayedit.moc"
