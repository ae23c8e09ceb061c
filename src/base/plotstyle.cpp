#include "plotstyle.h"

#include "askuser.h"
#include "themecolors.h"

#include <QtCore/QCoreApplication>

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
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, titleElement);
    plot->replot();

    save();

    plot->plotLayout()->remove(plot->plotLayout()->element(0, 0));
    plot->plotLayout()->simplify();
    plot->replot();
}

QString askFileName(QCustomPlot *plot, const char *caption, const char *filter, const QString &suffix)
{
    QString fileName = AskUser::current()->saveFile(plot, QCoreApplication::translate("Utility", caption), QString(),
                                                    QCoreApplication::translate("Utility", filter));
    if (!fileName.isEmpty() && !fileName.endsWith(suffix)) {
        fileName.append(suffix);
    }
    return fileName;
}

}

void PlotStyle::setPlotColors(QCustomPlot *plot)
{
    if (!plot) {
        return;
    }

    const QColor text = ThemeColors::getAppQColor(QStringLiteral("lightText"));
    const QPen textPen(text, 1);

    plot->setBackground(QBrush(ThemeColors::getAppQColor(QStringLiteral("plotBackground"))));

    for (QCPAxis *axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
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
    saveWithTitle(plot, title, [&]() { plot->savePdf(fileName, width, height); });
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
    saveWithTitle(plot, title, [&]() { plot->savePng(fileName, width, height, 1.0, -1, 96); });
}
