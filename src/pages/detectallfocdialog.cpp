#include "detectallfocdialog.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configwritecheck.h"
#include "dirsetup.h"
#include "helpdialog.h"
#include "motordetection.h"
#include "multiboardsetup.h"
#include "parameditorfactory.h"
#include "paramtable.h"
#include "signalwait.h"
#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBox>

#include <functional>

namespace {

const int kWizardAckWaitMs = 2000;
const QString kWizardMcWriteAck = QStringLiteral("Motor config write OK");
const QString kWizardBatteryCutAck = QStringLiteral("COMM_SET_BATTERY_CUT Write OK");

// The vehicle set-up the wizard edits.
const char *const kWizardSetupParams[]
    = {"si_motor_poles", "si_gear_ratio", "si_wheel_diameter", "si_battery_type", "si_battery_cells", "si_battery_ah"};

QPushButton *wizardButton(QWidget *parent, const char *name, const QString &text, const char *icon = nullptr)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (icon) {
        b->setIcon(ThemeColors::getIcon(QString::fromLatin1(icon)));
    }
    return b;
}

QDoubleSpinBox *wizardBox(QWidget *parent, const char *name, double min, double max, const QString &prefix,
                          const QString &suffix)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setDecimals(1);
    b->setRange(min, max);
    b->setPrefix(prefix);
    b->setSuffix(suffix);
    return b;
}

// Buttons right-aligned in a row.
QHBoxLayout *wizardButtonRow(std::initializer_list<QWidget *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QWidget *b : buttons) {
        row->addWidget(b);
    }
    return row;
}

bool wizardWaitAck(Commands *commands, const QString &ack, const std::function<void()> &send)
{
    return SignalWait::waitFor(
        commands, &Commands::ackReceived, kWizardAckWaitMs, [&ack](const QString &got) { return got == ack; }, send);
}

}

DetectAllFocDialog::DetectAllFocDialog(BoardSession *kelb, QWidget *parent)
    : QDialog(parent)
    , mKelb(kelb)
{
    setObjectName(QStringLiteral("DetectAllFocDialog"));
    setWindowTitle(tr("Detect FOC Parameters on all KELBs"));
    resize(863, 678);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    ConfigParams *mc = mKelb->mcConfig();
    for (const char *name : kWizardSetupParams) {
        const QString n = QString::fromLatin1(name);
        if (mc->hasParam(n)) {
            mSetupBefore.append({n, mc->getParamCopy(n)});
        }
    }

    auto *layout = new QVBoxLayout(this);
    mTabWidget = new QTabWidget(this);
    mTabWidget->setObjectName(QStringLiteral("tabWidget"));
    mTabWidget->setTabPosition(QTabWidget::West);
    mTabWidget->setTabShape(QTabWidget::Triangular);
    layout->addWidget(mTabWidget);
    auto *bottom = new QHBoxLayout;
    mProgressBar = new QProgressBar(this);
    mProgressBar->setObjectName(QStringLiteral("progressBar"));
    mProgressBar->setValue(0);
    mProgressBar->setFormat(QString());
    mCloseButton = wizardButton(this, "closeButton", tr("Close"));
    bottom->addWidget(mProgressBar);
    bottom->addWidget(mCloseButton);
    layout->addLayout(bottom);

    // Simple tab: motor, battery, setup, directions.
    auto *simple = new QWidget;
    simple->setObjectName(QStringLiteral("tab"));
    auto *simpleLayout = new QVBoxLayout(simple);
    mSimpleSetupBox = new QToolBox(simple);
    mSimpleSetupBox->setObjectName(QStringLiteral("simpleSetupBox"));
    mSimpleSetupBox->setFrameShape(QFrame::NoFrame);
    simpleLayout->addWidget(mSimpleSetupBox);
    mTabWidget->addTab(simple, ThemeColors::getIcon(QStringLiteral("icons/Wizard-96.png")), tr("Simple"));

    auto *motorPage = new QWidget;
    motorPage->setObjectName(QStringLiteral("page"));
    auto *motorLayout = new QVBoxLayout(motorPage);
    mMotorList = new QListWidget(motorPage);
    mMotorList->setObjectName(QStringLiteral("motorList"));
    motorLayout->addWidget(mMotorList);
    auto *nextMotor = wizardButton(motorPage, "nextMotorButton", tr("Next"));
    motorLayout->addLayout(wizardButtonRow({nextMotor}));
    mSimpleSetupBox->addItem(motorPage, tr("Motor"));

    auto *battPage = new QWidget;
    battPage->setObjectName(QStringLiteral("page_2"));
    auto *battLayout = new QVBoxLayout(battPage);
    auto *battTable = new ParamTable(battPage);
    battTable->setObjectName(QStringLiteral("simpleBatteryTab"));
    battLayout->addWidget(battTable);
    auto *prevBatt = wizardButton(battPage, "prevBattButton", tr("Previous"));
    auto *nextBatt = wizardButton(battPage, "nextBattButton", tr("Next"));
    battLayout->addLayout(wizardButtonRow({prevBatt, nextBatt}));
    mSimpleSetupBox->addItem(battPage, tr("Battery"));

    auto *setupPage = new QWidget;
    setupPage->setObjectName(QStringLiteral("page_3"));
    auto *setupLayout = new QVBoxLayout(setupPage);
    auto *gear = new QGroupBox(tr("Gear Ratio"), setupPage);
    gear->setObjectName(QStringLiteral("groupBox"));
    auto *gearLayout = new QHBoxLayout(gear);
    mDirectDriveBox = new QCheckBox(tr("Direct Drive"), gear);
    mDirectDriveBox->setObjectName(QStringLiteral("directDriveBox"));
    mPulleyMotorBox = new QSpinBox(gear);
    mPulleyMotorBox->setObjectName(QStringLiteral("pulleyMotorBox"));
    mPulleyMotorBox->setRange(1, 999);
    mPulleyMotorBox->setValue(13);
    mPulleyMotorBox->setPrefix(tr("Motor Pulley: "));
    mPulleyWheelBox = new QSpinBox(gear);
    mPulleyWheelBox->setObjectName(QStringLiteral("pulleyWheelBox"));
    mPulleyWheelBox->setRange(1, 999);
    mPulleyWheelBox->setValue(36);
    mPulleyWheelBox->setPrefix(tr("Wheel Pulley: "));
    gearLayout->addWidget(mDirectDriveBox);
    gearLayout->addWidget(mPulleyMotorBox);
    gearLayout->addWidget(mPulleyWheelBox);
    setupLayout->addWidget(gear);
    auto *wheel = new QGroupBox(tr("Wheel Diameter"), setupPage);
    wheel->setObjectName(QStringLiteral("wheelDiameterBox"));
    auto *wheelLayout = new QHBoxLayout(wheel);
    if (QWidget *editor = ParamEditorFactory::getEditor(mc, QStringLiteral("si_wheel_diameter"), wheel)) {
        wheelLayout->addWidget(editor);
    }
    setupLayout->addWidget(wheel);
    setupLayout->addStretch();
    auto *prevSetup = wizardButton(setupPage, "prevSetupButton", tr("Previous"));
    mRunNoCanButton
        = wizardButton(setupPage, "runNoCanButton", tr("Run Detection (no CAN)"), "icons/Circled Play-96.png");
    mRunButton = wizardButton(setupPage, "runButton", tr("Run Detection"), "icons/Circled Play-96.png");
    setupLayout->addLayout(wizardButtonRow({prevSetup, mRunNoCanButton, mRunButton}));
    mSimpleSetupBox->addItem(setupPage, tr("Setup"));

    auto *dirPage = new QWidget;
    dirPage->setObjectName(QStringLiteral("page_4"));
    auto *dirLayout = new QVBoxLayout(dirPage);
    mDirSetup = new DirSetup(dirPage);
    mDirSetup->setObjectName(QStringLiteral("dirSetup"));
    mDirSetup->setKelb(mKelb);
    dirLayout->addWidget(mDirSetup);
    auto *prevDir = wizardButton(dirPage, "prevDirButton", tr("Previous"));
    auto *finish = wizardButton(dirPage, "finishButton", tr("Finish"), "icons/Ok-96.png");
    dirLayout->addLayout(wizardButtonRow({prevDir, finish}));
    mSimpleSetupBox->addItem(dirPage, tr("Directions"));

    // Advanced tab.
    auto *advanced = new QWidget;
    advanced->setObjectName(QStringLiteral("tab_2"));
    auto *advancedLayout = new QVBoxLayout(advanced);
    auto *settings = new QWidget(advanced);
    settings->setObjectName(QStringLiteral("settingsBox"));
    auto *settingsLayout = new QVBoxLayout(settings);
    settingsLayout->setSpacing(2);
    settingsLayout->setContentsMargins(3, 3, 3, 3);
    mMaxPowerLossBox = wizardBox(settings, "maxPowerLossBox", 0.0, 99999.0, tr("Max Power Loss: "), tr(" W"));
    mMaxPowerLossBox->setValue(50.0);
    mMaxPowerLossBox->setToolTip(tr("Acceptable motor power loss to derive current limits from."));
    auto *note = new QLabel(
        tr("<html><head/><body><p><span style=\" font-weight:600;\">Note</span>: 0 below means the firmware's "
           "default. The battery currents start at this controller's own limits, and detection writes them to every "
           "controller it detects over CAN.</p></body></html>"),
        settings);
    note->setObjectName(QStringLiteral("label"));
    note->setWordWrap(true);
    mCurrentInMinBox = wizardBox(settings, "currentInMinBox", -9999.0, 0.0, tr("Current In Min: "), tr(" A"));
    mCurrentInMaxBox = wizardBox(settings, "currentInMaxBox", 0.0, 9999.0, tr("Current In Max: "), tr(" A"));
    mOpenloopErpmBox = wizardBox(settings, "openloopErpmBox", 0.0, 999999.0, tr("Openloop ERPM: "), QString());
    mSensorlessErpmBox = wizardBox(settings, "sensorlessErpmBox", 0.0, 999999.0, tr("Sensorless ERPM: "), QString());
    for (QWidget *w : std::initializer_list<QWidget *>{mMaxPowerLossBox, note, mCurrentInMinBox, mCurrentInMaxBox,
                                                       mOpenloopErpmBox, mSensorlessErpmBox}) {
        settingsLayout->addWidget(w);
    }
    advancedLayout->addWidget(settings);
    auto *paramTab = new ParamTable(advanced);
    paramTab->setObjectName(QStringLiteral("paramTab"));
    advancedLayout->addWidget(paramTab);
    auto *runAdvanced = wizardButton(advanced, "runAdvancedButton", tr("Run Detection"), "icons/Circled Play-96.png");
    advancedLayout->addWidget(runAdvanced);
    mTabWidget->addTab(advanced, ThemeColors::getIcon(QStringLiteral("icons/Horizontal Settings Mixer-96.png")),
                       tr("Advanced"));

    connect(runAdvanced, &QPushButton::clicked, mRunButton, &QPushButton::click);
    connect(finish, &QPushButton::clicked, mCloseButton, &QPushButton::click);
    connect(nextMotor, &QPushButton::clicked, this, &DetectAllFocDialog::on_nextMotorButton_clicked);
    connect(prevBatt, &QPushButton::clicked, this, &DetectAllFocDialog::on_prevBattButton_clicked);
    connect(nextBatt, &QPushButton::clicked, this, &DetectAllFocDialog::on_nextBattButton_clicked);
    connect(prevSetup, &QPushButton::clicked, this, &DetectAllFocDialog::on_prevSetupButton_clicked);
    connect(prevDir, &QPushButton::clicked, this, &DetectAllFocDialog::on_prevDirButton_clicked);
    connect(mDirectDriveBox, &QCheckBox::toggled, this, &DetectAllFocDialog::on_directDriveBox_toggled);
    connect(mMotorList, &QListWidget::currentRowChanged, this, &DetectAllFocDialog::on_motorList_currentRowChanged);
    connect(mRunButton, &QPushButton::clicked, this, &DetectAllFocDialog::on_runButton_clicked);
    connect(mRunNoCanButton, &QPushButton::clicked, this, &DetectAllFocDialog::on_runNoCanButton_clicked);
    connect(mCloseButton, &QPushButton::clicked, this, &DetectAllFocDialog::on_closeButton_clicked);

    struct Preset
    {
        QString name;
        // A drawing of its own; none: the theme's motor picture.
        const char *picture;
        MotorData data;
    };
    const QList<Preset> presets = {
        {tr("Mini Outrunner (~75 g)"), "outrunner_mini", {20, 1400, 4000, 14}},
        {tr("Small Outrunner (~200 g)"), "outrunner_small", {50, 1400, 4000, 14}},
        {tr("Medium Outrunner (~750 g)"), "6374", {120, 700, 4000, 14}},
        {tr("Large Outrunner (~2000 g)"), nullptr, {400, 700, 4000, 14}},
        {tr("Small Inrunner (~200 g)"), "inrunner_small", {50, 1400, 4000, 2}},
        {tr("Medium Inrunner (~750 g)"), "inrunner_medium", {140, 1400, 4000, 4}},
        {tr("Large Inrunner (~2000 g)"), nullptr, {400, 1000, 4000, 4}},
        {tr("E-Bike DD hub motor (~6 kg)"), "ebike_dd_1kw", {150, 300, 2000, 46}},
        {tr("Sur-Ron Light Bee motor (~7 kg)"), nullptr, {400, 1000, 5000, 10}},
        {tr("EDF Inrunner Small (~200 g)"), "edf_small", {110, 1400, 4000, 6}},
    };
    const QIcon motorIcon(ThemeColors::getIcon(QStringLiteral("icons/motor.png")));
    for (const Preset &p : presets) {
        const QIcon icon = p.picture
            ? QIcon(QStringLiteral(":/res/images/motors/%1.svg").arg(QString::fromLatin1(p.picture)))
            : motorIcon;
        auto *item = new QListWidgetItem(icon, p.name, mMotorList);
        item->setData(Qt::UserRole, QVariant::fromValue(p.data));
    }
    mMotorList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mMotorList->setIconSize(QSize(120, 120));
    mMotorList->setWordWrap(true);
    mMotorList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mMotorList->setSelectionMode(QAbstractItemView::SingleSelection);
    mMotorList->setCurrentRow(0);

    for (const char *name : {"si_battery_type", "si_battery_cells", "si_battery_ah"}) {
        battTable->addParamRow(mc, QString::fromLatin1(name));
    }
    for (const char *name : kWizardSetupParams) {
        paramTab->addParamRow(mc, QString::fromLatin1(name));
    }

    connect(mPulleyMotorBox, &QSpinBox::valueChanged, this, &DetectAllFocDialog::updateGearRatio);
    connect(mPulleyWheelBox, &QSpinBox::valueChanged, this, &DetectAllFocDialog::updateGearRatio);
    updateGearRatio();

    mCurrentInMinBox->setValue(mc->getParamDouble(QStringLiteral("l_in_current_min")));
    mCurrentInMaxBox->setValue(mc->getParamDouble(QStringLiteral("l_in_current_max")));

    mTabWidget->setCurrentIndex(0);
    mSimpleSetupBox->setCurrentIndex(0);
}

DetectAllFocDialog::~DetectAllFocDialog()
{
    // Opened and closed without a run, the wizard leaves the set-up as it
    // found it: nothing of its edits reached a board.
    if (!mRan && mKelb) {
        ConfigParams *mc = mKelb->mcConfig();
        for (const auto &[name, param] : std::as_const(mSetupBefore)) {
            mc->updateParamFromOther(name, param, nullptr);
        }
    }
}

int DetectAllFocDialog::showDialog(BoardSession *kelb, QWidget *parent)
{
    if (!kelb) {
        return QDialog::Rejected;
    }
    auto *dialog = new DetectAllFocDialog(kelb, parent);
    kelb->mcConfig()->updateParamInt(QStringLiteral("si_battery_cells"), 3);
    return dialog->exec();
}

void DetectAllFocDialog::reject()
{
    if (mCanClose) {
        QDialog::reject();
        return;
    }
    // Escape or a close request during a run: the dialog stays, but the
    // user asked for the motors to stop.
    stopMotors();
}

void DetectAllFocDialog::stopMotors()
{
    QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
    if (window && window->metaObject()->indexOfMethod("on_stopButton_clicked()") >= 0) {
        QMetaObject::invokeMethod(window, "on_stopButton_clicked");
        return;
    }
    if (mKelb) {
        mKelb->commands()->setCurrent(0.0);
    }
}

void DetectAllFocDialog::updateGearRatio()
{
    mKelb->mcConfig()->updateParamDouble(QStringLiteral("si_gear_ratio"),
                                         double(mPulleyWheelBox->value()) / double(mPulleyMotorBox->value()));
}

void DetectAllFocDialog::on_nextMotorButton_clicked()
{
    const AskUser::Button answer = AskUser::current()->question(
        this, AskUser::Icon::Warning, tr("Motor Selection"),
        tr("Warning: Choosing a significantly too large motor for detection is likely to destroy the motor during "
           "detection. It is important to choose a motor size similar to the motor you are using. Are you sure that "
           "your motor selection is within range?"),
        AskUser::Yes | AskUser::Cancel, AskUser::Cancel);
    if (answer == AskUser::Yes) {
        mSimpleSetupBox->setCurrentIndex(1);
    }
}

void DetectAllFocDialog::on_prevBattButton_clicked()
{
    mSimpleSetupBox->setCurrentIndex(0);
}

void DetectAllFocDialog::on_nextBattButton_clicked()
{
    mSimpleSetupBox->setCurrentIndex(2);
}

void DetectAllFocDialog::on_prevSetupButton_clicked()
{
    mSimpleSetupBox->setCurrentIndex(1);
}

void DetectAllFocDialog::on_prevDirButton_clicked()
{
    mSimpleSetupBox->setCurrentIndex(2);
}

void DetectAllFocDialog::on_directDriveBox_toggled(bool checked)
{
    mPulleyMotorBox->setEnabled(!checked);
    mPulleyWheelBox->setEnabled(!checked);
    if (checked) {
        mSavedMotorPulley = mPulleyMotorBox->value();
        mSavedWheelPulley = mPulleyWheelBox->value();
        mPulleyMotorBox->setValue(1);
        mPulleyWheelBox->setValue(1);
    } else {
        mPulleyMotorBox->setValue(mSavedMotorPulley);
        mPulleyWheelBox->setValue(mSavedWheelPulley);
    }
}

void DetectAllFocDialog::on_motorList_currentRowChanged(int)
{
    QListWidgetItem *item = mMotorList->currentItem();
    const MotorData data = item ? item->data(Qt::UserRole).value<MotorData>() : MotorData();
    mMaxPowerLossBox->setValue(data.maxPowerLoss);
    mOpenloopErpmBox->setValue(data.openloopErpm);
    mSensorlessErpmBox->setValue(data.sensorlessErpm);
    mKelb->mcConfig()->updateParamInt(QStringLiteral("si_motor_poles"), data.poles);
}

void DetectAllFocDialog::on_runButton_clicked()
{
    runDetection(true);
}

void DetectAllFocDialog::on_runNoCanButton_clicked()
{
    runDetection(false);
}

void DetectAllFocDialog::on_closeButton_clicked()
{
    close();
}

void DetectAllFocDialog::setRunning(bool running)
{
    mCanClose = !running;
    mTabWidget->setEnabled(!running);
    mRunButton->setEnabled(!running);
    mRunNoCanButton->setEnabled(!running);
    mCloseButton->setEnabled(!running);
}

void DetectAllFocDialog::runDetection(bool detectCan)
{
    if (!mCanClose) {
        return;
    }
    if (!mKelb->isPortConnected()) {
        mKelb->emitMessageDialog(QStringLiteral("Error"),
                                 QStringLiteral("The KELB is not connected. Please connect and try again."), false,
                                 false);
        return;
    }
    // Detection first writes the motor settings as they are, so their
    // currents are asked about as every such write asks.
    if (!ConfigWriteCheck::confirm(this, *mKelb->mcConfig())) {
        return;
    }
    // Every motor on the bus spins: Enter or Escape on the question must
    // not start them.
    const AskUser::Button answer = AskUser::current()->question(
        this, AskUser::Icon::Warning, tr("Warning"),
        tr("<font color=\"red\">Warning: </font>This is going to spin up all motors connected on the CAN-bus. Make "
           "sure that nothing is in the way."),
        AskUser::Ok | AskUser::Cancel, AskUser::Cancel);
    if (answer != AskUser::Ok) {
        return;
    }

    mRan = true;
    setRunning(true);
    mProgressBar->setRange(0, 0);
    Commands *commands = mKelb->commands();

    auto notStarted = [this](const QString &text) {
        setRunning(false);
        mProgressBar->setRange(0, 100);
        mProgressBar->setValue(0);
        AskUser::current()->critical(this, tr("Detection not started"), text);
    };

    // Detection works from the set-up the board holds: a run on a set-up
    // the board never took would measure the wrong motor.
    if (!wizardWaitAck(commands, kWizardMcWriteAck, [commands]() { commands->setMcconf(false); })) {
        notStarted(tr("The controller did not confirm the motor settings, so no detection was started. Check the "
                      "connection and try again."));
        return;
    }

    const QList<int> canIds = detectCan ? MultiBoardSetup::scanCanKelbOnly(mKelb) : QList<int>();
    const double maxLoss = mMaxPowerLossBox->value();
    const double inMin = mCurrentInMinBox->value();
    const double inMax = mCurrentInMaxBox->value();
    const double openloop = mOpenloopErpmBox->value();
    const double sensorless = mSensorlessErpmBox->value();
    ConfigParams *mc = mKelb->mcConfig();

    QString result;
    if (commands->getLimitedCompatibilityCommands().contains(COMM_SET_BATTERY_CUT)) {
        const double cutStart = mc->getParamDouble(QStringLiteral("l_battery_cut_start"));
        const double cutEnd = mc->getParamDouble(QStringLiteral("l_battery_cut_end"));
        // The cut-offs guard the battery while every motor spins: a run on
        // cut-offs the controller never took could drain it.
        if (!wizardWaitAck(commands, kWizardBatteryCutAck,
                           [=]() { commands->setBatteryCut(cutStart, cutEnd, true, true); })) {
            notStarted(tr("The controller did not confirm the battery cut-off voltages, so no detection was started. "
                          "Check the connection and try again."));
            return;
        }
        result = MotorDetection::detectAllFoc(mKelb, detectCan, maxLoss, inMin, inMax, openloop, sensorless);
        if (result.startsWith(QLatin1String("Success!"))) {
            MultiBoardSetup::setBatteryCutCanFromCurrentConfig(mKelb, canIds, true);
        }
    } else {
        result = MotorDetection::detectAllFocKeepingCutoffs(mKelb, canIds, detectCan, maxLoss, inMin, inMax, openloop,
                                                            sensorless, true);
        if (result.isEmpty()) {
            setRunning(false);
            mProgressBar->setRange(0, 100);
            mProgressBar->setValue(0);
            return;
        }
    }

    mProgressBar->setRange(0, 100);
    mProgressBar->setValue(100);
    setRunning(false);

    HelpDialog::showHelpMonospace(this, QStringLiteral("FOC Detection Result"), result);
    if (result.startsWith(QLatin1String("Success!"))) {
        mSimpleSetupBox->setCurrentIndex(3);
        mDirSetup->scanBoards(detectCan);
    }
}
