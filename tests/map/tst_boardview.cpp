/*
 * Checks the two ways of drawing the tilted board, BoardViewPainter and BoardViewGl, through the
 * images they render. The painter is tested on chosen pixels and needs no visible window; the
 * OpenGL view is then measured against the painter with the same size, background and angles.
 * Angles go in as degrees, so the ones written in radians are converted first. Pictures are also
 * saved to FW_ARTIFACT_DIR for a look by eye.
 */
#include "boardmodel.h"
#include "boardviewgl.h"
#include "boardviewpainter.h"

#include <QtGui/QGuiApplication>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <cmath>

namespace {

constexpr double kRadToDeg = 180.0 / 3.141592653589793;

// Averages the absolute difference over red, green and blue of every pixel, on a scale of 0 to
// 255: images that differ by 30 in one channel everywhere give 10. Both must have the same size,
// since the loops run over the first and read the second at the same place. Empty images give 0/0,
// which is NaN and fails a "less than" check.
double meanChannelDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); row++) {
        for (int col = 0; col < x.width(); col++) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

// The tolerance holds for each channel by itself and includes the limit, so 0 asks for the exact
// colour. Alpha is not compared.
bool near(const QColor &c, const QColor &expected, int tolerance)
{
    return std::abs(c.red() - expected.red()) <= tolerance && std::abs(c.green() - expected.green()) <= tolerance
        && std::abs(c.blue() - expected.blue()) <= tolerance;
}

}

class TstBoardView : public QObject
{
    Q_OBJECT

private slots:
    void fieldOfView_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("fov");
        QTest::newRow("wide") << 400 << 200 << 30.0;
        QTest::newRow("square") << 300 << 300 << 30.0;
        // In a window taller than wide the angle grows with height over width: 30 * 400 / 200 =
        // 60. Otherwise it stays at 30, also for a height of 0.
        QTest::newRow("tall") << 200 << 400 << 60.0;
        QTest::newRow("no height") << 200 << 0 << 30.0;
    }

    void fieldOfView()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, fov);
        QCOMPARE(BoardModel::verticalFieldOfView(w, h), fov);
    }

    // Level, the camera looks at the grey edge of the board; tilted towards
    // the camera the board's picture shows; a quaternion of no turn draws
    // what zero angles draw.
    void painterView()
    {
        BoardViewPainter view;
        view.resize(400, 300);
        view.setBackgroundColor(1, 1, 1, 1);
        const QImage level = view.renderImage();
        QVERIFY(near(level.pixelColor(200, 150), QColor(128, 128, 128), 3));
        QVERIFY(near(level.pixelColor(200, 20), Qt::white, 0));

        // The real part comes first, so 1, 0, 0, 0 is the quaternion of no turn.
        view.setQuaternion(1, 0, 0, 0);
        QCOMPARE(view.renderImage(), level);

        view.setRollPitchYaw(0, 60, 0);
        const QImage tilted = view.renderImage();
        // The green of the board's picture (20, 90, 40) around the centre.
        int green = 0;
        // Takes 20 samples along the middle row, of which at least 6 must be green. Green is
        // judged against the other channels: (20, 90, 40) passes, while the grey edge and the
        // white background, with three equal channels, do not.
        for (int x = 150; x < 250; x += 5) {
            const QColor c = tilted.pixelColor(x, 150);
            green += (c.green() > c.red() + 30 && c.green() > c.blue() + 20) ? 1 : 0;
        }
        QVERIFY2(green > 5, qPrintable(QString::number(green)));
        QCOMPARE(view.pitch(), 60.0);

        view.setRollPitchYaw(0.1 * kRadToDeg, 0.75 * kRadToDeg, 0.4 * kRadToDeg);
        // Saving does not create missing directories and would return false.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        QVERIFY(view.renderImage().save(QStringLiteral(FW_ARTIFACT_DIR "/boardview-painter.png")));
    }

    // Where OpenGL runs (under a virtual X server), the OpenGL view and the
    // painter draw the same picture.
    void openGlMatchesPainter()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            // On another platform the view has to report itself as not available before the rest
            // is skipped.
            QVERIFY(!BoardViewGl::available());
            QSKIP("OpenGL runs only on a window system (the suite's xvfb run)");
        }
        QVERIFY(BoardViewGl::available());
        const double roll = 0.1 * kRadToDeg;
        const double pitch = 0.75 * kRadToDeg;
        const double yaw = 0.4 * kRadToDeg;
        BoardViewGl gl;
        gl.resize(400, 300);
        gl.setBackgroundColor(0.2, 0.3, 0.4, 1.0);
        gl.setRollPitchYaw(roll, pitch, yaw);
        gl.show();
        // The window has to be on screen before its image is taken.
        QVERIFY(QTest::qWaitForWindowExposed(&gl));
        BoardViewPainter painter;
        painter.resize(400, 300);
        painter.setBackgroundColor(0.2, 0.3, 0.4, 1.0);
        painter.setRollPitchYaw(roll, pitch, yaw);
        const QImage a = gl.renderImage();
        const QImage b = painter.renderImage();
        QCOMPARE(a.size(), QSize(400, 300));
        const QString dir = QStringLiteral(FW_ARTIFACT_DIR);
        QDir().mkpath(dir);
        // Saved before the comparison, so both pictures are there to look at when it fails.
        a.save(dir + "/boardview-gl-xvfb.png");
        b.save(dir + "/boardview-painter-xvfb.png");
        const double diff = meanChannelDifference(a, b);
        // An average of 3 out of 255 leaves room for edge pixels that the two renderers shade
        // differently.
        QVERIFY2(diff < 3.0, qPrintable(QString::number(diff)));
    }
};

QTEST_MAIN(TstBoardView)
#include "tst_boardview.moc"
