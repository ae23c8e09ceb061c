#pragma once

#include <QtCore/QString>

class QCustomPlot;

// Plot colours from the theme table, and PDF and PNG export with an optional
// title row.
class PlotStyle
{
public:
    static void setPlotColors(QCustomPlot *plot);
    static void savePdf(QCustomPlot *plot, int width, int height, QString title);
    static void savePng(QCustomPlot *plot, int width, int height, QString title);
};
