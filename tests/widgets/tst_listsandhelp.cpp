/*
 * Builds help dialogs, CAN and page list rows and a two-handled slider directly, then compares
 * their sizes, texts, icons and values with fixed expectations. Warnings that would stop for the
 * user are collected by a ScriptedAskUser, which takes effect by being alive during the call.
 * Tests share no state, so they can run in any order. Window tests wait for exposure first, since
 * they depend on real geometry and event delivery.
 */
#include "canlistitem.h"
#include "configparams.h"
#include "helpdialog.h"
#include "ktextbrowser.h"
#include "pagelistitem.h"
#include "scriptedaskuser.h"
#include "slidereventfilter.h"
#include "superslider.h"
#include "supersliderhandle.h"
#include "themecolors.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>

// Counts mouse moves that reach a widget.
class MoveCounter : public QObject
{
public:
    // Rises only for moves that get as far as the watched widget's own filters; application-wide
    // filters run earlier, and a move they swallow is not counted.
    int moves = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove) {
            ++moves;
        }
        // Returning false lets the event continue, so counting does not change what the widget
        // receives.
        return false;
    }
};

class TestListsAndHelp : public QObject
{
    Q_OBJECT

private slots:
    void helpHeights_data()
    {
        QTest::addColumn<int>("need");
        QTest::addColumn<int>("height");
        // The rows describe need + 5 held between 140 and 450: 134 gives 139 and is raised to 140,
        // 135 gives exactly 140, 300 gives 305, 445 gives exactly 450, and 2000 is cut to 450.
        QTest::newRow("short") << 50 << 140;
        QTest::newRow("134") << 134 << 140;
        QTest::newRow("135") << 135 << 140;
        QTest::newRow("300") << 300 << 305;
        QTest::newRow("445") << 445 << 450;
        QTest::newRow("long") << 2000 << 450;
    }

    void helpHeights()
    {
        QFETCH(int, need);
        QFETCH(int, height);
        QCOMPARE(HelpDialog::fittedHeight(need), height);
    }

    void helpTextKinds()
    {
        // The leading spaces check that a text is still taken as Markdown when its # is not the
        // very first character.
        auto *md = new HelpDialog(QStringLiteral("T"), QStringLiteral("  # Title\n\nbody"));
        QCOMPARE(md->windowTitle(), QStringLiteral("T"));
        // Either sign of a level 1 heading will do: the font size in the HTML or the level kept in
        // the block format.
        QVERIFY(md->textEdit()->toHtml().contains(QStringLiteral("font-size:xx-large"))
                || md->textEdit()->document()->firstBlock().blockFormat().headingLevel() == 1);
        QCOMPARE(md->textEdit()->toPlainText().trimmed().split('\n').first(), QStringLiteral("Title"));
        md->show();
        QCOMPARE(md->height(), 140);
        // The test never deletes the dialog, since closing it has to do so. Deletion may wait for
        // the event loop, hence the retrying check on the guarded pointer.
        QPointer<HelpDialog> guard(md);
        md->close();
        QTRY_VERIFY(guard.isNull());

        QString lines;
        // 200 lines need far more than 450 pixels, so the upper bound decides the height.
        for (int i = 0; i < 200; ++i) {
            lines += QStringLiteral("line %1<br>").arg(i);
        }
        auto *longText = new HelpDialog(QStringLiteral("L"), lines);
        longText->show();
        QCOMPARE(longText->height(), 450);
        longText->close();
    }

    void unknownParamWarns()
    {
        ScriptedAskUser ask;
        ConfigParams params;
        HelpDialog::showParamHelp(nullptr, &params, QStringLiteral("foc_motor_r"), false);
        // Joining titles and texts checks two things at once: exactly one warning was raised, and
        // it had this title and text.
        QCOMPARE(ask.titles() + ask.texts(), QStringList({"Show help", "Help text for foc_motor_r not found."}));
    }

    // A known parameter opens a dialog titled with its long name and showing
    // its description; nothing is warned about.
    void knownParamShowsItsHelp()
    {
        ScriptedAskUser ask;
        ConfigParams params;
        ConfigParam p;
        p.longName = QStringLiteral("Motor Resistance");
        p.description = QStringLiteral("Phase resistance, <b>measured</b> line to line.");
        params.addParam(QStringLiteral("foc_motor_r"), p);
        // Giving the dialog a parent lets the test find it through findChildren; the parent also
        // owns it if it is still there at the end.
        QWidget parent;
        HelpDialog::showParamHelp(&parent, &params, QStringLiteral("foc_motor_r"), false);
        QVERIFY(ask.asked.isEmpty());
        const QList<HelpDialog *> dialogs = parent.findChildren<HelpDialog *>();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->windowTitle(), QStringLiteral("Motor Resistance"));
        // The b tags are gone from the plain text, which shows that the description was read as
        // rich text.
        QCOMPARE(dialogs.first()->textEdit()->toPlainText().trimmed(),
                 QStringLiteral("Phase resistance, measured line to line."));
        QVERIFY(dialogs.first()->isVisible());
        dialogs.first()->close();
    }

    void canRows_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("hwType");
        QTest::addColumn<QString>("hw");
        QTest::addColumn<QString>("fw");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");

        // Without a reply the hardware type and name are ignored: "X" does not appear, and the
        // text ends in a space.
        QTest::newRow("no reply") << false << int(HW_TYPE_KELB) << "X"
                                  << ""
                                  << "Unknown: "
                                  << "icons/Help-96.png";
        QTest::newRow("bms") << true << int(HW_TYPE_KELB_BMS) << "B16"
                             << ""
                             << "BMS (B16):"
                             << "icons/icons8-battery-100.png";
        QTest::newRow("controller") << true << int(HW_TYPE_KELB) << "75_300"
                                    << ""
                                    << "75_300"
                                    << "icons/motor_side.png";
        // The dash joins hardware and firmware names only when there is a firmware name; the row
        // above has none and shows no dash.
        QTest::newRow("with fw") << true << int(HW_TYPE_KELB) << "75_300"
                                 << "ride"
                                 << "75_300-ride"
                                 << "icons/motor_side.png";
        QTest::newRow("custom") << true << int(HW_TYPE_CUSTOM_MODULE) << "io"
                                << ""
                                << "io"
                                << "icons/Electronics-96.png";
        // Both names go into a rich text label, so they must be escaped or they would be drawn as
        // an image and bold text.
        QTest::newRow("markup escaped") << true << int(HW_TYPE_KELB) << "<img src=x>"
                                        << "<b>f</b>"
                                        << "&lt;img src=x&gt;-&lt;b&gt;f&lt;/b&gt;"
                                        << "icons/motor_side.png";
    }

    void canRows()
    {
        QFETCH(bool, answered);
        QFETCH(int, hwType);
        QFETCH(QString, hw);
        QFETCH(QString, fw);
        QFETCH(QString, text);
        QFETCH(QString, icon);

        QListWidget list;
        FW_RX_PARAMS params;
        params.hwType = HW_TYPE(hwType);
        params.hw = hw;
        params.fwName = fw;
        // Declared after the list that is its parent, the item is destroyed first and detaches
        // itself, so the list does not delete a stack object.
        CANListItem item(params, 5, answered, &list);
        QCOMPARE(item.nameText(), text);
        QCOMPARE(item.nameLabel()->textFormat(), Qt::RichText);
        QCOMPARE(item.iconPath(), ThemeColors::getThemePath() + icon);
        QCOMPARE(item.idText(), QStringLiteral("5"));
        QCOMPARE(item.getID(), 5);
    }

    void canLocalAndOwnHardware()
    {
        FW_RX_PARAMS params;
        params.hwType = HW_TYPE_KELB;
        params.hw = QStringLiteral("fw75_300");
        // An id of -1 stands for the device connected directly and is shown as a word instead of a
        // number.
        CANListItem item(params, -1, true);
        QCOMPARE(item.idText(), QStringLiteral("local"));
        FW_RX_PARAMS other;
        CANListItem numbered(other, 3, true);
        // Sizes are compared in points, and Qt reports -1 for a font set in pixels, so both labels
        // need a point size for this to mean anything.
        QVERIFY(item.idLabel()->font().pointSizeF() < numbered.idLabel()->font().pointSizeF());
        QVERIFY(item.nameText().startsWith(QStringLiteral("<img src=\"")));
        // The start of the image path depends on the theme, so the two ends of the text are
        // checked and the middle is left open.
        QVERIFY(item.nameText().endsWith(QStringLiteral("icons/fernwick-96.png\" height = 10/> fw75_300")));
    }

    void pageRows()
    {
        PageListItem plain(QStringLiteral("<b>motor</b>"), QString(), QString());
        QCOMPARE(plain.name(), QStringLiteral("<b>motor</b>"));
        // Page names are shown literally, so the b tags stay visible; this differs from the CAN
        // rows, which escape names for a rich text label.
        QCOMPARE(plain.nameLabel()->textFormat(), Qt::PlainText);
        // The spacer is 2 wide on a plain row, 15 once indented, and 6 on a row with a group icon.
        QCOMPARE(plain.spacerWidth(), 2);
        plain.setIndented(true);
        QCOMPARE(plain.spacerWidth(), 15);

        QTemporaryDir dir;
        QPixmap wide(40, 20);
        wide.fill(Qt::green);
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        QVERIFY(wide.save(path));
        PageListItem grouped(QStringLiteral("x"), QString(), path);
        QCOMPARE(grouped.spacerWidth(), 6);
        const int h = grouped.fontMetrics().height();
        // The group icon is scaled to the text height and keeps its proportions: 40 by 20 becomes
        // 2h by h.
        QCOMPARE(grouped.groupIconLabel()->size(), QSize(2 * h, h));
    }

    // A row keeps its icon at the size it shows, drawn as a label scaling
    // the file's picture would draw it.
    void pageRowIconAtShownSize()
    {
        QTemporaryDir dir;
        QImage drawing(96, 96, QImage::Format_ARGB32);
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 96; ++x) {
                // Colour changes from pixel to pixel and alpha alternates between opaque and x +
                // y, so a different scaling or blending method shows up in the comparison.
                drawing.setPixel(x, y, qRgba(x * 2, y * 2, (x * y) % 256, (x + y) % 2 ? 255 : x + y));
            }
        }
        const QString path = dir.filePath(QStringLiteral("drawing.png"));
        QVERIFY(drawing.save(path));

        PageListItem row(QStringLiteral("x"), path, QString());
        // The product is truncated, not rounded: a font height of 17 gives 18.7 and so 18.
        const int side = int(1.1 * row.fontMetrics().height());
        const QLabel *icon = row.iconLabel();
        QCOMPARE(icon->size(), QSize(side, side));
        // Measured in device-independent units, because on a dense screen the pixmap may hold more
        // pixels than the label's size.
        QCOMPARE(icon->pixmap().deviceIndependentSize().toSize(), QSize(side, side));

        QLabel scaling;
        scaling.setScaledContents(true);
        scaling.setPixmap(QPixmap(path));
        scaling.setFixedSize(side, side);
        const auto drawn = [side](QWidget *label) {
            QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::darkCyan);
            // DrawChildren alone leaves out the window background, so the cyan fill shows through
            // translucent pixels and their blending is compared as well.
            label->render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
            return out;
        };
        QCOMPARE(drawn(const_cast<QLabel *>(icon)), drawn(&scaling));

        PageListItem missing(QStringLiteral("y"), dir.filePath(QStringLiteral("none.png")), QString());
        // An icon file that does not exist leaves the label without a picture.
        QVERIFY(missing.iconLabel()->pixmap().isNull());
    }

    void sliderSecondHandle()
    {
        SuperSlider slider;
        slider.setRange(0, 100);
        slider.resize(214, 20);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QSignalSpy changed(&slider, &SuperSlider::alt_valueChanged);
        slider.alt_setValue(500);
        QCOMPARE(slider.alt_value(), 100);
        // The handle is 14 wide and its left edge is placed, so the maximum sits at 214 - 14 =
        // 200. After the resize below it must move to 314 - 14 = 300 without a new value being
        // set.
        QCOMPARE(slider.altHandle()->x(), 214 - 14);
        QCOMPARE(changed.size(), 1);
        // 500 is clamped to 100, which is already the value, so no second signal may follow.
        slider.alt_setValue(500);
        QCOMPARE(changed.size(), 1);

        slider.resize(314, 20);
        QTRY_COMPARE(slider.width(), 314);
        QCOMPARE(slider.altHandle()->x(), 300);

        SuperSlider empty;
        // A range holding one value has no span to divide by: the handle stays at 0, and a drag
        // leaves the value at 7.
        empty.setRange(7, 7);
        empty.resize(100, 20);
        empty.alt_setValue(9);
        QCOMPARE(empty.alt_value(), 7);
        QCOMPARE(empty.altHandle()->x(), 0);
        empty.alt_mouseMoveEvent();
        QCOMPARE(empty.alt_value(), 7);
    }

    void sliderFilterGoesWithHandle()
    {
        QWidget other;
        other.resize(50, 50);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        MoveCounter counter;
        other.installEventFilter(&counter);

        // Made on the heap so that it can be destroyed in the middle of the test.
        auto *slider = new SuperSlider;
        slider->resize(200, 20);
        slider->show();
        QVERIFY(QTest::qWaitForWindowExposed(slider));
        // No release follows this press, so the drag is still going on when the slider is deleted.
        QTest::mousePress(slider->altHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        // While dragging, moves elsewhere are taken by the slider.
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&other, &move);
        QCOMPARE(counter.moves, 0);

        delete slider; // mid-drag
        QMouseEvent after(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&other, &after);
        // sendEvent delivers at once, so the count is final here. It stays 0 if the slider's hold
        // on mouse moves outlives the slider.
        QCOMPARE(counter.moves, 1);
    }
};

QTEST_MAIN(TestListsAndHelp)
#include "tst_listsandhelp.moc"
