/*
 * Turns the loaded log into what the page draws. refreshSpan takes the slider's span, hands its
 * track to the map, and then has the series plotted and the statistics filled, both from the rows
 * that span selected. showCursorAt marks one moment of it on the plot, in the value column, on the
 * map and on the board view. The field table holds the choice of series, axis and scale, and
 * refreshSeriesTable mirrors it into the shorter table of chosen series, so field rows and log
 * fields must keep the same order.
 */
#include "boardview.h"
#include "deferredplot.h"
#include "mapwidget.h"
#include "pageloganalysis.h"
#include "superslider.h"
#include "themecolors.h"

#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace {

// Takes the graph's place among the plotted series, not its field row. Place 0 and every place
// from 6 on get the default colour.
QColor logGraphsColor(int j)
{
    switch (j) {
    case 1:
        return QColor(Qt::magenta);
    case 2:
        return ThemeColors::getAppQColor(QStringLiteral("plot_graph2"));
    case 3:
        return ThemeColors::getAppQColor(QStringLiteral("plot_graph3"));
    case 4:
        return QColor(Qt::cyan);
    case 5:
        return ThemeColors::getAppQColor(QStringLiteral("plot_graph4"));
    default:
        return ThemeColors::getAppQColor(QStringLiteral("plot_graph1"));
    }
}

// A cell without an item counts as not ticked.
bool logGraphsChecked(const QTableWidgetItem *item)
{
    return item && item->checkState() == Qt::Checked;
}

} // namespace

void PageLogAnalysis::applyReferenceAndFilter()
{
    applyReferenceAndFilter(mLog);
}

// Takes the log as an argument so that one being read beside the shown log can be given the same
// reference and filter.
void PageLogAnalysis::applyReferenceAndFilter(LogAnalysisData &log) const
{
    double llh[3];
    mMap->getEnuReference(llh);
    log.setReference({llh[0], llh[1], llh[2]});
    log.setFilter(filterOutlierBox->isChecked(), filterhAccBox->value(), filterdMaxBox->value());
}

void PageLogAnalysis::refreshSpan(bool fitMap, bool grown)
{
    // The slider counts in ten-thousandths of the log: 2500 and 7500 give the span 0.25 to 0.75.
    const double start = spanSlider->alt_value() / 10000.0;
    const double end = spanSlider->value() / 10000.0;
    // Trace 0 holds the ride's track; showCursorAt puts its point in trace 1.
    mMap->setCurrentInfoTrace(0);
    applyReferenceAndFilter();
    // A grown log's track so far is on the map already, converted: only the
    // new rows' points join it.
    if (grown && mLog.extendTrack(start, end) == mMap->infoTrace(0).size()) {
        // The map's track matches what the log extended, so trace 0 stays and only the traces
        // above it, the cursor's point among them, are dropped.
        mMap->clearInfoTracesFrom(1);
    } else {
        // Otherwise the track is worked out anew for the span, and the map starts empty so that no
        // point is there twice.
        mMap->clearAllInfoTraces();
        mLog.updateTrack(start, end);
        mMap->reserveInfoPoints(mLog.track.size());
    }
    for (const TrackPoint &tp : std::as_const(mLog.track)) {
        LocPoint p;
        p.setXY(tp.x, tp.y);
        p.setRadius(5);
        if (tp.hasInfo) {
            p.setInfo(tp.info());
        }
        mMap->addInfoPoint(p, false);
    }
    // The map holds the track from here on; a long ride's would be held twice.
    mLog.track = QList<TrackPoint>();
    if (fitMap) {
        mMap->fitInfoTrace(-1, 0.1, -1, -1);
    }
    gateTiles();
    mMap->update();
    plotSeries();
    updateStatistics();
}

// Rebuilds the graphs from the field table: collects the chosen field rows, drops what does not
// fit in memory, fills the points of all series in one pass and then makes a graph for each. Since
// the colours follow the order of the plotted series, they are worked out anew each time.
void PageLogAnalysis::plotSeries()
{
    // A field is chosen by a selected row or by a tick for either axis, and may be found both
    // ways. With rows 4 and 2 ticked and 4 selected too, the list is 4, 2, 4, and after sorting
    // and removing repeats 2, 4.
    QList<int> chosen;
    for (const QModelIndex &index : dataTable->selectionModel()->selectedRows(0)) {
        chosen.append(index.row());
    }
    for (int r = 0; r < dataTable->rowCount(); ++r) {
        if (logGraphsChecked(dataTable->item(r, 2)) || logGraphsChecked(dataTable->item(r, 3))) {
            chosen.append(r);
        }
    }
    // Sorted first because std::unique drops only neighbouring repeats. The order also decides
    // which series keep their place when not all fit.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    // Table rows beyond the log's fields have no values to plot, and the time stamp is already the
    // x axis.
    chosen.erase(std::remove_if(chosen.begin(), chosen.end(),
                                [this](int r) { return r >= mLog.fields.size() || mLog.fields.at(r).isTimeStamp; }),
                 chosen.end());

    const QList<double> x = mLog.elapsedTimes();
    mPlot->clearGraphs();
    mPlot->yAxis2->setVisible(false);
    mGraphColors.clear();

    if (!mLog.selectedRows.isEmpty()) {
        QList<double> scales;
        scales.reserve(chosen.size());
        for (const int r : std::as_const(chosen)) {
            // A row's scale box is made only when the row is first in view or used; until then the
            // field is plotted with scale 1.
            const auto *scaleBox = qobject_cast<QDoubleSpinBox *>(dataTable->cellWidget(r, 4));
            scales.append(scaleBox ? scaleBox->value() : 1.0);
        }
        // Straight into the graphs' own points, all fields in one walk over
        // the rows: a ride's keys and values copied on the way would be held
        // twice more while they are drawn.
        const qsizetype n = std::min(x.size(), mLog.selectedRows.size());
        // Each series holds a point for every row: a log of many fields
        // plotted whole would cost many times its file.
        const qsizetype fit = seriesThatFit(n);
        const qsizetype wanted = chosen.size();
        // A negative fit means the log's size is unknown, and then nothing is left out.
        if (fit >= 0 && wanted > fit) {
            // Unplotted in the tables too, so that they list only what the
            // plot shows: in the next turn, as this may run in their own
            // signals, and by name.
            QStringList left;
            for (const int r : chosen.mid(fit)) {
                left << mLog.fields.at(r).name;
            }
            QTimer::singleShot(0, this, [this, left]() {
                for (int r = 0; r < dataTable->rowCount(); ++r) {
                    const QTableWidgetItem *name = dataTable->item(r, 0);
                    if (!name || !left.contains(name->text())) {
                        continue;
                    }
                    if (logGraphsChecked(dataTable->item(r, 2)) || logGraphsChecked(dataTable->item(r, 3))) {
                        // Ticked fields go through the same step as a click on the plot button; a
                        // field that was chosen by its row selection alone just loses that
                        // selection.
                        plotButtonClicked(r);
                    } else {
                        dataTable->selectionModel()->select(dataTable->model()->index(r, 0),
                                                            QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
                    }
                }
            });
            // The first fields in table order stay: with room for 3 of the rows 2, 4, 7, 9 and 12,
            // the series of 9 and 12 go. The scales are cut alike, as both lists are read with the
            // same index.
            chosen.resize(fit);
            scales.resize(fit);
        }
        // Called even when all series fit, so that the count of those left out goes back to 0 and
        // a later excess is told again.
        noteSeriesLeftOut(chosen.size(), wanted, n);
        QList<QVector<QCPGraphData>> points(chosen.size());
        QList<QCPGraphData *> out;
        out.reserve(chosen.size());
        for (auto &graphPoints : points) {
            // Made at its size: a list that grows to it is given the next
            // power of two, up to twice the points, for as long as it is shown.
            graphPoints = QVector<QCPGraphData>(n);
            // These pointers stay valid through the fill because the point lists are neither
            // resized nor shared until then.
            out.append(graphPoints.data());
        }
        for (qsizetype i = 0; i < n; ++i) {
            const QList<double> &row = mLog.selectedRows.at(i);
            const double key = x.at(i);
            for (qsizetype j = 0; j < chosen.size(); ++j) {
                // value() gives 0 for a row too short to have the field, where at() would read out
                // of bounds.
                out[j][i] = QCPGraphData(key, row.value(chosen.at(j)) * scales.at(j));
            }
        }
        // The elapsed times come in row order, and step back only where the
        // log's time does (or is no number); only then are the points ordered
        // here as the graph would order them, where they are not shared yet.
        const bool inOrder
            = std::adjacent_find(x.cbegin(), x.cbegin() + n, [](double a, double b) { return !(a <= b); })
            == x.cbegin() + n;
        for (int j = 0; j < chosen.size(); ++j) {
            const int r = chosen.at(j);
            const LOG_HEADER &f = mLog.fields.at(r);
            const double scale = scales.at(j);
            // The graph finds its visible points by searching sorted keys, so unsorted ones have
            // to be put in order first.
            if (!inOrder) {
                std::sort(points[j].begin(), points[j].end(), qcpLessThanSortKey<QCPGraphData>);
            }
            // The right axis wins when both axes are ticked; a field that is only selected goes to
            // the left one.
            const bool right = logGraphsChecked(dataTable->item(r, 3));
            QCPGraph *graph = right ? mPlot->addGraph(mPlot->xAxis, mPlot->yAxis2) : mPlot->addGraph();
            if (right) {
                mPlot->yAxis2->setVisible(true);
            }
            QPen pen = graph->pen();
            pen.setColor(logGraphsColor(j));
            graph->setPen(pen);
            graph->setName(QStringLiteral("%1 (%2 * %3)").arg(f.name, f.unit, QString::number(scale, 'g')));
            // The flag says the points are in order already. Without it the graph would sort them,
            // and sorting a shared list would first copy it.
            graph->data()->set(points.at(j), true);
            // Keyed by field row, which is how refreshSeriesTable looks up the colour of a swatch.
            mGraphColors.insert(r, pen.color());
        }
    }
    // The line's ends were taken from the earlier y range; showCursorAt sets them anew and shows
    // it again.
    mCursorLine->setVisible(false);
    updatePlotHint();
    if (mPlot->graphCount() > 0) {
        mPlot->rescaleAxes(true);
    } else if (x.size() >= 2) {
        // With no graph to scale to, the time axis still spans the log, so the cursor, which is
        // held within that axis, can reach all of it. This takes at least two times.
        mPlot->xAxis->setRange(x.first(), x.last());
    }
    mPlot->replotWhenVisible();
}

void PageLogAnalysis::updateStatistics()
{
    const auto stats = mLog.statisticsRows();
    // Without statistics the table keeps the rows it had.
    if (stats.isEmpty()) {
        return;
    }
    statTable->setRowCount(0);
    for (const auto &pair : stats) {
        const int row = statTable->rowCount();
        statTable->insertRow(row);
        statTable->setItem(row, 0, new QTableWidgetItem(pair.first));
        statTable->setItem(row, 1, new QTableWidgetItem(pair.second));
    }
}

// Shows the log's state at time t wherever the page can show it. Does nothing while the span holds
// no rows.
void PageLogAnalysis::showCursorAt(double t)
{
    if (mLog.selectedRows.isEmpty()) {
        return;
    }
    // Kept as given; the line and the values below use the time held within the plot's x range.
    // With an axis from 10 to 60, a t of 75 is stored as 75 and shown at 60.
    mCursorTime = t;
    const QCPRange xr = mPlot->xAxis->range();
    t = std::clamp(t, xr.lower, std::max(xr.lower, xr.upper));
    const QCPRange yr = mPlot->yAxis->range();
    mCursorLine->setData(QVector<double>{t, t}, QVector<double>{yr.lower, yr.upper});
    mCursorLine->setVisible(true);
    mPlot->replotWhenVisible();

    // The map's present reference goes to the log before the row's position is worked out, so that
    // the point lands on the same origin as the map.
    applyReferenceAndFilter();
    const QList<double> row = mLog.rowAtTime(t);
    const QStringList texts = mLog.formatValues(row);
    // Text i belongs to field row i. Whichever of the two lists is shorter ends the loop.
    for (int i = 0; i < texts.size() && i < dataTable->rowCount(); ++i) {
        if (QTableWidgetItem *item = dataTable->item(i, 1)) {
            item->setText(texts.at(i));
        }
    }
    // Must follow the loop above, as it copies the value texts from the field table.
    refreshSeriesTable();

    double xy[2] = {0, 0};
    if (mLog.positionOfRow(row, xy)) {
        // With trace 1 current, clearing takes away the last cursor point and leaves the track in
        // trace 0.
        mMap->setCurrentInfoTrace(1);
        mMap->clearInfoTrace();
        LocPoint p;
        p.setXY(xy[0], xy[1]);
        p.setRadius(10);
        mMap->addInfoPoint(p);
        if (followBox->isChecked()) {
            mMap->centerOn(xy[0], xy[1]);
        }
    }
    // A negative index means that the log has no such field; the board is turned only when all
    // three angles are there.
    if (mLog.indexRoll >= 0 && mLog.indexPitch >= 0 && mLog.indexYaw >= 0) {
        // The log's angles are in radians and the view takes degrees: 0.5 becomes about 28.6.
        constexpr double toDeg = 180.0 / 3.141592653589793;
        mBoardView->setRollPitchYaw(row.value(mLog.indexRoll) * toDeg, row.value(mLog.indexPitch) * toDeg,
                                    mUseYawBox->isChecked() ? row.value(mLog.indexYaw) * toDeg : 0.0);
    }
}

// Brings each row of the series table in line with its field row, whose number is stored in the
// name cell. Only cells and widgets that exist are touched, so it can run while rows are still
// without some of them.
void PageLogAnalysis::refreshSeriesTable()
{
    selectedDataItems->setUpdatesEnabled(false);
    const QColor normal = ThemeColors::getAppQColor(QStringLiteral("normalText"));
    for (int row = 0; row < selectedDataItems->rowCount(); ++row) {
        const QTableWidgetItem *series = selectedDataItems->item(row, 1);
        if (!series) {
            continue;
        }
        const int e = series->data(Qt::UserRole).toInt();
        // A stored row number may be past the end of the present field table; such a series is
        // left as it is.
        if (e < 0 || e >= dataTable->rowCount()) {
            continue;
        }
        const QTableWidgetItem *nameItem = dataTable->item(e, 0);
        selectedDataItems->item(row, 1)->setText(nameItem ? nameItem->text() : QString());
        if (QTableWidgetItem *value = selectedDataItems->item(row, 2)) {
            const QTableWidgetItem *fieldValue = dataTable->item(e, 1);
            const QString text = fieldValue ? fieldValue->text() : QString();
            value->setText(text.isEmpty() ? QString() : QStringLiteral("\u2009%1\u2009").arg(text));
        }
        if (QWidget *cell = selectedDataItems->cellWidget(row, 0)) {
            if (auto *swatch = cell->findChild<QLabel *>(QStringLiteral("graphColorSwatch"))) {
                const QColor c = mGraphColors.value(e, normal);
                swatch->setStyleSheet(
                    QStringLiteral("background: %1; border: 1px solid rgba(%2, %3, %4, 85); border-radius: 4px;")
                        .arg(c.name(QColor::HexRgb))
                        .arg(normal.red())
                        .arg(normal.green())
                        .arg(normal.blue()));
                swatch->setToolTip(c.name(QColor::HexRgb));
            }
        }
        QTableWidgetItem *y1 = dataTable->item(e, 2);
        QTableWidgetItem *y2 = dataTable->item(e, 3);
        if (QWidget *pill = selectedDataItems->cellWidget(row, 4)) {
            auto *left = pill->findChild<QToolButton *>(QStringLiteral("axisLeftButton"));
            auto *right = pill->findChild<QToolButton *>(QStringLiteral("axisRightButton"));
            if (left && right) {
                const bool both = y1 && y2;
                left->setEnabled(both);
                right->setEnabled(both);
                // The buttons are set to match the table here, so their signals are held back;
                // otherwise this would be taken for a click by the user.
                const QSignalBlocker blockLeft(left);
                const QSignalBlocker blockRight(right);
                // The same rule as in plotSeries: a tick for the right axis wins, and anything
                // else shows as left.
                const bool onRight = both && logGraphsChecked(y2);
                right->setChecked(onRight);
                left->setChecked(!onRight);
            }
        }
        if (QWidget *box = selectedDataItems->cellWidget(row, 3)) {
            if (auto *control = box->findChild<QDoubleSpinBox *>(QStringLiteral("selectedScaleControl"))) {
                if (const auto *fieldScale = qobject_cast<QDoubleSpinBox *>(dataTable->cellWidget(e, 4))) {
                    const QSignalBlocker block(control);
                    // The limits come after the decimals, which they are rounded to, and before
                    // the value, which they clamp: a scale of 50 set while the maximum is still 10
                    // would end up as 10.
                    control->setDecimals(fieldScale->decimals());
                    control->setMinimum(fieldScale->minimum());
                    control->setMaximum(fieldScale->maximum());
                    control->setSingleStep(fieldScale->singleStep());
                    control->setValue(fieldScale->value());
                    control->setEnabled(true);
                } else {
                    // The field has no scale box yet, so there is nothing this control could
                    // mirror.
                    control->setEnabled(false);
                }
            }
        }
    }
    selectedDataItems->setUpdatesEnabled(true);
}

// Draws a small pair of axes with three ticks on the left or right one, in the theme's text
// colour, so the icon has to be made again to follow a change of theme.
QIcon PageLogAnalysis::axisSideIcon(bool right) const
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = ThemeColors::getAppQColor(QStringLiteral("normalText"));
    const int x = right ? 27 : 5;
    p.setPen(QPen(c, 2));
    p.drawLine(x, 5, x, 27);
    p.drawLine(5, 27, 27, 27);
    p.setPen(QPen(c, 1));
    for (int y : {8, 16, 24}) {
        p.drawLine(x - 4, y, x + 4, y);
    }
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pix);
}

// Gives the log the map's reference, adds the derived columns, and hands the log's reference back
// to the map so that the two go on with the same one.
void PageLogAnalysis::refreshDerivedColumns()
{
    applyReferenceAndFilter();
    mLog.addDerivedColumns();
    const auto ref = mLog.reference();
    mMap->setEnuReference(ref[0], ref[1], ref[2]);
}

void PageLogAnalysis::on_centerButton_clicked()
{
    mMap->fitInfoTrace(-1, 0.1, -1, -1);
}

void PageLogAnalysis::on_showLegendBox_toggled(bool checked)
{
    mPlot->legend->setVisible(checked);
    plotSeries();
}

void PageLogAnalysis::updatePlotHint()
{
    // The hint item may not have been made yet.
    if (!mPlotHint) {
        return;
    }
    mPlotHint->setVisible(mPlot->graphCount() == 0);
    // Without rows the user is told to open a log first; with rows, only how to plot a field.
    mPlotHint->setText(mLog.rows.isEmpty()
                           ? tr("No log is open.\nOpen one under Source,\nthen tick Y1 or Y2 of a field\nunder "
                                "Data to plot it.")
                           : tr("Tick Y1 or Y2 of a field\nunder Data to plot it."));
}
