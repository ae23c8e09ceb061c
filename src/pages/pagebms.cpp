/*
 * Shows the records of a battery board as two bar plots, a board picture and a table of values,
 * and sends the board's commands from a column of buttons. The constructor builds the widgets and
 * connects the buttons by name; setKelb then connects the session's command object. Each BMS
 * record passes through bmsValuesRx, which rebuilds a plot when its number of bars changes and
 * then rewrites bars, labels and table rows. The two rows on cold-limited regeneration come from
 * the motor values in valuesReceived instead, so the two slots share the table but write different
 * rows.
 */
#include "pagebms.h"

#include "batttempplot.h"
#include "boardsession.h"
#include "commands.h"
#include "deferredplot.h"
#include "utility.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

#include <cmath>

namespace {

// Six significant digits without trailing zeros: 3.3 gives "3.3" and 25.1234567 gives "25.1235".
QString general(double v)
{
    return QString::number(v, 'g', 6);
}

// The format is read as UTF-8 because some units hold a degree sign. A percent sign without a
// digit after it stays as it is, so "%1 %" with 85.3 and no decimals gives "85 %".
QString fixed(const char *format, double v, int decimals)
{
    return QString::fromUtf8(format).arg(v, 0, 'f', decimals);
}

// The labels carry a name and a reading, so they are slanted to keep neighbours from running into
// each other.
void styleAxis(QCPAxis *x)
{
    x->setTickLabelRotation(60);
    x->setSubTicks(false);
    x->setTickLength(0, 1);
}

}

PageBms::PageBms(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout_5"));
    top->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(8);
    splitter->setChildrenCollapsible(false);
    top->addWidget(splitter);

    auto *tabs = new QTabWidget(splitter);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    tabs->setTabShape(QTabWidget::Triangular);
    // QT_TR_NOOP only marks a title for translation; the tr call in the loop below does the
    // translating.
    const struct
    {
        const char *name;
        const char *layout;
        const char *title;
    } tabDefs[] = {{"tab", "verticalLayout_2", QT_TR_NOOP("Voltages")},
                   {"tab_2", "verticalLayout_4", QT_TR_NOOP("Temperatures")},
                   {"tab_3", "verticalLayout_3", QT_TR_NOOP("Temp Plot")}};
    QWidget *pages[3];
    for (int i = 0; i < 3; ++i) {
        // The page has no parent yet; addTab makes the tab widget its owner.
        pages[i] = new QWidget();
        pages[i]->setObjectName(QString::fromLatin1(tabDefs[i].name));
        auto *l = new QVBoxLayout(pages[i]);
        l->setObjectName(QString::fromLatin1(tabDefs[i].layout));
        tabs->addTab(pages[i], tr(tabDefs[i].title));
    }
    mPlotCells = new DeferredPlot(pages[0]);
    mPlotCells->setObjectName(QStringLiteral("plotCells"));
    pages[0]->layout()->addWidget(mPlotCells);
    mPlotTemp = new DeferredPlot(pages[1]);
    mPlotTemp->setObjectName(QStringLiteral("plotTemp"));
    pages[1]->layout()->addWidget(mPlotTemp);
    mTempPlot = new BattTempPlot(pages[2]);
    mTempPlot->setObjectName(QStringLiteral("tempPlot"));
    pages[2]->layout()->addWidget(mTempPlot);
    tabs->setCurrentIndex(0);
    splitter->addWidget(tabs);

    auto *lower = new QWidget(splitter);
    lower->setObjectName(QStringLiteral("layoutWidget"));
    auto *h3 = new QHBoxLayout(lower);
    h3->setObjectName(QStringLiteral("horizontalLayout_3"));
    h3->setContentsMargins(0, 0, 0, 0);
    // The row count, the order of the labels below and the row numbers used in bmsValuesRx and
    // valuesReceived belong together. A row inserted in the middle shifts all the numbers after
    // it.
    mValTable = new QTableWidget(23, 1, lower);
    mValTable->setObjectName(QStringLiteral("valTable"));
    mValTable->setHorizontalHeaderLabels({tr("Value")});
    mValTable->horizontalHeader()->setVisible(false);
    mValTable->horizontalHeader()->setStretchLastSection(true);
    mValTable->verticalHeader()->setDefaultSectionSize(25);
    mValTable->verticalHeader()->setMinimumSectionSize(25);
    mValTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const char *labels[] = {QT_TR_NOOP("Total Voltage"),
                            QT_TR_NOOP("Cell Min"),
                            QT_TR_NOOP("Cell Max"),
                            QT_TR_NOOP("Cell Diff"),
                            QT_TR_NOOP("Charge Input Voltage"),
                            QT_TR_NOOP("Input Current"),
                            QT_TR_NOOP("Input Current BMS IC"),
                            QT_TR_NOOP("Ah Counter"),
                            QT_TR_NOOP("Wh Counter"),
                            QT_TR_NOOP("Power"),
                            QT_TR_NOOP("State of Charge (SoC)"),
                            QT_TR_NOOP("State of Health (SoH)"),
                            QT_TR_NOOP("Temp Cell Max"),
                            QT_TR_NOOP("Temp Cell Min"),
                            QT_TR_NOOP("Regen Limit (Cold)"),
                            QT_TR_NOOP("Temp PCB Max"),
                            QT_TR_NOOP("Humidity"),
                            QT_TR_NOOP("Pressure"),
                            QT_TR_NOOP("Ah Charge Total"),
                            QT_TR_NOOP("Wh Charge Total"),
                            QT_TR_NOOP("Ah Discharge Total"),
                            QT_TR_NOOP("Wh Discharge Total"),
                            QT_TR_NOOP("Status")};
    QStringList rowLabels;
    for (const char *l : labels) {
        rowLabels << tr(l);
    }
    mValTable->setVerticalHeaderLabels(rowLabels);
    // An empty cell has no item and item() would return null, so each row gets one here for setRow
    // to write to.
    for (int r = 0; r < 23; ++r) {
        mValTable->setItem(r, 0, new QTableWidgetItem());
    }
    mValTable->setColumnWidth(0, 200);
    h3->addWidget(mValTable, 1);

    auto *col = new QVBoxLayout();
    col->setObjectName(QStringLiteral("verticalLayout"));
    col->setSpacing(2);
    // The object name given here does two jobs: it ties the button to its slot and it is the key
    // for the public button() lookup.
    auto button = [this, lower](const char *name, const QString &text, const char *icon) {
        auto *b = new QPushButton(text, lower);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(QIcon(Utility::getIcon(QString::fromLatin1(icon))));
        mButtons.append(b);
        return b;
    };
    col->addWidget(button("resetAhButton", tr("Reset Ah"), "/icons/Restart-96.png"));
    col->addWidget(button("resetWhButton", tr("Reset Wh"), "/icons/Restart-96.png"));
    auto *h1 = new QHBoxLayout();
    h1->setObjectName(QStringLiteral("horizontalLayout"));
    h1->setSpacing(2);
    h1->addWidget(button("balOnButton", tr("Bal On"), "/icons/Circled Play-96.png"));
    h1->addWidget(button("balOffButton", tr("Bal Off"), "/icons/Stop-96.png"));
    col->addLayout(h1);
    col->addWidget(button("zeroCurrentButton", tr("Cal Zero Current"), "/icons/Refresh-96.png"));
    auto *h2 = new QHBoxLayout();
    h2->setObjectName(QStringLiteral("horizontalLayout_2"));
    h2->setSpacing(2);
    h2->addWidget(button("chgEnButton", tr("Chg En"), "/icons/Circled Play-96.png"));
    h2->addWidget(button("chgDisButton", tr("Chg Dis"), "/icons/Stop-96.png"));
    col->addLayout(h2);
    col->addStretch(1);
    h3->addLayout(col);
    splitter->addWidget(lower);
    // The splitter treats these as proportions, so the plots get about two thirds of the height.
    splitter->setSizes({1000, 500});

    // Connects on_<object name>_clicked slots to the children of that name, so it has to run after
    // the buttons exist and are named.
    QMetaObject::connectSlotsByName(this);
    Utility::setPlotColors(mPlotCells);
    Utility::setPlotColors(mPlotTemp);
}

void PageBms::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        connect(mKelb->commands(), &Commands::bmsValuesRx, this, &PageBms::bmsValuesRx);
        connect(mKelb->commands(), &Commands::valuesReceived, this, &PageBms::valuesReceived);
    }
}

// Returns null when no button has exactly this object name.
QPushButton *PageBms::button(const QString &objectName) const
{
    for (QPushButton *b : mButtons) {
        if (b->objectName() == objectName) {
            return b;
        }
    }
    return nullptr;
}

void PageBms::setRow(int row, const QString &text)
{
    mValTable->item(row, 0)->setText(text);
}

void PageBms::setupCellPlot(int cells)
{
    // The list holds plain pointers to bars that the plot owns. clearPlottables deletes those
    // bars, so the list has to be emptied along with them.
    mCellBars.clear();
    mPlotCells->clearItems();
    mPlotCells->clearGraphs();
    mPlotCells->clearPlottables();
    for (int i = 0; i < cells; ++i) {
        // The bars register with the plot through its axes, which makes the plot their owner.
        auto *bars = new QCPBars(mPlotCells->xAxis, mPlotCells->yAxis);
        bars->setPen(Qt::NoPen);
        mCellBars.append(bars);
    }
    // Bars stand at 1 to the cell count, so 12 cells give a range of 0 to 13 with a free unit at
    // both ends.
    mPlotCells->xAxis->setRange(0, cells + 1);
    // The voltage range is fixed and does not follow the data; a bar above 4.4 V is cut off at the
    // top.
    mPlotCells->yAxis->setRange(2.5, 4.4);
    mPlotCells->yAxis->setLabel(tr("Voltage"));
    styleAxis(mPlotCells->xAxis);
    mPlotCells->xAxis->grid()->setVisible(true);
    QPen grid(QColor(130, 130, 130), 0, Qt::DotLine);
    mPlotCells->xAxis->grid()->setPen(grid);
}

// Works as setupCellPlot does, with one bar for each sensor and a fixed range in degrees.
void PageBms::setupTempPlot(int sensors)
{
    mTempBars.clear();
    mPlotTemp->clearItems();
    mPlotTemp->clearGraphs();
    mPlotTemp->clearPlottables();
    for (int i = 0; i < sensors; ++i) {
        auto *bars = new QCPBars(mPlotTemp->xAxis, mPlotTemp->yAxis);
        bars->setPen(Qt::NoPen);
        mTempBars.append(bars);
    }
    mPlotTemp->xAxis->setRange(0, sensors + 1);
    mPlotTemp->yAxis->setRange(-20, 90);
    mPlotTemp->yAxis->setLabel(tr("Temperature (degC)"));
    styleAxis(mPlotTemp->xAxis);
}

void PageBms::bmsValuesRx(BMS_VALUES val)
{
    const int cells = int(val.v_cells.size());
    // The bars are reused from record to record; a rebuild is needed only when the count differs,
    // and it must come before the loop indexes the list.
    if (cells != mCellBars.size()) {
        setupCellPlot(cells);
    }
    // Starting from the first cell keeps a 0 from winning as the minimum. Cells of 3.61, 3.58 and
    // 3.64 V give 3.58, 3.64 and a difference of 0.060 V; a record without cells gives 0 for all
    // three.
    double vMin = cells > 0 ? val.v_cells.first() : 0.0;
    double vMax = vMin;
    auto cellTicks = QSharedPointer<QCPAxisTickerText>::create();
    for (int i = 0; i < cells; ++i) {
        const double v = val.v_cells.at(i);
        // Without the clear, the bar of the previous record would stay in the data at the same
        // position.
        mCellBars[i]->data()->clear();
        mCellBars[i]->addData(i + 1, v);
        // A record with fewer flags than cells leaves the rest not balancing.
        const bool balancing = i < val.is_balancing.size() && val.is_balancing.at(i);
        mCellBars[i]->setBrush(balancing ? QColor(255, 99, 71) : QColor(10, 140, 70, 160));
        cellTicks->addTick(i + 1, QStringLiteral("C%1 (%2 V)").arg(i + 1).arg(general(v)));
        vMin = qMin(vMin, v);
        vMax = qMax(vMax, v);
    }
    mPlotCells->xAxis->setTicker(cellTicks);
    mPlotCells->replotWhenVisible();

    // The picture is shown only for the one hardware name it was drawn for; for other hardware, or
    // without a session, it is unloaded.
    if (mKelb && mKelb->getLastFwRxParams().hw == QLatin1String(BattTempPlot::kPicturedHardware)) {
        mTempPlot->loadBattery();
        mTempPlot->setValues(val);
    } else {
        mTempPlot->unloadBattery();
    }

    const int sensors = int(val.temps.size());
    if (sensors != mTempBars.size()) {
        setupTempPlot(sensors);
    }
    // The names follow the sensor order of data version 1. With seven sensors there, the last two
    // become T1 and T2; in other versions the numbering covers all of them, T1 to T7.
    const QStringList names = val.data_version == 1
        ? QStringList{QStringLiteral("IC"), QStringLiteral("Cell Min"), QStringLiteral("Cell Max"),
                      QStringLiteral("Mosfet"), QStringLiteral("Ambient")}
        : QStringList();
    int unnamed = 1;
    auto tempTicks = QSharedPointer<QCPAxisTickerText>::create();
    for (int j = 0; j < sensors; ++j) {
        const double t = val.temps.at(j);
        mTempBars[j]->data()->clear();
        // A reading of -280 or less lies below absolute zero and marks a missing value. It gets a
        // bar of height 0 and the label N/A, and so does NaN, since its comparison fails.
        mTempBars[j]->addData(j + 1, t > -280 ? t : 0.0);
        // Exactly 55 degrees is still blue.
        mTempBars[j]->setBrush(Utility::getAppQColor(t > 55 ? QStringLiteral("red") : QStringLiteral("blue")));
        const QString valueText = t > -280 ? QStringLiteral("(%1 °C)").arg(general(t)) : QStringLiteral("(N/A)");
        if (j < names.size()) {
            tempTicks->addTick(j + 1, QStringLiteral("%1 %2").arg(names.at(j), valueText));
        } else {
            tempTicks->addTick(j + 1, QStringLiteral("T%1 %2").arg(unnamed++).arg(valueText));
        }
    }
    mPlotTemp->xAxis->setTicker(tempTicks);
    mPlotTemp->replotWhenVisible();

    // Starts from the humidity sensor's temperature and, in data version 1, lets the sensors
    // labelled IC and Mosfet above raise it. With 31 there, 40 for the IC and 38 for the Mosfet,
    // the row shows 40.
    double pcbMax = val.temp_hum_sensor;
    if (val.data_version == 1) {
        // Only the sensors the record holds take part; a NaN never wins.
        for (int k : {0, 3}) {
            if (k < val.temps.size() && !std::isnan(val.temps.at(k))
                && (std::isnan(pcbMax) || val.temps.at(k) > pcbMax)) {
                pcbMax = val.temps.at(k);
            }
        }
    }

    // Rows 13 and 14 are left out on purpose, as valuesReceived fills them; writing them here
    // would overwrite its text.
    setRow(0, fixed("%1 V", val.v_tot, 2));
    setRow(1, fixed("%1 V", vMin, 3));
    setRow(2, fixed("%1 V", vMax, 3));
    setRow(3, fixed("%1 V", vMax - vMin, 3));
    setRow(4, fixed("%1 V", val.v_charge, 2));
    setRow(5, fixed("%1 A", val.i_in, 2));
    setRow(6, fixed("%1 A", val.i_in_ic, 2));
    setRow(7, fixed("%1 Ah", val.ah_cnt, 3));
    setRow(8, fixed("%1 Wh", val.wh_cnt, 3));
    // Power is taken with the current of the BMS IC, not with the input current in row 5: 50 V and
    // 2 A give 100 W.
    setRow(9, fixed("%1 W", val.v_tot * val.i_in_ic, 3));
    // Charge and health arrive as fractions of 1, so 0.85 is shown as 85 %.
    setRow(10, fixed("%1 %", val.soc * 100.0, 0));
    setRow(11, fixed("%1 %", val.soh * 100.0, 0));
    setRow(12, fixed("%1 °C", val.temp_cells_highest, 2));
    setRow(15, fixed("%1 °C", pcbMax, 2));
    setRow(16, QStringLiteral("%1 % (%2 °C)").arg(val.humidity, 0, 'f', 2).arg(val.temp_hum_sensor, 0, 'f', 2));
    setRow(17, fixed("%1 Pa", val.pressure, 0));
    setRow(18, fixed("%1 Ah", val.ah_cnt_chg_total, 3));
    setRow(19, fixed("%1 Wh", val.wh_cnt_chg_total, 3));
    setRow(20, fixed("%1 Ah", val.ah_cnt_dis_total, 3));
    setRow(21, fixed("%1 Wh", val.wh_cnt_dis_total, 3));
    setRow(22, val.status);
}

void PageBms::valuesReceived(MC_VALUES values, unsigned int mask)
{
    // Both the mask bit and the known flag must be set. Otherwise the two rows keep their last
    // text, or stay empty if none has come yet.
    if (!(mask & 0x800000u) || !values.bms_cold_known) {
        return;
    }
    // A value of -900 or less stands for a temperature that was not reported.
    setRow(13, values.bms_temp_cell_min > -900 ? fixed("%1 °C", values.bms_temp_cell_min, 1) : tr("Not reported"));
    const double s = values.bms_cold_regen_scale;
    // The ends of the scale get words in place of a rounded percentage: 0.997 reads as not limited
    // and 0.003 as no regeneration, while 0.4 gives "40 %: battery cold".
    if (s > 0.995) {
        setRow(14, tr("Not limited"));
    } else if (s < 0.005) {
        setRow(14, tr("No regen: battery too cold"));
    } else {
        setRow(14, tr("%1 %: battery cold").arg(s * 100.0, 0, 'f', 0));
    }
}

// The button slots are found by name at run time, so renaming one of them or its button breaks the
// link without a compile error.
void PageBms::on_resetAhButton_clicked()
{
    if (mKelb) {
        // The first flag resets the Ah counter and the second the Wh counter, so each button
        // leaves the other counter alone.
        mKelb->commands()->bmsResetCounters(true, false);
    }
}

void PageBms::on_resetWhButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->bmsResetCounters(false, true);
    }
}

void PageBms::on_balOnButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->bmsForceBalance(true);
    }
}

void PageBms::on_balOffButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->bmsForceBalance(false);
    }
}

void PageBms::on_zeroCurrentButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->bmsZeroCurrentOffset();
    }
}

void PageBms::on_chgEnButton_clicked()
{
    if (mKelb) {
        // This sends the request only; the page does not change its own display to show whether
        // charging is allowed.
        mKelb->commands()->bmsSetChargeAllowed(true);
    }
}

void PageBms::on_chgDisButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->bmsSetChargeAllowed(false);
    }
}
