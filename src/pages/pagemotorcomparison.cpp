/*
 * Compares two motors under the same operating conditions and shows the values of a chosen
 * operating point in one table per motor, with a line marking the point in the plot. Edits of
 * paths and sources set mSettingsChanged, and a timer acts on that flag, so a burst of edits costs
 * one update. The two configurations are cached in m1Config and m2Config, each with a loaded flag;
 * clearing a flag makes loadConfigs fetch that configuration again. Code that evaluates a motor
 * calls loadConfigs first and then takes a new MotorData from freshMotor. The session is optional,
 * as configurations can also come from files.
 */
#include "pagemotorcomparison.h"

#include "askuser.h"
#include "boardsession.h"
#include "deferredplot.h"
#include "pagemotorcomparisonform.h"
#include "qmltrust.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickWidgets/QQuickWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <iterator>
#include <numbers>

namespace {

// The constructor reads these keys and saveStateToSettings writes them. Renaming one loses the
// path a user has stored under it.
const QString kMotorCompM1Key = QStringLiteral("pagemotorcomparison/m1confpath");
const QString kMotorCompM2Key = QStringLiteral("pagemotorcomparison/m2confpath");
const QString kMotorCompQmlKey = QStringLiteral("pagemotorcomparison/qmlpath");

QIcon motorCompThemeIcon(const char *path)
{
    return QIcon(Utility::getIcon(QString::fromLatin1(path)));
}

// Holds both pixmaps in one icon, so a checkable button changes its picture with its state and no
// toggle handler has to swap icons.
QIcon motorCompThemeSwitch(const char *off, const char *on)
{
    QIcon icon;
    icon.addPixmap(Utility::getIcon(QString::fromLatin1(off)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Utility::getIcon(QString::fromLatin1(on)), QIcon::Normal, QIcon::On);
    return icon;
}

} // namespace

// The order matters here: stored paths are restored before the edits are connected, and the change
// flag is cleared once the form is filled. Moving a connection up would make the page's own set-up
// look like a user's change.
PageMotorComparison::PageMotorComparison(QWidget *parent)
    : QWidget(parent)
    , mUi(new PageMotorComparisonForm)
{
    mUi->setupUi(this);
    layout()->setContentsMargins(0, 0, 0, 0);

    QmlTrust::prepareEngine(mUi->qmlWidget->engine());
    // The loader listens to the page from its first load, with or without a
    // board.
    QQmlContext *context = mUi->qmlWidget->engine()->rootContext();
    context->setContextProperty(QStringLiteral("QmlUi"), this);
    context->setContextProperty(QStringLiteral("Utility"), &mQmlUtility);
    mUi->qmlWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    mUi->qmlWidget->setClearColor(Utility::getAppQColor(QStringLiteral("normalBackground")));

    mUi->testRunButton->setIcon(motorCompThemeIcon("icons/Process-96.png"));
    mUi->rescaleButton->setIcon(motorCompThemeIcon("icons/expand_off.png"));
    mUi->qmlChooseButton->setIcon(motorCompThemeIcon("icons/Open Folder-96.png"));
    mUi->qmlRunButton->setIcon(motorCompThemeIcon("icons/Circled Play-96.png"));
    mUi->savePlotPdfButton->setIcon(motorCompThemeIcon("icons/Line Chart-96.png"));
    mUi->savePlotPngButton->setIcon(motorCompThemeIcon("icons/Line Chart-96.png"));
    for (QPushButton *b :
         {mUi->m1SetupGearingButton, mUi->m1LoadConfButton, mUi->m2SetupGearingButton, mUi->m2LoadConfButton}) {
        b->setIcon(motorCompThemeIcon("icons/motor_up.png"));
    }
    mUi->m1ConfChooseButton->setIcon(motorCompThemeIcon("icons/Open Folder-96.png"));
    mUi->m2ConfChooseButton->setIcon(motorCompThemeIcon("icons/Open Folder-96.png"));
    mUi->zoomHButton->setIcon(motorCompThemeSwitch("icons/expand_off.png", "icons/expand_on.png"));
    mUi->zoomVButton->setIcon(motorCompThemeSwitch("icons/expand_v_off.png", "icons/expand_v_on.png"));
    mUi->autoscaleButton->setIcon(motorCompThemeSwitch("icons/size_off.png", "icons/size_on.png"));

    DeferredPlot *plot = mUi->plot;
    Utility::setPlotColors(plot);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    // A marker rather than a result, hence no legend entry. updateSelection gives it two points
    // with the same x, which draws a vertical line.
    mSelectionGraph = plot->addCurve(plot->xAxis, plot->yAxis);
    mSelectionGraph->removeFromLegend();
    mSelectionGraph->setPen(QPen(Utility::getAppQColor(QStringLiteral("normalText"))));
    mSelectionX = -1.0;

    for (QTableWidget *table : {mUi->m1PlotTable, mUi->m2PlotTable}) {
        table->setColumnWidth(0, 140);
        table->setColumnWidth(1, 120);
    }

    QFont legendFont = font();
    legendFont.setPointSize(9);
    Utility::setPlotColors(plot);
    plot->legend->setVisible(true);
    plot->legend->setFont(legendFont);
    // Inset 0 is the legend, which QCustomPlot itself places in the main axis rect's inset layout.
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    plot->xAxis->setLabel(tr("Torque (Nm)"));

    // With neither button checked the orientation set is empty, so the wheel zooms no axis while
    // dragging still works.
    auto zoom = [this]() {
        Qt::Orientations o;
        if (mUi->zoomHButton->isChecked()) {
            o |= Qt::Horizontal;
        }
        if (mUi->zoomVButton->isChecked()) {
            o |= Qt::Vertical;
        }
        mUi->plot->axisRect()->setRangeZoom(o);
    };
    connect(mUi->zoomHButton, &QToolButton::clicked, this, zoom);
    connect(mUi->zoomVButton, &QToolButton::clicked, this, zoom);
    // The test runs first so that the axes are fitted to curves of the present settings. Passing
    // false makes hidden plottables count towards the ranges as well.
    connect(mUi->rescaleButton, &QToolButton::clicked, this, [this]() {
        on_testRunButton_clicked();
        mUi->plot->rescaleAxes(false);
        mUi->plot->replotWhenVisible();
    });
    // toggled fires on selecting and on deselecting, so this one connection covers a switch in
    // both directions between the board's configuration and the file.
    connect(mUi->m1ConfLocalButton, &QRadioButton::toggled, this, [this]() {
        m1ConfigLoaded = false;
        mSettingsChanged = true;
    });
    connect(mUi->m2ConfLocalButton, &QRadioButton::toggled, this, [this]() {
        m2ConfigLoaded = false;
        mSettingsChanged = true;
    });

    // Restored before the edits are watched: a path from the last run marks
    // nothing stale.
    QSettings settings;
    mUi->m1ConfFileEdit->setText(settings.value(kMotorCompM1Key).toString());
    mUi->m2ConfFileEdit->setText(settings.value(kMotorCompM2Key).toString());
    mUi->qmlFileEdit->setText(settings.value(kMotorCompQmlKey).toString());

    connect(mUi->m1ConfFileEdit, &QLineEdit::textChanged, this, [this]() {
        m1ConfigLoaded = false;
        mSettingsChanged = true;
    });
    connect(mUi->m2ConfFileEdit, &QLineEdit::textChanged, this, [this]() {
        m2ConfigLoaded = false;
        mSettingsChanged = true;
    });
    connect(mUi->m1ConfChooseButton, &QPushButton::clicked, this, [this]() { chooseConfFile(1); });
    connect(mUi->m2ConfChooseButton, &QPushButton::clicked, this, [this]() { chooseConfFile(2); });
    connect(mUi->m1LoadConfButton, &QPushButton::clicked, this, [this]() { loadConfIntoTool(1); });
    connect(mUi->m2LoadConfButton, &QPushButton::clicked, this, [this]() { loadConfIntoTool(2); });
    connect(mUi->savePlotPdfButton, &QPushButton::clicked, this, [this]() {
        Utility::plotSavePdf(mUi->plot, mUi->saveWidthBox->value(), mUi->saveHeightBox->value(),
                             mUi->titleEdit->text());
    });
    connect(mUi->savePlotPngButton, &QPushButton::clicked, this, [this]() {
        Utility::plotSavePng(mUi->plot, mUi->saveWidthBox->value(), mUi->saveHeightBox->value(),
                             mUi->titleEdit->text());
    });
    // The list type is spelled out because radio buttons and check boxes have no common type that
    // could be deduced. A change of mode toggles two radio buttons, so the slot runs twice for it.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             mUi->testModeTorqueButton, mUi->testModeRpmButton, mUi->testModeRpmPowerButton, mUi->testModeExpButton,
             mUi->testModeVbusButton, mUi->testModeVBFWButton, mUi->testModeVBRPMButton, mUi->testLiveUpdateBox,
             mUi->testNegativeBox, mUi->scatterPlotBox, mUi->m1MtpaBox, mUi->m2MtpaBox}) {
        connect(b, &QAbstractButton::toggled, this, &PageMotorComparison::settingsTouched);
    }
    for (QDoubleSpinBox *box : {mUi->testRpmBox,      mUi->testTorqueBox,       mUi->testPowerBox,
                                mUi->testRpmStartBox, mUi->testExpBox,          mUi->testExpBaseTorqueBox,
                                mUi->testVbusBox,     mUi->pointsBox,           mUi->m1GearingBox,
                                mUi->m2GearingBox,    mUi->m1GearEfficiencyBox, mUi->m2GearEfficiencyBox,
                                mUi->m1MotorNumBox,   mUi->m2MotorNumBox,       mUi->m1FwBox,
                                mUi->m2FwBox,         mUi->m1TempIncBox,        mUi->m2TempIncBox,
                                mUi->m1MaxRpmBox,     mUi->m2MaxRpmBox}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, &PageMotorComparison::settingsTouched);
    }
    for (QTableWidget *table : {mUi->m1PlotTable, mUi->m2PlotTable}) {
        connect(table, &QTableWidget::itemSelectionChanged, this, &PageMotorComparison::settingsTouched);
    }
    connect(mUi->compAEdit, &QLineEdit::textChanged, this, &PageMotorComparison::settingsTouched);
    connect(mUi->compBEdit, &QLineEdit::textChanged, this, &PageMotorComparison::settingsTouched);
    connect(mUi->m1SetupGearingButton, &QPushButton::clicked, this, [this]() { setupGearing(1); });
    connect(mUi->m2SetupGearingButton, &QPushButton::clicked, this, [this]() { setupGearing(2); });
    connect(plot, &QCustomPlot::mousePress, this, &PageMotorComparison::plotMouse);
    connect(plot, &QCustomPlot::mouseMove, this, &PageMotorComparison::plotMouse);

    // Cleared before the timer starts, so that building the form does not count as a change. The
    // timer ticks every 20 ms, which means up to 50 cheap flag checks a second and real work only
    // after a change.
    mSettingsChanged = false;
    mUpdateTimer = new QTimer(this);
    mUpdateTimer->start(20);
    connect(mUpdateTimer, &QTimer::timeout, this, &PageMotorComparison::periodicUpdate);

    // Both tables get the same rows in the same order, so a row number means the same quantity for
    // either motor. The plottable quantities have to come first in tableLabels, since a row's
    // index alone decides whether it gets a scale box.
    const QStringList labels = MotorData::tableLabels();
    for (int row = 0; row < labels.size(); ++row) {
        addResultRow(labels[row], mUi->m1PlotTable, row < kPlottableRows);
        addResultRow(labels[row], mUi->m2PlotTable, row < kPlottableRows);
    }

    // QSplitter treats these as proportions of the space it has: 6000 of 6100 gives the second
    // pane about 98 percent, as far as the minimum sizes allow.
    mUi->splitter->setSizes({100, 6000});
}

// The paths are read from the form's line edits, so saving has to come before either delete.
PageMotorComparison::~PageMotorComparison()
{
    saveStateToSettings();
    // The custom test goes first, while what its context names still exists.
    delete mUi->qmlWidget;
    delete mUi;
}

// May be called repeatedly. The old configuration's connections to this page are dropped first,
// otherwise setting the same session twice would run the handler below twice per change. The old
// session must still exist at that moment, because its mcConfig is read. A null session is passed
// on to the QML context too, so the custom test does not keep the old pointer.
void PageMotorComparison::setKelb(BoardSession *kelb)
{
    if (mKelb) {
        disconnect(mKelb->mcConfig(), nullptr, this, nullptr);
    }
    mKelb = kelb;

    QQmlContext *context = mUi->qmlWidget->engine()->rootContext();
    context->setContextProperty(QStringLiteral("KelbIf"), kelb);
    context->setContextProperty(QStringLiteral("QmlUi"), this);
    context->setContextProperty(QStringLiteral("Utility"), &mQmlUtility);

    if (!kelb) {
        return;
    }
    // A motor that takes its configuration from a file keeps its cached copy, since a change on
    // the board does not concern it. While mTestsRun is false the change just drops the copies and
    // asks for no update.
    connect(kelb->mcConfig(), &ConfigParams::paramChangedDouble, this, [this]() {
        if (mUi->m1ConfLocalButton->isChecked()) {
            m1ConfigLoaded = false;
        }
        if (mUi->m2ConfLocalButton->isChecked()) {
            m2ConfigLoaded = false;
        }
        if (mTestsRun) {
            mSettingsChanged = true;
        }
    });
}

// Stores the text as it stands, whether or not the files exist; a bad path shows up later, when
// loadConfigs tries to read it.
void PageMotorComparison::saveStateToSettings()
{
    QSettings settings;
    settings.setValue(kMotorCompM1Key, mUi->m1ConfFileEdit->text());
    settings.setValue(kMotorCompM2Key, mUi->m2ConfFileEdit->text());
    settings.setValue(kMotorCompQmlKey, mUi->qmlFileEdit->text());
}

// Appends a row with the name, an empty value cell and, in the third column, either a scale factor
// from 0 to 9999 or a note that there is none. The factor is set to 1 before its signal is
// connected, so adding rows marks nothing as changed. The table takes ownership of the items and
// the spin box.
void PageMotorComparison::addResultRow(const QString &name, QTableWidget *table, bool plottable)
{
    const int row = table->rowCount();
    table->setRowCount(row + 1);
    table->setItem(row, 0, new QTableWidgetItem(name));
    table->setItem(row, 1, new QTableWidgetItem(QString()));
    if (plottable) {
        auto *scale = new QDoubleSpinBox();
        scale->setSingleStep(0.1);
        scale->setMaximum(9999);
        scale->setValue(1);
        // Tab and click give the box focus but the wheel does not, unlike the spin box default, so
        // scrolling over the table does not move the focus into it.
        scale->setFocusPolicy(Qt::StrongFocus);
        connect(scale, &QDoubleSpinBox::valueChanged, this, &PageMotorComparison::settingsTouched);
        table->setCellWidget(row, 2, scale);
    } else {
        table->setItem(row, 2, new QTableWidgetItem(tr("Not Plottable")));
    }
}

// Falls back to a direct warning without a session, so that a failed file load is reported even
// when no board is in use.
void PageMotorComparison::showMessage(const QString &title, const QString &text)
{
    if (mKelb) {
        mKelb->emitMessageDialog(title, text, false, false);
    } else {
        AskUser::current()->warning(this, title, text);
    }
}

// Brings both cached configurations up to date and skips those still marked as loaded, which makes
// it cheap to call before each use. It stops at the first failure, shows a message and leaves that
// motor's flag false, so the next call tries again. Motor 1 may already be loaded when motor 2
// fails; a caller must not evaluate either motor on false.
bool PageMotorComparison::loadConfigs()
{
    // config and loaded are references, so the loop writes to the page's members even though the
    // array is const.
    struct Motor
    {
        ConfigParams &config;
        bool &loaded;
        QRadioButton *local;
        QLineEdit *file;
        QString title;
        QString text;
    };
    const Motor motors[] = {
        {m1Config, m1ConfigLoaded, mUi->m1ConfLocalButton, mUi->m1ConfFileEdit, tr("Load M1 Config"),
         tr("Could not load motor 1 configuration. Make sure that the file path is valid.")},
        {m2Config, m2ConfigLoaded, mUi->m2ConfLocalButton, mUi->m2ConfFileEdit, tr("Load M2 Config"),
         tr("Could not load motor 2 configuration. Make sure that the file path is valid.")},
    };
    for (const Motor &m : motors) {
        if (m.loaded) {
            continue;
        }
        // The board's configuration is copied even for a motor that comes from a file; the XML is
        // then loaded on top of it.
        if (mKelb) {
            m.config = *mKelb->mcConfig();
        }
        if (!m.local->isChecked() && !m.config.loadXml(m.file->text(), QStringLiteral("MCConfiguration"))) {
            showMessage(m.title, m.text);
            return false;
        }
        m.loaded = true;
    }
    return true;
}

// Collects one motor's settings from the form. Efficiency is entered in percent and passed on as a
// fraction, so 95 becomes 0.95. A number other than 1 or 2 yields a default MotorSettings.
MotorSettings PageMotorComparison::motorSettings(int motor) const
{
    MotorSettings s;
    if (motor != 1 && motor != 2) {
        return s;
    }
    const bool a = motor == 1;
    s.gearing = (a ? mUi->m1GearingBox : mUi->m2GearingBox)->value();
    s.max_rpm = (a ? mUi->m1MaxRpmBox : mUi->m2MaxRpmBox)->value();
    s.gear_efficiency = (a ? mUi->m1GearEfficiencyBox : mUi->m2GearEfficiencyBox)->value() / 100.0;
    s.fw_current = (a ? mUi->m1FwBox : mUi->m2FwBox)->value();
    s.motor_num = (a ? mUi->m1MotorNumBox : mUi->m2MotorNumBox)->value();
    s.temp_inc = (a ? mUi->m1TempIncBox : mUi->m2TempIncBox)->value();
    s.mtpa = (a ? mUi->m1MtpaBox : mUi->m2MtpaBox)->isChecked();
    return s;
}

// The result points at the page's cached configuration instead of copying it, so it must not
// outlive the page, and loadConfigs must have succeeded before. Starting from a new object keeps
// values of an earlier evaluation out of the next one.
MotorData PageMotorComparison::freshMotor(int motor)
{
    MotorData m;
    m.config = motor == 1 ? &m1Config : &m2Config;
    m.setSettings(motorSettings(motor));
    return m;
}

// Moves the marker line to x and recalculates both tables for that point. The line is drawn and
// its position stored before the checks, so it follows the mouse even when no test has run; the
// tables change only after a run, with both configurations loaded and a mode chosen. Without
// negative values enabled, x is held at zero: -3 becomes 0.
void PageMotorComparison::updateSelection(double x, double yMin, double yMax)
{
    if (x < 0 && !mUi->testNegativeBox->isChecked()) {
        x = 0;
    }
    mSelectionGraph->setData({x, x}, {yMin, yMax});
    mSelectionGraph->setVisible(true);
    mUi->plot->replotWhenVisible();
    mSelectionX = x;
    mSelectionYMin = yMin;
    mSelectionYMax = yMax;

    if (!mTestsRun || !loadConfigs()) {
        return;
    }
    const int mode = checkedMode();
    if (mode < 0) {
        return;
    }
    QmlParams params{};
    // The custom test is asked once, outside the loop, because its answer holds the values for
    // both motors.
    if (mode == kModeQml) {
        params = qmlProgressToParams(x);
    }
    for (int motor : {1, 2}) {
        MotorData m = freshMotor(motor);
        evaluateSelection(m, mode, x, params, motor == 1);
        m.updateTable(motor == 1 ? mUi->m1PlotTable : mUi->m2PlotTable);
    }
    if (mode == kModeQml) {
        qmlProgressSelected(x);
    }
}

// Returns the position of the checked button in the array, and evaluateSelection switches on that
// number, so the order here must match the kMode constants: testModeRpmPowerButton gives 2, which
// has to equal kModeRpmPower. The custom test's tab takes precedence over the radio buttons.
// Callers must handle -1, which means that no button is checked.
int PageMotorComparison::checkedMode() const
{
    if (mUi->tabWidget->currentIndex() == 1) {
        return kModeQml;
    }
    const QRadioButton *order[]
        = {mUi->testModeTorqueButton, mUi->testModeRpmButton,  mUi->testModeRpmPowerButton, mUi->testModeExpButton,
           mUi->testModeVbusButton,   mUi->testModeVBFWButton, mUi->testModeVBRPMButton};
    for (int i = 0; i < int(std::size(order)); ++i) {
        if (order[i]->isChecked()) {
            return i;
        }
    }
    return -1;
}

// Torque for a load whose power grows from zero at rpmStart to the given power at rpmEnd,
// following the exponent. With 1500 W, start 0, end 3000, exponent 3 and no base torque, x = 1500
// gives an eighth of the power, 187.5 W; divided by 157.1 rad/s that is about 1.19 Nm. The formula
// needs rpmEnd above rpmStart.
double PageMotorComparison::expTorque(double x, double power, double rpmStart, double rpmEnd, double exponent,
                                      double baseTorque)
{
    const double k = power / std::pow(rpmEnd - rpmStart, exponent);
    // Clamps the base at zero, since std::pow of a negative base with a fractional exponent is
    // NaN. Below rpmStart a positive exponent therefore gives no power, which leaves baseTorque
    // alone at nonzero speeds. An exponent of 0 gives 1, which means full power at those speeds
    // too.
    const double p = x > rpmStart ? std::pow(x - rpmStart, exponent) : std::pow(0.0, exponent);
    return p * k / ((x + x) * std::numbers::pi / 60.0) + baseTorque;
}

// Calculates one motor at the point x and leaves the result in m. What x stands for depends on the
// mode: in kModeTorque it is the torque, in kModeRpm, kModeRpmPower and kModeExp the speed. The
// remaining quantities come from the form, or from params in the custom test.
void PageMotorComparison::evaluateSelection(MotorData &m, int mode, double x, const QmlParams &params,
                                            bool motorA) const
{
    const double rpm = mUi->testRpmBox->value();
    const double torque = mUi->testTorqueBox->value();
    const double power = mUi->testPowerBox->value();
    const double vbus = mUi->testVbusBox->value();
    switch (mode) {
    case kModeQml: {
        // params holds six values per motor: speed, torque and four extras. The second motor
        // starts at index 6, so its speed is params[6], its torque params[7] and its extras
        // params[8] to params[11].
        const int base = motorA ? 0 : 6;
        m.update(params[base], params[base + 1]);
        m.extraVal = params[base + 2];
        m.extraVal2 = params[base + 3];
        m.extraVal3 = params[base + 4];
        m.extraVal4 = params[base + 5];
        break;
    }
    case kModeTorque:
        m.update(rpm, x);
        break;
    case kModeRpm:
        m.update(x, torque);
        break;
    case kModeRpmPower:
        // Torque is power over angular speed, with (x + x) * pi / 60 turning rpm into rad/s. For
        // example, 1000 W at 3000 rpm is 1000 / 314.2, about 3.18 Nm.
        m.update(x, power / ((x + x) * std::numbers::pi / 60.0));
        break;
    case kModeExp:
        // In this mode the test RPM box is the end of the curve, the speed at which the full power
        // is reached, and not the operating speed, which is x.
        m.update(x,
                 expTorque(x, power, mUi->testRpmStartBox->value(), rpm, mUi->testExpBox->value(),
                           mUi->testExpBaseTorqueBox->value()));
        break;
    case kModeVbus:
        m.updateTorqueVBus(x, vbus, 1000);
        break;
    case kModeVBFW:
        m.updateTorqueVBusFW(x, rpm, vbus);
        break;
    case kModeVBRPM:
        // The curve of this mode runs at the torque's magnitude; the point
        // read off it must too, or table and curve disagree.
        m.updateRpmVBusFW(std::abs(torque), x, vbus);
        break;
    default:
        break;
    }
}

// Timer handler that does the work for the changes gathered since the last tick. The custom test
// receives its motor data even with live update off; the run itself needs live update. If the
// configurations fail to load, both are skipped.
void PageMotorComparison::periodicUpdate()
{
    if (!mSettingsChanged) {
        return;
    }
    updateEnabledBoxes();
    bool configsOk = true;
    if (mUi->tabWidget->currentIndex() == 1) {
        // Reported at most once per change, not again by the run.
        configsOk = loadConfigs();
        if (configsOk) {
            qmlSendMotorData();
        }
    }
    if (configsOk && mUi->testLiveUpdateBox->isChecked()) {
        on_testRunButton_clicked();
    }
    // Cleared after a failure as well, otherwise the error message would come back with each tick.
    // The next change brings a new attempt. Whatever set the flag during this pass counts as
    // handled.
    mSettingsChanged = false;
}

// Enables just the inputs the checked mode uses. The flags in a row follow the order of the
// members in Row, and they should agree with what evaluateSelection reads: kModeVbus uses no test
// RPM, so its row disables that box and enables torque and bus voltage. With no mode checked, the
// boxes stay as they are.
void PageMotorComparison::updateEnabledBoxes()
{
    struct Row
    {
        QRadioButton *mode;
        bool torque, power, rpmStart, rpm, exp, expBase, vbus;
    };
    const Row rows[] = {
        {mUi->testModeTorqueButton, true, false, false, true, false, false, false},
        {mUi->testModeRpmButton, true, false, false, true, false, false, false},
        {mUi->testModeVbusButton, true, false, false, false, false, false, true},
        {mUi->testModeRpmPowerButton, false, true, true, true, false, false, false},
        {mUi->testModeExpButton, false, true, true, true, true, true, false},
        {mUi->testModeVBFWButton, true, false, false, true, false, false, true},
        {mUi->testModeVBRPMButton, true, false, false, true, false, false, true},
    };
    for (const Row &r : rows) {
        if (!r.mode->isChecked()) {
            continue;
        }
        mUi->testTorqueBox->setEnabled(r.torque);
        mUi->testPowerBox->setEnabled(r.power);
        mUi->testRpmStartBox->setEnabled(r.rpmStart);
        mUi->testRpmBox->setEnabled(r.rpm);
        mUi->testExpBox->setEnabled(r.exp);
        mUi->testExpBaseTorqueBox->setEnabled(r.expBase);
        mUi->testVbusBox->setEnabled(r.vbus);
    }
}

void PageMotorComparison::chooseConfFile(int motor)
{
    QLineEdit *edit = motor == 1 ? mUi->m1ConfFileEdit : mUi->m2ConfFileEdit;
    // The dialog opens at the present file if that exists; a stale path is not passed on.
    const QFileInfo current(edit->text());
    const QString path = AskUser::current()->openFile(this, tr("McConf XML File"),
                                                      current.exists() ? current.canonicalFilePath() : QString(),
                                                      tr("XML files (*.xml)"));
    if (path.isEmpty()) {
        return;
    }
    // setText emits textChanged only if the text differs. The flags are therefore also set by
    // hand, so that choosing the same file again reads it anew, for instance after it was edited
    // on disk.
    edit->setText(path);
    (motor == 1 ? m1ConfigLoaded : m2ConfigLoaded) = false;
    mSettingsChanged = true;
}

// Loads the file into the session's own configuration, whereas loadConfigs fills the page's
// private copies. The path is used whichever source is selected for the motor. Without a session
// there is no target, and nothing happens.
void PageMotorComparison::loadConfIntoTool(int motor)
{
    if (!mKelb) {
        return;
    }
    ConfigParams *tool = mKelb->mcConfig();
    const QString path = (motor == 1 ? mUi->m1ConfFileEdit : mUi->m2ConfFileEdit)->text();
    if (tool->loadXml(path, QStringLiteral("MCConfiguration"))) {
        mKelb->emitStatusMessage(tr("Loaded motor configuration"), true);
    } else {
        // The status text belongs to the loadXml call that just failed, so it is read before
        // anything else is loaded.
        mKelb->emitMessageDialog(tr("Load motor configuration"),
                                 tr("Could not load motor configuration:<BR>%1").arg(tool->getXmlStatus()), false,
                                 false);
    }
}

// Copies the gear ratio from the motor's configuration into its gearing box. loadConfigs runs
// first because the cached copy may be out of date, and as it covers both motors, a bad file for
// the other one also leaves the box unchanged. A new value reaches settingsTouched through the
// box's valueChanged signal.
void PageMotorComparison::setupGearing(int motor)
{
    if (!loadConfigs()) {
        return;
    }
    const ConfigParams &config = motor == 1 ? m1Config : m2Config;
    (motor == 1 ? mUi->m1GearingBox : mUi->m2GearingBox)
        ->setValue(config.getParamDouble(QStringLiteral("si_gear_ratio")));
}

// Serves both press and move, so the marker can be dragged. It tests buttons() because button()
// reports no button during a move. The left button is left to the plot's range dragging.
void PageMotorComparison::plotMouse(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::RightButton)) {
        return;
    }
    const double pixel = std::round(event->position().x());
    // The marker spans the y range visible at this moment, from the bottom to the top of the plot.
    const QCPRange y = mUi->plot->yAxis->range();
    updateSelection(mUi->plot->xAxis->pixelToCoord(pixel), y.lower, y.upper);
}
