/*
 * Runs sample data from the controller to the plots. startCapture empties the receive buffers and
 * asks for samples, samplesReceived fills mRx slot by slot, and sampleGetTimerSlot asks again for
 * gaps once records stop coming. When the expected number is in, mRx is copied to mCapture, which
 * plotting and saving read and which loading a CSV file replaces. Curves are redrawn through
 * flags: handlers set mDoReplot, mDoRescale and mDoFilterReplot, and timerSlot polls them,
 * calculating the filter taps before the curves that use them.
 */
#include "pagesampleddata.h"

#include "askuser.h"
#include "atomicfile.h"
#include "boardsession.h"
#include "commands.h"
#include "deferredplot.h"
#include "sampledcsv.h"
#include "samplerecord.h"
#include "signalprocessing.h"
#include "utility.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

namespace {

// Settings key shared by saving and loading, so either dialog starts in the directory the other
// used last.
const QString kLastDir = QStringLiteral("pagesampleddata/lastdir");

// The object name is more than a label: connectSlotsByName in the constructor matches it with
// slots such as on_filterLogScaleBox_toggled.
QCheckBox *check(QWidget *parent, const char *name, const QString &text, bool checked, const QString &tip = {})
{
    auto *b = new QCheckBox(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setChecked(checked);
    b->setToolTip(tip);
    return b;
}

// Dragging and wheel zoom are both switched on here; updateZoom decides later in which directions
// the wheel zooms.
DeferredPlot *plot(QWidget *parent, const char *name)
{
    auto *p = new DeferredPlot(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Utility::setPlotColors(p);
    p->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    return p;
}

QToolButton *tool(QWidget *parent, const char *name, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setIconSize(QSize(20, 20));
    return b;
}

// Qt shows the On pixmap while a checkable button is checked and the Off one otherwise, so the
// zoom buttons need no code to swap icons.
QIcon twoStateIcon(const QString &on, const QString &off)
{
    QIcon icon;
    icon.addPixmap(Utility::getIcon(on), QIcon::Normal, QIcon::On);
    icon.addPixmap(Utility::getIcon(off), QIcon::Normal, QIcon::Off);
    return icon;
}

// x[k] = x[k-1] + 1 / f[floor((k-1) * F / M)]: the capture's time steps spread
// over m points.
QVector<double> stretchedTime(const QVector<double> &freq, qsizetype m)
{
    QVector<double> x;
    // No points asked for gives an empty axis; otherwise the first point lies at 0.
    if (m <= 0) {
        return x;
    }
    x.reserve(m);
    x.append(0.0);
    const qsizetype f = freq.size();
    for (qsizetype k = 1; k < m; ++k) {
        // With 4 frequencies and 8 points, k = 1 to 7 picks indexes 0, 0, 1, 1, 2, 2, 3; with
        // equal lengths, point k takes frequency k - 1. The product comes before the division
        // because (k - 1) / m would be 0 in integer arithmetic. An empty list gives -1.
        const qsizetype idx = f > 0 ? qMin(f - 1, (k - 1) * f / m) : -1;
        // A missing or zero frequency adds no time, so the point falls on the one before it
        // instead of at infinity. A frequency of 20000 adds 0.00005 s.
        const double step = idx >= 0 && freq.at(idx) != 0.0 ? 1.0 / freq.at(idx) : 0.0;
        x.append(x.last() + step);
    }
    return x;
}

}

// Creates the widgets, connects them, then asks for the first redraw. The order counts: initial
// values are set while nothing is connected yet, so they trigger no handler.
PageSampledData::PageSampledData(QWidget *parent)
    : QWidget(parent)
    , mTimer(new QTimer(this))
    , mSampleGetTimer(new QTimer(this))
{
    setWindowTitle(tr("Form"));
    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setContentsMargins(0, 0, 0, 0);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    tabs->setTabShape(QTabWidget::Triangular);
    top->addWidget(tabs);

    // Current tab.
    auto *tab2 = new QWidget();
    // Created without a parent; addTab further down hands it to the tab widget, which owns it from
    // then on.
    tab2->setObjectName(QStringLiteral("tab_2"));
    auto *h3 = new QHBoxLayout(tab2);
    h3->setObjectName(QStringLiteral("horizontalLayout_3"));
    mCurrentStack = new QStackedWidget(tab2);
    mCurrentStack->setObjectName(QStringLiteral("currentStack"));
    auto *page0 = new QWidget();
    page0->setObjectName(QStringLiteral("page"));
    auto *v6 = new QVBoxLayout(page0);
    v6->setObjectName(QStringLiteral("verticalLayout_6"));
    mCurrentPlot = plot(page0, "currentPlot");
    v6->addWidget(mCurrentPlot);
    auto *h14 = new QHBoxLayout();
    h14->setObjectName(QStringLiteral("horizontalLayout_14"));
    // The position in this list is the index that plotUpdate tests in mShowCurrent: 0 to 2 for the
    // phase currents, 3 for the total, 4 for the position and 5 for the motor phase. Reordering
    // the names here alone would make the boxes switch the wrong curves.
    const char *curNames[] = {"showCurrent1Box",       "showCurrent2Box",   "showCurrent3Box",
                              "showMcTotalCurrentBox", "showPosCurrentBox", "showPhaseBox"};
    const QString curTexts[] = {tr("PH 1"), tr("PH 2"), tr("PH 3"), tr("MC total"), tr("Position"), tr("Phase")};
    for (int i = 0; i < 6; ++i) {
        mShowCurrent[i] = check(page0, curNames[i], curTexts[i], true, i == 5 ? tr("Show FOC motor phase") : QString());
        h14->addWidget(mShowCurrent[i]);
    }
    v6->addLayout(h14);
    mCurrentStack->addWidget(page0);
    auto *page1 = new QWidget();
    page1->setObjectName(QStringLiteral("page_2"));
    auto *h6 = new QHBoxLayout(page1);
    h6->setObjectName(QStringLiteral("horizontalLayout_6"));
    auto *splitter = new QSplitter(Qt::Horizontal, page1);
    splitter->setObjectName(QStringLiteral("splitter"));
    auto *lw3 = new QWidget(splitter);
    lw3->setObjectName(QStringLiteral("layoutWidget_3"));
    auto *v8 = new QVBoxLayout(lw3);
    v8->setObjectName(QStringLiteral("verticalLayout_8"));
    mFilterResponsePlot = plot(lw3, "filterResponsePlot");
    mFilterLogScaleBox = check(lw3, "filterLogScaleBox", tr("Logscale"), false);
    v8->addWidget(mFilterResponsePlot);
    v8->addWidget(mFilterLogScaleBox);
    auto *lw4 = new QWidget(splitter);
    lw4->setObjectName(QStringLiteral("layoutWidget_4"));
    auto *v10 = new QVBoxLayout(lw4);
    v10->setObjectName(QStringLiteral("verticalLayout_10"));
    mFilterPlot = plot(lw4, "filterPlot");
    mFilterScatterBox = check(lw4, "filterScatterBox", tr("Scatterplot"), false);
    v10->addWidget(mFilterPlot);
    v10->addWidget(mFilterScatterBox);
    splitter->addWidget(lw3);
    splitter->addWidget(lw4);
    h6->addWidget(splitter);
    mCurrentStack->addWidget(page1);
    mCurrentStack->setCurrentIndex(0);
    h3->addWidget(mCurrentStack, 1);

    auto *v4 = new QVBoxLayout();
    v4->setObjectName(QStringLiteral("verticalLayout_4"));
    mPlotModeBox = new QComboBox(tab2);
    mPlotModeBox->setObjectName(QStringLiteral("plotModeBox"));
    // These entries are tested by index, not by text: 1 turns on the spectrum in plotUpdate and 2
    // brings up the filter page. A new entry put in front of them would shift both meanings.
    mPlotModeBox->addItems({tr("Time Plot"), tr("FFT Plot"), tr("Filter Plot")});
    mPlotModeBox->setToolTip(tr("Select what to plot"));
    v4->addWidget(mPlotModeBox);
    auto *group = new QGroupBox(tr("Filter Data"), tab2);
    group->setObjectName(QStringLiteral("groupBox"));
    auto *v3 = new QVBoxLayout(group);
    v3->setObjectName(QStringLiteral("verticalLayout_3"));
    mFilterBox = new QComboBox(group);
    mFilterBox->setObjectName(QStringLiteral("filterBox"));
    // Index 0 leaves the currents unfiltered, 2 selects the mean filter in filterUpdate, and the
    // other two entries share the FIR taps. So with no filter chosen the filter page still shows
    // the FIR filter.
    mFilterBox->addItems({tr("No Filter"), tr("FIR Filter"), tr("Mean Filter")});
    mFilterFreqBox = new QDoubleSpinBox(group);
    mFilterFreqBox->setObjectName(QStringLiteral("currentFilterFreqBox"));
    mFilterFreqBox->setRange(0.0, 0.5);
    mFilterFreqBox->setDecimals(3);
    mFilterFreqBox->setSingleStep(0.005);
    mFilterFreqBox->setValue(0.05);
    mFilterFreqBox->setPrefix(tr("F_St: "));
    mFilterFreqBox->setToolTip(tr("FIR filter stop frequency"));
    mTapBox = new QSpinBox(group);
    mTapBox->setObjectName(QStringLiteral("currentFilterTapBox"));
    // For the mean filter the value is an exponent, not a count: 6 gives 1 << 6 = 64 taps and the
    // upper limit of 10 gives 1024.
    mTapBox->setRange(1, 10);
    mTapBox->setValue(6);
    mTapBox->setPrefix(tr("Taps: "));
    mTapBox->setToolTip(tr("FIR filter taps"));
    mCompDelayBox = check(group, "compDelayBox", tr("Delay Comp"), true, tr("Compensate for filter delay"));
    mHammingBox = check(group, "hammingBox", tr("Hamming"), true, tr("Use Hamming window"));
    v3->addWidget(mFilterBox);
    v3->addWidget(mFilterFreqBox);
    v3->addWidget(mTapBox);
    v3->addWidget(mCompDelayBox);
    v3->addWidget(mHammingBox);
    v4->addWidget(group);
    mFftFreqBox = new QSpinBox(tab2);
    mFftFreqBox->setObjectName(QStringLiteral("fftFreqBox"));
    mFftFreqBox->setRange(1, 200000);
    mFftFreqBox->setSingleStep(1000);
    mFftFreqBox->setValue(40000);
    mFftFreqBox->setPrefix(tr("Fs: "));
    mFftFreqBox->setToolTip(tr("Sampling frequency to calculate FFT time axis at"));
    v4->addWidget(mFftFreqBox);
    v4->addStretch(1);
    h3->addLayout(v4);
    tabs->addTab(tab2, tr("Current"));

    // BEMF tab.
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    auto *v2 = new QVBoxLayout(tab);
    v2->setObjectName(QStringLiteral("verticalLayout_2"));
    mVoltagePlot = plot(tab, "voltagePlot");
    v2->addWidget(mVoltagePlot);
    auto *h4 = new QHBoxLayout();
    h4->setObjectName(QStringLiteral("horizontalLayout_4"));
    // The same order rule holds here for mShowVoltage. Index 4 switches two curves in this plot,
    // the position and the Hall position.
    const char *voltNames[]
        = {"showPh1Box", "showPh2Box", "showPh3Box", "showVirtualGndBox", "showPosVoltageBox", "showPhaseVoltageBox"};
    const QString voltTexts[] = {tr("PH 1"), tr("PH 2"), tr("PH 3"), tr("Virtual Ground"), tr("Position"), tr("Phase")};
    for (int i = 0; i < 6; ++i) {
        mShowVoltage[i] = check(tab, voltNames[i], voltTexts[i], true, i == 5 ? tr("Show FOC motor phase") : QString());
        h4->addWidget(mShowVoltage[i]);
    }
    h4->addStretch(1);
    mTruncateBox = check(tab, "truncateBox", tr("Truncate"), false, tr("Truncate conducting phases"));
    h4->addWidget(mTruncateBox);
    v2->addLayout(h4);
    tabs->addTab(tab, tr("BEMF"));
    tabs->setCurrentIndex(0);

    // Sample buttons.
    auto *h2 = new QHBoxLayout();
    h2->setObjectName(QStringLiteral("horizontalLayout_2"));
    h2->setSpacing(3);
    // One row per sampling button. The mode is the number startCapture casts to
    // debug_sampling_mode, and full makes it expect the largest count the samples box allows
    // instead of the box's value.
    const struct
    {
        const char *name;
        const char *icon;
        QSize size;
        const char *tip;
        int mode;
        bool full;
    } buttons[] = {
        {"sampleNowButton", "icons/3ph_sine.png", {}, QT_TR_NOOP("Sample now"), 1, false},
        {"sampleStartButton", "icons/motor.png", {16, 16}, QT_TR_NOOP("Sample when the motor starts"), 2, false},
        {"sampleTriggerStartButton",
         "icons/sampl_trigger_start.png",
         {30, 16},
         QT_TR_NOOP("Triggered sampling when the motor starts"),
         3,
         true},
        {"sampleTriggerFaultButton",
         "icons/sample_trigger_fault.png",
         {30, 16},
         QT_TR_NOOP("Triggered sampling at fault codes"),
         4,
         true},
        {"sampleTriggerStartNosendButton",
         "icons/sample_trigger_start_nosend.png",
         {40, 16},
         QT_TR_NOOP("Triggered sampling when the motor starts without sending the samples automatically"),
         5,
         true},
        {"sampleTriggerFaultNosendButton",
         "icons/sample_trigger_fault_nosend.png",
         {40, 16},
         QT_TR_NOOP("Triggered sampling at fault codes without sending the samples automatically"),
         6,
         true},
        {"sampleLastButton", "icons/Upload-96.png", {}, QT_TR_NOOP("Read last samples"), 7, true},
    };
    for (const auto &b : buttons) {
        auto *pb = new QPushButton(this);
        pb->setObjectName(QString::fromLatin1(b.name));
        // The tips are plain literals marked with QT_TR_NOOP for the translation tools; the lookup
        // in the current language happens here.
        pb->setToolTip(tr(b.tip));
        pb->setIcon(QIcon(Utility::getIcon(QString::fromLatin1(b.icon))));
        // A size written as {} is a default QSize of -1 by -1, which is invalid, so those buttons
        // keep the icon size of the style.
        if (b.size.isValid()) {
            pb->setIconSize(b.size);
        }
        // Copied into locals so that the lambda holds plain values; b refers to an array that is
        // gone once the constructor returns.
        const int mode = b.mode;
        const bool full = b.full;
        connect(pb, &QPushButton::clicked, this, [this, mode, full]() { startCapture(mode, full); });
        h2->addWidget(pb);
        mSampleButtons.append(pb);
    }
    // Index 2 is the triggered start button, by its row in the table above. Moving rows would move
    // the shortcut to another button.
    mSampleButtons.at(2)->setShortcut(QKeySequence(QStringLiteral("P")));
    auto *stop = new QPushButton(this);
    stop->setObjectName(QStringLiteral("sampleStopButton"));
    stop->setToolTip(tr("Stop sampling"));
    stop->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/Cancel-96.png"))));
    h2->addWidget(stop);
    // Appended after the loop, so the table rows keep their indexes, and sampleButton can find
    // this one too. Its click reaches on_sampleStopButton_clicked by object name.
    mSampleButtons.append(stop);
    mRawBox
        = check(this, "rawBox", tr("Raw"), false, tr("Use raw ADC values instead of scaled voltages and currents."));
    h2->addWidget(mRawBox);
    h2->addStretch(1);
    auto *load = new QPushButton(this);
    load->setObjectName(QStringLiteral("loadDataButton"));
    load->setToolTip(tr("Load samples from CSV-file"));
    load->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/Open Folder-96.png"))));
    auto *save = new QPushButton(this);
    save->setObjectName(QStringLiteral("saveDataButton"));
    save->setToolTip(tr("Save samples to CSV file..."));
    save->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/Save as-96.png"))));
    h2->addWidget(load);
    h2->addWidget(save);
    top->addLayout(h2);

    auto *h1 = new QHBoxLayout();
    h1->setObjectName(QStringLiteral("horizontalLayout"));
    h1->setSpacing(3);
    mSamplesBox = new QSpinBox(this);
    mSamplesBox->setObjectName(QStringLiteral("samplesBox"));
    // The maximum does double duty: startCapture takes it as the expected count of a full capture,
    // so changing 1000 also changes how many samples those captures wait for.
    mSamplesBox->setRange(0, 1000);
    mSamplesBox->setSingleStep(100);
    mSamplesBox->setValue(600);
    mSamplesBox->setPrefix(tr("Samp: "));
    mSamplesBox->setToolTip(tr("Number of samples total, or number of samples before trigger in triggered modes"));
    mDecimationBox = new QSpinBox(this);
    mDecimationBox->setObjectName(QStringLiteral("decimationBox"));
    // The minimum of 1 keeps plotUpdate, which divides by this value, from dividing by zero.
    mDecimationBox->setRange(1, 99);
    mDecimationBox->setValue(1);
    mDecimationBox->setPrefix(tr("Dec: "));
    mDecimationBox->setToolTip(tr("Decimation (skip samples to fit more data)"));
    mSampProgBar = new QProgressBar(this);
    mSampProgBar->setObjectName(QStringLiteral("sampProgBar"));
    mSampProgBar->setRange(0, 100);
    mSampProgBar->setValue(0);
    mZoomHButton = tool(this, "zoomHButton", tr("Enable horizontal zoom"));
    mZoomHButton->setCheckable(true);
    mZoomHButton->setChecked(true);
    mZoomHButton->setIcon(twoStateIcon(QStringLiteral("icons/expand_on.png"), QStringLiteral("icons/expand_off.png")));
    mZoomVButton = tool(this, "zoomVButton", tr("Enable vertical zoom"));
    mZoomVButton->setCheckable(true);
    mZoomVButton->setIcon(
        twoStateIcon(QStringLiteral("icons/expand_v_on.png"), QStringLiteral("icons/expand_v_off.png")));
    QToolButton *rescale = tool(this, "rescaleButton", tr("Rescale plots to fit"));
    rescale->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/expand_off.png"))));
    h1->addWidget(mSamplesBox);
    h1->addWidget(mDecimationBox);
    h1->addWidget(mSampProgBar);
    h1->addWidget(mZoomHButton);
    h1->addWidget(mZoomVButton);
    h1->addWidget(rescale);
    top->addLayout(h1);

    // Connects slots by their names, for example on_rescaleButton_clicked to the clicked signal of
    // rescaleButton. It searches the children that exist at this moment, so it has to follow the
    // creation and placing of the widgets. A widget renamed without its slot would still compile
    // but lose the connection.
    QMetaObject::connectSlotsByName(this);

    connect(mTimer, &QTimer::timeout, this, &PageSampledData::timerSlot);
    connect(mSampleGetTimer, &QTimer::timeout, this, &PageSampledData::sampleGetTimerSlot);
    // The 20 ms poll gathers bursts of changes: several toggles between two ticks cost one redraw.
    mTimer->start(20);
    connect(mCompDelayBox, &QCheckBox::toggled, this, &PageSampledData::replotAll);
    connect(mFilterFreqBox, &QDoubleSpinBox::valueChanged, this, &PageSampledData::replotAll);
    connect(mTapBox, &QSpinBox::valueChanged, this, &PageSampledData::replotAll);
    connect(mPlotModeBox, &QComboBox::currentIndexChanged, this, &PageSampledData::replotAll);
    connect(mFilterBox, &QComboBox::currentIndexChanged, this, &PageSampledData::replotAll);
    for (QCheckBox *b : {mFilterScatterBox, mHammingBox, mTruncateBox}) {
        connect(b, &QCheckBox::toggled, this, &PageSampledData::replotAll);
    }
    for (int i = 0; i < 6; ++i) {
        connect(mShowCurrent[i], &QCheckBox::toggled, this, &PageSampledData::replotAll);
        connect(mShowVoltage[i], &QCheckBox::toggled, this, &PageSampledData::replotAll);
    }
    // Makes the first tick calculate the taps and draw the filter plots. While there is no
    // capture, plotUpdate just drops its flag.
    mDoReplot = true;
    mDoFilterReplot = true;
    // The horizontal zoom button was checked before its slot was connected, so the zoom directions
    // have to be applied once by hand.
    updateZoom();
}

// Null is accepted and leaves the page idle: starting, stopping and asking again for samples each
// test mKelb first.
void PageSampledData::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (!mKelb) {
        return;
    }
    connect(mKelb->commands(), &Commands::samplesReceived, this, &PageSampledData::samplesReceived);
    // This signal brings the expected count with it, where startCapture takes it from the samples
    // box. The buffers are emptied first, as for a capture started here. Passing this as the
    // context ends the connection when the page is destroyed.
    connect(mKelb->commands(), &Commands::sampleDataQmlStarted, this, [this](int sampleLen) {
        resetReceiveBuffers();
        mSamplesToGet = sampleLen;
    });
}

// Searches the sampling buttons and the stop button in turn; an unknown name gives nullptr.
QPushButton *PageSampledData::sampleButton(const QString &objectName) const
{
    for (QPushButton *b : mSampleButtons) {
        if (b->objectName() == objectName) {
            return b;
        }
    }
    return nullptr;
}

void PageSampledData::showError(const QString &title, const QString &text)
{
    AskUser::current()->critical(this, title, text);
}

// The buffers are cleared first, so records of an earlier capture do not count towards this one.
// mCapture is left alone, and the plots keep the old curves until the new capture is complete.
void PageSampledData::startCapture(int mode, bool fullCapture)
{
    if (!mKelb) {
        return;
    }
    resetReceiveBuffers();
    mKelb->commands()->samplePrint(debug_sampling_mode(mode), mSamplesBox->value(), mDecimationBox->value(),
                                   mRawBox->isChecked());
    // With the box at 600, the sample now button waits for 600 records, but a triggered mode waits
    // for 1000, the box's maximum. There the box value goes out with the request without setting
    // the expected count.
    mSamplesToGet = fullCapture ? mSamplesBox->maximum() : mSamplesBox->value();
}

// Stopping the timer ends the repeated requests for gaps; mode 0 then goes to the controller.
// Records already in mRx stay there, and mCapture is not touched.
void PageSampledData::on_sampleStopButton_clicked()
{
    mSampleGetTimer->stop();
    if (mKelb) {
        mKelb->commands()->samplePrint(debug_sampling_mode(0), mSamplesBox->value(), mDecimationBox->value(),
                                       mRawBox->isChecked());
    }
}

// The timer must stop along with the clearing: a tick that found the index list empty would ask
// for every expected sample again. mSamplesToGet is not reset here, so both callers set it
// afterwards.
void PageSampledData::resetReceiveBuffers()
{
    mSampleGetTimer->stop();
    mSamplesReceived = 0;
    mGetRetries = 0;
    mRxIndex.clear();
    mRx.clear();
}

// Stores one record. Records with an index may come out of order, twice or with gaps; those
// without one are appended in order of arrival.
void PageSampledData::samplesReceived(QByteArray bytes)
{
    const SampleRecord r = SampleRecord::read(bytes);
    // A negative index has no place in the buffers; such a record is dropped.
    if (r.hasIndex && r.index < 0) {
        return;
    }
    const int i = r.hasIndex ? r.index : int(mRxIndex.size());
    // Grows the lists together, so that i is valid in each of them. Index 5 arriving in empty
    // buffers adds slots 0 to 5, marked -1 in mRxIndex, and then fills slot 5; slots 0 to 4 stay
    // marked as gaps.
    while (i >= mRxIndex.size()) {
        mRxIndex.append(-1);
        for (QVector<double> *v :
             {&mRx.curr1, &mRx.curr2, &mRx.curr3, &mRx.volt1, &mRx.volt2, &mRx.volt3, &mRx.vZero, &mRx.currTot}) {
            v->append(0.0);
        }
        // A new slot borrows the frequency of the slot before it, or 0 at the very start, until
        // its own record arrives.
        mRx.sampleFreq.append(mRx.sampleFreq.isEmpty() ? 0.0 : mRx.sampleFreq.last());
        mRx.status.append('\0');
        mRx.phase.append('\0');
    }
    // A repeated record overwrites its slot but is not counted again; counting it would end the
    // capture while gaps are left.
    if (mRxIndex[i] == -1) {
        ++mSamplesReceived;
    }
    mRxIndex[i] = i;
    mRx.curr1[i] = r.curr1;
    mRx.curr2[i] = r.curr2;
    mRx.curr3[i] = r.curr3;
    mRx.volt1[i] = r.volt1;
    mRx.volt2[i] = r.volt2;
    mRx.volt3[i] = r.volt3;
    mRx.vZero[i] = r.vZero;
    mRx.currTot[i] = r.currTot;
    mRx.sampleFreq[i] = r.sampleFreq;
    mRx.status[i] = char(r.status);
    mRx.phase[i] = char(r.phase);

    // Nothing expected yet: no share of nothing to show.
    mSampProgBar->setValue(mSamplesToGet > 0 ? int(double(mRx.curr1.size()) / double(mSamplesToGet) * 100.0) : 0);

    // Each indexed record restarts the timer, so it fires after a full second without one. A
    // record without an index starts no timer, since a gap could not be recognised; there the
    // count is simply the length of the list.
    if (r.hasIndex) {
        mSampleGetTimer->start(1000);
        mGetRetries = 0;
    } else {
        mSamplesReceived = int(mRxIndex.size());
    }

    // The count of filled slots decides, not the buffer length, which includes gaps. The capture
    // is handed over as a whole, so the plots do not show a half-filled buffer. With mSamplesToGet
    // at 0 nothing completes, because at least one record has been counted by now.
    if (mSamplesReceived == mSamplesToGet) {
        mSampleGetTimer->stop();
        mCapture = mRx;
        mDoReplot = true;
        mDoRescale = true;
        mDoFilterReplot = true;
    }
}

// The first and second tick ask again for what is missing, the third gives up with a message. Any
// indexed record sets the counter back to 0, so it takes three silent seconds in a row. The
// partial data stays in mRx and does not reach mCapture.
void PageSampledData::sampleGetTimerSlot()
{
    ++mGetRetries;
    if (mGetRetries >= 3) {
        if (mKelb) {
            mKelb->emitMessageDialog(tr("Sampled Data"), tr("Getting samples timed out"), false, false);
        }
        mSampleGetTimer->stop();
        return;
    }
    if (!mKelb) {
        return;
    }
    // Runs to the expected count rather than the buffer length, so a missing tail is found too:
    // with 600 expected and 598 slots, samples 598 and 599 are requested. The index travels in the
    // argument that otherwise holds the sample count.
    for (int i = 0; i < mSamplesToGet; ++i) {
        if (i >= mRxIndex.size() || mRxIndex.at(i) == -1) {
            mKelb->commands()->samplePrint(DEBUG_SAMPLING_RESEND, i, mDecimationBox->value(), mRawBox->isChecked());
        }
    }
}

// Leaves mDoRescale alone, so changing an option redraws the curves but keeps the user's zoom,
// unless the FFT mode or the tap setting changes.
void PageSampledData::replotAll()
{
    mDoReplot = true;
    mDoFilterReplot = true;
}

void PageSampledData::updateZoom()
{
    // Starts out empty; with both buttons off it stays so, and the wheel zooms in neither
    // direction.
    Qt::Orientations o;
    if (mZoomHButton->isChecked()) {
        o |= Qt::Horizontal;
    }
    if (mZoomVButton->isChecked()) {
        o |= Qt::Vertical;
    }
    for (DeferredPlot *p : {mCurrentPlot, mVoltagePlot, mFilterPlot, mFilterResponsePlot}) {
        p->axisRect()->setRangeZoom(o);
    }
}

void PageSampledData::on_zoomHButton_toggled(bool)
{
    updateZoom();
}

void PageSampledData::on_zoomVButton_toggled(bool)
{
    updateZoom();
}

// Acts at once instead of through the flags, because the curves stay the same and nothing has to
// be calculated again.
void PageSampledData::on_rescaleButton_clicked()
{
    for (DeferredPlot *p : {mCurrentPlot, mVoltagePlot, mFilterPlot, mFilterResponsePlot}) {
        p->rescaleAxes();
        p->replotWhenVisible();
    }
}

// The range is fitted again after the change of scale, because a linear range may reach zero or
// below, which a logarithmic axis cannot show.
void PageSampledData::on_filterLogScaleBox_toggled(bool checked)
{
    mFilterResponsePlot->yAxis->setScaleType(checked ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    mFilterResponsePlot->rescaleAxes();
    mFilterResponsePlot->replotWhenVisible();
}

// The time and FFT views share page 0 and mCurrentPlot; the filter view has page 1. This just
// turns the page, while the redraw comes from replotAll, connected to the same signal.
void PageSampledData::on_plotModeBox_currentIndexChanged(int index)
{
    mCurrentStack->setCurrentIndex(index == 2 ? 1 : 0);
}

void PageSampledData::styleLegend(DeferredPlot *p)
{
    QFont f = font();
    f.setPointSize(9);
    p->legend->setVisible(true);
    p->legend->setFont(f);
    // In QCustomPlot's default layout the legend is inset 0, so this moves the legend to the lower
    // right corner.
    p->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
}

// The order matters: plotUpdate runs the currents through mFilterTaps. Drawn first, they would use
// the old taps and, with mDoReplot then cleared, stay that way until the next change.
void PageSampledData::timerSlot()
{
    if (mDoFilterReplot) {
        filterUpdate();
    }
    if (mDoReplot) {
        plotUpdate();
    }
}

void PageSampledData::filterUpdate()
{
    const int b = mTapBox->value();
    if (mFilterBox->currentIndex() == 2) {
        // Each of the n taps weighs 1 / n, so they add up to 1 and a constant signal keeps its
        // level. For b = 6 that is 64 taps of 0.015625.
        const int n = 1 << b;
        mFilterTaps = QVector<double>(n, 1.0 / n);
    } else {
        mFilterTaps = SignalProcessing::generateFirFilter(mFilterFreqBox->value(), b, mHammingBox->isChecked());
    }
    // The old value is kept to see whether the tap setting changed; if not, the axes are left as
    // the user zoomed them. It starts at 0 while the box starts at 1 or more, so the first run
    // fits the axes.
    const int oldBits = mLastFilterBits;
    mLastFilterBits = b;

    mFilterPlot->clearGraphs();
    QVector<double> idx(mFilterTaps.size());
    for (qsizetype i = 0; i < idx.size(); ++i) {
        idx[i] = double(i);
    }
    QCPGraph *g = mFilterPlot->addGraph();
    g->setName(tr("Filter"));
    g->setData(idx, mFilterTaps);
    if (mFilterScatterBox->isChecked()) {
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 6));
    }

    const QVector<double> response = SignalProcessing::fftWithShift(mFilterTaps, b + 4, false);
    const qsizetype half = response.size() / 2;
    QVector<double> rx(half);
    QVector<double> ry(half);
    for (qsizetype j = 0; j < half; ++j) {
        // Spreads the kept half of the response from 0 to just under half the sampling frequency:
        // with 40000 and half = 512, j = 256 lies at 10000 Hz.
        rx[j] = mFftFreqBox->value() * (double(j) / double(half)) * 0.5;
        ry[j] = response.at(j);
    }
    mFilterResponsePlot->clearGraphs();
    g = mFilterResponsePlot->addGraph();
    g->setName(tr("Filter Response"));
    g->setPen(QPen(Utility::getAppQColor(QStringLiteral("plot_graph1"))));
    g->setData(rx, ry);

    styleLegend(mFilterPlot);
    styleLegend(mFilterResponsePlot);
    mFilterPlot->xAxis->setLabel(tr("Index"));
    mFilterPlot->yAxis->setLabel(tr("Value"));
    mFilterResponsePlot->xAxis->setLabel(tr("Frequency (Hz)"));
    mFilterResponsePlot->yAxis->setLabel(tr("Gain"));
    if (b != oldBits) {
        mFilterPlot->rescaleAxes();
        mFilterResponsePlot->rescaleAxes();
    }
    mFilterPlot->replotWhenVisible();
    mFilterResponsePlot->replotWhenVisible();
    mDoFilterReplot = false;
}

// Rebuilds both plots from mCapture in a fixed order: decode the status, truncate voltages, filter
// currents, transform to spectra, then build the x axes from the resulting lengths. The steps work
// on copies, so switching an option off brings the captured values back and saving is not
// affected.
void PageSampledData::plotUpdate()
{
    // Decimation skips samples, which lowers the rate the spectrum is based on: 40000 with a
    // decimation of 4 gives 10000, so the axis ends just below 5000 Hz.
    const double fs = double(mFftFreqBox->value() / mDecimationBox->value());
    const qsizetype n = mCapture.curr1.size();
    // Without data the flags are dropped, or each tick would come back here. The plots are left as
    // they are.
    if (n == 0) {
        mDoReplot = false;
        mDoRescale = false;
        return;
    }
    QVector<double> pos(n);
    QVector<double> hall(n);
    QVector<double> phase(n);
    for (qsizetype i = 0; i < n; ++i) {
        // The low three bits hold the position and the next three the Hall position: a status of
        // 29, binary 011101, gives pos 5 and hall 3. As n is the length of curr1, a shorter status
        // list counts as 0 from its end on.
        const quint8 s = i < mCapture.status.size() ? quint8(mCapture.status.at(i)) : 0;
        pos[i] = s & 7;
        hall[i] = (s >> 3) & 7;
        phase[i] = SampledCsv::phaseDegrees(i < mCapture.phase.size() ? quint8(mCapture.phase.at(i)) : 0);
    }
    QVector<double> c1 = mCapture.curr1;
    QVector<double> c2 = mCapture.curr2;
    QVector<double> c3 = mCapture.curr3;
    QVector<double> v1 = mCapture.volt1;
    QVector<double> v2 = mCapture.volt2;
    QVector<double> v3 = mCapture.volt3;
    QVector<double> vz = mCapture.vZero;
    QVector<double> ct = mCapture.currTot;

    // Phase 1 keeps its voltage in positions 1 and 4, phase 2 in 2 and 5, phase 3 in 3 and 6. At
    // position 2, for example, just v2 survives, and at 0 or 7 all three become 0.
    if (mTruncateBox->isChecked()) {
        for (qsizetype i = 0; i < n; ++i) {
            const int p = int(pos[i]);
            if (i < v1.size() && p != 1 && p != 4) {
                v1[i] = 0;
            }
            if (i < v2.size() && p != 2 && p != 5) {
                v2[i] = 0;
            }
            if (i < v3.size() && p != 3 && p != 6) {
                v3[i] = 0;
            }
        }
    }
    // The three phase currents alone pass through the filter; the total current and the voltages
    // keep their captured values.
    if (mFilterBox->currentIndex() > 0) {
        c1 = SignalProcessing::filterSignal(c1, mFilterTaps, mCompDelayBox->isChecked());
        c2 = SignalProcessing::filterSignal(c2, mFilterTaps, mCompDelayBox->isChecked());
        c3 = SignalProcessing::filterSignal(c3, mFilterTaps, mCompDelayBox->isChecked());
    }

    // The filter view counts as a time view here, so leaving the FFT view for it also brings the
    // time axis back.
    const bool fft = mPlotModeBox->currentIndex() == 1;
    const bool lastFft = mLastFftMode;
    mLastFftMode = fft;

    QVector<double> xCurr;
    QVector<double> xTot;
    if (fft) {
        for (QVector<double> *v : {&c1, &c2, &c3, &ct}) {
            *v = SignalProcessing::fftWithShift(*v, 16, true);
            // Keeps the first half of the result, to which the axis below assigns 0 up to just
            // under fs / 2.
            v->resize(v->size() / 2);
        }
        auto axis = [fs](qsizetype len) {
            QVector<double> x(len);
            for (qsizetype k = 0; k < len; ++k) {
                // With fs = 10000 and 100 points, k = 50 lies at 2500 Hz.
                x[k] = double(k) / double(len) * fs / 2.0;
            }
            return x;
        };
        // The axes are measured after filtering and transforming, so that x and y pair up point by
        // point. The phase currents and the total need separate ones, since a filter can leave
        // them with different lengths.
        xCurr = axis(c1.size());
        xTot = axis(ct.size());
    } else {
        xCurr = stretchedTime(mCapture.sampleFreq, c1.size());
        xTot = stretchedTime(mCapture.sampleFreq, ct.size());
    }
    // The voltages are not transformed, so their plot runs over time in each plot mode.
    const QVector<double> t = stretchedTime(mCapture.sampleFreq, v1.size());

    mCurrentPlot->clearGraphs();
    mVoltagePlot->clearGraphs();
    auto add = [this](DeferredPlot *p, const QString &name, const QVector<double> &x, const QVector<double> &y,
                      const char *colour, bool dotted, bool right) {
        // Curves drawn on the right get their own scale on yAxis2. The motor phase in degrees uses
        // it, so it does not flatten the amperes or volts on the left.
        QCPGraph *g = p->addGraph(p->xAxis, right ? p->yAxis2 : p->yAxis);
        QPen pen(Utility::getAppQColor(QString::fromLatin1(colour)));
        if (dotted) {
            pen.setStyle(Qt::DotLine);
        }
        g->setPen(pen);
        g->setName(name);
        g->setData(x, y);
    };
    if (mShowCurrent[0]->isChecked()) {
        add(mCurrentPlot, tr("Phase 1 Current"), xCurr, c1, "plot_graph3", false, false);
    }
    if (mShowCurrent[1]->isChecked()) {
        add(mCurrentPlot, tr("Phase 2 Current"), xCurr, c2, "plot_graph4", false, false);
    }
    if (mShowCurrent[2]->isChecked()) {
        add(mCurrentPlot, tr("Phase 3 Current"), xCurr, c3, "plot_graph5", false, false);
    }
    if (mShowCurrent[3]->isChecked()) {
        add(mCurrentPlot, tr("Total current filtered by MC"), xTot, ct, "plot_graph6", false, false);
    }
    // The position is a series over time and is left out when the x axis shows frequency.
    if (mShowCurrent[4]->isChecked() && !fft) {
        add(mCurrentPlot, tr("Current position"), xTot, pos, "plot_graph1", true, false);
    }
    if (mShowCurrent[5]->isChecked()) {
        add(mCurrentPlot, tr("FOC motor phase"), t, phase, "plot_graph7", false, true);
    }
    if (mShowVoltage[0]->isChecked()) {
        add(mVoltagePlot, tr("Phase 1 voltage"), t, v1, "plot_graph3", false, false);
    }
    if (mShowVoltage[1]->isChecked()) {
        add(mVoltagePlot, tr("Phase 2 voltage"), t, v2, "plot_graph4", false, false);
    }
    if (mShowVoltage[2]->isChecked()) {
        add(mVoltagePlot, tr("Phase 3 voltage"), t, v3, "plot_graph5", false, false);
    }
    if (mShowVoltage[3]->isChecked()) {
        add(mVoltagePlot, tr("Virtual ground"), t, vz, "plot_graph6", false, false);
    }
    if (mShowVoltage[4]->isChecked()) {
        // Both are whole numbers from 0 to 7, drawn dotted on the voltage axis to set them apart
        // from the measured curves.
        add(mVoltagePlot, tr("Current position"), t, pos, "plot_graph1", true, false);
        add(mVoltagePlot, tr("Hall position"), t, hall, "plot_graph2", true, false);
    }
    if (mShowVoltage[5]->isChecked()) {
        add(mVoltagePlot, tr("FOC motor phase"), t, phase, "plot_graph7", false, true);
    }
    styleLegend(mCurrentPlot);
    styleLegend(mVoltagePlot);

    if (fft) {
        mCurrentPlot->xAxis->setLabel(tr("Frequency (Hz)"));
        mCurrentPlot->yAxis->setLabel(tr("Amplitude"));
    } else {
        mCurrentPlot->xAxis->setLabel(tr("Seconds (s)"));
        mCurrentPlot->yAxis->setLabel(tr("Amperes (A)"));
        mCurrentPlot->yAxis2->setLabel(tr("Motor Phase (Degrees)"));
        mCurrentPlot->yAxis2->setVisible(mShowCurrent[5]->isChecked());
    }
    mVoltagePlot->xAxis->setLabel(tr("Seconds (s)"));
    mVoltagePlot->yAxis->setLabel(tr("Volts (V)"));
    mVoltagePlot->yAxis2->setLabel(tr("Motor Phase (Degrees)"));
    mVoltagePlot->yAxis2->setVisible(mShowVoltage[5]->isChecked());

    // Switching between time and spectrum changes the unit of the x axis, so the old range would
    // not fit the new curves. A finished or loaded capture asks for the same through mDoRescale;
    // otherwise the user's zoom is kept.
    if (fft != lastFft || mDoRescale) {
        mCurrentPlot->rescaleAxes();
        mVoltagePlot->rescaleAxes();
    }
    mCurrentPlot->replotWhenVisible();
    mVoltagePlot->replotWhenVisible();
    // Without clearing the flags, the timer would draw everything again every 20 ms.
    mDoReplot = false;
    mDoRescale = false;
}

// Writes mCapture, so samples still arriving in mRx are not part of the file. An empty path ends
// the save without a message.
void PageSampledData::on_saveDataButton_clicked()
{
    QSettings settings;
    const QString dir = settings.value(kLastDir, QString()).toString();
    const QString caption = tr("Save CSV");
    const QString filter = tr("CSV Files (*.csv)");
    QString path = AskUser::current()->saveFile(this, caption, dir, filter);
    if (path.isEmpty()) {
        return;
    }
    // The test ignores case: Run.CSV stays as it is, run becomes run.csv and run.txt becomes
    // run.txt.csv.
    if (!path.toLower().endsWith(QLatin1String(".csv"))) {
        path += QStringLiteral(".csv");
    }
    AtomicFile file(path);
    if (!file.open()) {
        showError(QStringLiteral("Save CSV File"),
                  QStringLiteral("Could not open\n") + path + QStringLiteral("\nfor writing"));
        return;
    }
    // Remembered once the file has been opened, so a target that cannot be opened does not change
    // the start directory.
    settings.setValue(kLastDir, QFileInfo(path).absolutePath());
    // The || stops at the first failure: commit is not called after a failed write, and either
    // failure leads to the message with the reason.
    if (!file.write(SampledCsv::write(mCapture)) || !file.commit()) {
        showError(QStringLiteral("Save CSV File"),
                  QStringLiteral("Could not write\n") + path + QStringLiteral("\n") + file.reason());
    }
}

void PageSampledData::on_loadDataButton_clicked()
{
    QSettings settings;
    const QString dir = settings.value(kLastDir, QString()).toString();
    const QString caption = tr("Load CSV File");
    const QString filter = tr("CSV files (*.csv)");
    const QString path = AskUser::current()->openFile(this, caption, dir, filter);
    if (path.isEmpty()) {
        return;
    }
    settings.setValue(kLastDir, QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray text = file.readAll();
    file.close();
    // Parsed into a separate object, so an invalid file leaves the shown capture as it was.
    SampledCapture loaded;
    if (!SampledCsv::read(text, loaded)) {
        if (mKelb) {
            mKelb->emitStatusMessage(tr("Invalid log file"), false);
        }
        return;
    }
    // Sets the same flags as a finished capture, so loaded data takes the same path to the plots
    // on the next tick. The receive buffers are not touched; a capture still arriving there
    // replaces this one when it completes.
    mCapture = loaded;
    mDoReplot = true;
    mDoRescale = true;
    mDoFilterReplot = true;
}
