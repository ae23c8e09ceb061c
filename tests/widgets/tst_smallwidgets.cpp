/*
 * Checks an image widget, a proportional image label, a line edit with history and a strip of live
 * motor values by what they paint or report. Painting goes into images that start out transparent,
 * so an untouched pixel can be told from a drawn one. The line edit is driven with key clicks,
 * while the strip is fed through setValues() and read back with boxTexts(), where index 0 is the
 * left box and index 1 the centre one.
 */
#include "aspectimglabel.h"
#include "historylineedit.h"
#include "imagewidget.h"
#include "rtdatatext.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtTest/QtTest>

class TestSmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void imageWidgetScalesToHeight()
    {
        // At a height of 50 the 200 by 100 picture becomes 100 wide, so column 99 is its last blue
        // one and column 150 stays empty.
        QPixmap pix(200, 100);
        pix.fill(Qt::blue);
        ImageWidget w;
        w.resize(400, 50);
        w.setPixmap(pix);

        QImage image(400, 50, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // With DrawChildren alone the window background is not painted; it would otherwise fill
        // the pixels that must remain transparent.
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(image.pixelColor(99, 25), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(150, 25).alpha(), 0);
    }

    void aspectLabelBoundsHeight()
    {
        QPixmap pix(600, 200);
        pix.fill(Qt::red);
        AspectImgLabel label(Qt::Horizontal);
        label.setPixmap(pix);
        label.resize(300, 300);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        // At a width of 300 the 600 by 200 picture needs 300 * 200 / 600 = 100 rows, and the label
        // limits its height to that.
        QCOMPARE(label.maximumHeight(), 100);
    }

    void historyKeepsDistinctNeighbours()
    {
        HistoryLineEdit edit;
        // The second "b" repeats the entry just before it and is not stored again.
        for (const char *line : {"a", "b", "b", "c"}) {
            edit.setText(QString::fromLatin1(line));
            QTest::keyClick(&edit, Qt::Key_Return);
        }
        QCOMPARE(edit.history(), QStringList({"a", "b", "c"}));

        // Enter on an empty line adds nothing.
        edit.clear();
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.history().size(), 3);
    }

    void historyBrowsing()
    {
        HistoryLineEdit edit;
        // Up with an empty history changes nothing.
        edit.setText(QStringLiteral("q"));
        QTest::keyClick(&edit, Qt::Key_Up);
        QCOMPARE(edit.text(), QStringLiteral("q"));

        for (const char *line : {"a", "b", "c"}) {
            edit.setText(QString::fromLatin1(line));
            QTest::keyClick(&edit, Qt::Key_Return);
        }
        edit.setText(QStringLiteral("x"));
        QStringList shown;
        // "x" was typed but not entered. Two steps up show "c" and "b", and going down past the
        // newest entry brings the unfinished "x" back.
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
            QTest::keyClick(&edit, key);
            shown << edit.text();
        }
        QCOMPARE(shown, QStringList({"c", "b", "c", "x"}));

        // Up past the oldest entry stays there.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(&edit, Qt::Key_Up);
        }
        QCOMPARE(edit.text(), QStringLiteral("a"));
    }

    void rtTextFormats_data()
    {
        QTest::addColumn<double>("vIn");
        QTest::addColumn<double>("currentIn");
        QTest::addColumn<double>("duty");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expectLeft");
        QTest::addColumn<QString>("expectCentre");

        // 48.0 V times 10.25 A gives 492.0 W. An empty fault text leaves nothing behind the colon.
        QTest::newRow("power") << 48.0 << 10.25 << 0.0 << QString() << QStringLiteral("Power   : 492.0 W")
                               << QStringLiteral("Fault   : \n");
        // A duty of 0.5 is shown as a percentage, and the prefix "FAULT_CODE_" is cut from the
        // fault.
        QTest::newRow("duty") << 0.0 << 0.0 << 0.5 << QStringLiteral("FAULT_CODE_OVER_TEMP_FET")
                              << QStringLiteral("Duty    : 50.00 %") << QStringLiteral("Fault   : OVER_TEMP_FET\n");
        // This text lacks the full prefix and is shown whole.
        QTest::newRow("unknown fault whole")
            << 0.0 << 0.0 << 0.0 << QStringLiteral("CODE_42") << QStringLiteral("Power   : 0.0 W")
            << QStringLiteral("Fault   : CODE_42\n");
        // Percent signs in a fault must come out unchanged, so the text may not be treated as a
        // format.
        QTest::newRow("percent in fault") << 0.0 << 0.0 << 0.0 << QStringLiteral("%s%n")
                                          << QStringLiteral("Power   : 0.0 W") << QStringLiteral("Fault   : %s%n\n");
    }

    void rtTextFormats()
    {
        QFETCH(double, vIn);
        QFETCH(double, currentIn);
        QFETCH(double, duty);
        QFETCH(QString, fault);
        QFETCH(QString, expectLeft);
        QFETCH(QString, expectCentre);

        RtDataText w;
        MC_VALUES v;
        v.v_in = vIn;
        v.current_in = currentIn;
        v.duty_now = duty;
        v.fault_str = fault;
        w.setValues(v);
        const QStringList texts = w.boxTexts();
        // The boxes hold further lines, so the expected line is searched for; on failure the whole
        // box is printed.
        QVERIFY2(texts.at(0).contains(expectLeft), qPrintable(texts.at(0)));
        QVERIFY2(texts.at(1).contains(expectCentre), qPrintable(texts.at(1)));
    }

    void rtTextInitialAndMinimumHeight()
    {
        RtDataText w;
        // Before the first setValues() the fault reads "None".
        QVERIFY(w.boxTexts().at(1).contains(QStringLiteral("Fault   : None\n")));
        w.resize(900, 120);
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w.render(&image);
        // Read after the rendering, which is what measures the text and sets the height.
        QVERIFY(w.minimumHeight() > 10);
        QCOMPARE(w.sizeHint().height() + 0, w.minimumHeight());
    }

    // A repaint of a part of the strip draws that part of the whole picture:
    // the centre and right boxes stay where the full width puts them.
    void rtTextPartialRepaintMatchesWhole()
    {
        RtDataText w;
        MC_VALUES v;
        v.v_in = 48.0;
        v.current_in = 12.5;
        v.temp_mos = 41.0;
        w.setValues(v);
        w.resize(900, 120);
        QImage whole(w.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        w.render(&whole); // lays the strip out to its measured size
        whole.fill(Qt::transparent);
        w.render(&whole);

        const QRect right(600, 0, 300, w.height());
        QImage part(w.size(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::transparent);
        // render() puts the region's top left corner at the given offset. Passing that same corner
        // keeps the coordinates of both pictures equal, so pixels can be compared at the same x
        // and y.
        w.render(&part, right.topLeft(), QRegion(right));
        // Counts drawn pixels, because two empty pictures would match as well.
        int inked = 0;
        for (int y = right.top(); y <= right.bottom(); ++y) {
            for (int x = right.left(); x <= right.right(); ++x) {
                QCOMPARE(part.pixel(x, y), whole.pixel(x, y));
                inked += qAlpha(whole.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        QVERIFY(inked > 0);
    }

    // Values that change nothing shown schedule no repaint; a changed one does.
    void rtTextRepaintsOnlyOnChange()
    {
        struct PaintCounter : QObject
        {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                paints += e->type() == QEvent::Paint ? 1 : 0;
                // Returning false passes the event on, so the widget still paints as usual.
                return false;
            }
        } counter;
        RtDataText w;
        w.resize(900, 120);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        MC_VALUES v;
        v.rpm = 1200;
        w.setValues(v);
        // Paints due to showing the widget and to the first values are dealt with before the
        // filter goes in, so that they are not counted.
        QCoreApplication::processEvents();
        w.installEventFilter(&counter);
        w.setValues(v);
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 0);
        v.rpm = 1300;
        w.setValues(v);
        // A repaint is scheduled and arrives through the event loop, hence the wait.
        QTRY_VERIFY(counter.paints > 0);
        QVERIFY(w.boxTexts().at(0).contains(QStringLiteral("ERPM    : 1300.0")));
    }
};

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
