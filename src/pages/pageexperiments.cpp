/*
 * Runs motor sweeps from a form, plots the recording as it grows, optionally beside a second one,
 * and loads or saves it as CSV or exports the plot as PDF or PNG. The sweep object holds the
 * recording: the form pushes its settings there, and its signals bring new rows back to the plot.
 * A new row normally extends the graphs in place, while a change of selection, label, scale or row
 * count goes through a full rebuild. Graphs, envelopes, live entries and axis bounds describe one
 * and the same drawing, so the rebuild resets them together. Envelopes are given pointers into the
 * sample lists, so replacing a recording has to be followed by a rebuild.
 */
#include "pageexperiments.h"

#include "askuser.h"
#include "atomicfile.h"
#include "boardsession.h"
#include "deferredplot.h"
#include "experimentcsv.h"
#include "experimentsweep.h"
#include "plotenvelope.h"
#include "powermeterlink.h"
#include "utility.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <QtCore/QBuffer>
#include <QtCore/QHash>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Screen redraws are held to this pace however fast samples arrive.
constexpr int kExperimentsFrameMs = 33;
// Largest magnitude a scaled series is drawn at. Above it the series is divided by a power of ten,
// so that power and currents share the left axis with voltages and temperatures without flattening
// them.
constexpr double kExperimentsScaleLimit = 150.0;

QDoubleSpinBox *experimentsDoubleBox(QWidget *parent, const char *name, double min, double max, double step,
                                     double value, const QString &prefix, const QString &suffix = {}, int decimals = 2)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // Decimals come first because the box rounds its range and value to them, and the range comes
    // before the value because setValue clamps. With the default upper limit of 99.99 still in
    // place, a start value of 10000 ERPM would be cut down to 99.99.
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setValue(value);
    box->setPrefix(prefix);
    box->setSuffix(suffix);
    return box;
}

QSpinBox *experimentsIntBox(QWidget *parent, const char *name, int min, int max, int value, const QString &prefix,
                            const QString &suffix = {})
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // The range has to be set before the value: a fresh QSpinBox ends at 99, so an image width of
    // 1280 would otherwise be clamped.
    box->setRange(min, max);
    box->setValue(value);
    box->setPrefix(prefix);
    box->setSuffix(suffix);
    return box;
}

QPushButton *experimentsPush(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QToolButton *experimentsTool(QWidget *parent, const char *name, const QString &text, const QString &tip, bool checkable,
                             bool checked)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    // setChecked has no effect on a button that is not checkable, so the checkable flag is set
    // first.
    b->setCheckable(checkable);
    b->setChecked(checked);
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return b;
}

// Takes up the spare height of a column or grid so the widgets around it keep their own size. The
// layout it is added to becomes its owner.
QSpacerItem *experimentsVSpacer(int height = 40)
{
    return new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Sets an axis to span lo..hi the way a rescale to the data would; a single
// value keeps the axis' present span around it.
void experimentsSetAxis(QCPAxis *axis, double lo, double hi)
{
    if (lo < hi) {
        axis->setRange(lo, hi);
        return;
    }
    // QCustomPlot ignores a range of zero width, so a lone value is centred instead: an axis
    // showing 0 to 10 that is given 42 twice ends up at 37 to 47.
    const double half = axis->range().size() / 2.0;
    axis->setRange(lo - half, lo + half);
}

} // namespace

// Widens the span to take in one value. lo and hi mean nothing until any is true, which is why the
// first value sets both rather than being compared with them.
void PageExperiments::Bounds::add(double v)
{
    // One NaN or infinite sample must not reach an axis range, so it leaves the bounds as they
    // were.
    if (!std::isfinite(v)) {
        return;
    }
    if (!any) {
        lo = hi = v;
        any = true;
    } else {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// Returns the smallest power of ten that brings maxAbs down to the limit, or 1 if it is there
// already. With a limit of 150, a peak of 2000 gives 200 at factor 10, still too large, then 20 at
// factor 100, so 100 is returned. A peak of exactly 1500 stops at 10, since 150 is not above the
// limit.
double PageExperiments::scaleFactor(double maxAbs, double limit)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // here with factor 1.
    if (!(maxAbs > limit)) {
        return 1.0;
    }
    double factor = 10.0;
    // Bounded: an infinite magnitude ends once the factor is infinite too.
    while (maxAbs / factor > limit && std::isfinite(factor)) {
        factor *= 10.0;
    }
    return factor;
}

PageExperiments::PageExperiments(QWidget *parent)
    : QWidget(parent)
{
    // The sweep and the meter have to exist before buildForm, which connects the form's controls
    // straight to the sweep. Both are children of the page and are deleted with it.
    mSweep = new ExperimentSweep(this);
    mMeter = new PowerMeterLink(this);
    mSweep->setPowerMeter(mMeter);

    buildForm();
    applyIcons();

    mReplotTimer = new QTimer(this);
    mReplotTimer->setSingleShot(true);
    // The clock restarts as the redraw begins, and scheduleReplot measures the next gap from
    // there.
    connect(mReplotTimer, &QTimer::timeout, this, [this] {
        mFrameClock.restart();
        mPlot->replotWhenVisible();
    });
    // Every redraw, the page's own or a drag or zoom, draws what the axes
    // show now.
    connect(mPlot, &QCustomPlot::beforeReplot, this, [this] {
        for (const auto &envelope : mEnvelopes) {
            envelope->refresh();
        }
    });

    // buildForm makes its connections after the boxes have their start values, so no signal has
    // carried those values to the sweep. They are handed over here once; later edits travel
    // through the connections.
    mSweep->setSampleInterval(mSampleInterval->value());
    pushSettings();

    // The axis rect zooms in both directions by default, which matches the two zoom buttons
    // starting out checked, so applyZoom is first needed when one of them is toggled.
    mPlot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    QFont legendFont = font();
    legendFont.setPointSize(9);
    Utility::setPlotColors(mPlot);
    mPlot->legend->setVisible(true);
    mPlot->legend->setFont(legendFont);
    // The legend is item 0 of the axis rect's inset layout, so this moves the legend to the top
    // left.
    mPlot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignLeft | Qt::AlignTop);
    mPlot->xAxis->setLabel(tr("Seconds (s)"));
    mPlot->yAxis2->setLabel(tr("ERPM"));
    mPlot->yAxis2->setVisible(true);

    // The numbers are positions in mKinds as buildForm fills it. Entries 5, 6 and 7 share one pair
    // of buttons, so 5 stands for all three; connecting the others too would rebuild the plot
    // three times per click. Entry 10, the ERPM, has no button and must stay out of the list.
    const QList<QToolButton *> redraw{
        mKinds.at(0).show,     mKinds.at(1).show,     mKinds.at(2).show,     mKinds.at(3).show,
        mKinds.at(4).show,     mKinds.at(5).show,     mKinds.at(8).show,     mKinds.at(9).show,
        mKinds.at(0).showComp, mKinds.at(1).showComp, mKinds.at(2).showComp, mKinds.at(3).showComp,
        mKinds.at(4).showComp, mKinds.at(5).showComp, mKinds.at(8).showComp, mKinds.at(9).showComp};
    for (QToolButton *b : redraw) {
        connect(b, &QToolButton::toggled, this, [this] { updatePlot(false); });
    }
    // The two labels are the prefixes of the graph names in the legend, and names are given when
    // graphs are made, so an edit rebuilds them.
    connect(mCompAEdit, &QLineEdit::textChanged, this, [this] { updatePlot(false); });
    connect(mCompBEdit, &QLineEdit::textChanged, this, [this] { updatePlot(false); });

    connect(mSweep, &ExperimentSweep::progressChanged, mProgress, &QProgressBar::setValue);
    connect(mSweep, &ExperimentSweep::sampleAdded, this, &PageExperiments::sampleAdded);
    // A row index is 0 or more, so -1 matches none of them and the next sample takes the full
    // rebuild in sampleAdded.
    connect(mSweep, &ExperimentSweep::samplesCleared, this, [this] {
        // The graphs catch up with the first new sample.
        mPlottedRows = -1;
    });
    connect(mMeter, &PowerMeterLink::voltageChanged, this,
            [this](double v) { mExtVoltage->setText(PowerMeterLink::voltageText(v)); });
    connect(mMeter, &PowerMeterLink::currentChanged, this,
            [this](double a) { mExtCurrent->setText(PowerMeterLink::currentText(a)); });

    // Creates the graphs while the recording is still empty. That leaves mPlottedRows at 0, so the
    // first sample, row 0, can be appended without another rebuild.
    updatePlot(false);
    on_victronRefreshButton_clicked();
}

PageExperiments::~PageExperiments() = default;

// Builds the three tabs and the rows below them, then makes the connections last so that setting
// start values triggers no slot. The show buttons have to be created before mKinds, which stores
// pointers to them. The widgets belong to their Qt parents, and the members are plain pointers
// that stay usable as long as the page does.
void PageExperiments::buildForm()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    mTabs = new QTabWidget(this);
    mTabs->setObjectName(QStringLiteral("tabWidget"));
    mTabs->setTabPosition(QTabWidget::North);
    mTabs->setTabShape(QTabWidget::Triangular);
    outer->addWidget(mTabs);

    // Setup.
    auto *setup = new QWidget(mTabs);
    setup->setObjectName(QStringLiteral("tab"));
    auto *setupGrid = new QGridLayout(setup);
    setupGrid->setSpacing(3);
    setupGrid->setContentsMargins(6, 6, 6, 6);
    // Returns the box together with its grid, so the caller can parent controls to the one and
    // place them in the other.
    const auto group = [setup](const char *name, const QString &title) {
        auto *g = new QGroupBox(title, setup);
        g->setObjectName(QLatin1String(name));
        auto *grid = new QGridLayout(g);
        grid->setSpacing(3);
        grid->setContentsMargins(3, 3, 3, 3);
        return std::pair{g, grid};
    };
    const QString from = tr("From: "), to = tr("To: "), step = tr("Step: "), ts = tr("TS: ");

    auto [dutyGroup, dutyGrid] = group("groupBox", tr("Duty Sweep"));
    mDutyFrom = experimentsDoubleBox(dutyGroup, "dutyFromBox", -1, 1, 0.01, 0, from);
    mDutyTo = experimentsDoubleBox(dutyGroup, "dutyToBox", -1, 1, 0.01, 0.5, to);
    mDutyStep = experimentsDoubleBox(dutyGroup, "dutyStepBox", 0, 99.99, 1, 0.02, step);
    mDutyTime = experimentsDoubleBox(dutyGroup, "dutyStepTimeBox", 0, 1000, 1, 2, ts, QStringLiteral(" s"));
    mDutyRun = experimentsPush(dutyGroup, "dutyRunButton", tr("Run"));
    dutyGrid->addWidget(mDutyFrom, 0, 0);
    dutyGrid->addWidget(mDutyTo, 0, 1);
    dutyGrid->addWidget(mDutyStep, 1, 0);
    dutyGrid->addWidget(mDutyTime, 1, 1);
    dutyGrid->addWidget(mDutyRun, 2, 0, 1, 2);

    auto [currentGroup, currentGrid] = group("groupBox_2", tr("Current Sweep"));
    mCurrentFrom = experimentsDoubleBox(currentGroup, "currentFromBox", -1000, 1000, 1, 0, from);
    mCurrentTo = experimentsDoubleBox(currentGroup, "currentToBox", -1000, 1000, 1, 20, to);
    mCurrentStep = experimentsDoubleBox(currentGroup, "currentStepBox", 0, 1000, 1, 2, step);
    mCurrentTime = experimentsDoubleBox(currentGroup, "currentStepTimeBox", 0, 1000, 1, 2, ts, QStringLiteral(" s"));
    mCurrentRun = experimentsPush(currentGroup, "currentRunButton", tr("Run"));
    currentGrid->addWidget(mCurrentFrom, 0, 0);
    currentGrid->addWidget(mCurrentTo, 0, 1);
    currentGrid->addWidget(mCurrentStep, 1, 0);
    currentGrid->addWidget(mCurrentTime, 1, 1);
    currentGrid->addWidget(mCurrentRun, 2, 0, 1, 2);

    auto [rpmGroup, rpmGrid] = group("groupBox_3", tr("ERPM Sweep"));
    mRpmFrom = experimentsDoubleBox(rpmGroup, "rpmFromBox", -500000, 500000, 100, 0, from, {}, 0);
    mRpmTo = experimentsDoubleBox(rpmGroup, "rpmToBox", -500000, 500000, 100, 10000, to, {}, 0);
    mRpmEnd = experimentsDoubleBox(rpmGroup, "rpmEndBox", -500000, 500000, 100, 10000, tr("End: "), {}, 0);
    mRpmStep = experimentsDoubleBox(rpmGroup, "rpmStepBox", 0, 500000, 10, 500, step, {}, 0);
    mRpmTime = experimentsDoubleBox(rpmGroup, "rpmStepTimeBox", 0, 1000, 1, 2, ts, QStringLiteral(" s"));
    mKeepRpm = new QCheckBox(tr("Keep End Speed"), rpmGroup);
    mKeepRpm->setObjectName(QStringLiteral("keepRPMcheckBox"));
    mRpmRun = experimentsPush(rpmGroup, "rpmRunButton", tr("Run"));
    rpmGrid->addWidget(mRpmFrom, 0, 0);
    rpmGrid->addWidget(mRpmTo, 0, 1);
    rpmGrid->addWidget(mRpmEnd, 0, 2);
    rpmGrid->addWidget(mRpmStep, 1, 0);
    rpmGrid->addWidget(mRpmTime, 1, 1);
    rpmGrid->addWidget(mKeepRpm, 1, 2);
    rpmGrid->addWidget(mRpmRun, 2, 0, 1, 3);

    mSampleInterval
        = experimentsIntBox(setup, "sampleIntervalBox", 5, 50000, 40, tr("Sample Interval: "), QStringLiteral(" ms"));
    setupGrid->addWidget(dutyGroup, 0, 0);
    setupGrid->addWidget(currentGroup, 0, 1);
    setupGrid->addWidget(rpmGroup, 1, 0);
    setupGrid->addItem(experimentsVSpacer(), 2, 0);
    setupGrid->addWidget(mSampleInterval, 3, 0, 1, 2);
    mTabs->addTab(setup, tr("Setup"));

    // Plot.
    auto *plotTab = new QWidget(mTabs);
    plotTab->setObjectName(QStringLiteral("tab_2"));
    auto *plotRow = new QHBoxLayout(plotTab);
    plotRow->setSpacing(3);
    plotRow->setContentsMargins(6, 6, 6, 6);
    auto *plotColumn = new QVBoxLayout;
    plotColumn->setSpacing(2);
    auto *names = new QHBoxLayout;
    names->setSpacing(2);
    const auto edit = [plotTab](const char *name, const QString &text) {
        auto *e = new QLineEdit(text, plotTab);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    mTitleEdit = edit("titleEdit", tr("Graph Title"));
    mCompAEdit = edit("compAEdit", tr("A"));
    mCompBEdit = edit("compBEdit", tr("B"));
    names->addWidget(mTitleEdit);
    names->addWidget(mCompAEdit);
    names->addWidget(mCompBEdit);
    plotColumn->addLayout(names);
    mPlot = new DeferredPlot(plotTab);
    mPlot->setObjectName(QStringLiteral("plot"));
    mPlot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    plotColumn->addWidget(mPlot);
    plotRow->addLayout(plotColumn);

    const auto frame = [plotTab](const char *name) {
        auto *f = new QFrame(plotTab);
        f->setObjectName(QLatin1String(name));
        f->setFrameShape(QFrame::StyledPanel);
        f->setFrameShadow(QFrame::Plain);
        f->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto *column = new QVBoxLayout(f);
        column->setSpacing(3);
        column->setContentsMargins(2, 2, 2, 2);
        return std::pair{f, column};
    };
    auto [buttonFrame, buttonColumn] = frame("buttonFrame");
    mButtonFrame = buttonFrame;
    // A structured binding is captured through a plain pointer: not every
    // compiler takes the binding itself.
    QFrame *sizeButtonFrame = buttonFrame;
    const auto sizeButton = [sizeButtonFrame](const char *name, const QString &tip, bool checkable) {
        // The checkable flag is passed a second time as the start state: autoscale and both zoom
        // buttons begin switched on, while the rescale button is a plain push button.
        QToolButton *b = experimentsTool(sizeButtonFrame, name, QString(), tip, checkable, checkable);
        b->setIconSize(QSize(20, 20));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QFont f = b->font();
        f.setPointSize(3);
        b->setFont(f);
        return b;
    };
    mAutoscale = sizeButton("autoscaleButton", tr("Autoscale plots with incoming samples"), true);
    mZoomH = sizeButton("zoomHButton", tr("Enable horizontal zoom"), true);
    mZoomV = sizeButton("zoomVButton", tr("Enable vertical zoom"), true);
    mRescale = sizeButton("rescaleButton", tr("Rescale plots to fit"), false);
    mRescale->setFont(font());
    for (QToolButton *b : {mAutoscale, mZoomH, mZoomV, mRescale}) {
        buttonColumn->addWidget(b);
    }
    buttonColumn->addItem(experimentsVSpacer());

    auto [compareFrame, compareColumn] = frame("compareButtons");
    mCompareButtons = compareFrame;
    // The enabled state of this column doubles as the record of whether a comparison is open.
    // updatePlot reads it to decide whether mCompSamples is drawn, so it starts off and is
    // switched where the comparison is opened and closed.
    mCompareButtons->setEnabled(false);
    mCompClose = experimentsTool(compareFrame, "compCloseButton", tr("X"), tr("Close comparison graphs"), false, false);
    compareColumn->addWidget(mCompClose);
    compareColumn->addItem(experimentsVSpacer());

    // One row describes two buttons, one for the recording and one for the comparison, with the
    // same text, tip and start state.
    struct ShowSpec
    {
        const char *name;
        const char *compName;
        QString text;
        QString tip;
        bool checked;
    };
    const QList<ShowSpec> shows{
        {"showPowerButton", "showCPowerButton", tr("P"), tr("Show power"), true},
        {"showDutyButton", "showCDutyButton", tr("D"), tr("Show duty cycle"), true},
        {"showTempMotorButton", "showCTempMotorButton", tr("TM"), tr("Show motor temperature"), true},
        {"showTempFetButton", "showCTempFetButton", tr("TF"), tr("Show MOSFET temperature"), true},
        {"showTempFetIndButton", "showCTempFetIndButton", tr("TFI"), tr("Show individual MOSFET temperatures"), false},
        {"showVoltageButton", "showCVoltageButton", tr("U"), tr("Show input voltage"), true},
        {"showCurrentButton", "showCCurrentButton", tr("IM"), tr("Show motor current"), true},
        {"showCurrentInButton", "showCCurrentInButton", tr("II"), tr("Show input current"), true},
    };
    // Lets a graph kind find its pair of buttons by the name of the first one. Several kinds may
    // look up the same entry, as the three single MOSFET temperatures do.
    QHash<QString, std::pair<QToolButton *, QToolButton *>> byName;
    for (const ShowSpec &s : shows) {
        QToolButton *a = experimentsTool(buttonFrame, s.name, s.text, s.tip, true, s.checked);
        QToolButton *c = experimentsTool(compareFrame, s.compName, s.text, s.tip, true, s.checked);
        buttonColumn->addWidget(a);
        compareColumn->addWidget(c);
        byName.insert(QLatin1String(s.name), {a, c});
    }
    plotRow->addWidget(buttonFrame);
    plotRow->addWidget(compareFrame);
    mTabs->addTab(plotTab, tr("Plot"));

    // Describes one graph without tying it to a recording: series is a pointer to member, so the
    // same entry picks its list out of either the recorded or the comparison samples. A null
    // button name leaves the kind without a switch. The strings are kept as bare pointers and so
    // must be literals.
    const auto kind = [&byName](const char *button, const char *color, const char *suffix,
                                QList<double> ExperimentSamples::*series, bool scaled, bool right) {
        GraphKind k;
        if (button) {
            const auto pair = byName.value(QLatin1String(button));
            k.show = pair.first;
            k.showComp = pair.second;
        }
        k.colorKey = color;
        k.suffix = suffix;
        k.series = series;
        k.scaled = scaled;
        k.rightAxis = right;
        return k;
    };
    // The order matters twice: graphs are added in this order, and the constructor picks out
    // buttons by position, so an entry added or moved here means changing the indices there. Power
    // and the two currents are scaled, and ERPM alone uses the right axis.
    mKinds = {
        kind("showPowerButton", "plot_graph1", " Power (W)", &ExperimentSamples::power, true, false),
        kind("showCurrentButton", "plot_graph2", " Current motor (A)", &ExperimentSamples::currentMotor, true, false),
        kind("showCurrentInButton", "plot_graph3", " Current in (A)", &ExperimentSamples::currentIn, true, false),
        kind("showVoltageButton", "plot_graph4", " Voltage in (V)", &ExperimentSamples::voltageIn, false, false),
        kind("showTempFetButton", "plot_graph5", " Temp MOSFET (°C)", &ExperimentSamples::tempFet, false, false),
        kind("showTempFetIndButton", "plot_graph6", " Temp MOSFET 1 (°C)", &ExperimentSamples::tempFet1, false, false),
        kind("showTempFetIndButton", "plot_graph7", " Temp MOSFET 2 (°C)", &ExperimentSamples::tempFet2, false, false),
        kind("showTempFetIndButton", "plot_graph8", " Temp MOSFET 3 (°C)", &ExperimentSamples::tempFet3, false, false),
        kind("showTempMotorButton", "plot_graph9", " Temp Motor (°C)", &ExperimentSamples::tempMotor, false, false),
        kind("showDutyButton", "plot_graph10", " Duty cycle (%)", &ExperimentSamples::duty, false, false),
        kind(nullptr, "plot_graph11", " ERPM", &ExperimentSamples::erpm, false, true),
    };

    // EXT Monitor.
    auto *ext = new QWidget(mTabs);
    ext->setObjectName(QStringLiteral("tab_3"));
    auto *extColumn = new QVBoxLayout(ext);
    extColumn->setSpacing(3);
    extColumn->setContentsMargins(6, 6, 6, 6);
    auto *victron = new QGroupBox(tr("Victron Energy"), ext);
    victron->setObjectName(QStringLiteral("groupBox_4"));
    auto *victronRow = new QHBoxLayout(victron);
    victronRow->setSpacing(2);
    victronRow->setContentsMargins(4, 4, 4, 4);
    mRefresh = experimentsPush(victron, "victronRefreshButton", QString());
    mPortBox = new QComboBox(victron);
    mPortBox->setObjectName(QStringLiteral("victronPortBox"));
    mPortBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    mConnect = experimentsPush(victron, "victronConnectButton", tr("Connect"));
    mDisconnect = experimentsPush(victron, "victronDisconnectButton", tr("Disconnect"));
    victronRow->addWidget(mRefresh);
    victronRow->addWidget(mPortBox);
    victronRow->addWidget(mConnect);
    victronRow->addWidget(mDisconnect);
    extColumn->addWidget(victron);
    extColumn->addItem(experimentsVSpacer(400));
    QFont mono(QStringLiteral("DejaVu Sans Mono"), 14);
    mono.setWeight(QFont::Bold);
    mExtVoltage = new QLabel(tr("Voltage:"), ext);
    mExtVoltage->setObjectName(QStringLiteral("extVoltageLabel"));
    mExtCurrent = new QLabel(tr("Current:"), ext);
    mExtCurrent->setObjectName(QStringLiteral("extCurrentLabel"));
    for (QLabel *l : {mExtVoltage, mExtCurrent}) {
        l->setFont(mono);
        extColumn->addWidget(l);
    }
    mTabs->addTab(ext, tr("EXT Monitor"));
    mTabs->setCurrentIndex(0);

    // Progress and stop.
    auto *stopRow = new QHBoxLayout;
    stopRow->setSpacing(0);
    mProgress = new QProgressBar(this);
    mProgress->setObjectName(QStringLiteral("progressBar"));
    mProgress->setRange(0, 100);
    mProgress->setValue(24);
    mProgress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    mStop = experimentsPush(this, "stopButton", tr("Stop"));
    mStop->setIcon(QIcon(QStringLiteral(":/res/icons/Stop Sign-96.png")));
    mStop->setIconSize(QSize(25, 25));
    stopRow->addWidget(mProgress);
    stopRow->addWidget(mStop);
    outer->addLayout(stopRow);

    // Files.
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(3);
    mOpen = experimentsPush(this, "openButton", tr("Open"));
    mOpenComp = experimentsPush(this, "openCompButton", tr("Compare"));
    mSaveCsv = experimentsPush(this, "saveCsvButton", tr("CSV"));
    mSavePdf = experimentsPush(this, "savePdfButton", tr("PDF"));
    mSavePng = experimentsPush(this, "savePngButton", tr("PNG"));
    mSaveWidth = experimentsIntBox(this, "saveWidthBox", 0, 9999, 1280, tr("W: "));
    mSaveHeight = experimentsIntBox(this, "saveHeightBox", 0, 9999, 720, tr("H: "));
    for (QSpinBox *b : {mSaveWidth, mSaveHeight}) {
        b->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    }
    for (QWidget *w :
         std::initializer_list<QWidget *>{mOpen, mOpenComp, mSaveCsv, mSavePdf, mSavePng, mSaveWidth, mSaveHeight}) {
        fileRow->addWidget(w);
    }
    outer->addLayout(fileRow);

    // Every control acts through its own connection; the sweep reads the
    // form at each tick, so a box changed mid-sweep applies at the next one.
    for (QDoubleSpinBox *b : {mDutyFrom, mDutyTo, mDutyStep, mDutyTime, mCurrentFrom, mCurrentTo, mCurrentStep,
                              mCurrentTime, mRpmFrom, mRpmTo, mRpmEnd, mRpmStep, mRpmTime}) {
        // A change in any box sends the whole set of values again, so the sweep does not need to
        // know which one was edited.
        connect(b, &QDoubleSpinBox::valueChanged, this, &PageExperiments::pushSettings);
    }
    connect(mKeepRpm, &QCheckBox::toggled, this, &PageExperiments::pushSettings);
    connect(mDutyRun, &QPushButton::clicked, mSweep, &ExperimentSweep::runDuty);
    connect(mCurrentRun, &QPushButton::clicked, mSweep, &ExperimentSweep::runCurrent);
    connect(mRpmRun, &QPushButton::clicked, mSweep, &ExperimentSweep::runRpm);
    connect(mSampleInterval, &QSpinBox::valueChanged, mSweep, &ExperimentSweep::setSampleInterval);
    connect(mStop, &QPushButton::clicked, this, &PageExperiments::on_stopButton_clicked);
    connect(mRescale, &QToolButton::clicked, this, &PageExperiments::on_rescaleButton_clicked);
    connect(mZoomH, &QToolButton::toggled, this, &PageExperiments::applyZoom);
    connect(mZoomV, &QToolButton::toggled, this, &PageExperiments::applyZoom);
    connect(mOpen, &QPushButton::clicked, this, &PageExperiments::on_openButton_clicked);
    connect(mSaveCsv, &QPushButton::clicked, this, &PageExperiments::on_saveCsvButton_clicked);
    connect(mSavePdf, &QPushButton::clicked, this, &PageExperiments::on_savePdfButton_clicked);
    connect(mSavePng, &QPushButton::clicked, this, &PageExperiments::on_savePngButton_clicked);
    connect(mRefresh, &QPushButton::clicked, this, &PageExperiments::on_victronRefreshButton_clicked);
    connect(mConnect, &QPushButton::clicked, this, &PageExperiments::on_victronConnectButton_clicked);
    connect(mDisconnect, &QPushButton::clicked, this, &PageExperiments::on_victronDisconnectButton_clicked);
    connect(mOpenComp, &QPushButton::clicked, this, &PageExperiments::on_openCompButton_clicked);
    connect(mCompClose, &QToolButton::clicked, this, &PageExperiments::on_compCloseButton_clicked);
}

void PageExperiments::applyIcons()
{
    const auto set
        = [](QAbstractButton *b, const char *path) { b->setIcon(QIcon(Utility::getIcon(QLatin1String(path)))); };
    for (QPushButton *b : {mDutyRun, mCurrentRun, mRpmRun}) {
        set(b, "icons/Circled Play-96.png");
    }
    set(mRescale, "icons/size_off.png");
    set(mRefresh, "icons/Refresh-96.png");
    set(mConnect, "icons/Connected-96.png");
    set(mDisconnect, "icons/Disconnected-96.png");
    set(mOpen, "icons/Open Folder-96.png");
    set(mOpenComp, "icons/Open Folder-96.png");
    for (QPushButton *b : {mSaveCsv, mSavePdf, mSavePng}) {
        set(b, "icons/Save-96.png");
    }
    // The icon holds a pixmap for each check state and Qt swaps them as the button is toggled, so
    // no slot has to follow the state.
    const auto twoState = [](QToolButton *b, const char *off, const char *on) {
        const QPixmap offImage = Utility::getIcon(QLatin1String(off));
        QIcon icon(offImage);
        icon.addPixmap(Utility::getIcon(QLatin1String(on)), QIcon::Normal, QIcon::On);
        icon.addPixmap(offImage, QIcon::Normal, QIcon::Off);
        b->setIcon(icon);
    };
    twoState(mAutoscale, "icons/size_off.png", "icons/size_on.png");
    twoState(mZoomH, "icons/expand_off.png", "icons/expand_on.png");
    twoState(mZoomV, "icons/expand_v_off.png", "icons/expand_v_on.png");
}

void PageExperiments::setKelb(BoardSession *kelb)
{
    mSweep->setKelb(kelb);
}

void PageExperiments::setSerialPortLister(SerialPortLister::Source source)
{
    mMeter->setPortSource(std::move(source));
    // The list filled in the constructor came from the earlier port source, so it is read again
    // from the new one.
    on_victronRefreshButton_clicked();
}

// A reference to the sweep's own recording, not a copy: its contents change as samples arrive or a
// file is opened.
const ExperimentSamples &PageExperiments::samples() const
{
    return mSweep->samples();
}

// Gathers the form into one Settings value and hands it to the sweep in a single call. It reads
// every box, so it may run only after buildForm has made them.
void PageExperiments::pushSettings()
{
    ExperimentSweep::Settings s;
    // The values go by position as from, to, step and time, and the three sweeps have to keep that
    // same order. The separate end speed of the ERPM sweep is not part of the four and is set by
    // itself.
    s.duty = {mDutyFrom->value(), mDutyTo->value(), mDutyStep->value(), mDutyTime->value()};
    s.current = {mCurrentFrom->value(), mCurrentTo->value(), mCurrentStep->value(), mCurrentTime->value()};
    s.rpm = {mRpmFrom->value(), mRpmTo->value(), mRpmStep->value(), mRpmTime->value()};
    s.rpmEnd = mRpmEnd->value();
    s.keepEndRpm = mKeepRpm->isChecked();
    mSweep->setSettings(s);
}

void PageExperiments::on_stopButton_clicked()
{
    mSweep->stop();
}

// Turns the two buttons into the directions the mouse wheel zooms in. With both off the
// orientation set is empty and the wheel does nothing; dragging is a separate setting and keeps
// working.
void PageExperiments::applyZoom()
{
    Qt::Orientations o;
    if (mZoomH->isChecked()) {
        o |= Qt::Horizontal;
    }
    if (mZoomV->isChecked()) {
        o |= Qt::Vertical;
    }
    mPlot->axisRect()->setRangeZoom(o);
}

// Fits the axes once, whether or not autoscale is on. The bounds are kept up to date in both
// cases, so no samples have to be walked here.
void PageExperiments::on_rescaleButton_clicked()
{
    fitAxesToBounds();
    mPlot->replotWhenVisible();
}

// Adds one graph per visible kind for a recording and widens the shared bounds by what it adds. It
// clears nothing, so updatePlot has to reset the graphs, envelopes and bounds first, and can then
// call it for the recording and again for the comparison.
void PageExperiments::addGraphs(const ExperimentSamples &s, bool comparison, bool forExport)
{
    const QString prefix = comparison ? mCompBEdit->text() : mCompAEdit->text();
    for (const GraphKind &k : mKinds) {
        QToolButton *show = comparison ? k.showComp : k.show;
        // A kind without a button, here the ERPM, is drawn for the recording and the comparison
        // alike.
        if (show && !show->isChecked()) {
            continue;
        }
        const QList<double> &series = s.*(k.series);
        double maxAbs = 0.0;
        if (k.scaled) {
            for (double v : series) {
                // A NaN sample does not disturb the peak: std::max keeps its first argument when
                // the comparison with the second is false.
                maxAbs = std::max(maxAbs, std::abs(v));
            }
        }
        // A motor current peaking at 180 A is above the limit of 150, so its factor is 10: the
        // curve peaks at 18 and its name ends in x10, telling the reader what to multiply by.
        const double factor = k.scaled ? scaleFactor(maxAbs, kExperimentsScaleLimit) : 1.0;
        QCPAxis *valueAxis = k.rightAxis ? mPlot->yAxis2 : mPlot->yAxis;
        QCPGraph *graph = mPlot->addGraph(mPlot->xAxis, valueAxis);
        QString name = prefix + QString::fromUtf8(k.suffix);
        if (factor != 1.0) {
            name += QStringLiteral(" x%1").arg(factor, 0, 'g');
        }
        graph->setName(name);
        QPen pen(Utility::getAppQColor(QLatin1String(k.colorKey)));
        // Qt draws a pen of width 0 as a one pixel line whatever the scaling. An export gets a
        // real width instead, which scales with the output.
        pen.setWidthF(forExport ? 1.0 : 0.0);
        pen.setStyle(comparison ? Qt::DashDotLine : Qt::SolidLine);
        graph->setPen(pen);
        // On screen a graph takes what the plot's width can show of a long
        // recording; an export draws every sample.
        PlotEnvelope *envelope = nullptr;
        // A loaded file can have times that run backwards. Such a recording does not go through an
        // envelope but is given to the graph whole, and the flag passed to setData makes
        // QCustomPlot sort it.
        const bool sorted = std::is_sorted(s.time.cbegin(), s.time.cend());
        if (forExport || !sorted) {
            // The division works on a copy, because the recording keeps its unscaled values for
            // saving and for later rebuilds with another factor.
            QList<double> values = series;
            for (double &v : values) {
                v /= factor;
            }
            graph->setData(s.time, values, sorted);
        } else {
            // The envelope gets the addresses of the lists, not their contents, so both must
            // outlive it. They do, as the lists sit inside the sweep's recording or mCompSamples.
            // Those lists are unscaled, which is why the factor goes along.
            mEnvelopes.push_back(std::make_unique<PlotEnvelope>(graph, &s.time, &series, factor));
            envelope = mEnvelopes.back().get();
        }

        Bounds &valueBounds = k.rightAxis ? mRightBounds : mLeftBounds;
        // The bounds are taken from values as drawn, after the division, since the axes are set
        // from them. The loop ends at the shorter list, so a time without a value, or the reverse,
        // is left out.
        for (qsizetype i = 0; i < series.size() && i < s.time.size(); ++i) {
            mKeyBounds.add(s.time.at(i));
            valueBounds.add(series.at(i) / factor);
        }
        if (!comparison) {
            // Remembers what sampleAdded needs to extend this graph. The graph and envelope
            // pointers do not own anything and stay good until the next updatePlot; envelope is
            // null when the graph holds its own data. A comparison does not grow, so it gets no
            // entry.
            mLive.append({graph, envelope, k.series, factor, maxAbs, k.scaled, k.rightAxis});
        }
    }
}

// Rebuilds the drawing from the samples, the show buttons and the labels. With forExport set,
// graphs carry every sample, and no redraw is scheduled because the exporter renders the plot
// itself.
void PageExperiments::updatePlot(bool forExport)
{
    // Envelopes refer to graphs that clearGraphs deletes, so they go first. The live entries point
    // at both and are dropped before anything can use them again.
    mEnvelopes.clear();
    mPlot->clearGraphs();
    mLive.clear();
    mKeyBounds = {};
    mLeftBounds = {};
    mRightBounds = {};
    const ExperimentSamples &recorded = mSweep->samples();
    addGraphs(recorded, false, forExport);
    // The count of rows drawn is also the index the next sample will have, which is how
    // sampleAdded recognises that it can simply append.
    mPlottedRows = recorded.size();
    if (mCompareButtons->isEnabled()) {
        addGraphs(mCompSamples, true, forExport);
    }
    if (mAutoscale->isChecked()) {
        fitAxesToBounds();
    }
    for (const auto &envelope : mEnvelopes) {
        // Comes after the axes are fitted, because an envelope picks its points for the range the
        // axes show.
        envelope->refresh();
    }
    if (!forExport) {
        scheduleReplot();
    }
}

// Brings the plot up to date with the newest row. The usual case adds one point to each live
// graph; a row out of step with the plot or a new scale factor falls back to updatePlot.
void PageExperiments::sampleAdded()
{
    const ExperimentSamples &s = mSweep->samples();
    const qsizetype row = s.size() - 1;
    // With 10 rows drawn, a recording of 11 has its newest row at index 10 and can be appended.
    // Any other index means the recording was cleared, or rows were added that are not drawn yet,
    // so the graphs are rebuilt from all of it.
    if (row != mPlottedRows) {
        updatePlot(false);
        return;
    }
    // A sample that changes a series' scale redraws that series whole;
    // otherwise every graph only takes the new point.
    for (const LiveGraph &g : std::as_const(mLive)) {
        // All graphs are checked before any is changed, since a rebuild takes in the new row
        // itself. For example, a series with peak 140 has factor 1; a sample of 160 asks for
        // factor 10, so its earlier points must be divided too. A new peak that keeps the factor
        // passes.
        if (g.scaled
            && scaleFactor(std::max(g.maxAbs, std::abs((s.*(g.series)).at(row))), kExperimentsScaleLimit) != g.factor) {
            // updatePlot empties mLive, the list being walked, so the loop must be left at once.
            updatePlot(false);
            return;
        }
    }
    const double t = s.time.at(row);
    mKeyBounds.add(t);
    for (LiveGraph &g : mLive) {
        const double v = (s.*(g.series)).at(row);
        // Kept in unscaled units, as scaleFactor expects, and carried forward so the scale check
        // above need not walk the whole series.
        g.maxAbs = std::max(g.maxAbs, std::abs(v));
        if (g.envelope) {
            // The new value is already in the list the envelope reads, so it is just told that the
            // list has grown. A graph with its own data needs the point added, divided like its
            // others.
            g.envelope->grown();
        } else {
            g.graph->addData(t, v / g.factor);
        }
        (g.rightAxis ? mRightBounds : mLeftBounds).add(v / g.factor);
    }
    mPlottedRows = s.size();
    // The axes move before the envelopes refresh, so that the points they choose fit the new
    // range.
    applyAutoscale();
    for (const auto &envelope : mEnvelopes) {
        envelope->refresh();
    }
    scheduleReplot();
}

// With autoscale off the axes stay where the user dragged or zoomed them, while the bounds go on
// growing for a later rescale.
void PageExperiments::applyAutoscale()
{
    if (mAutoscale->isChecked()) {
        fitAxesToBounds();
    }
}

// Sets each axis from its own bounds. An axis whose bounds have seen no finite value, as with an
// empty recording, keeps the range it has.
void PageExperiments::fitAxesToBounds()
{
    // The bounds of everything drawn, kept as points arrive, so a long
    // recording does not walk all its points for every new one.
    if (mKeyBounds.any) {
        experimentsSetAxis(mPlot->xAxis, mKeyBounds.lo, mKeyBounds.hi);
    }
    if (mLeftBounds.any) {
        experimentsSetAxis(mPlot->yAxis, mLeftBounds.lo, mLeftBounds.hi);
    }
    if (mRightBounds.any) {
        experimentsSetAxis(mPlot->yAxis2, mRightBounds.lo, mRightBounds.hi);
    }
}

// Asks for a redraw without exceeding the frame pace. Many calls in a row end in one redraw, which
// shows whatever the graphs hold by then.
void PageExperiments::scheduleReplot()
{
    // The pending redraw will include this change too. Restarting the timer instead could push the
    // redraw back for as long as samples keep coming.
    if (mReplotTimer->isActive()) {
        return;
    }
    // With 12 ms gone since the last redraw the timer waits the remaining 21 ms; after 50 ms it
    // waits 0 and fires on the next pass of the event loop. Before the first redraw the clock is
    // invalid and counts as a full frame, so that one is not held back.
    const qint64 since = mFrameClock.isValid() ? mFrameClock.elapsed() : kExperimentsFrameMs;
    mReplotTimer->start(int(std::max<qint64>(0, kExperimentsFrameMs - since)));
}

// Asks for a target and adds the ending if it is missing: run becomes run.csv, while Run.CSV is
// kept. Because the path is lowered for the comparison, ending must be passed in lower case. An
// empty result means no file was chosen, and it is left empty so callers can test for it.
QString PageExperiments::askSavePath(const QString &caption, const QString &filter, const QString &ending)
{
    QString path = AskUser::current()->saveFile(this, caption, QString(), filter);
    if (!path.isEmpty() && !path.toLower().endsWith(ending)) {
        path += ending;
    }
    return path;
}

// Writes data through an AtomicFile and reports a failure to the user itself, so callers need not
// show another message. Returns true once the commit has succeeded.
bool PageExperiments::writeWhole(const QString &path, const QByteArray &data, const QString &title)
{
    AtomicFile file(path);
    if (!file.open()) {
        AskUser::current()->critical(this, title, tr("Could not open\n") + path + tr("\nfor writing"));
        return false;
    }
    // The commit is skipped if the write failed, so incomplete data is not put in place.
    if (!file.write(data) || !file.commit()) {
        AskUser::current()->critical(this, title,
                                     tr("Could not write\n") + path + QStringLiteral("\n") + file.reason());
        return false;
    }
    return true;
}

void PageExperiments::on_saveCsvButton_clicked()
{
    const QString path = askSavePath(tr("Save CSV"), tr("CSV Files (*.csv)"), QStringLiteral(".csv"));
    if (path.isEmpty()) {
        return;
    }
    // Saves the recording with its unscaled values, whatever factors the plot uses. An open
    // comparison is not part of the file.
    writeWhole(path, ExperimentCsv::write(mSweep->samples()), tr("Save CSV File"));
}

// Returns true when into has been replaced. On a cancelled dialog, an unreadable file or a refused
// empty one it returns false and into keeps its former contents. Errors are shown here, and
// drawing is left to the caller.
bool PageExperiments::loadCsv(const QString &caption, ExperimentSamples &into, bool keepOnNoRows)
{
    const QString path = AskUser::current()->openFile(this, caption, QString(), tr("CSV files (*.csv)"));
    if (path.isEmpty()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AskUser::current()->critical(this, caption, tr("Could not open\n") + path + tr("\nfor reading"));
        return false;
    }
    // A file with no rows this reads (another table, a cut file) does not
    // replace a recording with nothing; an empty comparison still opens its
    // column.
    ExperimentSamples loaded = ExperimentCsv::read(file.readAll());
    if (loaded.isEmpty() && keepOnNoRows) {
        AskUser::current()->critical(this, caption, tr("No readable rows in\n") + path);
        return false;
    }
    // The lists keep their addresses but get new contents, so existing envelopes no longer match
    // what they were built for; the caller has to run updatePlot next.
    into = std::move(loaded);
    return true;
}

void PageExperiments::on_openButton_clicked()
{
    // Loads straight into the sweep's own recording, which makes the opened file the one that is
    // plotted, saved and exported from then on. A file without rows is refused so that it cannot
    // wipe that recording.
    if (loadCsv(tr("Load CSV File"), mSweep->samples(), true)) {
        updatePlot(false);
    }
}

void PageExperiments::on_openCompButton_clicked()
{
    if (loadCsv(tr("Load Comparison CSV File"), mCompSamples, false)) {
        // Has to come before updatePlot, which draws the comparison only if this column is
        // enabled.
        mCompareButtons->setEnabled(true);
        updatePlot(false);
    }
}

void PageExperiments::on_compCloseButton_clicked()
{
    // Disabling the column is what stops updatePlot from drawing the comparison. The rebuild
    // follows directly after the samples are cleared, so the envelopes over them are dropped
    // before another redraw.
    mCompareButtons->setEnabled(false);
    mCompSamples.clear();
    updatePlot(false);
}

// Renders the plot into memory, puts the screen back as it was, and only then reports an error or
// writes the file. The title row and the full-detail graphs exist just for the rendering, so every
// path after adding them has to reach the part that undoes them.
void PageExperiments::exportPlot(bool pdf)
{
    const QString path = pdf ? askSavePath(tr("Save PDF"), tr("PDF Files (*.pdf)"), QStringLiteral(".pdf"))
                             : askSavePath(tr("Save Image"), tr("PNG Files (*.png)"), QStringLiteral(".png"));
    if (path.isEmpty()) {
        return;
    }
    const QString title = pdf ? tr("Save PDF") : tr("Save Image");
    // Decided once and reused below, so that the title row is removed exactly when it was added.
    const bool titled = !mTitleEdit->text().isEmpty();
    if (titled) {
        // The new row pushes the axis rect down one place and leaves row 0 free for the title.
        mPlot->plotLayout()->insertRow(0);
        auto *element = new QCPTextElement(mPlot, mTitleEdit->text(), QFont(QStringLiteral("sans"), 12, QFont::Bold));
        element->setTextColor(Utility::getAppQColor(QStringLiteral("lightText")));
        mPlot->plotLayout()->addElement(0, 0, element);
    }
    // Swaps the envelopes for graphs holding every sample. With autoscale on, this also fits the
    // axes, so the export can differ from a view the user had zoomed.
    updatePlot(true);

    // QCustomPlot takes a width or height of 0 as a request for the widget's present size.
    const int w = mSaveWidth->value();
    const int h = mSaveHeight->value();
    QByteArray bytes;
    bool rendered = false;
    if (pdf) {
        // The PDF writer wants a path of its own; the finished file is then
        // put in place whole like every other one.
        QTemporaryDir dir;
        const QString part = dir.filePath(QStringLiteral("plot.pdf"));
        // The temporary directory is deleted at the end of this block, so the finished PDF is read
        // into bytes here. An empty result counts as a failed rendering.
        if (dir.isValid() && mPlot->savePdf(part, w, h, QCP::epAllowCosmetic)) {
            QFile file(part);
            rendered = file.open(QIODevice::ReadOnly);
            bytes = file.readAll();
            rendered = rendered && !bytes.isEmpty();
        }
    } else {
        QImage image = mPlot->toPixmap(w, h, 1.0).toImage();
        // Image resolution is stored in dots per metre: 96 / 0.0254 is about 3779.5, rounded to
        // 3780, or 96 dots per inch. It affects the printed size and leaves the pixel count alone.
        image.setDotsPerMeterX(qRound(96 / 0.0254));
        image.setDotsPerMeterY(qRound(96 / 0.0254));
        QBuffer buffer(&bytes);
        rendered = buffer.open(QIODevice::WriteOnly) && !image.isNull() && image.save(&buffer, "PNG");
    }

    if (titled) {
        mPlot->plotLayout()->remove(mPlot->plotLayout()->element(0, 0));
        // Removing the title leaves an empty row behind. simplify drops it, so the axis rect
        // returns to the top and repeated exports do not pile up rows.
        mPlot->plotLayout()->simplify();
    }
    // Brings back the lighter screen graphs and schedules a redraw. This happens before the
    // messages below, so a failed rendering leaves the page in its normal state too.
    updatePlot(false);

    if (!rendered) {
        AskUser::current()->critical(this, title, tr("Could not render the plot for\n") + path);
        return;
    }
    writeWhole(path, bytes, title);
}

void PageExperiments::on_savePdfButton_clicked()
{
    exportPlot(true);
}

void PageExperiments::on_savePngButton_clicked()
{
    exportPlot(false);
}

// Fills the port list afresh and selects the first entry, so an earlier choice is not kept.
void PageExperiments::on_victronRefreshButton_clicked()
{
    mPortBox->clear();
    for (const SerialPortLister::Port &port : mMeter->ports()) {
        // The name is what the user sees; the system location travels along as item data and is
        // what gets opened.
        mPortBox->addItem(port.portName, port.systemLocation);
    }
    mPortBox->setCurrentIndex(0);
}

void PageExperiments::on_victronConnectButton_clicked()
{
    // With no port in the list, the current data is an invalid variant and open receives an empty
    // string.
    mMeter->open(mPortBox->currentData().toString());
}

void PageExperiments::on_victronDisconnectButton_clicked()
{
    mMeter->close();
}
