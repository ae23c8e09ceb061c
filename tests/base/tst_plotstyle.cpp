#include "plotstyle.h"
#include "scriptedaskuser.h"
#include "themecolors.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <qcustomplot.h>

namespace {

// Returns a plot with one graph, a visible legend and a finished first layout. It has no parent,
// so the caller owns it; the tests hold it in a scoped pointer.
QCustomPlot *makePlot()
{
    auto *plot = new QCustomPlot();
    plot->resize(400, 300);
    plot->legend->setVisible(true);
    QCPGraph *graph = plot->addGraph();
    graph->setName("speed");
    graph->setData({0, 1, 2, 3}, {1, 3, 2, 4});
    plot->rescaleAxes();
    plot->replot();
    return plot;
}

}

class TestPlotStyle : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, so questions and paths from an earlier one do not count.
    void init() { mAsk.clear(); }

    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        // Runs once before all tests and gives the plot background a known colour, which
        // verifyStyle later looks for in the rendered picture.
        ThemeColors::setAppQColor("plotBackground", QColor(0x10, 0x20, 0x30));
    }

    void stylingUsesThemeColours()
    {
        QScopedPointer<QCustomPlot> plot(makePlot());
        PlotStyle::setPlotColors(plot.data());
        verifyStyle(plot.data());

        // Styling again is stable, and picks up a changed theme.
        PlotStyle::setPlotColors(plot.data());
        verifyStyle(plot.data());

        // The theme is global, so the old colours are kept and restored below; otherwise later
        // tests would run with these.
        const QColor lightText = ThemeColors::getAppQColor("lightText");
        const QColor background = ThemeColors::getAppQColor("plotBackground");
        ThemeColors::setAppQColor("lightText", QColor(0x12, 0x34, 0x56));
        ThemeColors::setAppQColor("plotBackground", QColor(0x65, 0x43, 0x21));
        PlotStyle::setPlotColors(plot.data());
        verifyStyle(plot.data());
        // Reached even if a check in verifyStyle fails, since a failed QCOMPARE returns from that
        // helper only.
        ThemeColors::setAppQColor("lightText", lightText);
        ThemeColors::setAppQColor("plotBackground", background);
    }

    void savePdfAppendsSuffixCaseSensitively()
    {
        QScopedPointer<QCustomPlot> plot(makePlot());
        // The suffix test respects case: .PDF does not count as .pdf, so the file becomes
        // x.PDF.pdf and nothing is written under the name that was entered.
        mAsk.path = mDir.filePath("x.PDF");
        PlotStyle::savePdf(plot.data(), 300, 200, QString());

        // Exactly one question means the file dialog alone, with no warning after it.
        QCOMPARE(mAsk.asked.size(), 1);
        QCOMPARE(mAsk.asked.last().kind, ScriptedAskUser::Kind::SaveFile);
        QCOMPARE(mAsk.asked.last().title, QStringLiteral("Save PDF"));
        QCOMPARE(mAsk.asked.last().text, QStringLiteral("PDF Files (*.pdf)"));
        QFile file(mDir.filePath("x.PDF.pdf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        QVERIFY(!QFile::exists(mDir.filePath("x.PDF")));
    }

    // The title row exists only in the file: the picture differs from one
    // without a title, and the plot's layout is as before afterwards.
    void titleRowOnlyInTheFile()
    {
        QScopedPointer<QCustomPlot> plot(makePlot());
        PlotStyle::setPlotColors(plot.data());
        const int rows = plot->plotLayout()->rowCount();
        const int elements = plot->plotLayout()->elementCount();

        mAsk.path = mDir.filePath("plain.png");
        PlotStyle::savePng(plot.data(), 320, 240, QString());
        QCOMPARE(mAsk.asked.last().title, QStringLiteral("Save Image"));
        QCOMPARE(plot->plotLayout()->rowCount(), rows);

        // No suffix here, so the picture is expected as titled.png.
        mAsk.path = mDir.filePath("titled");
        PlotStyle::savePng(plot.data(), 320, 240, QStringLiteral("Motor current"));
        QCOMPARE(plot->plotLayout()->rowCount(), rows);
        QCOMPARE(plot->plotLayout()->elementCount(), elements);
        // The counts alone would not show a shifted layout; the axis rectangle must be back in the
        // first cell.
        QVERIFY(qobject_cast<QCPAxisRect *>(plot->plotLayout()->element(0, 0)));

        const QImage plain(mDir.filePath("plain.png"));
        const QImage titled(mDir.filePath("titled.png"));
        // The picture has the size passed to the save, not the plot's own 400 x 300, and a title
        // does not make it larger.
        QCOMPARE(plain.size(), QSize(320, 240));
        QCOMPARE(titled.size(), QSize(320, 240));
        QVERIFY(plain != titled);

        // The same save again without a title gives the first picture back.
        mAsk.path = mDir.filePath("plain2.png");
        PlotStyle::savePng(plot.data(), 320, 240, QString());
        QCOMPARE(QImage(mDir.filePath("plain2.png")), plain);
    }

    void cancelledDialogWritesNothing()
    {
        QScopedPointer<QCustomPlot> plot(makePlot());
        // Earlier tests may have left files in the shared folder, so the listing is compared with
        // its state before the calls.
        const QStringList before = QDir(mDir.path()).entryList(QDir::Files);
        // An empty path is the answer of a cancelled dialog.
        mAsk.path.clear();
        PlotStyle::savePdf(plot.data(), 300, 200, QStringLiteral("title"));
        PlotStyle::savePng(plot.data(), 300, 200, QStringLiteral("title"));
        QCOMPARE(QDir(mDir.path()).entryList(QDir::Files), before);
        QCOMPARE(plot->plotLayout()->rowCount(), 1);
    }

    // A file that cannot be written is reported, never passed over, for
    // either format.
    void failedWriteIsReported()
    {
        QScopedPointer<QCustomPlot> plot(makePlot());
        // A regular file takes the place of a folder, so no path below it can be opened. Unlike
        // missing write permission, this also fails for a privileged user.
        QFile regular(mDir.filePath("regular"));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        regular.write("x");
        regular.close();
        for (const bool pdf : {true, false}) {
            mAsk.clear();
            // The suffix is already right, so the path is used unchanged and the warning can be
            // searched for it.
            mAsk.path = mDir.filePath(pdf ? "regular/p.pdf" : "regular/p.png");
            if (pdf) {
                PlotStyle::savePdf(plot.data(), 300, 200, QStringLiteral("title"));
            } else {
                PlotStyle::savePng(plot.data(), 300, 200, QString());
            }
            // Two questions: entry 0 is the file dialog and entry 1 the warning.
            QCOMPARE(mAsk.asked.size(), 2);
            QCOMPARE(mAsk.asked[1].icon, AskUser::Icon::Warning);
            QCOMPARE(mAsk.asked[1].title, QString(pdf ? "Save PDF" : "Save Image"));
            QVERIFY2(mAsk.asked[1].text.contains(mAsk.path), qPrintable(mAsk.asked[1].text));
            // The title row must be gone after a failed PDF save as well.
            QCOMPARE(plot->plotLayout()->rowCount(), 1);
        }
    }

private:
    // Compares the plot with the theme as it is at the time of the call, so it works after a
    // colour change too. It covers all four axes, the legend and, through a rendered picture, the
    // background.
    static void verifyStyle(QCustomPlot *plot)
    {
        const QColor text = ThemeColors::getAppQColor("lightText");
        for (QCPAxis *axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
            QCOMPARE(axis->labelColor(), text);
            QCOMPARE(axis->tickLabelColor(), text);
            for (const QPen &pen : {axis->basePen(), axis->tickPen(), axis->subTickPen()}) {
                QCOMPARE(pen.color(), text);
                QCOMPARE(pen.widthF(), 1.0);
                QCOMPARE(pen.style(), Qt::SolidLine);
            }
        }
        QCOMPARE(plot->legend->brush().color(), ThemeColors::getAppQColor("normalBackground"));
        QCOMPARE(plot->legend->brush().style(), Qt::SolidPattern);
        QCOMPARE(plot->legend->textColor(), text);
        QCOMPARE(plot->legend->borderPen().color(), ThemeColors::getAppQColor("darkBackground"));

        // The background shows in the corner outside the axis rectangle.
        plot->replot();
        // The background is checked on a rendered pixel, so it only passes if the colour really
        // gets painted.
        const QImage image = plot->toPixmap(200, 150).toImage();
        QCOMPARE(image.pixelColor(1, 1), ThemeColors::getAppQColor("plotBackground"));
    }

    QTemporaryDir mDir;
    // Tests set its path before a save and read the recorded questions afterwards.
    ScriptedAskUser mAsk;
};

QTEST_MAIN(TestPlotStyle)
#include "tst_plotstyle.moc"
