// The test run of the motor comparison page: the sweeps of the eight modes,
// and the collection and drawing of the chosen results.
#include "deferredplot.h"
#include "pagemotorcomparison.h"
#include "pagemotorcomparisonform.h"

#include <QtCore/QScopedValueRollback>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// The value a plottable results row draws, before its scale.
double motorCompRowValue(const MotorData &m, int row)
{
    switch (row) {
    case 0:
        return m.efficiency * 100.0;
    case 1:
        return m.loss_motor_tot;
    case 2:
        return m.loss_motor_res;
    case 3:
        return m.loss_motor_other;
    case 4:
        return m.loss_gearing;
    case 5:
        return m.loss_tot;
    case 6:
        return m.iq;
    case 7:
        return m.id;
    case 8:
        return m.i_mag;
    case 9:
        return m.p_in;
    case 10:
        return m.p_out;
    case 11:
        return m.vq;
    case 12:
        return m.vd;
    case 13:
        return m.vbus_min;
    case 14:
        return m.torque_out;
    case 15:
        return m.torque_motor_shaft;
    case 16:
        return m.rpm_out;
    case 17:
        return m.rpm_motor_shaft;
    case 18:
        return m.power_factor;
    case 19:
        return m.extraVal;
    case 20:
        return m.extraVal2;
    case 21:
        return m.extraVal3;
    case 22:
        return m.extraVal4;
    case 23:
        return m.erpm;
    case 24:
        return m.km_h;
    default:
        return 0.0;
    }
}

const char *motorCompRowUnit(int row)
{
    if (row == 0) {
        return "(% * %1)";
    }
    if (row <= 5 || row == 9 || row == 10) {
        return "(W * %1)";
    }
    if (row <= 8) {
        return "(A * %1)";
    }
    if (row <= 13) {
        return "(V * %1)";
    }
    if (row <= 15) {
        return "(Nm * %1)";
    }
    if (row <= 17) {
        return "(RPM * %1)";
    }
    if (row == 18) {
        return "(PF * %1)";
    }
    return "(Unit * %1)";
}

QColor motorCompGraphColor(int index)
{
    switch (index) {
    case 1:
        return QColor(0xff, 0x00, 0xff);
    case 2:
        return Utility::getAppQColor(QStringLiteral("plot_graph2"));
    case 3:
        return Utility::getAppQColor(QStringLiteral("plot_graph3"));
    case 4:
        return QColor(0x00, 0xff, 0xff);
    case 5:
        return Utility::getAppQColor(QStringLiteral("plot_graph4"));
    default:
        return Utility::getAppQColor(QStringLiteral("plot_graph1"));
    }
}

} // namespace

void PageMotorComparison::on_testRunButton_clicked()
{
    // A custom test may call the page from its own functions; a run asked
    // for inside a run would start over on every point.
    if (mRunning || !loadConfigs()) {
        return;
    }
    const double points = mUi->pointsBox->value();
    const int mode = checkedMode();
    if (mode >= 0) {
        QScopedValueRollback<bool> running(mRunning, true);
        mUi->plot->clearGraphs();
        runMode(mode, {&m1Config, motorSettings(1), mUi->m1PlotTable, true}, points);
        runMode(mode, {&m2Config, motorSettings(2), mUi->m2PlotTable, false}, points);
    }
    mTestsRun = true;
    emit testRunFinished();
}

void PageMotorComparison::runMode(int mode, const SweepMotor &motor, double points)
{
    const double torque = mUi->testTorqueBox->value();
    const double absTorque = std::abs(torque);
    const double rpm = mUi->testRpmBox->value();
    const double rpmStart = mUi->testRpmStartBox->value();
    const double power = mUi->testPowerBox->value();
    const double baseTorque = mUi->testExpBaseTorqueBox->value();
    const double exponent = mUi->testExpBox->value();
    const double vbus = mUi->testVbusBox->value();
    const bool negative = mUi->testNegativeBox->isChecked();
    const double torqueStart = negative ? -absTorque : absTorque / points;
    const double rpmFrom = negative ? -rpm : rpm / points;
    const QString torqueLabel = tr("Torque (Nm)");
    const QString rpmLabel = tr("RPM");
    auto fixed = [](const QString &label) { return [label]() { return label; }; };

    switch (mode) {
    case kModeTorque:
        sweep(motor, torqueStart, absTorque, absTorque / points, fixed(torqueLabel), true,
              [rpm](MotorData &m, double x) { m.update(rpm, x); });
        break;
    case kModeRpm:
        sweep(motor, rpmFrom, rpm, rpm / points, fixed(rpmLabel), false,
              [torque](MotorData &m, double x) { m.update(x, torque); });
        break;
    case kModeRpmPower:
        sweep(motor, rpmStart, rpm, rpm / points, fixed(rpmLabel), false,
              [power](MotorData &m, double x) { m.update(x, power / ((x + x) * std::numbers::pi / 60.0)); });
        break;
    case kModeExp:
        sweep(motor, rpm / points, rpm, rpm / points, fixed(rpmLabel), false,
              [=](MotorData &m, double x) { m.update(x, expTorque(x, power, rpmStart, rpm, exponent, baseTorque)); });
        break;
    case kModeVbus:
        sweep(motor, torqueStart, absTorque, absTorque / points, fixed(torqueLabel), true,
              [vbus](MotorData &m, double x) { m.updateTorqueVBus(x, vbus, 1000); });
        break;
    case kModeVBFW:
        sweep(motor, torqueStart, absTorque, absTorque / points, fixed(torqueLabel), true,
              [rpm, vbus](MotorData &m, double x) { m.updateTorqueVBusFW(x, rpm, vbus); });
        break;
    case kModeVBRPM:
        sweep(motor, rpmFrom, rpm, rpm / points, fixed(rpmLabel), true,
              [absTorque, vbus](MotorData &m, double x) { m.updateRpmVBusFW(absTorque, x, vbus); });
        break;
    case kModeQml: {
        const double from = qmlXAxisMin();
        const double to = qmlXAxisMax();
        const int base = motor.motorA ? 0 : 6;
        sweep(
            motor, from, to, (to - from) / points, [this]() { return qmlXAxisName(); }, false,
            [this, base](MotorData &m, double x) {
                const QmlParams p = qmlProgressToParams(x);
                m.update(p[base], p[base + 1]);
                m.extraVal = p[base + 2];
                m.extraVal2 = p[base + 3];
                m.extraVal3 = p[base + 4];
                m.extraVal4 = p[base + 5];
            });
        break;
    }
    default:
        break;
    }
}

void PageMotorComparison::sweep(const SweepMotor &motor, double x0, double end, double step,
                                const std::function<QString()> &xLabel, bool limitMessage,
                                const std::function<void(MotorData &, double)> &evaluate)
{
    const PlotRows rows = plotRows(motor.table);
    QList<double> xValues;
    QList<QList<double>> series;

    double x = x0;
    while (x < end) {
        MotorData m;
        m.config = motor.config;
        m.setSettings(motor.settings);
        evaluate(m, x);
        xValues.append(x);
        if (series.isEmpty()) {
            series.resize(rows.rows.size());
        }
        collectPlotValues(m, rows, series);
        if (m.rpm_motor_shaft >= motor.settings.max_rpm) {
            if (limitMessage) {
                showMessage(QStringLiteral("Max RPM"), QStringLiteral("Maximum motor shaft RPM exceeded"));
            }
            break;
        }
        // A step too small to change x (a custom test's far-out range) would
        // never reach the end.
        const double next = x + step;
        if (!(next > x)) {
            break;
        }
        x = next;
    }

    mUi->plot->xAxis->setLabel(xLabel());
    plotGraphs(xValues, series, rows.names);
}

PageMotorComparison::PlotRows PageMotorComparison::plotRows(QTableWidget *table) const
{
    PlotRows out;
    const QString motorName = (table == mUi->m1PlotTable ? mUi->compAEdit : mUi->compBEdit)->text();
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected) {
        const int row = index.row();
        double scale = 1.0;
        if (auto *box = qobject_cast<QDoubleSpinBox *>(table->cellWidget(row, 2))) {
            scale = box->value();
        }
        if (row < 0 || row >= kPlottableRows) {
            continue;
        }
        const QTableWidgetItem *label = table->item(row, 0);
        out.rows.append(row);
        out.scales.append(scale);
        out.names.append(motorName + QLatin1Char(' ') + (label ? label->text() : QString()) + QLatin1Char(' ')
                         + QString::fromLatin1(motorCompRowUnit(row)).arg(QString::number(scale, 'g', 6)));
    }
    return out;
}

void PageMotorComparison::collectPlotValues(const MotorData &data, const PlotRows &rows, QList<QList<double>> &series)
{
    for (qsizetype k = 0; k < rows.rows.size(); ++k) {
        series[k].append(motorCompRowValue(data, rows.rows[k]) * rows.scales[k]);
    }
}

void PageMotorComparison::plotGraphs(const QList<double> &xValues, const QList<QList<double>> &series,
                                     const QStringList &names)
{
    if (series.isEmpty() || xValues.isEmpty()) {
        return;
    }
    DeferredPlot *plot = mUi->plot;
    const int before = plot->graphCount();

    // Values that are not numbers (a division by a zero speed) have no place
    // on the axis; the line spans the rest.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    if (before > 0) {
        lo = mSelectionYMin;
        hi = mSelectionYMax;
    }
    for (const QList<double> &s : series) {
        for (double v : s) {
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    if (lo > hi) {
        lo = hi = 0.0;
    }

    double x = mSelectionX;
    if (x < xValues.first()) {
        x = xValues.first();
    } else if (x > xValues.last()) {
        x = xValues.last();
    }
    updateSelection(x, lo, hi);

    for (qsizetype i = 0; i < series.size(); ++i) {
        QCPGraph *graph = plot->addGraph(plot->xAxis, plot->yAxis);
        graph->setPen(QPen(motorCompGraphColor(before + int(i))));
        if (mUi->scatterPlotBox->isChecked()) {
            graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
        }
        graph->setName(names.value(i));
        graph->setData(xValues, series[i], false);
    }
    if (mUi->autoscaleButton->isChecked()) {
        plot->rescaleAxes(false);
    }
    plot->replotWhenVisible();
}
