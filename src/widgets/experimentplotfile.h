#pragma once

#include "experimentgraph.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

// The experiment plot's files without any widget: the XML plot file (written
// and read back) and the CSV export.
class ExperimentPlotFile
{
public:
    struct Content
    {
        bool hasXLabel = false;
        bool hasYLabel = false;
        QString xLabel;
        QString yLabel;
        QList<ExperimentGraph> graphs;
    };

    struct LoadResult
    {
        bool plotFound = false;
        // Empty when the whole document was well formed.
        QString error;
        Content content;
    };

    // %g with six significant digits, in the C locale.
    static QString number(double value);

    static QByteArray toXml(const QString &xLabel, const QString &yLabel, const QList<ExperimentGraph> &graphs);
    // Reads a plot file. Only whole x/y pairs of a point are kept, so the two
    // lists of a record always have the same length.
    static LoadResult fromXml(const QByteArray &data);

    static QByteArray toCsv(const QList<ExperimentGraph> &graphs);
};
