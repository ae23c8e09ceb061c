/*
 * Checks two value-bar widgets in two ways: by reading single pixels of their rendered output and
 * by counting their paint events. The pixel tests are table-driven: Qt Test runs each `_data` slot
 * first, then calls the slot of the same base name once per row. The repaint test needs a shown
 * window and a running event loop, so it waits on the widget's own timer and then drains queued
 * work before it trusts a count.
 */
#include "displaybar.h"
#include "displaypercentage.h"
#include "themecolors.h"

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <limits>

// The widget's own timer has run once more; false when it did not.
static bool nextTick(const QObject *owner)
{
    // Only direct children are searched, so the widget must be the immediate parent of its timer;
    // with several, the first one found is used.
    const QList<QTimer *> timers = owner->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    if (timers.isEmpty()) {
        return false;
    }
    // A stopped timer never emits, so the wait then ends in false after 20 seconds.
    QSignalSpy ran(timers.first(), &QTimer::timeout);
    return ran.wait(20000);
}

// What was queued before now (a repaint, a zero timer) has run.
static bool queuedWorkRan()
{
    // As the timer's context object, this cancels the callback when the function returns, so a
    // late call cannot write to the dead local flag.
    QObject context;
    bool ran = false;
    QTimer::singleShot(0, &context, [&ran]() { ran = true; });
    return QTest::qWaitFor([&ran]() { return ran; }, 20000);
}

namespace {

QColor theme(const char *name)
{
    return ThemeColors::getAppQColor(QString::fromLatin1(name));
}

QImage renderWidget(QWidget &w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before the widget paints over it.
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        // Returning false lets the event go on to the widget, so counting does not suppress the
        // painting.
        return false;
    }
};

}

class TestValueBars : public QObject
{
    Q_OBJECT

private slots:
    void percentagePixels_data()
    {
        QTest::addColumn<bool>("dual");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("expected");

        // 200×30: the bar band is rows 1..8 (int(30/3.0 - 2) = 8 high).
        QTest::newRow("50 fills left half") << false << 50.0 << true << QPoint(50, 4) << theme("lightAccent");
        QTest::newRow("50 leaves right half") << false << 50.0 << true << QPoint(150, 4) << theme("black");
        // A quarter of 200 is 50 pixels, measured from the right edge: the bar starts near x =
        // 150, so 175 lies inside it and 140 outside.
        QTest::newRow("-25 fills right quarter") << false << -25.0 << true << QPoint(175, 4) << theme("red");
        QTest::newRow("-25 leaves the rest") << false << -25.0 << true << QPoint(140, 4) << theme("black");
        QTest::newRow("dual 100 from 101") << true << 100.0 << true << QPoint(102, 4) << theme("lightAccent");
        QTest::newRow("dual 100 ends at 199") << true << 100.0 << true << QPoint(197, 4) << theme("lightAccent");
        QTest::newRow("dual 100 left empty") << true << 100.0 << true << QPoint(50, 4) << theme("black");
        QTest::newRow("dual -100") << true << -100.0 << true << QPoint(50, 4) << theme("red");
        QTest::newRow("disabled bar") << false << 50.0 << false << QPoint(50, 4) << QColor(180, 180, 180);
        QTest::newRow("disabled background") << false << 50.0 << false << QPoint(150, 4) << QColor(80, 80, 80);
        QTest::newRow("nan paints no bar")
            << false << std::numeric_limits<double>::quiet_NaN() << true << QPoint(50, 4) << theme("black");
        // x = 150 is black at value 50, so the accent colour here shows that the oversized value
        // fills beyond the half.
        QTest::newRow("huge clipped") << false << 1e300 << true << QPoint(150, 4) << theme("lightAccent");
    }

    void percentagePixels()
    {
        QFETCH(bool, dual);
        QFETCH(double, value);
        QFETCH(bool, enabled);
        QFETCH(QPoint, probe);
        QFETCH(QColor, expected);

        DisplayPercentage w;
        w.resize(200, 30);
        w.setDual(dual);
        w.setValue(value);
        w.setEnabled(enabled);
        const QImage image = renderWidget(w);
        QCOMPARE(image.pixelColor(probe), expected);
    }

    void percentageRepaintsOnlyOnChange()
    {
        DisplayPercentage w;
        w.resize(200, 30);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Installed only after the window is exposed, so the first paint is not counted.
        PaintCounter counter;
        w.installEventFilter(&counter);

        // Several ticks with nothing changed.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(nextTick(&w));
        }
        // A repaint requested by the last tick may still be queued; draining it first keeps the
        // zero from being read too early.
        QVERIFY(queuedWorkRan());
        QCOMPARE(counter.count, 0);

        w.setValue(10);
        w.setValue(20); // a burst between two ticks costs one repaint
        QTRY_COMPARE_WITH_TIMEOUT(counter.count, 1, 20000);
        // The wait above stops as soon as the count reaches 1, so three more ticks are needed to
        // expose a second, late repaint.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(nextTick(&w));
        }
        QVERIFY(queuedWorkRan());
        QCOMPARE(counter.count, 1);

        w.setText(QStringLiteral("x"));
        // The count is cumulative: one repaint for the values plus one for the text.
        QTRY_COMPARE(counter.count, 2);
    }

    void barPixels_data()
    {
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("value");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("expected");

        // 200×40: band rows 1..10 (k = 12), centre line at x 99..100.
        QTest::newRow("full scale green") << 60.0 << 60.0 << QPoint(150, 6) << theme("green");
        QTest::newRow("full scale reaches 197") << 60.0 << 60.0 << QPoint(196, 6) << theme("green");
        QTest::newRow("centre line") << 60.0 << 60.0 << QPoint(99, 5) << QColor(150, 37, 37);
        // Half of full scale covers about half of the left side, roughly x = 50 up to the centre,
        // so 60 sits near the bar's outer end.
        QTest::newRow("negative red") << 60.0 << -30.0 << QPoint(60, 6) << theme("red");
        QTest::newRow("negative leaves right") << 60.0 << -30.0 << QPoint(150, 6) << theme("black");
        QTest::newRow("zero no bar") << 60.0 << 0.0 << QPoint(150, 6) << theme("black");
        // The last three rows have no finite ratio of value to range; they probe x = 150, which is
        // green at full scale, so any stray bar would show.
        QTest::newRow("range 0 no bar") << 0.0 << 10.0 << QPoint(150, 6) << theme("black");
        QTest::newRow("infinite value no bar")
            << 60.0 << std::numeric_limits<double>::infinity() << QPoint(150, 6) << theme("black");
        QTest::newRow("nan range no bar")
            << std::numeric_limits<double>::quiet_NaN() << 10.0 << QPoint(150, 6) << theme("black");
    }

    void barPixels()
    {
        QFETCH(double, range);
        QFETCH(double, value);
        QFETCH(QPoint, probe);
        QFETCH(QColor, expected);

        DisplayBar w;
        w.resize(200, 40);
        w.setRange(range);
        w.setValue(value);
        // The widget is never shown; render() paints it straight into the image.
        QCOMPARE(renderWidget(w).pixelColor(probe), expected);
    }
};

// Supplies main() and the application object that must exist before any widget is built.
QTEST_MAIN(TestValueBars)
#include "tst_valuebars.moc"
