#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

// One graph of the experiment plot: its name, pen colour and points.
struct ExperimentGraph
{
    QString label;
    QColor color;
    QList<double> xData;
    QList<double> yData;
};
