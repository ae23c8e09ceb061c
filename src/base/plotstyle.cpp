/*
 * Colours a QCustomPlot from the theme table and exports it as PDF or PNG. Both exports take the
 * same path: askFileName() gets the target, saveWithTitle() runs a lambda that renders into
 * memory, and writePlotFile() writes the bytes or reports the failure. The lambda hands over its
 * result through a byte array and a flag captured by reference, so it must have run before
 * writePlotFile() is called.
 */
#include "plotstyle.h"

#include "askuser.h"
#include "atomicfile.h"
#include "themecolors.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <functional>

#include <qcustomplot.h>

namespace {

// The title row exists only while the file is written, so the plot on screen
// keeps its layout.
void saveWithTitle(QCustomPlot *plot, const QString &title, const std::function<void()> &save)
{
    if (title.isEmpty()) {
        save();
        return;
    }

    auto *titleElement = new QCPTextElement(plot, title, QFont(QStringLiteral("sans"), 12, QFont::Bold));
    titleElement->setTextColor(ThemeColors::getAppQColor(QStringLiteral("lightText")));
    // The plot's own content normally sits in row 0, and addElement() refuses an occupied cell, so
    // an empty row goes in first.
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, titleElement);
    plot->replot();

    save();

    // remove() also deletes the title element but leaves its row empty; simplify() then drops that
    // row and the plot moves back up.
    plot->plotLayout()->remove(plot->plotLayout()->element(0, 0));
    plot->plotLayout()->simplify();
    plot->replot();
}

// caption and filter come in untranslated, marked with QT_TRANSLATE_NOOP by the caller, and are
// translated here in the same "Utility" context.
QString askFileName(QCustomPlot *plot, const char *caption, const char *filter, const QString &suffix)
{
    QString fileName = AskUser::current()->saveFile(plot, QCoreApplication::translate("Utility", caption), QString(),
                                                    QCoreApplication::translate("Utility", filter));
    // An empty name stays empty, as the callers take it to mean that nothing is to be saved. The
    // test minds case: "plot" becomes "plot.pdf", and "plot.PDF" becomes "plot.PDF.pdf".
    if (!fileName.isEmpty() && !fileName.endsWith(suffix)) {
        fileName.append(suffix);
    }
    return fileName;
}

// The whole file or nothing, and a failure said to the user: an export that
// silently wrote nothing looks like one that worked.
void writePlotFile(QCustomPlot *plot, const char *caption, const QString &fileName, const QByteArray &data,
                   bool rendered)
{
    AtomicFile file(fileName);
    // commit() is reached only when open() and write() have succeeded, and a failed rendering does
    // not even open the target.
    if (rendered && file.open() && file.write(data) && file.commit()) {
        return;
    }
    // A failed rendering has no file error to quote, so it gets the general text.
    const QString error = !rendered || file.errorString().isEmpty()
        ? QCoreApplication::translate("Utility", "Could not write %1").arg(fileName)
        : file.errorString();
    AskUser::current()->warning(plot, QCoreApplication::translate("Utility", caption),
                                file.reason().isEmpty() ? error : error + QStringLiteral(": ") + file.reason());
}

}

// Sets the colours only; they show at the next replot, which is left to the caller.
void PlotStyle::setPlotColors(QCustomPlot *plot)
{
    if (!plot) {
        return;
    }

    const QColor text = ThemeColors::getAppQColor(QStringLiteral("lightText"));
    const QPen textPen(text, 1);

    plot->setBackground(QBrush(ThemeColors::getAppQColor(QStringLiteral("plotBackground"))));

    for (QCPAxis *axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
        // QCustomPlot clears these pointers when the default axis rect is removed from the layout.
        if (!axis) {
            continue;
        }
        axis->setLabelColor(text);
        axis->setBasePen(textPen);
        axis->setTickPen(textPen);
        axis->setSubTickPen(textPen);
        axis->setTickLabelColor(text);
    }

    if (plot->legend) {
        plot->legend->setBrush(QBrush(ThemeColors::getAppQColor(QStringLiteral("normalBackground"))));
        plot->legend->setTextColor(text);
        plot->legend->setBorderPen(QPen(ThemeColors::getAppQColor(QStringLiteral("darkBackground"))));
    }
}

void PlotStyle::savePdf(QCustomPlot *plot, int width, int height, QString title)
{
    if (!plot) {
        return;
    }
    const QString fileName = askFileName(plot, QT_TRANSLATE_NOOP("Utility", "Save PDF"),
                                         QT_TRANSLATE_NOOP("Utility", "PDF Files (*.pdf)"), QStringLiteral(".pdf"));
    if (fileName.isEmpty()) {
        return;
    }
    // The PDF writer wants a path of its own; the finished file then takes
    // the target's place in one step.
    QByteArray pdf;
    bool rendered = false;
    saveWithTitle(plot, title, [&]() {
        QTemporaryDir dir;
        const QString part = dir.filePath(QStringLiteral("plot.pdf"));
        QFile written(part);
        rendered = dir.isValid() && plot->savePdf(part, width, height, QCP::epNoCosmetic)
            && written.open(QIODevice::ReadOnly);
        if (rendered) {
            // The temporary folder goes when the lambda ends, so the bytes must be read here.
            pdf = written.readAll();
            // PDF data starts with this mark, so an empty file counts as a failed rendering.
            rendered = pdf.startsWith("%PDF");
        }
    });
    writePlotFile(plot, QT_TRANSLATE_NOOP("Utility", "Save PDF"), fileName, pdf, rendered);
}

void PlotStyle::savePng(QCustomPlot *plot, int width, int height, QString title)
{
    if (!plot) {
        return;
    }
    const QString fileName = askFileName(plot, QT_TRANSLATE_NOOP("Utility", "Save Image"),
                                         QT_TRANSLATE_NOOP("Utility", "PNG Files (*.png)"), QStringLiteral(".png"));
    if (fileName.isEmpty()) {
        return;
    }
    QByteArray png;
    bool rendered = false;
    saveWithTitle(plot, title, [&]() {
        QImage image = plot->toPixmap(width, height, 1.0).toImage();
        // QImage takes its resolution in dots per metre: 96 dots per inch / 0.0254 = 3779.5,
        // rounded to 3780. This sets the stated print size and leaves the pixels alone.
        const int dotsPerMeter = qRound(96 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        QBuffer buffer(&png);
        rendered = !image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
    });
    writePlotFile(plot, QT_TRANSLATE_NOOP("Utility", "Save Image"), fileName, png, rendered);
}
