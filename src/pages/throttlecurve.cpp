#include "throttlecurve.h"

#include "configparams.h"
#include "conversions.h"
#include "deferredplot.h"
#include "plotstyle.h"
#include "themecolors.h"

#include <qcustomplot.h>

void ThrottleCurve::setUp(DeferredPlot *plot, bool colorsFirst)
{
    if (colorsFirst) {
        PlotStyle::setPlotColors(plot);
    }
    plot->addGraph();
    plot->graph(0)->setName(QObject::tr("Throttle Curve"));
    plot->graph(0)->setPen(QPen(ThemeColors::getAppQColor(QStringLiteral("plot_graph1"))));
    plot->xAxis->setLabel(QObject::tr("Throttle Value"));
    plot->yAxis->setLabel(QObject::tr("Output Value"));
    plot->legend->setVisible(true);
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    if (!colorsFirst) {
        PlotStyle::setPlotColors(plot);
    }
}

void ThrottleCurve::sample(float curveAcc, float curveBrake, int mode, QVector<double> &keys, QVector<double> &values)
{
    keys.clear();
    values.clear();
    keys.reserve(1001);
    values.reserve(1001);
    float x = -1.0f;
    while (double(x) < 1.0001) {
        keys.append(double(x));
        values.append(double(Conversions::applyThrottleCurve(x, curveAcc, curveBrake, mode)));
        x = float(double(x) + 0.002);
    }
}

void ThrottleCurve::update(QCustomPlot *plot, ConfigParams *config, const QString &prefix)
{
    const int mode = config->getParamEnum(prefix + QStringLiteral(".throttle_exp_mode"));
    const auto acc = float(config->getParamDouble(prefix + QStringLiteral(".throttle_exp")));
    const auto brake = float(config->getParamDouble(prefix + QStringLiteral(".throttle_exp_brake")));
    QVector<double> keys;
    QVector<double> values;
    sample(acc, brake, mode, keys, values);
    plot->graph(0)->setData(keys, values);
    plot->rescaleAxes();
}
