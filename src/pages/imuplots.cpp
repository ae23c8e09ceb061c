#include "imuplots.h"

#include "deferredplot.h"
#include "utility.h"

DeferredPlot *ImuPlots::make(QWidget *parent, const char *objectName, const QStringList &graphNames,
                             const QString &yLabel, const QFont &font)
{
    auto *plot = new DeferredPlot(parent);
    plot->setObjectName(QString::fromLatin1(objectName));
    Utility::setPlotColors(plot);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    for (int i = 0; i < graphNames.size(); ++i) {
        QCPGraph *g = plot->addGraph();
        g->setPen(QPen(Utility::getAppQColor(QStringLiteral("plot_graph%1").arg(i + 1))));
        g->setName(graphNames.at(i));
    }
    QFont legendFont = font;
    legendFont.setPointSize(9);
    plot->legend->setVisible(true);
    plot->legend->setFont(legendFont);
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    plot->xAxis->setLabel(QObject::tr("Seconds (s)"));
    plot->yAxis->setLabel(yLabel);
    // Three plots share the page's height: at the window's usual size a
    // longer value title ("Angular Velocity (Deg/s)") in the page's font
    // runs past the plot's top and bottom; the legend's size fits.
    plot->yAxis->setLabelFont(legendFont);
    plot->yAxis->setSelectedLabelFont(legendFont);
    return plot;
}
