/*
 * Fills the page's two tables from a loaded log and keeps them in step with the plot and the map.
 * A new log is read into a separate object, swapped in, and then the data table is rebuilt with
 * one row per field. The check boxes in columns 2 and 3 of that table decide which fields are
 * plotted and on which Y axis. The series table is derived from those boxes, and its controls
 * write back into the data table. Names of selected and checked fields must be stored before the
 * table is emptied, so that they can be restored on the new rows.
 */
#include "boardsession.h"
#include "deferredplot.h"
#include "mapwidget.h"
#include "pageloganalysis.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <array>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The selectors match the object names set in buildAxisPill, so a name changed in one place must
// change in the other or the rounded ends are lost.
const char *const kLogTablesPillStyle
    = "QWidget#axisPill { border: 2px; border-radius: 5px; }QToolButton { border: none; padding: 0px 0px; "
      "}QToolButton#axisLeftButton  { border-top-left-radius:  5px; border-bottom-left-radius:  5px; "
      "}QToolButton#axisRightButton { border-top-right-radius: 5px; border-bottom-right-radius: 5px; "
      "}QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }";

// A missing item counts as unchecked. Rows that cannot be plotted have no items in columns 2 and
// 3, so callers can pass the lookup straight in.
bool logTablesChecked(const QTableWidgetItem *item)
{
    return item && item->checkState() == Qt::Checked;
}

} // namespace

// An empty list ends in a message and leaves the shown log alone. The lambda may hold samples by
// reference because showRealtimeLog runs it before returning.
void PageLogAnalysis::openRealtimeLog(const QList<LOG_DATA> &samples)
{
    if (samples.isEmpty()) {
        showMessage(tr("Load Log"), tr("No data"));
        return;
    }
    // Held already, within the bounds of what keeps it.
    mLogBytes = -1;
    showRealtimeLog([&samples](LogAnalysisData &log) { log.loadRtLogData(samples); }, false);
}

// The caller supplies the reader, and this method decides whether its result replaces the shown
// log. The flag behind refused is looked at after the reader has run, so the reader can set it; a
// refusal then returns without any message from here.
void PageLogAnalysis::showRealtimeLog(const std::function<void(LogAnalysisData &)> &read, bool reportCount,
                                      const bool *refused, const QString &title)
{
    // Read beside the shown log: a text without samples leaves the page as
    // it was.
    LogAnalysisData loaded;
    // The reference and filter settings go in before the reader runs, so they are in place while
    // the rows are taken in.
    applyReferenceAndFilter(loaded);
    read(loaded);
    if (refused && *refused) {
        return;
    }
    // This comes before the check for empty rows, so a text whose entries were all skipped still
    // reports its count, such as 0 loaded and 12 skipped, ahead of the "No data" message.
    if (reportCount && mKelb) {
        const QString status = loaded.rtLogSkipped > 0 ? tr("Loaded %1 log entries, %2 skipped (no readable time)")
                                                             .arg(loaded.rows.size())
                                                             .arg(loaded.rtLogSkipped)
                                                       : tr("Loaded %1 log entries").arg(loaded.rows.size());
        mKelb->emitStatusMessage(status, true);
    }
    if (loaded.rows.isEmpty()) {
        showMessage(tr("Load Log"), tr("No data"));
        return;
    }
    currentLog->setText(title.isEmpty() ? tr("Realtime") : title);
    // The names are taken from the old table while it still has its rows; fillTables empties it
    // below.
    storeSelection();
    mLog = std::move(loaded);
    // These rows did not come from the stream. With -1 here appendStreamRows returns false, so the
    // next stream redraw replaces the log as a whole instead of adding rows to this one.
    mStreamRowsInLog = -1;
    const auto ref = mLog.reference();
    mMap->setEnuReference(ref[0], ref[1], ref[2]);
    fillTables(true);
#ifdef __GLIBC__
    // Reading a long log leaves megabytes of freed pieces behind (the text
    // read in parts, the lists that grew, the track handed to the map):
    // give them back instead of keeping them for the life of the window.
    malloc_trim(0);
#endif
}

// With no rows fillTables stops after emptying the tables and never reaches refreshSpan, so the
// map traces, the graphs and the statistics are cleared here. The names stored earlier are kept
// and can apply to the next log.
void PageLogAnalysis::showNoLog()
{
    mLog = LogAnalysisData();
    mStreamRowsInLog = -1;
    currentLog->setText(tr("No log opened"));
    fillTables(false);
    mMap->clearAllInfoTraces();
    mMap->update();
    mPlot->clearGraphs();
    updatePlotHint();
    mPlot->replot();
    statTable->setRowCount(0);
}

// Rebuilds both tables from mLog. The caller must have called storeSelection first if the choice
// of series is to survive, since dropping the rows drops their check boxes too.
void PageLogAnalysis::fillTables(bool fitMap)
{
    ++mTableFills;
    dataTable->setRowCount(0);
    // Run while the data table is empty, this clears the series table, whose rows refer to data
    // table rows by number. It also covers the early return for a log without rows.
    updateSeriesTable();
    if (mLog.rows.isEmpty()) {
        return;
    }
    for (const LOG_HEADER &f : std::as_const(mLog.fields)) {
        addDataTableRow(f.name, !f.isTimeStamp, f.scaleStep, f.scaleMax);
    }
    restoreSelection();
    makeVisibleRowWidgets();
    refreshSpan(fitMap);
}

// Fields are remembered by name, not row number, because the next log may have them in another
// order or lack some.
void PageLogAnalysis::storeSelection()
{
    mSelectedNames.clear();
    mY1Names.clear();
    mY2Names.clear();
    for (const QModelIndex &index : dataTable->selectionModel()->selectedRows(0)) {
        if (QTableWidgetItem *item = dataTable->item(index.row(), 0)) {
            mSelectedNames.append(item->text());
        }
    }
    for (int r = 0; r < dataTable->rowCount(); ++r) {
        const QTableWidgetItem *name = dataTable->item(r, 0);
        const QString text = name ? name->text() : QString();
        if (logTablesChecked(dataTable->item(r, 2))) {
            mY1Names.append(text);
        }
        if (logTablesChecked(dataTable->item(r, 3))) {
            mY2Names.append(text);
        }
    }
    // When set, this list replaces the names of the selected rows. The names for the two axes
    // still come from the check boxes.
    if (mSeriesToShow) {
        mSelectedNames = *mSeriesToShow;
    }
    mScrollPos = dataTable->verticalScrollBar()->value();
}

// Applies the stored names to the rows now in the table. A name the new log lacks is passed over,
// and if two fields share a name both get its state.
void PageLogAnalysis::restoreSelection()
{
    dataTable->clearSelection();
    const auto mode = dataTable->selectionMode();
    // In a mode that is not additive each selectRow call would drop the row selected before it,
    // leaving just the last one. The table's own mode is put back after the loop.
    dataTable->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int r = 0; r < dataTable->rowCount(); ++r) {
        const QTableWidgetItem *nameItem = dataTable->item(r, 0);
        if (!nameItem) {
            continue;
        }
        const QString name = nameItem->text();
        if (mSelectedNames.contains(name)) {
            dataTable->selectRow(r);
        }
        QTableWidgetItem *y1 = dataTable->item(r, 2);
        QTableWidgetItem *y2 = dataTable->item(r, 3);
        if (y1 && mY1Names.contains(name)) {
            y1->setCheckState(Qt::Checked);
        }
        if (y2 && mY2Names.contains(name)) {
            y2->setCheckState(Qt::Checked);
        }
        // The button may not have been made yet for this row. In that case ensureRowWidgets picks
        // its sign from the check boxes later.
        if (logTablesChecked(y1) || logTablesChecked(y2)) {
            if (auto *button = qobject_cast<QToolButton *>(dataTable->cellWidget(r, 5))) {
                button->setText(QStringLiteral("-"));
            }
        }
    }
    dataTable->setSelectionMode(mode);
    // The position is set after the rows exist, because a scroll bar clamps its value to the
    // current range.
    dataTable->verticalScrollBar()->setValue(mScrollPos);
    updateSeriesTable();
}

// Appends the cheap items of a row and records what its spin box will need; the widgets themselves
// are left to ensureRowWidgets. The record's index in mFieldRowWidgets must equal the table row.
void PageLogAnalysis::addDataTableRow(const QString &name, bool plottable, double scaleStep, double scaleMax)
{
    const int row = dataTable->rowCount();
    dataTable->setRowCount(row + 1);
    dataTable->setItem(row, 0, new QTableWidgetItem(name));
    auto *value = new QTableWidgetItem();
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    dataTable->setItem(row, 1, value);
    // Whichever way the table was emptied, the rows' records start again
    // with it.
    mFieldRowWidgets.resize(row);
    mFieldRowWidgets.append({plottable, scaleStep, scaleMax, false});

    // Without check boxes the row can never count as plotted, and plotButtonClicked returns early
    // for it.
    if (!plottable) {
        dataTable->setItem(row, 4, new QTableWidgetItem(tr("N/A")));
        return;
    }
    for (int c : {2, 3}) {
        auto *check = new QTableWidgetItem();
        check->setCheckState(Qt::Unchecked);
        dataTable->setItem(row, c, check);
    }
}

// Makes the scale box and the plot button once per row. Calling it again is harmless, and the two
// size checks cover a table that was emptied while old records remain.
void PageLogAnalysis::ensureRowWidgets(int row)
{
    // A log has dozens of fields and each row's widgets weigh tens of
    // kilobytes once styled: rows out of view get theirs when they come in.
    if (row < 0 || row >= mFieldRowWidgets.size() || row >= dataTable->rowCount()) {
        return;
    }
    FieldRowWidgets &spec = mFieldRowWidgets[row];
    if (!spec.plottable || spec.made) {
        return;
    }
    spec.made = true;
    auto *scale = new QDoubleSpinBox(dataTable);
    scale->setSingleStep(spec.scaleStep);
    scale->setMaximum(spec.scaleMax);
    // The start value is set before the signal is connected, so making a row does not trigger a
    // replot. The maximum comes first because the box clamps to it: with a maximum of 0.5 the
    // scale would start at 0.5.
    scale->setValue(1.0);
    scale->setFocusPolicy(Qt::StrongFocus);
    connect(scale, &QDoubleSpinBox::valueChanged, this, [this]() {
        plotSeries();
        refreshSeriesTable();
    });
    dataTable->setCellWidget(row, 4, scale);
    auto *button = new QToolButton(dataTable);
    // The row may have been checked before it had a button, for instance by restoreSelection, so
    // the sign is read from the boxes.
    const bool plotted = logTablesChecked(dataTable->item(row, 2)) || logTablesChecked(dataTable->item(row, 3));
    button->setText(plotted ? QStringLiteral("-") : QStringLiteral("+"));
    connect(button, &QToolButton::clicked, this, [this, row]() { plotButtonClicked(row); });
    dataTable->setCellWidget(row, 5, button);
}

void PageLogAnalysis::makeVisibleRowWidgets()
{
    if (!dataTable->isVisible() || dataTable->rowCount() == 0) {
        return;
    }
    // rowAt gives -1 where there is no row. With three rows in a tall view the top gives 0 and the
    // bottom gives -1, which becomes row 2 below.
    const int first = std::max(0, dataTable->rowAt(0));
    int last = dataTable->rowAt(dataTable->viewport()->height() - 1);
    if (last < 0) {
        last = dataTable->rowCount() - 1;
    }
    for (int r = first; r <= last; ++r) {
        ensureRowWidgets(r);
    }
}

// Toggles a field: one shown on either axis is taken off both, and one not shown goes to the left
// axis. The remove button of the series table uses this as well, since its field is already
// checked.
void PageLogAnalysis::plotButtonClicked(int row)
{
    // The button is looked up below and may not exist yet for a row that was out of view.
    ensureRowWidgets(row);
    QTableWidgetItem *y1 = dataTable->item(row, 2);
    QTableWidgetItem *y2 = dataTable->item(row, 3);
    auto *button = qobject_cast<QToolButton *>(dataTable->cellWidget(row, 5));
    if (!y1 || !y2 || !button) {
        return;
    }
    const QModelIndex index = dataTable->model()->index(row, 0);
    if (logTablesChecked(y1) || logTablesChecked(y2)) {
        y1->setCheckState(Qt::Unchecked);
        y2->setCheckState(Qt::Unchecked);
        button->setText(QStringLiteral("+"));
        dataTable->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    } else {
        y1->setCheckState(Qt::Checked);
        button->setText(QStringLiteral("-"));
        dataTable->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    updateSeriesTable();
}

// Keeps the two axis boxes of a field exclusive: checking column 3 while column 2 is checked
// clears column 2.
void PageLogAnalysis::dataItemChanged(QTableWidgetItem *item)
{
    if (item->checkState() == Qt::Checked) {
        if (item->column() == 2) {
            if (QTableWidgetItem *y2 = dataTable->item(item->row(), 3)) {
                y2->setCheckState(Qt::Unchecked);
            }
        } else if (item->column() == 3) {
            if (QTableWidgetItem *y1 = dataTable->item(item->row(), 2)) {
                y1->setCheckState(Qt::Unchecked);
            }
        }
    }
    // Changes to the name and value columns do not affect the curves, so they cause no replot.
    if (item->column() >= 2) {
        plotSeries();
        refreshSeriesTable();
    }
}

// Builds the left/right switch for one field. The data table's check boxes hold the actual choice;
// the buttons write to them, and fieldRow is a row of that table, not of the series table.
QWidget *PageLogAnalysis::buildAxisPill(int fieldRow)
{
    auto *pill = new QWidget(selectedDataItems);
    pill->setObjectName(QStringLiteral("axisPill"));
    pill->setFixedHeight(18);
    pill->setStyleSheet(QLatin1String(kLogTablesPillStyle));
    auto *layout = new QHBoxLayout(pill);
    layout->setContentsMargins(1, 0, 1, 0);
    layout->setSpacing(0);
    std::array<QToolButton *, 2> buttons{};
    for (int side = 0; side < 2; ++side) {
        auto *b = new QToolButton(pill);
        b->setObjectName(side == 0 ? QStringLiteral("axisLeftButton") : QStringLiteral("axisRightButton"));
        b->setToolTip(side == 0 ? tr("Plot on left Y axis") : tr("Plot on right Y axis"));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIcon(axisSideIcon(side == 1));
        b->setIconSize(QSize(32, 32));
        b->setFixedHeight(16);
        layout->addWidget(b);
        buttons[side] = b;
    }
    for (int side = 0; side < 2; ++side) {
        QToolButton *self = buttons[side];
        QToolButton *other = buttons[1 - side];
        connect(self, &QToolButton::toggled, this, [this, self, other, side, fieldRow](bool checked) {
            // Clicking the side that is already on would switch both off. Setting it back on fires
            // this handler again with checked true, which leaves the same side chosen.
            if (!checked) {
                self->setChecked(true);
                return;
            }
            {
                // Unblocked, the other button's handler would see itself switched off, turn itself
                // back on and undo the click.
                const QSignalBlocker block(other);
                other->setChecked(false);
            }
            QTableWidgetItem *y1 = dataTable->item(fieldRow, 2);
            QTableWidgetItem *y2 = dataTable->item(fieldRow, 3);
            // The new side is checked before the old one is cleared, so the field is never without
            // an axis in between.
            if (y1 && y2) {
                (side == 0 ? y1 : y2)->setCheckState(Qt::Checked);
                (side == 0 ? y2 : y1)->setCheckState(Qt::Unchecked);
            }
        });
    }
    return pill;
}

// Rebuilds the series table from scratch out of the check boxes, one row per plotted field in data
// table order. Existing cell widgets are discarded, so the scale and axis of a series must live in
// the data table.
void PageLogAnalysis::updateSeriesTable()
{
    QList<int> rows;
    for (int r = 0; r < dataTable->rowCount(); ++r) {
        if (logTablesChecked(dataTable->item(r, 2)) || logTablesChecked(dataTable->item(r, 3))) {
            rows.append(r);
        }
    }
    std::sort(rows.begin(), rows.end());

    selectedDataItems->setUpdatesEnabled(false);
    selectedDataItems->setRowCount(0);
    for (int fieldRow : std::as_const(rows)) {
        if (!dataTable->item(fieldRow, 0)) {
            continue;
        }
        const int row = selectedDataItems->rowCount();
        selectedDataItems->insertRow(row);

        auto *swatchBox = new QWidget(selectedDataItems);
        auto *swatchLayout = new QHBoxLayout(swatchBox);
        swatchLayout->setContentsMargins(4, 0, 4, 0);
        swatchLayout->setSpacing(0);
        auto *swatch = new QLabel(swatchBox);
        swatch->setObjectName(QStringLiteral("graphColorSwatch"));
        swatch->setFixedSize(12, 7);
        swatchLayout->addStretch(1);
        swatchLayout->addWidget(swatch);
        swatchLayout->addStretch(1);
        selectedDataItems->setCellWidget(row, 0, swatchBox);

        auto *series = new QTableWidgetItem();
        series->setFlags(Qt::ItemIsEnabled);
        // Links the series back to its field, as the row numbers differ: if fields 2 and 7 are
        // checked, they become rows 0 and 1 here.
        series->setData(Qt::UserRole, fieldRow);
        selectedDataItems->setItem(row, 1, series);

        auto *value = new QTableWidgetItem();
        value->setFlags(Qt::ItemIsEnabled);
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        selectedDataItems->setItem(row, 2, value);

        // A checked field may be scrolled out of view and still lack its spin box, which the scale
        // control below copies from and writes to.
        ensureRowWidgets(fieldRow);
        if (auto *fieldScale = qobject_cast<QDoubleSpinBox *>(dataTable->cellWidget(fieldRow, 4))) {
            auto *box = new QWidget(selectedDataItems);
            auto *boxLayout = new QHBoxLayout(box);
            boxLayout->setContentsMargins(2, 0, 2, 0);
            boxLayout->setSpacing(4);
            auto *scale = new QDoubleSpinBox(box);
            scale->setObjectName(QStringLiteral("selectedScaleControl"));
            // Decimals and range are copied before the value, since setValue rounds and clamps to
            // whatever is set at that moment. The connection follows last, so the copy does not
            // write back.
            scale->setDecimals(fieldScale->decimals());
            scale->setMinimum(fieldScale->minimum());
            scale->setMaximum(fieldScale->maximum());
            scale->setSingleStep(fieldScale->singleStep());
            scale->setValue(fieldScale->value());
            scale->setAlignment(Qt::AlignRight);
            scale->setButtonSymbols(QAbstractSpinBox::NoButtons);
            auto *times = new QLabel(QStringLiteral("×"), box);
            times->setAlignment(Qt::AlignCenter);
            times->setFixedWidth(10);
            boxLayout->addWidget(scale, 1);
            boxLayout->addWidget(times);
            // The field's own box stays the source of the scale. Its change handler then replots
            // and refreshes this table.
            connect(scale, &QDoubleSpinBox::valueChanged, fieldScale, &QDoubleSpinBox::setValue);
            selectedDataItems->setCellWidget(row, 3, box);
        } else {
            auto *none = new QTableWidgetItem(QStringLiteral("-"));
            none->setTextAlignment(Qt::AlignCenter);
            none->setFlags(Qt::ItemIsEnabled);
            selectedDataItems->setItem(row, 3, none);
        }

        selectedDataItems->setCellWidget(row, 4, buildAxisPill(fieldRow));

        auto *remove = new QToolButton(selectedDataItems);
        remove->setObjectName(QStringLiteral("removeSeriesButton"));
        remove->setText(QStringLiteral("×"));
        remove->setAutoRaise(true);
        remove->setToolTip(tr("Remove this data series"));
        connect(remove, &QToolButton::clicked, this, [this, fieldRow]() { plotButtonClicked(fieldRow); });
        selectedDataItems->setCellWidget(row, 5, remove);
    }
    refreshSeriesTable();
    selectedDataItems->setUpdatesEnabled(true);
    selectedDataItems->update();
    // The scroll area scrolls, not the table: the table is as tall as its rows.
    int height = selectedDataItems->horizontalHeader()->height() + 2 * selectedDataItems->frameWidth();
    height += selectedDataItems->rowCount() * selectedDataItems->verticalHeader()->defaultSectionSize();
    // For example, a header of 24 pixels, a frame of 1 and three rows of 20 give 24 + 2 + 60 = 86.
    // The sum relies on rows keeping the default height.
    selectedDataItems->setMinimumHeight(height);
}
