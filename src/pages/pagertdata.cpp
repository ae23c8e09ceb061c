/*
 * Collects motor values and rotor positions from the board session's commands and draws them in
 * five plots. The receiving slots append to bounded histories and set a changed flag; timerSlot
 * hands the histories to the graphs and clears the flags, so a burst of samples costs one redraw.
 * Each values record adds one entry to the time axis and to every value series, which keeps them
 * equally long. The constructor adds graphs in a fixed order that timerSlot addresses by index,
 * while the temperature graphs are rebuilt on each change.
 */
#include "pagertdata.h"

#include "boardsession.h"
#include "commands.h"
#include "deferredplot.h"
#include "rtdatatext.h"
#include "utility.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace {

// The On pixmap shows while a checkable button is checked, the Off one otherwise, so no slot has
// to swap pictures.
QIcon twoStateIcon(const QString &on, const QString &off)
{
    QIcon icon;
    icon.addPixmap(Utility::getIcon(on), QIcon::Normal, QIcon::On);
    icon.addPixmap(Utility::getIcon(off), QIcon::Normal, QIcon::Off);
    return icon;
}

QToolButton *rtToolButton(QWidget *parent, const char *name, const QString &tip, bool checkable, bool checked)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    // Has to come before setChecked, which a button that is not checkable ignores.
    b->setCheckable(checkable);
    b->setChecked(checked);
    b->setIconSize(QSize(20, 20));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return b;
}

// Drops the oldest values from the front once the limit is passed: with max 500, the 501st append
// removes one entry and leaves 500. Series appended together with the same limit stay aligned
// index by index.
void appendBounded(QVector<double> &v, double value, int max)
{
    v.append(value);
    if (v.size() > max) {
        v.remove(0, v.size() - max);
    }
}

QPen graphPen(const char *colour)
{
    return QPen(Utility::getAppQColor(QString::fromLatin1(colour)));
}

void styleLegend(QCustomPlot *plot, const QFont &font)
{
    QFont legendFont = font;
    legendFont.setPointSize(9);
    plot->legend->setVisible(true);
    plot->legend->setFont(legendFont);
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
}

// Names that history accepts, in the order of the Series enum. The index found here is used
// directly on mSeries, so a new value needs the same place in the enum, in this list and in the
// array in valuesReceived.
const char *const kSeriesNames[]
    = {"temp_mos", "temp_mos_1", "temp_mos_2", "temp_mos_3", "temp_motor", "current_in", "current_motor",
       "id",       "iq",         "duty_now",   "rpm",        "vd",         "vq"};

}

// Builds the widgets, then the graphs, and only then starts the timer. timerSlot uses graph(0) and
// its neighbours without a check, so all graphs except the temperature ones must exist before the
// first tick.
PageRtData::PageRtData(QWidget *parent)
    : QWidget(parent)
    , mTimer(new QTimer(this))
{
    // The lambda holds its own copy of the started timer, so the clock outlives the constructor
    // and counts milliseconds from here.
    QElapsedTimer monotonic;
    monotonic.start();
    mClock = [monotonic]() { return monotonic.elapsed(); };

    setWindowTitle(tr("Form"));
    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout_6"));
    top->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    top->addLayout(row);

    mTabWidget = new QTabWidget(this);
    mTabWidget->setObjectName(QStringLiteral("tabWidget"));
    mTabWidget->setTabShape(QTabWidget::Triangular);
    row->addWidget(mTabWidget);

    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    auto *l2 = new QVBoxLayout(tab);
    l2->setObjectName(QStringLiteral("verticalLayout_2"));
    mCurrentPlot = makePlot(tab, "currentPlot");
    l2->addWidget(mCurrentPlot);
    mTabWidget->addTab(tab, tr("Current"));

    auto *tab2 = new QWidget();
    tab2->setObjectName(QStringLiteral("tab_2"));
    auto *l3 = new QVBoxLayout(tab2);
    l3->setObjectName(QStringLiteral("verticalLayout_3"));
    mTempPlot = makePlot(tab2, "tempPlot");
    l3->addWidget(mTempPlot);
    auto *boxes = new QHBoxLayout();
    boxes->setObjectName(QStringLiteral("horizontalLayout_3"));
    mTempShowMosfetBox = new QCheckBox(tr("MOSFET"), tab2);
    mTempShowMosfetBox->setObjectName(QStringLiteral("tempShowMosfetBox"));
    mTempShowMosfetBox->setToolTip(tr("Show MOSFET temperature"));
    mTempShowMosfetBox->setChecked(true);
    mTempShowMotorBox = new QCheckBox(tr("Motor"), tab2);
    mTempShowMotorBox->setObjectName(QStringLiteral("tempShowMotorBox"));
    mTempShowMotorBox->setToolTip(tr("Show motor temperature"));
    mTempShowMotorBox->setChecked(true);
    boxes->addWidget(mTempShowMosfetBox);
    boxes->addWidget(mTempShowMotorBox);
    boxes->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    l3->addLayout(boxes);
    mTabWidget->addTab(tab2, tr("Temperature"));

    auto *tab3 = new QWidget();
    tab3->setObjectName(QStringLiteral("tab_3"));
    auto *l4 = new QVBoxLayout(tab3);
    l4->setObjectName(QStringLiteral("verticalLayout_4"));
    mRpmPlot = makePlot(tab3, "rpmPlot");
    l4->addWidget(mRpmPlot);
    mTabWidget->addTab(tab3, tr("RPM"));

    auto *tab4 = new QWidget();
    tab4->setObjectName(QStringLiteral("tab_4"));
    auto *l5 = new QVBoxLayout(tab4);
    l5->setObjectName(QStringLiteral("verticalLayout_5"));
    mFocPlot = makePlot(tab4, "focPlot");
    l5->addWidget(mFocPlot);
    mTabWidget->addTab(tab4, tr("FOC"));

    auto *tab5 = new QWidget();
    tab5->setObjectName(QStringLiteral("tab_5"));
    auto *h2 = new QHBoxLayout(tab5);
    h2->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto *v8 = new QVBoxLayout();
    v8->setObjectName(QStringLiteral("verticalLayout_8"));
    mPosBar = new QProgressBar(tab5);
    mPosBar->setObjectName(QStringLiteral("posBar"));
    // The range comes before the value, since a progress bar ignores a value outside its range and
    // 120 lies above the default maximum of 100.
    mPosBar->setRange(0, 359);
    mPosBar->setValue(120);
    mPosBar->setFormat(QStringLiteral("%v Degrees"));
    v8->addWidget(mPosBar);
    mPosPlot = makePlot(tab5, "posPlot");
    v8->addWidget(mPosPlot);
    h2->addLayout(v8);
    auto *v7 = new QVBoxLayout();
    v7->setObjectName(QStringLiteral("verticalLayout_7"));
    // Each button sends its own mode through setDetect. Whatever the mode, positions arrive in
    // rotorPosReceived and share one history, so a change of mode does not clear the plot.
    v7->addWidget(makePosButton(tab5, "posInductanceButton", tr("Inductance"),
                                tr("Start inductance based signal injection detection (BLDC only)"),
                                DISP_POS_MODE_INDUCTANCE));
    v7->addWidget(
        makePosButton(tab5, "posEncoderButton", tr("Encoder"), tr("Plot the encoder position"), DISP_POS_MODE_ENCODER));
    v7->addWidget(makePosButton(tab5, "posObserverButton", tr("Observer"),
                                tr("Plot the rotor position seen by the observer (FOC only)"), DISP_POS_MODE_OBSERVER));
    v7->addWidget(makePosButton(tab5, "posPidButton", tr("PID Pos"), tr("Plot the PID controller position"),
                                DISP_POS_MODE_PID_POS));
    v7->addWidget(makePosButton(tab5, "posEncoderObserverErrorButton", tr("Obs vs Enc"),
                                tr("Plot the difference between the observer and encoder position (FOC only)"),
                                DISP_POS_MODE_ENCODER_OBSERVER_ERROR));
    v7->addWidget(makePosButton(tab5, "posHallObserverErrorButton", tr("Obs vs Hall"),
                                tr("Plot the difference between the observer and hall sensor position (FOC only)"),
                                DISP_POS_MODE_HALL_OBSERVER_ERROR));
    v7->addWidget(makePosButton(tab5, "posPidErrorButton", tr("PID Error"),
                                tr("Plot the PID controller position error"), DISP_POS_MODE_PID_POS_ERROR));
    v7->addWidget(
        makePosButton(tab5, "posStopButton", tr("Stop"), tr("Stop sending position samples"), DISP_POS_MODE_NONE));
    v7->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    h2->addLayout(v7);
    mTabWidget->addTab(tab5, tr("Rotor Position"));
    mTabWidget->setCurrentIndex(0);

    auto *buttonFrame = new QFrame(this);
    buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
    buttonFrame->setFrameShape(QFrame::StyledPanel);
    buttonFrame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *side = new QVBoxLayout(buttonFrame);
    side->setObjectName(QStringLiteral("verticalLayout"));
    side->setContentsMargins(2, 2, 2, 2);
    mAutoscaleButton
        = rtToolButton(buttonFrame, "autoscaleButton", tr("Autoscale plots with incoming samples"), true, true);
    mZoomHButton = rtToolButton(buttonFrame, "zoomHButton", tr("Enable horizontal zoom"), true, true);
    mZoomVButton = rtToolButton(buttonFrame, "zoomVButton", tr("Enable vertical zoom"), true, false);
    mRescaleButton = rtToolButton(buttonFrame, "rescaleButton", tr("Rescale plots to fit"), false, false);
    mLogRtButton = rtToolButton(buttonFrame, "logRtButton",
                                tr("<html><head/><body><p>Log Realtime Data to File.</p><p>The output directory is "
                                   "chosen in the <span style=\" font-weight:600;\">Paths</span> section of the "
                                   "settings.</p></body></html>"),
                                true, false);
    side->addWidget(mAutoscaleButton);
    side->addWidget(mZoomHButton);
    side->addWidget(mZoomVButton);
    side->addWidget(mRescaleButton);
    side->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    side->addWidget(mLogRtButton);
    buttonFrame->setFixedWidth(buttonFrame->sizeHint().width());
    row->addWidget(buttonFrame);

    mRtText = new RtDataText(this);
    mRtText->setObjectName(QStringLiteral("rtText"));
    top->addWidget(mRtText);

    mRescaleButton->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/expand_off.png"))));
    mZoomHButton->setIcon(twoStateIcon(QStringLiteral("icons/expand_on.png"), QStringLiteral("icons/expand_off.png")));
    mZoomVButton->setIcon(
        twoStateIcon(QStringLiteral("icons/expand_v_on.png"), QStringLiteral("icons/expand_v_off.png")));
    mAutoscaleButton->setIcon(twoStateIcon(QStringLiteral("icons/size_on.png"), QStringLiteral("icons/size_off.png")));
    mLogRtButton->setIcon(twoStateIcon(QStringLiteral("icons/rt_on.png"), QStringLiteral("icons/rt_off.png")));

    const QFont font = this->font();

    // Current and duty.
    mCurrentPlot->yAxis2->setVisible(true);
    QCPGraph *g = mCurrentPlot->addGraph();
    g->setName(tr("Current in"));
    g->setPen(graphPen("plot_graph1"));
    g = mCurrentPlot->addGraph();
    g->setName(tr("Current motor"));
    g->setPen(graphPen("plot_graph2"));
    g = mCurrentPlot->addGraph(mCurrentPlot->xAxis, mCurrentPlot->yAxis2);
    g->setName(tr("Duty cycle"));
    g->setPen(graphPen("plot_graph3"));
    mCurrentPlot->xAxis->setLabel(tr("Seconds (s)"));
    mCurrentPlot->yAxis->setLabel(tr("Ampere (A)"));
    mCurrentPlot->yAxis2->setLabel(tr("Duty Cycle"));
    // The two ranges stand in the ratio 100 to 1 (-20 to -0.2, 130 to 1.3), so the zero lines of
    // current and duty coincide until a rescale, drag or zoom changes them.
    mCurrentPlot->yAxis->setRange(-20, 130);
    mCurrentPlot->yAxis2->setRange(-0.2, 1.3);

    // No graphs are added here, unlike in the other plots: rebuildTempGraphs creates them with the
    // first values.
    mTempPlot->yAxis2->setVisible(true);
    mTempPlot->xAxis->setLabel(tr("Seconds (s)"));
    mTempPlot->yAxis->setLabel(tr("Temperature MOSFET (°C)"));
    mTempPlot->yAxis2->setLabel(tr("Temperature Motor (°C)"));
    mTempPlot->yAxis->setRange(0, 120);
    mTempPlot->yAxis2->setRange(0, 120);

    g = mRpmPlot->addGraph();
    g->setName(tr("ERPM"));
    g->setPen(graphPen("plot_graph1"));
    mRpmPlot->xAxis->setLabel(tr("Seconds (s)"));
    mRpmPlot->yAxis->setLabel(tr("ERPM"));
    mRpmPlot->yAxis->setRange(0, 120);

    mFocPlot->yAxis2->setVisible(true);
    const char *focNames[] = {"D Current", "Q Current", "D Voltage", "Q Voltage"};
    const char *focColours[] = {"plot_graph1", "plot_graph2", "plot_graph3", "plot_graph4"};
    for (int i = 0; i < 4; ++i) {
        // Graphs 0 and 1 are the currents on the left axis, 2 and 3 the voltages on the right one;
        // timerSlot fills them by these numbers.
        g = i < 2 ? mFocPlot->addGraph() : mFocPlot->addGraph(mFocPlot->xAxis, mFocPlot->yAxis2);
        g->setName(tr(focNames[i]));
        g->setPen(graphPen(focColours[i]));
    }
    mFocPlot->xAxis->setLabel(tr("Seconds (s)"));
    mFocPlot->yAxis->setLabel(tr("Current"));
    mFocPlot->yAxis2->setLabel(tr("Voltage"));
    mFocPlot->yAxis->setRange(0, 120);
    mFocPlot->yAxis2->setRange(0, 120);

    g = mPosPlot->addGraph();
    g->setName(tr("Position"));
    g->setPen(graphPen("plot_graph1"));
    mPosPlot->xAxis->setLabel(tr("Sample"));
    mPosPlot->yAxis->setLabel(tr("Degrees"));

    for (DeferredPlot *p : plots()) {
        styleLegend(p, font);
    }

    connect(mTimer, &QTimer::timeout, this, &PageRtData::timerSlot);
    mTimer->start(20);
    // Connects slots named after a child and its signal, such as on_zoomHButton_toggled for
    // zoomHButton, so renaming an object cuts its slot off. The buttons got their starting state
    // before this, without any slot running, hence the explicit applyZoom that follows.
    QMetaObject::connectSlotsByName(this);
    applyZoom();
}

DeferredPlot *PageRtData::makePlot(QWidget *parent, const char *name)
{
    auto *plot = new DeferredPlot(parent);
    plot->setObjectName(QString::fromLatin1(name));
    plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Utility::setPlotColors(plot);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    return plot;
}

// The mode is captured by value and mKelb is read at click time, so the buttons can be built
// before setKelb and do nothing while there is no session. The list entry lets positionButton find
// the button by object name.
QPushButton *PageRtData::makePosButton(QWidget *parent, const char *name, const QString &text, const QString &tip,
                                       disp_pos_mode mode)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    connect(b, &QPushButton::clicked, this, [this, mode]() {
        if (mKelb) {
            mKelb->commands()->setDetect(mode);
        }
    });
    mPosButtons.append(b);
    return b;
}

QList<DeferredPlot *> PageRtData::plots() const
{
    return {mCurrentPlot, mTempPlot, mRpmPlot, mFocPlot, mPosPlot};
}

QPushButton *PageRtData::positionButton(const QString &objectName) const
{
    for (QPushButton *b : mPosButtons) {
        if (b->objectName() == objectName) {
            return b;
        }
    }
    return nullptr;
}

// Returns an empty vector for an unknown name. Entry i of a value series belongs to entry i of
// "time"; "position" has its own length and no times.
QVector<double> PageRtData::history(const QString &name) const
{
    if (name == QLatin1String("time")) {
        return mSeconds;
    }
    if (name == QLatin1String("position")) {
        return mPositions;
    }
    for (int i = 0; i < SeriesCount; ++i) {
        if (name == QLatin1String(kSeriesNames[i])) {
            return mSeries[i];
        }
    }
    return {};
}

// Both arguments replace the earlier ones, even when the session is null. The log functions are
// optional: without isOpen the log button has no effect. Where isOpen is set, open and close must
// be set too, since only isOpen is tested before they are called.
void PageRtData::setKelb(BoardSession *kelb, RtLog rtLog)
{
    mKelb = kelb;
    mRtLog = std::move(rtLog);
    if (mKelb) {
        connect(mKelb->commands(), &Commands::valuesReceived, this, &PageRtData::valuesReceived);
        connect(mKelb->commands(), &Commands::rotorPosReceived, this, &PageRtData::rotorPosReceived);
    }
}

// The next sample is treated as a first one, because a reading of the new clock cannot be compared
// with the last one of the old clock. The run time so far is kept, so the time axis goes on from
// there. The function must not be empty, as valuesReceived calls it unchecked.
void PageRtData::setClock(std::function<qint64()> clock)
{
    mClock = std::move(clock);
    mHaveLastSample = false;
}

void PageRtData::timerSlot()
{
    // The log's state can differ from the button's, for example when opening it failed; each tick
    // brings the button back to the real state. The toggled signal this causes ends at once in
    // on_logRtButton_toggled, where both already agree.
    if (mRtLog.isOpen && mRtLog.isOpen() != mLogRtButton->isChecked()) {
        mLogRtButton->setChecked(mRtLog.isOpen());
    }

    if (mValuesChanged) {
        // The time axis never steps back (see the sample handler), so the
        // graphs take it as sorted instead of sorting every tick.
        mCurrentPlot->graph(0)->setData(mSeconds, mSeries[CurrentIn], true);
        mCurrentPlot->graph(1)->setData(mSeconds, mSeries[CurrentMotor], true);
        mCurrentPlot->graph(2)->setData(mSeconds, mSeries[Duty], true);
        rebuildTempGraphs();
        mRpmPlot->graph(0)->setData(mSeconds, mSeries[Rpm], true);
        mFocPlot->graph(0)->setData(mSeconds, mSeries[Id], true);
        mFocPlot->graph(1)->setData(mSeconds, mSeries[Iq], true);
        mFocPlot->graph(2)->setData(mSeconds, mSeries[Vd], true);
        mFocPlot->graph(3)->setData(mSeconds, mSeries[Vq], true);
        for (DeferredPlot *p : {mCurrentPlot, mTempPlot, mRpmPlot, mFocPlot}) {
            // With autoscale off, a range the user dragged or zoomed to is left alone.
            if (mAutoscaleButton->isChecked()) {
                p->rescaleAxes();
            }
            p->replotWhenVisible();
        }
        mValuesChanged = false;
    }

    if (mPositionChanged) {
        // Positions carry no time, so the key is the index: 0 is the oldest kept and, with a full
        // history, 1499 the newest. As old entries drop out, the curve moves left.
        QVector<double> keys(mPositions.size());
        for (qsizetype i = 0; i < keys.size(); ++i) {
            keys[i] = double(i);
        }
        if (!mPositions.isEmpty()) {
            // The bar shows the newest position without sign or fraction, so -12.7 becomes 12. A
            // result above 359 is outside the bar's range and leaves it unchanged.
            const double newest = std::fabs(mPositions.last());
            // A non-finite or huge report would be undefined as an int.
            mPosBar->setValue(std::isfinite(newest) && newest < 1e9 ? int(newest) : 0);
        }
        mPosPlot->graph(0)->setData(keys, mPositions);
        if (mAutoscaleButton->isChecked()) {
            mPosPlot->rescaleAxes();
        }
        mPosPlot->replotWhenVisible();
        mPositionChanged = false;
    }
}

// Builds the graphs anew because their number depends on the newest sample: two normally, five
// when its temp_mos_1 is not zero. Pointers to these graphs hold only until the next call, and the
// motor graph's index varies, so the checkbox slots search by name.
void PageRtData::rebuildTempGraphs()
{
    mTempPlot->clearGraphs();
    const bool mosfet = mTempShowMosfetBox->isChecked();
    QCPGraph *g = mTempPlot->addGraph();
    g->setName(tr("Temperature MOSFET"));
    g->setPen(graphPen("plot_graph1"));
    g->setData(mSeconds, mSeries[TempMos], true);
    // New graphs start visible, so the checkbox state has to be applied on each rebuild.
    g->setVisible(mosfet);
    const QVector<double> &mos1 = mSeries[TempMos1];
    if (!mos1.isEmpty() && mos1.last() != 0.0) {
        const char *names[] = {"Temperature MOSFET 1", "Temperature MOSFET 2", "Temperature MOSFET 3"};
        const char *colours[] = {"plot_graph2", "plot_graph3", "plot_graph4"};
        for (int i = 0; i < 3; ++i) {
            g = mTempPlot->addGraph();
            g->setName(tr(names[i]));
            g->setPen(graphPen(colours[i]));
            // Relies on the three extra MOSFET entries following one another in the enum; i = 2
            // gives TempMos3.
            g->setData(mSeconds, mSeries[TempMos1 + i], true);
            g->setVisible(mosfet);
        }
    }
    g = mTempPlot->addGraph(mTempPlot->xAxis, mTempPlot->yAxis2);
    g->setName(tr("Temperature Motor"));
    g->setPen(graphPen("plot_graph5"));
    g->setData(mSeconds, mSeries[TempMotor], true);
    g->setVisible(mTempShowMotorBox->isChecked());
}

// Appends the whole record whatever the mask says. Drawing the plots is left to timerSlot.
void PageRtData::valuesReceived(MC_VALUES values, unsigned int mask)
{
    Q_UNUSED(mask)
    mRtText->setValues(values);

    const double v[SeriesCount] = {values.temp_mos,   values.temp_mos_1, values.temp_mos_2,    values.temp_mos_3,
                                   values.temp_motor, values.current_in, values.current_motor, values.id,
                                   values.iq,         values.duty_now,   values.rpm,           values.vd,
                                   values.vq};
    for (int i = 0; i < SeriesCount; ++i) {
        appendBounded(mSeries[i], v[i], kMaxSamples);
    }

    const qint64 now = mClock();
    // The first sample counts as one second, and a longer gap is cut to one second, so a pause
    // leaves no long empty stretch. Samples at clock readings 1000, 1050 and 5000 ms land at 1.0,
    // 1.05 and 2.05 s.
    double elapsed = 1.0;
    if (mHaveLastSample) {
        // A clock that steps back must not move the time axis backwards.
        elapsed = std::clamp(double(now - mLastSampleMs) / 1000.0, 0.0, 1.0);
    }
    mRunTime += elapsed;
    appendBounded(mSeconds, mRunTime, kMaxSamples);
    mLastSampleMs = now;
    mHaveLastSample = true;
    mValuesChanged = true;
}

void PageRtData::rotorPosReceived(double pos)
{
    appendBounded(mPositions, pos, kMaxPositions);
    mPositionChanged = true;
}

// With neither button checked the flags are empty and the wheel zooms no axis; dragging is not
// affected. In the starting state only horizontal zoom is on.
void PageRtData::applyZoom()
{
    Qt::Orientations o;
    if (mZoomHButton->isChecked()) {
        o |= Qt::Horizontal;
    }
    if (mZoomVButton->isChecked()) {
        o |= Qt::Vertical;
    }
    for (DeferredPlot *p : plots()) {
        p->axisRect()->setRangeZoom(o);
    }
}

void PageRtData::on_zoomHButton_toggled(bool)
{
    applyZoom();
}

void PageRtData::on_zoomVButton_toggled(bool)
{
    applyZoom();
}

// Works whether or not autoscale is on, and also covers the position plot.
void PageRtData::on_rescaleButton_clicked()
{
    for (DeferredPlot *p : plots()) {
        p->rescaleAxes();
        p->replotWhenVisible();
    }
}

// Matches by prefix, so it covers the main MOSFET graph and the numbered ones. Before the first
// values there are no graphs to change; rebuildTempGraphs reads the checkbox when it makes them.
// The change shows with the next replot.
void PageRtData::on_tempShowMosfetBox_toggled(bool checked)
{
    for (int i = 0; i < mTempPlot->graphCount(); ++i) {
        if (mTempPlot->graph(i)->name().startsWith(tr("Temperature MOSFET"))) {
            mTempPlot->graph(i)->setVisible(checked);
        }
    }
}

void PageRtData::on_tempShowMotorBox_toggled(bool checked)
{
    for (int i = 0; i < mTempPlot->graphCount(); ++i) {
        if (mTempPlot->graph(i)->name() == tr("Temperature Motor")) {
            mTempPlot->graph(i)->setVisible(checked);
        }
    }
}

void PageRtData::on_logRtButton_toggled(bool checked)
{
    // Ends here when no log was given or the log is already in the wanted state, as after a
    // correction by timerSlot.
    if (!mRtLog.isOpen || checked == mRtLog.isOpen()) {
        return;
    }
    if (!checked) {
        mRtLog.close();
        return;
    }
    QSettings settings;
    // Picks up a directory that another process has changed in the stored settings before it is
    // read.
    settings.sync();
    const QString dir = settings.value(QStringLiteral("path_rt_log"), QStringLiteral("./log")).toString();
    // The result is not used here: if opening fails, timerSlot unchecks the button on its next
    // tick.
    mRtLog.open(dir);
}
