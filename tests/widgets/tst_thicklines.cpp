/*
 * Checks how plot lines are drawn at a set width, from the stored setting down to the inked
 * pixels. Some tests call ThickLines directly, with a painter on an image or on a RecordingDevice
 * that keeps the primitives it receives; render() and inkRows() reduce an image to the rows inked
 * in one column. Others work through DeferredPlot, which reads "plot_line_width" at a replot, so
 * they write the setting, replot and count dark rows. PlotEnvelope is compared with the same
 * series drawn from all its samples. The settings live in a temporary folder, and the width is
 * removed before each test function.
 */
#include "deferredplot.h"
#include "plotenvelope.h"
#include "thickcurve.h"
#include "thickgraph.h"
#include "thicklines.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtTest/QtTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QStackedWidget>

#include <cmath>
#include <memory>

namespace {

// A paint device that records the lines and polylines drawn on it, as a
// vector output (PDF) would receive them.
class RecordingEngine : public QPaintEngine
{
public:
    QList<QLineF> lines;
    QList<QRect> rects;
    int polylines = 0;

    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawLines(const QLineF *l, int count) override
    {
        for (int i = 0; i < count; ++i) {
            lines.append(l[i]);
        }
    }
    // QPainter has integer and fractional lines; both are stored as QLineF so that a test reads
    // one list.
    void drawLines(const QLine *l, int count) override
    {
        for (int i = 0; i < count; ++i) {
            lines.append(QLineF(l[i]));
        }
    }
    // The column bars of a dense line arrive here as whole-pixel rectangles.
    void drawRects(const QRect *r, int count) override
    {
        for (int i = 0; i < count; ++i) {
            rects.append(r[i]);
        }
    }
    // QPainter passes polylines to this function too, with a mode of their own. The call is
    // counted and not its points, so one long line counts as 1.
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { ++polylines; }
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override { ++polylines; }
    Type type() const override { return QPaintEngine::User; }
};

class RecordingDevice : public QPaintDevice
{
public:
    RecordingEngine engine;
    // Qt declares this function const but wants a modifiable engine. As the engine is a member,
    // its records can still be read after the painter has ended.
    QPaintEngine *paintEngine() const override { return const_cast<RecordingEngine *>(&engine); }

protected:
    // QPainter asks for these when it begins. The device claims 100 by 100 units at 72 dpi and a
    // pixel ratio of 1.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 100;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDevicePixelRatio:
            return 1;
        // Qt carries the ratio in this metric as an integer multiplied by a fixed scale, so a
        // ratio of 1 is the scale itself.
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return 100;
        }
    }
};

// The rows of column x that are not white.
QList<int> inkRows(const QImage &img, int x)
{
    // Rows are collected from top to bottom, so first() and last() are the upper and lower edge of
    // the ink.
    QList<int> rows;
    for (int y = 0; y < img.height(); ++y) {
        if (img.pixel(x, y) != qRgb(255, 255, 255)) {
            rows.append(y);
        }
    }
    return rows;
}

// Draws one line on a white picture of 40 by 40 pixels without smoothing, so that a row is either
// inked or not. A negative width stands for the default drawing with the painter's own pen.
QImage render(const QVector<QPointF> &points, float width)
{
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QCPPainter painter(&img);
    painter.setAntialiasing(false);
    painter.setPen(QPen(Qt::black, 1));
    ThickLines::draw(&painter, points, width, 1.2f);
    // The painter has to let go of the image before the image is returned.
    painter.end();
    return img;
}

}

class TstThickLines : public QObject
{
    Q_OBJECT

private:
    // Held for the whole run; destroying it removes the folder with the settings.
    std::unique_ptr<QTemporaryDir> mSettingsDir;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A QSettings made without arguments, as in these tests, finds its store by these two
        // names.
        QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
        QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool"));
        mSettingsDir = std::make_unique<QTemporaryDir>();
        // Set before the first QSettings is made, because the path affects objects made
        // afterwards.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettingsDir->path());
    }

    // Runs before each test function and each data row, so a width stored by one cannot reach the
    // next.
    void init() { QSettings().remove(QStringLiteral("plot_line_width")); }

    void offsets_data()
    {
        QTest::addColumn<float>("width");
        QTest::addColumn<QList<float>>("expected");
        // An empty list means that no copies are drawn and the line stays a single polyline.
        QTest::newRow("1.5 polyline") << 1.5f << QList<float>{};
        // The expected lists start at -(width - 1) / 2 and go up in steps of 1 while they are
        // below width / 2: for 1.6 that is -0.3 and 0.7.
        QTest::newRow("1.6") << 1.6f << QList<float>{-0.3f, 0.7f};
        QTest::newRow("2") << 2.0f << QList<float>{-0.5f, 0.5f};
        // Here the start is -0.75 and then 0.25; the next step, 1.25, is not below 2.5 / 2 and is
        // left out, so the band has two copies.
        QTest::newRow("2.5") << 2.5f << QList<float>{-0.75f, 0.25f};
        QTest::newRow("3") << 3.0f << QList<float>{-1.0f, 0.0f, 1.0f};
        QTest::newRow("4") << 4.0f << QList<float>{-1.5f, -0.5f, 0.5f, 1.5f};
        // NaN is no usable width and must end up with the polyline, not with an endless or odd
        // list.
        QTest::newRow("NaN polyline") << float(NAN) << QList<float>{};
    }
    void offsets()
    {
        QFETCH(float, width);
        QFETCH(QList<float>, expected);
        const QList<float> got = ThickLines::offsets(width);
        // Comparing the sizes first keeps the index below inside both lists.
        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            QVERIFY2(std::fabs(got[i] - expected[i]) < 1e-5f, qPrintable(QString::number(got[i])));
        }
    }

    void tenAndHugeWidths()
    {
        const QList<float> ten = ThickLines::offsets(10.0f);
        // Ten copies one pixel apart, centred on the line, run from -4.5 to 4.5.
        QCOMPARE(ten.size(), 10);
        QCOMPARE(ten.first(), -4.5f);
        QCOMPARE(ten.last(), 4.5f);
        // A hand-edited settings file cannot make the drawing loop forever.
        QVERIFY(ThickLines::offsets(1e12f).size() <= 64);
        QVERIFY(ThickLines::offsets(INFINITY).size() <= 64);
    }

    void settingChoosesPath()
    {
        // The three cases give three results: no setting is -1, a text that is no number is 0, and
        // a number is taken as it is.
        QCOMPARE(ThickLines::settingWidth(), -1.0f);
        QSettings().setValue(QStringLiteral("plot_line_width"), QStringLiteral("wide"));
        QCOMPARE(ThickLines::settingWidth(), 0.0f);
        QSettings().setValue(QStringLiteral("plot_line_width"), 3.0);
        QCOMPARE(ThickLines::settingWidth(), 3.0f);
    }

    void horizontalRows()
    {
        const QVector<QPointF> line{{5, 20}, {35, 20}};
        // Width 3 gives the offsets -1, 0 and 1, hence the rows around 20. The default and 1.5 are
        // drawn once and ink a single row.
        QCOMPARE(inkRows(render(line, 3.0f), 20), (QList<int>{19, 20, 21}));
        QCOMPARE(inkRows(render(line, -1.0f), 20), (QList<int>{20}));
        QCOMPARE(inkRows(render(line, 1.5f), 20), (QList<int>{20}));
    }

    void nanLeavesGap()
    {
        const qreal nan = std::nan("");
        // The NaN point breaks both segments that touch it, so columns 16 and 24 stay white, while
        // the segments before 12 and after 28 remain.
        const QVector<QPointF> line{{2, 20}, {12, 20}, {20, nan}, {28, 20}, {38, 20}};
        // Run for the copies and for the polyline, as both paths have to leave the same gap.
        for (float w : {3.0f, -1.0f}) {
            const QImage img = render(line, w);
            QVERIFY(!inkRows(img, 6).isEmpty());
            QVERIFY(inkRows(img, 16).isEmpty());
            QVERIFY(inkRows(img, 24).isEmpty());
            QVERIFY(!inkRows(img, 33).isEmpty());
        }
        // Equal points and infinite values draw nothing on the thick path.
        const QVector<QPointF> odd{{5, 10}, {5, 10}, {15, qInf()}, {25, 30}};
        // Column 20 lies between the infinite point at 15 and the last one at 25, where a segment
        // would show if one were drawn.
        QVERIFY(inkRows(render(odd, 3.0f), 20).isEmpty());
    }

    void vectorCopiesKeepFractions()
    {
        RecordingDevice dev;
        QCPPainter painter(&dev);
        painter.setAntialiasing(false);
        // A vector output can place a line between pixels, so here the copies keep their exact
        // offsets.
        painter.setMode(QCPPainter::pmVectorized);
        painter.setPen(QPen(Qt::black, 1));
        ThickLines::draw(&painter, {{0, 0}, {10, 0}}, 3.0f, 1.2f);
        painter.end();
        QCOMPARE(dev.engine.lines.size(), 3);
        QCOMPARE(dev.engine.polylines, 0);
        // The outer copies are moved by their offset divided by the last argument of draw(): -1 /
        // 1.2 is about -0.833, and the third one lies as far on the other side. The middle copy
        // stays at 0.
        QVERIFY(std::fabs(dev.engine.lines[0].y1() + 1.0 / 1.2) < 1e-4);
        QCOMPARE(dev.engine.lines[1].y1(), 0.0);
        QVERIFY(std::fabs(dev.engine.lines[2].y2() - 1.0 / 1.2) < 1e-4);
    }

    // A line that crosses each pixel column up and down many times is drawn
    // as one bar per column over its reach there; any other line, a dashed
    // one or one that turns back, stays a polyline.
    void denseLineDrawnByColumns_data()
    {
        QTest::addColumn<QVector<QPointF>>("points");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("bars");
        QVector<QPointF> zigzag;
        QVector<QPointF> smooth;
        // Ten points fall into each pixel column. The zig-zag jumps about 40 pixels between
        // neighbours, while the smooth line has the same density but hardly moves up or down.
        for (int i = 0; i < 400; ++i) {
            zigzag << QPointF(10.0 + i * 0.1, i % 2 ? 20.25 : 60.75);
            smooth << QPointF(10.0 + i * 0.1, 40.0 + 2.0 * std::sin(i / 100.0));
        }
        QVector<QPointF> back = zigzag;
        // The x values have risen to 49.9; this last point jumps back to 12, so the columns are no
        // longer met in order.
        back << QPointF(12.0, 30.0);
        QTest::newRow("zig-zag") << zigzag << int(Qt::SolidLine) << true;
        QTest::newRow("dashed") << zigzag << int(Qt::DashLine) << false;
        QTest::newRow("smooth") << smooth << int(Qt::SolidLine) << false;
        QTest::newRow("turning back") << back << int(Qt::SolidLine) << false;
    }

    void denseLineDrawnByColumns()
    {
        QFETCH(QVector<QPointF>, points);
        QFETCH(int, style);
        QFETCH(bool, bars);
        RecordingDevice dev;
        QCPPainter painter(&dev);
        painter.setAntialiasing(true);
        // The width 0 makes a cosmetic pen, one pixel wide whatever the painter's scale.
        painter.setPen(QPen(QBrush(Qt::black), 0, Qt::PenStyle(style)));
        ThickLines::draw(&painter, points, -1.0f, 1.2f);
        painter.end();
        // Bars replace the polyline altogether, so exactly one of the two forms is recorded.
        QCOMPARE(dev.engine.polylines, bars ? 0 : 1);
        if (!bars) {
            QVERIFY(dev.engine.rects.isEmpty());
            return;
        }
        // Columns 10 to 49, each over rows 20 to 60.
        QCOMPARE(dev.engine.rects.size(), 40);
        for (int c = 0; c < 40; ++c) {
            // The line swings between 20.25 and 60.75, which lie in rows 20 and 60; both ends
            // count, so a bar is 41 rows high.
            QCOMPARE(dev.engine.rects[c], QRect(10 + c, 20, 1, 41));
        }
        // Drawn on a picture, the band is the one the polyline inks.
        const QImage img = render(points, -1.0f);
        // The picture is 40 rows high, so the band that would reach row 60 ends at the last row,
        // 39.
        for (int x : {10, 25, 39}) {
            QCOMPARE(inkRows(img, x).first(), 20);
            QCOMPARE(inkRows(img, x).last(), 39);
        }
    }

    // On a picture a dense line is laid on from a scratch picture; the ink
    // must be exactly the bars' rectangles filled one by one, inside the
    // clip, for a band that wanders from column to column, and a second
    // line must carry nothing of the first.
    void denseBandsMatchTheirBars_data()
    {
        QTest::addColumn<QRect>("clip");
        QTest::addColumn<bool>("smooth");
        QTest::addColumn<double>("ratio");
        // A null rectangle means that no clip is set.
        QTest::newRow("whole picture") << QRect() << false << 1.0;
        // A smoothing plot painter is moved by half a pixel.
        QTest::newRow("smoothing") << QRect() << true << 1.0;
        // The clip starts inside both lines, so bars are cut at its edges and not just dropped as
        // a whole.
        QTest::newRow("clipped") << QRect(30, 15, 100, 60) << true << 1.0;
        QTest::newRow("high density screen") << QRect() << true << 2.0;
    }

    void denseBandsMatchTheirBars()
    {
        QFETCH(QRect, clip);
        QFETCH(bool, smooth);
        QFETCH(double, ratio);
        // Both lines have 20 points per pixel column and a saw-tooth on top of a slow wave, so the
        // bars change height and place from column to column. The second one is shifted by 20
        // pixels and overlaps the first, where leftovers would show.
        QList<QVector<QPointF>> lines(2);
        for (int i = 0; i < 3000; ++i) {
            const double x = 5.0 + i * 0.05;
            lines[0] << QPointF(x, 50.0 + 30.0 * std::sin(i / 40.0) + (i % 7) * 3.0);
            lines[1] << QPointF(x + 20.0, 60.25 + 35.0 * std::cos(i / 25.0) + (i % 5) * 2.0);
        }
        const QList<QColor> colors = {QColor(200, 52, 52), QColor(77, 127, 196)};
        // The image holds ratio times as many pixels in each direction, while drawing coordinates
        // stay at 200 by 120. The same points therefore serve both ratios.
        const auto canvas = [ratio] {
            QImage img(int(200 * ratio), int(120 * ratio), QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(ratio);
            img.fill(Qt::white);
            return img;
        };
        const auto begin = [&clip, smooth](QCPPainter &painter) {
            painter.setAntialiasing(smooth);
            if (!clip.isNull()) {
                painter.setClipRect(clip);
            }
        };
        QImage drawn = canvas();
        QImage expected = canvas();
        QCPPainter painter(&drawn);
        QCPPainter reference(&expected);
        begin(painter);
        // Both painters start alike. Smoothing is then switched off through the plain render hint:
        // setAntialiasing(false) of QCPPainter would also undo its half-pixel shift, and the
        // reference bars would land elsewhere.
        begin(reference);
        // The bars are filled without smoothing whatever the line asks.
        reference.setRenderHint(QPainter::Antialiasing, false);
        for (int l = 0; l < 2; ++l) {
            // A fresh device for each line, so that its rectangles belong to this line alone.
            RecordingDevice dev;
            QCPPainter recorder(&dev);
            recorder.setPen(QPen(colors[l], 0));
            ThickLines::draw(&recorder, lines[l], -1.0f, 1.2f);
            recorder.end();
            // Proves that the line took the path with bars; with none recorded, the reference
            // would stay blank.
            QVERIFY(dev.engine.rects.size() > 100);
            painter.setPen(QPen(colors[l], 0));
            ThickLines::draw(&painter, lines[l], -1.0f, 1.2f);
            // Without a pen the rectangles are filled exactly; an outline would widen them.
            reference.setPen(Qt::NoPen);
            reference.setBrush(colors[l]);
            reference.drawRects(dev.engine.rects);
        }
        // Both painters end before the images are compared, so that neither is still being drawn
        // on.
        painter.end();
        reference.end();
        QCOMPARE(drawn, expected);
    }

    // Every graph and curve the plot makes goes through the thick drawing.
    void plotMakesThickPlottables()
    {
        DeferredPlot plot;
        plot.resize(200, 100);
        // The cast gives null for a plain graph, so this tests the class actually made and not
        // just that something was added.
        QVERIFY(qobject_cast<ThickGraph *>(plot.addGraph()));
        // The overload with chosen axes must give the same class.
        QVERIFY(qobject_cast<ThickGraph *>(plot.addGraph(plot.xAxis, plot.yAxis2)));
        QVERIFY(qobject_cast<ThickCurve *>(plot.addCurve()));
        QCOMPARE(plot.graphCount(), 2);
        // Two graphs and one curve: each is registered once, and the curve does not count as a
        // graph.
        QCOMPARE(plot.plottableCount(), 3);
    }

    void plotDrawsWithSetting()
    {
        DeferredPlot plot;
        plot.resize(200, 100);
        // With smoothing off a line covers whole rows, so counting dark pixels gives its exact
        // thickness.
        plot.setAntialiasedElements(QCP::aeNone);
        plot.setNotAntialiasedElements(QCP::aeAll);
        // Axes drawn across the measured column would be counted as part of the line.
        for (QCPAxis *a : plot.axisRect()->axes()) {
            a->setVisible(false);
        }
        // Automatic margins have to be off first, otherwise the layout would replace the zero
        // margins set next.
        plot.axisRect()->setAutoMargins(QCP::msNone);
        plot.axisRect()->setMargins(QMargins(0, 0, 0, 0));
        plot.xAxis->setRange(0, 10);
        plot.yAxis->setRange(0, 10);
        QCPGraph *g = plot.addGraph();
        g->setPen(QPen(Qt::black));
        g->setData({0, 10}, {5, 5});
        // Replots and counts the dark rows in column 100, halfway across. The threshold of 128
        // leaves the light grid out.
        auto count = [&]() {
            plot.replot();
            const QImage img = plot.toPixmap(200, 100, 1.0).toImage();
            int rows = 0;
            for (int y = 0; y < img.height(); ++y) {
                rows += qGray(img.pixel(100, y)) < 128 ? 1 : 0;
            }
            return rows;
        };
        // One row by default; after the setting is written, the next replot draws three.
        QCOMPARE(count(), 1);
        QSettings().setValue(QStringLiteral("plot_line_width"), 3.0);
        QCOMPARE(count(), 3);
    }

    // The width is read once per replot for all graphs, through replot's own
    // buffers as well as a painter: a change shows on every graph at the next
    // replot, and going back to the default does too.
    void replotPicksUpWidthChange()
    {
        DeferredPlot plot;
        plot.resize(200, 100);
        plot.setAntialiasedElements(QCP::aeNone);
        plot.setNotAntialiasedElements(QCP::aeAll);
        for (QCPAxis *a : plot.axisRect()->axes()) {
            a->setVisible(false);
        }
        plot.axisRect()->setAutoMargins(QCP::msNone);
        plot.axisRect()->setMargins(QMargins(0, 0, 0, 0));
        plot.xAxis->setRange(0, 10);
        plot.yAxis->setRange(0, 10);
        // Two lines far enough apart not to touch at width 3, so the rows add up: 2 by default and
        // 6 when thick.
        for (double y : {3.0, 7.0}) {
            QCPGraph *g = plot.addGraph();
            g->setPen(QPen(Qt::black));
            g->setData({0, 10}, {y, y});
        }
        auto darkRows = [&]() {
            // Refreshing at once means that the grab below does not depend on a queued repaint.
            plot.replot(QCustomPlot::rpImmediateRefresh);
            const QImage img = plot.grab().toImage();
            int rows = 0;
            for (int y = 0; y < img.height(); ++y) {
                // The middle is taken from the image itself, as a grab has the screen's pixel
                // ratio and may be wider than the plot.
                rows += qGray(img.pixel(img.width() / 2, y)) < 128 ? 1 : 0;
            }
            return rows;
        };
        QCOMPARE(darkRows(), 2);
        QSettings().setValue(QStringLiteral("plot_line_width"), 3.0);
        QCOMPARE(plot.lineWidth(), -1.0f); // nothing read until the replot
        QCOMPARE(darkRows(), 6);
        QCOMPARE(plot.lineWidth(), 3.0f);
        // Removing the setting has to bring back the default, not keep the width read last.
        QSettings().remove(QStringLiteral("plot_line_width"));
        QCOMPARE(darkRows(), 2);
    }

    // A plot on a page the window does not show keeps no buffers when a grab
    // of the window lays every page out; shown, it draws before its first
    // paint.
    void hiddenPagePlotDrawsWhenShown()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *stack = new QStackedWidget(&window);
        layout->addWidget(stack);
        // An empty first page is the current one, so the plot on the second page starts out
        // hidden.
        stack->addWidget(new QWidget(stack));
        auto *plot = new DeferredPlot(stack);
        stack->addWidget(plot);
        plot->setNotAntialiasedElements(QCP::aeAll);
        for (QCPAxis *a : plot->axisRect()->axes()) {
            a->setVisible(false);
        }
        plot->axisRect()->setAutoMargins(QCP::msNone);
        plot->axisRect()->setMargins(QMargins(0, 0, 0, 0));
        plot->xAxis->setRange(0, 10);
        plot->yAxis->setRange(0, 10);
        QCPGraph *g = plot->addGraph();
        g->setPen(QPen(Qt::black));
        g->setData({0, 10}, {5, 5});
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(400, 300);
        // Resizing and grabbing the window makes the hidden page go through a layout too, which is
        // the situation under test.
        window.grab();
        QVERIFY(!plot->isVisible());
        // The redraw is noted as owed and not carried out while the page is hidden.
        QVERIFY(plot->redrawPending());

        stack->setCurrentWidget(plot);
        // No event loop runs between the two lines, so the owed redraw has to happen while the
        // page is being shown.
        QVERIFY(!plot->redrawPending());
        // The plot must have taken over the size that the page received from the layout.
        QCOMPARE(plot->viewport(), plot->rect());
        const QImage img = plot->grab().toImage();
        int dark = 0;
        for (int y = 0; y < img.height(); ++y) {
            dark += qGray(img.pixel(img.width() / 2, y)) < 128 ? 1 : 0;
        }
        QCOMPARE(dark, 1);
    }

    // A long series through an envelope draws the same shape as every
    // sample does: each pixel column reaches as high and as low, whole and
    // zoomed in, from far fewer points.
    void envelopeDrawsTheSameShape_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        // 50000 samples 0.04 apart fill the keys from 0 to just under 2000.
        QTest::newRow("whole") << 0.0 << 2000.0;
        // A window of 60 holds about 1500 samples, some four for each pixel of the plot's width.
        QTest::newRow("zoomed") << 700.0 << 760.0;
        // Half of this range lies behind the last sample, so the drawing has to stop inside the
        // plot.
        QTest::newRow("edge") << 1990.0 << 2010.0;
    }

    void envelopeDrawsTheSameShape()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QList<double> keys;
        QList<double> values;
        for (int i = 0; i < 50000; ++i) {
            keys << i * 0.04;
            // Single samples stick out upwards and downwards from a slow wave. Plain thinning
            // would lose many of them, whereas the envelope has to keep each column's extremes.
            values << std::sin(i / 50.0) * 10.0 + (i % 997 == 0 ? 40.0 : 0.0) - (i % 1499 == 0 ? 30.0 : 0.0);
        }
        // Draws the series in a new plot, either through the envelope or from the samples
        // themselves, and returns the highest and lowest dark row of each column, or -1 twice for
        // a blank one. The number of points held by the graph goes to the pointer.
        const auto ink = [&](bool envelope, qsizetype *points) {
            DeferredPlot plot;
            plot.resize(400, 200);
            QCPGraph *graph = plot.addGraph();
            graph->setPen(QPen(Qt::black, 0));
            // Every sample drawn as it is, the reference's and the envelope's.
            graph->setAdaptiveSampling(false);
            plot.xAxis->setRange(from, to);
            plot.yAxis->setRange(-40, 50);
            // The envelope reads the width of a plot that has been laid out.
            plot.replot();
            // Declared outside the branch so that it lives until the picture is taken, and after
            // the plot so that it is destroyed before the graph it works on.
            std::unique_ptr<PlotEnvelope> env;
            if (envelope) {
                // The last argument divides the values, which is why the reference below halves
                // them itself. The lists are passed by address and have to outlive the envelope.
                env = std::make_unique<PlotEnvelope>(graph, &keys, &values, 2.0);
                env->refresh();
            } else {
                QList<double> halves = values;
                for (double &v : halves) {
                    v /= 2.0;
                }
                // The last argument tells the graph that the keys are already sorted.
                graph->setData(keys, halves, true);
            }
            *points = graph->dataCount();
            const QImage image = plot.toPixmap(400, 200).toImage();
            const QRect r = plot.axisRect()->rect();
            QList<QPair<int, int>> columns;
            // The outermost columns and rows are left out, so that the frame of the axes is not
            // taken for the line.
            for (int x = r.left() + 1; x < r.right(); ++x) {
                int top = -1;
                int bottom = -1;
                for (int y = r.top() + 1; y < r.bottom(); ++y) {
                    // The line's antialiased edge counts; the grid's light grey does not.
                    if (qGray(image.pixel(x, y)) < 160) {
                        // Rows are visited from top to bottom, so the first dark one stays as top
                        // and the last one remains as bottom.
                        top = top < 0 ? y : top;
                        bottom = y;
                    }
                }
                columns.append({top, bottom});
            }
            return columns;
        };
        qsizetype allPoints = 0;
        qsizetype fewPoints = 0;
        const auto all = ink(false, &allPoints);
        const auto few = ink(true, &fewPoints);
        QCOMPARE(all.size(), few.size());
        int inked = 0;
        // A run is one to two pixels wide, so it may straddle three columns:
        // what either draws in a column lies within what the other draws over
        // it and the two columns on each side.
        const auto reach = [](const QList<QPair<int, int>> &cols, int c) {
            int top = -1;
            int bottom = -1;
            // Cuts the five columns at the ends of the list and passes over blank ones; if none of
            // them has ink, the result is -1 twice.
            for (int k = std::max(0, c - 2); k <= std::min(int(cols.size()) - 1, c + 2); ++k) {
                if (cols[k].first >= 0) {
                    top = top < 0 ? cols[k].first : std::min(top, cols[k].first);
                    bottom = std::max(bottom, cols[k].second);
                }
            }
            return QPair<int, int>(top, bottom);
        };
        // A blank column fits anywhere. Otherwise there must be ink around it, and each end may go
        // beyond that by one row, which allows for rounding.
        const auto inside = [](QPair<int, int> drawn, QPair<int, int> around) {
            return drawn.first < 0
                || (around.first >= 0 && drawn.first >= around.first - 1 && drawn.second <= around.second + 1);
        };
        for (int c = 0; c < all.size(); ++c) {
            // Both directions are needed: the first finds ink the envelope invented, the second a
            // peak it lost.
            QVERIFY2(inside(few[c], reach(all, c)) && inside(all[c], reach(few, c)),
                     qPrintable(QStringLiteral("column %1: %2-%3 against %4-%5")
                                    .arg(c)
                                    .arg(all[c].first)
                                    .arg(all[c].second)
                                    .arg(few[c].first)
                                    .arg(few[c].second)));
            inked += all[c].first >= 0 ? 1 : 0;
        }
        QVERIFY(inked > 0);
        // The bound depends on the 400 pixels of width and not on the series: 1616 points at most
        // in place of 50000.
        QVERIFY(fewPoints <= 4 * 400 + 16);
        QVERIFY(fewPoints < allPoints || allPoints <= 4 * 400);
    }

    // The envelope draws what its source holds at each refresh: grown,
    // cleared (a new run) or cut shorter.
    void envelopeFollowsItsSource()
    {
        DeferredPlot plot;
        plot.resize(400, 200);
        QCPGraph *graph = plot.addGraph();
        plot.xAxis->setRange(0, 100);
        plot.replot();
        QList<double> keys;
        QList<double> values;
        // Takes the addresses of the two lists, so later changes to them are seen at the next
        // refresh().
        PlotEnvelope envelope(graph, &keys, &values, 1.0);
        envelope.refresh();
        QCOMPARE(graph->dataCount(), 0);
        for (int i = 0; i < 10; ++i) {
            keys << i;
            values << i * 2.0;
        }
        envelope.refresh();
        // Ten samples are few for this width and come through one by one; with a divisor of 1 the
        // last value stays 9 * 2 = 18.
        QCOMPARE(graph->dataCount(), 10);
        QCOMPARE(graph->data()->at(9)->value, 18.0);
        keys.clear();
        values.clear();
        // An emptied source has to clear the graph as well, or the old run would stay on screen.
        envelope.refresh();
        QCOMPARE(graph->dataCount(), 0);
        // Assigning replaces the contents but not the list objects, so the envelope's pointers
        // stay valid.
        keys = {1, 2, 3};
        values = {5, 6, 7};
        envelope.refresh();
        QCOMPARE(graph->dataCount(), 3);
        // The values are those of the new run, with nothing left over from the ten samples before.
        QCOMPARE(graph->data()->at(0)->value, 5.0);
    }
};

QTEST_MAIN(TstThickLines)
#include "tst_thicklines.moc"
