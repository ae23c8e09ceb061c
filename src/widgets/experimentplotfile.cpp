/*
 * Converts a plot's labels and graphs to XML or CSV bytes and reads the XML back, all in memory.
 * toXml() and fromXml() share one layout: a plot element with labels and graphs, each graph
 * holding a label, a color and points. fromXml() passes a single stream reader down to readGraph()
 * and readPoint(), and each must leave it at the end of its own element for the caller's loop to
 * go on. Errors stay in that reader, so each level checks hasError().
 */
#include "experimentplotfile.h"

#include <QtCore/QDebug>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <cstdio>

namespace {

// An invalid color is written as black, and HexRgb drops any alpha value.
QString colorText(const QColor &c)
{
    return c.isValid() ? c.name(QColor::HexRgb) : QStringLiteral("#000000");
}

// The children of one point; x and y are kept only as a pair.
void readPoint(QXmlStreamReader &xml, ExperimentGraph &graph)
{
    bool haveX = false;
    bool haveY = false;
    double x = 0.0;
    double y = 0.0;
    // Ends at the point's closing tag or at an error. A repeated x or y replaces the earlier one.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("x")) {
            x = xml.readElementText().toDouble();
            haveX = true;
        } else if (xml.name() == QLatin1String("y")) {
            y = xml.readElementText().toDouble();
            haveY = true;
        } else {
            qWarning() << ": Unknown XML element :" << xml.name();
            // Without the skip, x or y elements inside the unknown element would be taken for this
            // point's own.
            xml.skipCurrentElement();
        }
    }
    // An element nested in x or y is an error to readElementText(), so such a point is dropped.
    if (haveX && haveY && !xml.hasError()) {
        graph.xData.append(x);
        graph.yData.append(y);
    }
}

void readGraph(QXmlStreamReader &xml, ExperimentGraph &graph)
{
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("label")) {
            graph.label = xml.readElementText();
        } else if (xml.name() == QLatin1String("color")) {
            graph.color = QColor::fromString(xml.readElementText());
        } else if (xml.name() == QLatin1String("point")) {
            readPoint(xml, graph);
        } else {
            qWarning() << ": Unknown XML element :" << xml.name();
            xml.skipCurrentElement();
        }
        if (xml.hasError()) {
            qWarning() << " : XML ERROR :" << xml.errorString();
            return;
        }
    }
}

}

// 1234567 becomes 1.23457e+06, so a value saved and loaded again comes back rounded, here as
// 1234570.
QString ExperimentPlotFile::number(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%g", value);
    return QString::fromLatin1(buf);
}

QByteArray ExperimentPlotFile::toXml(const QString &xLabel, const QString &yLabel, const QList<ExperimentGraph> &graphs)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("plot"));
    xml.writeTextElement(QStringLiteral("xlabel"), xLabel);
    xml.writeTextElement(QStringLiteral("ylabel"), yLabel);
    for (const ExperimentGraph &g : graphs) {
        xml.writeStartElement(QStringLiteral("graph"));
        xml.writeTextElement(QStringLiteral("label"), g.label);
        xml.writeTextElement(QStringLiteral("color"), colorText(g.color));
        // The shorter list sets the count, which keeps at() in range if the sizes differ.
        const qsizetype n = qMin(g.xData.size(), g.yData.size());
        for (qsizetype i = 0; i < n; ++i) {
            xml.writeStartElement(QStringLiteral("point"));
            xml.writeTextElement(QStringLiteral("x"), number(g.xData.at(i)));
            xml.writeTextElement(QStringLiteral("y"), number(g.yData.at(i)));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    // Also closes the plot element, which is still open here.
    xml.writeEndDocument();
    return out;
}

ExperimentPlotFile::LoadResult ExperimentPlotFile::fromXml(const QByteArray &data)
{
    LoadResult r;
    QXmlStreamReader xml(data);
    // Goes down through start tags until it meets plot, which need not be the root; the first end
    // tag stops the search. A well-formed document without plot gives plotFound false and an empty
    // error.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement && xml.name() == QLatin1String("plot")) {
            r.plotFound = true;
            break;
        }
        if (t == QXmlStreamReader::EndElement || xml.hasError()) {
            break;
        }
    }
    if (!r.plotFound) {
        if (xml.hasError()) {
            r.error = xml.errorString();
        }
        return r;
    }

    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("xlabel")) {
            r.content.xLabel = xml.readElementText();
            r.content.hasXLabel = true;
        } else if (xml.name() == QLatin1String("ylabel")) {
            r.content.yLabel = xml.readElementText();
            r.content.hasYLabel = true;
        } else if (xml.name() == QLatin1String("graph")) {
            ExperimentGraph g;
            readGraph(xml, g);
            // Appended even when readGraph() stopped at an error, so the content can hold a
            // partial graph and callers must look at error as well as plotFound.
            r.content.graphs.append(g);
        } else {
            xml.skipCurrentElement();
        }
        if (xml.hasError()) {
            break;
        }
    }
    if (!xml.hasError()) {
        // Whatever follows the plot element must still be well formed.
        while (!xml.atEnd()) {
            xml.readNext();
        }
    }
    if (xml.hasError()) {
        qWarning() << "XML ERROR :" << xml.errorString();
        qWarning() << "line:" << xml.lineNumber() << "column:" << xml.columnNumber();
        r.error = QStringLiteral("%1 (line %2, column %3)")
                      .arg(xml.errorString())
                      .arg(xml.lineNumber())
                      .arg(xml.columnNumber());
    }
    return r;
}

// Each graph takes two columns, and the longest one sets the number of rows. If a holds (1, 2) and
// (3, 4) and b holds only (5, 6), the rows are 1;2;5;6; and 3;4;;; below the header a x;a y;b x;b
// y;.
QByteArray ExperimentPlotFile::toCsv(const QList<ExperimentGraph> &graphs)
{
    QString out;
    qsizetype lines = 0;
    for (const ExperimentGraph &g : graphs) {
        out += g.label + QStringLiteral(" x;") + g.label + QStringLiteral(" y;");
        lines = qMax(lines, qMin(g.xData.size(), g.yData.size()));
    }
    out += QLatin1Char('\n');
    for (qsizetype i = 0; i < lines; ++i) {
        for (const ExperimentGraph &g : graphs) {
            if (i < g.xData.size() && i < g.yData.size()) {
                out += number(g.xData.at(i)) + QLatin1Char(';') + number(g.yData.at(i)) + QLatin1Char(';');
            } else {
                // Two empty cells keep the graphs after this one in their own columns.
                out += QStringLiteral(";;");
            }
        }
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}
